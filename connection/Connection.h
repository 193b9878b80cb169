#pragma once
// A connection to the database through ODBC, opened from a connection string.
// Closed when the last reference goes.

#include "Odbc.h"
#include "SqlDialect.h"

#include <QString>
#include <QStringList>
#include <memory>

class Connection;
class DbError;
struct ConnectionFields;
class Recordset;

// Whether a failure says the connection itself is gone (the server went
// away, the network dropped), as opposed to a refused statement.
bool IsConnectionBroken(const DbError& failure, const Connection& connection);

// Where a result is held: Client fetches it whole to the client.
enum class CursorLocation { Server = 2, Client = 3 };

inline constexpr int kLoginTimeoutSeconds = 15;

// How a connection was opened, copied off it on its own thread: another
// thread opens siblings from this, never from the connection itself, which
// its thread may reconnect (replacing its string and dialect) meanwhile.
struct ConnectionRecipe {
    bool open = false;
    QString connectionString;
    std::shared_ptr<const ConnectionFields> fields;
    QString driverOption;
    CursorLocation cursorLocation = CursorLocation::Server;
    std::shared_ptr<const SqlDialect> dialect;

    // A new connection opened the same way, with the driver's option added
    // when one is given (Connection::openAnother).
    std::shared_ptr<Connection> openAnother(const QString& driverOption = {}) const;
    // What openAnother needs, for opening siblings on another thread.
    ConnectionRecipe recipe() const;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setCursorLocation(CursorLocation location) { cursorLocation_ = location; }
    CursorLocation cursorLocation() const { return cursorLocation_; }

    void open(const QString& connectionString);
    bool isOpen() const { return open_; }
    void close();
    // Drops a connection the server or the network broke and opens a new
    // one the way it was first opened.
    void reconnect();
    // A second connection to the same database, for reads that run beside
    // this one's (FreeTDS allows one active result per connection), opened
    // the same way, with the driver's option added when one is given.
    std::shared_ptr<Connection> openAnother(const QString& driverOption = {}) const;
    // What openAnother needs, for opening siblings on another thread.
    ConnectionRecipe recipe() const;
    // Opened from the login's fields (OpenWithFields, which says so): the
    // connection is opened again, and its siblings are, through them, so
    // that each has the login's encryption and certificate check.
    void rememberFields(const ConnectionFields& fields, const QString& driverOption);
    // The login's fields it was opened from; null when opened otherwise.
    const ConnectionFields* fields() const { return fields_.get(); }
    // Whether the driver knows the connection to be gone (a closed socket).
    bool isDead() const;

    // Runs one statement at once; a rejected statement throws the server's message.
    void execute(const QString& statement);

    // The tables catalogue: one row per table, with TABLE_TYPE and TABLE_NAME.
    std::unique_ptr<Recordset> openSchemaTables();

    // Transactions for the row writer: autocommit off until commit or rollback.
    void beginTransaction();
    void commit();
    void rollback();

    // The primary key columns of a table, in key order; empty when it has none.
    // Asked before any result is open on the connection (FreeTDS allows one).
    // A table without a schema is looked up in the session's default one, so
    // that a namesake in another schema lends it no key.
    QStringList primaryKeyColumns(const TableName& table);
    // The table's computed, identity and rowversion columns, as the
    // catalogue has them.
    struct ServerFilledColumn {
        QString name;
        bool computed = false;   // else an identity, or:
        bool rowversion = false; // stamped by the server at every write
    };
    std::vector<ServerFilledColumn> serverFilledColumns(const TableName& table);
    // The table's columns as declared (SqlDialect::declaredColumnsQuery);
    // none where the driver's description needs no correcting.
    struct DeclaredColumn {
        QString name;
        QString type;
        bool notNull = false;
        QString defaultText; // empty: none declared
    };
    std::vector<DeclaredColumn> declaredColumns(const TableName& table);
    // The names of the table's columns in the order "SELECT *" gives them.
    QStringList columnNames(const TableName& table);
    // The schema unqualified names resolve to; empty where the server has none.
    QString defaultSchema();

    // What this kind of server needs said its own way; known once open.
    const SqlDialect& dialect() const;

    QString dbmsName() const;
    bool inTransaction() const { return inTransaction_; }
    SQLHDBC handle() const { return dbc_; }

private:
    void endTransaction(SQLSMALLINT completion);
    void requireOpen() const;

    QString connectionString_;
    std::shared_ptr<const ConnectionFields> fields_;
    QString driverOption_;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    CursorLocation cursorLocation_ = CursorLocation::Server;
    bool open_ = false;
    bool inTransaction_ = false;
    std::shared_ptr<const SqlDialect> dialect_; // shared with recipes taken
};
