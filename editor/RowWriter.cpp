/*
 * Turns one edited grid row into a single-row UPDATE, INSERT or DELETE on the recordset's table,
 * using the dialect's quoting and markers. A write finds its row by the key columns when the
 * result shows the whole key, and otherwise by every comparable column. Each write runs in
 * attempt's transaction, with inTransaction adding one resend after a broken connection, and it
 * must touch exactly one row or it is rolled back. After the commit the row is read back by the
 * same kind of condition, so the grid shows what the server holds, falling back to the values
 * sent. readOnlyReason and readOnlyNote explain why a table cannot be written.
 */
#include "RowWriter.h"

#include "ColumnRules.h"
#include "Connection.h"
#include "Recordset.h"
#include "Statement.h"

#include <QScopeGuard>
#include <QStringList>

// Thrown by requireOneRow when a write touched no row; the message below is used when it touched
// more than one.
const QString kRowNotFoundMessage =
    QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read.");
const QString kTooManyRowsMessage =
    QStringLiteral("Key column information is insufficient or incorrect. Too many rows were affected by update.");

namespace {

// The grid offers a computed column for typing until the catalogue read
// after the rows says what it is; what was typed by then is neither sent
// nor dropped unseen: the row is refused, the typing kept.
[[noreturn]] void refuseTypingInto(const ColumnInfo& column)
{
    const QChar cr = QLatin1Char('\r');
    throw AppError(QStringLiteral("What was typed into the column ") + column.name
                   + QStringLiteral(" cannot be saved. ") + NotEditableReason(column) + cr + cr
                   + QStringLiteral("Press Esc to undo the changes to this row."));
}

} // namespace

RowWriter::RowWriter(Recordset& recordset) : recordset_(recordset) {}

int RowWriter::identityColumn() const
{
    // A driver may not say which column is the identity; the catalogue
    // read that comes with the key does.
    keyColumns();
    // The first column that the driver flags autoIncrement, or whose type name contains identity
    // in any case, is taken as the identity; -1 when there is none.
    for (int c = 0; c < recordset_.columnCount(); ++c)
        if (recordset_.column(c).autoIncrement
            || recordset_.column(c).typeName.contains(QLatin1String("identity"), Qt::CaseInsensitive))
            return c;
    return -1;
}

const std::vector<int>& RowWriter::keyColumns() const
{
    // The key is resolved once and cached, and an empty result is cached too.
    if (keyColumns_)
        return *keyColumns_;
    std::vector<int> columns;
    const QStringList& names = recordset_.keyColumns();
    for (const QString& key : names) {
        const int index = recordset_.fieldIndex(key);
        if (index >= 0)
            columns.push_back(index);
    }
    // It is all or nothing: with key (a, b) and only a in the result, no key is used, and rows are
    // found by their comparable columns instead.
    if (columns.size() != size_t(names.size()))
        columns.clear(); // a key the result does not show cannot find a row
    keyColumns_ = std::move(columns);
    return *keyColumns_;
}

bool RowWriter::canLocateRows() const
{
    // A row can be found when any column can be compared, or when the whole key is shown.
    for (int c = 0; c < recordset_.columnCount(); ++c)
        if (IsComparable(recordset_.column(c)))
            return true;
    return !keyColumns().empty();
}

std::vector<int> RowWriter::locatingColumns() const
{
    // Without a key, every comparable column must match.
    if (!keyColumns().empty())
        return keyColumns();
    std::vector<int> columns;
    for (int c = 0; c < recordset_.columnCount(); ++c)
        if (IsComparable(recordset_.column(c)))
            columns.push_back(c);
    return columns;
}

QString RowWriter::cutNameReason() const
{
    // Only the first cut column is named, counting from 1. An empty string means every name came
    // whole, which readOnlyReason and readOnlyNote test.
    for (int c = 0; c < recordset_.columnCount(); ++c) {
        if (!recordset_.column(c).nameCut)
            continue;
        const QChar cr = QLatin1Char('\r');
        return QStringLiteral("The table ") + tableName() + QStringLiteral(" opens read-only.") + cr + cr
            + QStringLiteral("The driver did not give the whole name of column %1, so a change could be written "
                             "to another column whose name begins the same way.")
                  .arg(c + 1);
    }
    return QString();
}

