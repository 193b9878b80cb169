#pragma once
// The open table as the grid shows it: the rows of a Recordset, then the
// blank new-row line. Rows arrive in slices from the event loop, so the first
// screen shows at once and the window stays responsive on a big table.
//
// The user edits a copy of one row at a time (the pending row). The grid
// asks for it to be written when the user leaves the row; a write that fails
// keeps the copy, marked with the server's message, until it is written or
// reverted, so that nothing typed is lost.

#include "CellValue.h"
#include "RowWriter.h"

#include <QAbstractTableModel>
#include <QTimer>
#include <memory>
#include <optional>

class Recordset;

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Roles besides Qt's own: whether a cell is NULL, and setting one to NULL.
    enum Role { IsNullRole = Qt::UserRole + 1, SetNullRole };

    explicit TableModel(std::unique_ptr<Recordset> recordset, QObject* parent = nullptr);
    ~TableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    Recordset& recordset() { return *recordset_; }
    // Rows of the table held and shown (the new-row lines not counted).
    int tableRowCount() const { return shownRows_; }
    // The blank new-row line, or -1 while rows are still arriving or when
    // the table is read-only.
    int newRowLine() const;
    bool isReadOnly() const { return !readOnlyReason_.isEmpty(); }
    const QString& readOnlyReason() const { return readOnlyReason_; }
    bool isColumnEditable(int column) const;

    // The value a cell shows, the user's pending edit included.
    CellValue value(int row, int column) const;

    bool isLoading() const;
    // Takes the rest of the rows now (before a write, an export, a new row).
    void finishLoading();

    bool hasPendingRow() const { return pending_.has_value(); }
    int pendingRow() const { return pending_ ? pending_->row : -1; }
    bool pendingRowIsNew() const { return pending_ && pending_->isNew; }
    QString pendingFailure() const { return pending_ ? pending_->failure : QString(); }

    // Writes the pending row. On failure the row stays as typed, marked with
    // the message, which is also returned; an empty text means success.
    QString writePendingRow();
    // Puts the pending row back as it was read (a new row goes away).
    void revertPendingRow();
    // Deletes one row of the table on the server, then here.
    void deleteRow(int row);
    // How long a write waits on another user's lock before giving up.
    void setWriteTimeout(int seconds) { writer_.setWriteTimeout(seconds); }

signals:
    void rowsArriving(qint64 rowsSoFar);
    void allRowsArrived(qint64 rows);
    void loadFailed(const QString& message);
    void pendingRowChanged();

private:
    struct PendingRow {
        int row = -1;
        bool isNew = false;
        Row original;
        Row values;
        std::vector<bool> given; // columns the user set: the ones an INSERT sends
        QString failure;
    };

    void fetchSlice();
    void takeArrivedRows();
    bool isBlankLine(int row) const;
    void beginPendingRow(int row);
    void emitRowChanged(int row);

    std::unique_ptr<Recordset> recordset_;
    RowWriter writer_;
    QString readOnlyReason_;
    int shownRows_ = 0;
    bool newRowLineShown_ = false;
    std::optional<PendingRow> pending_;
    QTimer sliceTimer_;
};
