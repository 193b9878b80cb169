/*
 * Reverses a run of logged steps on the server inside one transaction, undoing the steps and each
 * step's changes from last to first. A Writer turns each reversed change into an UPDATE, DELETE or
 * INSERT that finds its row by every comparable value the row held, and returns how many rows the
 * server touched. Any count but one rolls the whole transaction back and throws an AppError; for a
 * count of zero, whyNot builds the message by re-reading the row and searching later steps of the
 * log for what changed it. TakeBack refuses steps kept only by count and reopens a connection
 * found closed. It retries takeBackOnce once on a fresh connection when the server dropped the
 * first, and the reverses are returned only after the commit succeeds.
 */
#include "TakeBack.h"

#include "ColumnRules.h"
#include "Connection.h"
#include "Failure.h"
#include "RowWriter.h"
#include "Statement.h"

#include <QLocale>
#include <QScopeGuard>

namespace {

// Two NULLs match, a NULL never matches a value, and two values match only when their text is
// equal.
bool sameValue(const CellValue& a, const CellValue& b)
{
    return a.isNull() == b.isNull() && (a.isNull() || a.text() == b.text());
}

// A column counts as identity when it is flagged auto-increment or its type name contains
// "identity" in any case, and only when it is neither read-only nor computed; write uses this to
// let an insert give a value to a column that is not editable.
bool isIdentity(const ColumnInfo& column)
{
    return (column.autoIncrement || column.typeName.contains(QLatin1String("identity"), Qt::CaseInsensitive))
        && !column.readOnly && !column.computed;
}

// Builds and runs one statement per reversed change against one table, quoting the table once in
// the constructor; it keeps references to the connection and its dialect, so it must not outlive
// them.
class Writer {
public:
    Writer(Connection& connection, const TableName& table, int timeoutSeconds)
        : connection_(connection), dialect_(connection.dialect()), table_(dialect_.quoteTable(table)),
          timeout_(timeoutSeconds)
    {
    }

    // Writes one reversed change; the count of rows it touched.
    qint64 write(const TableShape& shape, const Change& change)
    {
        // Parameters are added in the order their placeholders appear in the SQL text, so the SET
        // values go in before the WHERE values that where() adds after them.
        Parameters parameters;
        switch (change.kind) {
        case ChangeKind::Edited: {
            QStringList sets;
            // A column whose before and after values match is left out of SET, so the update
            // writes back only what the original change altered.
            for (size_t c = 0; c < change.after.size() && c < shape.columns.size(); ++c) {
                if (!IsEditable(shape.columns[c]) || sameValue(change.before[c], change.after[c]))
                    continue;
                sets << name(shape, c) + QStringLiteral(" = ?");
                parameters.add(change.after[c], IsBinary(shape.columns[c]));
            }
            // With nothing to set, the reversal counts as one touched row without a round trip, so
            // the caller's exactly-one check passes.
            if (sets.isEmpty())
                return 1;
            return run(QStringLiteral("UPDATE ") + table_ + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
                           + where(shape, change.before, parameters),
                       parameters);
        }
        case ChangeKind::Deleted:
            // Taking back an insert deletes the row found by every comparable value it was
            // inserted with.
            return run(QStringLiteral("DELETE FROM ") + table_ + where(shape, change.before, parameters), parameters);
        case ChangeKind::Inserted: {
            QStringList names, marks;
            bool identity = false;
            // An identity column that is not editable still joins the insert when the row held a
            // value for it, so the row comes back with its old identity; an identity column
            // holding NULL is left for the server to fill.
            for (size_t c = 0; c < change.after.size() && c < shape.columns.size(); ++c) {
                const bool given = IsEditable(shape.columns[c])
                    || (isIdentity(shape.columns[c]) && !change.after[c].isNull());
                if (!given)
                    continue;
                identity = identity || !IsEditable(shape.columns[c]);
                names << name(shape, c);
                marks << QStringLiteral("?");
                parameters.add(change.after[c], IsBinary(shape.columns[c]));
            }
            // An empty switch from the dialect means nothing runs before or after the insert.
            const QString on = identity ? dialect_.identityInsertSwitch(table_, true) : QString();
            if (!on.isEmpty())
                Statement(connection_).execDirect(on);
            // The switch is turned off again whether the insert succeeds or throws; dismissing the
            // guard keeps an off statement from running when none was turned on.
            auto off = qScopeGuard([&] {
                try {
                    Statement(connection_).execDirect(dialect_.identityInsertSwitch(table_, false));
                } catch (...) {
                    // The insert's own failure is the one worth reporting.
                }
            });
            if (on.isEmpty())
                off.dismiss();
            return run(QStringLiteral("INSERT INTO ") + table_ + QStringLiteral(" (") + names.join(QStringLiteral(", "))
                           + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                       parameters);
        }
        }
        // Reached only for a kind outside the three handled; zero touched rows sends the caller to
        // whyNot.
        return 0;
    }

