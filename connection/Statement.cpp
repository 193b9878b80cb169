#include "Statement.h"
#include "Connection.h"
#include "HexText.h"

#include <QStringList>
#include <limits>

Statement::Statement(Connection& connection)
{
    odbc::check(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &stmt_), SQL_HANDLE_DBC, connection.handle(),
                "Allocating a statement");
}

Statement::~Statement()
{
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

void Statement::fail(const char* what)
{
    odbc::throwDiagnostics(SQL_HANDLE_STMT, stmt_, QString::fromLatin1(what) + QStringLiteral(" failed"));
}

void Statement::execDirect(const QString& sql)
{
    binaryColumns_.clear();
    const SQLRETURN rc = SQLExecDirectW(stmt_, odbc::sqlText(sql), SQL_NTS);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        fail("Executing the statement");
}

namespace {

// A binary parameter as SQL_C_BINARY bytes; bytes must stay put until SQLExecute is done.
SQLRETURN bindBytes(SQLHSTMT stmt, int marker, const CellValue& value, QByteArray& bytes, SQLLEN& length)
{
    if (!value.isNull()) {
        const std::optional<QByteArray> decoded = BytesOfHex(value.text());
        if (!decoded)
            throw AppError(QStringLiteral("\"%1\" is not a binary value: type pairs of hexadecimal digits.")
                               .arg(value.text().left(40)));
        bytes = *decoded;
    }
    length = value.isNull() ? SQL_NULL_DATA : SQLLEN(bytes.size());
    // Past 8,000 bytes only varbinary(max) holds it, which drivers call long.
    const SQLSMALLINT sqlType = bytes.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
    return SQLBindParameter(stmt, SQLUSMALLINT(marker), SQL_PARAM_INPUT, SQL_C_BINARY, sqlType,
                            SQLULEN(std::max<qsizetype>(1, bytes.size())), 0, bytes.data(), SQLLEN(bytes.size()),
                            &length);
}

} // namespace

void Statement::execute(const QString& sql, const Parameters& parameters)
{
    binaryColumns_.clear();
    if (!SQL_SUCCEEDED(SQLPrepareW(stmt_, odbc::sqlText(sql), SQL_NTS)))
        fail("Preparing the statement");
    // The texts, bytes and their lengths must stay put until SQLExecute is done.
    std::vector<SQLLEN> lengths(size_t(parameters.size()));
    std::vector<QByteArray> bytes(size_t(parameters.size()));
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const CellValue& value = parameters[i];
        if (parameters.isBinary(i)) {
            if (!SQL_SUCCEEDED(bindBytes(stmt_, int(i + 1), value, bytes[size_t(i)], lengths[size_t(i)])))
                fail("Binding a value");
            continue;
        }
        const SQLULEN chars = SQLULEN(std::max<qsizetype>(1, value.text().size()));
        lengths[size_t(i)] = value.isNull() ? SQL_NULL_DATA : SQLLEN(value.text().size() * sizeof(SQLWCHAR));
        const SQLSMALLINT sqlType = chars > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        // The buffer length is the text's size in bytes, also for a NULL
        // (whose indicator says SQL_NULL_DATA): a negative one is refused.
        const SQLLEN bufferBytes = value.isNull() ? 0 : lengths[size_t(i)];
        const SQLRETURN rc = SQLBindParameter(stmt_, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, sqlType, chars, 0,
                                              odbc::sqlText(value.text()), bufferBytes, &lengths[size_t(i)]);
        if (!SQL_SUCCEEDED(rc))
            fail("Binding a value");
    }
    const SQLRETURN rc = SQLExecute(stmt_);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        fail("Executing the statement");
}

SQLLEN Statement::rowCount()
{
    SQLLEN count = -1;
    if (!SQL_SUCCEEDED(SQLRowCount(stmt_, &count)))
        fail("Counting the rows");
    return count;
}

int Statement::columnCount()
{
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt_, &count)))
        fail("Reading the columns");
    return count;
}

