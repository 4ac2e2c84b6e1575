#!/usr/bin/env bash
# Builds the Debian package of the door and the sysop's tools with CPack:
# a Release build in build-package/ with Debian's hardening flags, the
# package's dependencies found by dpkg-shlibdeps. Prints the package's
# path. JOBS sets the number of parallel compiles (default: the number of
# processors).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DDIALROLL_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build-package -j"${JOBS:-$(nproc)}" >/dev/null
(cd build-package && cpack -G DEB >/dev/null)
ls "$PWD"/build-package/dialroll_*.deb