QString RowWriter::readOnlyReason() const
{
    // A cut name makes the table read-only even when rows could be located, so it is checked
    // first.
    const QString cutName = cutNameReason();
    if (!cutName.isEmpty())
        return cutName;
    if (canLocateRows())
        return QString();
    const QChar cr = QLatin1Char('\r');
    return QStringLiteral("The table ") + tableName() + QStringLiteral(" opens read-only.") + cr + cr
        + QStringLiteral("It has no primary key, and none of its columns can be compared to find a row again ")
        + QStringLiteral("(text, ntext, image, xml, float, real and rowversion columns cannot), ")
        + QStringLiteral("so a change could not be written to the right row.");
}

QString RowWriter::readOnlyNote() const
{
    if (!cutNameReason().isEmpty())
        return QStringLiteral("read-only: the driver did not give a column's whole name");
    if (canLocateRows())
        return QString();
    // Every column is of a type no condition matches exactly: a floating
    // point one names it where there is one, as the likeliest surprise.
    QString type;
    // Chooses the type to name: the first column's type, replaced by the first floating-point
    // type, where the loop stops. With TEXT, IMAGE, REAL it names REAL; with TEXT, IMAGE it names
    // TEXT.
    for (int c = 0; c < recordset_.columnCount(); ++c) {
        const ColumnInfo& column = recordset_.column(c);
        const bool floating = column.sqlType == SQL_REAL || column.sqlType == SQL_FLOAT || column.sqlType == SQL_DOUBLE;
        if (type.isEmpty() || floating)
            type = column.typeName.toUpper();
        if (floating)
            break;
    }
    if (type.isEmpty())
        return QStringLiteral("read-only: rows without a key are found by every value, and none of these values "
                              "can be matched exactly");
    // The article follows the type's first letter: an IMAGE value, a FLOAT value.
    const bool vowel = QStringLiteral("AEIOU").contains(type.front());
    return QStringLiteral("read-only: rows without a key are found by every value, and %1 %2 value cannot be "
                          "matched exactly")
        .arg(vowel ? QStringLiteral("an") : QStringLiteral("a"), type);
}

QString RowWriter::tableName() const
{
    return recordset_.connection()->dialect().quoteTable(recordset_.table());
}

// A cut column name throws cutNameReason's message instead of giving a name that could match
// another column.
QString RowWriter::quoted(int column) const
{
    // Every statement names its columns through here.
    if (recordset_.column(column).nameCut)
        throw AppError(cutNameReason());
    return recordset_.connection()->dialect().quoteName(recordset_.column(column).name);
}

QString RowWriter::originalValueMarker(int column) const
{
    // The dialect supplies the marker for an original value, chosen by the column's type name.
    return recordset_.connection()->dialect().originalValueMarker(recordset_.column(column).typeName);
}

