#pragma once
// The open table as the grid shows it: the rows of a Recordset, then the
// blank new-row line. Rows arrive in slices from the event loop, so the first
// screen shows at once and the window stays responsive on a big table.
//
// The user edits a copy of one row at a time (the pending row). The grid
// asks for it to be written when the user leaves the row; a write that fails
// keeps the copy, marked with the server's message, until it is written or
// reverted, so that nothing typed is lost.

#include "GridModel.h"
#include "RowWriter.h"

#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <optional>

class Recordset;

class TableModel : public GridModel {
    Q_OBJECT
public:
    explicit TableModel(std::unique_ptr<Recordset> recordset, QObject* parent = nullptr);
    ~TableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    Holding holding() const override { return Holding::Whole; }
    Recordset& recordset() override { return *recordset_; }
    // Rows of the table held (the new-row lines not counted).
    qint64 tableRowCount() const override { return shownRows_; }
    // Rows of the table the grid shows: all of them, or those the filter keeps.
    int visibleRowCount() const override { return view_->order().size(shownRows_); }
    // The row of the RowStore a line of the grid shows, or -1.
    int storeRow(int row) const;
    // The blank new-row line, or -1 while rows are still arriving or when
    // the table is read-only.
    int newRowLine() const override;
    bool isReadOnly() const override { return !readOnlyReason_.isEmpty(); }
    const QString& readOnlyReason() const override { return readOnlyReason_; }
    const QString& readOnlyNote() const override { return readOnlyNote_; }
    bool isColumnEditable(int column) const override;

    // The value a cell shows, the user's pending edit included.
    CellValue value(int row, int column) const override;

    bool isLoading() const override;
    // Takes the rest of the rows now (before a write, an export, a new row).
    void finishLoading() override;

    bool hasPendingRow() const override { return pending_.has_value(); }
    int pendingRow() const override { return pending_ ? pending_->row : -1; }
    bool pendingRowIsNew() const override { return pending_ && pending_->isNew; }
    QString pendingFailure() const override { return pending_ ? pending_->failure : QString(); }

    // Writes the pending row. On failure the row stays as typed, marked with
    // the message, which is also returned; an empty text means success.
    QString writePendingRow() override;
    // Puts the pending row back as it was read (a new row goes away).
    void revertPendingRow() override;
    void writeBlock(const CellBlock& block, const BulkProgress& progress) override;
    // How long a write waits on another user's lock before giving up.
    void setWriteTimeout(int seconds) override { writer_.setWriteTimeout(seconds); }
    void setRowsCheck(RowsCheck check) override { writer_.setRowsCheck(std::move(check)); }
    std::vector<RefusedBeforeSending> checkRows(const std::vector<RowWrite>& rows) override
    {
        return writer_.checkRows(rows);
    }

    // Sorting and filtering: the new order is worked out away from the
    // window's thread; orderChanged follows. Rows still arriving come first.
    const SortSpec& sort() const override { return view_->request().sort; }
    void setSort(SortSpec sort) override;
    const std::vector<QString>& filterTexts() const override { return view_->request().filter.typed(); }
    bool isFiltered() const override { return view_->request().filter.isActive(); }
    void setFilter(const std::vector<QString>& typed) override;
    bool isOrdering() const override { return view_->isOrdering(); }
    void find(const FindRequest& request) override { view_->find(request); }
    std::unique_ptr<OrderHold> holdOrder() override;
    std::optional<std::vector<QString>> rowKey(int row) override;
    qint64 rowWithKey(const std::vector<QString>& key) override;
    ViewOrder& viewOrder() { return *view_; }

    // Undo and redo of changes that reached the server.

protected:
    void deleteRow(int row) override;
    const ColumnInfo& columnInfo(int column) const override;
    bool isKeyColumn(int column) const override;
    Outcome apply(Change& change, bool undoing) override;
    qint64 writeRowStream(RowStream& rows, const BulkProgress& progress, WrittenRows& kept) override
    {
        return writer_.writeStream(rows, progress, &kept);
    }
    bool event(QEvent* event) override;

private:
    struct PendingRow {
        int row = -1;
        int storeRow = -1; // -1 for a new row
        bool isNew = false;
        Row original;
        Row values;
        std::vector<bool> given; // columns the user set: the ones an INSERT sends
        QString failure;
    };

    void postSlice();
    void fetchSlice();
    void showComputedColumns();
    bool takesTyping(int column, int role) const;
    void takeArrivedRows();
    bool isBlankLine(int row) const;
    void beginPendingRow(int row);
    void emitRowChanged(int row);
    void keepPlacesAcross(const std::function<void()>& change);
    void beginOrderChange();
    void endOrderChange();
    void placeWrittenRows();
    void moveWrittenRow(int storeRow);
    void placeLater(int storeRow);
    void removeStoreRow(int storeRow);
    void insertStoreRow(int storeRow, const Row& row);
    // New rows a block wrote, from written[first] on, into the store and the
    // view; the rows are moved into the history.
    void appendWrittenRows(std::vector<Row>& written, size_t first);
    int locate(const Change& change, const Row& expected) const;

    // Store rows of the persistent indexes, kept across an order change;
    // rows past the table's rows keep their distance from its end.
    struct KeptPlaces {
        QModelIndexList indexes;
        std::vector<int> storeRows;
        std::vector<int> pastEnd;
        int pendingView = -1;
    };
    KeptPlaces kept_;

    std::unique_ptr<Recordset> recordset_;
    RowWriter writer_;
    QString readOnlyReason_;
    QString readOnlyNote_;
    int shownRows_ = 0;
    QElapsedTimer loadClock_; // since the table opened
    bool newRowLineShown_ = false;
    std::optional<PendingRow> pending_;
    std::vector<int> toPlace_; // store rows left after an edit, placed once the user has left them
    ViewOrder* view_;
};
