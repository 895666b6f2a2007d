#!/bin/sh
# The real client under Xvfb, already connected to undra-server on
# 127.0.0.1: time from the second click of a double click on a folder row,
# sent with xdotool, to a screenshot showing that folder's first row.
#
#   sh bench/double_click.sh [BUILD_DIR] [RUNS]     (defaults: build, 40)
#
# Prints the median, minimum and maximum over RUNS double clicks, and the
# time one 1-pixel screenshot takes: the figures are late by up to that
# much, since the screen is watched by taking such shots back to back. For
# the precise figure through the same frame routine, without X in between,
# see bench/double_click.cpp. Stops everything it started on exit
# (tests/tools/e2e_common.sh).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-40}
UNDRA_CLIENT=$build/undra-provodnik
UNDRA_SERVER=$build/undra-server
UNDRA_SOURCE_DIR=$top
export UNDRA_CLIENT UNDRA_SERVER UNDRA_SOURCE_DIR
. "$top/tests/tools/e2e_common.sh"

ms() { echo $(($(date +%s%N) / 1000000)); }
# The colour at (18, 144): inside the icon of the list's second drawn row.
probe() { import -window "$window" -crop 1x1+18+144 -depth 8 rgb:- | od -An -tx1 | tr -d ' \n'; }
# wait_probe COLOUR: shots back to back until the probe shows it, 10 s at most.
wait_probe() {
    end=$(($(date +%s) + 10))
    until [ "$(probe)" = "$1" ]; do
        [ "$(date +%s)" -le "$end" ] || fail "the probe never showed #$1"
    done
}

# Two root folders, so the root's second row is a folder; "малая" holds files.
token=bench-token-$$
mkdir -p "$work/root/малая" "$work/root/пустая"
i=0
while [ $i -lt 40 ]; do
    echo строка >"$work/root/малая/файл-$i.txt"
    i=$((i + 1))
done
start_x
start_server "$work/root" "$token"
home=$work/home
mkdir -p -m 700 "$home/.undra-проводник"
printf 'адрес=127.0.0.1:%s\nтокен=%s\n' "$port" "$token" >"$home/.undra-проводник/настройки.txt"
chmod 600 "$home/.undra-проводник/настройки.txt"
start_client "$home"
wait_probe "$C_FOLDER"

start=$(ms)
i=0
while [ $i -lt 10 ]; do probe >/dev/null; i=$((i + 1)); done
shot_ms=$((($(ms) - start) / 10))

: >"$work/times"
i=0
while [ $i -lt "$runs" ]; do
    # A random pause puts the click on any phase of the client's frames.
    sleep "0.0$(($(od -An -N1 -tu1 /dev/urandom) % 10))"
    # Press and release apart: xdotool's own "click" sleeps 100 ms after the
    # press, which would blur when the press went out.
    xdotool mousemove --window "$window" 150 115 mousedown 1 mouseup 1
    sleep 0.1
    # The clock starts once the second press is out: xdotool's own start-up
    # is not the client's time.
    xdotool mousedown 1
    clicked=$(ms)
    wait_probe "$C_SHEET"
    echo $(($(ms) - clicked)) >>"$work/times"
    xdotool mouseup 1
    click 21 53  # "<", back to the root
    wait_probe "$C_FOLDER"
    i=$((i + 1))
done
sort -n "$work/times" >"$work/sorted"
n=$(wc -l <"$work/sorted")
median=$(sed -n "$(((n + 1) / 2))p" "$work/sorted")
echo "double click to rows drawn, real client under Xvfb, $n runs:" \
    "median $median ms, min $(head -n 1 "$work/sorted") ms, max $(tail -n 1 "$work/sorted") ms" \
    "(one probe shot takes $shot_ms ms)"
stop_client
