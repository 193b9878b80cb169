#include "SqlDialect.h"
#include "Statement.h"

#include <QRegularExpression>

QString QuoteName(const QString& name)
{
    QString escaped = name;
    escaped.replace(QStringLiteral("]"), QStringLiteral("]]"));
    return QLatin1Char('[') + escaped + QLatin1Char(']');
}

std::unique_ptr<SqlDialect> SqlDialect::forDbms(const QString& dbmsName)
{
    if (dbmsName.startsWith(QLatin1String("SQLite"), Qt::CaseInsensitive))
        return std::make_unique<SqliteDialect>();
    return std::make_unique<SqlServerDialect>();
}

QString SqlDialect::quoteTable(const TableName& table) const
{
    if (table.schema.isEmpty())
        return quoteName(table.name);
    return quoteName(table.schema) + QLatin1Char('.') + quoteName(table.name);
}

QString SqlServerDialect::quoteName(const QString& name) const
{
    return QuoteName(name);
}

SqlDialect::CatalogueQuery SqlServerDialect::serverFilledColumnsQuery(const TableName& table) const
{
    // OBJECT_ID resolves a name without a schema as every statement of
    // the session does: in the user's default schema.
    // A rowversion is the type the catalogue still calls timestamp.
    return {QStringLiteral("SELECT name, CASE WHEN is_computed = 1 THEN 1 "
                           "WHEN TYPE_NAME(system_type_id) = 'timestamp' THEN 2 ELSE 0 END FROM sys.columns "
                           "WHERE object_id = OBJECT_ID(?) AND (is_computed = 1 OR is_identity = 1 "
                           "OR TYPE_NAME(system_type_id) = 'timestamp')"),
            {CellValue(quoteTable(table))}};
}

SqlDialect::CatalogueQuery SqlServerDialect::declaredColumnsQuery(const TableName& table) const
{
    // Whether each column takes NULL, and its default; the driver's sizes stand.
    return {QStringLiteral("SELECT c.name, '', CASE WHEN c.is_nullable = 1 THEN 0 ELSE 1 END, d.definition "
                           "FROM sys.columns c LEFT JOIN sys.default_constraints d ON d.object_id = c.default_object_id "
                           "WHERE c.object_id = OBJECT_ID(?)"),
            {CellValue(quoteTable(table))}};
}

SqlDialect::CatalogueQuery SqlServerDialect::columnNamesQuery(const TableName& table) const
{
    return {QStringLiteral("SELECT name FROM sys.columns WHERE object_id = OBJECT_ID(?) ORDER BY column_id"),
            {CellValue(quoteTable(table))}};
}

QString SqlServerDialect::originalValueMarker(const QString& typeName) const
{
    // SQL Server reads "2013-11-07 10:00:00.000" into a datetime according
    // to the session's date format; a value read from the server goes back
    // in the one style that means the same everywhere.
    const QString type = typeName.toLower();
    if (type == QLatin1String("datetime") || type == QLatin1String("smalldatetime"))
        return QStringLiteral("CONVERT(") + type + QStringLiteral(", ?, 121)");
    return QStringLiteral("?");
}

QString SqlServerDialect::identityQueryInBatch() const
{
    // SQL Server keeps a new identity value only within the batch that made
    // it. The INSERT's own row count comes with it: a driver may fold the
    // statement's count into the result that follows, and a trigger's
    // writes add counts of their own.
    return QStringLiteral("; SELECT @@ROWCOUNT, SCOPE_IDENTITY();");
}

QString SqlServerDialect::identityCondition(const QString& identityColumn) const
{
    return quoteName(identityColumn) + QStringLiteral(" = ?");
}

QString SqlServerDialect::identityInsertSwitch(const QString& quotedTable, bool on) const
{
    // Only a user allowed to alter the table may switch it on.
    return QStringLiteral("SET IDENTITY_INSERT ") + quotedTable + (on ? QStringLiteral(" ON") : QStringLiteral(" OFF"));
}

