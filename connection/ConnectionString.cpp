#include "ConnectionString.h"
#include "Connection.h"
#include "DriverRegistration.h"
#include "Odbc.h"

#include <QFile>
#include <QFileInfo>

QString ConnectionStringValue(const QString& value)
{
    if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('{')))
        return value;
    QString escaped = value;
    escaped.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

QString WithDriverOption(const QString& connectionString, const QString& option)
{
    if (option.isEmpty())
        return connectionString;
    QString text = connectionString;
    if (!text.isEmpty() && !text.endsWith(QLatin1Char(';')))
        text += QLatin1Char(';');
    return text + option + QLatin1Char(';');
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

namespace {

QString localDriverString(const ConnectionFields& fields)
{
    if (fields.local != 1)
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

QString newLogLines(const QString& path, qint64 from)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(std::min(from, file.size())))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

// FreeTDS 1.3 checks the certificate against the host it dials and takes no
// other name for it.
void refuseOtherCertificateHost(const ConnectionFields& fields)
{
    const ConnectionSecurity& s = fields.security;
    if (s.check == CertificateCheck::Off || s.certificateHost.isEmpty()
        || s.certificateHost.compare(DialledHost(fields), Qt::CaseInsensitive) == 0)
        return;
    throw SecurityRefusal(QStringLiteral("The certificate's host name \"%1\" differs from the server's \"%2\", and FreeTDS "
                                  "checks the certificate against the name it dials: type \"%1\" as the server "
                                  "(an alias in /etc/hosts can lead it to the same address).")
                              .arg(s.certificateHost, DialledHost(fields)),
                          QString());
}

} // namespace

QString DriverConnectionString(const ConnectionFields& fields, bool freeTds)
{
    if (!freeTds)
        return BuildConnectionString(fields);
    QString s = localDriverString(fields);
    if (fields.security.encryption == Encryption::Required)
        s += QStringLiteral("Encryption=require;");
    return s;
}

QString DriverConnectionString(const ConnectionFields& fields)
{
    return DriverConnectionString(fields, FreeTdsAnswersAsSqlServer());
}

QString DialledHost(const ConnectionFields& fields)
{
    const QString host = fields.server.section(QLatin1Char('\\'), 0, 0).section(QLatin1Char(','), 0, 0);
    const bool thisMachine = host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0 || host == QLatin1String(".");
    return fields.local == 1 && thisMachine ? QStringLiteral("localhost") : host;
}

void OpenWithFields(Connection& connection, const ConnectionFields& fields)
{
    const bool freeTds = FreeTdsAnswersAsSqlServer();
    QString driverString = DriverConnectionString(fields, freeTds);
    if (!freeTds && !fields.security.isDefault())
        throw SecurityRefusal(QStringLiteral("Encryption and the certificate check are set through FreeTDS, and the "
                                             "driver registered as \"SQL Server\" is not FreeTDS."),
                              QString());
    if (!freeTds) {
        connection.open(driverString);
        return;
    }
    refuseOtherCertificateHost(fields);
    if (fields.security.check == CertificateCheck::CaFile)
        if (const QString problem = CaFileNameProblem(fields.security.caFile); !problem.isEmpty())
            throw SecurityRefusal(problem, QString());
    const QString log = PrepareFreeTdsSecurity(fields.security);
    if (log.isEmpty()) {
        connection.open(driverString);
        return;
    }
    // Error lines only: the log then holds why a handshake failed and
    // nothing of the login itself.
    driverString += QStringLiteral("DumpFile=") + ConnectionStringValue(log) + QStringLiteral(";DebugFlags=0x4;");
    const qint64 before = QFileInfo(log).size();
    try {
        connection.open(driverString);
    } catch (const DbError& e) {
        const QString mapped = TlsFailureMessage(e.description(), newLogLines(log, before), fields.security, DialledHost(fields));
        if (mapped.isEmpty())
            throw;
        throw SecurityRefusal(mapped, e.sqlState());
    }
}

std::shared_ptr<Connection> OpenConnection(const ConnectionFields& fields, bool clientCursors)
{
    auto connection = std::make_shared<Connection>();
    if (clientCursors)
        connection->setCursorLocation(CursorLocation::Client);
    OpenWithFields(*connection, fields);
    return connection;
}
