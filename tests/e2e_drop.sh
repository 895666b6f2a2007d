#!/bin/sh
# Files dropped onto the real client's window under Xvfb, the way a file
# manager drops them (XDND through ../shared/tools/xdnd-drop), against a real
# undra-server on 127.0.0.1: a new file is uploaded into the folder shown,
# byte for byte, and its row appears; a name the folder already has is
# refused and the server's copy stays; a folder is refused before anything
# is sent; a name with spaces, Cyrillic and a single quote arrives as
# itself; a drop onto an open dialog does nothing.
#
# Exits 77 (skipped) when the drop tool or python3-xlib is missing.
dropper=${UNDRA_SOURCE_DIR:?UNDRA_SOURCE_DIR must name the source tree}/../shared/tools/xdnd-drop
if [ ! -f "$dropper" ]; then
    echo "skipped: no drop tool at $dropper"
    exit 77
fi
if ! /usr/bin/python3 -c 'import Xlib' 2>/dev/null; then
    echo "skipped: /usr/bin/python3 has no Xlib module (python3-xlib)"
    exit 77
fi
. "$UNDRA_SOURCE_DIR/tests/tools/e2e_common.sh"

token=e2e-token-$$-drop
when=1700000000
date=$(shown_time $when)

# --- the served folder and the files to drop ----------------------------------------------
root=$work/root
mkdir -p "$root/вложенная"
printf 'the server copy\n' >"$root/вложенная/есть.txt"
touch -d "@$when" "$root/вложенная/есть.txt" "$root/вложенная"
cp "$root/вложенная/есть.txt" "$work/есть.orig"
local=$work/local
mkdir -p "$local/папка для броска"
echo inside >"$local/папка для броска/файл.txt"
head -c 200000 /dev/urandom >"$local/новый.bin"
printf 'a local copy, not to be sent\n' >"$local/есть.txt"
quote="it's мой файл.txt"
head -c 5000 /dev/urandom >"$local/$quote"
echo "dropped onto a dialog" >"$local/из-диалога.txt"

start_x
start_server "$root" "$token"
home=$work/home
saved_login "$home" "http://127.0.0.1:$port" "$token"
start_client "$home"

# drop FILE…: one drag of FILEs onto the middle of the window.
drop() {
    /usr/bin/python3 "$dropper" "$window" "$@" || fail "xdnd-drop ended with status $?"
}
# How many uploads reached the server.
puts() { grep -c ' PUT /api/загрузить' "$server_log" || true; }
sub_rows() {
    up_row
    echo "$1"
    folder_title /вложенная
}

park_mouse
expect_screen "the root" <<EOF
$(row 0 вложенная "$date")
$(no_row 1)
EOF
double_click 150 115
park_mouse
expect_screen "the folder вложенная" <<EOF
$(sub_rows "$(row 1 есть.txt "16 Б  ·  $date")")
$(no_row 2)
EOF

# --- a new file ---------------------------------------------------------------------------
drop "$local/новый.bin"
expect_screen "the dropped file uploaded and listed" <<EOF
$(status_message "Загружено: новый.bin")
$(sub_rows "$(row 1 есть.txt "16 Б  ·  $date")")
$(row_name 2 новый.bin)
$(no_row 3)
EOF
cmp "$local/новый.bin" "$root/вложенная/новый.bin" || fail "the upload differs from the dropped file"
served ' PUT /api/загрузить путь=вложенная/новый.bin 201$'

# --- a name that is there -----------------------------------------------------------------
drop "$local/есть.txt"
expect_screen "the name refused" <<EOF
$(status_message "Такой файл уже есть на сервере")
EOF
served ' PUT /api/загрузить путь=вложенная/есть.txt 409$'
cmp "$work/есть.orig" "$root/вложенная/есть.txt" || fail "the server's есть.txt was changed"

# --- a folder -----------------------------------------------------------------------------
sent=$(puts)
drop "$local/папка для броска"
expect_screen "the folder refused" <<EOF
$(status_message "Папки пока не загружаем — перетащи файл")
EOF
[ "$(puts)" -eq "$sent" ] || fail "a dropped folder was sent: $(tail -n 1 "$server_log")"
[ ! -e "$root/вложенная/папка для броска" ] || fail "the dropped folder reached the server"

# --- onto a dialog ------------------------------------------------------------------------
click 47 81
park_mouse
expect_screen "the new-folder dialog" <<EOF
$(dialog "Новая папка" Создать)
$(dialog_input "")
EOF
drop "$local/из-диалога.txt"
expect_screen "the dialog as it was after the drop" <<EOF
$(dialog "Новая папка" Создать)
$(dialog_input "")
EOF
press Escape
expect_screen "the dialog closed" <<EOF
$(no_overlay)
EOF

# --- spaces, Cyrillic and a quote ---------------------------------------------------------
drop "$local/$quote"
expect_screen "the quoted name uploaded and listed" <<EOF
$(status_message "Загружено: $quote")
$(sub_rows "$(row_name 1 "$quote")")
$(row 2 есть.txt "16 Б  ·  $date")
$(row_name 3 новый.bin)
$(no_row 4)
EOF
cmp "$local/$quote" "$root/вложенная/$quote" || fail "$quote arrived changed"
# Checked once a later upload has come through: the drop onto the dialog
# started none.
[ ! -e "$root/вложенная/из-диалога.txt" ] || fail "a drop onto a dialog was uploaded"
[ "$(puts)" -eq $((sent + 1)) ] || fail "uploads beside the one dropped: $(grep ' PUT ' "$server_log")"
ls "$root/вложенная" | sort >"$work/folder.list"
printf '%s\n' "$quote" есть.txt новый.bin | sort | cmp -s - "$work/folder.list" ||
    fail "the folder holds: $(cat "$work/folder.list")"
stop_client
echo "ok: drop uploads, a name that is there, a folder, onto a dialog, a quoted name"
