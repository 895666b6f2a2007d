#!/bin/sh
# The package build's configuration: with BUILD_TESTING=OFF the tree
# configures on a machine that has neither GoogleTest, Google Benchmark nor
# cpp-httplib, and the build then holds the two programs and no test,
# test tool or benchmark.
#
# The machine here has all three, so they are hidden: CMake is told the two
# CMake packages are disabled, and pkg-config searches a folder holding every
# .pc file of its own search path but cpp-httplib's. The same set-up with
# testing on must fail, or the hiding proved nothing.
set -eu
src=${UNDRA_SOURCE_DIR:?UNDRA_SOURCE_DIR must name the source tree}
command -v cmake >/dev/null || { echo "missing cmake (scripts/install-deps.sh)" >&2; exit 1; }
command -v pkg-config >/dev/null || { echo "missing pkg-config (scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/pc"
for dir in $(pkg-config --variable pc_path pkg-config | tr : ' '); do
    for pc in "$dir"/*.pc; do
        [ -e "$pc" ] || continue
        [ "$(basename "$pc")" = cpp-httplib.pc ] && continue
        [ -e "$work/pc/$(basename "$pc")" ] || ln -s "$pc" "$work/pc/"
    done
done

# configure DIR [OPTION...]: configures DIR with the three packages hidden.
configure() {
    dir=$1
    shift
    env -u PKG_CONFIG_PATH PKG_CONFIG_LIBDIR="$work/pc" cmake -S "$src" -B "$dir" \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
        "$@" >"$dir.log" 2>&1
}

configure "$work/with-tests" && fail "configured with testing on although the test packages are hidden"
grep -q "GTest\|cpp-httplib" "$work/with-tests.log" ||
    fail "configuring with testing on failed for another reason: $(tail -n 20 "$work/with-tests.log")"

configure "$work/build" -DBUILD_TESTING=OFF ||
    fail "BUILD_TESTING=OFF does not configure: $(tail -n 20 "$work/build.log")"
cmake --build "$work/build" --target help >"$work/targets"
for target in undra-provodnik undra-server; do
    grep -q "^\.\.\. $target\$" "$work/targets" || fail "no target $target"
done
grep -E '^\.\.\. (test_|bench_|undra-)' "$work/targets" |
    grep -v -x -e '... undra-provodnik' -e '... undra-server' >"$work/extra" || true
if [ -s "$work/extra" ]; then
    fail "test targets in a build without tests: $(tr '\n' ' ' <"$work/extra")"
fi
[ ! -e "$work/build/CTestTestfile.cmake" ] || fail "tests registered in a build without tests"
echo "BUILD_TESTING=OFF configures without GoogleTest, Google Benchmark and cpp-httplib"
