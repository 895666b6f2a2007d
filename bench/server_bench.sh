#!/bin/sh
# Benchmarks of undra-server, each figure a ratio measured in the same run:
#   1. page 0 of a 100 000-entry folder in each of the six orders, once with
#      short names and once with Cyrillic names of 30–40 bytes, against
#      `find DIR -maxdepth 1` over the same folder: by name against a
#      name-only `-printf '%f\n'`, by size or date against
#      `-printf '%s %T@ %f\n'`; the page right after a change to the folder
#      (listed afresh) is the figure, the same page again beside it;
#   2. bench_server_load: 50 concurrent clients (more than the server's 32
#      threads) against the earlier build of the server (built with this
#      build's type, flags and compiler), rounds alternating;
#      requests sent back to back on a connection; a listing from one address
#      while 1 000 trickling, 1 000 silent connections and a stream of
#      malformed requests come from eight others (its p99 against the quiet
#      run's, and the server's memory);
#   crowd. bench_server_crowd: the administrator's listings while 32
#      addresses keep 100 connections each without the token, silent or
#      trickling, and reconnect at once when dropped (p99 against quiet,
#      failures, the server's memory);
#   3. download and upload of a 1 GiB file over loopback against Debian's
#      nginx with all its workers serving the same folder (GET with sendfile,
#      PUT through its DAV module), with each server's CPU seconds per GiB;
#      undra-server's upload is on disk when it answers, so nginx's PUT is
#      also timed with a sync after it (upload+sync), beside the plain figure;
#   4. a 4 KB file downloaded with the token by wrk -t4 -c64 from both
#      servers (nginx with tcp_nopush off, static), with each server's CPU
#      per request over the same run;
#   5. the same with 16 requests pipelined in each write (bench/wrk_pipeline.lua).
# Usage: sh bench/server_bench.sh [BUILD_DIR]   (default: build)
# BENCH_DIR chooses where the files go (default: a new folder under /var/tmp,
# on disk, so that the upload's flush to disk is part of what is measured).
# BASELINE_SERVER names the earlier server binary to compare the load with;
# without it the server is built from BASELINE_REV (default: the last commit
# whose server ran on cpp-httplib) into the bench folder.
# PARTS picks which parts to run (default: "1 2 crowd 3 4 5").
# WRK_SECONDS sets how long each wrk run of parts 4 and 5 lasts (default: 5).
# Installs nginx when it is missing; nothing else here needs it. Every
# process started here is stopped by the trap, also on failure.
set -eu

BUILD=${1:-build}
SERVER=$BUILD/undra-server
LOAD=$BUILD/bench_server_load
ROUNDS=${ROUNDS:-5}
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$SERVER" ] || { echo "no $SERVER: build first" >&2; exit 1; }

if ! command -v nginx >/dev/null 2>&1 && [ ! -x /usr/sbin/nginx ]; then
    as_root=""
    [ "$(id -u)" = 0 ] || as_root=sudo
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q nginx >&2 ||
        { $as_root apt-get update -q >&2 && $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q nginx >&2; }
fi
NGINX=$(command -v nginx || echo /usr/sbin/nginx)

WORK=${BENCH_DIR:-$(mktemp -d /var/tmp/undra-bench-XXXXXX)}
ROOT=$WORK/root
mkdir -p "$ROOT" "$WORK/nginx/logs"
SERVER_PID=""
cleanup() {
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
    [ -f "$WORK/nginx/nginx.pid" ] && kill "$(cat "$WORK/nginx/nginx.pid")" 2>/dev/null
    [ -z "${BENCH_DIR:-}" ] && rm -rf "$WORK"
    return 0
}
trap cleanup EXIT INT TERM

part() { case " ${PARTS:-1 2 crowd 3 4 5} " in *" $1 "*) return 0 ;; esac; return 1; }
now_us() { echo $(( $(date +%s%N) / 1000 )); }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
TICK=$(getconf CLK_TCK)
# CPU seconds (user and system) the processes have used so far, in ticks.
cpu_ticks() { for p; do awk '{ print $14 + $15 }' "/proc/$p/stat"; done | awk '{ s += $1 } END { print s }'; }

# --- undra-server -----------------------------------------------------------------
TOKEN=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
( umask 077; echo "$TOKEN" > "$WORK/token" )
printf 'Authorization: Bearer %s\n' "$TOKEN" > "$WORK/header"
"$SERVER" --root "$ROOT" --listen 127.0.0.1:0 --token-file "$WORK/token" \
    --port-file "$WORK/port" 2>/dev/null &
