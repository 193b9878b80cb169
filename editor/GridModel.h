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
#include "ValueForms.h"
#include "ViewOrder.h"
#include "ViewRows.h"

#include <QAbstractTableModel>
#include <functional>
#include <memory>
#include <optional>

class Recordset;

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Roles besides Qt's own: whether a cell is NULL, setting one to NULL,
    // and the form its column's values are edited in (a ValueForm).
    enum Role { IsNullRole = Qt::UserRole + 1, SetNullRole, FormRole };
    enum class Holding { Whole, Windows };

    using QAbstractTableModel::QAbstractTableModel;

    // The captions and row numbers (a pending row marked, the new-row line
    // "*"), and which cells take typing: the same whichever way rows are held.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    virtual Holding holding() const = 0;
    // A table held in windows with no order to read them by is read once
    // into a file: how far that reading is (none for other tables).
    virtual std::optional<ViewRows::FileReading> fileReading() const { return std::nullopt; }
    virtual Recordset& recordset() = 0;

    // Rows of the table (the new-row lines not counted), and whether that
    // is an exact count yet (a server's catalogue tells it approximately).
    virtual qint64 tableRowCount() const = 0;
    virtual bool isRowCountExact() const { return true; }
    // Rows of the table on the grid's lines: all of them, or those the
    // filter keeps; for a table too big for the grid's lines, those of the
    // part of it the lines show now (see firstLineRow).
    virtual int visibleRowCount() const = 0;
    // A table of more rows than the grid can have lines shows a part of
    // them at a time: the row of the order on line 0, the rows of the order
    // in all (what the strip counts and an export walks), and the value of
    // any of them, read from the server if need be.
    virtual qint64 firstLineRow() const { return 0; }
    virtual qint64 shownRowCount() const { return visibleRowCount(); }
    virtual CellValue shownValue(qint64 row, int column) const { return value(int(row), column); }
    // Whether some rows of the order are not on the lines now.
    virtual bool isPaged() const { return false; }
    // Puts the lines over the rows from firstRow on (as near as the table's
    // end allows); false, nothing moved, when the row being edited would
    // leave the lines: it is written first.
    virtual bool moveLines(qint64 firstRow) { return firstRow == 0; }
    // The blank new-row line, or -1 while it is not shown.
    virtual int newRowLine() const = 0;
    virtual bool isReadOnly() const = 0;
    virtual const QString& readOnlyReason() const = 0;
    // Why, in a few words for the strip ("read-only: ..."); empty when not read-only.
    virtual const QString& readOnlyNote() const = 0;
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
    // Whether writing the pending row may move other rows of the order to
    // other lines without the grid's lines following them (a new row, or a
    // changed key, read back in its place with the windows).
    virtual bool writeMovesRows() const { return false; }
    virtual QString pendingFailure() const = 0;
    // Writes the pending row. On failure the row stays as typed, marked with
    // the message, which is also returned; an empty text means success.
    virtual QString writePendingRow() = 0;
    // Puts the pending row back as it was read (a new row goes away).
    virtual void revertPendingRow() = 0;
    // Deletes rows of the table (lines of the grid) on the server, then
    // here, one by one: one step of the history, however many go. A row the
    // server refuses stops the rest; those deleted before it stay deleted.
    void deleteRows(std::vector<int> rows);
    virtual void setWriteTimeout(int seconds) = 0;
    // A check of the pending row before it is written, after the typed
    // values' own (whether its keys of other tables are there): throws
    // AppError naming the cell. Given the row's values as read and as typed,
    // and its grid line.
    using RowCheck = std::function<void(const std::vector<CellValue>& original, const std::vector<CellValue>& values,
                                        int line)>;
    void setRowCheck(RowCheck check) { rowCheck_ = std::move(check); }
    // The same for the rows of a paste or an import, many at once.
    virtual void setRowsCheck(RowsCheck check) = 0;
    virtual std::vector<RefusedBeforeSending> checkRows(const std::vector<RowWrite>& rows) = 0;
    // The table each column refers to (as the user sees its name; empty:
    // none), for the captions' tooltips: read once when the grid binds.
    void setReferencedTables(std::vector<QString> tables);
    // What a cell's picture says in words, for screen readers (a
    // reference's key with its label); set by the grid, which paints it.
    using CellWords = std::function<QString(const QModelIndex& index)>;
    void setCellWords(CellWords words) { cellWords_ = std::move(words); }
    // Writes a block of cells (a paste) in one transaction and one step of
    // the history: every row of it, or none, and then the grid shows it. No
    // row may be pending. Throws AppError when the block does not fit (see
    // CheckBlock), BulkWriteError with the refused row counted in lines of
    // the block, BulkWriteCancelled.
    virtual void writeBlock(const CellBlock& block, const BulkProgress& progress) = 0;
    // Inserts a stream of new rows (a file's) in one transaction, all or
    // none; the caller reads the table again after (F5), so they are not a
    // step of the history, which ends there. No row may be pending. The
    // step told of them holds the rows as written while they stay within
    // `kept`. Returns how many went in.
    qint64 writeNewRows(RowStream& rows, const BulkProgress& progress, StepBudget kept);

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
    // The row of the order (see firstLineRow) with these key values, or -1
    // when the order has none; a table held in windows asks the server now.
    virtual qint64 rowWithKey(const std::vector<QString>& key) = 0;

    // Undo and redo of changes that reached the server. The text is the
    // failure (empty on success); identityLost says a deleted row came back
    // under a new identity value.
    struct Outcome {
        QString failure;
        bool identityLost = false;
        int row = -1;
    };
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    // Nothing to undo because an import ended the history there.
    bool undoStopsAtImport() const { return !history_.canUndo() && history_.isCutOff(); }
    // A step is undone from its last change back and redone from its first
    // on; one that fails stops it, the changes done so far kept as a step.
    Outcome undo() { return replay(true); }
    Outcome redo() { return replay(false); }
    // The history goes on with the same table read again.
    ChangeHistory takeHistory() { return std::move(history_); }
    void adoptHistory(ChangeHistory history);
    // Makes stepWritten tell of every step that reaches the server.
    void watchSteps();

