#!/bin/sh
# Idle cost of a connected browser: the client under Xvfb, on the root of a
# small folder served by a real undra-server on 127.0.0.1 through a saved
# connection, touched by nobody. Every run starts a fresh client, waits for
# its first listing and server facts, lets it settle, and then counts CPU
# time (user + system, in clock ticks) over the measured wall time:
#   own   the client's own, all threads (/proc/PID/stat utime + stime);
#   jobs  the sh + curl jobs it starts every ~5 s for the server facts:
#         cutime + cstime of the client, which hold every job it has reaped
#         together with what that job's sh reaped (curl, mv), plus the job
#         still unreaped at either end of the window (its own /proc entry,
#         times and children's times), so no job is lost or counted twice.
# Each run prints its three figures as % of one core, the number of requests
# undra-server logged in the window and the CPU per job; the last line holds
# the medians of all runs.
#
#   sh bench/idle_cpu.sh [client] [seconds per run, 60] [runs, 5]
#
# The client defaults to build/undra-provodnik, undra-server to the one built
# beside it (UNDRA_SERVER overrides it). The renderer is SDL's default
# (OpenGL, llvmpipe under Xvfb) unless SDL_RENDER_DRIVER is set, e.g.
# SDL_RENDER_DRIVER=software. IDLE_TLS=1 serves HTTPS with a throw-away
# certificate that curl trusts through CURL_CA_BUNDLE: the system's bundle
# with that certificate added, so every job loads as many CA certificates as
# it would for a server with a public one. Xvfb, undra-server and the client
# are stopped on exit, also on failure (tests/tools/e2e_common.sh).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
UNDRA_CLIENT=$(realpath "${1:-${UNDRA_CLIENT:-build/undra-provodnik}}")
UNDRA_SERVER=${UNDRA_SERVER:-$(dirname "$UNDRA_CLIENT")/undra-server}
seconds=${2:-60}
runs=${3:-5}
export UNDRA_CLIENT UNDRA_SERVER
. "$here/tests/tools/e2e_common.sh"

token=idle-token-$$
root=$work/root
mkdir -p "$root/Документы" "$root/Фото"
printf 'hello' >"$root/прочти меня.txt"
head -c 20000 /dev/zero >"$root/архив.zip"

scheme=http
tls=""
if [ "${IDLE_TLS:-0}" = 1 ]; then
    command -v openssl >/dev/null || fail "IDLE_TLS=1 needs openssl"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
        -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" \
        2>/dev/null
    cat /etc/ssl/certs/ca-certificates.crt "$work/cert.pem" >"$work/bundle.pem"
    CURL_CA_BUNDLE=$work/bundle.pem
    export CURL_CA_BUNDLE
    scheme=https
    tls="--tls-cert $work/cert.pem --tls-key $work/key.pem"
fi

start_x
server_log=$work/server.log
printf '%s\n' "$token" >"$work/token"
chmod 600 "$work/token"
# $tls is empty or two options with paths of our own making: split on purpose.
# shellcheck disable=SC2086
"$UNDRA_SERVER" --root "$root" --listen 127.0.0.1:0 --port-file "$work/port" \
    --token-file "$work/token" $tls 2>"$server_log" &
started="$started $!"
wait_until 10 "undra-server reports its port" test -s "$work/port"
address=$scheme://127.0.0.1:$(cat "$work/port")

hz=$(getconf CLK_TCK)

# fields PID: the fields of /proc/PID/stat after the command name, which may
# hold spaces; empty when the process is gone.
fields() { sed 's/.*) //' "/proc/$1/stat" 2>/dev/null || true; }

# sample: "own jobs requests" now. A job not yet reaped is counted through
# its own entry: it runs, or ended and waits for the slot's next job.
sample() {
    f=$(fields "$client_pid")
    case "$f" in
        "" | Z*) fail "the client is not running" ;;
    esac
    children=$(cat /proc/"$client_pid"/task/*/children 2>/dev/null || true)
    pending=0
    for child in $children; do
        t=$(fields "$child" | awk '{ print $12 + $13 + $14 + $15 }')
        pending=$((pending + ${t:-0}))
    done
    requests=$(grep -c ' GET /api/' "$server_log" || true)
    echo "$f" | awk -v p="$pending" -v r="$requests" '{ print $12 + $13, $14 + $15 + p, r }'
}

echo "idle browser, $scheme, renderer ${SDL_RENDER_DRIVER:-default}, $runs runs of $seconds s"
results=$work/results
: >"$results"
run=1
while [ $run -le "$runs" ]; do
    home=$work/home.$run
    mkdir "$home"
    saved_login "$home" "$address" "$token"
    : >"$server_log"
    SDL_VIDEODRIVER=x11 HOME=$home "$UNDRA_CLIENT" 2>>"$work/client.log" &
    client_pid=$!
    wait_until 15 "the first listing and server facts" \
        sh -c 'grep -q "GET /api/файлы" "$1" && grep -q "GET /api/сервер" "$1"' - "$server_log"
    sleep 3  # the first frames, fonts and textures are not idle cost
    now=$(sample) || exit 1
    set -- $now
    own0=$1 jobs0=$2 req0=$3
    w0=$(date +%s.%N)
    sleep "$seconds"
    now=$(sample) || exit 1
    set -- $now
    own1=$1 jobs1=$2 req1=$3
    w1=$(date +%s.%N)
    stop_client
    awk -v o0="$own0" -v o1="$own1" -v j0="$jobs0" -v j1="$jobs1" -v r0="$req0" -v r1="$req1" \
        -v w0="$w0" -v w1="$w1" -v hz="$hz" -v run="$run" 'BEGIN {
        wall = w1 - w0; own = 100 * (o1 - o0) / hz / wall; jobs = 100 * (j1 - j0) / hz / wall;
        n = r1 - r0; per = n > 0 ? 1000 * (j1 - j0) / hz / n : 0;
        printf "run %d: own %.3f%%  jobs %.3f%%  sum %.3f%% of one core  (%.1f s, %d requests, %.1f ms CPU per job)\n",
            run, own, jobs, own + jobs, wall, n, per
        print own, jobs, own + jobs, per >> "'"$results"'" }'
    run=$((run + 1))
done

# The median of column $1 of the results.
median() {
    cut -d' ' -f"$1" "$results" | sort -g |
        awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
printf 'median: own %.3f%%  jobs %.3f%%  sum %.3f%% of one core  (%.1f ms CPU per job)\n' \
    "$(median 1)" "$(median 2)" "$(median 3)" "$(median 4)"
