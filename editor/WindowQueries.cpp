/*
 * Builds the SQL text and parameters that read a table's rows in windows, ordered by the sort
 * column and then the key columns and filtered by the grid's conditions. setView fixes the order
 * columns and the WHERE text with its parameters, and every later query reuses them. The window
 * queries place a window by offset, and after and rowsBefore place it by seeking past a known row,
 * using the lexicographic condition from beyond. A table with no key but a server row locator
 * reads that locator as an extra last column that serves as the key. Parameters are always
 * appended in the order their markers appear in the SQL.
 */
#include "WindowQueries.h"

#include "ColumnRules.h"
#include "HexText.h"

namespace {

// A column of these types among the order columns makes canSeek refuse seeking.
bool isApproximate(const ColumnInfo& column)
{
    return column.sqlType == SQL_FLOAT || column.sqlType == SQL_REAL || column.sqlType == SQL_DOUBLE;
}

// Whether the find may look into a column with LIKE: not the server's types
// that LIKE refuses even as text. Bytes are looked into as the grid shows them.
bool isSearchable(const ColumnInfo& column)
{
    // Matched against the column's type name without regard to case; every other type, binary
    // included, is searched.
    static const QStringList refused = {QStringLiteral("xml"), QStringLiteral("sql_variant"),
                                        QStringLiteral("geography"), QStringLiteral("geometry"),
                                        QStringLiteral("hierarchyid")};
    return !refused.contains(column.typeName, Qt::CaseInsensitive);
}

// Only the comparing operators have SQL here; IsNull, IsNotNull and Contains are handled in
// filterTerm before it calls this, and any other operator gives an empty string.
QString sqlFor(FilterOperator op)
{
    switch (op) {
    case FilterOperator::Equal:
        return QStringLiteral(" = ");
    case FilterOperator::NotEqual:
        return QStringLiteral(" <> ");
    case FilterOperator::Less:
        return QStringLiteral(" < ");
    case FilterOperator::Greater:
        return QStringLiteral(" > ");
    case FilterOperator::LessOrEqual:
        return QStringLiteral(" <= ");
    case FilterOperator::GreaterOrEqual:
        return QStringLiteral(" >= ");
    default:
        return {};
    }
}

} // namespace

WindowQueries::WindowQueries(std::shared_ptr<const SqlDialect> dialect, TableName table,
                             std::vector<ColumnInfo> columns, std::vector<int> keyColumns)
    : dialect_(std::move(dialect)), tableName_(table), table_(dialect_->quoteTable(table)), columns_(std::move(columns)),
      keyColumns_(std::move(keyColumns)), tableColumns_(int(columns_.size()))
{
    // The locator is only asked for when the table has no key columns; an empty answer means there
    // is none, and the table gets no key.
    const QString rowLocator = keyColumns_.empty() ? dialect_->rowLocator(columns_) : QString();
    if (!rowLocator.isEmpty()) {
        // The server's own number of each row stands in for a key: read
        // after the table's columns, it orders the windows and finds a
        // window's place after the one before.
        ColumnInfo locator;
        locator.name = rowLocator;
        locator.sqlType = SQL_BIGINT;
        locator.nullable = false;
        columns_.push_back(locator);
        // The locator's index is tableColumns_, the count of the table's own columns, so columns_
        // now holds one more than tableColumns_; select() relies on that difference.
        keyColumns_.push_back(tableColumns_);
    }
    // With no sort and no filter the order columns are just the key columns, so every query can be
    // built right after construction.
    setView({}, RowFilter());
}

QString WindowQueries::select() const
{
    if (int(columns_.size()) == tableColumns_)
        return QStringLiteral("SELECT * ");
    return QStringLiteral("SELECT *, ") + columns_.back().name + QLatin1Char(' ');
}

QString WindowQueries::column(int c) const
{
    return dialect_->quoteName(columns_[size_t(c)].name);
}

bool WindowQueries::mayBeNull(int c) const
{
    return columns_[size_t(c)].nullable && std::find(keyColumns_.begin(), keyColumns_.end(), c) == keyColumns_.end();
}

QString WindowQueries::marker(int c) const
{
    return dialect_->originalValueMarker(columns_[size_t(c)].typeName);
}

