#!/bin/sh
# Memory and paging of undra-server over big folders, all measured in one run:
#   1. the server's peak (VmHWM) and settled (VmRSS) memory, from
#      /proc/PID/status, while paging through every page of folders of
#      100 000 and 1 000 000 empty files, by name and by date, and while 16
#      clients search a tree of 200 000 files at once; at the end, the memory
#      once the kept folder orders have expired;
#   2. page 0 and page 1 of the 1 000 000-entry folder by name and by date,
#      each against page 0 of a 1 000-entry folder; "cold" pages follow a
#      change to the folder (an entry's time touched), so nothing kept is used;
#   3. a search down a chain of 2 000 nested folders against `find`, with
#      openat2 and with --walk-paths.
# Usage: sh bench/server_memory.sh [BUILD_DIR]   (default: build)
# SERVER picks another server binary (to compare builds); BENCH_DIR where the
# files go (default: a new folder on /dev/shm, removed afterwards); ROUNDS
# the runs whose median is a timing (default 7); SETTLE the seconds waited
# for kept orders to expire (default 70, 0 skips that figure). Every process
# started here is stopped by the trap, also on failure.
set -eu

BUILD=${1:-build}
SERVER=${SERVER:-$BUILD/undra-server}
ROUNDS=${ROUNDS:-7}
SETTLE=${SETTLE:-70}
[ -x "$SERVER" ] || { echo "no $SERVER: build first" >&2; exit 1; }

base_dir=/dev/shm
[ -d "$base_dir" ] && [ -w "$base_dir" ] || base_dir=${TMPDIR:-/tmp}
WORK=${BENCH_DIR:-$(mktemp -d "$base_dir/undra-memory-XXXXXX")}
ROOT=$WORK/root
mkdir -p "$ROOT"
PIDS=""
cleanup() {
    for p in $PIDS; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
    [ -z "${BENCH_DIR:-}" ] && rm -rf "$WORK"
    return 0
}
trap cleanup EXIT INT TERM

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
now_us() { echo $(( $(date +%s%N) / 1000 )); }

TOKEN=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
( umask 077; echo "$TOKEN" > "$WORK/token" )
printf 'Authorization: Bearer %s\n' "$TOKEN" > "$WORK/header"

