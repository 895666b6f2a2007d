#!/bin/sh
# The client with no display at all (no DISPLAY, no WAYLAND_DISPLAY, no
# SDL_VIDEODRIVER): SDL would fall back to its invisible offscreen driver
# and the client would run unseen until killed. It must instead exit 1 at
# once with a Russian message saying a display is needed, and leave no
# data folder behind.
set -eu
client=${UNDRA_CLIENT:?UNDRA_CLIENT must name the client}
work=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }

env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR HOME="$work" \
    "$client" >"$work/out" 2>"$work/err" &
pid=$!
# Generous for a loaded machine; a client that runs unseen never ends.
i=0
while kill -0 "$pid" 2>/dev/null; do
    i=$((i + 1)); [ $i -gt 300 ] && fail "the client still runs after 30 s without a display"
    sleep 0.1
done
code=0
wait "$pid" || code=$?
pid=""
[ "$code" = 1 ] || fail "the client exited $code, not 1: $(cat "$work/err")"
grep -q "нужен дисплей" "$work/err" || fail "no message about the display: $(cat "$work/err")"
[ ! -e "$work/.undra-проводник" ] || fail "the client made its data folder without a window"
echo "client without a display test passed"