    // The row of the table with the key of these values, as it is now.
    std::optional<Row> rowNow(const TableShape& shape, const Row& values)
    {
        // Without a key no single row can be named, so the caller gets nullopt, the same as for a
        // row that is gone.
        if (shape.key.empty())
            return std::nullopt;
        QStringList names;
        for (size_t c = 0; c < shape.columns.size(); ++c)
            names << name(shape, c);
        QStringList terms;
        Parameters parameters;
        // Each key column is matched through the dialect's marker for its type, and its value from
        // the given row is bound in the same order.
        for (int c : shape.key) {
            terms << name(shape, size_t(c)) + QStringLiteral(" = ")
                    + dialect_.originalValueMarker(shape.columns[size_t(c)].typeName);
            parameters.add(values[size_t(c)], IsBinary(shape.columns[size_t(c)]));
        }
        Statement statement(connection_);
        statement.execute(QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                              + table_ + QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND ")),
                          parameters);
        // Only the first fetched row is read; none means no row with that key exists.
        if (!statement.fetch())
            return std::nullopt;
        Row row;
        // Result columns are numbered from 1, so shape column c is read as c + 1.
        for (size_t c = 0; c < shape.columns.size(); ++c)
            row.push_back(statement.text(int(c) + 1));
        return row;
    }

private:
    QString name(const TableShape& shape, size_t column) const
    {
        return dialect_.quoteName(shape.columns[column].name);
    }

    // Every value that can be compared, as an undo finds its row.
    QString where(const TableShape& shape, const Row& row, Parameters& parameters) const
    {
        // Columns that cannot be compared, or are computed, are skipped; a NULL is matched with IS
        // NULL because = never matches a NULL, and only non-NULL values add a parameter. For
        // example a row (1, NULL, 'x') over three comparable columns gives WHERE a = m AND b IS
        // NULL AND c = m, where m is the dialect's marker, with two parameters.
        QStringList terms;
        for (size_t c = 0; c < shape.columns.size() && c < row.size(); ++c) {
            if (!IsComparable(shape.columns[c]) || shape.columns[c].computed)
                continue;
            if (row[c].isNull()) {
                terms << name(shape, c) + QStringLiteral(" IS NULL");
            } else {
                terms << name(shape, c) + QStringLiteral(" = ")
                        + dialect_.originalValueMarker(shape.columns[c].typeName);
                parameters.add(row[c], IsBinary(shape.columns[c]));
            }
        }
        return terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    }

    // The SQL goes through the dialect's countedBatch before it runs, and the statement's row
    // count is returned unchanged; takeBackOnce refuses a negative count.
    qint64 run(const QString& sql, const Parameters& parameters)
    {
        Statement statement(connection_);
        statement.setQueryTimeout(timeout_);
        statement.execute(dialect_.countedBatch(sql), parameters);
        return qint64(statement.rowCount());
    }

