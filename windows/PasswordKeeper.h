#pragma once
// Where the login's password is kept: in the desktop's keyring when a Secret
// Service answers on the session bus, else in the owner-only settings file.
// A keyring that refuses (locked, and not unlocked) gets nothing: the
// password is then neither shown nor written anywhere.

#include <QObject>
#include <QString>

class PasswordKeeper : public QObject {
    Q_OBJECT
public:
    enum class Place { Keyring, File };
    explicit PasswordKeeper(QObject* parent = nullptr);

    Place place() const { return place_; }

    // The password stored for this account, waiting for the keyring's
    // answer. A password still in the settings file moves to the keyring
    // and leaves the file. status says why the box stays empty, or where
    // the password is kept when that is worth a word; empty otherwise.
    QString load(const QString& account, QString* status);

    // Stores the password for the account at once (the keyring's write runs
    // in the background; writes that pile up meanwhile end in the latest).
    void store(const QString& account, const QString& password);

signals:
    void refused(const QString& why);

private:
    void writeNext();

    Place place_;
    bool writing_ = false;
    bool pending_ = false;
    QString pendingAccount_;
    QString pendingPassword_;
};

// The keyring's name for a saved login's password.
QString PasswordAccount(const QString& server, const QString& port, const QString& database, const QString& user);