QString SqlServerDialect::countedBatch(const QString& statement) const
{
    return QStringLiteral("SET NOCOUNT OFF; ") + statement;
}

namespace {
// Whether SQLite's ODBC driver reads a bracketed name as one name. The
// driver scans a statement for parameter markers, string literals and
// statement ends before SQLite sees it, and that scan does not know
// brackets: a quote, "?", ";" or "--" between them is taken as its own.
bool plainForSqliteBrackets(const QString& name)
{
    for (const QChar c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char(' ') && c != QLatin1Char('_'))
            return false;
    return true;
}
} // namespace

QString SqliteDialect::quoteName(const QString& name) const
{
    // SQLite cannot escape a "]" inside brackets; double quotes can hold
    // anything, a quote doubled.
    if (plainForSqliteBrackets(name))
        return QuoteName(name);
    QString escaped = name;
    escaped.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

SqlDialect::CatalogueQuery SqliteDialect::serverFilledColumnsQuery(const TableName& table) const
{
    // table_xinfo marks a generated column hidden 2 (virtual) or 3 (stored);
    // the driver itself reports an AUTOINCREMENT key.
    return {QStringLiteral("SELECT name, 1 FROM pragma_table_xinfo(?) WHERE hidden IN (2, 3)"), {CellValue(table.name)}};
}

SqlDialect::CatalogueQuery SqliteDialect::declaredColumnsQuery(const TableName& table) const
{
    // Only what is declared NOT NULL: a key of one INTEGER column (the
    // rowid) takes NULL in an INSERT and is given the next number, so a new
    // row or an imported one may leave it empty.
    return {QStringLiteral("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_xinfo(?)"), {CellValue(table.name)}};
}

SqlDialect::CatalogueQuery SqliteDialect::columnNamesQuery(const TableName& table) const
{
    // Hidden 1 is a virtual table's hidden column, which "SELECT *" leaves out;
    // generated columns (2 and 3) it gives.
    return {QStringLiteral("SELECT name FROM pragma_table_xinfo(?) WHERE hidden <> 1 ORDER BY cid"), {CellValue(table.name)}};
}

QString SqliteDialect::identityQueryAfterInsert() const
{
    return QStringLiteral("SELECT last_insert_rowid()");
}

QString SqliteDialect::identityCondition(const QString&) const
{
    // An auto-increment column is SQLite's rowid under another name.
    return QStringLiteral("rowid = ?");
}

namespace {
// Every character that is special in a LIKE pattern of this kind, escaped
// with "!" (the ESCAPE character of likeCondition: a backslash would mean
// something else to a driver that scans string literals itself).
QString escapedForLike(const QString& text, const QString& specials)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('!') || specials.contains(c))
            escaped += QLatin1Char('!');
        escaped += c;
    }
    return escaped;
}

QString containsPattern(const QString& text, const QString& specials)
{
    return QLatin1Char('%') + escapedForLike(text, specials) + QLatin1Char('%');
}
} // namespace

QString SqlServerDialect::windowClause(qint64 offset, qint64 rows) const
{
    return QStringLiteral(" OFFSET %1 ROWS FETCH NEXT %2 ROWS ONLY").arg(offset).arg(rows);
}

QString SqlServerDialect::countQuery(const QString& fromWhere) const
{
    return QStringLiteral("SELECT COUNT_BIG(*) ") + fromWhere;
}

QString SqlServerDialect::boundedCountQuery(const QString& quotedTable, qint64 limit) const
{
    return QStringLiteral("SELECT COUNT_BIG(*) FROM (SELECT TOP (%1) 1 AS one FROM %2) AS probe")
        .arg(limit + 1)
        .arg(quotedTable);
}

QString SqlServerDialect::firstRowsQuery(const QString& quotedTable, qint64 rows) const
{
    return QStringLiteral("SELECT TOP (%1) * FROM %2;").arg(rows).arg(quotedTable);
}