SERVER_PID=$!
i=0
while [ ! -s "$WORK/port" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
PORT=$(cat "$WORK/port")
BASE=http://127.0.0.1:$PORT
echo "undra-server on port $PORT, files in $WORK"

# --- 1. page 0 of 100 000 entries against find ----------------------------------------
BIG=$ROOT/big
# Names as people give them: Cyrillic words, 30 to 40 bytes with the number.
long_names() {
    awk 'BEGIN { split("Отчёт_по_проекту Договор_поставки Счёт_фактура_май Фото_с_выставки", w, " ") }
         { printf "%s_%06d\n", w[1 + $1 % 4], $1 }'
}
short_names() { awk '{ printf "f%06d\n", $1 }'; }

make_folder() {
    mkdir -p "$BIG"
    ( cd "$BIG" && seq 0 99999 | $1 | xargs touch )
    # A hundred groups of sizes and times, so that every order differs.
    k=0
    while [ $k -lt 100 ]; do
        ( cd "$BIG" && seq $k 100 99999 | $1 | xargs truncate -s $((k * 1013)) )
        ( cd "$BIG" && seq $k 100 99999 | $1 |
            xargs touch -d @$((1600000000 + (k * 7919 % 100) * 86400)) )
        k=$((k + 1))
    done
    find "$BIG" -maxdepth 1 -printf '%s %T@ %f\n' > /dev/null
}
find_us() {
    n=0
    while [ $n -lt "$ROUNDS" ]; do
        a=$(now_us)
        find "$BIG" -maxdepth 1 -printf "$1" > /dev/null
        b=$(now_us)
        echo $((b - a))
        n=$((n + 1))
    done | median
}
page_url() { echo "$BASE/api/%D1%84%D0%B0%D0%B9%D0%BB%D1%8B?%D0%BF%D1%83%D1%82%D1%8C=big&%D1%84%D0%BE%D1%80%D0%BC%D0%B0%D1%82=2&%D1%81%D1%82%D1%80=0&%D1%81%D0%BE%D1%80%D1%82=$srt"; }
# The first page after a change: an entry's times set to what they were
# (the server's watch of the folder sees it) before each request, so the
# folder is listed and sorted afresh; one curl a round, its start included.
first_us() {
    n=0
    while [ $n -lt "$ROUNDS" ]; do
        touch -r "$BIG/$FIRST" "$BIG/$FIRST"
        sleep 0.05
        curl -sS -H @"$WORK/header" -o /dev/null -w '%{time_total}\n' "$(page_url)"
        n=$((n + 1))
    done | awk '{ printf "%d\n", $1 * 1000000 }' | median
}
# The same page asked again, the folder unchanged: one curl, ROUNDS requests
# on its connection, so curl's own start-up is left out.
again_us() {
    set --
    n=0
    while [ $n -lt "$ROUNDS" ]; do
        set -- "$@" -o /dev/null "$(page_url)"
        n=$((n + 1))
    done
    curl -sS -H @"$WORK/header" -w '%{time_total}\n' "$@" |
        awk '{ printf "%d\n", $1 * 1000000 }' | median
}
if part 1; then
echo
echo "1. page 0 of a folder of 100 000 entries (median of $ROUNDS, µs)"
for names in short_names long_names; do
    echo "making 100 000 files ($names)..."
    make_folder $names
    FIRST=$(echo 0 | $names)
    printf '%-10s %10s %10s %7s %6s %10s\n' order undra find ratio aim again
    for srt in 0 1 2 3 4 5; do
        case $srt in
            0|1) format='%f\n'; aim=0.3 ;;
            *) format='%s %T@ %f\n'; aim=1.0 ;;
        esac
        first_us > /dev/null   # warm
        u=$(first_us)
        f=$(find_us "$format")
        printf '%-10s %10s %10s %7s %6s %10s\n' "сорт=$srt" "$u" "$f" "$(ratio "$u" "$f")" "≤$aim" "$(again_us)"
    done
    rm -rf "$BIG"
done
fi

# --- 2. load: many clients, back to back, hostile crowds --------------------------------
if part 2; then
echo
echo "2. load (bench_server_load)"
if [ ! -x "$LOAD" ]; then
    echo "no $LOAD: build the bench_server_load target"
