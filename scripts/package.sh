#!/usr/bin/env bash
# Builds Tabloom's Debian package, tabloom_<version>_<arch>.deb, in the
# checkout's top folder:
#
#   bash scripts/package.sh
#   apt-get install ./tabloom_*.deb
#
# The build (in build-package/) uses Debian's own compiler and linker flags
# (dpkg-buildflags, hardening included) and makes only the program and the
# files it installs, not the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# dpkg-shlibdeps (dpkg-dev) works out the package's library dependencies,
# for the files that file(1) says are programs.
needed=()
for p in dpkg-dev file; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || needed+=("$p")
done
if [ ${#needed[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${needed[@]}"
fi

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CFLAGS CXXFLAGS LDFLAGS
# Build type None: the flags above are the whole of them. Installing must not
# wait for everything else (tests, benchmarks) to be built.
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build build-package -j "$(nproc)" --target tabloom tabloom_package_files
rm -f build-package/tabloom_*.deb tabloom_*.deb
(cd build-package && cpack -G DEB)
cp build-package/tabloom_*.deb .
ls tabloom_*.deb