SqlDialect::CatalogueQuery SqlServerDialect::approximateRowCountQuery(const TableName& table) const
{
    // The heap's or clustered index's partitions: kept by the server as rows
    // come and go, so it is near, not exact.
    return {QStringLiteral("SELECT SUM(rows) FROM sys.partitions WHERE object_id = OBJECT_ID(?) AND index_id IN (0, 1)"),
            {CellValue(quoteTable(table))}};
}

QString SqlServerDialect::hexText(const QString& quotedColumn) const
{
    // Style 1 writes "0x" and upper-case digits.
    return QStringLiteral("CONVERT(varchar(max), ") + quotedColumn + QStringLiteral(", 1)");
}

QString SqlServerDialect::likeCondition(const QString& quotedColumn) const
{
    return quotedColumn + QStringLiteral(" LIKE ? ESCAPE '!'");
}

QString SqlServerDialect::likeContains(const QString& text) const
{
    return containsPattern(text, QStringLiteral("%_["));
}

QString SqlServerDialect::likeStartsWith(const QString& text) const
{
    return escapedForLike(text, QStringLiteral("%_[")) + QLatin1Char('%');
}

SqlDialect::CatalogueQuery SqlServerDialect::foreignKeysQuery(const TableName& table) const
{
    return {QStringLiteral(
                "SELECT fk.object_id, fkc.constraint_column_id, pc.name, SCHEMA_NAME(rt.schema_id), rt.name, rc.name "
                "FROM sys.foreign_keys AS fk "
                "JOIN sys.foreign_key_columns AS fkc ON fkc.constraint_object_id = fk.object_id "
                "JOIN sys.columns AS pc ON pc.object_id = fkc.parent_object_id AND pc.column_id = fkc.parent_column_id "
                "JOIN sys.tables AS rt ON rt.object_id = fkc.referenced_object_id "
                "JOIN sys.columns AS rc ON rc.object_id = fkc.referenced_object_id "
                "AND rc.column_id = fkc.referenced_column_id "
                "WHERE fk.parent_object_id = OBJECT_ID(?) ORDER BY fk.object_id, fkc.constraint_column_id"),
            {CellValue(quoteTable(table))}};
}

QString SqliteDialect::windowClause(qint64 offset, qint64 rows) const
{
    return QStringLiteral(" LIMIT %1 OFFSET %2").arg(rows).arg(offset);
}

QString SqliteDialect::countQuery(const QString& fromWhere) const
{
    return QStringLiteral("SELECT COUNT(*) ") + fromWhere;
}

QString SqliteDialect::boundedCountQuery(const QString& quotedTable, qint64 limit) const
{
    return QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM %1 LIMIT %2)").arg(quotedTable).arg(limit + 1);
}

QString SqliteDialect::firstRowsQuery(const QString& quotedTable, qint64 rows) const
{
    return QStringLiteral("SELECT * FROM %1 LIMIT %2;").arg(quotedTable).arg(rows);
}

QString SqliteDialect::hexText(const QString& quotedColumn) const
{
    return QStringLiteral("('0x' || hex(") + quotedColumn + QStringLiteral("))");
}

QString SqliteDialect::likeCondition(const QString& quotedColumn) const
{
    return quotedColumn + QStringLiteral(" LIKE ? ESCAPE '!'");
}

QString SqliteDialect::likeContains(const QString& text) const
{
    return containsPattern(text, QStringLiteral("%_"));
}

QString SqliteDialect::likeStartsWith(const QString& text) const
{
    return escapedForLike(text, QStringLiteral("%_")) + QLatin1Char('%');
}

SqlDialect::CatalogueQuery SqliteDialect::foreignKeysQuery(const TableName& table) const
{
    return {QStringLiteral("SELECT id, seq, \"from\", '', \"table\", \"to\" FROM pragma_foreign_key_list(?) ORDER BY id, seq"),
            {CellValue(table.name)}};
}

// Literals of copied statements ---------------------------------------------

