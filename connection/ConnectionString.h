#pragma once
// The connection fields that the login window yields, and the one way of
// turning them into a connection string.

#include "ConnectionSecurity.h"
#include "Odbc.h"

#include <QString>
#include <memory>
#include <optional>

class Connection;

struct ConnectionFields {
    QString server;
    QString user;
    QString password;
    QString database;
    QString port = QStringLiteral("1433");
    int local = 0; // the "Local Connection" box: only 1 counts
    // Asked of the driver; never part of the string BuildConnectionString shows.
    ConnectionSecurity security;
};

// One value as it goes into the string: unchanged, unless it holds ';' or
// starts with '{', which would cut the string apart; such a value is wrapped
// in braces with every '}' doubled, as ODBC defines.
QString ConnectionStringValue(const QString& value);

QString BuildConnectionString(const ConnectionFields& fields);

// A connection string with one more "key=value" option; unchanged for none.
QString WithDriverOption(const QString& connectionString, const QString& option);

// The string as it goes to the driver: the one above, except where FreeTDS
// answers to "SQL Server". Unlike the Windows driver, FreeTDS finds no
// default instance by itself, so a local server named without an instance
// is dialled on SQL Server's own port 1433; and "(local)" and "." name this
// machine, as they do for the Windows driver. A login that asks for
// encryption or a certificate check reaches FreeTDS through its section of
// the private freetds.conf (the only way FreeTDS takes a CA file), which the
// string names (Servername=) in place of the server. Every connection the
// program opens is given this string, through OpenWithFields.
QString DriverConnectionString(const ConnectionFields& fields, bool freeTds);
// The same for the driver now answering to "SQL Server".
QString DriverConnectionString(const ConnectionFields& fields);

// The host name FreeTDS dials for these fields, which is the name it checks
// the server's certificate against.
QString DialledHost(const ConnectionFields& fields);
// Where FreeTDS dials for these fields: the host, and the port or the
// instance, as DriverConnectionString's Server value gives them.
FreeTdsServer DialledServer(const ConnectionFields& fields);

// A login refused over encryption or the server's certificate, or a
// security property the driver cannot be given; said in the program's words.
class SecurityRefusal : public DbError {
public:
    using DbError::DbError;
};

// Why the driver answering to "SQL Server" cannot be given these fields at
// all; empty when it can. SQLite's driver opens the file the Database value
// names, and with none it takes the whole connection string, password and
// all, for the name of a file to make.
QString LoginProblem(const ConnectionFields& fields);

// Opens the connection with the driver's string (and the driver's option,
// when one is given), first handing the login's security to FreeTDS; a
// failure of encryption or of the certificate reaches the caller as a
// DbError in the program's words. The connection keeps the fields, so that
// it reconnects, and opens its siblings, the same way. Fields with a
// LoginProblem are refused (DbError) before the driver sees them.
void OpenWithFields(Connection& connection, const ConnectionFields& fields, const QString& driverOption = {});

// Whether the server says this connection is encrypted; nothing when it
// cannot say (SQLite, or a server that keeps it to itself).
std::optional<bool> ConnectionEncrypted(Connection& connection);

// A new connection, client-side cursors when asked, opened with the string
// above. Failures reach the caller as DbError.
std::shared_ptr<Connection> OpenConnection(const ConnectionFields& fields, bool clientCursors);
