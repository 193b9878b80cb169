#!/usr/bin/env bash
# Builds the Debian package, checks it the way Debian checks packages,
# installs it, starts the installed program, and removes it again:
#
#   bash tests/packaging/test_package.sh
#
# Run as root on a machine where Tabloom is not installed from elsewhere:
# the test installs and removes the package "tabloom" system-wide.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "FAIL: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' tabloom 2>/dev/null | grep -q "install ok installed"; then
  fail "tabloom is installed already; remove it first (apt-get remove tabloom), the test would replace it"
fi

bash scripts/package.sh
debs=(tabloom_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one package, found: ${debs[*]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
[[ $deb == "tabloom_${version}_$(dpkg --print-architecture).deb" ]] || fail "package file name $deb"

# The checkers: lintian for the package, and the desktop's own validators for
# the menu entry and the software-centre description.
checkers=()
for p in lintian desktop-file-utils appstream strace; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || checkers+=("$p")
done
if [ ${#checkers[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${checkers[@]}" >/dev/null
fi

work=$(mktemp -d)
cleanup() {
  if dpkg-query -W -f='${Status}' tabloom 2>/dev/null | grep -q "install ok installed"; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tabloom >/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== lintian"
# Errors fail the test; warnings are shown.
lintian --fail-on error "$deb"

echo "== desktop entry and AppStream metadata"
dpkg-deb -x "$deb" "$work/unpacked"
desktop-file-validate "$work"/unpacked/usr/share/applications/*.desktop
appstreamcli validate --no-net "$work"/unpacked/usr/share/metainfo/*.metainfo.xml

echo "== install"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null
[ "$(command -v tabloom)" = /usr/bin/tabloom ] || fail "tabloom is not /usr/bin/tabloom"
# Without a display, as in a terminal on a server.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM tabloom --version)" = "Tabloom ${version}" ] \
  || fail "tabloom --version does not say Tabloom ${version}"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM tabloom --help | grep -q -- "--version" || fail "tabloom --help"
man -w tabloom >/dev/null || fail "no manual page"

echo "== start the installed program"
# A fresh home: no settings, so the splash shows and then the login window,
# which stays open until the timeout ends the program. strace sees which of
# the program's files it opened and from where.
mkdir -p "$work/home"
status=0
(cd "$work/home" && HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" QT_QPA_PLATFORM=offscreen \
  timeout 8 strace -f -qq -e trace=openat -o "$work/trace" tabloom) || status=$?
[ $status -eq 124 ] || fail "the program ended by itself (status $status) instead of waiting at the login window"
opened() { grep -E "openat\(.*\"$1\".*\) = [0-9]+$" "$work/trace" >/dev/null; }
opened /usr/share/tabloom/HAND-M.CUR || fail "the hand cursor was not read from /usr/share/tabloom"
opened "/usr/share/tabloom/Splash/[^\"]+\.png" || fail "the splash picture was not read from /usr/share/tabloom/Splash"
[ -s /usr/share/tabloom/local-connection-example.jpg ] || fail "the login help picture is not installed"

echo "== remove"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tabloom >/dev/null
[ ! -e /usr/bin/tabloom ] && [ ! -e /usr/share/tabloom ] || fail "files left behind after removal"
echo "PASS"
