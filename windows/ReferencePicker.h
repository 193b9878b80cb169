#pragma once
// The drop-down of a cell that holds a key of another table: as the user
// types, the referenced rows whose label begins with the typing (or whose
// key it is) are asked of the server, 50 at a time, the next 50 as the list
// is scrolled to its end; choosing one puts its key into the cell. A key of
// several columns lists every part ("3, 7 · Bolt"); the cell gets the first,
// and the delegate puts the others into the row (chosenKey). Alt+Down opens
// it on what is typed so far; on a key the cell holds, untouched, it lists
// every row, that key's first and the rows after it next. A key typed by
// hand is taken as it is (the row's check refuses one the table does not
// have).

#include "ReferenceLabels.h"

#include <QObject>

class QCompleter;
class QLineEdit;
class QStandardItemModel;
class QTimer;

class ReferencePicker : public QObject {
    Q_OBJECT
public:
    ReferencePicker(QLineEdit& editor, ReferenceLabels& labels, const Reference& reference);

    // Asks for the first page of what is typed and shows it when it comes.
    void open();
    // Every part of the key last chosen from the list; empty once the user
    // typed over it (or chose none).
    const QStringList& chosenKey() const { return chosen_; }

private:
    void ask(qint64 offset);
    void show(const std::vector<ReferenceLabels::Entry>& entries, qint64 offset);
    void scrolled(int position);
    QRect listArea() const;

    QLineEdit& editor_;
    ReferenceLabels& labels_;
    const Reference& reference_;
    QStandardItemModel* entries_;
    QCompleter* completer_;
    QTimer* typing_;
    QString asked_;
    QStringList around_; // the key the list starts at, when asked by the cell's key
    QStringList chosen_;
    bool waiting_ = false;
    bool typed_ = false; // the user typed since the editor opened
    bool exhausted_ = false;
};
