// The "SQL Server" driver name on a system that registers FreeTDS only under
// its own name: the private configuration, where it lives and what the
// programs this one starts see of it, and a real dial of the FreeTDS driver
// to a port the test listens on.
//
// This program sets up ODBC itself (the shared fixture registers SQLite as
// "SQL Server", which is exactly what must not happen here), before the
// first ODBC call of the process.

#include "Connection.h"
#include "ConnectionSecurity.h"
#include "ConnectionString.h"
#include "DriverRegistration.h"
#include "Odbc.h"
#include "OdbcFolder.h"
#include "Services.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

void writeText(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QString systemFolder()
{
    return scratch().path() + QStringLiteral("/system");
}

// A system as Debian's packages leave it: FreeTDS and SQLite registered under
// their own names, by bare file name, and one data source.
void makeSystemWithoutSqlServer()
{
    writeText(systemFolder() + QStringLiteral("/odbcinst.ini"),
              "[FreeTDS]\nDescription=TDS driver (Sybase/MS SQL)\nDriver=libtdsodbc.so\nSetup=libtdsS.so\n\n"
              "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=libsqlite3odbc.so");
    writeText(systemFolder() + QStringLiteral("/odbc.ini"), "[Sales]\nDriver=FreeTDS\nServer=sales.example\n");
}

QString runtimeFolder()
{
    return scratch().path() + QStringLiteral("/runtime");
}

// The permission bits of a folder, and whether this user owns it.
std::pair<mode_t, bool> modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {0, false};
    return {info.st_mode & 07777, info.st_uid == ::geteuid()};
}

} // namespace

class FreeTdsTest : public QObject {
    Q_OBJECT
private slots:
    void anExistingSqlServerRegistrationIsKept()
    {
        const QString system = scratch().path() + QStringLiteral("/registered");
        const QString copy = scratch().path() + QStringLiteral("/registered-copy");
        QDir().mkpath(copy);
        writeText(system + QStringLiteral("/odbcinst.ini"),
                  "[FreeTDS]\nDriver=libtdsodbc.so\n\n; the vendor's own driver\n[SQL Server]\nDriver = /opt/vendor/libmsodbc.so\n");
        QCOMPARE(PrepareSqlServerDriver(system, copy), QString());
        QVERIFY(!QFile::exists(copy + QStringLiteral("/odbcinst.ini")));
        QCOMPARE(RegisteredDriver(system, QStringLiteral("SQL Server")), QStringLiteral("/opt/vendor/libmsodbc.so"));
        // The driver manager does not mind the case of a section name.
        writeText(system + QStringLiteral("/odbcinst.ini"), "[sql server]\nDriver=/opt/vendor/libmsodbc.so\n");
        QCOMPARE(PrepareSqlServerDriver(system, copy), QString());
    }

    void theCopyAddsFreeTdsAndKeepsTheSystemsEntries()
    {
        const QString copy = scratch().path() + QStringLiteral("/copy");
        QDir().mkpath(copy);
        QCOMPARE(PrepareSqlServerDriver(systemFolder(), copy), copy);
        const QString driver = RegisteredDriver(copy, QStringLiteral("SQL Server"));
        QVERIFY2(QFileInfo(driver).isAbsolute() && QFileInfo::exists(driver), qPrintable(driver));
        QCOMPARE(QFileInfo(driver).fileName(), QStringLiteral("libtdsodbc.so"));
        QCOMPARE(RegisteredDriver(copy, QStringLiteral("SQLite3")), QStringLiteral("libsqlite3odbc.so"));
        QCOMPARE(RegisteredDriver(copy, QStringLiteral("FreeTDS")), QStringLiteral("libtdsodbc.so"));
        QFile dataSources(copy + QStringLiteral("/odbc.ini"));
        QVERIFY(dataSources.open(QIODevice::ReadOnly));
        QVERIFY(dataSources.readAll().contains("[Sales]"));
    }

