#include "ConnectionString.h"
#include "Connection.h"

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

std::shared_ptr<Connection> OpenConnection(const ConnectionFields& fields, bool clientCursors)
{
    auto connection = std::make_shared<Connection>();
    if (clientCursors)
        connection->setCursorLocation(CursorLocation::Client);
    connection->open(BuildConnectionString(fields));
    return connection;
}