signals:
    void rowsArriving(qint64 rowsSoFar);
    void allRowsArrived(qint64 rows);
    void loadFailed(const QString& message);
    void pendingRowChanged();
    // A new sort or filter is about to be shown; typing still in a cell's
    // editor must reach the model now, or a row the order hides takes it along.
    void newOrderAboutToShow();
    void orderChanged();
    // The row of the order (see firstLineRow), which may be off the lines.
    void found(qint64 row, int column);
    void notFound();
    // The row count or how it is known changed (the strip says it).
    void countChanged();
    // A step reached the server (see ChangeHistory::Listener).
    void stepWritten(const SharedStep& step, const QString& what, qint64 rows);

protected:
    // What the shared parts ask of the way rows are held.
    virtual const ColumnInfo& columnInfo(int column) const = 0;
    virtual bool isKeyColumn(int column) const = 0;
    // Deletes one row (a line of the grid) on the server, then here,
    // recording the change in the history.
    virtual void deleteRow(int row) = 0;
    // Undoes (or does again) one change of the history on the server and here.
    virtual Outcome apply(Change& change, bool undoing) = 0;
    // The stream's rows written through the model's row writer.
    virtual qint64 writeRowStream(RowStream& rows, const BulkProgress& progress, WrittenRows& kept) = 0;

    ChangeHistory history_;

    void checkRow(const std::vector<CellValue>& original, const std::vector<CellValue>& values, int line) const
    {
        if (rowCheck_)
            rowCheck_(original, values, line);
    }

    // The check that no row is pending.
    void requireNoPendingRow() const;

    // What a cell looks like: its text (long ones cut), NULL in grey
    // italics, the tint of a pending, refused or server-filled cell.
    struct CellState {
        bool pending = false;
        QString failure;
        bool serverFilled = false;
        ValueForm form = ValueForm::Text;
    };
    static QVariant presentCell(const CellValue& value, int role, const CellState& state);
    // A caption's tooltip: what the column is, and why it cannot be typed into.
    static QString captionToolTip(const ColumnInfo& column, bool keyPart, bool tableReadOnly,
                                  const QString& referencedTable);
    // Qt shows a tooltip that looks like markup as rich text; the server's
    // messages and the table's own names are shown as they are.
    static QString plainToolTip(const QString& text);
    // Whether a column is part of the table's key, once the key is known
    // (a table held whole reads it when its rows are all in).
    static bool isKeyPart(Recordset& recordset, int column);
    // The form of each column, worked out once: cells ask for it as they paint.
    void learnForms(const std::vector<ColumnInfo>& columns);
    ValueForm formOf(int column) const { return forms_[size_t(column)]; }

private:
    Outcome replay(bool undoing);

    std::vector<ValueForm> forms_;
    std::vector<QString> referencedTables_;
    RowCheck rowCheck_;
    CellWords cellWords_;

protected:
    QVariant spokenText(const QModelIndex& index) const
    {
        return cellWords_ ? QVariant(cellWords_(index)) : QVariant();
    }
};