namespace {

QString quotedPiece(const QString& text, const QString& opening)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return opening + escaped + QLatin1Char('\'');
}

// How a dialect writes text whose line breaks must not stand raw in the
// statement: a tool that runs statements (tsql, sqlcmd, a shell) ends a batch
// at a line of its own such as "go", so a raw break inside a literal could
// turn the rest of a value into a statement.
struct TextJoining {
    QString opening;   // N' or '
    QString character; // NCHAR(%1) or char(%1)
    QString join;      // " + " or " || "
    QString widened;   // the first piece, made wide enough for a long whole
    qsizetype widenPast = 0;
};

QString quotedText(const QString& text, const TextJoining& joining)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return quotedPiece(text, joining.opening);
    QStringList parts;
    QString piece;
    for (const QChar c : text) {
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) {
            piece += c;
            continue;
        }
        if (!piece.isEmpty())
            parts << quotedPiece(piece, joining.opening);
        piece.clear();
        parts << joining.character.arg(c.unicode());
    }
    if (!piece.isEmpty())
        parts << quotedPiece(piece, joining.opening);
    if (!joining.widened.isEmpty() && text.size() > joining.widenPast)
        parts.first() = joining.widened.arg(parts.first());
    return parts.join(joining.join);
}

const TextJoining kSqliteText{QStringLiteral("'"), QStringLiteral("char(%1)"), QStringLiteral(" || "), QString()};
// SQL Server's + of short texts stops at 4,000 characters; a first piece of
// nvarchar(max) carries the whole value.
const TextJoining kServerText{QStringLiteral("N'"), QStringLiteral("NCHAR(%1)"), QStringLiteral(" + "),
                              QStringLiteral("CAST(%1 AS nvarchar(max))"), 4000};
const TextJoining kServerDateText{QStringLiteral("'"), QStringLiteral("CHAR(%1)"), QStringLiteral(" + "),
                                  QStringLiteral("CAST(%1 AS varchar(max))"), 8000};

bool looksLikeNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    return number.match(text).hasMatch();
}

bool looksLikeHex(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^(0x)?([0-9A-Fa-f]{2})*$"));
    return !text.isEmpty() && hex.match(text).hasMatch();
}

QString bareHex(const QString& text)
{
    return text.startsWith(QLatin1String("0x")) ? text.mid(2) : text;
}

} // namespace

QString SqlDialect::literal(const CellValue& value, LiteralKind kind) const
{
    if (value.isNull())
        return QStringLiteral("NULL");
    const QString& text = value.text();
    if (kind == LiteralKind::Number && looksLikeNumber(text))
        return text;
    if (kind == LiteralKind::Binary && looksLikeHex(text))
        return QStringLiteral("X'") + bareHex(text) + QLatin1Char('\'');
    // SQLite keeps a date-time as the text it was given: it goes back as it came.
    return quotedText(text, kSqliteText);
}

QString SqlServerDialect::literal(const CellValue& value, LiteralKind kind) const
{
    if (value.isNull())
        return QStringLiteral("NULL");
    const QString& text = value.text();
    if (kind == LiteralKind::Number && looksLikeNumber(text))
        return text;
    if (kind == LiteralKind::Binary && looksLikeHex(text))
        return QStringLiteral("0x") + bareHex(text);
    if (kind == LiteralKind::DateTime) {
        // "2013-11-07T10:00:00.000" means the same under every language
        // and date format of a session; the form with a space does not.
        static const QRegularExpression dateAndTime(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}) (\\d{2}:.*)$"));
        const QRegularExpressionMatch m = dateAndTime.match(text);
        return quotedText(m.hasMatch() ? m.captured(1) + QLatin1Char('T') + m.captured(2) : text, kServerDateText);
    }
    return quotedText(text, kServerText);
}