    Connection& connection_;
    const SqlDialect& dialect_;
    QString table_;
    int timeout_;
};

// False when the shape has no key or either row is empty, so rows without a key never match;
// otherwise every key column must hold the same value.
bool sameKey(const TableShape& shape, const Row& a, const Row& b)
{
    if (shape.key.empty() || a.empty() || b.empty())
        return false;
    for (int c : shape.key)
        if (!sameValue(a[size_t(c)], b[size_t(c)]))
            return false;
    return true;
}

// The time of day is shown in the locale's long time form, without the date.
QString stepName(const LoggedStep& step)
{
    return QStringLiteral("step %1 (%2 at %3)")
        .arg(step.number)
        .arg(step.what, QLocale().toString(step.time.time(), QLocale::LongFormat));
}

// Why the row a change wrote no longer holds what it wrote.
QString whyNot(Writer& writer, const ChangeLog& log, const LoggedStep& step, const Change& original)
{
    // wrote is the row the original change left on the server: before for a delete, whose
    // take-back inserts it again, and after otherwise.
    const TableShape& shape = *step.shape;
    const Row& wrote = original.kind == ChangeKind::Deleted ? original.before : original.after;
    const QString row = QStringLiteral("row ") + RowLabel(shape, original);
    // The latest later step of this log that touched the row, and how.
    auto laterStep = [&](int column) -> const LoggedStep* {
        // Only steps numbered above this one are scanned, and found is overwritten on each match,
        // so the last matching step in the log wins; a change is tied to the row by its before
        // row's key, or its after row's key for an insert.
        const LoggedStep* found = nullptr;
        for (const LoggedStep& later : log.steps()) {
            if (later.number <= step.number)
                continue;
            for (const Change& change : later.changes()) {
                const Row& before = change.before.empty() ? change.after : change.before;
                if (!sameKey(shape, before, wrote))
                    continue;
                // With column -1 any change to the row counts; with a column, an edit counts only
                // when it altered that column, while inserts and deletes of the row always count.
                if (column < 0 || change.kind != ChangeKind::Edited
                    || !sameValue(change.before[size_t(column)], change.after[size_t(column)]))
                    found = &later;
            }
        }
        return found;
    };
    // A null step means no later step of this log touched the row, so the change is put down to
    // someone else.
    auto by = [&](const LoggedStep* later) {
        return later ? QStringLiteral("by your ") + stepName(*later) : QStringLiteral("by someone else");
    };
    if (original.kind == ChangeKind::Deleted) {
        // Its take-back adds the row again: one of its key is there.
        return row + QStringLiteral(" cannot come back: a row with its key is there again, added ")
            + by(laterStep(-1)) + QLatin1Char('.');
    }
    const std::optional<Row> now = writer.rowNow(shape, wrote);
    // Without a key the row cannot be found again, so the message cannot say which column changed
    // or whether the row was deleted.
    if (shape.key.empty())
        return row + QStringLiteral(" no longer holds what ") + stepName(step)
            + QStringLiteral(" wrote: it was changed or deleted since, ") + by(laterStep(-1)) + QLatin1Char('.');
    if (!now)
        return row + QStringLiteral(" is no longer there: it was deleted since, ") + by(laterStep(-1))
            + QLatin1Char('.');
    // The first column whose current value differs from what the step wrote is named with both
    // values shortened, and laterStep searches for the step that changed that very column.
    for (size_t c = 0; c < shape.columns.size() && c < now->size() && c < wrote.size(); ++c) {
        if (sameValue((*now)[c], wrote[c]))
            continue;
        return row + QStringLiteral(", column ") + shape.columns[c].name + QStringLiteral(", was changed since ")
            + stepName(step) + QStringLiteral(" wrote it (") + ShortValue(wrote[c]) + QStringLiteral(" \u2192 ")
            + ShortValue((*now)[c]) + QStringLiteral("), ") + by(laterStep(int(c))) + QLatin1Char('.');
    }
    return row + QStringLiteral(" no longer holds what ") + stepName(step) + QStringLiteral(" wrote.");
}

void reopen(Connection& connection)
{
    try {
        connection.reconnect();
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("Nothing was taken back: the connection to the server was lost and could not be "
                                      "opened again:")
                       + QLatin1Char('\r') + e.description());
    }
}

