/*
 * Keeps the recent-login list as one JSON array in a single text setting. stored() parses it, and
 * remember() and forget() edit the in-memory list, each rewriting the whole setting through
 * write(). Logins are told apart only by label(), which is also the keyring account of the
 * password, so two entries with the same server, port, database and user but other security
 * settings count as one.
 */
#include "RecentLogins.h"

#include "PasswordKeeper.h"
#include "SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// One text value, as every setting is: a JSON array of the logins.
const QString kKey = QStringLiteral("Recent Logins");
// A certificate check is stored by name, and its place in this list is its enum value, so the
// order here must follow CertificateCheck.
const QStringList kCheckNames = {QStringLiteral("Off"), QStringLiteral("System"), QStringLiteral("File")};

QJsonObject toJson(const RecentLogin& login)
{
    return {
        {QStringLiteral("server"), login.server},
        {QStringLiteral("port"), login.port},
        {QStringLiteral("user"), login.user},
        {QStringLiteral("database"), login.database},
        {QStringLiteral("local"), login.local},
        {QStringLiteral("encryption"),
         login.security.encryption == Encryption::Required ? QStringLiteral("Required") : QStringLiteral("Optional")},
        {QStringLiteral("check"), kCheckNames.at(int(login.security.check))},
        {QStringLiteral("caFile"), login.security.caFile},
        {QStringLiteral("certificateHost"), login.security.certificateHost},
    };
}

RecentLogin fromJson(const QJsonObject& o)
{
    RecentLogin login;
    login.server = o.value(QStringLiteral("server")).toString();
    login.port = o.value(QStringLiteral("port")).toString();
    login.user = o.value(QStringLiteral("user")).toString();
    login.database = o.value(QStringLiteral("database")).toString();
    login.local = o.value(QStringLiteral("local")).toBool();
    // Any encryption text other than "Required" leaves the login's default in place.
    if (o.value(QStringLiteral("encryption")).toString() == QLatin1String("Required"))
        login.security.encryption = Encryption::Required;
    // A check name that is missing or unknown gives indexOf -1, which max turns into 0, the first
    // name ("Off").
    login.security.check = CertificateCheck(std::max<qsizetype>(kCheckNames.indexOf(o.value(QStringLiteral("check")).toString()), 0));
    login.security.caFile = o.value(QStringLiteral("caFile")).toString();
    login.security.certificateHost = o.value(QStringLiteral("certificateHost")).toString();
    return login;
}

} // namespace

RecentLogin RecentLogin::of(const ConnectionFields& fields)
{
    // Only a local field of exactly 1 counts as local.
    return {fields.server, fields.port, fields.user, fields.database, fields.local == 1, fields.security};
}

QString RecentLogin::label() const
{
    return PasswordAccount(server, port, database, user);
}

RecentLogins RecentLogins::stored()
{
    RecentLogins recent;
    // A list that cannot be read (edited by hand, say) is an empty one.
    const QJsonArray list = QJsonDocument::fromJson(SettingsStore::read(kKey).toUtf8()).array();
    // Entries that are not objects are skipped, and reading stops adding once kKept logins are in.
    for (const QJsonValue& entry : list)
        if (entry.isObject() && recent.logins_.size() < kKept)
            recent.logins_ << fromJson(entry.toObject());
    return recent;
}

std::optional<RecentLogin> RecentLogins::find(const QString& label) const
{
    for (const RecentLogin& login : logins_)
        if (login.label() == label)
            return login;
    return std::nullopt;
}

void RecentLogins::remember(const RecentLogin& login)
{
    // The old entry of the same label goes first, so after the prepend a label is listed once, at
    // the top.
    logins_.removeIf([&](const RecentLogin& kept) { return kept.label() == login.label(); });
    logins_.prepend(login);
    while (logins_.size() > kKept)
        logins_.removeLast();
    write();
}

void RecentLogins::forget(const QString& label)
{
    // The list is written even when no entry had this label.
    logins_.removeIf([&](const RecentLogin& kept) { return kept.label() == label; });
    write();
}

void RecentLogins::write() const
{
    QJsonArray list;
    for (const RecentLogin& login : logins_)
        list << toJson(login);
    SettingsStore::write(kKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}
