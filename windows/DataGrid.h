#pragma once
// The data-bound grid of the grid editor: a caption strip over a table view
// of the open table, with a blank new-row line at the end. It writes a row
// as soon as the user leaves it, keeps a row the server refused on screen
// (marked, with the server's message) until it is corrected or reverted with
// Esc, and offers the keys of a spreadsheet: arrows, Tab, Enter, F2, Esc,
// Ctrl+C (Ctrl+Shift+C with captions), Ctrl+V, Delete of selected rows,
// Ctrl+0 for NULL, Shift+F2 for the cell's whole value (zoom) and Alt+Down
// for a date's calendar; and, on
// demand, sorting, a filter row, a find bar, refresh and undo (GridTools).

#include "GridAccess.h"
#include "ZoomRequest.h"

#include <QPersistentModelIndex>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class ClipboardCommands;
class Connection;
class FirstRows;
class ColumnWidths;
class FilterRow;
class FindBar;
class GridTools;
class QLabel;
class QMenu;
class QModelIndex;
class QMouseEvent;
class QTableView;
class Recordset;
class ReferenceLabels;
struct TableName;
class GridModel;
class RowScrollBar;

extern const QString kGridCaption;

class DataGrid : public QWidget, public GridAccess {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // Binds the grid to a recordset (nothing, or one that did not open,
    // leaves it empty); the previous recordset and its connection go.
    // Where the first rows are showing (showFirstRows), they stay until the
    // table's own first screen is read.
    void setDataSource(std::unique_ptr<Recordset> recordset);
    // The first rows of a table as it is stored, shown at once and read-only
    // while the table itself is opened and bound (a table that cannot be
    // read that way shows nothing until then).
    void showFirstRows(const std::shared_ptr<Connection>& connection, const TableName& table);
    bool isBound() const { return model_ != nullptr; }
    GridModel* model() const { return model_; }
    QTableView* view() const { return view_; }
    QLabel* statusText() const { return status_; }
    FilterRow* filterRow() const { return filterRow_; }
    FindBar* findBar() const { return findBar_; }
    GridTools* tools() const { return tools_; }

    // GridAccess: what the exports read. Setting the row does not move the
    // user's current cell.
    int columnCount() const override;
    QString columnCaption(int column) const override;
    qint64 rowCount() const override;
    void setCurrentRow(qint64 row) override;
    QString columnText(int column) const override;

    // Makes a row of the order the current row of the view (the row of the
    // current cell), the lines moved over it if need be.
    void setRow(qint64 row);
    // The current cell at a row of the order, shown.
    void showCell(qint64 row, int column);
    // The line showing a row of the order (or a line past the table's
    // rows), the lines moved over it first if need be; -1 when they cannot
    // move because the row being edited could not be written.
    int lineOfRow(qint64 row);
    // The row of the order the view's top line shows.
    qint64 topRow() const;
    void showRowAtTop(qint64 row);
    // Puts the current cell on the blank new-row line, in the first column
    // the user can type into.
    void moveToNewRow();
    void finishLoading();
    bool isReadOnly() const;
    QString readOnlyReason() const;

    // Writes the row being edited; on failure tells the user with the
    // server's message and returns false.
    bool commitPendingRow();
    // Before a window lets go of the grid: writes the row being edited, or,
    // when that fails, asks whether to drop the change. False: stay.
    bool letGoOfRow();

    void setCurrentCellsToNull();
    void copySelection();
    void copyWithCaptions();
    void paste();
    // Ctrl+I: a file's rows into the table (the import window), then the
    // table read again.
    void importRows();
    void deleteSelectedRows();
    void revertRow();
    // Shows the current cell's whole value in the zoom window (whoever
    // answers zoomWanted); a value given back goes into the row as typing.
    void zoomCell();

    // "Go to Referenced Row": asks for the row the current cell's key refers to.
    void goToReferencedRow();

signals:
    void zoomWanted(ZoomRequest& request);
    // The referenced table opened at the row of these key values (of its
    // columns keyColumns).
    void referencedRowWanted(const TableName& table, const QStringList& keyColumns, const QStringList& key);

signals:
    // The import window for a chosen file; imported says whether rows went in.
    void importRowsWanted(GridModel& model, const QString& path, bool& imported);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void currentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void showContextMenu(const QPoint& position);
    void showProgress();
    void closeOpenEditor(bool keepTyping);
    void reportWriteFailure(const QString& message);
    QWidget* messageParent() const;
    // The cell's value, read now if need be; nullopt (and said) when it cannot be read.
    std::optional<CellValue> valueOrSay(int line, int column);
    bool isEditing() const;
    void dropPendingRow();
    bool moveLines(qint64 firstRow);
    bool goToEnd(bool last);
    bool openDropDown();
    void bindReferences();
    void unbind();
    // The model takes the view (after the first rows, on the same line and column).
    void attach(GridModel* model);
    void takeViewWhenRead(GridModel* model);
    void sayNotAllRowsRead(const QString& message);
    // A row the user goes to, found again once the row being left is
    // written: a written row takes its place in the order, and the rows
    // after it may move to other lines.
    struct RowMark {
        QPersistentModelIndex index; // followed by a table held whole
        std::optional<std::vector<QString>> key;
        qint64 row = -1; // of the order
        bool blank = false; // the new-row line
    };
    RowMark markRow(const QModelIndex& index);
    int lineOfMark(const RowMark& mark);
    // A press on another row than the one being edited writes that row
    // first, then lands on the row pressed wherever it has gone.
    bool pressAfterWrite(QWidget& surface, QMouseEvent& event);

    QLabel* caption_;
    QLabel* status_;
    QTableView* view_;
    RowScrollBar* rowScroll_;
    GridModel* model_ = nullptr;
    std::unique_ptr<FirstRows> firstRows_;
    // The bound table's model while the first rows still show.
    GridModel* waiting_ = nullptr;
    QMenu* contextMenu_;
    FilterRow* filterRow_;
    ColumnWidths* widths_;
    FindBar* findBar_;
    GridTools* tools_;
    ClipboardCommands* clipboard_;
    QAction* goToReference_;
    std::unique_ptr<ReferenceLabels> labels_;
    qint64 accessRow_ = 0;
    bool restoringRow_ = false;
    // The distance a press was moved to reach its row, and where; the
    // moves and release of the same press go with it.
    QWidget* pressSurface_ = nullptr;
    int pressShift_ = 0;
    bool resending_ = false;
    // Where the rows stood when the user last saw them (painted or scrolled).
    int seenOffset_ = 0;
};
