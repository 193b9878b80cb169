/*
 * Builds the ODBC connection string from the login fields and opens connections with it.
 * OpenWithFields is the path every connection takes: it refuses fields the driver cannot be given,
 * keeps the fields on the connection, and then either opens with the plain string or, when
 * security is asked for, vets the names, prepares the FreeTDS section and log, opens, and maps a
 * TLS failure from the new log lines. DialledServer and dialledFields apply the local-server
 * rules, and DialledServer also splits the Server value the way FreeTDS reads it.
 * ConnectionEncrypted asks the server after opening.
 */
#include "ConnectionString.h"
#include "Connection.h"
#include "DriverRegistration.h"
#include "Odbc.h"
#include "Statement.h"

#include <QFile>
#include <QFileInfo>

QString ConnectionStringValue(const QString& value)
{
    // Example: "a;b}" becomes "{a;b}}}"; a value such as "pass" goes in unchanged.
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
    // Example: "A=1" with "B=2" gives "A=1;B=2;"; an option already ending in ';' is not given a
    // second one.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char(';')))
        text += QLatin1Char(';');
    return option.endsWith(QLatin1Char(';')) ? text + option : text + option + QLatin1Char(';');
}

namespace {

// The port belongs to the Server value ("host,port"), so the two are
// wrapped together when they need it.
QString serverValue(const ConnectionFields& f)
{
    // With the Local box ticked, the port field is ignored and the server text goes in as typed;
    // otherwise e.g. "db" and "1500" give "db,1500".
    return f.local == 1 ? f.server : f.server + QLatin1Char(',') + f.port;
}

// The string with the server given as "key=value".
QString connectionString(const QString& serverOption, const ConnectionFields& f)
{
    QString s = QStringLiteral("Driver={SQL Server};") + serverOption;
    s += QStringLiteral(";Database=") + ConnectionStringValue(f.database);
    s += QStringLiteral(";Uid=") + ConnectionStringValue(f.user);
    s += QStringLiteral(";Pwd=") + ConnectionStringValue(f.password);
    s += QLatin1Char(';');
    return s;
}

} // namespace

QString BuildConnectionString(const ConnectionFields& f)
{
    return connectionString(QStringLiteral("Server=") + ConnectionStringValue(serverValue(f)), f);
}

