#include "RowFetcher.h"

#include "HexText.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

constexpr int kRowsPerBlock = 1024;
// Block buffers of all columns together stay under this; wide rows get fewer rows per block.
constexpr size_t kBlockBytes = size_t(4) << 20;
// The widest buffer a column gets; a longer declared size counts as unbounded.
constexpr int kWidestExactBuffer = 8000;
// The buffer of a column whose values are read again when longer.
constexpr int kRereadableWidth = 255;
// Room for what a driver's text form of a number or a date may add to its display size.
constexpr int kConversionMargin = 8;
// SQL Server's own kinds of column (its driver headers' SQL_SS_TIME2, SQL_SS_TIMESTAMPOFFSET).
constexpr SQLSMALLINT kSqlServerTime = -154;
constexpr SQLSMALLINT kSqlServerDateTimeOffset = -155;

// What the driver's text of a column's values is like.
enum class ValueKind { Unbounded, Text, Binary, Guid, WholeNumber, NumberOrDate, Unknown };

ValueKind kindOf(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_LONGVARBINARY:
        return ValueKind::Unbounded;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        return ValueKind::Text;
    case SQL_BINARY:
    case SQL_VARBINARY:
        return ValueKind::Binary;
    case SQL_GUID:
        return ValueKind::Guid;
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return ValueKind::WholeNumber;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_DATETIME:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case kSqlServerTime:
    case kSqlServerDateTimeOffset:
        return ValueKind::NumberOrDate;
    default:
        return ValueKind::Unknown; // a kind of the driver's own (xml, sql_variant)
    }
}

// Characters that hold any value of the column as wide text, or 0 when no
// size bounds it (max, text, xml, sql_variant, or a size the driver keeps to itself).
int exactWidth(const ColumnInfo& column)
{
    const auto size = qint64(column.columnSize);
    switch (kindOf(column.sqlType)) {
    case ValueKind::Unbounded:
    case ValueKind::Unknown:
        return 0;
    case ValueKind::Text:
        // A character outside the Basic Multilingual Plane takes two units
        // where the server counts characters, not units.
        return size > 0 && size * 2 <= kWidestExactBuffer ? int(size * 2) : 0;
    case ValueKind::Binary: // read as bytes
        return size > 0 && size <= kWidestExactBuffer ? int(size) : 0;
    case ValueKind::Guid:
        return 36;
    case ValueKind::WholeNumber:
    case ValueKind::NumberOrDate:
        break;
    }
    const qint64 width = std::max<qint64>(size, column.displaySize);
    return width > 0 && width + kConversionMargin <= kWidestExactBuffer ? int(width + kConversionMargin) : 0;
}

// The narrower form a column of a strictly typed server can take.
CellForm typedForm(const ColumnInfo& column)
{
    switch (kindOf(column.sqlType)) {
    case ValueKind::WholeNumber:
        return CellForm::Integer;
    case ValueKind::NumberOrDate:
    case ValueKind::Guid:
        return CellForm::Ascii;
    case ValueKind::Binary:
        return CellForm::Binary;
    default:
        return CellForm::WideText;
    }
}

size_t cellBytes(CellForm form, int width)
{
    switch (form) {
    case CellForm::Integer:
        return sizeof(SQLBIGINT);
    case CellForm::Ascii:
    case CellForm::Binary:
        return size_t(width + 1);
    case CellForm::WideText:
        break;
    }
    return size_t(width + 1) * sizeof(SQLWCHAR);
}

SQLSMALLINT cType(CellForm form)
{
    switch (form) {
    case CellForm::Integer:
        return SQL_C_SBIGINT;
    case CellForm::Ascii:
        return SQL_C_CHAR;
    case CellForm::Binary:
        return SQL_C_BINARY;
    case CellForm::WideText:
        break;
    }
    return SQL_C_WCHAR;
}

} // namespace