else
    if [ -z "${BASELINE_SERVER:-}" ]; then
        rev=${BASELINE_REV:-ec7a8fa}
        echo "building the server of $rev for comparison..."
        mkdir -p "$WORK/baseline/src"
        git -C "$SOURCE" archive "$rev" | tar -x -C "$WORK/baseline/src"
        # Built as this build was (type, flags, compiler), so that the two
        # servers differ in their code only.
        cached() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
        set -- -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" -DCMAKE_CXX_FLAGS="$(cached CMAKE_CXX_FLAGS)" \
            -DCMAKE_CXX_COMPILER="$(cached CMAKE_CXX_COMPILER)"
        [ -n "$(cached UNDRA_SANITIZE)" ] && set -- "$@" -DUNDRA_SANITIZE="$(cached UNDRA_SANITIZE)"
        cmake -S "$WORK/baseline/src" -B "$WORK/baseline/build" "$@" >/dev/null
        cmake --build "$WORK/baseline/build" --target undra-server -j "$(nproc)" >/dev/null
        BASELINE_SERVER=$WORK/baseline/build/undra-server
    fi
    rate() { grep -o 'items_per_second=[0-9.]*k' | tr -d 'k' | cut -d= -f2; }
    : > "$WORK/load-new"; : > "$WORK/load-old"
    n=0
    while [ $n -lt "$ROUNDS" ]; do
        UNDRA_BENCH_SERVER=$BASELINE_SERVER "$LOAD" --benchmark_filter=нагрузкой 2>/dev/null | rate >> "$WORK/load-old"
        "$LOAD" --benchmark_filter=нагрузкой 2>/dev/null | rate >> "$WORK/load-new"
        n=$((n + 1))
    done
    ln=$(median < "$WORK/load-new"); lo=$(median < "$WORK/load-old")
    echo "50 clients, 20 000 listings (median of $ROUNDS, thousand requests/s):"
    printf '%-10s %10s %10s %7s %6s\n' load undra earlier ratio aim
    printf '%-10s %10s %10s %7s %6s\n' 50-clients "$ln" "$lo" "$(ratio "$ln" "$lo")" "≥1.0"
    echo "back to back, and a listing beside hostile crowds:"
    "$LOAD" --benchmark_filter='подряд|список' 2>/dev/null | grep -E 'errors' | tee "$WORK/load-rest"
    quiet=$(grep 'тишине' "$WORK/load-rest" | grep -o 'p99_ms=[0-9.]*' | cut -d= -f2)
    loud=$(grep 'атакой' "$WORK/load-rest" | grep -o 'p99_ms=[0-9.]*' | cut -d= -f2)
    rss=$(grep 'атакой' "$WORK/load-rest" | grep -o 'rss_MiB=[0-9.]*' | cut -d= -f2)
    printf '%-10s %10s %10s %7s %6s\n' p99-ms attacked quiet ratio aim
    printf '%-10s %10s %10s %7s %6s\n' listing "$loud" "$quiet" "$(ratio "$loud" "$quiet")" "≤2.0"
    echo "server memory under attack: $rss MiB (bound: 64 MiB of connection pools above its idle size)"
fi
fi

# --- crowd: the administrator beside 3 200 connections without the token -------------
if part crowd; then
echo
echo "crowd (bench_server_crowd)"
CROWD=$BUILD/bench_server_crowd
if [ ! -x "$CROWD" ]; then
    echo "no $CROWD: build the bench_server_crowd target"
else
    "$CROWD" 2>/dev/null | grep -E 'errors' | tee "$WORK/crowd"
    quiet=$(grep 'тишине' "$WORK/crowd" | grep -o 'p99_ms=[0-9.]*' | cut -d= -f2)
    loud=$(grep 'толпе' "$WORK/crowd" | grep -o 'p99_ms=[0-9.]*' | cut -d= -f2)
    failed=$(grep 'толпе' "$WORK/crowd" | grep -o 'errors=[0-9]*' | cut -d= -f2)
    rss=$(grep 'толпе' "$WORK/crowd" | grep -o 'rss_MiB=[0-9.]*' | cut -d= -f2)
    printf '%-10s %10s %10s %7s %16s %8s\n' p99-ms crowd quiet ratio aim failed
    printf '%-10s %10s %10s %7s %16s %8s\n' listing "$loud" "$quiet" "$(ratio "$loud" "$quiet")" \
        "≤2.0 or +50 ms" "$failed"
    echo "server memory in the crowd: $rss MiB"
fi
fi

# --- 3. 1 GiB over loopback against nginx --------------------------------------------
# --- nginx, the anchor of parts 3 to 5 ------------------------------------------------
part 3 || part 4 || part 5 || exit 0
free_port() {
    for p; do
        if ! curl -s -o /dev/null "http://127.0.0.1:$p/" 2>/dev/null; then echo "$p"; return; fi
    done
}
NPORT=$(free_port 18411 19433 21457 23473 27481 29501)
# A second server for small files and pipelines: with tcp_nopush on, nginx
# stalls on pipelined requests (the client's delayed ACK), which would
# flatter undra-server.
NPORT2=$(free_port 18423 19447 21467 23497 27509 29527)
[ -n "$NPORT" ] && [ -n "$NPORT2" ] && [ "$NPORT" != "$NPORT2" ] ||
    { echo "no free ports for nginx" >&2; exit 1; }
