#include "Connection.h"
#include "ConnectionString.h"
#include "Recordset.h"
#include "Statement.h"

#include <QList>
#include <QPair>
#include <algorithm>

Connection::Connection()
{
    odbc::check(SQLAllocHandle(SQL_HANDLE_DBC, odbc::environment(), &dbc_), SQL_HANDLE_ENV, odbc::environment(),
                "Allocating a connection");
}

Connection::~Connection()
{
    close();
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

void Connection::open(const QString& connectionString)
{
    if (open_)
        throw DbError(QStringLiteral("Operation is not allowed when the object is open."), QString());
    // A server that does not answer must not freeze the window for minutes.
    SQLSetConnectAttrW(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(kLoginTimeoutSeconds)), 0);
    // The one narrow call of the data layer, on purpose: for a driver without
    // wide entry points (SQLite's), unixODBC copies a wide connection string
    // into a buffer of one byte per character, which UTF-8 outgrows as soon
    // as a field holds a non-ASCII letter. Handed UTF-8 (the locale's
    // character set, see odbc::environment), it passes the text through, and
    // widens it itself for a wide driver such as FreeTDS.
    QByteArray utf8 = connectionString.toUtf8();
    const SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(utf8.data()), SQL_NTS, nullptr, 0,
                                          nullptr, SQL_DRIVER_NOPROMPT);
    odbc::check(rc, SQL_HANDLE_DBC, dbc_, "Connecting");
    connectionString_ = connectionString;
    open_ = true;
    dialect_ = SqlDialect::forDbms(dbmsName());
}

void Connection::close()
{
    if (!open_)
        return;
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLDisconnect(dbc_);
    open_ = false;
}

void Connection::rememberFields(const ConnectionFields& fields, const QString& driverOption)
{
    fields_ = std::make_shared<const ConnectionFields>(fields);
    driverOption_ = driverOption;
}

std::shared_ptr<Connection> Connection::openAnother(const QString& driverOption) const
{
    return recipe().openAnother(driverOption);
}

ConnectionRecipe Connection::recipe() const
{
    return {open_, connectionString_, fields_, driverOption_, cursorLocation_, dialect_};
}

std::shared_ptr<Connection> ConnectionRecipe::openAnother(const QString& option) const
{
    if (!open)
        throw DbError(QStringLiteral("Operation is not allowed when the object is closed."), QString());
    auto other = std::make_shared<Connection>();
    other->setCursorLocation(cursorLocation);
    QString options = WithDriverOption(driverOption, option);
    if (dialect)
        options = WithDriverOption(options, dialect->anotherConnectionOption());
    if (fields)
        OpenWithFields(*other, *fields, options);
    else
        other->open(WithDriverOption(connectionString, options));
    return other;
}

void Connection::reconnect()
{
    // The old session is gone with whatever it had begun; nothing of it
    // can be committed or rolled back any more.
    SQLDisconnect(dbc_);
    open_ = false;
    if (inTransaction_) {
        inTransaction_ = false;
        SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    }
    if (fields_) {
        const auto fields = fields_; // OpenWithFields remembers them again
        OpenWithFields(*this, *fields, QString(driverOption_));
    } else {
        open(connectionString_);
    }
}

bool Connection::isDead() const
{
    SQLUINTEGER dead = SQL_CD_FALSE;
    return open_ && SQL_SUCCEEDED(SQLGetConnectAttrW(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))
        && dead == SQL_CD_TRUE;
}

bool IsConnectionBroken(const DbError& failure, const Connection& connection)
{
    // Class 08 is ODBC's "connection exception"; FreeTDS reports a dead
    // socket met in the middle of a call in its own words, under HY000, or
    // only as the call that failed ("Could not change transaction status"),
    // leaving the connection marked dead.
    return connection.isDead() || failure.sqlState().startsWith(QLatin1String("08"))
        || failure.description().contains(QLatin1String("write to the server failed"), Qt::CaseInsensitive)
        || failure.description().contains(QLatin1String("read from the server failed"), Qt::CaseInsensitive);
}

void Connection::requireOpen() const
{
    if (!open_)
        throw DbError(QStringLiteral("Operation is not allowed when the object is closed."), QString());
}

