#!/usr/bin/env bash
# Installs what Tabloom needs to build, run and test on Debian 12.
set -euo pipefail
packages=(cmake g++ make pkg-config qt6-base-dev fonts-liberation unixodbc unixodbc-dev tdsodbc libsqliteodbc sqlite3
          libxlsxwriter-dev libicu-dev zlib1g-dev poppler-utils unzip qtkeychain-qt6-dev libsecret-1-0
          dbus-daemon gnome-keyring openssl)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
