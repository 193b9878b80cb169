#pragma once
// Moves the rows of an executed statement into a RowStore as fast as the
// driver allows, the text turned into UTF-8 without a string per cell.
//
// Two ways, chosen from what the driver allows (FetchPlan):
// - blocks: up to 1,024 rows per driver call into column arrays sized from
//   the columns' declared sizes. Only where nothing can be lost: either every
//   column fits its buffer by its declared size, or the driver can read a
//   truncated cell of a block's row again (SQLSetPos + SQLGetData on a bound
//   column). FreeTDS is the first kind; its SQLSetPos refuses forward-only
//   results, so a table with an unbounded column is read row by row there.
// - row by row: one driver call per row into bound buffers; a value longer
//   than its buffer is read again whole with SQLGetData where the driver
//   allows that on bound columns, and columns the driver cannot bind so are
//   read with SQLGetData, in order, after the bound ones. SQLite's driver
//   takes this way: it gives no positioned reads within a block.

#include "RowStore.h"
#include "Statement.h"

#include <vector>

enum class FetchMode { Blocks, RowByRow };

// How a column's cells cross from the driver. Wide text always works; on a
// strictly typed server (the block way) numbers and dates come narrower:
// integers as 64-bit numbers written out here, and the other numbers, dates
// and GUIDs as the driver's ASCII text, so that neither side widens it to
// UTF-16 and back. Binary columns come as bytes and are held as "0x" hex
// text (HexText.h), whichever way the rows are read.
enum class CellForm { WideText, Ascii, Integer, Binary };

struct FetchPlan {
    FetchMode mode = FetchMode::RowByRow;
    int blockRows = 1;
    // Characters (bytes, for a binary column) of each column's buffer
    // without the terminating NUL; 0 reads
    // the column with SQLGetData alone.
    std::vector<int> widths;
    std::vector<CellForm> forms; // one per column
    // Whether a value longer than its bound buffer may be read again with
    // SQLGetData (in blocks after SQLSetPos); where not, such a value is an
    // error rather than a silently shortened text.
    bool rereadsLongValues = false;
};

// The plan for a result, from the driver's SQL_GETDATA_EXTENSIONS bits and
// the result's columns.
FetchPlan ChooseFetchPlan(SQLUINTEGER getDataExtensions, const std::vector<ColumnInfo>& columns);

class RowFetcher {
public:
    RowFetcher(Statement& statement, FetchPlan plan);
    ~RowFetcher();
    RowFetcher(const RowFetcher&) = delete;
    RowFetcher& operator=(const RowFetcher&) = delete;

    // Appends up to maxRows rows; returns how many, and sets finished at the end.
    qsizetype fetch(RowStore& store, qsizetype maxRows, bool& finished);

    // The driver's SQL_GETDATA_EXTENSIONS bits (0 when it does not say).
    static SQLUINTEGER getDataExtensions(SQLHDBC connection);

    const FetchPlan& plan() const { return plan_; }

private:
    void bindColumns();
    void unbind();
    bool fetchBlock();
    void takeRow(RowStore& store, qsizetype rowInBlock);
    void appendCell(int column, qsizetype rowInBlock, bool& null);
    void readWhole(int column, qsizetype rowInBlock, bool& null);
    void appendText(const SQLWCHAR* text, qsizetype length);
    void appendAscii(const char* text, size_t length);
    void appendInteger(SQLBIGINT value);
    void appendHex(const char* bytes, size_t size);
    void appendText(const QString& text);
    char* utf8Room(size_t bytes);

    Statement& statement_;
    FetchPlan plan_;
    int columns_;
    // Per column: blockRows cells of strides_ bytes each, in the column's form.
    std::vector<std::vector<char>> buffers_;
    std::vector<size_t> strides_;
    std::vector<std::vector<SQLLEN>> indicators_;
    std::vector<SQLUSMALLINT> rowStatus_;
    SQLULEN rowsInBlock_ = 0;
    SQLULEN nextInBlock_ = 0;
    bool bound_ = false;
    bool finished_ = false;
    qsizetype row_ = 0;      // the row being read, for messages
    std::vector<char> utf8_; // the row's text; the first utf8Used_ bytes hold it
    size_t utf8Used_ = 0;
    std::vector<size_t> starts_;
    std::vector<int> lengths_;
    std::vector<const char*> pointers_;
    std::vector<bool> nulls_;
};
