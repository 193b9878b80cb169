#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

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

} // namespace SettingsStore