namespace {

// The fields as FreeTDS is given them.
ConnectionFields dialledFields(const ConnectionFields& fields)
{
    // Only local logins are altered; any other login is dialled exactly as typed.
    if (fields.local != 1)
        return fields;
    ConnectionFields dialled = fields;
    const qsizetype backslash = fields.server.indexOf(QLatin1Char('\\'));
    const QString host = backslash < 0 ? fields.server : fields.server.left(backslash);
    // mid(host.size()) keeps any instance, so "(local)\SQL" becomes "localhost\SQL".
    if (host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0 || host == QLatin1String("."))
        dialled.server = QStringLiteral("localhost") + fields.server.mid(host.size());
    // An instance is found through the browser service; a port typed after
    // a comma is the user's own.
    if (backslash < 0 && !fields.server.contains(QLatin1Char(','))) {
        dialled.local = 0;
        dialled.port = QStringLiteral("1433");
    }
    return dialled;
}

QString newLogLines(const QString& path, qint64 from)
{
    QFile file(path);
    // A seek past a shortened file is clamped to its end, giving no lines; a log that cannot be
    // opened also gives none.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(std::min(from, file.size())))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

// FreeTDS 1.3 checks the certificate against the host it dials and takes no
// other name for it.
void refuseOtherCertificateHost(const ConnectionFields& fields)
{
    const ConnectionSecurity& s = fields.security;
    // Nothing is refused when there is no check, no other name, or the same name in any letter
    // case.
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
    if (fields.security.isDefault())
        return BuildConnectionString(dialledFields(fields));
    // The section holds the host, port, instance and security, so the string names it in place of
    // a Server value.
    const QString section = QString::fromLatin1(DialledServer(fields).sectionName());
    QString s = connectionString(QStringLiteral("Servername=") + section, fields);
    if (fields.security.requiresEncryption())
        s += QStringLiteral("Encryption=require;");
    return s;
}

QString DriverConnectionString(const ConnectionFields& fields)
{
    return DriverConnectionString(fields, FreeTdsAnswersAsSqlServer());
}

QString DialledHost(const ConnectionFields& fields)
{
    return DialledServer(fields).host;
}

FreeTdsServer DialledServer(const ConnectionFields& fields)
{
    // As FreeTDS reads a Server value: an instance after a backslash, else a
    // port after a comma.
    QString server = serverValue(dialledFields(fields));
    FreeTdsServer where;
    where.security = fields.security;
    // An instance wins over a port: for "h\inst,1500" the instance is "inst,1500" and no port is
    // set.
    if (const qsizetype backslash = server.indexOf(QLatin1Char('\\')); backslash >= 0) {
        where.instance = server.mid(backslash + 1);
        server.truncate(backslash);
    } else if (const qsizetype comma = server.indexOf(QLatin1Char(',')); comma >= 0) {
        // A port that does not parse to a positive number, e.g. "h,abc", is dropped, leaving
        // FreeTDS's default.
        if (const int port = server.mid(comma + 1).trimmed().toInt(); port > 0)
            where.port = QString::number(port);
        server.truncate(comma);
    }
    where.host = server;
    return where;
}

QString LoginProblem(const ConnectionFields& fields)
{
    if (fields.database.trimmed().isEmpty() && SqliteAnswersAsSqlServer())
        return QStringLiteral("Type the database file into the Database box: the driver registered as \"SQL Server\" "
                              "is SQLite's, which opens the file that box names.");
    return QString();
}

void OpenWithFields(Connection& connection, const ConnectionFields& fields, const QString& driverOption)
{
    if (const QString problem = LoginProblem(fields); !problem.isEmpty())
        throw DbError(problem, QString());
    const bool freeTds = FreeTdsAnswersAsSqlServer();
    if (!freeTds && !fields.security.isDefault())
        throw SecurityRefusal(QStringLiteral("Encryption and the certificate check are set through FreeTDS, and the "
                                             "driver registered as \"SQL Server\" is not FreeTDS."),
                              QString());
    // The fields are kept before opening, so they stay on the connection even when the open below
    // throws.
    connection.rememberFields(fields, driverOption);
    if (fields.security.isDefault()) {
        // SQLite's driver waits up to 100 s for a lock another program holds,
        // the window standing still meanwhile; a few seconds, then the user is told.
        const QString lockWait = SqliteAnswersAsSqlServer() ? QStringLiteral("Timeout=5000") : QString();
        // WithDriverOption leaves the string unchanged when lockWait is empty.
        connection.open(WithDriverOption(WithDriverOption(DriverConnectionString(fields, freeTds), driverOption), lockWait));
        return;
    }
    // These refusals all come before PrepareFreeTdsServer, so nothing is prepared for a login that
    // cannot be given to FreeTDS.
    refuseOtherCertificateHost(fields);
    if (fields.security.check == CertificateCheck::CaFile)
        if (const QString problem = CaFileNameProblem(fields.security.caFile); !problem.isEmpty())
            throw SecurityRefusal(problem, QString());
    const FreeTdsServer server = DialledServer(fields);
    if (const QString problem = FreeTdsServerProblem(server); !problem.isEmpty())
        throw SecurityRefusal(problem, QString());
    // The returned path becomes the DumpFile the driver logs to during the attempt.
    const QString log = PrepareFreeTdsServer(server);
    // Error lines only: the log then holds why a handshake failed and
    // nothing of the login itself.
    const QString driverString = WithDriverOption(DriverConnectionString(fields, true) + QStringLiteral("DumpFile=")
                                                      + ConnectionStringValue(log) + QStringLiteral(";DebugFlags=0x4;"),
                                                  driverOption);
    // The size before the attempt marks where this attempt's lines start, so older entries in the
    // log are not read.
    const qint64 before = QFileInfo(log).size();
    try {
        connection.open(driverString);
    } catch (const DbError& e) {
        const QString mapped = TlsFailureMessage(e.description(), newLogLines(log, before), fields.security,
                                                 DialledHost(fields));
        if (mapped.isEmpty())
            throw;
        // The driver's SQLSTATE is kept with the program's message.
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

std::optional<bool> ConnectionEncrypted(Connection& connection)
{
    // Only a SQL Server dialect is asked; every other kind gives no answer.
    if (connection.dialect().kind() != SqlDialect::Kind::SqlServer)
        return std::nullopt;
    // SQL Server answers the first for the session itself; a server that
    // leaves it NULL (Babelfish) may still list its connections.
    for (const QString& query :
         {QStringLiteral("SELECT CONVERT(nvarchar(10), CONNECTIONPROPERTY('encrypt_option'))"),
          QStringLiteral("SELECT CONVERT(nvarchar(10), encrypt_option) FROM sys.dm_exec_connections WHERE session_id = @@SPID")}) {
        try {
            Statement s(connection);
            s.execDirect(query);
            // No row or a NULL value moves on to the next query.
            if (!s.fetch())
                continue;
            const CellValue value = s.text(1);
            if (value.isNull())
                continue;
            // "TRUE" in any letter case means encrypted; any other text counts as not encrypted.
            return value.text().trimmed().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
        } catch (const DbError&) {
            // Not allowed to look, or no such view: the next way, or nothing.
        }
    }
    return std::nullopt;
}
