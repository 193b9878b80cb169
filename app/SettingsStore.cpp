#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace {

const QString kApplication = QStringLiteral("Quenmark");
const QString kSection = QStringLiteral("Tabloom");
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The file holds the password. It is made owner-only before the first value
// goes in, not after: the settings writer replaces the file on every save
// and keeps the permissions it finds, so a file born private stays private.
void makePrivateFile(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, kOwnerOnly | QFileDevice::ExeOwner);
    }
    QFile file(path);
    if (!file.exists()) {
        file.open(QIODevice::WriteOnly, kOwnerOnly);
        return;
    }
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (file.permissions() & others)
        file.setPermissions(kOwnerOnly);
}

// A slash or backslash in a key would open a group of its own; '%' is
// escaped too, so that every key comes back as it went in.
QString groupKey(const QString& key)
{
    QString escaped;
    escaped.reserve(key.size());
    for (const QChar c : key) {
        if (c == QLatin1Char('%') || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('%') + QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

QString keyOf(const QString& groupKey)
{
    return QUrl::fromPercentEncoding(groupKey.toUtf8());
}

} // namespace

namespace SettingsStore {

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + kApplication + QLatin1Char('/') + kApplication + QStringLiteral(".conf");
}

QString read(const QString& key, const QString& defaultValue)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.beginGroup(kSection);
    if (!settings.contains(key))
        return defaultValue;
    return settings.value(key).toString();
}

void write(const QString& key, const QString& value)
{
    const QString path = filePath();
    makePrivateFile(path);
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(kSection);
    settings.setValue(key, value);
    settings.endGroup();
    settings.sync();
}

void remove(const QString& key)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.beginGroup(kSection);
    settings.remove(key);
    settings.endGroup();
    settings.sync();
}

QStringList keysIn(const QString& group)
{
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.beginGroup(kSection);
    settings.beginGroup(group);
    QStringList keys;
    for (const QString& key : settings.childKeys())
        keys << keyOf(key);
    return keys;
}

QString readIn(const QString& group, const QString& key)
{
    return read(group + QLatin1Char('/') + groupKey(key));
}

void writeIn(const QString& group, const QString& key, const QString& value)
{
    write(group + QLatin1Char('/') + groupKey(key), value);
}

void removeFrom(const QString& group, const QString& key)
{
    remove(group + QLatin1Char('/') + groupKey(key));
}

} // namespace SettingsStore
