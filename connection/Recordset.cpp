#include "Recordset.h"
#include "Connection.h"
#include "RowFetcher.h"
#include "SqlDialect.h"

#include <QRegularExpression>

namespace {

// A default as the user wrote it: SQL Server keeps "((3))" and "('none')"
// for DEFAULT 3 and DEFAULT 'none'; the parentheses around the whole go.
QString DeclaredDefault(QString text)
{
    text = text.trimmed();
    while (text.size() >= 2 && text.front() == u'(' && text.back() == u')') {
        int depth = 0;
        bool quoted = false;
        qsizetype closes = -1;
        for (qsizetype i = 0; i < text.size() && closes < 0; ++i) {
            if (text[i] == u'\'')
                quoted = !quoted;
            else if (!quoted && text[i] == u'(')
                ++depth;
            else if (!quoted && text[i] == u')' && --depth == 0)
                closes = i;
        }
        if (closes != text.size() - 1)
            break;
        text = text.mid(1, text.size() - 2).trimmed();
    }
    return text;
}

} // namespace

Recordset::Recordset() = default;

Recordset::~Recordset()
{
    close();
}

void Recordset::start(std::shared_ptr<Connection> activeConnection)
{
    if (open_)
        throw DbError(QStringLiteral("Operation is not allowed when the object is open."), QString());
    if (!activeConnection || !activeConnection->isOpen())
        throw DbError(QStringLiteral("The connection cannot be used to perform this operation. It is either closed or "
                                     "invalid in this context."),
                      QString());
    connection_ = std::move(activeConnection);
    statement_ = std::make_unique<Statement>(*connection_);
}

void Recordset::open(const QString& source, std::shared_ptr<Connection> activeConnection, CursorType cursorType,
                     int timeoutSeconds)
{
    start(std::move(activeConnection));
    try {
        if (timeoutSeconds > 0)
            statement_->setQueryTimeout(timeoutSeconds);
        statement_->execDirect(source);
        columns_ = statement_->describeAll();
    } catch (...) {
        statement_.reset();
        connection_.reset();
        throw;
    }
    source_ = source;
    cursorType_ = connection_->cursorLocation() == CursorLocation::Client ? CursorType::Static : cursorType;
    rows_.reset(columnCount());
    position_ = 0;
    open_ = true;
    if (columns_.empty())
        statement_.reset(); // a statement without a result
}

qint64 RowBudget()
{
    // About a million rows: held whole they cost a few hundred megabytes.
    constexpr qint64 kDefaultRowBudget = 1000000;
    bool ok = false;
    const qint64 set = qEnvironmentVariable("TABLOOM_ROW_BUDGET").toLongLong(&ok);
    return ok && set >= 0 ? set : kDefaultRowBudget;
}

void Recordset::openTable(const TableName& table, std::shared_ptr<Connection> activeConnection)
{
    if (!activeConnection || !activeConnection->isOpen() || open_) {
        start(std::move(activeConnection)); // throws the message of any open in this state
        return;
    }
    const QString quoted = activeConnection->dialect().quoteTable(table);
    // Asked before the rows hold the connection.
    QStringList names;
    try {
        names = activeConnection->columnNames(table);
    } catch (const AppError&) {
        // a catalogue the user may not read: the result's labels stand
    }
    if (isPastBudget(table, *activeConnection, RowBudget())) {
        // Only the columns: the rows are read in windows by whoever shows them.
        open(QStringLiteral("SELECT * FROM ") + quoted + QStringLiteral(" WHERE 1 = 0;"), std::move(activeConnection),
             CursorType::Dynamic);
        takeColumnNames(names);
        table_ = table;
        keyColumnsKnown_ = false;
        fetchAll(); // no rows; reads the key and the columns the server fills
        heldAsWindows_ = true;
        return;
    }
    const QString whole = QStringLiteral("SELECT * FROM ") + quoted + QLatin1Char(';');
    if (!openInPieces(quoted, activeConnection))
        open(whole, std::move(activeConnection), CursorType::Dynamic);
    takeColumnNames(names);
    source_ = whole;
    table_ = table;
    keyColumnsKnown_ = false;
}

void Recordset::takeColumnNames(const QStringList& names)
{
    // The catalogue's names, where it lists as many columns as the result
    // has. A name that differs from the label in letter case alone keeps the
    // label's spelling: a catalogue may fold the case the table was made with.
    if (names.size() != qsizetype(columns_.size()))
        return;
    for (size_t c = 0; c < columns_.size(); ++c) {
        const QString& name = names[qsizetype(c)];
        if (!name.isEmpty() && columns_[c].name.compare(name, Qt::CaseInsensitive) != 0) {
            columns_[c].name = name;
            columns_[c].nameCut = false;
        }
    }
}

