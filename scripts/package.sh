#!/bin/sh
# Builds the two Debian packages, undra-provodnik_*.deb (the client) and
# undra-server_*.deb, with CPack.
#
# Usage: scripts/package.sh [BUILD_DIR [OUT_DIR]]
# BUILD_DIR (default build-pkg) is configured as a Release build for the
# prefix /usr without the tests when it holds no build yet, so GoogleTest,
# Google Benchmark and cpp-httplib need not be installed; an existing one is
# used as it is, so the tests can package the tree they built. OUT_DIR
# (default BUILD_DIR) receives the .deb files, whose paths are printed one a
# line. Needs dpkg-dev (dpkg-shlibdeps) besides the build's own packages.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-pkg}
out=${2:-$build}
command -v dpkg-shlibdeps >/dev/null ||
    { echo "package.sh: dpkg-shlibdeps is missing (apt-get install dpkg-dev)" >&2; exit 1; }
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DBUILD_TESTING=OFF >&2
fi
cmake --build "$build" -j "$(nproc)" --target undra-provodnik undra-server >&2
mkdir -p "$out"
out=$(cd "$out" && pwd)
# CPack stages in OUT_DIR/_CPack_Packages; only the packages are kept.
cpack --config "$build/CPackConfig.cmake" -B "$out" >&2
rm -rf "$out/_CPack_Packages"
ls "$out"/undra-provodnik_*.deb "$out"/undra-server_*.deb