QString SqlDialect::insertStatement(const QString& quotedTable, const QStringList& quotedNames,
                                    const QStringList& literals) const
{
    return QStringLiteral("INSERT INTO ") + quotedTable + QStringLiteral(" (") + quotedNames.join(QStringLiteral(", "))
        + QStringLiteral(") VALUES (") + literals.join(QStringLiteral(", ")) + QStringLiteral(");");
}

QString SqlDialect::lastRowNumberQuery(const QString&) const
{
    return {};
}

QString SqlDialect::rowsAfterQuery(const QString&) const
{
    return {};
}

QString SqlDialect::pieceEndQuery(const QString&, std::optional<qint64>, qint64) const
{
    return {};
}

QString SqlDialect::pieceQuery(const QString&, std::optional<qint64>, std::optional<qint64>) const
{
    return {};
}

namespace {
// "rowid > 5 AND rowid <= 900": the rows of one piece, or none at all.
QString PieceBounds(std::optional<qint64> after, std::optional<qint64> through)
{
    QStringList bounds;
    if (after)
        bounds << QStringLiteral("rowid > %1").arg(*after);
    if (through)
        bounds << QStringLiteral("rowid <= %1").arg(*through);
    return bounds.isEmpty() ? QString() : QStringLiteral(" WHERE ") + bounds.join(QStringLiteral(" AND "));
}
} // namespace

QString SqliteDialect::pieceEndQuery(const QString& quotedTable, std::optional<qint64> after, qint64 rows) const
{
    return QStringLiteral("SELECT rowid FROM ") + quotedTable + PieceBounds(after, std::nullopt) +
           QStringLiteral(" ORDER BY rowid LIMIT 1 OFFSET %1").arg(rows - 1);
}

QString SqliteDialect::pieceQuery(const QString& quotedTable, std::optional<qint64> after,
                                  std::optional<qint64> through) const
{
    // A range of rowid is read along the table's own tree: the same rows in
    // the same order as the whole SELECT gives them.
    return QStringLiteral("SELECT * FROM ") + quotedTable + PieceBounds(after, through);
}

QString SqliteDialect::rowLocator(const std::vector<ColumnInfo>& columns) const
{
    // SQLite knows the row number by three names; a column declared with
    // one of them takes that name over.
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        const QLatin1String locator(name);
        const auto taken = [&](const ColumnInfo& column) {
            return column.name.compare(locator, Qt::CaseInsensitive) == 0;
        };
        if (std::none_of(columns.begin(), columns.end(), taken))
            return locator;
    }
    return {};
}

bool SqliteDialect::hidesRowNumbers(const QString& column) const
{
    return column.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0;
}

QString SqliteDialect::lastRowNumberQuery(const QString& quotedTable) const
{
    return QStringLiteral("SELECT coalesce(max(rowid), 0) FROM ") + quotedTable;
}

QString SqliteDialect::rowsAfterQuery(const QString& quotedTable) const
{
    // A row a statement adds without a rowid of its own is numbered past
    // every row there is, so within the insert's transaction the rows past
    // the number read before are the new ones, in the order they came.
    return QStringLiteral("SELECT * FROM ") + quotedTable + QStringLiteral(" WHERE rowid > ? ORDER BY rowid");
}

QString SqlServerDialect::savepoint(const QString& name) const
{
    // The driver begins the transaction as autocommit goes off (FreeTDS
    // sends BEGIN TRANSACTION then), so there is one to save a point in
    // before the first write of it.
    return QStringLiteral("SAVE TRANSACTION ") + name;
}

QString SqlServerDialect::rollbackToSavepoint(const QString& name) const
{
    return QStringLiteral("ROLLBACK TRANSACTION ") + name;
}

QString SqliteDialect::savepoint(const QString& name) const
{
    return QStringLiteral("SAVEPOINT ") + name;
}

QString SqliteDialect::rollbackToSavepoint(const QString& name) const
{
    return QStringLiteral("ROLLBACK TO ") + name;
}

QString SqliteDialect::releaseSavepoint(const QString& name) const
{
    return QStringLiteral("RELEASE ") + name;
}
