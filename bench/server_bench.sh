#!/bin/sh
# Benchmarks of undra-server, each figure a ratio measured in the same run:
#   1. page 0 of a 100 000-entry folder in each of the six orders, against
#      `find DIR -maxdepth 1 -printf '%s %T@ %f\n'` over the same folder;
#   2. 50 concurrent clients making 20 000 listing requests (bench_server_load);
#   3. download and upload of a 1 GiB file over loopback, against Debian's
#      nginx serving the same folder (GET with sendfile, PUT through its DAV
#      module).
# Usage: sh bench/server_bench.sh [BUILD_DIR]   (default: build)
# BENCH_DIR chooses where the files go (default: a new folder under /var/tmp,
# on disk, so that the upload's flush to disk is part of what is measured).
# Installs nginx when it is missing; nothing else here needs it. Every
# process started here is stopped by the trap, also on failure.
set -eu

BUILD=${1:-build}
SERVER=$BUILD/undra-server
LOAD=$BUILD/bench_server_load
ROUNDS=${ROUNDS:-5}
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

now_us() { echo $(( $(date +%s%N) / 1000 )); }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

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
mkdir -p "$BIG"
echo "making 100 000 files..."
( cd "$BIG" && seq 0 99999 | awk '{ printf "f%06d\n", $1 }' | xargs touch )
# A hundred groups of sizes and times, so that every order differs.
k=0
while [ $k -lt 100 ]; do
    ( cd "$BIG" && seq $k 100 99999 | awk '{ printf "f%06d\n", $1 }' |
        xargs truncate -s $((k * 1013)) )
    ( cd "$BIG" && seq $k 100 99999 | awk '{ printf "f%06d\n", $1 }' |
        xargs touch -d @$((1600000000 + (k * 7919 % 100) * 86400)) )
    k=$((k + 1))
done
find "$BIG" -maxdepth 1 -printf '%s %T@ %f\n' > /dev/null

find_us() {
    n=0
    while [ $n -lt "$ROUNDS" ]; do
        a=$(now_us)
        find "$BIG" -maxdepth 1 -printf '%s %T@ %f\n' > /dev/null
        b=$(now_us)
        echo $((b - a))
        n=$((n + 1))
    done | median
}
page_us() {
    # One curl, one connection, ROUNDS requests: curl's own start-up is left out.
    set --
    n=0
    while [ $n -lt "$ROUNDS" ]; do
        set -- "$@" -o /dev/null "$BASE/api/%D1%84%D0%B0%D0%B9%D0%BB%D1%8B?%D0%BF%D1%83%D1%82%D1%8C=big&%D1%84%D0%BE%D1%80%D0%BC%D0%B0%D1%82=2&%D1%81%D1%82%D1%80=0&%D1%81%D0%BE%D1%80%D1%82=$srt"
        n=$((n + 1))
    done
    curl -sS -H @"$WORK/header" -w '%{time_total}\n' "$@" |
        awk '{ printf "%d\n", $1 * 1000000 }' | median
}
echo
echo "1. page 0 of a folder of 100 000 entries (median of $ROUNDS, µs)"
printf '%-10s %10s %10s %7s %6s\n' order undra find ratio aim
for srt in 0 1 2 3 4 5; do
    page_us > /dev/null   # warm
    u=$(page_us)
    f=$(find_us)
    case $srt in 0|1) aim=0.3 ;; *) aim=1.0 ;; esac
    printf '%-10s %10s %10s %7s %6s\n' "сорт=$srt" "$u" "$f" "$(ratio "$u" "$f")" "≤$aim"
done
rm -rf "$BIG"

# --- 2. 50 concurrent clients ---------------------------------------------------------
echo
echo "2. 50 clients, 20 000 listing requests in all"
if [ -x "$LOAD" ]; then
    "$LOAD" --benchmark_format=console 2>/dev/null | grep -E 'threads|errors' || true
else
    echo "no $LOAD: build the bench_server_load target"
fi

# --- 3. 1 GiB over loopback against nginx --------------------------------------------
NPORT=""
for p in 18411 19433 21457 23473 27481 29501; do
    if ! curl -s -o /dev/null "http://127.0.0.1:$p/" 2>/dev/null; then NPORT=$p; break; fi
done
[ -n "$NPORT" ] || { echo "no free port for nginx" >&2; exit 1; }
USER_LINE=""
[ "$(id -u)" = 0 ] && USER_LINE="user root;"
cat > "$WORK/nginx/nginx.conf" <<EOF
$USER_LINE
worker_processes 2;
error_log $WORK/nginx/logs/error.log;
pid $WORK/nginx/nginx.pid;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path $ROOT/.nginx-body;
    client_max_body_size 3g;
    server {
        listen 127.0.0.1:$NPORT;
        root $ROOT;
        location / { dav_methods PUT DELETE; }
    }
}
EOF
"$NGINX" -p "$WORK/nginx" -e "$WORK/nginx/logs/error.log" -c "$WORK/nginx/nginx.conf"

echo
echo "3. 1 GiB over loopback (median of $ROUNDS, bytes/s, curl as the client)"
head -c 1073741824 /dev/urandom > "$ROOT/gig.bin"
sync
get_undra() { curl -sS -H @"$WORK/header" -o /dev/null -w '%{speed_download}\n' "$BASE/api/%D1%81%D0%BA%D0%B0%D1%87%D0%B0%D1%82%D1%8C?%D0%BF%D1%83%D1%82%D1%8C=gig.bin"; }
get_nginx() { curl -sS -o /dev/null -w '%{speed_download}\n' "http://127.0.0.1:$NPORT/gig.bin"; }
# Each upload starts with a clean page cache, so neither server pays for the
# other's write-back; undra-server flushes its file before the rename, nginx does not.
put_undra() { sync; curl -sS -H @"$WORK/header" -T "$ROOT/gig.bin" -o /dev/null -w '%{speed_upload}\n' "$BASE/api/%D0%B7%D0%B0%D0%B3%D1%80%D1%83%D0%B7%D0%B8%D1%82%D1%8C?%D0%BF%D1%83%D1%82%D1%8C=put-undra.bin"; rm -f "$ROOT/put-undra.bin"; }
put_nginx() { sync; curl -sS -T "$ROOT/gig.bin" -o /dev/null -w '%{speed_upload}\n' "http://127.0.0.1:$NPORT/put-nginx.bin"; sync; rm -f "$ROOT/put-nginx.bin"; }
get_undra > /dev/null; get_nginx > /dev/null
n=0; : > "$WORK/gu"; : > "$WORK/gn"; : > "$WORK/pu"; : > "$WORK/pn"
while [ $n -lt "$ROUNDS" ]; do
    get_nginx >> "$WORK/gn"; get_undra >> "$WORK/gu"
    put_nginx >> "$WORK/pn"; put_undra >> "$WORK/pu"
    n=$((n + 1))
done
gu=$(median < "$WORK/gu"); gn=$(median < "$WORK/gn")
pu=$(median < "$WORK/pu"); pn=$(median < "$WORK/pn")
printf '%-10s %12s %12s %7s %6s\n' transfer undra nginx ratio aim
printf '%-10s %12s %12s %7s %6s\n' download "$gu" "$gn" "$(ratio "$gu" "$gn")" "≥0.8"
printf '%-10s %12s %12s %7s %6s\n' upload "$pu" "$pn" "$(ratio "$pu" "$pn")" "≥0.8"