namespace {

// SQLSMALLINT bounds every buffer length of the describing calls.
constexpr SQLLEN kLongestName = 32767;

// A text the driver copies into a buffer of ours, asked for again with more
// room while the answer fills the buffer: SQLite sets no limit on a name,
// and a driver that cannot say the whole length fills the buffer to the
// brim. `ask` fills a buffer of so many characters and returns the length
// the driver gave, in characters, or -1 when it failed. cut: whether the
// text may still be short.
template <class Ask>
QString wholeText(Ask ask, bool& cut)
{
    std::vector<SQLWCHAR> buffer(512);
    SQLLEN length = 0;
    for (;;) {
        buffer.front() = 0;
        length = ask(buffer.data(), SQLLEN(buffer.size()));
        if (length < 0)
            return QString();
        cut = length >= SQLLEN(buffer.size()) - 1;
        if (!cut || SQLLEN(buffer.size()) >= kLongestName)
            break;
        buffer.resize(size_t(std::clamp(length + 1, SQLLEN(buffer.size()) * 2, kLongestName)));
    }
    return odbc::fromSqlTerminated(buffer.data(), length, qsizetype(buffer.size()));
}

QString stringAttribute(SQLHSTMT stmt, int column, SQLUSMALLINT field)
{
    bool cut = false;
    return wholeText(
        [&](SQLWCHAR* text, SQLLEN chars) -> SQLLEN {
            SQLSMALLINT bytes = 0;
            const SQLSMALLINT room = SQLSMALLINT(std::min<SQLLEN>(chars * SQLLEN(sizeof(SQLWCHAR)), kLongestName));
            if (!SQL_SUCCEEDED(SQLColAttributeW(stmt, SQLUSMALLINT(column), field, text, room, &bytes, nullptr)))
                return -1;
            return std::max<SQLLEN>(bytes, 0) / SQLLEN(sizeof(SQLWCHAR));
        },
        cut);
}

SQLLEN numericAttribute(SQLHSTMT stmt, int column, SQLUSMALLINT field)
{
    SQLLEN value = 0;
    if (!SQL_SUCCEEDED(SQLColAttributeW(stmt, SQLUSMALLINT(column), field, nullptr, 0, nullptr, &value)))
        return 0;
    return value;
}
} // namespace

ColumnInfo Statement::describe(int column)
{
    ColumnInfo info;
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    bool failed = false;
    info.name = wholeText(
        [&](SQLWCHAR* name, SQLLEN chars) -> SQLLEN {
            SQLSMALLINT length = 0;
            failed = !SQL_SUCCEEDED(SQLDescribeColW(stmt_, SQLUSMALLINT(column), name, SQLSMALLINT(chars), &length,
                                                    &info.sqlType, &info.columnSize, &info.decimalDigits, &nullable));
            return failed ? -1 : std::max<SQLLEN>(length, 0);
        },
        info.nameCut);
    if (failed)
        fail("Describing a column");
    info.nullable = nullable != SQL_NO_NULLS;
    info.typeName = stringAttribute(stmt_, column, SQL_DESC_TYPE_NAME);
    info.baseTable = stringAttribute(stmt_, column, SQL_DESC_BASE_TABLE_NAME);
    info.autoIncrement = numericAttribute(stmt_, column, SQL_DESC_AUTO_UNIQUE_VALUE) == SQL_TRUE;
    info.readOnly = numericAttribute(stmt_, column, SQL_DESC_UPDATABLE) == SQL_ATTR_READONLY;
    info.displaySize = numericAttribute(stmt_, column, SQL_DESC_DISPLAY_SIZE);
    const QString type = info.typeName.toLower();
    if (type == QLatin1String("timestamp") && info.sqlType == SQL_BINARY)
        info.readOnly = true; // SQL Server's rowversion
    return info;
}

std::vector<ColumnInfo> Statement::describeAll()
{
    std::vector<ColumnInfo> columns;
    const int count = columnCount();
    columns.reserve(size_t(count));
    for (int c = 1; c <= count; ++c)
        columns.push_back(describe(c));
    return columns;
}

bool Statement::fetch()
{
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA)
        return false;
    if (!SQL_SUCCEEDED(rc))
        fail("Fetching a row");
    return true;
}

