# Shared by the tests/e2e_*.sh scripts (sourced, never run alone): a private
# X server, undra-server and stand-in web servers on 127.0.0.1, the real
# client driven with xdotool, and screenshots checked pixel by pixel.
#
# Everything started here is remembered and stopped by the EXIT trap, also
# when a check fails or the script is interrupted: Xvfb picks its own free
# display, every server listens on a port the kernel picks, and every client
# gets a HOME of its own under the script's temporary folder, so the scripts
# run side by side with each other and with the rest of the suite.
#
# Screens are checked with undra-screen-check (tests/tools/screen_check.cpp),
# built next to the client: `expect_screen` takes its check lines on standard
# input and retakes the shot until they all hold or the wait runs out, so no
# step depends on a fixed sleep. The client runs with the software renderer,
# whose pixels equal the checker's own drawing.

set -eu

client=${UNDRA_CLIENT:?UNDRA_CLIENT must name the client}
server=${UNDRA_SERVER:?UNDRA_SERVER must name undra-server}
tools=$(dirname "$client")
checker=$tools/undra-screen-check
stub=$tools/undra-http-stub

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in Xvfb xdotool import convert curl; do
    command -v "$tool" >/dev/null || fail "missing $tool (scripts/install-deps.sh)"
done
for exe in "$client" "$server" "$checker" "$stub"; do
    [ -x "$exe" ] || fail "not built: $exe"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/undra-e2e.XXXXXX")
xvfb_pid=""
client_pid=""
started=""  # servers and stubs, stopped at the end
window=""
port=""
made=0  # files of started servers are numbered

e2e_cleanup() {
    [ -n "$client_pid" ] && kill -KILL "$client_pid" 2>/dev/null || true
    for pid in $started; do kill -TERM "$pid" 2>/dev/null || true; done
    [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap e2e_cleanup EXIT
trap 'exit 1' INT TERM HUP

# --- the palette, as the checker takes it ---------------------------------------
C_BG=0a1226
C_PANEL=111d38
C_PANEL2=16264a
C_LINE=2b4070
C_TEXT=dde6ff
C_QUIET=8da0c8
C_BLUE=4f8cff
C_GREEN=3ecf8e
C_YELLOW=f5b94a
C_RED=ff6b6b
C_FOLDER=f0b84a
C_SHEET=9db4e8

# --- waiting without fixed sleeps --------------------------------------------------
# wait_until SECONDS DESCRIPTION COMMAND…: polls COMMAND every 0.1 s.
wait_until() {
    limit=$1
    what=$2
    shift 2
    end=$(($(date +%s) + limit))
    until "$@"; do
        [ "$(date +%s)" -le "$end" ] || fail "after ${limit} s still not: $what"
        sleep 0.1
    done
}

# --- processes -------------------------------------------------------------------------
# -noreset: by default the X server resets when its last client leaves, and a
# client restarted in that moment finds no display and exits.
start_x() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
        2>"$work/xvfb.log" &
    xvfb_pid=$!
    wait_until 10 "Xvfb reports its display" test -s "$work/display"
    DISPLAY=":$(cat "$work/display")"
    export DISPLAY
}

# start_server ROOT TOKEN: undra-server over ROOT; sets server_pid, port and
# server_log, where the server writes a line for every request it answered.
start_server() {
    made=$((made + 1))
    n=$made
    server_log=$work/server.$n.log
    printf '%s\n' "$2" >"$work/token.$n"
    chmod 600 "$work/token.$n"
    "$server" --root "$1" --listen 127.0.0.1:0 --port-file "$work/port.$n" \
        --token-file "$work/token.$n" 2>"$server_log" &
    server_pid=$!
    started="$started $server_pid"
    wait_until 10 "undra-server reports its port" test -s "$work/port.$n"
    port=$(cat "$work/port.$n")
}

# start_stub STATUS BODY: a web server that is not ours; sets port and stub_log.
start_stub() {
    made=$((made + 1))
    n=$made
    stub_log=$work/stub.$n.log
    "$stub" "$work/port.$n" "$stub_log" "$1" "$2" &
    started="$started $!"
    wait_until 10 "the stub reports its port" test -s "$work/port.$n"
    port=$(cat "$work/port.$n")
}

# stop PID: SIGTERM, wait until it is gone, and forget it, so the trap never
# signals a process id the system has handed out again.
stop() {
    kill -TERM "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    started=$(echo " $started " | sed "s/ $1 / /")
}

client_window() {
    kill -0 "$client_pid" 2>/dev/null || { cat "$work/client.log" >&2; fail "the client exited early"; }
    window=$(xdotool search --onlyvisible --pid "$client_pid" 2>/dev/null | head -n 1) || true
    [ -n "$window" ]
}

# start_client HOME: the real client with that HOME; sets client_pid and window.
start_client() {
    HOME=$1 SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software "$client" 2>>"$work/client.log" &
    client_pid=$!
    end=$(($(date +%s) + 15))
    until client_window; do
        if [ "$(date +%s)" -gt "$end" ]; then
            cat "$work/client.log" >&2
            fail "after 15 s no visible window of the client"
        fi
        sleep 0.1
    done
}

# stop_client: SIGTERM (a quit for SDL), which must end it with status 0.
stop_client() {
    kill -TERM "$client_pid"
    status=0
    wait "$client_pid" || status=$?
    client_pid=""
    [ "$status" -eq 0 ] || fail "the client exited with status $status"
}

# client_gone: the client has ended (a zombie not yet waited for included).
client_gone() {
    case $(ps -o stat= -p "$client_pid") in
        "" | Z*) return 0 ;;
    esac
    return 1
}