QString RowWriter::whereClause(const std::vector<int>& columns, const Row& values, Parameters& parameters) const
{
    QStringList terms;
    for (int c : columns) {
        // A null original becomes IS NULL with no parameter, since = against a null never matches.
        // Parameters are appended after any already present, such as sendUpdate's SET values,
        // matching the order of the markers in the statement.
        if (values[size_t(c)].isNull()) {
            terms << quoted(c) + QStringLiteral(" IS NULL");
        } else {
            terms << quoted(c) + QStringLiteral(" = ") + originalValueMarker(c);
            parameters.add(values[size_t(c)], IsBinary(recordset_.column(c)));
        }
    }
    return QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

void RowWriter::requireOneRow(qint64 touched) const
{
    if (touched < 0) // SET NOCOUNT ON hides the count: no telling what was touched
        throw AppError(QStringLiteral("The server did not say how many rows the change touched, so it was undone."));
    // Zero rows means the row changed or went since it was read. More than one means the locating
    // columns do not single it out. Either way the throw happens inside attempt, so the write is
    // rolled back.
    if (touched == 0)
        throw AppError(kRowNotFoundMessage);
    if (touched != 1)
        throw AppError(kTooManyRowsMessage);
}

template <class Write>
void RowWriter::attempt(Write& write)
{
    // Any exception from the write or the commit rolls back while a transaction is still open, and
    // is then rethrown unchanged.
    Connection& connection = *recordset_.connection();
    connection.beginTransaction();
    try {
        write();
        try {
            connection.commit();
        } catch (const DbError& e) {
            // The commit may have reached the server and only its answer
            // been lost: sending the row again could write it twice.
            if (!IsConnectionBroken(e, connection))
                throw;
            // A lost commit is reported as an AppError that tells the user to refresh, with the
            // server's description on a new line.
            throw AppError(QStringLiteral("The connection to the server was lost while the change was being committed, ")
                           + QStringLiteral("so it may or may not have been saved. Press F5 to see the table as the ")
                           + QStringLiteral("server has it.") + QLatin1Char('\r') + e.description());
        }
    } catch (...) {
        if (connection.inTransaction()) {
            try {
                connection.rollback();
            } catch (...) {
                // The write's own failure is the one worth reporting.
            }
        }
        throw;
    }
}

void RowWriter::reopenConnection()
{
    // Only an AppError from reconnect is rewrapped; its description follows the added sentence.
    try {
        recordset_.connection()->reconnect();
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("The connection to the server was lost and could not be opened again:")
                       + QLatin1Char('\r') + e.description());
    }
}

template <class Write>
void RowWriter::inTransaction(Write&& write)
{
    // A reading statement still open would hold the connection (FreeTDS
    // allows one active result): the rest of the rows come first.
    recordset_.fetchAll();
    // Lost on an earlier write and not yet back: try again now, the server
    // may have returned meanwhile.
    if (!recordset_.connection()->isOpen())
        reopenConnection();
    try {
        attempt(write);
        return;
    } catch (const DbError& e) {
        // Only a broken connection leads to a resend; any other failure reaches the caller as it
        // is.
        if (!IsConnectionBroken(e, *recordset_.connection()))
            throw;
    }
    // The server restarted or the network dropped: a new connection, and
    // this one write once more. Nothing of the old transaction survived.
    reopenConnection();
    // The same write callable runs a second time, so whatever it captured is set afresh. An
    // AppError on this try is wrapped to say the row was sent once more, and there is no third
    // try.
    try {
        attempt(write);
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("The connection to the server was lost; it was opened again and the row sent ")
                       + QStringLiteral("once more, but that failed too:") + QLatin1Char('\r') + e.description());
    }
}

// Retried once after a broken connection, like update and remove.
void RowWriter::inOneTransaction(const std::function<void()>& write)
{
    inTransaction(write);
}

// A single attempt: no fetchAll first, no reopening of a closed connection and no resend after a
// broken one.
void RowWriter::inTransactionOnce(const std::function<void()>& write)
{
    attempt(write);
}

QString RowWriter::writeBatch(const QString& statement) const
{
    // Every write statement passes through the dialect's countedBatch before it runs; the
    // statement's row count is then what requireOneRow judges.
    return recordset_.connection()->dialect().countedBatch(statement);
}

Row RowWriter::update(const Row& original, const Row& edited)
{
    if (!canLocateRows())
        throw AppError(readOnlyReason());
    // An unchanged row never reaches the server.
    if (edited == original)
        return edited;
    inTransaction([&] { sendUpdate(original, edited); });
    Parameters keyParameters;
    // The read-back uses the edited values, since the edit may have changed the key itself.
    const QString where = whereClause(locatingColumns(), edited, keyParameters);
    return readBack(where, keyParameters).value_or(edited);
}