FetchPlan ChooseFetchPlan(SQLUINTEGER getDataExtensions, const std::vector<ColumnInfo>& columns)
{
    FetchPlan plan;
    const bool boundReads = getDataExtensions & SQL_GD_BOUND;
    const bool blockReads = getDataExtensions & SQL_GD_BLOCK;
    std::vector<int> exact;
    exact.reserve(columns.size());
    for (const ColumnInfo& column : columns)
        exact.push_back(exactWidth(column));
    const bool allBounded = std::find(exact.begin(), exact.end(), 0) == exact.end();
    plan.rereadsLongValues = boundReads;
    if (boundReads) {
        for (int width : exact)
            plan.widths.push_back(width == 0 ? kRereadableWidth : std::min(width, kRereadableWidth));
    } else {
        // SQLGetData may read only the columns after the last bound one.
        bool unboundFromHere = false;
        for (int width : exact) {
            unboundFromHere = unboundFromHere || width == 0;
            plan.widths.push_back(unboundFromHere ? 0 : width);
        }
    }
    plan.forms.assign(columns.size(), CellForm::WideText);
    // Bytes are bytes on every server, SQLite's BLOB too.
    for (size_t c = 0; c < columns.size(); ++c)
        if (IsBinarySqlType(columns[c].sqlType))
            plan.forms[c] = CellForm::Binary;
    if (blockReads && (boundReads || allBounded) && !columns.empty()) {
        plan.mode = FetchMode::Blocks;
        size_t rowBytes = 0;
        for (size_t c = 0; c < columns.size(); ++c) {
            // A driver that reads blocks serves a typed server; SQLite, whose
            // column may hold any kind of value, is read row by row as text.
            if (plan.widths[c] > 0 && plan.forms[c] != CellForm::Binary)
                plan.forms[c] = typedForm(columns[c]);
            rowBytes += cellBytes(plan.forms[c], plan.widths[c]) + sizeof(SQLLEN);
        }
        plan.blockRows = int(std::clamp<size_t>(kBlockBytes / rowBytes, 1, kRowsPerBlock));
    }
    return plan;
}

RowFetcher::RowFetcher(Statement& statement, FetchPlan plan)
    : statement_(statement), plan_(std::move(plan)), columns_(int(plan_.widths.size()))
{
    plan_.forms.resize(plan_.widths.size(), CellForm::WideText);
    // Never empty: an empty text must point somewhere, a null pointer is NULL.
    utf8_.resize(1024);
    starts_.resize(size_t(columns_));
    lengths_.resize(size_t(columns_));
    pointers_.resize(size_t(columns_));
    nulls_.resize(size_t(columns_));
    bindColumns();
}

RowFetcher::~RowFetcher()
{
    unbind();
}

