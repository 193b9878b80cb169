#pragma once
// The connection string always names the driver "SQL Server". Linux systems
// register FreeTDS as "FreeTDS", not under that name; when no driver answers
// to "SQL Server", the program points the driver manager at a private copy
// of the system's ODBC configuration that adds FreeTDS under that name. A
// driver the system (or ODBCSYSINI) already registers as "SQL Server" wins.
//
// The driver manager remembers the configuration folder from its first look
// at the environment, so the decision is made by reading the files here, and
// has to be made before the first ODBC call of the process.

#include <QProcessEnvironment>
#include <QString>

// Once per process, before the first ODBC call. Returns the configuration
// folder now in force (empty when the driver manager's default is untouched).
QString EnsureSqlServerDriver();

// The process environment with the ODBC variables as they were before
// EnsureSqlServerDriver changed them: what every program this one starts is
// given, so that none of them keeps reading a private folder that goes with
// this process (and that nobody must be able to make again under its name).
QProcessEnvironment EnvironmentForChildren();

// The driver library a configuration folder registers under a driver name
// (the "Driver" key of that section of its odbcinst.ini), or empty.
QString RegisteredDriver(const QString& configFolder, const QString& driverName);

// The configuration folder the driver manager reads: ODBCSYSINI, else /etc.
QString SystemOdbcFolder();

// The decision itself, apart from the process environment: when
// systemFolder registers no "SQL Server" and a FreeTDS driver is found,
// writes odbcinst.ini and odbc.ini into privateFolder (the system's own
// entries plus "SQL Server" as FreeTDS) and returns privateFolder; otherwise
// writes nothing and returns an empty text.
QString PrepareSqlServerDriver(const QString& systemFolder, const QString& privateFolder);

// Whether the driver answering to "SQL Server" is FreeTDS (found by the
// library its registration names).
bool FreeTdsAnswersAsSqlServer();
// Whether it is SQLite's driver (the sample's, and the tests').
bool SqliteAnswersAsSqlServer();

struct FreeTdsServer;

// Before a FreeTDS connection whose login asks more than FreeTDS's defaults:
// makes sure this run's freetds.conf holds the server's section (beside the
// sections of every such login of this run, which the connections opened
// with them still dial) and that FREETDSCONF names the file. Returns where
// FreeTDS should log its errors, so that a refused certificate can be told
// apart. Throws AppError when the file cannot be written.
QString PrepareFreeTdsServer(const FreeTdsServer& server);