# client_exits: the client ends on its own, within 10 s, with status 0.
client_exits() {
    wait_until 10 "the client exits" client_gone
    status=0
    wait "$client_pid" || status=$?
    client_pid=""
    [ "$status" -eq 0 ] || fail "the client exited with status $status"
}

# close_window: what a window manager's close button sends, WM_DELETE_WINDOW
# (Xvfb runs no window manager; needs python3-xlib).
close_window() {
    /usr/bin/python3 - "$window" <<'PY'
import sys
from Xlib import X, display, protocol
d = display.Display()
w = d.create_resource_object("window", int(sys.argv[1]))
close = d.intern_atom("WM_DELETE_WINDOW")
w.send_event(protocol.event.ClientMessage(window=w, client_type=d.intern_atom("WM_PROTOCOLS"),
                                          data=(32, [close, X.CurrentTime, 0, 0, 0])))
d.flush()
PY
}

# served PATTERN: the server has logged a request matching the extended
# regular expression (method, path, folder and status, as it writes them).
served() {
    wait_until 5 "undra-server logs $1" grep -Eq "$1" "$server_log"
}

# --- input -----------------------------------------------------------------------------
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
# Two clicks 80 ms apart: well inside the client's 16 frames.
double_click() { xdotool mousemove --window "$window" "$1" "$2" click --repeat 2 --delay 80 1; }
# Through standard input, so a text starting with "-" is typed, not parsed.
type_text() { printf '%s' "$1" | xdotool type --window "$window" --delay 20 --file -; }
press() { xdotool key --window "$window" "$1"; }
# The pointer over the status bar, where nothing hovers, so rows show plain.
park_mouse() { xdotool mousemove --window "$window" 590 592; }

# --- the screen ------------------------------------------------------------------------
# import waits for a window to be picked by hand when the one named is gone:
# a client that quit must fail the check, not hang it.
shoot() {
    [ -z "$client_pid" ] || ! client_gone || { cat "$work/client.log" >&2; fail "the client exited"; }
    timeout 10 import -window "$window" -depth 8 "rgb:$work/shot.rgb" || fail "no shot of the window"
}

# expect_screen DESCRIPTION [SECONDS] < checks: retakes the shot until every
# check holds; on a timeout keeps the last shot as a PNG beside the build.
expect_screen() {
    cat >"$work/checks"
    end=$(($(date +%s) + ${2:-10}))
    while :; do
        shoot
        status=0
        "$checker" "$work/shot.rgb" <"$work/checks" >"$work/check.out" 2>&1 || status=$?
        [ "$status" -eq 0 ] && return 0
        [ "$status" -eq 1 ] || { cat "$work/check.out" >&2; fail "unusable checks for: $1"; }
        [ "$(date +%s)" -le "$end" ] || break
        sleep 0.2
    done
    kept=$tools/e2e-failures
    mkdir -p "$kept"
    name=$(basename "$0" .sh)-$(date +%H%M%S).png
    convert -size 600x600 -depth 8 "rgb:$work/shot.rgb" "$kept/$name" 2>/dev/null || true
    cat "$work/check.out" >&2
    fail "the screen does not show: $1 (last shot: $kept/$name)"
}

