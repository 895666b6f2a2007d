#!/bin/sh
# Builds the libFuzzer targets of fuzz/ with clang and runs each one.
#   scripts/fuzz.sh            a short fixed run, as in CI
#   scripts/fuzz.sh 20000000   a longer run by hand
# A finding stops the run with a non-zero status and leaves crash-* files
# in build/fuzz/findings. UNDRA_WERROR=ON in the environment (as in CI)
# makes warnings errors.
set -eu
cd "$(dirname "$0")/.."
runs="${1:-300000}"
CXX=clang++ cmake -S fuzz -B build/fuzz -DCMAKE_BUILD_TYPE=Release \
    -DUNDRA_WERROR="${UNDRA_WERROR:-OFF}" >/dev/null
cmake --build build/fuzz -j "$(nproc)"
mkdir -p build/fuzz/findings
for src in fuzz/*.cpp; do
    name="$(basename "$src" .cpp)"
    echo "== $name: $runs runs"
    corpus="build/fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds=""
    [ -d "fuzz/seeds/$name" ] && seeds="fuzz/seeds/$name"
    log="build/fuzz/$name.log"
    # shellcheck disable=SC2086
    if ! "build/fuzz/$name" -runs="$runs" -max_len=4096 -timeout=10 \
            -artifact_prefix=build/fuzz/findings/ "$corpus" $seeds >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "fuzz finding in $name (see build/fuzz/findings)" >&2
        exit 1
    fi
    grep -E '^(#[0-9]+|Done)' "$log" | tail -n 1
done
