#pragma once
// Writes one row of the open table back to the server: an UPDATE of the
// changed columns, an INSERT of a new row, a DELETE. Each write runs in its
// own transaction and is committed only when it touched exactly one row, so a
// row that cannot be told apart from another (or that someone else changed
// meanwhile) is never written twice or over another's change. Values are
// always bound as parameters.

#include "CellValue.h"
#include "Failure.h"

#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class Connection;
class Recordset;
class Parameters;
class Statement;

using Row = std::vector<CellValue>;

// The two messages of a write that did not touch exactly one row.
extern const QString kRowNotFoundMessage;
extern const QString kTooManyRowsMessage;

// A row write that waits this long on another user's lock fails with the
// server's message instead of freezing the window; the row stays as typed.
inline constexpr int kWriteTimeoutSeconds = 30;

// One row of a bulk write: a change of a row as read (original set) or a
// new row (original empty; the columns given are sent, the rest take their
// defaults).
struct RowWrite {
    Row original;
    Row values;
    std::vector<bool> given;
    bool isNew() const { return original.empty(); }
};

// How a bulk write reports and is stopped: report (when set) hears how many
// rows are written so far, at most a few times a second's worth of rows;
// cancel (when set) is read between rows, and a write it stops is rolled back.
struct BulkProgress {
    std::function<void(qint64 done, qint64 total)> report;
    const std::atomic<bool>* cancel = nullptr;
};

// A bulk write refused: nothing of it was written. row is the index of the
// refused row among those given, column the column refused (-1 when none
// can be told), reason the refusal's own words, and byServer whether the
// server refused it or this program's own check did, before sending it.
class BulkWriteError : public AppError {
public:
    BulkWriteError(qint64 row, int column, const QString& reason, const QString& description, bool byServer = true)
        : AppError(description), row_(row), column_(column), reason_(reason), byServer_(byServer) {}
    qint64 row() const { return row_; }
    int column() const { return column_; }
    const QString& reason() const { return reason_; }
    bool byServer() const { return byServer_; }

private:
    qint64 row_;
    int column_;
    QString reason_;
    bool byServer_;
};

// A row of a bulk write refused before it is sent (a key of another table
// that is not there): its index among the rows, the column, the reason.
struct RefusedBeforeSending {
    size_t row = 0;
    int column = -1;
    QString reason;
};
// The check a bulk write makes of its rows before it sends them, on the
// writer's connection within its transaction.
using RowsCheck =
    std::function<std::vector<RefusedBeforeSending>(Connection& connection, const std::vector<RowWrite>& rows)>;

// A bulk write stopped by its cancel flag, rolled back.
class BulkWriteCancelled : public AppError {
public:
    BulkWriteCancelled() : AppError(QStringLiteral("Cancelled; nothing was written.")) {}
};

// New rows too many to hold at once (a file's rows): handed over in slices,
// and able to start again from the first when a write must be done again.
class RowStream {
public:
    virtual ~RowStream() = default;
    virtual void rewind() = 0;
    // The next slice of rows (all new); false, with none, after the last.
    virtual bool next(std::vector<RowWrite>& slice) = 0;
    // Runs inside the transaction once every row is sent, before the
    // commit: what goes with the rows (a file of refused rows) is kept now
    // or the write fails. committed() follows once the rows are in.
    virtual void finish() {}
    virtual void committed() {}
    // Whether a row the server refuses is set aside (handed to setAside
    // with the server's reason) and the others written, instead of the
    // whole write failing.
    virtual bool setsAsideRefused() const { return false; }
    // The row of the last slice (its index there) that the server refused.
    virtual void setAside(size_t /*row*/, const QString& /*reason*/) {}
};

// Where the rows a stream wrote go, as the server now holds them (identity
// values and defaults filled in), for as long as it wants them: once it
// wants no more, the rows are no longer read back, which costs the rest of
// the write nothing.
class WrittenRows {
public:
    virtual ~WrittenRows() = default;
    virtual bool wanted() const = 0;
    // The rows of one slice, those set aside left out, in the order sent.
    virtual void add(std::vector<Row> rows) = 0;
    // The stream is sent again from its first row.
    virtual void restart() = 0;
};

class RowWriter {
public:
    explicit RowWriter(Recordset& recordset);

