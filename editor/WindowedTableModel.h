#pragma once
// A table past the memory budget as the grid shows it: the rows come from
// RowWindows, read from the server around what the grid shows, or for a
// table with no order to read windows by, from SpooledRows, read once into
// a private file. Sorting and filtering are the server's (ORDER BY the
// column then the key, a WHERE with bound values). Rows written here are
// read back with their windows, so the grid shows what the server holds
// (or taken into the file's rows as written).
//
// The grid's lines show at most a million rows (a view keeps a few bytes
// and pixels per line, which a table of a billion rows would overflow):
// past that, the lines show a part of the order, and move over it as the
// user goes further (moveLines).

#include "GridModel.h"
#include "ViewRows.h"
#include "RowWriter.h"

class WindowedTableModel : public GridModel {
    Q_OBJECT
public:
    explicit WindowedTableModel(std::unique_ptr<Recordset> recordset, QObject* parent = nullptr);
    ~WindowedTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    Holding holding() const override { return Holding::Windows; }
    std::optional<ViewRows::FileReading> fileReading() const override { return windows_->fileReading(); }
    Recordset& recordset() override { return *recordset_; }
    qint64 tableRowCount() const override { return windows_->tableRows(); }
    bool isRowCountExact() const override { return windows_->isCountExact(); }
    int visibleRowCount() const override { return shown_; }
    qint64 firstLineRow() const override { return firstRow_; }
    qint64 shownRowCount() const override { return total_; }
    CellValue shownValue(qint64 row, int column) const override;
    bool isPaged() const override { return firstRow_ > 0 || firstRow_ + shown_ < total_; }
    bool moveLines(qint64 firstRow) override;
    int newRowLine() const override;
    bool isReadOnly() const override { return !readOnlyReason_.isEmpty(); }
    const QString& readOnlyReason() const override { return readOnlyReason_; }
    const QString& readOnlyNote() const override { return readOnlyNote_; }
    bool isColumnEditable(int column) const override;
    CellValue value(int row, int column) const override;
    bool isLoading() const override { return false; }
    void finishLoading() override {}

    bool hasPendingRow() const override { return pending_.has_value(); }
    int pendingRow() const override { return pending_ ? pending_->row : -1; }
    bool pendingRowIsNew() const override { return pending_ && pending_->isNew; }
    bool writeMovesRows() const override;
    QString pendingFailure() const override { return pending_ ? pending_->failure : QString(); }
    QString writePendingRow() override;
    void revertPendingRow() override;
    void writeBlock(const CellBlock& block, const BulkProgress& progress) override;
    void setWriteTimeout(int seconds) override { writer_.setWriteTimeout(seconds); }
    void setRowsCheck(RowsCheck check) override { writer_.setRowsCheck(std::move(check)); }
    std::vector<RefusedBeforeSending> checkRows(const std::vector<RowWrite>& rows) override
    {
        return writer_.checkRows(rows);
    }

    const SortSpec& sort() const override { return windows_->sort(); }
    void setSort(SortSpec sort) override;
    bool isFiltered() const override { return windows_->isFiltered(); }
    const std::vector<QString>& filterTexts() const override { return filter_.typed(); }
    void setFilter(const std::vector<QString>& typed) override;
    bool isOrdering() const override { return windows_->isOrdering(); }
    void find(const FindRequest& request) override;
    std::unique_ptr<OrderHold> holdOrder() override { return std::make_unique<OrderHold>(); }
    std::optional<std::vector<QString>> rowKey(int row) override;
    qint64 rowWithKey(const std::vector<QString>& key) override;

protected:
    void deleteRow(int row) override;
    const ColumnInfo& columnInfo(int column) const override;
    bool isKeyColumn(int column) const override;
    Outcome apply(Change& change, bool undoing) override;
    qint64 writeRowStream(RowStream& rows, const BulkProgress& progress, WrittenRows& kept) override
    {
        return writer_.writeStream(rows, progress, &kept);
    }

private:
    struct PendingRow {
        int row = -1;
        bool isNew = false;
        Row original;
        Row values;
        std::vector<bool> given; // columns the user set: the ones an INSERT sends
        QString failure;
    };
    struct Finding {
        QString text;
        bool forward = true;
        bool wrapped = false;
    };

    bool isBlankLine(int row) const { return row == newRowLine(); }
    qint64 rowOf(int line) const { return firstRow_ + line; }
    // Lines added or taken at the end as the rows of the order come and go,
    // the blank line shown where the lines reach the order's end.
    void fitLines();
    void setBlankLine(bool shown);
    void beginPendingRow(int row);
    void emitRowChanged(int row);
    void showArrived(qint64 first, qint64 last);
    void followCount();
    void changeView(SortSpec sort, const RowFilter& filter, bool filterChanged);
    // Rows are read again after a write; recount when rows came or went,
    // or moved in the key's order (the rows walked at every few places of
    // it are then at other places).
    void readAgain(bool recount);
    bool movesKey(const Row& before, const Row& after) const;
    void foundRow(qint64 row, const Row& values);
    std::optional<int> columnContaining(const Row& values, int after, bool forward) const;

    std::unique_ptr<Recordset> recordset_;
    RowWriter writer_;
    QString readOnlyReason_;
    QString readOnlyNote_;
    const int maxLines_;
    qint64 total_ = 0;    // rows of the order the views know of
    qint64 firstRow_ = 0; // the row on line 0
    int shown_ = 0;       // lines of rows: firstRow_ on
    bool blankShown_ = false;
    std::optional<PendingRow> pending_;
    RowFilter filter_;
    std::optional<Finding> finding_;
    std::unique_ptr<ViewRows> windows_;
};
