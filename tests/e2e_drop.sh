#!/bin/sh
# Files dropped onto the real client's window under Xvfb, the way a file
# manager drops them (XDND through ../shared/tools/xdnd-drop), against a real
# undra-server on 127.0.0.1: two files in one drop at the root, of which only
# the first is uploaded; a drop under the run question and one onto a
# dialog, which do nothing; in a subfolder a new file uploaded into it byte
# for byte with its row shown, a name the folder already has refused with
# the server's copy kept, a folder refused before anything is sent, and a
# name with spaces, Cyrillic and a single quote arriving as itself. Last the
# server's log must hold exactly the uploads expected, in their order.
#
# Exits 77 (skipped) when the drop tool or python3-xlib is missing.
# The drop tool lives beside the checkout, in the workplace's shared tools.
. "${UNDRA_SOURCE_DIR:?UNDRA_SOURCE_DIR must name the source tree}/tests/tools/e2e_dropper.sh"
. "$UNDRA_SOURCE_DIR/tests/tools/e2e_common.sh"

token=e2e-token-$$-drop
when=1700000000
date=$(shown_time $when)

# --- the served folder and the files to drop ----------------------------------------------
root=$work/root
mkdir -p "$root/вложенная"
printf 'the server copy\n' >"$root/вложенная/есть.txt"
printf 'echo hi\n' >"$root/запуск.sh"
touch -d "@$when" "$root/вложенная/есть.txt" "$root/вложенная" "$root/запуск.sh"
cp "$root/вложенная/есть.txt" "$work/есть.orig"
local=$work/local
mkdir -p "$local/папка для броска"
echo inside >"$local/папка для броска/файл.txt"
head -c 200000 /dev/urandom >"$local/новый.bin"
head -c 3000 /dev/urandom >"$local/первый.txt"
echo "second of one drop" >"$local/второй.txt"
printf 'a local copy, not to be sent\n' >"$local/есть.txt"
quote="it's мой файл.txt"
head -c 5000 /dev/urandom >"$local/$quote"
echo "dropped onto a dialog" >"$local/из-диалога.txt"
echo "dropped onto the run question" >"$local/из-вопроса.txt"

start_x
start_server "$root" "$token"
home=$work/home
saved_login "$home" "http://127.0.0.1:$port" "$token"
start_client "$home"

# drop FILE…: one drag of FILEs onto the middle of the window.
drop() {
    /usr/bin/python3 "$dropper" "$window" "$@" || fail "xdnd-drop ended with status $?"
}
root_rows() {
    row 0 вложенная "$date"
    icon 0 folder
    row 1 запуск.sh "8 Б  ·  $date"
    icon 1 program
    folder_title /
}
sub_rows() {
    up_row
    echo "$1"
    folder_title /вложенная
}

park_mouse
expect_screen "the root" <<EOF
$(root_rows)
$(no_row 2)
EOF

# --- two files in one drop, at the root ---------------------------------------------------
# The first starts the upload; the second finds it running and is refused.
drop "$local/первый.txt" "$local/второй.txt"
expect_screen "the first file uploaded and listed" <<EOF
$(status_message "Загружено: первый.txt")
$(root_rows)
$(row_name 2 первый.txt)
$(no_row 3)
EOF
cmp "$local/первый.txt" "$root/первый.txt" || fail "первый.txt arrived changed"
[ ! -e "$root/второй.txt" ] || fail "the second file of a drop was uploaded beside the first"

# --- under the run question ---------------------------------------------------------------
double_click 150 153
park_mouse
expect_screen "the run question for запуск.sh" <<EOF
$(run_question запуск.sh)
EOF
drop "$local/из-вопроса.txt"
expect_screen "the question as it was after the drop" <<EOF
$(run_question запуск.sh)
EOF
press Escape
expect_screen "the question closed" <<EOF
$(no_overlay)
EOF

# --- a new file in a subfolder ------------------------------------------------------------
double_click 150 115
park_mouse
expect_screen "the folder вложенная" <<EOF
$(sub_rows "$(row 1 есть.txt "16 Б  ·  $date")")
$(no_row 2)
EOF
drop "$local/новый.bin"
expect_screen "the dropped file uploaded and listed" <<EOF
$(status_message "Загружено: новый.bin")
$(sub_rows "$(row 1 есть.txt "16 Б  ·  $date")")
$(row_name 2 новый.bin)
$(no_row 3)
EOF
cmp "$local/новый.bin" "$root/вложенная/новый.bin" || fail "the upload differs from the dropped file"

# --- a name that is there -----------------------------------------------------------------
drop "$local/есть.txt"
expect_screen "the name refused" <<EOF
$(status_message "Такой файл уже есть на сервере")
EOF
served ' PUT /api/загрузить путь=вложенная/есть.txt 409$'
cmp "$work/есть.orig" "$root/вложенная/есть.txt" || fail "the server's есть.txt was changed"

# --- a folder -----------------------------------------------------------------------------
drop "$local/папка для броска"
expect_screen "the folder refused" <<EOF
$(status_message "Папки пока не загружаем — перетащи файл")
EOF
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

# --- what reached the server --------------------------------------------------------------
# Read once the last upload is through: a drop that had wrongly started an
# upload under the question or the dialog, or sent the folder or the second
# file, would show here.
sed -n 's/.* PUT \/api\/загрузить //p' "$server_log" >"$work/uploads"
cat >"$work/uploads.expected" <<EOF
путь=первый.txt 201
путь=вложенная/новый.bin 201
путь=вложенная/есть.txt 409
путь=вложенная/$quote 201
EOF
cmp -s "$work/uploads" "$work/uploads.expected" ||
    fail "the server got these uploads: $(cat "$work/uploads")"
(cd "$root" && find . | sort) >"$work/served.list"
printf '%s\n' . ./вложенная "./вложенная/$quote" ./вложенная/есть.txt ./вложенная/новый.bin \
    ./запуск.sh ./первый.txt | sort | cmp -s - "$work/served.list" ||
    fail "the served folder holds: $(cat "$work/served.list")"
stop_client
echo "ok: drops upload into the folder shown; two at once, a name that is there, a folder, onto the question and a dialog"
