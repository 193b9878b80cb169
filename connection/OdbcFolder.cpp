#include "OdbcFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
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

const QString kRunPrefix = QStringLiteral("run-");
const char kLockName[] = "/lock";

// Opens a folder's lock file (made when asked) and tries to take it; the
// descriptor holding it, or -1 (with errno) when it cannot be had.
int takeLock(const QString& folder, bool make)
{
    const QByteArray name = QFile::encodeName(folder) + kLockName;
    const int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (make ? O_CREAT : 0), S_IRUSR | S_IWUSR);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int failure = errno;
        ::close(fd);
        errno = failure;
        return -1;
    }
    return fd;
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
        const QString path = parent + QLatin1Char('/') + name;
        struct stat info {};
        if (name.startsWith(kRunPrefix)) {
            // A run holds the lock in its folder for as long as it lives, on
            // whichever machine or in whichever process namespace it runs.
            // One whose lock is free is gone; one whose lock cannot be
            // tried at all is left alone.
            if (!isOwnFolder(path, &info))
                continue;
            const int lock = takeLock(path, false);
            if (lock < 0 && errno != ENOENT)
                continue;
            QDir(path).removeRecursively(); // links inside are removed, not followed
            if (lock >= 0)
                ::close(lock);
            continue;
        }
        // Named by a process id alone, by versions before the lock: judged
        // by that process.
        bool isNumber = false;
        const qlonglong pid = name.toLongLong(&isNumber);
        if (!isNumber || pid <= 0 || name != QString::number(pid) || processIsRunning(pid_t(pid)))
            continue;
        if (isOwnFolder(path, &info))
            QDir(path).removeRecursively();
    }
}

PrivateOdbcFolder::PrivateOdbcFolder(const QString& parent)
{
    // Made under a name no cleaner looks at, locked, and only then given its
    // run's name: a folder with that name always has its lock. The random
    // part keeps apart runs of one process id (on other machines sharing
    // the folder, or in other process namespaces).
    QByteArray made = QFile::encodeName(parent) + "/.new-XXXXXX";
    if (!::mkdtemp(made.data())) // closed to others
        return;
    const QString madePath = QFile::decodeName(made);
    lock_ = takeLock(madePath, true);
    const QString path = parent + QLatin1Char('/') + kRunPrefix + QString::number(::getpid()) + QLatin1Char('-')
        + madePath.section(QLatin1Char('-'), -1);
    if (lock_ < 0 || ::rename(made.constData(), QFile::encodeName(path).constData()) != 0) {
        QDir(madePath).removeRecursively();
        if (lock_ >= 0)
            ::close(lock_);
        lock_ = -1;
        return;
    }
    path_ = path;
}

void PrivateOdbcFolder::remove()
{
    if (path_.isEmpty())
        return;
    QDir(path_).removeRecursively();
    path_.clear();
    ::close(lock_);
    lock_ = -1;
}
