// What configuring the build says on a machine that lacks a library it
// needs: the Debian package to install, before anything is compiled.

#include "TestFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// A CMakeCache.txt entry of this build tree.
QString cacheEntry(const QString& key)
{
    // The cache is read from the folder above the one holding this test program; if it cannot be
    // opened the result is an empty string, and the CMakeLists.txt check in the test then fails
    // with that empty path as its message.
    QFile cache(QCoreApplication::applicationDirPath() + QStringLiteral("/../CMakeCache.txt"));
    if (!cache.open(QIODevice::ReadOnly))
        return QString();
    // In multiline mode the pattern takes one whole line of the form KEY:TYPE=value, e.g.
    // "CMAKE_HOME_DIRECTORY:INTERNAL=/src/x" captures "/src/x"; the key is escaped so its
    // characters match literally, and no match gives an empty string.
    const QRegularExpression entry(QStringLiteral("(?m)^%1:[A-Z]+=(.*)$").arg(QRegularExpression::escape(key)));
    return entry.match(QString::fromUtf8(cache.readAll())).captured(1).trimmed();
}

QString pkgConfigFile(const QString& module)
{
    QProcess pkgConfig;
    // pkg-config --path prints the .pc file that defines the module, so a missing module gives
    // empty output and the existence check fails.
    pkgConfig.start(QStringLiteral("pkg-config"), {QStringLiteral("--path"), module});
    pkgConfig.waitForFinished();
    return QString::fromUtf8(pkgConfig.readAllStandardOutput()).trimmed();
}

} // namespace

class BuildRequirementsTest : public QObject {
    Q_OBJECT
private slots:
    void withoutLibxlsxwriterConfiguringNamesItsPackage()
    {
        const QString source = cacheEntry(QStringLiteral("CMAKE_HOME_DIRECTORY"));
        QVERIFY2(QFileInfo::exists(source + QStringLiteral("/CMakeLists.txt")), qPrintable(source));
        const QString odbc = pkgConfigFile(QStringLiteral("odbc"));
        QVERIFY2(QFileInfo::exists(odbc), "pkg-config does not know odbc");

        // pkg-config that knows ODBC and nothing else.
        QTemporaryDir work;
        QDir().mkpath(work.filePath(QStringLiteral("pkgconfig")));
        QVERIFY(QFile::copy(odbc, work.filePath(QStringLiteral("pkgconfig/odbc.pc"))));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // PKG_CONFIG_LIBDIR replaces pkg-config's default search folders, so only the copied
        // odbc.pc is found; PKG_CONFIG_PATH is removed so inherited extra folders cannot make
        // libxlsxwriter visible again.
        environment.insert(QStringLiteral("PKG_CONFIG_LIBDIR"), work.filePath(QStringLiteral("pkgconfig")));
        environment.remove(QStringLiteral("PKG_CONFIG_PATH"));

        QProcess cmake;
        cmake.setProcessEnvironment(environment);
        // Merged so that a message written to either stream lands in the text searched for the
        // package name.
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStringLiteral("cmake"),
                    {QStringLiteral("-S"), source, QStringLiteral("-B"), work.filePath(QStringLiteral("build"))});
        QVERIFY(cmake.waitForFinished(120000));
        const QString said = QString::fromUtf8(cmake.readAll());
        // A nonzero exit is required first: a configure run that printed the name yet succeeded
        // would not pass.
        QVERIFY2(cmake.exitCode() != 0, qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("libxlsxwriter-dev")), qPrintable(said));
        // It stops while configuring: no build files are written.
        QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("build/Makefile"))));
        // Both generators' main files are checked, since either may be the default one.
        QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("build/build.ninja"))));
    }
};

TABLOOM_TEST_MAIN(BuildRequirementsTest)
#include "tst_buildrequirements.moc"
