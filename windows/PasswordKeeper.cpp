#include "PasswordKeeper.h"

#include "SettingsStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <memory>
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

// Runs a keyring job to its end; the caller owns the job.
void runToEnd(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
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

QString PasswordKeeper::load(const QString& account, QString* status)
{
    status->clear();
    if (place_ == Place::File) {
        *status = QStringLiteral("No keyring answers: the password is kept in the settings file, readable by you only.");
        return SettingsStore::read(kPasswordKey);
    }
    const QString inFile = SettingsStore::read(kPasswordKey);
    if (!inFile.isEmpty()) {
        auto write = std::make_unique<QKeychain::WritePasswordJob>(kService);
        write->setKey(account);
        write->setTextData(inFile);
        runToEnd(*write);
        if (write->error() != QKeychain::NoError) {
            *status = refusalText(write->errorString());
            return QString();
        }
        SettingsStore::remove(kPasswordKey);
        return inFile;
    }
    auto read = std::make_unique<QKeychain::ReadPasswordJob>(kService);
    read->setKey(account);
    runToEnd(*read);
    if (read->error() == QKeychain::EntryNotFound)
        return QString();
    if (read->error() != QKeychain::NoError) {
        *status = refusalText(read->errorString());
        return QString();
    }
    return read->textData();
}

void PasswordKeeper::store(const QString& account, const QString& password)
{
    if (place_ == Place::File) {
        SettingsStore::write(kPasswordKey, password);
        return;
    }
    pendingAccount_ = account;
    pendingPassword_ = password;
    pending_ = true;
    if (!writing_)
        writeNext();
}

void PasswordKeeper::writeNext()
{
    if (!pending_) {
        writing_ = false;
        return;
    }
    pending_ = false;
    writing_ = true;
    QKeychain::Job* job = nullptr;
    if (pendingPassword_.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(kService, this);
    } else {
        auto* write = new QKeychain::WritePasswordJob(kService, this);
        write->setTextData(pendingPassword_);
        job = write;
    }
    job->setKey(pendingAccount_);
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job* done) {
        const QKeychain::Error error = done->error();
        if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
            emit refused(QStringLiteral("The keyring refused the password (%1): it is not saved.").arg(done->errorString()));
        writeNext();
    });
    job->start();
}