void RowWriter::sendUpdate(const Row& original, const Row& edited)
{
    QStringList assignments;
    Parameters parameters;
    std::vector<int> locate = locatingColumns();
    // Only changed columns are set. A changed column that cannot be edited refuses the whole row
    // before any statement is sent.
    for (int c = 0; c < recordset_.columnCount(); ++c) {
        if (edited[size_t(c)] == original[size_t(c)])
            continue;
        if (!IsEditable(recordset_.column(c)))
            refuseTypingInto(recordset_.column(c));
        assignments << quoted(c) + QStringLiteral(" = ?");
        parameters.add(edited[size_t(c)], IsBinary(recordset_.column(c)));
        // Optimistic check: a changed column must still hold what was read,
        // or someone else's change would be overwritten unseen.
        if (!keyColumns().empty() && IsComparable(recordset_.column(c))
            && std::find(locate.begin(), locate.end(), c) == locate.end())
            locate.push_back(c);
    }
    // When no column differs, no statement is run.
    if (assignments.isEmpty())
        return;
    // With key id and name changed from a to b, this gives UPDATE t SET name = ? WHERE id = m AND
    // name = m, where m is the dialect's marker, with parameters b, the id, a. Without a key,
    // locate already holds every comparable column.
    const QString sql = QStringLiteral("UPDATE ") + tableName() + QStringLiteral(" SET ")
        + assignments.join(QStringLiteral(", ")) + whereClause(locate, original, parameters);
    Statement statement(*recordset_.connection());
    statement.setQueryTimeout(writeTimeoutSeconds_);
    statement.execute(writeBatch(sql), parameters);
    requireOneRow(statement.rowCount());
}

Row RowWriter::insert(const Row& values, const std::vector<bool>& given)
{
    std::optional<QString> newIdentity;
    // The lambda may run twice on a resend; newIdentity is then simply overwritten.
    inTransaction([&] { newIdentity = sendInsert(values, given); });
    // When the batch gave no identity, the dialect's separate identity query runs after the
    // commit, on the same connection.
    if (!newIdentity)
        newIdentity = identityAfterInsert();
    return readBackInserted(values, given, newIdentity).value_or(values);
}

std::optional<QString> RowWriter::sendInsert(const Row& values, const std::vector<bool>& given)
{
    const int identity = identityColumn();
    QStringList names, marks;
    Parameters parameters;
    for (int c = 0; c < recordset_.columnCount(); ++c) {
        // Columns not given are left out so the server fills their defaults; with none given, the
        // row is inserted with DEFAULT VALUES.
        if (!given[size_t(c)])
            continue;
        if (!IsEditable(recordset_.column(c)))
            refuseTypingInto(recordset_.column(c));
        names << quoted(c);
        marks << QStringLiteral("?");
        parameters.add(values[size_t(c)], IsBinary(recordset_.column(c)));
    }
    QString sql = QStringLiteral("INSERT INTO ") + tableName();
    sql += names.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                           : QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                                 + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    Connection& connection = *recordset_.connection();
    // The identity query is appended only for a table with an identity column and a dialect that
    // offers one. The count then comes back in a result row, not as the statement's row count.
    const bool identityInBatch = identity >= 0 && !connection.dialect().identityQueryInBatch().isEmpty();
    if (identityInBatch)
        sql += connection.dialect().identityQueryInBatch();
    Statement statement(connection);
    statement.setQueryTimeout(writeTimeoutSeconds_);
    statement.execute(writeBatch(sql), parameters);
    if (!identityInBatch) {
        requireOneRow(statement.rowCount());
        return std::nullopt;
    }
    // Past the counts of the INSERT and of any trigger to the row of the
    // INSERT's own count and its identity value.
    while (statement.columnCount() == 0 && statement.moreResults()) {
    }
    // Column 1 of that row is the INSERT's count and column 2 the new identity as text. No row at
    // all fails like an unknown count.
    if (!statement.fetch())
        requireOneRow(-1);
    requireOneRow(statement.text(1).text().toLongLong());
    return statement.text(2).text();
}

std::optional<QString> RowWriter::identityAfterInsert()
{
    // An empty dialect query means there is no way to ask, so the row is read back by its values
    // instead.
    const QString query = recordset_.connection()->dialect().identityQueryAfterInsert();
    if (query.isEmpty())
        return std::nullopt;
    Statement statement(*recordset_.connection());
    statement.setQueryTimeout(writeTimeoutSeconds_);
    statement.execDirect(query);
    if (statement.fetch())
        return statement.text(1).text();
    return std::nullopt;
}