// One try, in one transaction. A connection the server dropped is thrown
// as the DbError that says so, before anything could be committed.
std::vector<ChangeStep> takeBackOnce(Connection& connection, const TableName& table, const ChangeLog& log,
                                     const std::vector<const LoggedStep*>& steps, int timeoutSeconds)
{
    // One slot per given step, so reverses[s] pairs with steps[s] even though the slots are filled
    // from the last step back.
    std::vector<ChangeStep> reverses(steps.size());
    Writer writer(connection, table, timeoutSeconds);
    // The guard rolls the transaction back on any exit by exception; an error from the rollback
    // itself is swallowed.
    connection.beginTransaction();
    auto rollBack = qScopeGuard([&] {
        try {
            connection.rollback();
        } catch (...) {
            // The take-back's own failure is the one worth reporting.
        }
    });
    // Each change is undone only after every change logged later has been undone, so it meets the
    // row as it stood just after that change.
    for (size_t s = steps.size(); s-- > 0;) {
        const LoggedStep& step = *steps[s];
        for (size_t k = step.changes().size(); k-- > 0;) {
            const Change& change = step.changes()[k];
            const Change reverse = Reversed(change);
            qint64 touched = 0;
            try {
                touched = writer.write(*step.shape, reverse);
            } catch (const DbError& e) {
                // A dropped connection is rethrown as the DbError itself so TakeBack can reconnect
                // and try again; any other server error becomes an AppError that names the row.
                if (IsConnectionBroken(e, connection))
                    throw;
                throw AppError(QStringLiteral("Nothing was taken back: the server refused to write ")
                               + QStringLiteral("row ") + RowLabel(*step.shape, change) + QStringLiteral(" back: ")
                               + e.description());
            } catch (const AppError& e) {
                throw AppError(QStringLiteral("Nothing was taken back: the server refused to write ")
                               + QStringLiteral("row ") + RowLabel(*step.shape, change) + QStringLiteral(" back: ")
                               + e.description());
            }
            // A negative count means the server gave no count, so success cannot be checked.
            if (touched < 0)
                throw AppError(QStringLiteral("Nothing was taken back: the server did not say how many rows a change "
                                              "touched."));
            // Exactly one row must change: zero means the row no longer holds what the step wrote,
            // which whyNot explains by querying within the still-open transaction, and more than
            // one means the match was not unique.
            if (touched != 1) {
                const QString why = touched == 0 ? whyNot(writer, log, step, change) : kTooManyRowsMessage;
                throw AppError(QStringLiteral("Nothing was taken back: ") + why);
            }
            // Each step's reverse lists its changes last first, the order they were written.
            reverses[s].push_back(reverse);
        }
    }
    // No rollback is attempted once the commit has been sent, whatever the commit throws.
    rollBack.dismiss();
    try {
        connection.commit();
    } catch (const DbError& e) {
        // The commit may have reached the server and only its answer been
        // lost: taking back again could take back twice.
        if (!IsConnectionBroken(e, connection))
            throw;
        // A lost connection here becomes an AppError rather than a DbError, so TakeBack does not
        // retry a take-back that may already be saved.
        throw AppError(QStringLiteral("The connection to the server was lost while the take-back was being committed, "
                                      "so it may or may not have been saved. Press F5 to see the table as the server "
                                      "has it.")
                       + QLatin1Char('\r') + e.description());
    }
    return reverses;
}

} // namespace

// A step kept only by count has no changes to reverse, so one such step refuses the whole
// take-back before the server is touched.
std::vector<ChangeStep> TakeBack(Connection& connection, const TableName& table, const ChangeLog& log,
                                 const std::vector<const LoggedStep*>& steps, int timeoutSeconds)
{
    for (const LoggedStep* step : steps)
        if (!step->notKept.isEmpty())
            throw AppError(QStringLiteral("Nothing was taken back: step %1 (%2) is listed by its count only. %3")
                               .arg(step->number)
                               .arg(step->what, step->notKept));
    // Lost on an earlier write and not yet back: the server may have
    // returned meanwhile.
    if (!connection.isOpen())
        reopen(connection);
    // Only a DbError that IsConnectionBroken confirms leads to the retry; every other error passes
    // to the caller unchanged.
    try {
        return takeBackOnce(connection, table, log, steps, timeoutSeconds);
    } catch (const DbError& e) {
        if (!IsConnectionBroken(e, connection))
            throw;
    }
    // The server restarted or the network dropped since the table was
    // read: a new connection, and the take-back once more. Nothing of the
    // first try survived.
    reopen(connection);
    // The second try is the last; if its connection drops too, the DbError reaches the caller.
    return takeBackOnce(connection, table, log, steps, timeoutSeconds);
}
