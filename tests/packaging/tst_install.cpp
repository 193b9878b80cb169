// What `cmake --install` lays out: the program, and its cursor and pictures
// where the installed program looks for them; the menu entry's program,
// icon and manual page.

#include "ProgramFolder.h"
#include "Pointer.h"
#include "SplashWindow.h"
#include "TestFixture.h"

#include <QFileInfo>
#include <QPixmap>
#include <QProcess>
#include <QSettings>

class InstallTest : public QObject {
    Q_OBJECT
private slots:
    void installedProgramFindsItsFiles()
    {
        // This test program lies in the build tree's bin/, beside the
        // program's own files, and finds them there.
        QCOMPARE(ProgramFolder(), QCoreApplication::applicationDirPath());

        QTemporaryDir prefix;
        const QString root = prefix.path();
        const QString build = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStringLiteral("cmake"), {QStringLiteral("--install"), build, QStringLiteral("--prefix"), root});
        QVERIFY(cmake.waitForFinished(60000));
        QVERIFY2(cmake.exitCode() == 0, cmake.readAll().constData());
        QVERIFY(QFileInfo(root + QStringLiteral("/bin/tabloom")).isExecutable());

        const QString folder = ProgramFolderFor(root + QStringLiteral("/bin"));
        QCOMPARE(folder, root + QStringLiteral("/share/tabloom"));
        QVERIFY(loadCursorFile(folder + QStringLiteral("/HAND-M.CUR")).has_value());
        const QString splash = folder + QStringLiteral("/Splash");
        QVERIFY(!QPixmap(splash + QLatin1Char('/') + FirstFileIn(splash)).isNull());
        QVERIFY(!QPixmap(folder + QStringLiteral("/local-connection-example.jpg")).isNull());
        // Nothing of the program's folder beside the installed program.
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/bin/HAND-M.CUR")));

        // The menu entry starts the installed program and shows an installed icon.
        QSettings entry(root + QStringLiteral("/share/applications/org.quenmark.Tabloom.desktop"), QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("tabloom"));
        const QString icon = entry.value(QStringLiteral("Icon")).toString();
        for (const char* size : {"16x16", "32x32", "48x48", "256x256"}) {
            const QString png = root + QStringLiteral("/share/icons/hicolor/%1/apps/%2.png").arg(QLatin1String(size), icon);
            QCOMPARE(QPixmap(png).width(), QString::fromLatin1(size).section(QLatin1Char('x'), 0, 0).toInt());
        }
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/share/icons/hicolor/scalable/apps/") + icon + QStringLiteral(".svg")));
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/share/metainfo/org.quenmark.Tabloom.metainfo.xml")));
        QVERIFY(QFileInfo(root + QStringLiteral("/share/man/man1/tabloom.1.gz")).size() > 0);
    }
};

TABLOOM_TEST_MAIN(InstallTest)
#include "tst_install.moc"
