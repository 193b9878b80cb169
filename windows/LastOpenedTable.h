#pragma once
// The table last opened from the chooser, for each login, kept in the
// settings so that the chooser selects it again when that login comes back.
// A login is named as its saved password is (PasswordAccount); the most
// recent kLoginsKept logins are remembered, the older ones forgotten.

#include "ConnectionString.h"
#include "SqlDialect.h"

#include <optional>

namespace LastOpenedTable {

constexpr int kLoginsKept = 50;

std::optional<TableName> of(const ConnectionFields& login);
void remember(const ConnectionFields& login, const TableName& table);

} // namespace LastOpenedTable
