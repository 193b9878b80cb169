#pragma once
// The grid's clipboard: copying the selected cells in the forms other
// programs read (spreadsheet cells, with captions, CSV, INSERT statements)
// and pasting a spreadsheet's block into the table in one transaction,
// with a progress dialog and Cancel when it takes a while.

#include <QObject>

class GridModel;
class QMenu;
class QTableView;
class QWidget;

enum class CopyForm { Cells, CellsWithCaptions, Csv, InsertStatements };

class ClipboardCommands : public QObject {
    Q_OBJECT
public:
    ClipboardCommands(QTableView& view, QWidget& messageParent);
    void bind(GridModel* model) { model_ = model; }

    void copy(CopyForm form);
    // Pastes the clipboard from the current cell (the row being edited is
    // written before). Says why when nothing was written.
    void paste();

private:
    struct Range {
        int top = 0, bottom = -1, left = 0, right = -1;
    };
    Range selectedRange() const;
    void copyRange(const Range& range, CopyForm form);
    QString insertStatements(const Range& range) const;
    void reportFailure(const std::exception_ptr& failure, qint64 firstRow);

    QTableView& view_;
    QWidget& messageParent_;
    GridModel* model_ = nullptr;
};
