// RowWriter's bulk write: many rows in one transaction, new rows with bound
// parameter arrays where the driver takes them.

#include "RowWriter.h"

#include "ColumnRules.h"
#include "Connection.h"
#include "Recordset.h"
#include "RowFetcher.h"
#include "Statement.h"

#include <QRegularExpression>
#include <algorithm>
#include <QStringList>

namespace {

// Rows and bytes of one call with parameter arrays: the buffers are as wide
// as a column's longest value, so a few long texts end a call early.
constexpr qsizetype kArrayRows = 1024;
constexpr qsizetype kArrayBytes = 8 * 1024 * 1024;

// Rows one INSERT takes (VALUES (...), (...), ...), as the dialect allows:
// the server parses the statement once for all of them, within the
// parameters it takes in one statement (999 on older SQLite).
constexpr size_t kParametersPerStatement = 999;

size_t RowsPerStatement(const SqlDialect& dialect, size_t columns)
{
    return std::clamp<size_t>(kParametersPerStatement / std::max<size_t>(columns, 1), 1,
                              size_t(std::max(dialect.rowsPerInsert(), 1)));
}

// An array call the driver refused without saying which row: the write is
// done again row by row, which names it.
struct RefusedRowUnknown {};

} // namespace

class RowWriter::Bulk {
public:
    Bulk(RowWriter& writer, const std::vector<RowWrite>& rows, const BulkProgress& progress)
        : writer_(writer), rows_(rows), progress_(progress), written_(rows.size())
    {
    }

    // A slice of a stream: rows numbered from firstRow, read back only when
    // asked, rows the server refuses set aside where the stream asks for it.
    void streamed(qint64 firstRow, RowStream& stream, bool readBack)
    {
        firstRow_ = firstRow;
        readBack_ = readBack;
        aside_ = stream.setsAsideRefused() ? &stream : nullptr;
        if (aside_)
            setAsideRows_.assign(rows_.size(), false);
    }

    qint64 setAsideCount() const { return setAside_; }

    // The rows written, those set aside left out.
    std::vector<Row> takeWrittenRows()
    {
        std::vector<Row> rows;
        rows.reserve(written_.size());
        for (size_t i = 0; i < written_.size(); ++i)
            if (!isSetAside(i))
                rows.push_back(std::move(written_[i]));
        return rows;
    }

    void run(bool arrays)
    {
        done_ = 0;
        const std::vector<bool> refused = checkBeforeSending();
        std::vector<size_t> inserts;
        for (size_t i = 0; i < rows_.size(); ++i) {
            if (refused[i]) {
                advance(1);
                continue;
            }
            if (rows_[i].isNew()) {
                inserts.push_back(i);
                continue;
            }
            oneRow(i, [&] { writer_.sendUpdate(rows_[i].original, rows_[i].values); });
            Parameters key;
            const QString where = writer_.whereClause(writer_.locatingColumns(), rows_[i].values, key);
            written_[i] = writer_.readBack(where, key).value_or(rows_[i].values);
            advance(1);
        }
        const SqlDialect& dialect = writer_.recordset_.connection()->dialect();
        const bool readAsSet = !dialect.rowsAfterQuery(writer_.tableName()).isEmpty();
        if (arrays && !inserts.empty() && (writer_.identityColumn() < 0 || readAsSet))
            insertWithArrays(inserts);
        else
            insertOneByOne(inserts);
    }

    std::vector<Row> takeWritten() { return std::move(written_); }

private:
    // The rows the writer's check refuses: the first fails the write, or
    // each is set aside; true for those not to be sent.
    std::vector<bool> checkBeforeSending()
    {
        std::vector<bool> refused(rows_.size(), false);
        if (!writer_.rowsCheck_)
            return refused;
        std::vector<RefusedBeforeSending> found = writer_.rowsCheck_(*writer_.recordset_.connection(), rows_);
        std::sort(found.begin(), found.end(),
                  [](const RefusedBeforeSending& a, const RefusedBeforeSending& b) { return a.row < b.row; });
        for (const RefusedBeforeSending& row : found) {
            if (!aside_)
                refuse(row.row, row.column, row.reason, false);
            if (refused[row.row])
                continue;
            refused[row.row] = true;
            aside_->setAside(row.row, row.reason);
            setAsideRows_[row.row] = true;
            ++setAside_;
        }
        return refused;
    }

