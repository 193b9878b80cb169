#pragma once
// A connection to the database through ODBC, opened from a connection string.
// Closed when the last reference goes.

#include "Odbc.h"

#include <QString>
#include <QStringList>
#include <memory>

class Connection;
class DbError;
class Recordset;

// Whether a failure says the connection itself is gone (the server went
// away, the network dropped), as opposed to a refused statement.
bool IsConnectionBroken(const DbError& failure, const Connection& connection);

enum CursorLocation { kUseServer = 2, kUseClient = 3 };

inline constexpr int kLoginTimeoutSeconds = 15;

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // 3 asks for client-side cursors: results fetched whole to the client.
    void setCursorLocation(int location) { cursorLocation_ = location; }
    int cursorLocation() const { return cursorLocation_; }

    void open(const QString& connectionString);
    bool isOpen() const { return open_; }
    void close();
    // Drops a connection the server or the network broke and opens a new
    // one with the string it was first opened with.
    void reconnect();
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
    QStringList primaryKeyColumns(const QString& table);

    // A name written into SQL for this server: between square brackets with
    // "]" doubled. On SQLite, the test and demo database, a name holding
    // anything but letters, digits, spaces and underscores goes between
    // double quotes instead: SQLite cannot escape a "]" inside brackets, and
    // its ODBC driver misreads quotes, "?", ";" and "--" inside them.
    QString quoteName(const QString& name) const;
    bool isSqlite() const { return sqlite_; }

    QString dbmsName() const;
    bool inTransaction() const { return inTransaction_; }
    SQLHDBC handle() const { return dbc_; }

private:
    void endTransaction(SQLSMALLINT completion);
    void requireOpen(const char* what) const;

    QString connectionString_;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    int cursorLocation_ = kUseServer;
    bool open_ = false;
    bool inTransaction_ = false;
    bool sqlite_ = false;
};