CellValue Statement::text(int column)
{
    return *text(column, std::numeric_limits<qsizetype>::max());
}

namespace {
// A long value comes in pieces of at most this many characters, however
// long the driver says it is: a length it gets wrong costs no more memory.
constexpr size_t kLargestPiece = size_t(1) << 24;
} // namespace

bool Statement::isBinaryColumn(int column)
{
    if (binaryColumns_.size() <= size_t(column))
        binaryColumns_.resize(size_t(column) + 1, -1);
    signed char& binary = binaryColumns_[size_t(column)];
    if (binary < 0) {
        // As SQLDescribeCol says: SQLite's driver answers SQL_DESC_CONCISE_TYPE otherwise.
        SQLSMALLINT sqlType = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0, nullable = 0, nameLength = 0;
        SQLWCHAR name[1];
        const SQLRETURN rc = SQLDescribeColW(stmt_, SQLUSMALLINT(column), name, 1, &nameLength, &sqlType, &size,
                                             &digits, &nullable);
        binary = SQL_SUCCEEDED(rc) && IsBinarySqlType(sqlType) ? 1 : 0;
    }
    return binary == 1;
}

std::optional<CellValue> Statement::hexText(int column, qsizetype mostUnits)
{
    QByteArray bytes;
    std::vector<char> piece(size_t(1) << 16);
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt_, SQLUSMALLINT(column), SQL_C_BINARY, piece.data(), SQLLEN(piece.size()),
                                        &indicator);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            fail("Reading a value");
        if (indicator == SQL_NULL_DATA)
            return CellValue::Null();
        const bool truncated = rc == SQL_SUCCESS_WITH_INFO && (indicator < 0 || indicator > SQLLEN(piece.size()));
        const qsizetype got = truncated ? qsizetype(piece.size()) : qsizetype(std::min<SQLLEN>(indicator, SQLLEN(piece.size())));
        const qsizetype left = indicator >= 0 ? qsizetype(indicator) : got;
        if (2 + 2 * (bytes.size() + left) > mostUnits)
            return std::nullopt; // refused before any of the rest is read
        bytes.append(piece.data(), got);
        if (!truncated)
            break;
        if (indicator > SQLLEN(piece.size()) && piece.size() < kLargestPiece)
            piece.resize(std::min(size_t(indicator), kLargestPiece));
    }
    return CellValue(HexText(bytes));
}

std::optional<CellValue> Statement::text(int column, qsizetype mostUnits)
{
    if (isBinaryColumn(column))
        return hexText(column, mostUnits);
    if (buffer_.empty())
        buffer_.resize(4096);
    QString result;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt_, SQLUSMALLINT(column), SQL_C_WCHAR, buffer_.data(),
                                        SQLLEN(buffer_.size() * sizeof(SQLWCHAR)), &indicator);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc))
            fail("Reading a value");
        if (indicator == SQL_NULL_DATA)
            return CellValue::Null();
        const qsizetype capacity = qsizetype(buffer_.size()) - 1; // room for the terminating NUL
        // What is left of the value from this piece on, as the driver says; -1 when it does not say.
        const qsizetype left = indicator >= 0 ? qsizetype(indicator / SQLLEN(sizeof(SQLWCHAR))) : -1;
        const bool truncated = rc == SQL_SUCCESS_WITH_INFO && (left < 0 || left > capacity);
        if (left > mostUnits - result.size())
            return std::nullopt; // refused before any of the rest is read
        // Never past the buffer, whatever length came with it; a value said
        // to be whole but longer than the buffer ends where the driver ended it.
        const bool lengthUnsure = !truncated && (left < 0 || left > capacity);
        const QString text = truncated  ? odbc::fromSql(buffer_.data(), capacity)
            : lengthUnsure              ? odbc::fromSqlTerminated(buffer_.data(), capacity, capacity + 1)
                                        : odbc::fromSql(buffer_.data(), left);
        if (text.size() > mostUnits - result.size())
            return std::nullopt;
        result += text;
        if (!truncated)
            break;
        if (left > capacity && buffer_.size() < kLargestPiece)
            buffer_.resize(std::min(size_t(left) + 1, kLargestPiece));
    }
    return CellValue(result);
}

