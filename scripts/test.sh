#!/bin/sh
# The one test command: installs what a fresh Debian 12 machine lacks,
# configures and builds into build/, runs every test with CTest, then runs
# the fuzz targets for a short fixed number of runs. Exits non-zero on any
# failure.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 900
scripts/fuzz.sh
echo "all tests passed"