# Check lines for the screens. Rows are the drawn rows 0…9 of the list.
row_top() { echo $((96 + 38 * $1)); }
# row I NAME DETAIL: the row's title and detail line over the plain background.
row() {
    y=$(row_top "$1")
    echo "text 15 52 $((y + 4)) $C_TEXT $C_BG $2"
    echo "text 12 52 $((y + 22)) $C_QUIET $C_BG $3"
}
# icon I KIND: a patch inside the icon of kind folder, file, program or archive.
icon() {
    y=$(($(row_top "$1") + 7))
    case $2 in
        folder) echo "fill 16 $((y + 8)) 20 12 $C_FOLDER" ;;
        file) echo "fill 18 $((y + 3)) 3 18 $C_SHEET" ;;
        program) echo "fill 18 $((y + 3)) 3 18 $C_GREEN" ;;
        archive) echo "fill 18 $((y + 3)) 3 18 $C_YELLOW" ;;
    esac
}
# no_row I: the drawn row I is empty background.
no_row() { echo "fill 0 $(row_top "$1") 354 38 $C_BG"; }
# The ".." row at the top of a sub-folder.
up_row() { row 0 .. "на уровень выше"; icon 0 folder; }
# arrow X LABEL on|off: an arrow button of the title bar, enabled or greyed.
arrow() {
    if [ "$3" = on ]; then colour=$C_TEXT; else colour=$C_LINE; fi
    echo "text 15 c$(($1 + 13)) 43 $colour $C_PANEL2 $2"
}
# The title bar's folder title.
folder_title() { echo "text 12 74 45 $C_QUIET $C_PANEL $1"; }
sort_label() { echo "text 15 c300 71 $C_TEXT $C_PANEL2 $1"; }
status_message() { echo "text 12 12 578 $C_TEXT $C_PANEL2 $1"; }
status_line() { echo "text 12 12 578 $C_QUIET $C_PANEL2 $1"; }

# The login card with both fields: address text, token dots (a count) and
# which field has the two-pixel focus frame.
login_screen() {
    echo "text 19 c300 98 $C_TEXT $C_PANEL Проводник Ундры"
    echo "text 12 120 170 $C_QUIET $C_PANEL Адрес сервера"
    echo "text 12 120 246 $C_QUIET $C_PANEL Токен администратора"
    echo "text 15 c300 357 $C_TEXT $C_BLUE Подключиться"
    if [ -n "$1" ]; then
        echo "text 15 132 198 $C_TEXT $C_BG $1"
    else
        echo "fill 140 198 300 20 $C_BG"
    fi
    if [ "$2" -gt 0 ]; then
        dots=$(i=0; while [ $i -lt "$2" ] && [ $i -lt 30 ]; do printf '•'; i=$((i + 1)); done)
        echo "text 15 132 274 $C_TEXT $C_BG $dots"
    else
        echo "fill 140 274 300 20 $C_BG"
    fi
    if [ "$3" = token ]; then focused=266 plain=190; else focused=190 plain=266; fi
    echo "fill 120 $focused 360 1 $C_BLUE"
    echo "fill 121 $((focused + 1)) 358 1 $C_BLUE"
    echo "fill 120 $plain 360 1 $C_LINE"
    echo "fill 130 $((plain + 1)) 340 1 $C_BG"
}
# The red line of the login screen, or none.
login_error() { echo "text 12 120 316 $C_RED $C_PANEL $1"; }
no_login_error() { echo "fill 120 316 360 15 $C_PANEL"; }