namespace {
// The first piece is a screen, at once; the others are read one to a pass of
// the grid's loading, short enough that the window stays smooth.
constexpr qint64 kFirstPieceRows = 256;
constexpr qint64 kPieceRows = 8192;

// The row number that ends the piece of `rows` rows after `after`; none when
// the rows past `after` are fewer.
std::optional<qint64> PieceEnd(Connection& connection, const QString& quotedTable, std::optional<qint64> after,
                               qint64 rows)
{
    Statement probe(connection);
    probe.execDirect(connection.dialect().pieceEndQuery(quotedTable, after, rows));
    if (!probe.fetch())
        return std::nullopt;
    const CellValue end = probe.text(1);
    if (end.isNull())
        return std::nullopt; // a view numbers no rows: it is read as one piece
    return end.text().toLongLong();
}
} // namespace

bool Recordset::openInPieces(const QString& quotedTable, const std::shared_ptr<Connection>& activeConnection)
{
    // A driver that builds the whole result before it hands over the first
    // row (SQLite's) would hold the first screen back for as long as the
    // table takes to read. Where the server numbers the rows as they are
    // stored, the table is read a range of numbers at a time instead.
    const SqlDialect& dialect = activeConnection->dialect();
    if (dialect.pieceEndQuery(quotedTable, std::nullopt, 1).isEmpty())
        return false;
    std::optional<qint64> end;
    try {
        end = PieceEnd(*activeConnection, quotedTable, std::nullopt, kFirstPieceRows);
    } catch (const AppError&) {
        return false; // a table without row numbers (WITHOUT ROWID): read whole
    }
    open(dialect.pieceQuery(quotedTable, std::nullopt, end), activeConnection, CursorType::Dynamic);
    for (const ColumnInfo& column : columns_)
        if (dialect.hidesRowNumbers(column.name)) {
            // The pieces' bounds would be that column's values: read whole.
            statement_.reset();
            connection_.reset();
            open_ = false;
            return false;
        }
    pieces_ = Pieces{quotedTable, end};
    return true;
}

bool Recordset::startNextPiece()
{
    if (!pieces_ || !pieces_->end)
        return false;
    const std::optional<qint64> after = pieces_->end;
    statement_ = std::make_unique<Statement>(*connection_);
    pieces_->end = PieceEnd(*connection_, pieces_->quotedTable, after, kPieceRows);
    statement_->execDirect(connection_->dialect().pieceQuery(pieces_->quotedTable, after, pieces_->end));
    return true;
}

bool Recordset::isPastBudget(const TableName& table, Connection& connection, qint64 rowBudget)
{
    // Where the server keeps a count of its own, one past the budget settles
    // it at once: windows serve a table of any size, so a count that is a
    // little off costs nothing there, while holding a table whole waits for
    // the exact word below. Counting over TDS costs a third of a second at a
    // million rows, all of it before the first screen.
    const SqlDialect::CatalogueQuery catalogue = connection.dialect().approximateRowCountQuery(table);
    if (!catalogue.sql.isEmpty()) {
        try {
            Statement about(connection);
            about.execute(catalogue.sql, catalogue.parameters);
            if (about.fetch() && about.text(1).text().toLongLong() > rowBudget)
                return true;
        } catch (const AppError&) {
            // a catalogue the user may not read: the count below decides
        }
    }
    // Counting stops one row past the budget, so a table of any size costs
    // no more than one the budget allows.
    Statement probe(connection);
    probe.execDirect(connection.dialect().boundedCountQuery(connection.dialect().quoteTable(table), rowBudget));
    return probe.fetch() && probe.text(1).text().toLongLong() > rowBudget;
}

void Recordset::readKeyColumns()
{
    keyColumns_ = connection_->primaryKeyColumns(table_);
    markServerFilledColumns();
    markDeclaredColumns();
    keyColumnsKnown_ = true;
}