USER_LINE=""
[ "$(id -u)" = 0 ] && USER_LINE="user root;"
cat > "$WORK/nginx/nginx.conf" <<EOF
$USER_LINE
worker_processes auto;
error_log $WORK/nginx/logs/error.log;
pid $WORK/nginx/nginx.pid;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    client_body_temp_path $ROOT/.nginx-body;
    client_max_body_size 3g;
    server {
        listen 127.0.0.1:$NPORT;
        tcp_nopush on;
        root $ROOT;
        location / { dav_methods PUT DELETE; }
    }
    server {
        listen 127.0.0.1:$NPORT2;
        tcp_nopush off;
        root $ROOT;
    }
}
EOF
"$NGINX" -p "$WORK/nginx" -e "$WORK/nginx/logs/error.log" -c "$WORK/nginx/nginx.conf"
i=0
while [ ! -s "$WORK/nginx/nginx.pid" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
# "auto" starts one worker per processor, a little after the master writes
# its id: the ids are read once all of them exist, or the CPU of the late
# ones would go uncounted.
NMASTER=$(cat "$WORK/nginx/nginx.pid")
i=0
while [ "$(pgrep -c -P "$NMASTER")" -lt "$(nproc)" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
[ "$(pgrep -c -P "$NMASTER")" -ge "$(nproc)" ] ||
    { echo "nginx started fewer than $(nproc) workers" >&2; exit 1; }
NGINX_PIDS="$NMASTER $(pgrep -P "$NMASTER" | tr '\n' ' ')"

# Each prints the command's figures and, last, the server's CPU seconds meanwhile.
timed() {
    pids=$1
    shift
    a=$(cpu_ticks $pids)
    s=$("$@")
    b=$(cpu_ticks $pids)
    echo "$s $(awk -v d=$((b - a)) -v t="$TICK" 'BEGIN { printf "%.3f", d / t }')"
}
col() { awk -v c="$1" '{ print $c }' "$2" | median; }

# --- 3. 1 GiB over loopback against nginx --------------------------------------------
if part 3; then
echo
echo "3. 1 GiB over loopback (median of $ROUNDS, bytes/s and server CPU s/GiB, curl as the client)"
head -c 1073741824 /dev/urandom > "$ROOT/gig.bin"
sync
get_undra() { curl -sS -H @"$WORK/header" -o /dev/null -w '%{speed_download}' "$BASE/api/%D1%81%D0%BA%D0%B0%D1%87%D0%B0%D1%82%D1%8C?%D0%BF%D1%83%D1%82%D1%8C=gig.bin"; }
get_nginx() { curl -sS -o /dev/null -w '%{speed_download}' "http://127.0.0.1:$NPORT/gig.bin"; }
# Each upload starts with a clean page cache, so neither server pays for the
# other's write-back. undra-server flushes its file before the rename and
# answers once it is on disk; nginx does not, so its PUT is also timed with
# a sync after it: the figure at equal durability, beside the plain one.
put_undra() { curl -sS -H @"$WORK/header" -T "$ROOT/gig.bin" -o /dev/null -w '%{speed_upload}' "$BASE/api/%D0%B7%D0%B0%D0%B3%D1%80%D1%83%D0%B7%D0%B8%D1%82%D1%8C?%D0%BF%D1%83%D1%82%D1%8C=put-undra.bin"; }
put_nginx() {
    a=$(now_us)
    s=$(curl -sS -T "$ROOT/gig.bin" -o /dev/null -w '%{speed_upload}' "http://127.0.0.1:$NPORT/put-nginx.bin")
    sync
    b=$(now_us)
    echo "$s $(awk -v t=$((b - a)) 'BEGIN { printf "%.0f", 1073741824 / t * 1000000 }')"
}
get_undra > /dev/null; get_nginx > /dev/null
n=0; : > "$WORK/gu"; : > "$WORK/gn"; : > "$WORK/pu"; : > "$WORK/pn"
while [ $n -lt "$ROUNDS" ]; do
    timed "$NGINX_PIDS" get_nginx >> "$WORK/gn"; timed "$SERVER_PID" get_undra >> "$WORK/gu"
    sync; timed "$NGINX_PIDS" put_nginx >> "$WORK/pn"; rm -f "$ROOT/put-nginx.bin"
    sync; timed "$SERVER_PID" put_undra >> "$WORK/pu"; rm -f "$ROOT/put-undra.bin"
    n=$((n + 1))
done
printf '%-14s %12s %12s %7s %6s %10s %10s\n' transfer undra nginx ratio aim cpu-undra cpu-nginx
u=$(col 1 "$WORK/gu"); x=$(col 1 "$WORK/gn")
printf '%-14s %12s %12s %7s %6s %10s %10s\n' download "$u" "$x" "$(ratio "$u" "$x")" "≥1.0" \
    "$(col 2 "$WORK/gu")" "$(col 2 "$WORK/gn")"
u=$(col 1 "$WORK/pu"); x=$(col 1 "$WORK/pn"); xs=$(col 2 "$WORK/pn")
printf '%-14s %12s %12s %7s %6s %10s %10s\n' upload "$u" "$x" "$(ratio "$u" "$x")" "≥0.95" \
    "$(col 2 "$WORK/pu")" "$(col 3 "$WORK/pn")"
printf '%-14s %12s %12s %7s %6s\n' upload+sync "$u" "$xs" "$(ratio "$u" "$xs")" "≥0.95"
rm -f "$ROOT/gig.bin"
fi

# --- 4 and 5. small files, one by one and pipelined, against nginx ----------------------
# wrk -t4 -c64 for WRK_SECONDS against each server in turn, ROUNDS rounds;
# the rate is wrk's, the CPU per request the server's over the same run.
# Prints "requests/s µs-per-request", or "failed" when any reply was not 200.
WRK_SECONDS=${WRK_SECONDS:-5}
run_wrk() {
    pids=$1
    shift
    a=$(cpu_ticks $pids)
    UNDRA_HEADER_FILE=$WORK/header wrk -t4 -c64 -d"${WRK_SECONDS}s" "$@" > "$WORK/wrk.out" 2>&1
    b=$(cpu_ticks $pids)
    if grep -q 'Non-2xx\|Socket errors' "$WORK/wrk.out"; then
        echo "wrk: $(grep 'Non-2xx\|Socket errors' "$WORK/wrk.out")" >&2
        echo failed
        return
    fi
    rps=$(awk '/^Requests\/sec:/ { print $2 }' "$WORK/wrk.out")
    count=$(awk '/requests in/ { print $1 }' "$WORK/wrk.out")
    echo "$rps $(awk -v d=$((b - a)) -v t="$TICK" -v n="$count" 'BEGIN { printf "%.2f", d / t / n * 1000000 }')"
}
SMALL_UNDRA="$BASE/api/%D1%81%D0%BA%D0%B0%D1%87%D0%B0%D1%82%D1%8C?%D0%BF%D1%83%D1%82%D1%8C=small.bin"
SMALL_NGINX="http://127.0.0.1:$NPORT2/small.bin"
# Both servers get the same requests, the token header included.
small_round() {  # name, wrk script
    n=0; : > "$WORK/su"; : > "$WORK/sn"
    while [ $n -lt "$ROUNDS" ]; do
        run_wrk "$NGINX_PIDS" -s "$2" "$SMALL_NGINX" >> "$WORK/sn"
        run_wrk "$SERVER_PID" -s "$2" "$SMALL_UNDRA" >> "$WORK/su"
        n=$((n + 1))
    done
    if grep -q failed "$WORK/su" "$WORK/sn"; then
        printf '%-14s failed (see above)\n' "$1"
        return
    fi
    u=$(col 1 "$WORK/su"); x=$(col 1 "$WORK/sn")
    cu=$(col 2 "$WORK/su"); cx=$(col 2 "$WORK/sn")
    printf '%-14s %12s %12s %7s %6s %10s %10s %7s %6s\n' "$1" "$u" "$x" "$(ratio "$u" "$x")" "≥1.0" \
        "$cu" "$cx" "$(ratio "$cu" "$cx")" "≤1.2"
}
if part 4 || part 5; then
    head -c 4096 /dev/urandom > "$ROOT/small.bin"
    echo
    echo "4, 5. a 4 KB file, wrk -t4 -c64 -d${WRK_SECONDS}s (median of $ROUNDS, requests/s, server CPU µs a request)"
    printf '%-14s %12s %12s %7s %6s %10s %10s %7s %6s\n' requests undra nginx ratio aim cpu-undra cpu-nginx ratio aim
    part 4 && small_round one-by-one "$SOURCE/bench/wrk_token.lua"
    part 5 && small_round 16-pipelined "$SOURCE/bench/wrk_pipeline.lua"
fi