std::optional<Row> RowWriter::readBackInserted(const Row& values, const std::vector<bool>& given,
                                               const std::optional<QString>& newIdentity)
{
    Parameters parameters;
    // An empty identity text counts as none. The dialect builds the condition from the identity
    // column's name, which is empty when no column is found to be the identity.
    if (newIdentity && !newIdentity->isEmpty()) {
        parameters << CellValue(*newIdentity);
        const int identity = identityColumn();
        const QString name = identity >= 0 ? recordset_.column(identity).name : QString();
        return readBack(QStringLiteral(" WHERE ") + recordset_.connection()->dialect().identityCondition(name),
                        parameters);
    }
    // Without an identity: the key when the user gave all of it, else every
    // comparable value the user gave.
    std::vector<int> columns;
    // The key is used only when every key column was given. Key (a, b) with b left to a default
    // falls back to the comparable columns that were given.
    bool wholeKey = !keyColumns().empty();
    for (int c : keyColumns())
        wholeKey = wholeKey && given[size_t(c)];
    if (wholeKey) {
        columns = keyColumns();
    } else {
        for (int c = 0; c < recordset_.columnCount(); ++c)
            if (given[size_t(c)] && IsComparable(recordset_.column(c)))
                columns.push_back(c);
    }
    // With no usable column, the row is shown as it was sent.
    if (columns.empty())
        return std::nullopt;
    return readBack(whereClause(columns, values, parameters), parameters);
}

std::optional<Row> RowWriter::readBack(const QString& where, const Parameters& parameters)
{
    // The write is already committed: a row that cannot be read back is
    // shown as it was sent.
    try {
        Statement statement(*recordset_.connection());
        statement.execute(QStringLiteral("SELECT * FROM ") + tableName() + where, parameters);
        // A result whose column count differs from the grid's, or which has no row, gives nothing.
        // Cells are read 1-based.
        if (statement.columnCount() != recordset_.columnCount() || !statement.fetch())
            return std::nullopt;
        Row row;
        for (int c = 1; c <= recordset_.columnCount(); ++c)
            row.push_back(statement.text(c));
        if (statement.fetch())
            return std::nullopt; // not one row: no telling which is ours
        return row;
    } catch (const AppError&) {
        return std::nullopt;
    }
}

void RowWriter::remove(const Row& original)
{
    if (!canLocateRows())
        throw AppError(readOnlyReason());
    Parameters parameters;
    // The condition is built from the original row before the transaction, so the same statement
    // and parameters serve a resend.
    const QString sql =
        QStringLiteral("DELETE FROM ") + tableName() + whereClause(locatingColumns(), original, parameters);
    inTransaction([&] {
        Statement statement(*recordset_.connection());
        statement.setQueryTimeout(writeTimeoutSeconds_);
        statement.execute(writeBatch(sql), parameters);
        requireOneRow(statement.rowCount());
    });
}

std::vector<int> RowWriter::everyComparableColumn() const
{
    // The key first, then every other comparable column once. The IfUnchanged writes need the row
    // to still hold every comparable value, not only its key.
    std::vector<int> columns = keyColumns();
    for (int c = 0; c < recordset_.columnCount(); ++c)
        if (IsComparable(recordset_.column(c)) && std::find(columns.begin(), columns.end(), c) == columns.end())
            columns.push_back(c);
    return columns;
}

void RowWriter::executeOneRow(const QString& sql, const Parameters& parameters)
{
    inTransaction([&] {
        Statement statement(*recordset_.connection());
        statement.setQueryTimeout(writeTimeoutSeconds_);
        statement.execute(writeBatch(sql), parameters);
        requireOneRow(statement.rowCount());
    });
}

Row RowWriter::updateIfUnchanged(const Row& current, const Row& target)
{
    if (!canLocateRows())
        throw AppError(readOnlyReason());
    QStringList assignments;
    Parameters parameters;
    for (int c = 0; c < recordset_.columnCount(); ++c) {
        // Unlike sendUpdate, columns that cannot be edited are skipped without a word, and every
        // comparable original value guards the write.
        if (target[size_t(c)] == current[size_t(c)] || !IsEditable(recordset_.column(c)))
            continue;
        assignments << quoted(c) + QStringLiteral(" = ?");
        parameters.add(target[size_t(c)], IsBinary(recordset_.column(c)));
    }
    // When no editable column differs, the target comes back without a write.
    if (assignments.isEmpty())
        return target;
    executeOneRow(QStringLiteral("UPDATE ") + tableName() + QStringLiteral(" SET ")
                      + assignments.join(QStringLiteral(", "))
                      + whereClause(everyComparableColumn(), current, parameters),
                  parameters);
    Parameters keyParameters;
    const QString where = whereClause(locatingColumns(), target, keyParameters);
    return readBack(where, keyParameters).value_or(target);
}

