#pragma once
// The open table as the grid shows it, whichever way its rows are held:
// whole on the client (TableModel: a snapshot, sorted, filtered and searched
// here) or, for a table past the memory budget, in windows read from the
// server as the grid shows them (WindowedTableModel: sorted, filtered and
// searched by the server). The grid, its tools and the exports read and
// write rows through this alone; only the strip asks which way it is.
//
// Either way the user edits a copy of one row at a time (the pending row),
// written when the user leaves the row; a write that fails keeps the copy,
// marked with the server's message, so that nothing typed is lost.

#include "BlockPaste.h"
#include "CellValue.h"
#include "ChangeHistory.h"
#include "RowOrder.h"
#include "ViewOrder.h"

#include <QAbstractTableModel>
#include <memory>
#include <optional>

class Recordset;

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Roles besides Qt's own: whether a cell is NULL, and setting one to NULL.
    enum Role { IsNullRole = Qt::UserRole + 1, SetNullRole };
    enum class Holding { Whole, Windows };

    using QAbstractTableModel::QAbstractTableModel;

    virtual Holding holding() const = 0;
    virtual Recordset& recordset() = 0;

    // Rows of the table (the new-row lines not counted), and whether that
    // is an exact count yet (a server's catalogue tells it approximately).
    virtual qint64 tableRowCount() const = 0;
    virtual bool isRowCountExact() const { return true; }
    // Rows of the table the grid shows: all of them, or those the filter keeps.
    virtual int visibleRowCount() const = 0;
    // The blank new-row line, or -1 while it is not shown.
    virtual int newRowLine() const = 0;
    virtual bool isReadOnly() const = 0;
    virtual const QString& readOnlyReason() const = 0;
    virtual bool isColumnEditable(int column) const = 0;

    // The value a cell shows, the user's pending edit included; read from
    // the server now if it must be (an export's walk).
    virtual CellValue value(int row, int column) const = 0;

    virtual bool isLoading() const = 0;
    // Takes the rest of the rows now (before a write, an export, a new row).
    virtual void finishLoading() = 0;

    virtual bool hasPendingRow() const = 0;
    virtual int pendingRow() const = 0;
    virtual bool pendingRowIsNew() const = 0;
    virtual QString pendingFailure() const = 0;
    // Writes the pending row. On failure the row stays as typed, marked with
    // the message, which is also returned; an empty text means success.
    virtual QString writePendingRow() = 0;
    // Puts the pending row back as it was read (a new row goes away).
    virtual void revertPendingRow() = 0;
    // Deletes rows of the table (lines of the grid) on the server, then
    // here, one by one: one step of the history, however many go. A row the
    // server refuses stops the rest; those deleted before it stay deleted.
    virtual void deleteRows(std::vector<int> rows) = 0;
    virtual void setWriteTimeout(int seconds) = 0;
    // Writes a block of cells (a paste) in one transaction and one step of
    // the history: every row of it, or none, and then the grid shows it. No
    // row may be pending. Throws AppError when the block does not fit (see
    // CheckBlock), BulkWriteError with the refused row counted in lines of
    // the block, BulkWriteCancelled.
    virtual void writeBlock(const CellBlock& block, const BulkProgress& progress) = 0;
    // Inserts a stream of new rows (a file's) in one transaction, all or
    // none; the caller reads the table again after (F5), so they are not a
    // step of the history. No row may be pending. Returns how many went in.
    virtual qint64 writeNewRows(RowStream& rows, const BulkProgress& progress) = 0;

    // Sorting and filtering: orderChanged follows once the new order shows.
    virtual const SortSpec& sort() const = 0;
    virtual void setSort(SortSpec sort) = 0;
    virtual bool isFiltered() const = 0;
    virtual const std::vector<QString>& filterTexts() const = 0;
    virtual void setFilter(const std::vector<QString>& typed) = 0;
    virtual bool isOrdering() const = 0;
    // The next cell containing the text: found or notFound follows.
    virtual void find(const FindRequest& request) = 0;
    // Keeps the shown order still while an export walks it; a row just
    // left takes its place first.
    class OrderHold {
    public:
        virtual ~OrderHold() = default;
    };
    virtual std::unique_ptr<OrderHold> holdOrder() = 0;

    // The key values of a row, to find it again after the table is read
    // again; nullopt when it has none (yet).
    virtual std::optional<std::vector<QString>> rowKey(int row) = 0;
    // The line of the row with these key values, or -1.
    virtual int rowWithKey(const std::vector<QString>& key) = 0;

    // Undo and redo of changes that reached the server. The text is the
    // failure (empty on success); identityLost says a deleted row came back
    // under a new identity value.
    struct Outcome {
        QString failure;
        bool identityLost = false;
        int row = -1;
    };
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    virtual Outcome undo() = 0;
    virtual Outcome redo() = 0;
    // The history goes on with the same table read again.
    virtual ChangeHistory takeHistory() = 0;
    virtual void adoptHistory(ChangeHistory history) = 0;

signals:
    void rowsArriving(qint64 rowsSoFar);
    void allRowsArrived(qint64 rows);
    void loadFailed(const QString& message);
    void pendingRowChanged();
    // A new sort or filter is about to be shown; typing still in a cell's
    // editor must reach the model now, or a row the order hides takes it along.
    void newOrderAboutToShow();
    void orderChanged();
    void found(int row, int column);
    void notFound();
    // The row count or how it is known changed (the strip says it).
    void countChanged();

protected:
    // Which columns a block may write, and the check that no row is pending.
    std::vector<bool> writableColumns() const;
    void requireNoPendingRow() const;

    // What a cell looks like: its text (long ones cut), NULL in grey
    // italics, the tint of a pending, refused or server-filled cell.
    struct CellState {
        bool pending = false;
        QString failure;
        bool serverFilled = false;
    };
    static QVariant presentCell(const CellValue& value, int role, const CellState& state);
};
