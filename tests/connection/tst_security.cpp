// The login's security properties: their settings, the private freetds.conf
// that hands them to FreeTDS, and FreeTDS's TLS failures in the program's
// words. The dial itself, against servers that encrypt, is tst_tls.cpp's.

#include "ConnectionPropertiesDialog.h"
#include "ConnectionSecurity.h"
#include "ConnectionString.h"
#include "LoginWindow.h"
#include "SettingsStore.h"
#include "TestFixture.h"
#include "Windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>

class SecurityTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Fixture::reset(); }

    void propertiesComeBackAfterARestart()
    {
        // The argument order used here and below is encryption, certificate check, CA file,
        // certificate host.
        QCOMPARE(ReadConnectionSecurity(), ConnectionSecurity{}); // nothing stored: today's behaviour
        const ConnectionSecurity s{Encryption::Required, CertificateCheck::CaFile, QStringLiteral("/srv/my ca/root.pem"),
                                   QStringLiteral("db.example")};
        WriteConnectionSecurity(s);
        QCOMPARE(ReadConnectionSecurity(), s);
        // Writing again replaces the earlier values. With an empty CA file and host, the stored
        // check and encryption still come back as written.
        WriteConnectionSecurity({Encryption::Optional, CertificateCheck::SystemCertificates, {}, {}});
        QCOMPARE(ReadConnectionSecurity().check, CertificateCheck::SystemCertificates);
        QCOMPARE(ReadConnectionSecurity().encryption, Encryption::Optional);
    }

    // FreeTDS reads the file named by FREETDSCONF first and, finding the
    // section there, no other: so the file holds the logins' sections and
    // nothing of the user's own files, whose [global] could loosen them.
    void privateConfigHoldsTheLoginsSectionsAlone()
    {
        const FreeTdsServer byPort{QStringLiteral("127.0.0.1"), QStringLiteral("1434"), {},
                                   {Encryption::Required, CertificateCheck::CaFile, QStringLiteral("/srv/my ca/root.pem"), {}}};
        // A check with Optional in the box still requires encryption.
        const FreeTdsServer byInstance{QStringLiteral("localhost"), {}, QStringLiteral("SQLEXPRESS"),
                                       {Encryption::Optional, CertificateCheck::SystemCertificates, {}, {}}};
        // One file is built for both servers. The text checks below show each server's section, in
        // the order the servers were given.
        const QString conf = QString::fromUtf8(PrivateFreeTdsConfig({byPort, byInstance}));
        // An empty [global] section is followed directly by the first server's section, so nothing
        // from any global section can loosen these logins.
        QVERIFY(conf.contains(QStringLiteral("[global]\n\n[")));
        QVERIFY(conf.contains(QStringLiteral("[%1]\n\thost = 127.0.0.1\n\tport = 1434\n\ttds version = 7.4\n"
                                             "\tencryption = require\n\tca file = /srv/my ca/root.pem\n"
                                             "\tcheck certificate hostname = yes\n\n")
                                  .arg(QString::fromLatin1(byPort.sectionName()))));
        // The instance row names the instance instead of a port. It still says "encryption =
        // require" despite Optional, and "ca file = system" stands for the system certificates. It
        // has no hostname line because this server's security names no certificate host.
        QVERIFY(conf.contains(QStringLiteral("[%1]\n\thost = localhost\n\tinstance = SQLEXPRESS\n\ttds version = 7.4\n"
                                             "\tencryption = require\n\tca file = system\n")
                                  .arg(QString::fromLatin1(byInstance.sectionName()))));
        // Exactly three opening brackets means [global] plus the two server sections, with no
        // other section anywhere in the file.
        QCOMPARE(conf.count(QLatin1Char('[')), 3);
        // The name follows what the section says, and nothing else.
        QVERIFY(byPort.sectionName().startsWith("tabloom-"));
        QVERIFY(byPort.sectionName() != byInstance.sectionName());
        // A different CA file gives a different section name. A different certificate host, which
        // this section never writes, leaves the name unchanged.
        FreeTdsServer otherCa = byPort;
        otherCa.security.caFile = QStringLiteral("/srv/other.pem");
        QVERIFY(otherCa.sectionName() != byPort.sectionName());
        FreeTdsServer same = byPort;
        same.security.certificateHost = QStringLiteral("ignored.example");
        QCOMPARE(same.sectionName(), byPort.sectionName());
    }

    void secureLoginsDialTheirSection_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("local");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("instance");
        // Every row types 1500 in the port box. The remote row keeps that port. "(local)" with no
        // port of its own goes to localhost at 1433. A named instance gets no port at all.
        // "db2,1600" takes the port after the comma, overriding the box.
        QTest::newRow("remote") << QStringLiteral("db1.example") << 0 << QStringLiteral("db1.example") << QStringLiteral("1500") << QString();
        QTest::newRow("local, no instance") << QStringLiteral("(local)") << 1 << QStringLiteral("localhost") << QStringLiteral("1433") << QString();
        QTest::newRow("local instance") << QStringLiteral(".\\SQLEXPRESS") << 1 << QStringLiteral("localhost") << QString() << QStringLiteral("SQLEXPRESS");
        QTest::newRow("local, own port") << QStringLiteral("db2,1600") << 1 << QStringLiteral("db2") << QStringLiteral("1600") << QString();
    }
    void secureLoginsDialTheirSection()
    {
        QFETCH(QString, server);
        QFETCH(int, local);
        ConnectionFields f;
        f.server = server;
        f.local = local;
        f.port = QStringLiteral("1500");
        // The password contains a semicolon, so the check below shows it wrapped in braces as
        // {p;w}, where it cannot end the field early.
        f.password = QStringLiteral("p;w");
        f.security.check = CertificateCheck::SystemCertificates;
        const FreeTdsServer dialled = DialledServer(f);
        QTEST(dialled.host, "host");
        QTEST(dialled.port, "port");
        QTEST(dialled.instance, "instance");
        // DialledHost must agree with the host DialledServer chose for the same fields.
        QCOMPARE(DialledHost(f), dialled.host);
        // When this section's security applies, the string selects the section by Servername, ends
        // with the required-encryption setting and carries no Server= field.
        const QString s = DriverConnectionString(f, true);
        QVERIFY2(s.startsWith(QStringLiteral("Driver={SQL Server};Servername=%1;Database=;Uid=;Pwd={p;w};")
                                  .arg(QString::fromLatin1(dialled.sectionName()))),
                 qPrintable(s));
        QVERIFY(s.endsWith(QStringLiteral(";Encryption=require;")));
        QVERIFY(!s.contains(QStringLiteral("Server=")));
        // The defaults dial as they always did, reading no freetds.conf.
        f.security = {};
        QVERIFY(DriverConnectionString(f, true).contains(QStringLiteral(";Server=")));
    }

    void namesFreeTdsConfCannotHold_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("instance");
        QTest::addColumn<bool>("refused");
        // A blank inside an instance name is accepted, while a blank in a host name, a hash, a
        // semicolon or a line break is refused. The line-break row shows that a name could
        // otherwise open a section of its own.
        QTest::newRow("plain") << QStringLiteral("db.example") << QStringLiteral("SQL EXPRESS") << false;
        QTest::newRow("hash") << QStringLiteral("db#1") << QString() << true;
        QTest::newRow("semicolon in instance") << QStringLiteral("db") << QStringLiteral("a;b") << true;
        QTest::newRow("blank in host") << QStringLiteral("db one") << QString() << true;
        QTest::newRow("line break") << QStringLiteral("db\n[global]") << QString() << true;
    }
    void namesFreeTdsConfCannotHold()
    {
        QFETCH(QString, host);
        QFETCH(QString, instance);
        QFETCH(bool, refused);
        // An empty problem text means the name is accepted. The fields are given as host, port,
        // instance and security.
        QCOMPARE(!FreeTdsServerProblem({host, {}, instance, {}}).isEmpty(), refused);
    }

    void whatTestConnectionSays_data()
    {
        QTest::addColumn<int>("encryption");
        QTest::addColumn<int>("check");
        // The server's answer is coded as -1 (nothing), 0 (not encrypted) or 1 (encrypted).
        // Encryption and check are the raw enum values passed to the security settings.
        QTest::addColumn<int>("serverSays"); // -1 nothing, 0 not encrypted, 1 encrypted
        QTest::addColumn<QString>("said");
        QTest::newRow("defaults, SQLite") << 0 << 0 << -1 << QStringLiteral("Connection successful.");
        QTest::newRow("optional, plain server") << 0 << 0 << 0 << QStringLiteral("Connection successful (not encrypted).");
        QTest::newRow("optional, server encrypts") << 0 << 0 << 1 << QStringLiteral("Connection successful (encrypted, certificate not checked).");
        QTest::newRow("required") << 1 << 0 << 1 << QStringLiteral("Connection successful (encrypted, certificate not checked).");
        QTest::newRow("checked") << 1 << 2 << 1 << QStringLiteral("Connection successful (encrypted, certificate checked).");
        // With no answer from the server, a checked certificate still produces the encrypted,
        // checked wording, even though the encryption box was left optional.
        QTest::newRow("checked, box left optional") << 0 << 1 << -1 << QStringLiteral("Connection successful (encrypted, certificate checked).");
        QTest::newRow("login alone encrypted") << 1 << 1 << 0 << QStringLiteral("Connection successful (only the login was encrypted, certificate checked).");
    }
    void whatTestConnectionSays()
    {
        QFETCH(int, encryption);
        QFETCH(int, check);
        QFETCH(int, serverSays);
        const ConnectionSecurity s{Encryption(encryption), CertificateCheck(check), QStringLiteral("/ca.pem"), {}};
        // A negative serverSays becomes nullopt. Otherwise only 1 counts as encrypted.
        QTEST(ConnectionSuccessText(s, serverSays < 0 ? std::nullopt : std::optional<bool>(serverSays == 1)), "said");
    }

    // Ticking the check turns encryption to Required; choosing Optional
    // turns the check off: the two never go together.
    void theCheckRequiresEncryptionInTheWindow()
    {
        ConnectionPropertiesDialog& dialog = Windows::connectionPropertiesDialog();
        // A zero-delay single shot runs only once ShowModal's event loop is running, so these
        // checks act on the open dialog. The accept() at the end is what lets ShowModal return.
        QTimer::singleShot(0, &dialog, [&] {
            auto* box = dialog.findChild<QComboBox*>();
            auto* check = dialog.findChild<QCheckBox*>();
            QVERIFY(box && check);
            QCOMPARE(box->currentText(), QStringLiteral("Optional"));
            QVERIFY(box->isEnabled());
            check->click();
            QCOMPARE(box->currentText(), QStringLiteral("Required"));
            // Settings are read back while the dialog is still open, so each change must already
            // be stored, before accept().
            QCOMPARE(ReadConnectionSecurity().encryption, Encryption::Required);
            QCOMPARE(ReadConnectionSecurity().check, CertificateCheck::SystemCertificates);
            // Index 0 turns off the check. After that, the stored values equal the defaults.
            box->setCurrentIndex(0);
            QVERIFY(!check->isChecked());
            QCOMPARE(ReadConnectionSecurity(), ConnectionSecurity{});
            dialog.accept();
        });
        dialog.ShowModal();
    }

    void caFileNamesFreeTdsCannotRead_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("refused");
        // A path with single inner spaces is accepted. A hash, a semicolon, a double blank, a
        // trailing blank or a name of 251 characters is refused.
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
        // Each row gives FreeTDS's log text, the check and encryption values, and how our message
        // must start. An empty start means no message of ours, so the driver's text is used
        // unchanged.
        QTest::newRow("unknown signer") << QStringLiteral("tls.c:414:Certificate status: 66\n") << 2 << 1 << ca;
        QTest::newRow("expired") << QStringLiteral("Certificate status: 1026\n") << 1 << 1 << QStringLiteral("The server's certificate has expired.");
        QTest::newRow("not yet valid") << QStringLiteral("Certificate status: 512\n") << 1 << 0 << QStringLiteral("The server's certificate is not valid yet.");
        QTest::newRow("host name") << QStringLiteral("Certificate hostname does not match\n") << 1 << 1
                                   << QStringLiteral("The server's certificate does not name \"db.example\".");
        QTest::newRow("verify error") << QStringLiteral("Error verifying certificate: x\n") << 2 << 1 << ca;
        QTest::newRow("ca file unreadable") << QStringLiteral("loading CA file failed: Error while reading file.\n") << 2 << 1
                                            << QStringLiteral("The encrypted connection could not be set up (loading CA file: Error while reading file.).");
        // With nothing logged, the message follows the settings: one check value gives "The server
        // does not offer encryption", and another gives the general failed-encryption text.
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
        // The host passed here is the name quoted in the host-name mismatch message.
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
        // With the second argument true, required encryption is added to the end of the string.
        QVERIFY(DriverConnectionString(f, true).endsWith(QStringLiteral(";Encryption=require;")));
        // With false, the result must equal BuildConnectionString, and that string never mentions
        // encryption.
        QCOMPARE(DriverConnectionString(f, false), BuildConnectionString(f));
        QVERIFY(!BuildConnectionString(f).contains(QStringLiteral("Encryption")));
    }

    // No Secret Service on the bus (none here): the settings file keeps the
    // password as it always did, and the login window says so in its status.
    void withoutAKeyringThePasswordStaysInTheFileSaidOnce()
    {
        // Clearing the session bus address leaves no bus to reach, so no keyring can hold the
        // password.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        SettingsStore::write(QStringLiteral("MSPassword"), QStringLiteral("secret"));
        LoginWindow& form = Windows::loginWindow();
        // Filling the fields from settings must put the stored password into the box, and the
        // status label must name the settings file as its home.
        form.fillFieldsFromSettings();
        QCOMPARE(ctl<QLineEdit>(form, "Text3")->text(), QStringLiteral("secret"));
        QVERIFY(ctl<QLabel>(form, "StatusLabel")->text().contains(QStringLiteral("settings file")));
        QTest::keyClicks(ctl<QLineEdit>(form, "Text3"), QStringLiteral("2"));
        // Typing a single character must update the stored password at once, with no save step.
        QCOMPARE(SettingsStore::read(QStringLiteral("MSPassword")), QStringLiteral("secret2"));
    }
};

TABLOOM_TEST_MAIN(SecurityTest)
#include "tst_security.moc"