    // One row's write; false when the server refused it and it was set
    // aside (rolled back to the point set before it).
    template <class Write>
    bool oneRow(size_t index, Write&& write)
    {
        if (aside_)
            sendPoint(&SqlDialect::savepoint);
        try {
            write();
        } catch (const DbError& e) {
            if (IsConnectionBroken(e, *writer_.recordset_.connection()))
                throw;
            refuseOrSetAside(index, e);
            return false;
        } catch (const AppError& e) {
            refuseOrSetAside(index, e);
            return false;
        }
        if (aside_)
            sendPoint(&SqlDialect::releaseSavepoint);
        return true;
    }

    void sendPoint(QString (SqlDialect::*statement)(const QString&) const)
    {
        Connection& connection = *writer_.recordset_.connection();
        const QString sql = (connection.dialect().*statement)(QStringLiteral("tabloom_row"));
        if (!sql.isEmpty())
            Statement(connection).execDirect(sql);
    }

    void refuseOrSetAside(size_t index, const AppError& e)
    {
        if (!aside_)
            refuse(index, e);
        sendPoint(&SqlDialect::rollbackToSavepoint);
        sendPoint(&SqlDialect::releaseSavepoint);
        aside_->setAside(index, e.description());
        setAsideRows_[index] = true;
        ++setAside_;
    }

    [[noreturn]] void refuse(size_t index, const AppError& e)
    {
        refuse(index, refusedColumn(rows_[index], e.description()), e.description(),
               dynamic_cast<const DbError*>(&e) != nullptr);
    }

    // The column a refusal is about: the sent column its words name; else,
    // when they name none (SQLite's "datatype mismatch"), the one column
    // sent, or the one key column sent empty.
    int refusedColumn(const RowWrite& row, const QString& message) const
    {
        std::vector<int> sent;
        for (int c = 0; c < int(row.values.size()); ++c)
            if (row.isNew() ? row.given[size_t(c)] : row.values[size_t(c)] != row.original[size_t(c)])
                sent.push_back(c);
        for (int c : sent) {
            const QRegularExpression word(QStringLiteral("(^|\\W)")
                                              + QRegularExpression::escape(writer_.recordset_.column(c).name)
                                              + QStringLiteral("($|\\W)"),
                                          QRegularExpression::CaseInsensitiveOption);
            if (word.match(message).hasMatch())
                return c;
        }
        if (sent.size() == 1)
            return sent.front();
        // A key given no value: SQLite's rowid refuses NULL in an UPDATE.
        const std::vector<int>& key = writer_.keyColumns();
        std::vector<int> nullKeys;
        for (int c : sent)
            if (row.values[size_t(c)].isNull() && std::find(key.begin(), key.end(), c) != key.end())
                nullKeys.push_back(c);
        return nullKeys.size() == 1 ? nullKeys.front() : -1;
    }

    [[noreturn]] void refuse(size_t index, int column, const QString& reason, bool byServer)
    {
        const qint64 number = firstRow_ + qint64(index);
        const QString where = column >= 0
            ? QStringLiteral("Row %1, column %2: ").arg(number + 1).arg(writer_.recordset_.column(column).name)
            : QStringLiteral("Row %1: ").arg(number + 1);
        throw BulkWriteError(number, column, reason, where + reason, byServer);
    }

    void advance(qint64 rows)
    {
        done_ += rows;
        if (progress_.cancel && progress_.cancel->load())
            throw BulkWriteCancelled();
        if (progress_.report)
            progress_.report(done_, qint64(rows_.size()));
    }

