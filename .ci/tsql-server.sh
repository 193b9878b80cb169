#!/usr/bin/env bash
# Finds the T-SQL test server kept beside the checkout (a folder shared/tds in
# one of its parent folders: a tarball, start.sh and tls.sh), installs it and
# starts it on 127.0.0.1:1433.
#   tsql-server.sh find      print the folder, or nothing (exit 1) where there is none
#   tsql-server.sh start     install what it needs, unpack it, start it
#   tsql-server.sh stop|status
# The server is a tool of the test machine: nothing of it lives in this repository.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

find_tds() {
  local dir=$root
  while [[ $dir != / ]]; do
    dir=$(dirname "$dir")
    if [[ -f $dir/shared/tds/start.sh ]]; then echo "$dir/shared/tds"; return 0; fi
  done
  return 1
}

install_and_start() {
  local tds=$1 tarball
  tarball=$(ls "$tds"/bbf-*.tar.xz | head -n 1)
  local packages=(libc6 libgcc-s1 libstdc++6 libssl3 libicu72 libxml2 libreadline8 libuuid1 zlib1g
                  freetds-bin openssl tdsodbc unixodbc)
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [[ ${#missing[@]} -gt 0 ]]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  # A server already up (a developer's own) is used as it is.
  if bash "$tds/start.sh" status >/dev/null 2>&1; then echo "T-SQL test server already running"; return 0; fi
  tar -C / -xJf "$tarball"
  bash "$tds/start.sh" start
}

case ${1:-start} in
  find) find_tds ;;
  start) tds=$(find_tds) || { echo "no shared/tds beside this checkout" >&2; exit 1; }; install_and_start "$tds" ;;
  stop|status) tds=$(find_tds) || exit 1; bash "$tds/start.sh" "$1" ;;
  *) echo "usage: $0 [find|start|stop|status]" >&2; exit 2 ;;
esac
