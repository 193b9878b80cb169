#pragma once
// The per-user settings: application "Quenmark", section "Tabloom", text
// values only. Every write reaches the file at once; the file holds the
// password, so only its owner may read it.

#include <QString>
#include <QStringList>

namespace SettingsStore {

// The stored text, or defaultValue when the key is absent (an empty stored
// text stays empty). Reading never writes the default back.
QString read(const QString& key, const QString& defaultValue = QString());

void write(const QString& key, const QString& value);

// Takes the key out of the file (a password that has moved to the keyring).
void remove(const QString& key);

// Settings that hold one entry per something (per login): texts under keys
// of a group of the section. A key may hold any character, slashes too.
QStringList keysIn(const QString& group);
QString readIn(const QString& group, const QString& key);
void writeIn(const QString& group, const QString& key, const QString& value);
void removeFrom(const QString& group, const QString& key);

// Where the settings live: <config>/Quenmark/Quenmark.conf, section [Tabloom].
QString filePath();

} // namespace SettingsStore
