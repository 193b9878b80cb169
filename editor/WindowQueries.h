#pragma once
// The statements that read a table held as windows of rows from the server.
// The shown order is the sorted column, then the key: a total order, so
// that windows read one after the other never overlap or skip a row. The
// filter becomes a WHERE whose values are bound as parameters, never pasted
// into the text. Text then sorts and compares as the column's collation on
// the server says; a binary column's values are bound as bytes, since a
// server compares bytes with text wrongly (SQLite: a BLOB is above every
// text) or not at all (SQL Server).

#include "RowFilter.h"
#include "RowOrder.h"
#include "RowWriter.h"
#include "SqlDialect.h"
#include "Statement.h"

#include <QList>
#include <memory>
#include <optional>

struct SqlQuery {
    QString sql;
    Parameters parameters;
};

class WindowQueries {
public:
    WindowQueries(std::shared_ptr<const SqlDialect> dialect, TableName table, std::vector<ColumnInfo> columns,
                  std::vector<int> keyColumns);

    const TableName& table() const { return tableName_; }
    // The server's kind the statements are spelled for.
    const SqlDialect& dialect() const { return *dialect_; }
    // The columns a row read holds: the table's, then for a table without
    // a key the server's row locator (SqlDialect::rowLocator).
    int columnCount() const { return int(columns_.size()); }

    void setView(SortSpec sort, const RowFilter& filter);
    const SortSpec& sort() const { return sort_; }
    bool isFiltered() const { return !where_.isEmpty(); }

    // Whether the rows have an order to read windows by: a key, or the
    // server's row locator.
    bool hasRowOrder() const { return !keyColumns_.empty(); }
    // Every row of the view, in one statement: in the sorted column's
    // order, ties as the server reads them.
    SqlQuery whole() const;
    // The rows the view shows (filtered), or every row of the table.
    SqlQuery count(bool filtered = true) const;
    // Rows offset .. offset + rows - 1 of the view. fromEnd reads them
    // counting from the view's end instead (offset then counts from there),
    // in the reverse order: the caller turns them round. Both ends are near.
    SqlQuery window(qint64 offset, qint64 rows, bool fromEnd = false) const;
    // Up to `rows` rows that follow `row` in the view, the first `skip`
    // of them passed over: the next window read by its first key rather
    // than by skipping every row before it.
    SqlQuery after(const Row& row, qint64 rows, qint64 skip = 0) const;
    // Whether after() finds its place exactly: not past an approximate
    // number (float, real), whose text need not read back the same value.
    bool canSeek() const;
    // How many rows of the view come before `row`: its line in the grid.
    SqlQuery rowsBefore(const Row& row) const;
    // The row of the view with these key values (in the key's order), if
    // the filter keeps it; none when they are not the whole key.
    std::optional<SqlQuery> withKey(const std::vector<CellValue>& key) const;
    // The first row of the view after (forward) or before `from` whose
    // cells contain the text; from the start or end without `from`.
    SqlQuery nextMatch(const Row* from, const QString& text, bool forward) const;

private:
    struct Condition {
        QString sql;
        Parameters parameters;
    };
    // The rows past `row` in the view's order (forward) or before it.
    Condition beyond(const Row& row, bool forward) const;
    QString column(int c) const;
    QString marker(int c) const;
    // A value of column c as its marker takes it: a binary column's as bytes.
    void bind(Parameters& parameters, int c, const CellValue& value) const;
    QString filterTerm(const ColumnCondition& condition);
    bool mayBeNull(int c) const;
    QString orderBy(bool reversed) const;
    QString fromWhere(const QString& extra) const;
    QString select() const;

    std::shared_ptr<const SqlDialect> dialect_;
    TableName tableName_;
    QString table_;
    std::vector<ColumnInfo> columns_;
    std::vector<int> keyColumns_;
    int tableColumns_;
    SortSpec sort_;
    std::vector<int> orderColumns_; // the sorted column, then the key's
    QString where_;
    Parameters whereParameters_;
};