void Connection::execute(const QString& statement)
{
    requireOpen();
    Statement s(*this);
    s.execDirect(statement);
}

std::unique_ptr<Recordset> Connection::openSchemaTables()
{
    requireOpen();
    auto rs = std::make_unique<Recordset>();
    rs->openCatalogueTables(shared_from_this());
    return rs;
}

void Connection::beginTransaction()
{
    requireOpen();
    odbc::check(SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                SQL_HANDLE_DBC, dbc_, "Starting a transaction");
    inTransaction_ = true;
}

void Connection::endTransaction(SQLSMALLINT completion)
{
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, completion);
    inTransaction_ = false;
    SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    odbc::check(rc, SQL_HANDLE_DBC, dbc_, completion == SQL_COMMIT ? "Commit" : "Rollback");
}

void Connection::commit()
{
    endTransaction(SQL_COMMIT);
}

void Connection::rollback()
{
    endTransaction(SQL_ROLLBACK);
}

QString Connection::dbmsName() const
{
    SQLWCHAR name[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc_, SQL_DBMS_NAME, name, sizeof name, &length)))
        return QString();
    return odbc::fromSqlTerminated(name, length / SQLSMALLINT(sizeof(SQLWCHAR)), qsizetype(std::size(name)));
}

QString Connection::defaultSchema()
{
    requireOpen();
    const QString query = dialect().defaultSchemaQuery();
    if (query.isEmpty())
        return QString();
    Statement s(*this);
    s.execDirect(query);
    return s.fetch() ? s.text(1).text() : QString();
}

QStringList Connection::primaryKeyColumns(const TableName& table)
{
    requireOpen();
    const QString schema = table.schema.isEmpty() ? defaultSchema() : table.schema;
    Statement s(*this);
    odbc::check(SQLPrimaryKeysW(s.handle(), nullptr, 0, schema.isEmpty() ? nullptr : odbc::sqlText(schema),
                                schema.isEmpty() ? 0 : SQL_NTS, odbc::sqlText(table.name), SQL_NTS),
                SQL_HANDLE_STMT, s.handle(), "Reading the primary key");
    // COLUMN_NAME is column 4, KEY_SEQ column 5.
    QList<QPair<int, QString>> parts;
    while (s.fetch())
        parts.append({s.text(5).text().toInt(), s.text(4).text()});
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList names;
    for (const auto& part : parts)
        names << part.second;
    return names;
}

std::vector<Connection::ServerFilledColumn> Connection::serverFilledColumns(const TableName& table)
{
    requireOpen();
    const SqlDialect::CatalogueQuery query = dialect().serverFilledColumnsQuery(table);
    Statement s(*this);
    s.execute(query.sql, query.parameters);
    std::vector<ServerFilledColumn> columns;
    while (s.fetch())
        columns.push_back({s.text(1).text(), s.text(2).text() == QLatin1String("1"),
                           s.text(2).text() == QLatin1String("2")});
    return columns;
}

std::vector<Connection::DeclaredColumn> Connection::declaredColumns(const TableName& table)
{
    requireOpen();
    const SqlDialect::CatalogueQuery query = dialect().declaredColumnsQuery(table);
    std::vector<DeclaredColumn> columns;
    if (query.sql.isEmpty())
        return columns;
    Statement s(*this);
    s.execute(query.sql, query.parameters);
    while (s.fetch())
        columns.push_back({s.text(1).text(), s.text(2).text(), s.text(3).text() == QLatin1String("1"), s.text(4).text()});
    return columns;
}

QStringList Connection::columnNames(const TableName& table)
{
    requireOpen();
    const SqlDialect::CatalogueQuery query = dialect().columnNamesQuery(table);
    Statement s(*this);
    s.execute(query.sql, query.parameters);
    QStringList names;
    while (s.fetch())
        names << s.text(1).text();
    return names;
}

const SqlDialect& Connection::dialect() const
{
    // Before the connection opens nothing is known of the server; the
    // statements built then are SQL Server's.
    static const SqlServerDialect beforeOpening;
    if (dialect_)
        return *dialect_;
    return beforeOpening;
}
