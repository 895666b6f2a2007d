#!/bin/sh
# The real client under a real X server: it maps one 600 × 600 window whose
# background is the palette's Ц_ФОН (0x0A1226), and SIGTERM (which SDL turns
# into a quit) ends it with exit status 0.
#
# Xvfb picks its own free display (-displayfd); the client gets a fresh HOME
# so no saved connection applies; the software renderer makes pixels exact.
# The trap stops Xvfb and the client whatever happens.
set -eu
client=${UNDRA_CLIENT:?UNDRA_CLIENT must name the client}
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
client_pid=""
cleanup() {
    [ -n "$client_pid" ] && kill -KILL "$client_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
i=0
while [ ! -s "$work/display" ]; do
    i=$((i + 1)); [ $i -gt 100 ] && fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
done
DISPLAY=":$(cat "$work/display")"
export DISPLAY

mkdir "$work/home"
HOME="$work/home" SDL_RENDER_DRIVER=software "$client" extra arguments are ignored &
client_pid=$!

window=""
i=0
while [ -z "$window" ]; do
    i=$((i + 1)); [ $i -gt 100 ] && fail "no visible window of pid $client_pid"
    kill -0 "$client_pid" 2>/dev/null || fail "the client exited early"
    window=$(xdotool search --onlyvisible --pid "$client_pid" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] || sleep 0.1
done

geometry=$(xdotool getwindowgeometry "$window")
echo "$geometry" | grep -q "Geometry: 600x600" || fail "window geometry: $geometry"

# The colour at (x, y) of the last shot, as rrggbb.
pixel() { od -An -tx1 -j $((($2 * 600 + $1) * 3)) -N3 "$work/shot.rgb" | tr -d ' \n'; }

# Corners and edge middles lie outside anything a screen draws over the
# background; (100, 300) lies on the login card left of its fields, so the
# shot shows a frame the login screen drew, not a bare window. A loaded
# machine may take a while to show the first frame: shots are retried for
# up to 10 s rather than taken once after a fixed pause.
expected="5 5 0a1226|594 5 0a1226|5 594 0a1226|594 594 0a1226|300 20 0a1226|300 580 0a1226|100 300 111d38"
i=0
while :; do
    i=$((i + 1))
    import -window "$window" -depth 8 rgb:"$work/shot.rgb"
    size=$(wc -c <"$work/shot.rgb")
    [ "$size" -eq $((600 * 600 * 3)) ] || fail "screenshot is $size bytes, not 600 × 600 RGB"
    wrong=""
    old_ifs=$IFS; IFS='|'
    for check in $expected; do
        IFS=$old_ifs
        set -- $check
        colour=$(pixel "$1" "$2")
        [ "$colour" = "$3" ] || wrong="$wrong pixel ($1, $2) is #$colour, not #$3;"
    done
    IFS=$old_ifs
    [ -z "$wrong" ] && break
    [ $i -ge 50 ] && fail "$wrong"
    sleep 0.2
done

kill -TERM "$client_pid"
status=0
wait "$client_pid" || status=$?
client_pid=""
[ "$status" -eq 0 ] || fail "the client exited with status $status after SIGTERM"
echo "ok: 600x600 window, background #0a1226, login card drawn, exit 0"