void Recordset::markDeclaredColumns()
{
    // "decimal(10,2)": the precision and scale as declared.
    static const QRegularExpression sized(QStringLiteral("\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*\\)"));
    try {
        for (const Connection::DeclaredColumn& declared : connection_->declaredColumns(table_)) {
            const int index = fieldIndex(declared.name);
            if (index < 0)
                continue;
            ColumnInfo& column = columns_[size_t(index)];
            column.nullable = !declared.notNull;
            column.defaultText = DeclaredDefault(declared.defaultText);
            const QRegularExpressionMatch match = sized.match(declared.type);
            if (match.hasMatch()) {
                column.columnSize = match.captured(1).toULongLong();
                column.decimalDigits = SQLSMALLINT(match.captured(2).toInt());
            }
        }
    } catch (const AppError&) {
    }
}

void Recordset::markServerFilledColumns()
{
    // Without an answer the columns stay as the driver described them; a
    // write into a computed one is then refused by the server itself.
    try {
        for (const Connection::ServerFilledColumn& filled : connection_->serverFilledColumns(table_)) {
            const int index = fieldIndex(filled.name);
            if (index < 0)
                continue;
            if (filled.computed)
                columns_[size_t(index)].computed = true;
            else if (filled.rowversion)
                columns_[size_t(index)].readOnly = true;
            else
                columns_[size_t(index)].autoIncrement = true;
        }
    } catch (const AppError&) {
    }
}

const QStringList& Recordset::keyColumns()
{
    if (!keyColumnsKnown_ && open_) {
        fetchAll();
        if (!keyColumnsKnown_)
            readKeyColumns();
    }
    return keyColumns_;
}

void Recordset::openCatalogueTables(std::shared_ptr<Connection> activeConnection)
{
    start(std::move(activeConnection));
    try {
        odbc::check(SQLTablesW(statement_->handle(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_HANDLE_STMT,
                    statement_->handle(), "Reading the tables catalogue");
        columns_ = statement_->describeAll();
    } catch (...) {
        statement_.reset();
        connection_.reset();
        throw;
    }
    source_.clear();
    cursorType_ = CursorType::ForwardOnly;
    rows_.reset(columnCount());
    position_ = 0;
    open_ = true;
}

void Recordset::close()
{
    pieces_.reset();
    fetcher_.reset();
    statement_.reset();
    connection_.reset();
    columns_.clear();
    rows_.reset(0);
    table_ = TableName();
    keyColumns_.clear();
    keyColumnsKnown_ = true;
    heldAsWindows_ = false;
    open_ = false;
}

void Recordset::requireOpen() const
{
    if (!open_)
        throw DbError(QStringLiteral("Operation is not allowed when the object is closed."), QString());
}

int Recordset::fieldIndex(const QString& name) const
{
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

qsizetype Recordset::fetchMore(qsizetype maxRows)
{
    if (!statement_)
        return 0;
    try {
        qsizetype fetched = 0;
        while (statement_ && fetched < maxRows) {
            if (!fetcher_)
                fetcher_ = std::make_unique<RowFetcher>(
                    *statement_, ChooseFetchPlan(RowFetcher::getDataExtensions(connection_->handle()), columns_));
            bool finished = false;
            fetched += fetcher_->fetch(rows_, maxRows - fetched, finished);
            if (!finished)
                continue;
            fetcher_.reset();
            if (startNextPiece())
                continue;
            // All rows are here: the connection is free for writing again.
            statement_.reset();
            pieces_.reset();
            takeKeyColumnsNow();
        }
        return fetched;
    } catch (...) {
        fetcher_.reset();
        statement_.reset();
        pieces_.reset();
        throw;
    }
}

void Recordset::takeKeyColumnsNow()
{
    // Read while the user looks at the rows, so that the first write need
    // not wait for it. A failure here is reported by the write that needs
    // the key, which asks again; it is no fault of the rows read.
    if (keyColumnsKnown_)
        return;
    try {
        readKeyColumns();
    } catch (const AppError&) {
    }
}

void Recordset::fetchAll()
{
    while (statement_)
        fetchMore(4096);
}

bool Recordset::eof()
{
    requireOpen();
    if (position_ < rowCount())
        return false;
    return fetchMore(256) == 0;
}

void Recordset::moveNext()
{
    requireOpen();
    if (eof())
        throw DbError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. Requested "
                                     "operation requires a current record."),
                      QString());
    ++position_;
}

CellValue Recordset::field(int index)
{
    if (eof())
        throw DbError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. Requested "
                                     "operation requires a current record."),
                      QString());
    if (index < 0 || index >= columnCount())
        throw DbError(QStringLiteral("Item cannot be found in the collection corresponding to the requested name or "
                                     "ordinal."),
                      QString());
    return rows_.value(position_, index);
}

CellValue Recordset::field(const QString& name)
{
    return field(fieldIndex(name));
}