# The header and the five card titles of the server panel: the browser is up.
browser_frame() {
    echo "text 15 12 9 $C_TEXT $C_PANEL2 Проводник"
    echo "text 12 108 13 $C_QUIET $C_PANEL2 $1"
    echo "text 15 c474 10 $C_TEXT $C_PANEL2 Обновить"
    echo "text 15 c557 10 $C_TEXT $C_PANEL2 Выйти"
}
server_panel() {
    echo "text 12 384 60 $C_QUIET $C_PANEL СЕРВЕР"
    echo "text 12 384 156 $C_QUIET $C_PANEL ПАМЯТЬ"
    echo "text 12 384 256 $C_QUIET $C_PANEL ДИСК"
    echo "text 12 384 356 $C_QUIET $C_PANEL ПРОЦЕССОР"
    echo "text 12 384 460 $C_QUIET $C_PANEL РАБОТАЕТ"
    echo "text 12 r576 426 $C_QUIET $C_PANEL 1 · 5 · 15 мин"
    echo "text 12 372 538 $C_QUIET $C_BG обновляется каждые 5 секунд"
}

# The moment a file time shows in the list: fixed UTC+3, no seconds.
shown_time() { date -u -d "@$(($1 + 10800))" '+%d.%m.%Y %H:%M'; }

# --- a saved connection ---------------------------------------------------------------
# saved_login HOME ADDRESS TOKEN: the settings a first good listing leaves
# behind, so a client started with that HOME opens the browser at once.
saved_login() {
    mkdir -p "$1/.undra-проводник"
    chmod 700 "$1/.undra-проводник"
    (umask 077 && printf 'адрес=%s\nтокен=%s\n' "$2" "$3" >"$1/.undra-проводник/настройки.txt")
}

# --- Cyrillic input ----------------------------------------------------------------------
# clip_text TEXT: TEXT on the clipboard for a Ctrl+V, since `xdotool type`
# loses Cyrillic letters under Xvfb. xclip serves it from the foreground
# until the next clip_text takes the clipboard over.
clip_pid=""
clip_text() {
    [ -z "$clip_pid" ] || stop "$clip_pid"
    printf '%s' "$1" | xclip -quiet -selection clipboard >/dev/null 2>&1 &
    clip_pid=$!
    started="$started $clip_pid"
    wait_until 5 "xclip holds the clipboard" \
        sh -c '[ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ]' - "$1"
}
paste() { press ctrl+v; }

# --- lines of the list that carry no date ---------------------------------------------
# row_name I NAME: only the title of the drawn row I, for entries whose
# time is the moment of the test.
row_name() { echo "text 15 52 $(($(row_top "$1") + 4)) $C_TEXT $C_BG $2"; }
# The selection panel names the selected entry.
selected() { echo "text 12 12 490 $C_TEXT $C_PANEL $1"; }

# --- dialogs and the run question -----------------------------------------------------------
# The header drawn undimmed: no dialog and no question over the browser.
no_overlay() { echo "text 15 12 9 $C_TEXT $C_PANEL2 Проводник"; }
# dialog TITLE BUTTON: the dialog panel, its title and its two buttons; a
# delete dialog (BUTTON "Удалить…") is framed red with a red main button.
dialog() {
    echo "text 19 94 188 $C_TEXT $C_PANEL $1"
    case $2 in
        Удалить*)
            echo "fill 70 200 1 150 $C_RED"
            echo "text 15 c194 346 $C_TEXT c0392b $2"
            ;;
        *)
            echo "fill 70 200 1 150 $C_BLUE"
            echo "text 15 c194 346 $C_TEXT $C_BLUE $2"
            ;;
    esac
    echo "text 15 c352 346 $C_TEXT $C_PANEL2 Отмена"
}
# dialog_input TEXT: the input box holding TEXT and the caret.
dialog_input() { echo "text 15 106 261 $C_TEXT $C_BG $1|"; }
# run_question NAME: the yellow-framed question about running a program.
run_question() {
    echo "fill 70 210 1 170 $C_YELLOW"
    echo "fill 529 210 1 170 $C_YELLOW"
    echo "text 19 94 208 $C_TEXT $C_PANEL Запустить программу?"
    echo "text 15 94 244 $C_YELLOW $C_PANEL $1"
    echo "text 12 94 276 $C_QUIET $C_PANEL Файл придёт с сервера и откроется на этом компьютере."
    echo "text 12 94 294 $C_QUIET $C_PANEL Запускай только то, чему доверяешь."
    echo "text 15 c194 346 $C_TEXT $C_BLUE Скачать и запустить"
    echo "text 15 c367 346 $C_TEXT $C_PANEL2 Только скачать"
    echo "text 15 c478 346 $C_TEXT $C_PANEL2 Отмена"
}
