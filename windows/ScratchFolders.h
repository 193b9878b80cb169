#pragma once
// The folders in which the program leaves a file for another program to
// open (the workbook that the spreadsheet program shows). They hold the
// table's data, so they go, with everything in them, when the program ends:
// the list belongs to the application object, whose end is the program's.
// A program that has already opened such a file keeps its own copy.

#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

class QCoreApplication;
class QTemporaryDir;

class ScratchFolders : public QObject {
    Q_OBJECT
public:
    // The application's list, made as its child the first time it is asked for.
    static ScratchFolders& of(QCoreApplication* application);

    ~ScratchFolders() override;

    // Takes a folder over until the program ends.
    void keep(std::unique_ptr<QTemporaryDir> folder);
    QStringList paths() const;

private:
    explicit ScratchFolders(QObject* owner);

    std::vector<std::unique_ptr<QTemporaryDir>> folders_;
};