    void insertOneByOne(const std::vector<size_t>& inserts)
    {
        for (size_t i : inserts) {
            const RowWrite& row = rows_[i];
            std::optional<QString> identity;
            if (!oneRow(i, [&] { identity = writer_.sendInsert(row.values, row.given); })) {
                advance(1);
                continue;
            }
            if (!readBack_) {
                advance(1);
                continue;
            }
            if (!identity)
                identity = writer_.identityAfterInsert();
            written_[i] = writer_.readBackInserted(row.values, row.given, identity).value_or(row.values);
            advance(1);
        }
    }

    // An INSERT of `rows` rows of the columns.
    QString insertStatement(const std::vector<int>& columns, size_t rows) const
    {
        QStringList names, marks;
        for (int c : columns) {
            if (!IsEditable(writer_.recordset_.column(c)))
                refuseTypingInto(c);
            names << writer_.quoted(c);
            marks << QStringLiteral("?");
        }
        const QString row = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        return QStringLiteral("INSERT INTO ") + writer_.tableName() + QStringLiteral(" (")
            + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ")
            + QStringList(qsizetype(rows), row).join(QStringLiteral(", "));
    }

    [[noreturn]] void refuseTypingInto(int column) const
    {
        throw AppError(QStringLiteral("The column ") + writer_.recordset_.column(column).name
                       + QStringLiteral(" cannot be written. ") + NotEditableReason(writer_.recordset_.column(column)));
    }

    // The rows from `first` on that one array call takes: the same columns
    // given, within the call's rows and bytes.
    size_t callEnd(const std::vector<size_t>& inserts, size_t first, const std::vector<int>& columns) const
    {
        std::vector<qsizetype> widths(columns.size(), 1);
        size_t end = first;
        while (end < inserts.size() && qsizetype(end - first) < kArrayRows) {
            const RowWrite& row = rows_[inserts[end]];
            if (row.given != rows_[inserts[first]].given)
                break;
            qsizetype rowBytes = 0;
            for (size_t k = 0; k < columns.size(); ++k) {
                widths[k] = std::max(widths[k], row.values[size_t(columns[k])].text().size());
                rowBytes += widths[k] * qsizetype(sizeof(SQLWCHAR));
            }
            if (end > first && rowBytes * qsizetype(end - first + 1) > kArrayBytes)
                break;
            ++end;
        }
        return end;
    }

    void insertWithArrays(const std::vector<size_t>& inserts)
    {
        Connection& connection = *writer_.recordset_.connection();
        const QString table = writer_.tableName();
        const std::optional<QString> before = readBack_ ? lastRowNumber(table) : std::nullopt;
        for (size_t first = 0; first < inserts.size();) {
            std::vector<int> columns;
            for (int c = 0; c < int(rows_[inserts[first]].given.size()); ++c)
                if (rows_[inserts[first]].given[size_t(c)])
                    columns.push_back(c);
            // Nothing given (a row of defaults, as Add New Row sends it), or
            // bytes, which the arrays of wide text would store as text.
            const bool bytes = std::any_of(columns.begin(), columns.end(),
                                           [&](int c) { return IsBinary(writer_.recordset_.column(c)); });
            if (columns.empty() || bytes) {
                insertOneByOne({inserts[first]});
                ++first;
                continue;
            }
            const size_t end = callEnd(inserts, first, columns);
            if (aside_)
                arrayOrRowByRow(inserts, first, end, columns);
            else
                arrayCall(inserts, first, end, columns);
            first = end;
        }
        if (readBack_)
            readBackInserted(inserts, table, before);
    }

    // Calls with parameter arrays for the rows first..end of inserts: most
    // of them many rows to a statement, the rest one.
    void arrayCall(const std::vector<size_t>& inserts, size_t first, size_t end, const std::vector<int>& columns)
    {
        const size_t perStatement = RowsPerStatement(writer_.recordset_.connection()->dialect(), columns.size());
        const size_t grouped = perStatement > 1 ? (end - first) / perStatement * perStatement : 0;
        if (grouped > 0)
            arrayCall(inserts, first, first + grouped, columns, perStatement);
        if (first + grouped < end)
            arrayCall(inserts, first + grouped, end, columns, 1);
        advance(qint64(end - first));
    }