void WindowQueries::setView(SortSpec sort, const RowFilter& filter)
{
    // An inactive sort is replaced by the default SortSpec, whose direction orderBy and beyond
    // then read.
    sort_ = sort.isActive() ? sort : SortSpec{};
    orderColumns_.clear();
    if (sort_.isActive())
        orderColumns_.push_back(sort_.column);
    // Key columns follow the sort column, skipping it if it is a key: sort on column 2 with keys
    // {0, 2} gives order columns {2, 0}.
    for (int k : keyColumns_)
        if (std::find(orderColumns_.begin(), orderColumns_.end(), k) == orderColumns_.end())
            orderColumns_.push_back(k);

    where_.clear();
    // Cleared here and filled by filterTerm as each term is built, so the parameters follow the
    // terms' markers in order.
    whereParameters_ = {};
    QStringList terms;
    for (const ColumnCondition& condition : filter.conditions())
        terms << filterTerm(condition);
    where_ = terms.join(QStringLiteral(" AND "));
}

void WindowQueries::bind(Parameters& parameters, int c, const CellValue& value) const
{
    parameters.add(value, IsBinary(columns_[size_t(c)]));
}

QString WindowQueries::filterTerm(const ColumnCondition& condition)
{
    const int c = condition.column();
    const QString name = column(c);
    const bool binary = IsBinary(columns_[size_t(c)]);
    switch (condition.op()) {
    case FilterOperator::IsNull:
        return name + QStringLiteral(" IS NULL");
    case FilterOperator::IsNotNull:
        return name + QStringLiteral(" IS NOT NULL");
    case FilterOperator::Contains:
        // Bytes are looked into as the grid shows them: "0x" and hex digits.
        whereParameters_ << CellValue(dialect_->likeContains(condition.operand()));
        // Binary columns are matched through the dialect's hex text of the column, with the single
        // pattern parameter pushed just above.
        return dialect_->likeCondition(binary ? dialect_->hexText(name) : name);
    default:
        break;
    }
    if (binary) {
        // Compared as bytes; a typed text that is no bytes equals no value.
        const std::optional<QByteArray> bytes = BytesOfHex(condition.operand());
        // A term that matches no row and binds nothing, so later markers and parameters stay
        // aligned.
        if (!bytes)
            return QStringLiteral("1 = 0");
        whereParameters_.add(CellValue(HexText(*bytes)), true);
    } else {
        whereParameters_ << CellValue(condition.operand());
    }
    return name + sqlFor(condition.op()) + marker(c);
}

QString WindowQueries::fromWhere(const QString& extra) const
{
    QStringList terms;
    if (!where_.isEmpty())
        terms << where_;
    // Parenthesized so that ORs inside the extra condition do not mix with the filter's ANDs.
    if (!extra.isEmpty())
        terms << QLatin1Char('(') + extra + QLatin1Char(')');
    QString text = QStringLiteral("FROM ") + table_;
    if (!terms.isEmpty())
        text += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    return text;
}

