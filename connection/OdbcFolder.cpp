#include "OdbcFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A real folder (not a link to one) that belongs to this user.
bool isOwnFolder(const QString& path, struct stat* info)
{
    return ::lstat(QFile::encodeName(path).constData(), info) == 0 && S_ISDIR(info->st_mode)
        && info->st_uid == ::geteuid();
}

bool isClosedToOthers(const struct stat& info)
{
    return (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool processIsRunning(pid_t pid)
{
    // Another user's process answers "not permitted": it still runs.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

bool EnsurePrivateFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (!isOwnFolder(path, &info))
        return false;
    return isClosedToOthers(info) || ::chmod(name.constData(), S_IRWXU) == 0;
}

QString PrivateOdbcParent(const QString& runtimeFolder, const QString& cacheFolder)
{
    struct stat info {};
    if (!runtimeFolder.isEmpty() && isOwnFolder(runtimeFolder, &info) && isClosedToOthers(info)) {
        const QString parent = runtimeFolder + QStringLiteral("/tabloom-odbc");
        return EnsurePrivateFolder(parent) ? parent : QString();
    }
    if (cacheFolder.isEmpty() || !QDir().mkpath(cacheFolder))
        return QString();
    const QString own = cacheFolder + QStringLiteral("/tabloom");
    const QString parent = own + QStringLiteral("/odbc");
    return EnsurePrivateFolder(own) && EnsurePrivateFolder(parent) ? parent : QString();
}

void RemoveStaleOdbcFolders(const QString& parent)
{
    const QStringList names = QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : names) {
        bool isNumber = false;
        const qlonglong pid = name.toLongLong(&isNumber);
        if (!isNumber || pid <= 0 || name != QString::number(pid) || processIsRunning(pid_t(pid)))
            continue;
        const QString path = parent + QLatin1Char('/') + name;
        struct stat info {};
        if (isOwnFolder(path, &info))
            QDir(path).removeRecursively(); // links inside are removed, not followed
    }
}

PrivateOdbcFolder::PrivateOdbcFolder(const QString& parent)
{
    const QString path = parent + QLatin1Char('/') + QString::number(::getpid());
    struct stat info {};
    // Left by an earlier run that had the same process id.
    if (isOwnFolder(path, &info))
        QDir(path).removeRecursively();
    if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) == 0)
        path_ = path;
}

void PrivateOdbcFolder::remove()
{
    if (path_.isEmpty())
        return;
    QDir(path_).removeRecursively();
    path_.clear();
}