# start_server NAME [OPTIONS...]: sets PID and BASE
start_server() {
    name=$1
    shift
    rm -f "$WORK/port-$name"
    "$SERVER" --root "$ROOT" --listen 127.0.0.1:0 --token-file "$WORK/token" \
        --port-file "$WORK/port-$name" "$@" 2>/dev/null &
    PID=$!
    PIDS="$PIDS $PID"
    i=0
    while [ ! -s "$WORK/port-$name" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
    BASE=http://127.0.0.1:$(cat "$WORK/port-$name")
}

mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
status_kb() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"; }
# Resets the peak so that VmHWM then tells the peak of what follows.
reset_peak() { echo 5 > "/proc/$1/clear_refs"; }
report_memory() {
    sleep 1
    printf '  %-44s peak %s, settled %s\n' "$2" "$(mib "$(status_kb "$1" VmHWM)")" \
        "$(mib "$(status_kb "$1" VmRSS)")"
}

# make_files DIR COUNT: empty files with realistic Cyrillic names (41 bytes),
# their times spread over a hundred days so that the order by date differs.
make_files() {
    mkdir -p "$1"
    ( cd "$1" && seq 0 $(($2 - 1)) | awk '{ printf "Документ_отдела_%07d.txt\n", $1 }' | xargs touch )
    k=0
    while [ $k -lt 100 ]; do
        ( cd "$1" && seq $k 100 $(($2 - 1)) | awk '{ printf "Документ_отдела_%07d.txt\n", $1 }' |
            xargs touch -d @$((1600000000 + (k * 7919 % 100) * 86400)) )
        k=$((k + 1))
    done
}

page_url() { echo "$BASE/api/файлы?путь=$1&формат=2&сорт=$2&стр=$3"; }
# time_page DIR ORDER PAGE [cold]: median seconds of one page request
time_page() {
    n=0
    while [ $n -lt "$ROUNDS" ]; do
        [ "${4:-}" = cold ] && touch "$ROOT/$1/Документ_отдела_0000000.txt"
        curl -s -o /dev/null -w '%{time_total}\n' -H @"$WORK/header" "$(page_url "$1" "$2" "$3")"
        n=$((n + 1))
    done | median
}
# page_all DIR ORDER COUNT: every page of the folder, on one connection
page_all() {
    curl -s -H @"$WORK/header" "$(page_url "$1" "$2" "[0-$(( ($3 + 249) / 250 - 1 ))]")" > /dev/null
}

echo "files in $WORK"
deep=$ROOT/deep
chain=$(awk 'BEGIN { for (i = 0; i < 2000; i++) printf "d/" }')
# A BENCH_DIR made by an earlier run is used again as it is.
if [ ! -e "$WORK/made" ]; then
echo "making 1 000, 100 000 and 1 000 000 files and a tree of 200 000..."
make_files "$ROOT/k1" 1000
make_files "$ROOT/k100" 100000
make_files "$ROOT/m1" 1000000
d=0
while [ $d -lt 200 ]; do
    mkdir -p "$ROOT/tree/папка_$d"
    ( cd "$ROOT/tree/папка_$d" && seq 0 999 | awk '{ printf "файл_%04d.txt\n", $1 }' | xargs touch )
    d=$((d + 1))
done
mkdir -p "$deep/$chain"
touch "$deep/${chain}цель.txt"
touch "$WORK/made"
fi

# --- 1. memory --------------------------------------------------------------------------
start_server main
MAIN=$PID
sleep 0.5
echo "memory of undra-server (pid $MAIN):"
printf '  %-44s %s\n' "idle" "$(mib "$(status_kb "$MAIN" VmRSS)")"
for order in 0 4; do
    reset_peak "$MAIN"
    page_all k100 $order 100000
    report_memory "$MAIN" "every page of 100 000 entries, order $order"
done
for order in 0 4; do
    reset_peak "$MAIN"
    page_all m1 $order 1000000
    report_memory "$MAIN" "every page of 1 000 000 entries, order $order"
done
reset_peak "$MAIN"
a=$(now_us)
s=0
SEARCHES=""
while [ $s -lt 16 ]; do
    curl -s -o /dev/null -H @"$WORK/header" "$BASE/api/поиск?путь=tree&q=7" &
    SEARCHES="$SEARCHES $!"
    s=$((s + 1))
done
for p in $SEARCHES; do wait "$p"; done
b=$(now_us)
report_memory "$MAIN" "16 searches of 200 000 files at once"
echo "  (the 16 searches took $(( (b - a) / 1000 )) ms)"

# --- 2. pages --------------------------------------------------------------------------
echo "page timings, median of $ROUNDS, seconds:"
for order in 0 4; do
    small_cold=$(time_page k1 $order 0 cold)
    small=$(time_page k1 $order 0)
    big0_cold=$(time_page m1 $order 0 cold)
    big0=$(time_page m1 $order 0)
    big1=$(time_page m1 $order 1)
    echo "  order $order: 1 000 entries page 0 cold $small_cold, kept $small"
    echo "           1 000 000 entries page 0 cold $big0_cold, kept $big0, page 1 $big1" \
        "= $(ratio "$big1" "$small_cold")x the cold small page 0, $(ratio "$big1" "$small")x the kept one"
done

# --- 3. the deep chain ------------------------------------------------------------------
echo "search down 2 000 nested folders, median of $ROUNDS, seconds:"
find_s=$(n=0; while [ $n -lt "$ROUNDS" ]; do
    a=$(now_us); find "$deep" -name '*цель*' > /dev/null; b=$(now_us)
    echo $(( b - a )) | awk '{ printf "%.6f\n", $1 / 1e6 }'; n=$((n + 1)); done | median)
deep_search() {
    n=0
    while [ $n -lt "$ROUNDS" ]; do
        curl -s -o /dev/null -w '%{time_total}\n' -H @"$WORK/header" "$BASE/api/поиск?путь=deep&q=цель"
        n=$((n + 1))
    done | median
}
main_s=$(deep_search)
start_server walk --walk-paths
walk_s=$(deep_search)
echo "  find $find_s; undra-server $main_s ($(ratio "$main_s" "$find_s")x)," \
    "with --walk-paths $walk_s ($(ratio "$walk_s" "$find_s")x)"

if [ "$SETTLE" -gt 0 ]; then
    sleep "$SETTLE"
    printf '  %-44s %s\n' "memory after $SETTLE s without requests" "$(mib "$(status_kb "$MAIN" VmRSS)")"
fi
