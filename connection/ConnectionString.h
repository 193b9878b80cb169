#pragma once
// The connection fields that the login window yields, and the one way of
// turning them into a connection string.

#include <QString>
#include <memory>

class Connection;

struct ConnectionFields {
    QString server;
    QString user;
    QString password;
    QString database;
    QString port = QStringLiteral("1433");
    int local = 0; // the "Local Connection" box: only 1 counts
};

// One value as it goes into the string: unchanged, unless it holds ';' or
// starts with '{', which would cut the string apart; such a value is wrapped
// in braces with every '}' doubled, as ODBC defines.
QString ConnectionStringValue(const QString& value);

QString BuildConnectionString(const ConnectionFields& fields);

// A new connection, client-side cursors when asked, opened with the string
// above. Failures reach the caller as DbError.
std::shared_ptr<Connection> OpenConnection(const ConnectionFields& fields, bool clientCursors);
