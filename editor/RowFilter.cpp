/*
 * Parses each column's typed filter text into a condition and tests rows against all of them.
 * ColumnCondition reads the text once, into an operator plus either a UTF-8 operand or a folded
 * needle for a plain text. RowFilter keeps one condition per non-blank column and matches a row by
 * asking each condition in turn, stopping at the first that fails. Both matches overloads hand the
 * same condition code the cell as UTF-8 bytes, or nullopt for NULL, so a stored row and an edited
 * row are judged alike.
 */
#include "RowFilter.h"

namespace {
struct Prefix {
    const char* text;
    FilterOperator op;
};
// Longest first, so that "<=" is not read as "<" followed by "=".
constexpr Prefix kPrefixes[] = {{"<>", FilterOperator::NotEqual}, {"<=", FilterOperator::LessOrEqual},
                                {">=", FilterOperator::GreaterOrEqual}, {"=", FilterOperator::Equal},
                                {"<", FilterOperator::Less}, {">", FilterOperator::Greater}};
} // namespace

ColumnCondition::ColumnCondition(int column, const QString& typed, ValueKind kind)
    : column_(column), typed_(typed), needle_(QString())
{
    Q_UNUSED(kind);
    const QString text = typed.trimmed();
    // The keywords are tried before the operator prefixes and ignore case, so "null" or " Null "
    // is a test for NULL rather than a text to look for.
    if (text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
        op_ = FilterOperator::IsNull;
        return;
    }
    // simplified collapses inner runs of spaces, so "not    null" still counts as NOT NULL.
    if (text.simplified().compare(QLatin1String("NOT NULL"), Qt::CaseInsensitive) == 0) {
        op_ = FilterOperator::IsNotNull;
        return;
    }
    for (const Prefix& p : kPrefixes) {
        if (text.startsWith(QLatin1String(p.text))) {
            op_ = p.op;
            // The operand is whatever follows the prefix, trimmed: ">= 10 " compares with "10". A
            // bare "=" leaves an empty operand.
            operand_ = text.mid(qsizetype(qstrlen(p.text))).trimmed().toUtf8();
            return;
        }
    }
    // A plain text is looked for as typed, spaces included.
    needle_ = FoldedNeedle(typed);
}

bool ColumnCondition::matches(std::optional<QByteArrayView> cell, const CellOrder& order) const
{
    switch (op_) {
    case FilterOperator::IsNull:
        return !cell;
    case FilterOperator::IsNotNull:
        return bool(cell);
    case FilterOperator::Contains:
        return cell && needle_.foundIn(*cell);
    default:
        break;
    }
    // So "<>5" rejects a NULL cell as well; only IsNull and IsNotNull ever accept one.
    if (!cell)
        return false; // NULL compares with nothing, as in SQL
    const int c = order.compare(*cell, QByteArrayView(operand_));
    switch (op_) {
    case FilterOperator::Equal:
        return c == 0;
    case FilterOperator::NotEqual:
        return c != 0;
    case FilterOperator::Less:
        return c < 0;
    case FilterOperator::Greater:
        return c > 0;
    case FilterOperator::LessOrEqual:
        return c <= 0;
    case FilterOperator::GreaterOrEqual:
        return c >= 0;
    default:
        return false;
    }
}

RowFilter::RowFilter(const std::vector<QString>& typed, const std::vector<ColumnInfo>& columns) : typed_(typed)
{
    // A condition needs both a typed text and column information for its index; it records the
    // grid column, which also indexes the orders handed to matches.
    for (size_t c = 0; c < typed.size() && c < columns.size(); ++c)
        if (!typed[c].trimmed().isEmpty())
            conditions_.emplace_back(int(c), typed[c], KindOf(columns[c]));
}

std::vector<CellOrder> RowFilter::OrdersFor(const std::vector<ColumnInfo>& columns)
{
    std::vector<CellOrder> orders;
    orders.reserve(columns.size());
    for (const ColumnInfo& c : columns)
        orders.emplace_back(KindOf(c));
    return orders;
}

bool RowFilter::matches(const RowStore& rows, qsizetype row, const std::vector<CellOrder>& orders) const
{
    for (const ColumnCondition& condition : conditions_) {
        const int c = condition.column();
        const std::optional<QByteArrayView> cell =
            rows.isNull(row, c) ? std::nullopt : std::optional<QByteArrayView>(rows.utf8(row, c));
        if (!condition.matches(cell, orders[size_t(c)]))
            return false;
    }
    return true;
}

bool RowFilter::matches(const std::vector<CellValue>& row, const std::vector<CellOrder>& orders) const
{
    for (const ColumnCondition& condition : conditions_) {
        const CellValue& value = row[size_t(condition.column())];
        // The edited value is turned into UTF-8 so it meets the same comparisons as stored cells;
        // utf8 lives outside the optional because the view points into it.
        const QByteArray utf8 = value.text().toUtf8();
        const std::optional<QByteArrayView> cell =
            value.isNull() ? std::nullopt : std::optional<QByteArrayView>(utf8);
        if (!condition.matches(cell, orders[size_t(condition.column())]))
            return false;
    }
    return true;
}
