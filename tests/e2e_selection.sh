#!/bin/sh
# Marking with the real keyboard and mouse, the real client under Xvfb
# against undra-server on 127.0.0.1: a click, a Shift+click and a Ctrl+click
# held down through xdotool mark three rows, drawn as selected and counted
# in the status bar; Delete asks once, Return deletes all three on the
# server, and the reloaded folder shows what is left.
. "$UNDRA_SOURCE_DIR/tests/tools/e2e_common.sh"

token=e2e-token-$$-selection
root=$work/root
mkdir "$root"
# a.txt of 1 byte, b.txt of 2, c.txt of 3, d.txt of 4.
for name in a bb ccc dddd; do printf '%s' "$name" >"$root/$(printf '%.1s' "$name").txt"; done

start_x
start_server "$root" "$token"
saved_login "$work/home" "http://127.0.0.1:$port" "$token"
start_client "$work/home"
park_mouse

expect_screen "the root with four files" <<EOF
$(row_name 0 a.txt)
$(row_name 3 d.txt)
$(no_row 4)
EOF

# Held modifiers as a user holds them: the client reads them from SDL's
# keyboard state, not from the click.
click 150 115
xdotool keydown --window "$window" shift
click 150 153
xdotool keyup --window "$window" shift
xdotool keydown --window "$window" ctrl
click 150 229
xdotool keyup --window "$window" ctrl
park_mouse

# Rows 0, 1 and 3 marked, row 2 not; a + bb + dddd = 7 bytes.
expect_screen "three rows marked and counted" <<EOF
fill 0 $(row_top 0) 3 38 $C_BLUE
fill 0 $(row_top 1) 3 38 $C_BLUE
fill 0 $(row_top 2) 3 38 $C_BG
fill 0 $(row_top 3) 3 38 $C_BLUE
fill 300 $(($(row_top 3) + 2)) 40 30 1d3566
$(status_line 'Выбрано: 3 записи · 7 Б')
$(selected 'Выбрано: 3 записи')
EOF

press Delete
expect_screen "one question naming the count" <<EOF
text 19 94 188 $C_TEXT $C_PANEL Удалить 3 записи?
EOF
press Return

wait_until 15 "the three files are gone from the server" \
    sh -c '[ ! -e "$1/a.txt" ] && [ ! -e "$1/b.txt" ] && [ ! -e "$1/d.txt" ]' - "$root"
[ -e "$root/c.txt" ] || fail "c.txt, not marked, was deleted"
expect_screen "the folder reloaded with the one file left" <<EOF
$(row_name 0 c.txt)
$(no_row 1)
$(status_message 'Удалено: 3 записи')
EOF
stop_client
