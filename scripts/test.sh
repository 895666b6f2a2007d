#!/bin/sh
# The one test command: installs what a fresh Debian 12 machine lacks,
# configures and builds into build/ with Debian's hardening flags and runs
# every test with CTest, does the same in build-san/ with AddressSanitizer
# and UBSan, then runs the fuzz targets for a short fixed number of runs.
# Warnings are errors in every build. Exits non-zero on any failure.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# build_and_test DIR SANITIZE [CXXFLAGS LDFLAGS]: configures, builds and
# tests DIR.
build_and_test() {
    cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUNDRA_WERROR=ON \
        -DUNDRA_SANITIZE="$2" -DCMAKE_CXX_FLAGS="${3-}" -DCMAKE_EXE_LINKER_FLAGS="${4-}"
    cmake --build "$1" -j "$(nproc)"
    ctest --test-dir "$1" --output-on-failure -j "$(nproc)" --timeout 900
}
# The first build takes the flags the Debian packages are built with
# (debian/rules), so every test runs on hardened programs; the sanitizer
# build goes without them, as fortify's checks would bypass ASan's.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
build_and_test build OFF "$(flags CXXFLAGS) $(flags CPPFLAGS)" "$(flags LDFLAGS)"
build_and_test build-san ON
UNDRA_WERROR=ON scripts/fuzz.sh
echo "all tests passed"
