#include "PasswordKeeper.h"

#include "RecentLogins.h"
#include "SettingsStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Tabloom");
const QString kPasswordKey = QStringLiteral("MSPassword");
const QString kSecrets = QStringLiteral("org.freedesktop.secrets");

bool secretServiceAnswers()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(kSecrets).value()
        || bus.interface()->activatableServiceNames().value().contains(kSecrets);
}

// Jobs have no parent: one still running when the keeper goes finishes (a
// password typed just before the window closed is still written) and then
// deletes itself; its answer reaches the keeper only while it exists.
template <class JobType>
JobType* newJob(const QString& account)
{
    auto* job = new JobType(kService);
    job->setKey(account);
    return job;
}

QString refusalText(const QString& detail)
{
    return QStringLiteral("The keyring did not give the password (%1).").arg(detail);
}

} // namespace

QString PasswordAccount(const QString& server, const QString& port, const QString& database, const QString& user)
{
    return user + QLatin1Char('@') + server + QLatin1Char(',') + port + QLatin1Char('/') + database;
}

PasswordKeeper::PasswordKeeper(QObject* parent)
    : QObject(parent), place_(secretServiceAnswers() ? Place::Keyring : Place::File)
{
}

void PasswordKeeper::load(const QString& account)
{
    const QString inFile = SettingsStore::read(kPasswordKey);
    if (place_ == Place::File) {
        emit loaded(account, inFile,
                    QStringLiteral("No keyring answers: the password is kept in the settings file, readable by you only."));
        return;
    }
    storedAccount_ = account;
    if (inFile.isEmpty())
        readKeyring(account);
    else
        moveFromFile(account, inFile);
}

void PasswordKeeper::recall(const QString& account)
{
    if (place_ == Place::File) {
        emit loaded(account, QString(),
                    QStringLiteral("No keyring answers: only the last login's password is kept, in the settings file. "
                                   "Type this login's password."));
        return;
    }
    storedAccount_ = account;
    readKeyring(account);
}

void PasswordKeeper::forget(const QString& account)
{
    if (place_ == Place::File)
        return;
    pending_.removeIf([&](const Write& w) { return w.account == account; });
    if (!staleAccounts_.contains(account))
        staleAccounts_ << account;
    if (!writing_)
        writeNext();
}

void PasswordKeeper::moveFromFile(const QString& account, const QString& password)
{
    auto* write = newJob<QKeychain::WritePasswordJob>(account);
    write->setTextData(password);
    connect(write, &QKeychain::Job::finished, this, [this, account, password](QKeychain::Job* done) {
        if (done->error() != QKeychain::NoError) {
            // Nothing moved: the password is shown as the file keeps it, and
            // the status says where it still lies.
            emit loaded(account, password,
                        QStringLiteral("The keyring did not take the password (%1): it is still in the settings "
                                       "file, readable by you only.")
                            .arg(done->errorString()));
            return;
        }
        SettingsStore::remove(kPasswordKey);
        emit loaded(account, password, QString());
    });
    write->start();
}

void PasswordKeeper::readKeyring(const QString& account)
{
    auto* read = newJob<QKeychain::ReadPasswordJob>(account);
    connect(read, &QKeychain::Job::finished, this, [this, account](QKeychain::Job* done) {
        const QKeychain::Error error = done->error();
        if (error == QKeychain::EntryNotFound)
            answerNothingFound(account);
        else if (error != QKeychain::NoError)
            emit loaded(account, QString(), refusalText(done->errorString()));
        else
            emit loaded(account, static_cast<QKeychain::ReadPasswordJob*>(done)->textData(), QString());
    });
    read->start();
}

void PasswordKeeper::answerNothingFound(const QString& account)
{
    // A keyring left locked (the user declined to unlock it, or no prompt
    // could be shown) reads as if it held nothing: the collection says which.
    QDBusMessage ask = QDBusMessage::createMethodCall(kSecrets, QStringLiteral("/org/freedesktop/secrets/aliases/default"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, account](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        const QDBusPendingReply<QDBusVariant> locked = *answer;
        if (!locked.isError() && locked.value().variant().toBool())
            emit loaded(account, QString(), QStringLiteral("The keyring is locked and was not unlocked: the password is not shown."));
        else
            emit loaded(account, QString(), QString());
    });
}

void PasswordKeeper::store(const QString& account, const QString& password)
{
    if (place_ == Place::File) {
        SettingsStore::write(kPasswordKey, password);
        return;
    }
    // The entry of a login in the recent list stays when the boxes move on
    // to another login: it goes only when that login is forgotten.
    if (!storedAccount_.isEmpty() && storedAccount_ != account && !staleAccounts_.contains(storedAccount_)
        && !RecentLogins::stored().find(storedAccount_).has_value())
        staleAccounts_ << storedAccount_;
    staleAccounts_.removeAll(account);
    storedAccount_ = account;
    // A waiting write for an account that went stale is not wanted; one for
    // a recent login's account still is, though the boxes moved on.
    pending_.removeIf([&](const Write& w) { return w.account == account || staleAccounts_.contains(w.account); });
    pending_ << Write{account, password};
    if (!writing_)
        writeNext();
}

void PasswordKeeper::writeNext()
{
    QKeychain::Job* job = nullptr;
    if (!pending_.isEmpty()) {
        const Write next = pending_.takeFirst();
        if (next.password.isEmpty()) {
            job = newJob<QKeychain::DeletePasswordJob>(next.account);
        } else {
            auto* write = newJob<QKeychain::WritePasswordJob>(next.account);
            write->setTextData(next.password);
            job = write;
        }
    } else if (!staleAccounts_.isEmpty()) {
        job = newJob<QKeychain::DeletePasswordJob>(staleAccounts_.takeFirst());
    }
    writing_ = job != nullptr;
    if (!job)
        return;
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job* done) {
        const QKeychain::Error error = done->error();
        if (error != QKeychain::NoError && error != QKeychain::EntryNotFound) {
            // The old entries stay: they may hold the only copy now.
            staleAccounts_.clear();
            emit refused(QStringLiteral("The keyring refused the password (%1): it is not saved.").arg(done->errorString()));
        }
        writeNext();
    });
    job->start();
}