    void arrayCall(const std::vector<size_t>& inserts, size_t first, size_t end, const std::vector<int>& columns,
                   size_t perStatement)
    {
        Connection& connection = *writer_.recordset_.connection();
        Statement statement(connection);
        statement.setQueryTimeout(writer_.writeTimeoutSeconds_);
        const size_t width = columns.size();
        try {
            statement.executeArray(insertStatement(columns, perStatement), int(width * perStatement),
                                   qsizetype((end - first) / perStatement),
                                   [&](qsizetype set, int k) -> const CellValue& {
                                       const size_t row = first + size_t(set) * perStatement + size_t(k) / width;
                                       return rows_[inserts[row]].values[size_t(columns[size_t(k) % width])];
                                   });
        } catch (const DbError& e) {
            if (IsConnectionBroken(e, connection))
                throw;
            if (statement.refusedRow() < 0)
                throw RefusedRowUnknown{};
            const size_t refused = first + size_t(statement.refusedRow()) * perStatement;
            if (perStatement == 1)
                refuse(inserts[refused], e);
            if (aside_)
                throw RefusedRowUnknown{}; // the call goes again row by row
            // The refused statement wrote none of its rows: one by one, they
            // name the row the server refuses.
            insertOneByOne({inserts.begin() + qsizetype(refused), inserts.begin() + qsizetype(refused + perStatement)});
            throw RefusedRowUnknown{};
        }
    }

    // The same call, but a refusal takes back what the call wrote and the
    // rows go again one by one, each refused one set aside. A driver may
    // have sent the rows before the refused one, so the call itself sits
    // behind a point to roll back to.
    void arrayOrRowByRow(const std::vector<size_t>& inserts, size_t first, size_t end, const std::vector<int>& columns)
    {
        sendPoint(&SqlDialect::savepoint);
        try {
            arrayCall(inserts, first, end, columns);
            sendPoint(&SqlDialect::releaseSavepoint);
            return;
        } catch (const RefusedRowUnknown&) {
        } catch (const BulkWriteError&) {
        }
        sendPoint(&SqlDialect::rollbackToSavepoint);
        sendPoint(&SqlDialect::releaseSavepoint);
        insertOneByOne({inserts.begin() + qsizetype(first), inserts.begin() + qsizetype(end)});
    }

    std::optional<QString> lastRowNumber(const QString& table)
    {
        const QString query = writer_.recordset_.connection()->dialect().lastRowNumberQuery(table);
        if (query.isEmpty())
            return std::nullopt;
        try {
            Statement statement(*writer_.recordset_.connection());
            statement.execDirect(query);
            if (statement.fetch())
                return statement.text(1).text();
        } catch (const AppError&) {
            // A table without row numbers: its rows are read back one by one.
        }
        return std::nullopt;
    }

    // The new rows as the server filled them in: as one set where the
    // dialect numbers them, else each by its key or given values.
    void readBackInserted(std::vector<size_t> inserts, const QString& table, const std::optional<QString>& before)
    {
        std::erase_if(inserts, [this](size_t i) { return isSetAside(i); });
        if (before && readSetAfter(inserts, table, *before))
            return;
        for (size_t i : inserts)
            written_[i] = writer_.readBackInserted(rows_[i].values, rows_[i].given, std::nullopt).value_or(rows_[i].values);
    }