bool Statement::moreResults()
{
    binaryColumns_.clear();
    const SQLRETURN rc = SQLMoreResults(stmt_);
    if (rc == SQL_NO_DATA)
        return false;
    if (!SQL_SUCCEEDED(rc))
        fail("Reading the next result");
    return true;
}

void Statement::setQueryTimeout(int seconds)
{
    // A driver that cannot time statements out simply waits; nothing to report.
    SQLSetStmtAttrW(stmt_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(seconds)), 0);
}

bool Statement::driverTakesParameterArrays(Connection& connection)
{
    // Asked by trying: SQLite's driver takes arrays yet leaves the question
    // of how it counts their rows (SQL_PARAM_ARRAY_ROW_COUNTS) unanswered; a
    // driver without them refuses the size or changes it back to one.
    Statement probe(connection);
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(probe.stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(2)), 0)))
        return false;
    SQLULEN size = 0;
    return SQL_SUCCEEDED(SQLGetStmtAttr(probe.stmt_, SQL_ATTR_PARAMSET_SIZE, &size, 0, nullptr)) && size == 2;
}

void Statement::executeArray(const QString& sql, int columns, qsizetype rows, const ArrayCell& cell)
{
    refusedRow_ = -1;
    if (!SQL_SUCCEEDED(SQLPrepareW(stmt_, odbc::sqlText(sql), SQL_NTS)))
        fail("Preparing the statement");
    // Column-wise arrays, each as wide as its longest value: the texts and
    // lengths must stay put until SQLExecute is done.
    auto texts = std::vector<std::vector<SQLWCHAR>>(size_t(columns));
    std::vector<std::vector<SQLLEN>> lengths(size_t(columns), std::vector<SQLLEN>(size_t(rows), 0));
    for (int c = 0; c < columns; ++c) {
        qsizetype width = 1;
        for (qsizetype r = 0; r < rows; ++r)
            width = std::max(width, cell(r, c).text().size());
        texts[size_t(c)].assign(size_t(width * rows), 0);
        for (qsizetype r = 0; r < rows; ++r) {
            const CellValue& value = cell(r, c);
            const qsizetype size = value.text().size();
            std::copy_n(value.text().utf16(), size, texts[size_t(c)].data() + r * width);
            lengths[size_t(c)][size_t(r)] = value.isNull() ? SQL_NULL_DATA : SQLLEN(size * sizeof(SQLWCHAR));
        }
        const SQLSMALLINT sqlType = width > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        if (!SQL_SUCCEEDED(SQLBindParameter(stmt_, SQLUSMALLINT(c + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, sqlType,
                                            SQLULEN(width), 0, texts[size_t(c)].data(),
                                            SQLLEN(width * sizeof(SQLWCHAR)), lengths[size_t(c)].data())))
            fail("Binding a value");
    }
    // A status the driver never writes stays this, which no driver uses.
    constexpr SQLUSMALLINT kUnwritten = 0xFFFF;
    std::vector<SQLUSMALLINT> status(size_t(rows), kUnwritten);
    SQLULEN processed = 0;
    SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(rows)), 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
    SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    auto unbind = [this] {
        SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
        SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
        SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
        SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    };
    const SQLRETURN rc = SQLExecute(stmt_);
    bool refused = !SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA;
    for (qsizetype r = 0; r < rows && r < qsizetype(processed); ++r) {
        if (status[size_t(r)] == SQL_PARAM_ERROR) {
            refusedRow_ = r;
            refused = true;
            break;
        }
    }
    if (refused) {
        QString state;
        // A driver that goes on past a refused set (FreeTDS) says why for
        // each one: a reason every row shares is said once.
        QStringList lines = odbc::diagnostics(SQL_HANDLE_STMT, stmt_, &state).split(QLatin1Char('\n'));
        lines.removeDuplicates();
        const QString message = lines.join(QLatin1Char('\n'));
        unbind();
        throw DbError(message.isEmpty() ? QStringLiteral("Executing the statement failed") : message, state);
    }
    unbind();
}
