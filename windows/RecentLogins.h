#pragma once
// The logins that reached their tables lately, newest first, offered by the
// login window's server box. Everything but the password is kept in the
// settings (one key of its own, beside the single login's keys, which keep
// meaning the last login used); the password stays in the keyring under the
// login's account, which is its label.

#include "ConnectionString.h"

#include <QList>
#include <QString>
#include <optional>

struct RecentLogin {
    QString server;
    QString port;
    QString user;
    QString database;
    bool local = false;
    ConnectionSecurity security;

    static RecentLogin of(const ConnectionFields& fields);
    // user@server,port/database: what the list shows, and the keyring's
    // account for this login's password.
    QString label() const;
    bool operator==(const RecentLogin&) const = default;
};

class RecentLogins {
public:
    static constexpr int kKept = 10;

    // The list as the settings hold it now.
    static RecentLogins stored();

    const QList<RecentLogin>& logins() const { return logins_; }
    // The login under this label, if the list holds one.
    std::optional<RecentLogin> find(const QString& label) const;

    // Puts the login first (a login of the same label goes), keeps the
    // newest kKept, and writes the list.
    void remember(const RecentLogin& login);
    // Takes the login of this label out and writes the list.
    void forget(const QString& label);

private:
    void write() const;

    QList<RecentLogin> logins_;
};
