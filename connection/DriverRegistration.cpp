#include "DriverRegistration.h"
#include "OdbcFolder.h"
#include "Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <memory>
#include <optional>

#include "ConnectionSecurity.h"

namespace {

const QString kSqlServer = QStringLiteral("SQL Server");
const QString kFreeTdsLibrary = QStringLiteral("libtdsodbc.so");

// Where Debian and its neighbours put ODBC drivers; a driver registered by a
// bare file name ("libtdsodbc.so", as Debian's tdsodbc does) is found here.
const QStringList kDriverFolders = {
    QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc"), QStringLiteral("/usr/lib/aarch64-linux-gnu/odbc"),
    QStringLiteral("/usr/lib/i386-linux-gnu/odbc"),   QStringLiteral("/usr/lib/odbc"),
    QStringLiteral("/usr/lib64"),                     QStringLiteral("/usr/lib"),
    QStringLiteral("/usr/local/lib"),
};

QString driverIniName()
{
    const QString fromEnvironment = qEnvironmentVariable("ODBCINSTINI");
    return fromEnvironment.isEmpty() ? QStringLiteral("odbcinst.ini") : fromEnvironment;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sections of an ini file as the driver manager reads them: names and
// keys compared without regard to case, ';' and '#' starting comments.
using IniSections = QList<std::pair<QString, QList<std::pair<QString, QString>>>>;

IniSections parseIni(const QByteArray& content)
{
    IniSections sections;
    for (const QByteArray& rawLine : content.split('\n')) {
        const QString line = QString::fromLocal8Bit(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            sections.append({line.mid(1, line.size() - 2).trimmed(), {}});
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || sections.isEmpty())
            continue;
        sections.last().second.append({line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
    return sections;
}

QString valueOf(const IniSections& sections, const QString& section, const QString& key)
{
    for (const auto& [name, entries] : sections) {
        if (name.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        for (const auto& [entryKey, value] : entries)
            if (entryKey.compare(key, Qt::CaseInsensitive) == 0)
                return value;
    }
    return QString();
}

QString resolveLibrary(const QString& library)
{
    if (library.isEmpty())
        return QString();
    if (QFileInfo(library).isAbsolute())
        return QFileInfo::exists(library) ? library : QString();
    for (const QString& folder : kDriverFolders) {
        const QString candidate = folder + QLatin1Char('/') + library;
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

// FreeTDS as the system registers it, else wherever the package put it.
QString findFreeTdsDriver(const IniSections& systemDrivers)
{
    QString found = resolveLibrary(valueOf(systemDrivers, QStringLiteral("FreeTDS"), QStringLiteral("Driver")));
    if (!found.isEmpty())
        return found;
    for (const auto& [name, entries] : systemDrivers) {
        const QString driver = valueOf(systemDrivers, name, QStringLiteral("Driver"));
        if (QFileInfo(driver).fileName().startsWith(kFreeTdsLibrary)) {
            found = resolveLibrary(driver);
            if (!found.isEmpty())
                return found;
        }
    }
    return resolveLibrary(kFreeTdsLibrary);
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

QString SystemOdbcFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("ODBCSYSINI");
    return fromEnvironment.isEmpty() ? QStringLiteral("/etc") : fromEnvironment;
}

QString RegisteredDriver(const QString& configFolder, const QString& driverName)
{
    const IniSections drivers = parseIni(readFile(configFolder + QLatin1Char('/') + driverIniName()));
    return valueOf(drivers, driverName, QStringLiteral("Driver"));
}

QString PrepareSqlServerDriver(const QString& systemFolder, const QString& privateFolder)
{
    const QByteArray systemDrivers = readFile(systemFolder + QLatin1Char('/') + driverIniName());
    const IniSections sections = parseIni(systemDrivers);
    if (!valueOf(sections, kSqlServer, QStringLiteral("Driver")).isEmpty())
        return QString();
    const QString freeTds = findFreeTdsDriver(sections);
    if (freeTds.isEmpty())
        return QString();

    // The system's own drivers and data sources stay reachable in the copy.
    QByteArray drivers = systemDrivers;
    if (!drivers.isEmpty() && !drivers.endsWith('\n'))
        drivers += '\n';
    drivers += "\n[SQL Server]\nDescription=FreeTDS under the name SQL Server\nDriver=" + freeTds.toLocal8Bit() + "\n";
    if (!writeFile(privateFolder + QStringLiteral("/odbcinst.ini"), drivers))
        return QString();
    writeFile(privateFolder + QStringLiteral("/odbc.ini"), readFile(systemFolder + QStringLiteral("/odbc.ini")));
    const QString fileDataSources = systemFolder + QStringLiteral("/ODBCDataSources");
    if (QFileInfo(fileDataSources).isDir())
        QFile::link(fileDataSources, privateFolder + QStringLiteral("/ODBCDataSources"));
    return privateFolder;
}

namespace {

// The variables the registration changes, as the process had them before.
struct OdbcVariables {
    std::optional<QByteArray> systemFolder; // ODBCSYSINI
    std::optional<QByteArray> driverFile;   // ODBCINSTINI
    std::optional<QByteArray> freeTdsConf;  // FREETDSCONF
};

std::optional<QByteArray> variable(const char* name)
{
    return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
}

// Read the first time it is asked for, which is before the registration
// changes anything: the registration asks first.
const OdbcVariables& variablesAtStart()
{
    static const OdbcVariables atStart{variable("ODBCSYSINI"), variable("ODBCINSTINI"), variable("FREETDSCONF")};
    return atStart;
}

void setOrRemove(QProcessEnvironment& environment, const QString& name, const std::optional<QByteArray>& value)
{
    if (value)
        environment.insert(name, QFile::decodeName(*value));
    else
        environment.remove(name);
}

QString privateParent()
{
    return PrivateOdbcParent(qEnvironmentVariable("XDG_RUNTIME_DIR"),
                             QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

// This run's private folder. Lives until the program ends, and goes with it;
// the copied data sources may hold passwords, and nobody else may put a
// driver there. Made on first use under parent; a removed one is made again.
PrivateOdbcFolder& runFolder(const QString& parent)
{
    static std::unique_ptr<PrivateOdbcFolder> folder;
    if (!folder || (!folder->isValid() && !parent.isEmpty()))
        folder = std::make_unique<PrivateOdbcFolder>(parent);
    return *folder;
}

QString registerInPrivateFolder(const QString& system)
{
    const QString parent = privateParent();
    if (parent.isEmpty())
        return QString();
    RemoveStaleOdbcFolders(parent);
    PrivateOdbcFolder& privateConfig = runFolder(parent);
    if (!privateConfig.isValid())
        return QString();
    const QString prepared = PrepareSqlServerDriver(system, privateConfig.path());
    if (prepared.isEmpty())
        privateConfig.remove();
    return prepared;
}

} // namespace

QString EnsureSqlServerDriver()
{
    static const QString folder = []() -> QString {
        variablesAtStart();
        const QString system = SystemOdbcFolder();
        if (!RegisteredDriver(system, kSqlServer).isEmpty())
            return qEnvironmentVariable("ODBCSYSINI");
        const QString prepared = registerInPrivateFolder(system);
        if (prepared.isEmpty())
            return qEnvironmentVariable("ODBCSYSINI");
        qputenv("ODBCSYSINI", QFile::encodeName(prepared));
        qunsetenv("ODBCINSTINI"); // the copy is named odbcinst.ini
        return prepared;
    }();
    return folder;
}

QProcessEnvironment EnvironmentForChildren()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const OdbcVariables& atStart = variablesAtStart();
    setOrRemove(environment, QStringLiteral("ODBCSYSINI"), atStart.systemFolder);
    setOrRemove(environment, QStringLiteral("ODBCINSTINI"), atStart.driverFile);
    setOrRemove(environment, QStringLiteral("FREETDSCONF"), atStart.freeTdsConf);
    return environment;
}

namespace {

// The file name of the library answering to "SQL Server".
QString sqlServerLibrary()
{
    QString folder = EnsureSqlServerDriver();
    if (folder.isEmpty())
        folder = SystemOdbcFolder();
    return QFileInfo(RegisteredDriver(folder, kSqlServer)).fileName();
}

} // namespace

bool FreeTdsAnswersAsSqlServer()
{
    return sqlServerLibrary().startsWith(kFreeTdsLibrary);
}

bool SqliteAnswersAsSqlServer()
{
    return sqlServerLibrary().contains(QLatin1String("sqlite"), Qt::CaseInsensitive);
}

QString PrepareFreeTdsServer(const FreeTdsServer& server)
{
    // Connections of the windows' own threads open beside the login's.
    static QMutex mutex;
    static QList<FreeTdsServer> servers;
    const QMutexLocker lock(&mutex);
    PrivateOdbcFolder& folder = runFolder(privateParent());
    if (!folder.isValid())
        throw AppError(QStringLiteral("No private folder could be made for the FreeTDS settings of this login."));
    const QString path = folder.path() + QStringLiteral("/freetds.conf");
    const bool known = servers.contains(server);
    if (!known || !QFileInfo::exists(path)) {
        if (!known)
            servers.append(server);
        // Written whole beside and then put in place: a connection opening
        // meanwhile reads the old file or the new one, each holding its section.
        QSaveFile file(path);
        const QByteArray content = PrivateFreeTdsConfig(servers);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
            throw AppError(QStringLiteral("The FreeTDS settings of this login could not be written to ") + path
                           + QLatin1Char('.'));
    }
    // FreeTDS reads this file first and, finding the section there, no
    // other: the user's own files cannot loosen what the login asks. Set
    // once; the programs this one starts are given the user's again.
    if (qgetenv("FREETDSCONF") != QFile::encodeName(path))
        qputenv("FREETDSCONF", QFile::encodeName(path));
    return folder.path() + QStringLiteral("/freetds-errors.log");
}