QString WindowQueries::orderBy(bool reversed) const
{
    // Reversing flips the direction, so a window from the end or a backward find reads the nearest
    // rows first.
    const bool descending = (sort_.direction == SortDirection::Descending) != reversed;
    QStringList parts;
    for (int c : orderColumns_)
        parts << column(c) + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

SqlQuery WindowQueries::count(bool filtered) const
{
    // The unfiltered count leaves out the filter and its parameters.
    if (!filtered)
        return {dialect_->countQuery(QStringLiteral("FROM ") + table_), {}};
    return {dialect_->countQuery(fromWhere({})), whereParameters_};
}

SqlQuery WindowQueries::whole() const
{
    return {select() + fromWhere({}) + (orderColumns_.empty() ? QString() : orderBy(false)), whereParameters_};
}

SqlQuery WindowQueries::window(qint64 offset, qint64 rows, bool fromEnd) const
{
    return {select() + fromWhere({}) + orderBy(fromEnd) + dialect_->windowClause(offset, rows),
            whereParameters_};
}

WindowQueries::Condition WindowQueries::beyond(const Row& row, bool forward) const
{
    // Lexicographic over the order's columns, NULL below every value as
    // both kinds of server sort it: (a > x) OR (a = x AND b > y) OR ...
    const bool greater = forward != (sort_.direction == SortDirection::Descending);
    Condition result;
    QStringList alternatives;
    QString equalSoFar;
    Parameters equalParameters;
    for (int c : orderColumns_) {
        const CellValue& value = row[size_t(c)];
        QString step;
        Parameters stepParameters;
        if (value.isNull()) {
            // Going toward smaller values nothing lies below NULL, so this column adds no
            // alternative.
            if (greater)
                step = column(c) + QStringLiteral(" IS NOT NULL");
        } else {
            // A key or NOT NULL column leaves out the NULL branch, which
            // would keep the server from reading a range of its index.
            step = greater || !mayBeNull(c) ? column(c) + (greater ? QStringLiteral(" > ") : QStringLiteral(" < ")) + marker(c)
                                            : QLatin1Char('(') + column(c) + QStringLiteral(" < ") + marker(c) +
                                                  QStringLiteral(" OR ") + column(c) + QStringLiteral(" IS NULL)");
            bind(stepParameters, c, value);
        }
        if (!step.isEmpty()) {
            alternatives << QLatin1Char('(') + equalSoFar + step + QLatin1Char(')');
            // The equal part's parameters come before the step's, as their markers do in the
            // alternative.
            result.parameters << equalParameters << stepParameters;
        }
        if (value.isNull()) {
            equalSoFar += column(c) + QStringLiteral(" IS NULL AND ");
        } else {
            equalSoFar += column(c) + QStringLiteral(" = ") + marker(c) + QStringLiteral(" AND ");
            bind(equalParameters, c, value);
        }
    }
    // With no alternative, as when every value is NULL going backward, no row lies beyond.
    result.sql = alternatives.isEmpty() ? QStringLiteral("1 = 0") : alternatives.join(QStringLiteral(" OR "));
    return result;
}

SqlQuery WindowQueries::after(const Row& row, qint64 rows, qint64 skip) const
{
    // skip lets the window start that many matching rows past the given row.
    const Condition past = beyond(row, true);
    return {select() + fromWhere(past.sql) + orderBy(false) + dialect_->windowClause(skip, rows),
            whereParameters_ + past.parameters};
}

// Seeking needs at least one order column, and none of them approximate.
bool WindowQueries::canSeek() const
{
    for (int c : orderColumns_)
        if (isApproximate(columns_[size_t(c)]))
            return false;
    return !orderColumns_.empty();
}

SqlQuery WindowQueries::rowsBefore(const Row& row) const
{
    const Condition before = beyond(row, false);
    // Counting the rows that sort before the given one gives its place in the view.
    return {dialect_->countQuery(fromWhere(before.sql)), whereParameters_ + before.parameters};
}

std::optional<SqlQuery> WindowQueries::withKey(const std::vector<CellValue>& key) const
{
    // A key of the wrong length, or a table with no key, gives no query.
    if (key.size() != keyColumns_.size() || key.empty())
        return std::nullopt;
    QStringList equal;
    SqlQuery query;
    // The filter's parameters come first because fromWhere puts the filter before the extra
    // condition.
    query.parameters = whereParameters_;
    for (size_t i = 0; i < key.size(); ++i) {
        equal << column(keyColumns_[i]) + QStringLiteral(" = ") + marker(keyColumns_[i]);
        bind(query.parameters, keyColumns_[i], key[i]);
    }
    query.sql = select() + fromWhere(equal.join(QStringLiteral(" AND ")));
    return query;
}

SqlQuery WindowQueries::nextMatch(const Row* from, const QString& text, bool forward) const
{
    QStringList likes;
    Parameters parameters = whereParameters_;
    // Only the table's own columns are searched, never the locator.
    for (size_t c = 0; c < size_t(tableColumns_); ++c) {
        if (!isSearchable(columns_[c]))
            continue;
        const QString name = column(int(c));
        likes << dialect_->likeCondition(IsBinary(columns_[c]) ? dialect_->hexText(name) : name);
        // Each LIKE gets its own copy of the pattern.
        parameters << CellValue(dialect_->likeContains(text));
    }
    QString condition = likes.isEmpty() ? QStringLiteral("1 = 0") : likes.join(QStringLiteral(" OR "));
    if (from) {
        const Condition past = beyond(*from, forward);
        condition = QLatin1Char('(') + condition + QStringLiteral(") AND (") + past.sql + QLatin1Char(')');
        parameters << past.parameters;
    }
    // One row at offset 0 in the walk's direction: the nearest match after or before the starting
    // row.
    return {select() + fromWhere(condition) + orderBy(!forward) + dialect_->windowClause(0, 1),
            parameters};
}
