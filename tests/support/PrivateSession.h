#pragma once
// A session bus of a test's own with GNOME Keyring on it, unlocked by a
// password the test knows: the keyring tests and the tests of logins kept
// there stand on it. Link Qt6::DBus.

#include "PasswordKeeper.h"
#include "TestFixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <csignal>
#include <sys/prctl.h>

inline const QString kSecrets = QStringLiteral("org.freedesktop.secrets");

// A session bus of this test's own, with nothing it would start on demand:
// the keyring is there only once the test starts it.
class PrivateSession {
public:
    PrivateSession()
    {
        // A test program that dies takes its daemons along.
        for (QProcess* p : {&keyring_, &bus_})
            p->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }
    ~PrivateSession()
    {
        for (QProcess* p : {&keyring_, &bus_}) {
            p->kill();
            p->waitForFinished();
        }
    }

    // Empty when the bus runs; else why not.
    QString startBus()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            return QStringLiteral("dbus-daemon and gnome-keyring-daemon (Debian: dbus-daemon, gnome-keyring) are not installed");
        root_ = Fixture::tempPath(QStringLiteral("keyring"));
        for (const char* sub : {"/home", "/run", "/data"})
            QDir().mkpath(root_ + QLatin1String(sub));
        QFile::setPermissions(root_ + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile conf(root_ + QStringLiteral("/bus.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write("<busconfig><type>session</type><listen>unix:dir=" + root_.toUtf8()
                   + "/run</listen><policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                     "<allow own=\"*\"/></policy></busconfig>\n");
        conf.close();
        bus_.start(program, {QStringLiteral("--config-file=") + conf.fileName(), QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1")});
        if (!bus_.waitForReadyRead(10000))
            return QStringLiteral("dbus-daemon did not start: ") + QString::fromLocal8Bit(bus_.readAllStandardError());
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
        return QDBusConnection::sessionBus().isConnected() ? QString() : QStringLiteral("the private bus does not connect: ") + QDBusConnection::sessionBus().lastError().message() + address_;
    }

    // GNOME Keyring with its "login" collection made and unlocked by a password.
    bool startKeyring()
    {
        if (keyring_.state() == QProcess::Running)
            return true;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root_ + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_ + QStringLiteral("/run"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root_ + QStringLiteral("/data"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        keyring_.setProcessEnvironment(env);
        keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        keyring_.write("keyring password");
        keyring_.closeWriteChannel();
        QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
        return QTest::qWaitFor([&] { return names->isServiceRegistered(kSecrets).value(); }, 10000);
    }

    void lockLogin()
    {
        QDBusInterface service(kSecrets, QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"));
        service.call(QStringLiteral("Lock"),
                     QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))}));
    }

    QString keyringLog() { return QString::fromLocal8Bit(keyring_.readAllStandardError()); }

private:
    QString root_;
    QString address_;
    QProcess bus_;
    QProcess keyring_;
};

// What a keeper of its own finds under the account, as the next start would.
inline QString keptFor(const QString& account)
{
    PasswordKeeper keeper;
    QSignalSpy answers(&keeper, &PasswordKeeper::loaded);
    keeper.load(account);
    if (answers.isEmpty() && !answers.wait(10000))
        return QStringLiteral("(no answer)");
    return answers.first().at(1).toString();
}
