#pragma once
// The "Import Rows" window: the rows of a delimited file as they will go
// into the open table (the first 20, under the table's captions, the ones
// that would be refused marked with why), what the file was found to be
// (delimiter, encoding, a first row of captions; each can be changed), which
// file column goes to which table column, and the Import button, which
// writes every row in one transaction with a progress dialog and Cancel.

#include "ImportRows.h"

#include <QDialog>
#include <thread>

class GridModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class ImportRowsDialog : public QDialog {
    Q_OBJECT
public:
    ImportRowsDialog();
    ~ImportRowsDialog() override;

    // Shows the file's rows for the model's table, modally, and unloads
    // the window after, as the add-column window does. True when rows went
    // in (the caller then reads the table again). A file that cannot be
    // read is said in a box and the window does not show.
    bool ShowModal(GridModel& model, const QString& path);
    // For the tests and the pictures: the window loaded, not yet shown.
    void load(GridModel& model, const QString& path);

    void import();

private:
    void buildControls();
    void formatChanged();
    // Reads the file's first rows for the mapping and the preview: a big
    // file on a thread of its own, the window answering meanwhile.
    void readPreview();
    void fillMapping(const QStringList& firstRow);
    void showPreview();
    // A key of another table the row gives that the table lacks, said as
    // the import would refuse it.
    // Why every row would be refused: a column that takes no NULL and has
    // no default, which no file column fills; empty when there is none.
    QString unmappedRequiredColumn(const ImportSettings& s) const;
    void markMissingKeys(std::vector<std::pair<int, ImportRow>>& rows) const;
    void addPreviewRow(int line, const ImportRow& row);
    ImportSettings settings() const;
    QString reportOf(const std::exception_ptr& failure, const ImportRowStream& stream) const;

    QLabel* fileLabel;
    QComboBox* delimiterBox;
    QComboBox* encodingBox;
    QLabel* encodingNote;
    QCheckBox* captionsBox;
    QCheckBox* emptyNullBox;
    QCheckBox* skipRefusedBox;
    QTableWidget* mappingTable;
    QTableWidget* previewTable;
    QLabel* summaryLabel;
    QPushButton* importButton;

    GridModel* model_ = nullptr;
    QString path_;
    std::vector<ColumnInfo> columns_;
    FileFormat found_;
    bool filling_ = false;
    bool imported_ = false;
    // The file's first records (the captions' row among them), as read for
    // the format chosen; while reading, none.
    struct PreviewRecords {
        std::vector<std::pair<int, QStringList>> records; // line, fields
        QString failure;
    };
    PreviewRecords preview_;
    bool reading_ = false;
    quint64 readings_ = 0;
    std::jthread reader_; // last: stopped and joined before the rest goes
};
