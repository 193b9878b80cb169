/*
 * Each login's last opened table is kept as a compact JSON array [turn, schema, name] under the
 * login's password account key in the "LastTable" settings group. of() reads and checks one entry.
 * remember() writes a turn one above the highest stored and drops the lowest-turned other logins,
 * so that kLoginsKept logins stay.
 */
#include "LastOpenedTable.h"

#include "PasswordKeeper.h"
#include "SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace {

const QString kGroup = QStringLiteral("LastTable");

QString accountOf(const ConnectionFields& login)
{
    return PasswordAccount(login.server, login.port, login.database, login.user);
}

// One login's entry: [turn, schema, name], the turn counting up with every
// table opened, so that the oldest login is the one with the lowest.
struct Entry {
    qint64 turn = 0;
    TableName table;
};

std::optional<Entry> entryOf(const QString& account)
{
    // A missing or malformed value parses to an empty array, which fails the size check and reads
    // as no entry.
    const QJsonArray parts = QJsonDocument::fromJson(SettingsStore::readIn(kGroup, account).toUtf8()).array();
    if (parts.size() != 3 || !parts[1].isString() || !parts[2].isString())
        return std::nullopt;
    return Entry{parts[0].toInteger(), TableName(parts[1].toString(), parts[2].toString())};
}

} // namespace

namespace LastOpenedTable {

std::optional<TableName> of(const ConnectionFields& login)
{
    const std::optional<Entry> entry = entryOf(accountOf(login));
    if (!entry)
        return std::nullopt;
    return entry->table;
}

void remember(const ConnectionFields& login, const TableName& table)
{
    const QString account = accountOf(login);
    QList<std::pair<qint64, QString>> others; // turn, account
    qint64 lastTurn = 0;
    for (const QString& key : SettingsStore::keysIn(kGroup)) {
        // An unreadable entry counts as turn 0, so it sorts first and is the first dropped.
        const qint64 turn = entryOf(key).value_or(Entry{}).turn;
        lastTurn = std::max(lastTurn, turn);
        if (key != account)
            others.append({turn, key});
    }
    std::sort(others.begin(), others.end());
    // Room is kept for this login's own entry: with 55 others and kLoginsKept 50, the first 6 go
    // and 49 stay. With fewer than 49 others the bound is negative and nothing is removed.
    for (qsizetype i = 0; i < others.size() - (kLoginsKept - 1); ++i)
        SettingsStore::removeFrom(kGroup, others[i].second);
    // The login's own old turn was counted in lastTurn too, so its new turn always rises above
    // every stored one.
    const QJsonArray parts{lastTurn + 1, table.schema, table.name};
    SettingsStore::writeIn(kGroup, account, QString::fromUtf8(QJsonDocument(parts).toJson(QJsonDocument::Compact)));
}

} // namespace LastOpenedTable
