#pragma once
// The silent connection test and the names of the database's user tables.

#include "SqlDialect.h"

#include <QList>
#include <QString>
#include <QStringList>

class Connection;
struct ConnectionFields;

// True when a connection with these fields opens; never shows anything and
// never throws.
bool CanConnect(const ConnectionFields& fields);

// The user tables of the connection's database, in the server's order: the
// catalogue's entries of type "TABLE" whose name does not hold "SYS" in any
// case. A table of the session's default schema comes without its schema.
QList<TableName> userTableNames(Connection& connection);
// The same tables as the chooser shows them.
QStringList userTables(Connection& connection);
