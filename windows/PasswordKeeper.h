#pragma once
// Where the login's password is kept: in the desktop's keyring when a Secret
// Service answers on the session bus, else in the owner-only settings file.
// A keyring that refuses (locked, and not unlocked) gets nothing: a password
// typed is then written nowhere, and one still in the settings file stays
// there, shown, with a word saying so.
//
// The keyring answers in its own time (it may first ask the user to unlock
// it), so its reads and writes run in the background and end in signals.

#include <QObject>
#include <QString>
#include <QStringList>

class PasswordKeeper : public QObject {
    Q_OBJECT
public:
    enum class Place { Keyring, File };
    explicit PasswordKeeper(QObject* parent = nullptr);

    Place place() const { return place_; }

    // Asks for the password stored for this account; loaded() answers, at
    // once from the file, later from the keyring. A password still in the
    // settings file moves to the keyring and leaves the file.
    void load(const QString& account);

    // Asks for the password the keyring keeps for another login than the
    // settings' own: loaded() answers. The settings file is never read: the
    // password it may hold is the last login's; with no keyring the answer
    // is empty, with a word saying why.
    void recall(const QString& account);

    // Takes the account's password out of the keyring (in the background,
    // after the writes before it).
    void forget(const QString& account);

    // Stores the password for the account at once (the keyring's write runs
    // in the background; writes that pile up meanwhile end in the latest).
    // In the keyring the password follows its login: the entry under the
    // account it lay under before goes, unless that is a recent login's.
    void store(const QString& account, const QString& password);

signals:
    // status says why the password is empty, or where it is kept when that
    // is worth a word; empty otherwise.
    void loaded(const QString& account, const QString& password, const QString& status);
    void refused(const QString& why);

private:
    void moveFromFile(const QString& account, const QString& password);
    void readKeyring(const QString& account);
    void answerNothingFound(const QString& account);
    void writeNext();

    Place place_;
    QString storedAccount_; // where the password lies in the keyring
    bool writing_ = false;
    struct Write {
        QString account;
        QString password;
    };
    // Writes waiting for the one under way: one per account, the latest.
    QList<Write> pending_;
    QStringList staleAccounts_;
};

// The keyring's name for a saved login's password.
QString PasswordAccount(const QString& server, const QString& port, const QString& database, const QString& user);
