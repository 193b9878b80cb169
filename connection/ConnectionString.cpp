#include "ConnectionString.h"
#include "Connection.h"
#include "DriverRegistration.h"

QString ConnectionStringValue(const QString& value)
{
    if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('{')))
        return value;
    QString escaped = value;
    escaped.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

QString BuildConnectionString(const ConnectionFields& f)
{
    // The port belongs to the Server value ("host,port"), so the two are
    // wrapped together when they need it.
    const QString server = f.local == 1 ? f.server : f.server + QLatin1Char(',') + f.port;
    QString s = QStringLiteral("Driver={SQL Server};Server=") + ConnectionStringValue(server);
    s += QStringLiteral(";Database=") + ConnectionStringValue(f.database);
    s += QStringLiteral(";Uid=") + ConnectionStringValue(f.user);
    s += QStringLiteral(";Pwd=") + ConnectionStringValue(f.password);
    s += QLatin1Char(';');
    return s;
}

QString DriverConnectionString(const ConnectionFields& fields, bool freeTds)
{
    if (!freeTds || fields.local != 1)
        return BuildConnectionString(fields);
    ConnectionFields dialled = fields;
    const qsizetype backslash = fields.server.indexOf(QLatin1Char('\\'));
    const QString host = backslash < 0 ? fields.server : fields.server.left(backslash);
    if (host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0 || host == QLatin1String("."))
        dialled.server = QStringLiteral("localhost") + fields.server.mid(host.size());
    // An instance is found through the browser service; a port typed after
    // a comma is the user's own.
    if (backslash < 0 && !fields.server.contains(QLatin1Char(','))) {
        dialled.local = 0;
        dialled.port = QStringLiteral("1433");
    }
    return BuildConnectionString(dialled);
}

QString DriverConnectionString(const ConnectionFields& fields)
{
    return DriverConnectionString(fields, fields.local == 1 && FreeTdsAnswersAsSqlServer());
}

std::shared_ptr<Connection> OpenConnection(const ConnectionFields& fields, bool clientCursors)
{
    auto connection = std::make_shared<Connection>();
    if (clientCursors)
        connection->setCursorLocation(CursorLocation::Client);
    connection->open(DriverConnectionString(fields));
    return connection;
}
