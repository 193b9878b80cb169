#pragma once
// The grid's filter: one condition per column, typed by the user, all of
// which a row must meet. A condition is a text the cell contains (ignoring
// case), or "=x", "<>x", "<x", ">x", "<=x", ">=x" (compared as the column's
// values are sorted), or "NULL" / "NOT NULL".

#include "CellOrder.h"
#include "RowStore.h"

#include <QString>
#include <memory>
#include <vector>

enum class FilterOperator { Contains, Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual, IsNull, IsNotNull };

class ColumnCondition {
public:
    ColumnCondition(int column, const QString& typed, ValueKind kind);
    int column() const { return column_; }
    FilterOperator op() const { return op_; }
    // What the condition compares with or looks for, as typed.
    QString operand() const { return op_ == FilterOperator::Contains ? typed_ : QString::fromUtf8(operand_); }
    // The cell as stored (nullopt for NULL).
    bool matches(std::optional<QByteArrayView> cell, const CellOrder& order) const;

private:
    int column_;
    FilterOperator op_ = FilterOperator::Contains;
    QByteArray operand_;
    QString typed_;
    FoldedNeedle needle_;
};

class RowFilter {
public:
    RowFilter() = default;
    // typed: one text per column; empty texts set no condition.
    RowFilter(const std::vector<QString>& typed, const std::vector<ColumnInfo>& columns);
    bool isActive() const { return !conditions_.empty(); }
    const std::vector<QString>& typed() const { return typed_; }
    const std::vector<ColumnCondition>& conditions() const { return conditions_; }

    // Whether a row meets every condition. The orders are one per column,
    // made by the caller for its own thread (see OrdersFor).
    bool matches(const RowStore& rows, qsizetype row, const std::vector<CellOrder>& orders) const;
    bool matches(const std::vector<CellValue>& row, const std::vector<CellOrder>& orders) const;
    static std::vector<CellOrder> OrdersFor(const std::vector<ColumnInfo>& columns);

private:
    std::vector<QString> typed_;
    std::vector<ColumnCondition> conditions_;
};