    void thePrivateFolderIsTheUsersOwnAndClosed_data()
    {
        QTest::addColumn<mode_t>("runtimeMode"); // 0: no runtime folder named
        QTest::addColumn<QString>("expectedUnder");
        QTest::newRow("runtime folder") << mode_t(0700) << QStringLiteral("runtime/tabloom-odbc");
        QTest::newRow("runtime folder open to others") << mode_t(0755) << QStringLiteral("cache/tabloom/odbc");
        QTest::newRow("no runtime folder") << mode_t(0) << QStringLiteral("cache/tabloom/odbc");
    }

    void thePrivateFolderIsTheUsersOwnAndClosed()
    {
        QFETCH(mode_t, runtimeMode);
        QFETCH(QString, expectedUnder);
        QTemporaryDir base;
        const QString runtime = base.path() + QStringLiteral("/runtime");
        if (runtimeMode) {
            QVERIFY(QDir().mkpath(runtime));
            QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), runtimeMode), 0);
        }
        const QString parent = PrivateOdbcParent(runtimeMode ? runtime : QString(), base.path() + QStringLiteral("/cache"));
        QCOMPARE(parent, base.path() + QLatin1Char('/') + expectedUnder);
        QCOMPARE(modeOf(parent), std::make_pair(mode_t(0700), true));
        // A cache folder left open by an earlier version is closed again.
        QCOMPARE(::chmod(QFile::encodeName(parent).constData(), 0755), 0);
        QCOMPARE(PrivateOdbcParent(runtimeMode ? runtime : QString(), base.path() + QStringLiteral("/cache")), parent);
        QCOMPARE(modeOf(parent).first, mode_t(0700));
    }

    void foldersOfEndedRunsAreRemoved()
    {
        QTemporaryDir parent;
        QProcess ended;
        ended.start(QStringLiteral("true"));
        QVERIFY(ended.waitForStarted());
        const QString endedRun = QString::number(ended.processId());
        QVERIFY(ended.waitForFinished());
        const QString runningRun = QString::number(::getppid());
        for (const QString& name : {endedRun, runningRun, QStringLiteral("notes")}) {
            QVERIFY(QDir(parent.path()).mkpath(name + QStringLiteral("/inside")));
            writeText(parent.path() + QLatin1Char('/') + name + QStringLiteral("/odbcinst.ini"), "[x]\n");
        }
        RemoveStaleOdbcFolders(parent.path());
        QVERIFY(!QFileInfo::exists(parent.path() + QLatin1Char('/') + endedRun));
        QVERIFY(QFileInfo::exists(parent.path() + QLatin1Char('/') + runningRun + QStringLiteral("/odbcinst.ini")));
        QVERIFY(QFileInfo::exists(parent.path() + QStringLiteral("/notes/odbcinst.ini")));
    }

    // A run's folder is told by the lock it holds, not by its process id:
    // two runs of one id (in other process namespaces, or on other machines
    // sharing the folder) each have their own, and a run whose id means
    // nothing here keeps its folder while it holds the lock.
    void aRunsFolderGoesOnlyWhenNoRunHoldsIt()
    {
        QTemporaryDir parent;
        auto first = std::make_unique<PrivateOdbcFolder>(parent.path());
        PrivateOdbcFolder second(parent.path());
        QVERIFY(first->isValid() && second.isValid());
        QVERIFY(first->path() != second.path());
        writeText(first->path() + QStringLiteral("/odbcinst.ini"), "[x]\n");
        QCOMPARE(modeOf(second.path()), std::make_pair(mode_t(0700), true));
        // Another machine's live run, and a crashed run's folder, whose lock
        // nobody holds any more.
        const QString elsewhere = parent.path() + QStringLiteral("/run-999999999-remote");
        const QString crashed = parent.path() + QStringLiteral("/run-999999998-crashed");
        for (const QString& folder : {elsewhere, crashed}) {
            QVERIFY(QDir().mkpath(folder));
            writeText(folder + QStringLiteral("/lock"), "");
        }
        QFile held(elsewhere + QStringLiteral("/lock"));
        QVERIFY(held.open(QIODevice::ReadWrite));
        QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
        RemoveStaleOdbcFolders(parent.path());
        QVERIFY(QFileInfo::exists(first->path() + QStringLiteral("/odbcinst.ini")));
        QVERIFY(QFileInfo::exists(second.path()));
        QVERIFY(QFileInfo::exists(elsewhere));
        QVERIFY(!QFileInfo::exists(crashed));
        // A run that ends takes its folder along.
        const QString firstPath = first->path();
        first.reset();
        QVERIFY(!QFileInfo::exists(firstPath));
        QVERIFY(QFileInfo::exists(second.path()));
        held.close();
        RemoveStaleOdbcFolders(parent.path());
        QVERIFY(!QFileInfo::exists(elsewhere));
        QVERIFY(QFileInfo::exists(second.path()));
    }

    void theRegistrationLivesInTheRuntimeFolderAndStaysOutOfChildren()
    {
        const QString inForce = EnsureSqlServerDriver();
        QVERIFY2(inForce.startsWith(runtimeFolder() + QStringLiteral("/tabloom-odbc/run-%1-").arg(::getpid())),
                 qPrintable(inForce));
        QCOMPARE(modeOf(inForce), std::make_pair(mode_t(0700), true));
        QCOMPARE(qEnvironmentVariable("ODBCSYSINI"), inForce);

        // A stand-in for xdg-open that notes what it was given.
        const QString noted = scratch().path() + QStringLiteral("/noted");
        const QString opener = scratch().path() + QStringLiteral("/opener");
        writeText(opener, "#!/bin/sh\nprintf '%s|%s|%s' \"${ODBCSYSINI-unset}\" \"${ODBCINSTINI-unset}\" \"$1\" > \""
                              + QFile::encodeName(noted) + ".part\"\nmv \"" + QFile::encodeName(noted) + ".part\" \""
                              + QFile::encodeName(noted) + "\"\n");
        QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(DesktopLauncher(opener)->open(QUrl::fromLocalFile(QStringLiteral("/a b/book.xlsx"))));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(noted), 30000);
        QFile file(noted);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), systemFolder() + QStringLiteral("|unset|/a b/book.xlsx"));
    }

    void theRemoteStringMakesFreeTdsDialItsPort()
    {
        const QString inForce = EnsureSqlServerDriver();
        QVERIFY(!inForce.isEmpty());
        QVERIFY(inForce != systemFolder());
        QCOMPARE(qEnvironmentVariable("ODBCSYSINI"), inForce);

        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QList<quint16> portsDialled;
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                portsDialled << socket->localPort();
                // Nothing here speaks TDS: hang up at once, so that the
                // driver fails straight away instead of waiting for a reply.
                socket->abort();
                socket->deleteLater();
            }
        });

        ConnectionFields fields;
        fields.server = QStringLiteral("127.0.0.1");
        fields.port = QString::number(server.serverPort());
        fields.user = QStringLiteral("sa");
        fields.password = QStringLiteral("secret");
        fields.database = QStringLiteral("Shop");
        const QString connectionString = BuildConnectionString(fields);
        QVERIFY(connectionString.contains(QStringLiteral("Server=127.0.0.1,%1;").arg(server.serverPort())));

        // The open blocks, so it runs beside the event loop that answers it.
        std::atomic<bool> finished = false;
        bool opened = false;
        QString failure;
        std::thread opener([&] {
            try {
                Connection connection;
                connection.open(connectionString);
                opened = true;
            } catch (const DbError& e) {
                failure = e.description();
            }
            finished = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 120000);
        opener.join();

        QVERIFY(!opened);
        QVERIFY2(!portsDialled.isEmpty(), qPrintable(QStringLiteral("the driver never dialled; it said: ") + failure));
        for (quint16 port : portsDialled)
            QCOMPARE(port, server.serverPort());
        // The driver's own words reach the caller.
        QVERIFY(!failure.isEmpty());
        QVERIFY2(!failure.contains(QStringLiteral("Data source name not found")), qPrintable(failure));
    }

    // A server that answers the pre-login with "cannot encrypt" is sent the
    // login (and its password) only when the login may go unencrypted:
    // never when it requires encryption or checks the certificate.
    void aServerThatCannotEncryptGetsNoLoginThatAsksForIt_data()
    {
        QTest::addColumn<int>("encryption");
        QTest::addColumn<int>("check");
        QTest::addColumn<bool>("loginSent");
        QTest::newRow("defaults") << int(Encryption::Optional) << int(CertificateCheck::Off) << true;
        QTest::newRow("required") << int(Encryption::Required) << int(CertificateCheck::Off) << false;
        QTest::newRow("checked, box left optional") << int(Encryption::Optional) << int(CertificateCheck::SystemCertificates) << false;
        QTest::newRow("checked against a file") << int(Encryption::Required) << int(CertificateCheck::CaFile) << false;
    }
    void aServerThatCannotEncryptGetsNoLoginThatAsksForIt()
    {
        QFETCH(int, encryption);
        QFETCH(int, check);
        QFETCH(bool, loginSent);
        QVERIFY(!EnsureSqlServerDriver().isEmpty());
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QList<int> packetTypes;
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [&packetTypes, socket] {
                    // Each TDS packet: type, status, length (big-endian, header included).
                    while (socket->bytesAvailable() >= 8) {
                        const QByteArray header = socket->peek(8);
                        const int length = (quint8(header[2]) << 8) | quint8(header[3]);
                        if (socket->bytesAvailable() < length)
                            return;
                        socket->read(length);
                        packetTypes << quint8(header[0]);
                        if (quint8(header[0]) != 0x12) { // anything but the pre-login: enough
                            socket->abort();
                            return;
                        }
                        // Version 0.0.0.0, encryption 2: not supported.
                        const QByteArray options("\x00\x00\x0b\x00\x06\x01\x00\x11\x00\x01\xff"
                                                 "\x00\x00\x00\x00\x00\x00\x02", 18);
                        QByteArray reply("\x04\x01\x00\x00\x00\x00\x01\x00", 8);
                        reply[3] = char(8 + options.size());
                        socket->write(reply + options);
                    }
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });

        ConnectionFields fields;
        fields.server = QStringLiteral("127.0.0.1");
        fields.port = QString::number(server.serverPort());
        fields.user = QStringLiteral("sa");
        fields.password = QStringLiteral("secret");
        fields.database = QStringLiteral("Shop");
        fields.security = {Encryption(encryption), CertificateCheck(check), scratch().filePath(QStringLiteral("ca.pem")), {}};
        std::atomic<bool> finished = false;
        bool opened = false;
        bool refusedOverEncryption = false;
        std::thread opener([&] {
            try {
                Connection connection;
                OpenWithFields(connection, fields);
                opened = true;
            } catch (const SecurityRefusal&) {
                refusedOverEncryption = true;
            } catch (const AppError&) {
            }
            finished = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(finished, 120000);
        opener.join();

        QVERIFY(!opened);
        QVERIFY2(!packetTypes.isEmpty() && packetTypes.first() == 0x12, "the driver sent no pre-login");
        QCOMPARE(packetTypes.contains(0x10), loginSent); // LOGIN7
        QCOMPARE(refusedOverEncryption, !loginSent);
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    makeSystemWithoutSqlServer();
    qputenv("ODBCSYSINI", QFile::encodeName(systemFolder()));
    qunsetenv("ODBCINSTINI");
    QDir().mkpath(runtimeFolder());
    QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder()));
    // One TDS version and short waits: no second dial with another version,
    // and no long wait should the hang-up go unnoticed.
    writeText(scratch().path() + QStringLiteral("/freetds.conf"),
              "[global]\n\ttds version = 7.4\n\tconnect timeout = 10\n\ttimeout = 10\n");
    qputenv("FREETDSCONF", QFile::encodeName(scratch().path() + QStringLiteral("/freetds.conf")));
    QApplication app(argc, argv);
    FreeTdsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_freetds.moc"
