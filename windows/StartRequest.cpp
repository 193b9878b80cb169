/*
 * Declares the start options on a QCommandLineParser and reads them back into a StartRequest; both
 * go by the same option names, so the parser needs DescribeStartOptions before it parses.
 */
#include "StartRequest.h"

#include <QCommandLineParser>

namespace {

const QString kServer = QStringLiteral("server");
const QString kUser = QStringLiteral("user");
const QString kDatabase = QStringLiteral("database");
const QString kTable = QStringLiteral("table");
const QString kLocal = QStringLiteral("local");

// An option left off the command line gives nullopt, so its stored value is kept; one given with
// an empty value is still set.
std::optional<QString> valueOf(const QCommandLineParser& options, const QString& name)
{
    return options.isSet(name) ? std::optional(options.value(name)) : std::nullopt;
}

} // namespace

void DescribeStartOptions(QCommandLineParser& options)
{
    options.addOptions({
        {kServer, QStringLiteral("The server to log in to, with its port after a comma."), QStringLiteral("host[,port]")},
        {kUser, QStringLiteral("The user to log in as."), QStringLiteral("user")},
        {kDatabase, QStringLiteral("The database (for SQLite's driver, its file)."), QStringLiteral("database")},
        {kLocal, QStringLiteral("Tick Local Connection: the port is left out.")},
        {kTable, QStringLiteral("The table to open; without it the list of tables opens."), QStringLiteral("table")},
    });
}

StartRequest StartRequestFrom(const QCommandLineParser& options)
{
    StartRequest request;
    if (const auto server = valueOf(options, kServer)) {
        // A server name holds no comma: the first one starts the port.
        const qsizetype comma = server->indexOf(QLatin1Char(','));
        // With no comma, indexOf gives -1 and left(-1) yields the whole text: "db,5432" gives
        // server "db" and port "5432", while "db" gives server "db" and no port.
        request.server = server->left(comma);
        if (comma >= 0)
            request.port = server->mid(comma + 1);
    }
    request.user = valueOf(options, kUser);
    request.database = valueOf(options, kDatabase);
    request.local = options.isSet(kLocal);
    // A missing table option gives an empty text rather than nullopt, which isEmpty() reads as no
    // table.
    request.table = options.value(kTable);
    return request;
}
