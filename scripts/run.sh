#!/usr/bin/env bash
# Builds Tabloom and starts it.
#
#   scripts/run.sh            opens the sample shop database (no server needed)
#   scripts/run.sh SERVER     starts with your own settings, for a real server
#
# The sample lives under sample/ in the checkout: the database made from
# resources/sample-shop.sql, a private ODBC configuration in which SQLite's
# driver answers to "SQL Server", and settings of its own, so your own
# settings are never touched. Delete sample/ to start the sample afresh.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$(pwd)

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the program (its cursor and pictures are copied beside it when the
# build is configured); scripts/test.sh builds the tests.
cmake --build build -j "$(nproc)" --target tabloom
program="$checkout/build/bin/tabloom"

# A value as QSettings' INI files keep text: quoted, \ and " escaped.
ini_text() {
  local v=${1//\\/\\\\}
  printf '"%s"' "${v//\"/\\\"}"
}

if [ $# -gt 0 ]; then
  server=$1
  settings="${XDG_CONFIG_HOME:-$HOME/.config}/Quenmark/Quenmark.conf"
  # Only a first start gets the server filled in; stored settings stay as they are.
  if [ ! -e "$settings" ]; then
    mkdir -p "$(dirname "$settings")"
    chmod 700 "$(dirname "$settings")"
    printf '[Tabloom]\nMSServer=%s\n' "$(ini_text "$server")" >"$settings"
    chmod 600 "$settings"
  fi
  exec "$program"
fi

sample="$checkout/sample"
database="$sample/shop.db"
mkdir -p "$sample/odbc" "$sample/config/Quenmark"

if [ ! -e "$database" ]; then
  sqlite3 -bail "$database.new" <resources/sample-shop.sql
  mv "$database.new" "$database"
fi

driver=""
for candidate in /usr/lib/*-linux-gnu/odbc/libsqlite3odbc.so /usr/lib/odbc/libsqlite3odbc.so /usr/lib64/libsqlite3odbc.so; do
  if [ -e "$candidate" ]; then driver=$candidate; break; fi
done
if [ -z "$driver" ]; then
  echo "SQLite's ODBC driver (libsqlite3odbc.so) was not found; install libsqliteodbc." >&2
  exit 1
fi
printf '[SQL Server]\nDescription=SQLite standing in for SQL Server\nDriver=%s\n' "$driver" >"$sample/odbc/odbcinst.ini"
: >"$sample/odbc/odbc.ini"

# The login comes up filled in for the sample: the server box stays empty
# (SQLite needs none, and a stored server would skip the login window), the
# database box names the file, "Local Connection" is ticked. A choice made
# on the splash is kept from one run to the next.
settings="$sample/config/Quenmark/Quenmark.conf"
show_again=$( (sed -n "s/^ShowAgain=//p" "$settings" 2>/dev/null || true) | head -n 1)
{
  printf '[Tabloom]\n'
  printf 'MSServer=\nMSUser=\nMSPassword=\n'
  printf 'MSDatabase=%s\n' "$(ini_text "$database")"
  printf 'Port=1433\nLocal%%20Connection=1\n'
  if [ -n "$show_again" ]; then printf 'ShowAgain=%s\n' "$show_again"; fi
} >"$settings"
chmod 600 "$settings"

export ODBCSYSINI="$sample/odbc"
export XDG_CONFIG_HOME="$sample/config"
exec "$program"
