// The settings store, and the login window's fields as they come from it and
// go back into it.

#include "LoginWindow.h"
#include "SettingsStore.h"
#include "TestFixture.h"
#include "Windows.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <sys/stat.h>

namespace {

// Reads the file directly with QSettings rather than through SettingsStore::read, so a test can
// tell an absent key from one stored as an empty string; keys sit in the "Tabloom" group, so
// "Port" is looked up as "Tabloom/Port".
bool stored(const QString& key)
{
    QSettings settings(SettingsStore::filePath(), QSettings::IniFormat);
    return settings.contains(QStringLiteral("Tabloom/") + key);
}

// All six group and other bits; masking a file's permissions with this gives an empty set only
// when no one but the owner has any access.
constexpr QFileDevice::Permissions kGroupOrOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Fixture::reset(); }

    // Each value carries something an INI writer might trim, quote, escape or misread as a
    // comment, a section header, a list separator or a number; the round trip must return every
    // one unchanged.
    void valuesComeBackExactlyAsWritten()
    {
        const QStringList values = {
            QStringLiteral(" spaced "), QStringLiteral("a;b=c"),  QStringLiteral("x, y"),
            QStringLiteral("\"quoted\""), QStringLiteral("@at"),  QStringLiteral("back\\slash"),
            QStringLiteral("Grüße 中文"), QStringLiteral("[Tabloom]"), QStringLiteral("line\nbreak"),
            QStringLiteral("#not a comment"), QStringLiteral("1433"),
        };
        for (const QString& value : values) {
            // All values go to the same key, so each write replaces the last, and comparing
            // straight after each write makes a failure name the value that broke.
            SettingsStore::write(QStringLiteral("MSPassword"), value);
            QCOMPARE(SettingsStore::read(QStringLiteral("MSPassword")), value);
        }
        // Keys with a space, in the section, under the application's name.
        SettingsStore::write(QStringLiteral("Local Connection"), QStringLiteral("1"));
        QCOMPARE(SettingsStore::read(QStringLiteral("Local Connection")), QStringLiteral("1"));
        // The file is named after Quenmark, in a folder of that name, while the keys live under
        // the Tabloom group that stored() looks in.
        QVERIFY(SettingsStore::filePath().endsWith(QStringLiteral("/Quenmark/Quenmark.conf")));
    }

    void defaultsOnlyForAbsentKeysAndNeverWrittenBack()
    {
        // An absent key yields the caller's default, and stored() then shows that reading did not
        // put the default into the file.
        QCOMPARE(SettingsStore::read(QStringLiteral("Port"), QStringLiteral("1433")), QStringLiteral("1433"));
        QVERIFY(!stored(QStringLiteral("Port")));
        // An empty string counts as a stored value: the default "1433" is no longer returned, and
        // the key is present in the file.
        SettingsStore::write(QStringLiteral("Port"), QString());
        QCOMPARE(SettingsStore::read(QStringLiteral("Port"), QStringLiteral("1433")), QString());
        QVERIFY(stored(QStringLiteral("Port")));
    }

    void theFileIsTheOwnersAlone()
    {
        // With the process mask at zero, new files would get every permission the creating call
        // asks for, so the checks below show the store limits the file itself; the old mask is
        // restored at once so later tests are unaffected.
        const mode_t oldMask = umask(0); // the loosest a user could have
        SettingsStore::write(QStringLiteral("MSPassword"), QStringLiteral("secret"));
        umask(oldMask);
        const QFileInfo file(SettingsStore::filePath());
        QVERIFY(file.exists());
        QCOMPARE(file.permissions() & kGroupOrOthers, QFileDevice::Permissions());
        QVERIFY(file.permissions() & QFileDevice::ReadOwner);

        // A file left readable by an older release is closed on the next write.
        QFile::setPermissions(file.filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // A write to a different key still tightens a file that was opened up to group and others,
        // and the rewrite keeps the value stored earlier.
        SettingsStore::write(QStringLiteral("MSUser"), QStringLiteral("sa"));
        QCOMPARE(QFileInfo(file.filePath()).permissions() & kGroupOrOthers, QFileDevice::Permissions());
        QCOMPARE(SettingsStore::read(QStringLiteral("MSPassword")), QStringLiteral("secret"));
    }

    void firstStartShowsDefaultsAndStoresThePort()
    {
        LoginWindow& form = Windows::loginWindow();
        form.fillFieldsFromSettings();
        for (QLineEdit* box : {ctl<QLineEdit>(form, "Text1"), ctl<QLineEdit>(form, "Text2"), ctl<QLineEdit>(form, "Text3"), ctl<QLineEdit>(form, "Text4")})
            QCOMPARE(box->text(), QString());
        QCOMPARE(ctl<QLineEdit>(form, "Text9")->text(), QStringLiteral("1433"));
        QVERIFY(!ctl<QCheckBox>(form, "Check6")->isChecked());
        // Read without a default, after only filling the fields: the expected "1433" shows that
        // filling the port box also writes the port, while the server and connection flag stay
        // unwritten.
        QCOMPARE(SettingsStore::read(QStringLiteral("Port")), QStringLiteral("1433"));
        // Nothing else changed, so nothing else was written.
        QVERIFY(!stored(QStringLiteral("MSServer")));
        QVERIFY(!stored(QStringLiteral("Local Connection")));
    }

    void storedFieldsFillTheWindow_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<bool>("ticked");
        // Only the exact string "0" leaves the box clear; "2", "yes", an empty value, " 0" and
        // "00" all tick it, so the rule is a string comparison with "0", not a parse to a number
        // (" 0" and "00" would parse to zero).
        QTest::newRow("0") << QStringLiteral("0") << false;
        QTest::newRow("1") << QStringLiteral("1") << true;
        QTest::newRow("2") << QStringLiteral("2") << true;
        QTest::newRow("yes") << QStringLiteral("yes") << true;
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("spaced 0") << QStringLiteral(" 0") << true;
        QTest::newRow("00") << QStringLiteral("00") << true;
    }

    void storedFieldsFillTheWindow()
    {
        QFETCH(QString, local);
        QFETCH(bool, ticked);
        // The leading and trailing spaces, the semicolon and the umlaut check that the fields show
        // stored text untrimmed and unaltered.
        SettingsStore::write(QStringLiteral("MSServer"), QStringLiteral(" db1 "));
        SettingsStore::write(QStringLiteral("MSUser"), QStringLiteral("sa"));
        SettingsStore::write(QStringLiteral("MSPassword"), QStringLiteral("p;w"));
        SettingsStore::write(QStringLiteral("MSDatabase"), QStringLiteral("Läden"));
        // An empty stored port must stay empty in the box, and filling the fields must not replace
        // it with the default.
        SettingsStore::write(QStringLiteral("Port"), QString());
        SettingsStore::write(QStringLiteral("Local Connection"), local);

        LoginWindow& form = Windows::loginWindow();
        form.fillFieldsFromSettings();
        QCOMPARE(ctl<QLineEdit>(form, "Text1")->text(), QStringLiteral(" db1 "));
        QCOMPARE(ctl<QLineEdit>(form, "Text2")->text(), QStringLiteral("sa"));
        QCOMPARE(ctl<QLineEdit>(form, "Text3")->text(), QStringLiteral("p;w"));
        QCOMPARE(ctl<QLineEdit>(form, "Text4")->text(), QStringLiteral("Läden"));
        QCOMPARE(ctl<QLineEdit>(form, "Text9")->text(), QString()); // an empty stored port stays empty
        QCOMPARE(SettingsStore::read(QStringLiteral("Port"), QStringLiteral("1433")), QString());
        QCOMPARE(ctl<QCheckBox>(form, "Check6")->isChecked(), ticked);
        // fields().local mirrors the box as 1 when ticked and 0 when clear.
        QCOMPARE(form.fields().local, ticked ? 1 : 0);
    }

    void everyKeystrokeIsStored()
    {
        LoginWindow& form = Windows::loginWindow();
        form.fillFieldsFromSettings();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QList<std::pair<QLineEdit*, QString>> boxes = {
            {ctl<QLineEdit>(form, "Text1"), QStringLiteral("MSServer")},   {ctl<QLineEdit>(form, "Text9"), QStringLiteral("Port")},
            {ctl<QLineEdit>(form, "Text2"), QStringLiteral("MSUser")},     {ctl<QLineEdit>(form, "Text3"), QStringLiteral("MSPassword")},
            {ctl<QLineEdit>(form, "Text4"), QStringLiteral("MSDatabase")},
        };
        // Each box is tied to its own key; the key is written on every keystroke, not when the box
        // loses focus.
        for (const auto& [box, key] : boxes) {
            QTest::mouseClick(box, Qt::LeftButton); // selects what is there, typing replaces it
            QTest::keyClick(box, Qt::Key_A);
            QCOMPARE(SettingsStore::read(key), QStringLiteral("a"));
            QTest::keyClick(box, Qt::Key_B);
            QCOMPARE(SettingsStore::read(key), QStringLiteral("ab"));
            QTest::keyClick(box, Qt::Key_Backspace);
            QCOMPARE(SettingsStore::read(key), QStringLiteral("a"));
            QTest::keyClick(box, Qt::Key_Backspace);
            // After the last character is deleted the key still exists and holds an empty string,
            // so the given default "default" is not returned.
            QCOMPARE(SettingsStore::read(key, QStringLiteral("default")), QString());
        }
    }

    void clickingLocalConnectionStoresItAndLeavesThePortAlone()
    {
        LoginWindow& form = Windows::loginWindow();
        form.fillFieldsFromSettings();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Ticking stores "1" and leaves the port box enabled and holding its 1433, so the
        // connection flag does not touch the port.
        QTest::mouseClick(ctl<QCheckBox>(form, "Check6"), Qt::LeftButton);
        QCOMPARE(SettingsStore::read(QStringLiteral("Local Connection")), QStringLiteral("1"));
        QVERIFY(ctl<QLineEdit>(form, "Text9")->isEnabled());
        QCOMPARE(ctl<QLineEdit>(form, "Text9")->text(), QStringLiteral("1433"));
        // Space on the check box clears it again and the store follows with "0", so the value is
        // written on each change, by mouse or by key.
        QTest::keyClick(ctl<QCheckBox>(form, "Check6"), Qt::Key_Space);
        QCOMPARE(SettingsStore::read(QStringLiteral("Local Connection")), QStringLiteral("0"));
    }
};

TABLOOM_TEST_MAIN(SettingsTest)
#include "tst_settings.moc"
