// The login's security properties: their settings, the private freetds.conf
// that hands them to FreeTDS, and FreeTDS's TLS failures in the program's
// words. A server that encrypts is needed for the dial itself: see the README.

#include "ConnectionSecurity.h"
#include "ConnectionString.h"
#include "LoginWindow.h"
#include "SettingsStore.h"
#include "TestFixture.h"
#include "Windows.h"

#include <QLabel>
#include <QLineEdit>
#include <QSettings>

class SecurityTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Fixture::reset(); }

    void propertiesComeBackAfterARestart()
    {
        QCOMPARE(ReadConnectionSecurity(), ConnectionSecurity{}); // nothing stored: today's behaviour
        const ConnectionSecurity s{Encryption::Required, CertificateCheck::CaFile, QStringLiteral("/srv/my ca/root.pem"),
                                   QStringLiteral("db.example")};
        WriteConnectionSecurity(s);
        QCOMPARE(ReadConnectionSecurity(), s);
        WriteConnectionSecurity({Encryption::Optional, CertificateCheck::SystemCertificates, {}, {}});
        QCOMPARE(ReadConnectionSecurity().check, CertificateCheck::SystemCertificates);
        QCOMPARE(ReadConnectionSecurity().encryption, Encryption::Optional);
    }

    void privateConfigKeepsTheUsersEntries()
    {
        const QByteArray home = "# mine\n[global]\n\ttds version = 7.4\n\tclient charset = UTF-8 # a comment\n"
                                "[Sales]\n\thost = sales two.example ; why\n";
        const QByteArray system = "[global]\n\ttext size = 64512\n[sales]\n\thost = ignored.example\n[egServer73]\n\tport = 1433\n";
        const ConnectionSecurity s{Encryption::Required, CertificateCheck::CaFile, QStringLiteral("/srv/my ca/root.pem"), {}};
        const QString conf = QString::fromUtf8(PrivateFreeTdsConfig({home, system}, s));
        // Each [global] in turn; the first file naming a server wins it.
        QVERIFY(conf.contains(QStringLiteral("[global]\n\ttds version = 7.4\n\tclient charset = UTF-8 # a comment\n\ttext size = 64512\n")));
        QVERIFY(conf.contains(QStringLiteral("[sales]\n\thost = sales two.example ; why\n")));
        QVERIFY(!conf.contains(QStringLiteral("ignored.example")));
        QVERIFY(!conf.contains(QStringLiteral("# mine")));
        // Ours close every section, so that they hold for any server.
        QCOMPARE(conf.count(QStringLiteral("\tca file = /srv/my ca/root.pem\n\tcheck certificate hostname = yes\n")), 3);
        QCOMPARE(conf.count(QStringLiteral("encryption = require")), 3);
        QVERIFY(!QString::fromUtf8(PrivateFreeTdsConfig({home}, {})).contains(QStringLiteral("ca file")));
    }

    void caFileNamesFreeTdsCannotRead_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("refused");
        QTest::newRow("spaces") << QStringLiteral("/srv/my ca/root.pem") << false;
        QTest::newRow("hash") << QStringLiteral("/srv/ca#1/root.pem") << true;
        QTest::newRow("semicolon") << QStringLiteral("/srv/a;b.pem") << true;
        QTest::newRow("two blanks") << QStringLiteral("/srv/my  ca.pem") << true;
        QTest::newRow("trailing blank") << QStringLiteral("/srv/ca.pem ") << true;
        QTest::newRow("too long") << QStringLiteral("/") + QString(250, QLatin1Char('a')) << true;
    }
    void caFileNamesFreeTdsCannotRead()
    {
        QFETCH(QString, path);
        QFETCH(bool, refused);
        QCOMPARE(!CaFileNameProblem(path).isEmpty(), refused);
    }

    void tlsFailuresInTheProgramsWords_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<int>("check");
        QTest::addColumn<int>("encryption");
        QTest::addColumn<QString>("starts");
        const QString ca = QStringLiteral("The server's certificate is not trusted");
        QTest::newRow("unknown signer") << QStringLiteral("tls.c:414:Certificate status: 66\n") << 2 << 1 << ca;
        QTest::newRow("expired") << QStringLiteral("Certificate status: 1026\n") << 1 << 1 << QStringLiteral("The server's certificate has expired.");
        QTest::newRow("not yet valid") << QStringLiteral("Certificate status: 512\n") << 1 << 0 << QStringLiteral("The server's certificate is not valid yet.");
        QTest::newRow("host name") << QStringLiteral("Certificate hostname does not match\n") << 1 << 1
                                   << QStringLiteral("The server's certificate does not name \"db.example\".");
        QTest::newRow("verify error") << QStringLiteral("Error verifying certificate: x\n") << 2 << 1 << ca;
        QTest::newRow("ca file unreadable") << QStringLiteral("loading CA file failed: Error while reading file.\n") << 2 << 1
                                            << QStringLiteral("The encrypted connection could not be set up (loading CA file: Error while reading file.).");
        QTest::newRow("no encryption offered") << QString() << 0 << 1 << QStringLiteral("The server does not offer encryption");
        QTest::newRow("either, nothing logged") << QString() << 1 << 1 << QStringLiteral("The encrypted connection failed");
        QTest::newRow("defaults: the driver's own") << QString() << 0 << 0 << QString();
    }
    void tlsFailuresInTheProgramsWords()
    {
        QFETCH(QString, log);
        QFETCH(int, check);
        QFETCH(int, encryption);
        QFETCH(QString, starts);
        const ConnectionSecurity s{Encryption(encryption), CertificateCheck(check), QStringLiteral("/ca.pem"), {}};
        const QString driver = QStringLiteral("[FreeTDS][SQL Server]Unable to connect to data source\n"
                                              "[FreeTDS][SQL Server]Adaptive Server connection failed");
        const QString said = TlsFailureMessage(driver, log, s, QStringLiteral("db.example"));
        QVERIFY2(starts.isEmpty() ? said.isEmpty() : said.startsWith(starts), qPrintable(said));
        if (!starts.isEmpty())
            QVERIFY(said.contains(QStringLiteral("Adaptive Server connection failed"))); // the driver's text kept after ours
        // A refusal for any other reason (a wrong password) stays the driver's.
        QVERIFY(TlsFailureMessage(QStringLiteral("Login failed for user 'sa'."), QString(), s, QString()).isEmpty());
    }

    void requiredEncryptionReachesOnlyFreeTds()
    {
        ConnectionFields f;
        f.server = QStringLiteral("db1");
        f.security.encryption = Encryption::Required;
        QVERIFY(DriverConnectionString(f, true).endsWith(QStringLiteral(";Encryption=require;")));
        QCOMPARE(DriverConnectionString(f, false), BuildConnectionString(f));
        QVERIFY(!BuildConnectionString(f).contains(QStringLiteral("Encryption")));
    }

    // No Secret Service on the bus (none here): the settings file keeps the
    // password as it always did, and the login window says so in its status.
    void withoutAKeyringThePasswordStaysInTheFileSaidOnce()
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        SettingsStore::write(QStringLiteral("MSPassword"), QStringLiteral("secret"));
        LoginWindow& form = Windows::loginWindow();
        form.fillFieldsFromSettings();
        QCOMPARE(ctl<QLineEdit>(form, "Text3")->text(), QStringLiteral("secret"));
        QVERIFY(ctl<QLabel>(form, "StatusLabel")->text().contains(QStringLiteral("settings file")));
        QTest::keyClicks(ctl<QLineEdit>(form, "Text3"), QStringLiteral("2"));
        QCOMPARE(SettingsStore::read(QStringLiteral("MSPassword")), QStringLiteral("secret2"));
    }
};

TABLOOM_TEST_MAIN(SecurityTest)
#include "tst_security.moc"
