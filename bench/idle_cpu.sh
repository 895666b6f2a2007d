#!/bin/sh
# Idle cost of the running client: CPU time (user + system, from
# /proc/PID/stat, all threads) per minute of wall time, under Xvfb, after a
# short settling time. Prints the figure as a percentage of one core.
# Usage: sh bench/idle_cpu.sh [path-to-undra-provodnik] [seconds]
# The renderer is SDL's default (OpenGL, llvmpipe under Xvfb) unless
# SDL_RENDER_DRIVER is set, e.g. SDL_RENDER_DRIVER=software.
# Starts its own Xvfb on a free display and a fresh HOME; both it and the
# client are stopped on exit, also on failure.
set -eu
client=${1:-${UNDRA_CLIENT:-build/undra-provodnik}}
seconds=${2:-60}
work=$(mktemp -d)
xvfb_pid=""
client_pid=""
cleanup() {
    # the client first, and gone, before its X server goes
    if [ -n "$client_pid" ]; then
        kill "$client_pid" 2>/dev/null || true
        wait "$client_pid" 2>/dev/null || true
    fi
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
i=0
while [ ! -s "$work/display" ]; do
    i=$((i + 1)); [ $i -gt 100 ] && { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
mkdir "$work/home"
DISPLAY=":$(cat "$work/display")" HOME="$work/home" "$client" &
client_pid=$!

ticks() {  # utime + stime of the client, in clock ticks
    # A client that has gone would read as no CPU at all: refuse the figure.
    # The command name in field 2 may hold spaces: cut after its ")".
    fields=$(sed 's/.*) //' "/proc/$client_pid/stat" 2>/dev/null) || fields=""
    case "$fields" in
        "" | Z*) echo "the client is not running" >&2; exit 1 ;;
    esac
    echo "$fields" | awk '{ print $12 + $13 }'
}
sleep 3  # start-up (fonts, window) is not idle cost
t0=$(ticks)
w0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks)
w1=$(date +%s.%N)
hz=$(getconf CLK_TCK)
awk -v t0="$t0" -v t1="$t1" -v w0="$w0" -v w1="$w1" -v hz="$hz" 'BEGIN {
    cpu = (t1 - t0) / hz; wall = w1 - w0;
    printf "idle: %.3f s CPU in %.1f s wall = %.2f s CPU per minute = %.3f%% of one core\n",
        cpu, wall, cpu * 60 / wall, 100 * cpu / wall }'