    // Whether a row can be found again: through the primary key, or else
    // through the original values of the columns that can be compared.
    // Answered without the key where a column can be compared, so that the
    // grid opens before the key is read.
    bool canLocateRows() const;
    // Why the table opens read-only; empty when it does not.
    QString readOnlyReason() const;
    // The same in a few words, for the grid's strip ("read-only: ...").
    QString readOnlyNote() const;

    // Sends the changed columns of a row and returns the row as the server
    // now holds it (computed values included, when the row can be read back).
    Row update(const Row& original, const Row& edited);
    // Inserts the columns the user gave (the rest take their defaults) and
    // returns the row as the server filled it in.
    Row insert(const Row& values, const std::vector<bool>& given);
    void remove(const Row& original);

    // The writes of undo and redo. Each finds the row by every value that
    // can be compared, not only its key, so a row someone changed since is
    // refused with kRowNotFoundMessage and nothing is touched.
    Row updateIfUnchanged(const Row& current, const Row& target);
    void removeIfUnchanged(const Row& current);
    // Inserts a deleted row again, with its identity value where the server
    // allows it (identityKept), else as a new row.
    struct Reinserted {
        Row row;
        bool identityKept = true;
    };
    Reinserted reinsert(const Row& row);
    // Writes many rows in one transaction, all or none: each change with
    // the exactly-one-row check of update(), new rows with bound parameter
    // arrays where the driver takes them (else a prepared one-row loop).
    // Returns the rows as the server now holds them, in the order given
    // (identity and defaults read back where the rows can be found again,
    // else as sent). Throws BulkWriteError naming the first refused row,
    // BulkWriteCancelled, or AppError for a failure of no one row.
    std::vector<Row> writeMany(const std::vector<RowWrite>& rows, const BulkProgress& progress = {});
    // Inserts every row of the stream in one transaction, slice by slice,
    // so memory stays flat however many there are; the rows are read back
    // only while `written` (when given) wants them (the table is read again
    // after). Returns how many were written.
    // Throws as writeMany does, a refused row counted from the stream's
    // first; where the stream sets refused rows aside, each row the server
    // refuses is rolled back alone and not counted.
    qint64 writeStream(RowStream& rows, const BulkProgress& progress = {}, WrittenRows* written = nullptr);
    // How long a write waits on another user's lock before it gives up.
    void setWriteTimeout(int seconds) { writeTimeoutSeconds_ = seconds; }
    // The check of writeMany's and writeStream's rows before they are sent:
    // a row it refuses fails the write, or is set aside where the stream
    // sets refused rows aside.
    void setRowsCheck(RowsCheck check) { rowsCheck_ = std::move(check); }
    // That check alone, of rows not yet sent (an import's preview).
    std::vector<RefusedBeforeSending> checkRows(const std::vector<RowWrite>& rows);

private:
    std::vector<int> everyComparableColumn() const;
    int identityColumn() const; // -1 for none
    void executeOneRow(const QString& sql, const Parameters& parameters);
    Row insertWithIdentity(const Row& row, bool withIdentity);
    const std::vector<int>& keyColumns() const;
    std::vector<int> locatingColumns() const;
    QString whereClause(const std::vector<int>& columns, const Row& values, Parameters& parameters) const;
    QString quoted(int column) const;
    QString originalValueMarker(int column) const;
    QString tableName() const;
    QString cutNameReason() const; // empty when every name is whole
    void requireOneRow(qint64 touched) const;
    std::optional<Row> readBack(const QString& where, const Parameters& parameters);
    std::optional<Row> readBackInserted(const Row& values, const std::vector<bool>& given,
                                        const std::optional<QString>& newIdentity);
    template <class Write>
    void inTransaction(Write&& write);
    template <class Write>
    void attempt(Write& write);
    void reopenConnection();
    // inTransaction for the writes of other files.
    void inOneTransaction(const std::function<void()>& write);
    // One transaction, not sent again when the connection breaks.
    void inTransactionOnce(const std::function<void()>& write);
    QString writeBatch(const QString& statement) const;
    // The parts of the one-row writes that run inside a caller's transaction.
    void sendUpdate(const Row& original, const Row& edited);
    std::optional<QString> sendInsert(const Row& values, const std::vector<bool>& given);
    std::optional<QString> identityAfterInsert();
    // The pieces of writeMany (RowWriterBulk.cpp).
    class Bulk;
    friend class Bulk;


    RowsCheck rowsCheck_;
    Recordset& recordset_;
    mutable std::optional<std::vector<int>> keyColumns_; // read when first needed
    int writeTimeoutSeconds_ = kWriteTimeoutSeconds;
};