    // Read as the grid reads a table (RowFetcher), not a cell at a time:
    // a paste of many rows reads as many back.
    bool readSetAfter(const std::vector<size_t>& inserts, const QString& table, const QString& before)
    {
        Recordset& recordset = writer_.recordset_;
        Connection& connection = *recordset.connection();
        try {
            Statement statement(connection);
            statement.execute(connection.dialect().rowsAfterQuery(table), {CellValue(before)});
            const std::vector<ColumnInfo> described = statement.describeAll();
            if (int(described.size()) != recordset.columnCount())
                return false;
            RowStore read(recordset.columnCount());
            RowFetcher fetcher(statement, ChooseFetchPlan(RowFetcher::getDataExtensions(connection.handle()), described));
            bool finished = false;
            while (!finished && read.rowCount() <= qsizetype(inserts.size()))
                fetcher.fetch(read, qsizetype(inserts.size()) + 1 - read.rowCount(), finished);
            if (read.rowCount() != qsizetype(inserts.size()))
                return false; // a row given its own number: no telling which is which
            for (size_t k = 0; k < inserts.size(); ++k)
                written_[inserts[k]] = read.row(qsizetype(k));
            return true;
        } catch (const AppError&) {
            return false;
        }
    }

    bool isSetAside(size_t row) const { return row < setAsideRows_.size() && setAsideRows_[row]; }

    RowWriter& writer_;
    const std::vector<RowWrite>& rows_;
    const BulkProgress& progress_;
    std::vector<Row> written_;
    qint64 done_ = 0;
    qint64 firstRow_ = 0;
    bool readBack_ = true;
    RowStream* aside_ = nullptr;
    qint64 setAside_ = 0;
    std::vector<bool> setAsideRows_; // only where rows are set aside
};

std::vector<RefusedBeforeSending> RowWriter::checkRows(const std::vector<RowWrite>& rows)
{
    if (!rowsCheck_ || rows.empty())
        return {};
    return rowsCheck_(*recordset_.connection(), rows);
}

std::vector<Row> RowWriter::writeMany(const std::vector<RowWrite>& rows, const BulkProgress& progress)
{
    if (rows.empty())
        return {};
    const bool changes = std::any_of(rows.begin(), rows.end(), [](const RowWrite& r) { return !r.isNew(); });
    if (changes && !canLocateRows())
        throw AppError(readOnlyReason());
    const bool news = std::any_of(rows.begin(), rows.end(), [](const RowWrite& r) { return r.isNew(); });
    recordset_.fetchAll();
    const bool arrays = news && Statement::driverTakesParameterArrays(*recordset_.connection());
    Bulk bulk(*this, rows, progress);
    try {
        inOneTransaction([&] { bulk.run(arrays); });
    } catch (const RefusedRowUnknown&) {
        inOneTransaction([&] { bulk.run(false); });
    }
    return bulk.takeWritten();
}

qint64 RowWriter::writeStream(RowStream& rows, const BulkProgress& progress, WrittenRows* kept)
{
    recordset_.fetchAll();
    Connection& connection = *recordset_.connection();
    if (!connection.isOpen())
        reopenConnection();
    qint64 written = 0;
    BulkProgress sliceProgress;
    sliceProgress.cancel = progress.cancel;
    if (progress.report)
        sliceProgress.report = [&](qint64 done, qint64) { progress.report(written + done, -1); };
    const auto send = [&](bool arrays) {
        written = 0;
        rows.rewind();
        if (kept)
            kept->restart();
        std::vector<RowWrite> slice;
        while (rows.next(slice)) {
            const bool keep = kept && kept->wanted();
            Bulk bulk(*this, slice, sliceProgress);
            bulk.streamed(written, rows, keep);
            bulk.run(arrays);
            written += qint64(slice.size()) - bulk.setAsideCount();
            if (keep)
                kept->add(bulk.takeWrittenRows());
        }
        rows.finish();
    };
    // Not sent again on a new connection as one row's write is: the rows
    // of a stream would all be read again, and the user is better told.
    try {
        try {
            const bool arrays = Statement::driverTakesParameterArrays(connection);
            inTransactionOnce([&] { send(arrays); });
        } catch (const RefusedRowUnknown&) {
            inTransactionOnce([&] { send(false); });
        }
    } catch (const DbError& e) {
        if (!IsConnectionBroken(e, connection))
            throw;
        throw AppError(QStringLiteral("The connection to the server was lost while the rows were being written; ")
                       + QStringLiteral("none of them were saved.") + QLatin1Char('\r') + e.description());
    }
    rows.committed();
    return written;
}
