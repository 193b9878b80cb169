// The login's password in the desktop's keyring: a private session bus with
// GNOME Keyring on it, unlocked here, and the login window typed into.

#include "LoginWindow.h"
#include "PasswordKeeper.h"
#include "PrivateSession.h"
#include "SettingsStore.h"
#include "TestFixture.h"
#include "Windows.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

QByteArray settingsFile()
{
    QFile f(SettingsStore::filePath());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

class KeyringTest : public QObject {
    Q_OBJECT
    PrivateSession session;

    LoginWindow& startedLogin()
    {
        Windows::unloadAll();
        LoginWindow& form = Windows::loginWindow();
        form.fillFieldsFromSettings();
        return form;
    }

    static void type(LoginWindow& form, const char* box, const QString& text)
    {
        QLineEdit* edit = ctl<QLineEdit>(form, box);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    static QString status(LoginWindow& form) { return ctl<QLabel>(form, "StatusLabel")->text(); }

private slots:
    void initTestCase()
    {
        const QString why = session.startBus();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }
    void init() { Fixture::reset(); }
    void cleanup()
    {
        if (QTest::currentTestFailed())
            qWarning("gnome-keyring-daemon said: %s", qPrintable(session.keyringLog()));
    }

    // Runs first, before any keyring is on the bus.
    void aBusWithoutAKeyringKeepsTheFileAndSaysSo()
    {
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(kSecrets).value())
            QSKIP("the keyring is already running");
        SettingsStore::write(QStringLiteral("MSPassword"), QStringLiteral("in file"));
        LoginWindow& form = startedLogin();
        QCOMPARE(ctl<QLineEdit>(form, "Text3")->text(), QStringLiteral("in file"));
        QVERIFY(status(form).contains(QStringLiteral("settings file")));
        QVERIFY(Fixture::messages().shown.isEmpty()); // a word in the status, not a box
        type(form, "Text3", QStringLiteral("typed"));
        QCOMPARE(SettingsStore::read(QStringLiteral("MSPassword")), QStringLiteral("typed"));
    }

    void aTypedPasswordLivesInTheKeyringAndFollowsItsLogin()
    {
        QVERIFY(session.startKeyring());
        LoginWindow& form = startedLogin();
        type(form, "Text1", QStringLiteral("kr-host"));
        type(form, "Text2", QStringLiteral("sa"));
        // No port and no database: the start fills the boxes one by one, and
        // a login named by the first two alone must not be taken for this one.
        ctl<QLineEdit>(form, "Text9")->selectAll();
        QTest::keyClick(ctl<QLineEdit>(form, "Text9"), Qt::Key_Backspace);
        type(form, "Text3", QStringLiteral("p ss#1;x"));
        const QString account = PasswordAccount(QStringLiteral("kr-host"), QString(), QString(), QStringLiteral("sa"));
        QTRY_COMPARE_WITH_TIMEOUT(keptFor(account), QStringLiteral("p ss#1;x"), 10000);
        QVERIFY(!settingsFile().contains("MSPassword"));
        QVERIFY(status(form).isEmpty());

        // The next start finds it in the keyring.
        LoginWindow& again = startedLogin();
        QTRY_COMPARE(ctl<QLineEdit>(again, "Text3")->text(), QStringLiteral("p ss#1;x"));
        QCOMPARE(ctl<QLineEdit>(again, "Text1")->text(), QStringLiteral("kr-host"));

        // A changed server takes the password along; nothing stays behind.
        type(again, "Text1", QStringLiteral("kr-host2"));
        const QString moved = PasswordAccount(QStringLiteral("kr-host2"), QString(), QString(), QStringLiteral("sa"));
        QTRY_COMPARE_WITH_TIMEOUT(keptFor(moved), QStringLiteral("p ss#1;x"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(keptFor(account), QString(), 10000);
        QVERIFY(!settingsFile().contains("MSPassword"));
    }

    void aPasswordInTheFileMovesToTheKeyring()
    {
        QVERIFY(session.startKeyring());
        SettingsStore::write(QStringLiteral("MSServer"), QStringLiteral("kr-move"));
        SettingsStore::write(QStringLiteral("MSUser"), QStringLiteral("sa"));
        SettingsStore::write(QStringLiteral("MSPassword"), QStringLiteral("from the file"));
        LoginWindow& form = startedLogin();
        QTRY_COMPARE(ctl<QLineEdit>(form, "Text3")->text(), QStringLiteral("from the file"));
        QVERIFY(!settingsFile().contains("MSPassword"));
        QCOMPARE(keptFor(PasswordAccount(QStringLiteral("kr-move"), QStringLiteral("1433"), QString(), QStringLiteral("sa"))),
                 QStringLiteral("from the file"));
    }

    // The keyring stays locked from here on.
    void aLockedKeyringGivesNothingAndTakesNothingToTheFile()
    {
        QVERIFY(session.startKeyring());
        SettingsStore::write(QStringLiteral("MSServer"), QStringLiteral("kr-locked"));
        LoginWindow& form = startedLogin();
        type(form, "Text3", QStringLiteral("before"));
        const QString account = PasswordAccount(QStringLiteral("kr-locked"), QStringLiteral("1433"), QString(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(keptFor(account), QStringLiteral("before"), 10000);

        session.lockLogin();
        LoginWindow& again = startedLogin();
        QTRY_VERIFY_WITH_TIMEOUT(status(again).contains(QStringLiteral("keyring")), 10000);
        QCOMPARE(ctl<QLineEdit>(again, "Text3")->text(), QString());
        QVERIFY(Fixture::messages().shown.isEmpty());

        type(again, "Text3", QStringLiteral("after"));
        QTRY_VERIFY_WITH_TIMEOUT(status(again).contains(QStringLiteral("not saved")), 10000);
        QVERIFY(!settingsFile().contains("MSPassword"));
    }

    // A password the settings file still holds, when the locked keyring will
    // not take it, stays in the file and in the box, and the status says so.
    void aPasswordTheKeyringWillNotTakeStaysInTheFileAndIsShown()
    {
        QVERIFY(session.startKeyring());
        session.lockLogin();
        SettingsStore::write(QStringLiteral("MSServer"), QStringLiteral("kr-stays"));
        SettingsStore::write(QStringLiteral("MSPassword"), QStringLiteral("still in the file"));
        LoginWindow& form = startedLogin();
        QTRY_VERIFY_WITH_TIMEOUT(status(form).contains(QStringLiteral("keyring")), 10000);
        QVERIFY2(status(form).contains(QStringLiteral("still in the settings file")), qPrintable(status(form)));
        QCOMPARE(ctl<QLineEdit>(form, "Text3")->text(), QStringLiteral("still in the file"));
        QVERIFY(settingsFile().contains("MSPassword"));
        QVERIFY(Fixture::messages().shown.isEmpty());
    }
};

TABLOOM_TEST_MAIN(KeyringTest)
#include "tst_keyring.moc"
