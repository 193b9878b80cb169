#pragma once
// One ODBC statement handle, freed with the object.

#include "CellValue.h"
#include "Odbc.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class Connection;

// The values of a statement's markers, in order. A binary one is held as
// "0x" hex text and crosses to the driver as bytes: SQL Server will not
// turn a text parameter into binary, not even a NULL one.
class Parameters {
public:
    Parameters() = default;
    Parameters(QList<CellValue> texts) : values_(std::move(texts)), binary_(size_t(values_.size()), false) {}
    Parameters(std::initializer_list<CellValue> texts) : Parameters(QList<CellValue>(texts)) {}
    void add(const CellValue& value, bool binary = false)
    {
        values_ << value;
        binary_.push_back(binary);
    }
    Parameters& operator<<(const CellValue& value)
    {
        add(value);
        return *this;
    }
    Parameters& operator<<(const Parameters& more)
    {
        values_ << more.values_;
        binary_.insert(binary_.end(), more.binary_.begin(), more.binary_.end());
        return *this;
    }
    friend Parameters operator+(Parameters first, const Parameters& more) { return first << more; }
    qsizetype size() const { return values_.size(); }
    const CellValue& operator[](qsizetype i) const { return values_[i]; }
    bool isBinary(qsizetype i) const { return binary_[size_t(i)]; }

private:
    QList<CellValue> values_;
    std::vector<bool> binary_;
};

struct ColumnInfo {
    QString name;
    QString typeName;        // as the driver names it: "int", "nvarchar", "TEXT"
    SQLSMALLINT sqlType = 0; // SQL_INTEGER, SQL_WVARCHAR, ...
    SQLULEN columnSize = 0;
    SQLSMALLINT decimalDigits = 0;
    bool nullable = true;
    bool autoIncrement = false; // identity: the server fills it
    bool readOnly = false;      // computed, rowversion: the server fills it
    // Found computed in the catalogue once the rows were in (a driver may
    // describe such a column as updatable).
    bool computed = false;
    // The default the table declares, as declared ("3", "'none'"); empty
    // when it declares none. Found in the catalogue with `computed`.
    QString defaultText;
    SQLLEN displaySize = 0;
    QString baseTable;
    // The driver would not hand over the whole name: writing by it could
    // reach another column whose name begins the same way.
    bool nameCut = false;
};

class Statement {
public:
    explicit Statement(Connection& connection);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void execDirect(const QString& sql);
    // Prepares and runs sql with the values bound as wide-character text
    // parameters, binary ones as bytes (NULL where the value is null).
    void execute(const QString& sql, const Parameters& parameters);

    // Runs sql once for each of `rows` sets of `columns` values, bound as
    // parameter arrays of wide text (SQL_ATTR_PARAMSET_SIZE). `cell` gives
    // the value of one row and parameter (0-based). On failure it throws the
    // driver's diagnostics; refusedRow() then names the set the driver said
    // it refused, or -1 where the driver does not say (SQLite's leaves the
    // status array unwritten).
    using ArrayCell = std::function<const CellValue&(qsizetype row, int column)>;
    void executeArray(const QString& sql, int columns, qsizetype rows, const ArrayCell& cell);
    qsizetype refusedRow() const { return refusedRow_; }
    // Whether the driver takes parameter arrays at all: it answers the
    // question of how it counts their rows (unixODBC's drivers that do not
    // know arrays leave it unanswered or say "no batch" but run one set).
    static bool driverTakesParameterArrays(Connection& connection);

    SQLLEN rowCount();
    int columnCount();
    ColumnInfo describe(int column); // 1-based
    std::vector<ColumnInfo> describeAll();

    bool fetch();
    // The value of one column of the current row as text (1-based column);
    // a binary column's bytes as "0x" hex text.
    CellValue text(int column);
    // The same, or nothing when the value is longer than mostUnits UTF-16
    // units: refused as soon as the driver says so, before the rest is read.
    std::optional<CellValue> text(int column, qsizetype mostUnits);

    // Moves on to the next result of a batch; false when there is none.
    bool moreResults();

    // How long the server may take (waiting on another user's lock, say)
    // before the statement fails; 0 waits for ever.
    void setQueryTimeout(int seconds);

    SQLHSTMT handle() const { return stmt_; }

private:
    [[noreturn]] void fail(const char* what);
    bool isBinaryColumn(int column);
    std::optional<CellValue> hexText(int column, qsizetype mostUnits);

    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    std::vector<SQLWCHAR> buffer_;
    // Per column of the current result: 1 binary, 0 not, -1 not yet asked.
    std::vector<signed char> binaryColumns_;
    qsizetype refusedRow_ = -1;
};