void RowFetcher::bindColumns()
{
    const SQLHSTMT h = statement_.handle();
    const auto rows = size_t(plan_.blockRows);
    buffers_.resize(size_t(columns_));
    strides_.resize(size_t(columns_));
    indicators_.resize(size_t(columns_));
    if (plan_.mode == FetchMode::Blocks) {
        rowStatus_.resize(rows);
        const bool arrays = SQL_SUCCEEDED(SQLSetStmtAttrW(h, SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, 0))
            && SQL_SUCCEEDED(SQLSetStmtAttrW(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(rows)), 0))
            && SQL_SUCCEEDED(SQLSetStmtAttrW(h, SQL_ATTR_ROWS_FETCHED_PTR, &rowsInBlock_, 0))
            && SQL_SUCCEEDED(SQLSetStmtAttrW(h, SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data(), 0));
        if (!arrays) {
            // The driver would not take arrays after all: one row at a time, same buffers.
            SQLSetStmtAttrW(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
            SQLSetStmtAttrW(h, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
            SQLSetStmtAttrW(h, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
            plan_.mode = FetchMode::RowByRow;
            plan_.blockRows = 1;
            rowStatus_.clear();
        }
    }
    bound_ = true;
    for (int c = 0; c < columns_; ++c) {
        const int width = plan_.widths[size_t(c)];
        if (width == 0)
            continue;
        const CellForm form = plan_.forms[size_t(c)];
        const size_t stride = cellBytes(form, width);
        strides_[size_t(c)] = stride;
        auto& buffer = buffers_[size_t(c)];
        buffer.resize(size_t(plan_.blockRows) * stride);
        indicators_[size_t(c)].resize(size_t(plan_.blockRows));
        const SQLRETURN rc = SQLBindCol(h, SQLUSMALLINT(c + 1), cType(form), buffer.data(), SQLLEN(stride),
                                        indicators_[size_t(c)].data());
        if (!SQL_SUCCEEDED(rc))
            odbc::check(rc, SQL_HANDLE_STMT, h, "Binding a column");
    }
}

void RowFetcher::unbind()
{
    if (!bound_)
        return;
    const SQLHSTMT h = statement_.handle();
    SQLFreeStmt(h, SQL_UNBIND);
    if (plan_.mode == FetchMode::Blocks) {
        SQLSetStmtAttrW(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
        SQLSetStmtAttrW(h, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        SQLSetStmtAttrW(h, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    }
    bound_ = false;
}

SQLUINTEGER RowFetcher::getDataExtensions(SQLHDBC connection)
{
    SQLUINTEGER extensions = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(connection, SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr)))
        return 0;
    return extensions;
}

char* RowFetcher::utf8Room(size_t bytes)
{
    // The row's buffer only grows, so that a cell's text is not first filled with zeros.
    if (utf8_.size() < utf8Used_ + bytes)
        utf8_.resize(std::max(utf8_.size() * 2, utf8Used_ + bytes));
    return utf8_.data() + utf8Used_;
}

void RowFetcher::appendText(const SQLWCHAR* text, qsizetype length)
{
    // UTF-16 to UTF-8 straight into the row's buffer (at most 3 bytes per
    // unit); an unpaired surrogate becomes U+FFFD, as QString does.
    char* const start = utf8Room(size_t(length) * 3);
    char* out = start;
    qsizetype i = 0;
    // Most text is ASCII: four units at a time while none has a high bit.
    static_assert(sizeof(SQLWCHAR) == 2);
    constexpr uint64_t kHighBits = 0xFF80FF80FF80FF80u;
    for (uint64_t four; i + 4 <= length; i += 4, out += 4) {
        std::memcpy(&four, text + i, sizeof four);
        if (four & kHighBits)
            break;
        for (int k = 0; k < 4; ++k)
            out[k] = char(text[i + k]);
    }
    for (; i < length; ++i) {
        uint32_t u = text[i];
        if (u < 0x80) {
            *out++ = char(u);
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        if (u < 0x800) {
            *out++ = char(0xC0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            *out++ = char(0xE0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        } else {
            *out++ = char(0xF0 | (u >> 18));
            *out++ = char(0x80 | ((u >> 12) & 0x3F));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        }
    }
    utf8Used_ += size_t(out - start);
}

void RowFetcher::appendAscii(const char* text, size_t length)
{
    std::memcpy(utf8Room(length), text, length);
    utf8Used_ += length;
}

void RowFetcher::appendInteger(SQLBIGINT value)
{
    char* const start = utf8Room(24);
    utf8Used_ += size_t(std::to_chars(start, start + 24, value).ptr - start);
}

void RowFetcher::appendHex(const char* bytes, size_t size)
{
    char* const start = utf8Room(2 + 2 * size);
    utf8Used_ += size_t(WriteHex(start, reinterpret_cast<const unsigned char*>(bytes), size) - start);
}

void RowFetcher::appendText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::memcpy(utf8Room(size_t(utf8.size())), utf8.constData(), size_t(utf8.size()));
    utf8Used_ += size_t(utf8.size());
}

bool RowFetcher::fetchBlock()
{
    nextInBlock_ = 0;
    rowsInBlock_ = 0;
    if (finished_ || !statement_.fetch()) {
        finished_ = true;
        return false;
    }
    if (plan_.mode == FetchMode::RowByRow)
        rowsInBlock_ = 1;
    return true;
}

void RowFetcher::readWhole(int column, qsizetype rowInBlock, bool& null)
{
    if (plan_.mode == FetchMode::Blocks) {
        const SQLRETURN rc = SQLSetPos(statement_.handle(), SQLSETPOSIROW(rowInBlock + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE);
        odbc::check(rc, SQL_HANDLE_STMT, statement_.handle(), "Reading a long value");
    }
    // No more UTF-16 units than the row has bytes left: none takes less than a byte.
    const std::optional<CellValue> value = statement_.text(column + 1, qsizetype(RowStore::kMostRowBytes - utf8Used_));
    if (!value)
        throw RowTooLong(row_);
    null = value->isNull();
    appendText(value->text());
}

void RowFetcher::appendCell(int column, qsizetype rowInBlock, bool& null)
{
    null = false;
    const int width = plan_.widths[size_t(column)];
    if (width == 0) {
        readWhole(column, rowInBlock, null);
        return;
    }
    const SQLLEN indicator = indicators_[size_t(column)][size_t(rowInBlock)];
    if (indicator == SQL_NULL_DATA) {
        null = true;
        return;
    }
    const char* cell = buffers_[size_t(column)].data() + size_t(rowInBlock) * strides_[size_t(column)];
    switch (plan_.forms[size_t(column)]) {
    case CellForm::Integer: {
        SQLBIGINT number;
        std::memcpy(&number, cell, sizeof number);
        appendInteger(number);
        return;
    }
    case CellForm::Ascii:
        if (indicator != SQL_NO_TOTAL && indicator >= 0 && indicator <= width) {
            appendAscii(cell, size_t(indicator));
            return;
        }
        break;
    case CellForm::Binary:
        if (indicator >= 0 && indicator <= width) {
            appendHex(cell, size_t(indicator));
            return;
        }
        break;
    case CellForm::WideText: {
        const qsizetype chars = qsizetype(indicator / SQLLEN(sizeof(SQLWCHAR)));
        if (indicator >= 0 && chars <= width) {
            appendText(reinterpret_cast<const SQLWCHAR*>(cell), chars);
            return;
        }
        break;
    }
    }
    if (!plan_.rereadsLongValues)
        throw DbError(QStringLiteral("A value of column %1 is longer than the column's declared size and cannot be "
                                     "read in full.")
                          .arg(column + 1),
                      QStringLiteral("01004"));
    readWhole(column, rowInBlock, null);
}

void RowFetcher::takeRow(RowStore& store, qsizetype rowInBlock)
{
    utf8Used_ = 0;
    row_ = store.rowCount();
    for (int c = 0; c < columns_; ++c) {
        starts_[size_t(c)] = utf8Used_;
        bool null = false;
        appendCell(c, rowInBlock, null);
        if (utf8Used_ > RowStore::kMostRowBytes)
            throw RowTooLong(row_); // before a cell's length is taken as an int
        nulls_[size_t(c)] = null;
        lengths_[size_t(c)] = int(utf8Used_ - starts_[size_t(c)]);
    }
    for (int c = 0; c < columns_; ++c)
        pointers_[size_t(c)] = nulls_[size_t(c)] ? nullptr : utf8_.data() + starts_[size_t(c)];
    store.appendUtf8Row(pointers_, lengths_);
}

qsizetype RowFetcher::fetch(RowStore& store, qsizetype maxRows, bool& finished)
{
    qsizetype fetched = 0;
    while (fetched < maxRows) {
        if (nextInBlock_ >= rowsInBlock_ && !fetchBlock())
            break;
        if (nextInBlock_ >= rowsInBlock_)
            continue; // an empty block: the driver had nothing this time
        const SQLULEN row = nextInBlock_++;
        if (!rowStatus_.empty()) {
            if (rowStatus_[row] == SQL_ROW_NOROW || rowStatus_[row] == SQL_ROW_DELETED)
                continue;
            if (rowStatus_[row] == SQL_ROW_ERROR)
                throw DbError(QStringLiteral("Row %1 could not be read.").arg(store.rowCount() + 1), QString());
        }
        takeRow(store, qsizetype(row));
        ++fetched;
    }
    finished = finished_ && nextInBlock_ >= rowsInBlock_;
    return fetched;
}