void RowWriter::removeIfUnchanged(const Row& current)
{
    if (!canLocateRows())
        throw AppError(readOnlyReason());
    Parameters parameters;
    const QString where = whereClause(everyComparableColumn(), current, parameters);
    executeOneRow(QStringLiteral("DELETE FROM ") + tableName() + where, parameters);
}

Row RowWriter::insertWithIdentity(const Row& row, bool withIdentity)
{
    const int identity = identityColumn();
    QStringList names, marks;
    Parameters parameters;
    for (int c = 0; c < recordset_.columnCount(); ++c) {
        // Every editable column is sent whatever its value, plus the identity column when
        // withIdentity is set, so the row goes back with the identity it had.
        const bool givenIdentity = c == identity && withIdentity;
        if (!givenIdentity && !IsEditable(recordset_.column(c)))
            continue;
        names << quoted(c);
        marks << QStringLiteral("?");
        parameters.add(row[size_t(c)], IsBinary(recordset_.column(c)));
    }
    const QString insert = QStringLiteral("INSERT INTO ") + tableName() + QStringLiteral(" (")
        + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
        + QLatin1Char(')');
    Connection& connection = *recordset_.connection();
    // Both switch statements are empty when withIdentity is false, or when the dialect offers no
    // switch; then no switching is done.
    const QString allow = withIdentity ? connection.dialect().identityInsertSwitch(tableName(), true) : QString();
    const QString disallow = withIdentity ? connection.dialect().identityInsertSwitch(tableName(), false) : QString();
    inTransaction([&] {
        Statement statement(connection);
        statement.setQueryTimeout(writeTimeoutSeconds_);
        if (!allow.isEmpty())
            Statement(connection).execDirect(allow);
        // The switch belongs to the session, and a rollback leaves it on:
        // a failed insert turns it off too, or every later new row of the
        // table would be refused for want of an identity value.
        auto switchOff = qScopeGuard([&] {
            try {
                Statement(connection).execDirect(disallow);
            } catch (...) {
                // The insert's own failure is the one worth reporting.
            }
        });
        // With no switch turned on, there is nothing for the guard to turn off.
        if (allow.isEmpty())
            switchOff.dismiss();
        statement.execute(writeBatch(insert), parameters);
        requireOneRow(statement.rowCount());
        // On success the guard is dismissed and the switch is turned off directly, so a failure
        // there throws and rolls the insert back instead of being swallowed.
        if (!allow.isEmpty()) {
            switchOff.dismiss();
            Statement(connection).execDirect(disallow);
        }
    });
    Parameters keyParameters;
    // Read back by the locating columns of the row as it was sent.
    const QString where = whereClause(locatingColumns(), row, keyParameters);
    return readBack(where, keyParameters).value_or(row);
}

RowWriter::Reinserted RowWriter::reinsert(const Row& row)
{
    const int identity = identityColumn();
    // With no identity column, or a null identity, the row goes in as a plain insert of its
    // editable columns.
    if (identity < 0 || row[size_t(identity)].isNull())
        return Reinserted{insertWithIdentity(row, false), true};
    try {
        return Reinserted{insertWithIdentity(row, true), true};
    } catch (const AppError&) {
        // The value is taken, or the server will not take it from us: the
        // row comes back as a new one, with whatever identity it is given.
    }
    // The failed try was rolled back and its switch turned off by the guard. insert then gets
    // every editable column and reads the row back by whatever identity the server gives; the flag
    // is false only on this path.
    std::vector<bool> given(size_t(recordset_.columnCount()), false);
    for (int c = 0; c < recordset_.columnCount(); ++c)
        given[size_t(c)] = IsEditable(recordset_.column(c));
    return Reinserted{insert(row, given), false};
}
