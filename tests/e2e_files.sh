#!/bin/sh
# Acting on files with the real client under Xvfb against a real
# undra-server on 127.0.0.1: download and open by double click, save to the
# cache with "Скачать", the run question for a program (Escape, a click
# beside the buttons, "Отмена", "Только скачать", "Скачать и запустить"),
# a new folder by Return and by "Создать", rename by "Имя" and by F2 (the
# new or renamed entry selected afterwards), a move into a folder named in
# "Куда", delete a file and a folder with its contents, a dialog left by
# Escape and by "Отмена", and a search by Ctrl+F and by "Найти", reset by
# "Сбросить поиск" and by Escape.
#
# The fixture's names hold spaces, Cyrillic, a single quote, "$(…)", a
# backtick and a leading dash: each must reach the server and the cache as
# itself and never run as shell text, so no file named PWNED may appear and
# nothing beside the served folder and the cache may change. After every
# action the served folder is compared with a mirror to which the test does
# the same by hand. xdg-open is a stand-in first on the client's PATH that
# logs the path it was given and opens nothing.
. "$UNDRA_SOURCE_DIR/tests/tools/e2e_common.sh"

command -v xclip >/dev/null || fail "missing xclip (scripts/install-deps.sh)"

token=e2e-token-$$-files
when=1700000000
date=$(shown_time $when)

# Names that a shell would take apart if they ever stood unquoted.
pwn='$(touch PWNED)'
dash='--help'
tick='`id`.txt'
quote="it's here.txt"

# --- the fixture folder and its mirror ----------------------------------------------------
root=$work/root
mkdir -p "$root/Папка с файлами/ещё" "$root/цель"
for name in "$pwn" "$dash" "$tick" "$quote" отчёт.txt установить.sh \
    "Папка с файлами/inner-1.txt" "Папка с файлами/ещё/inner-2.txt" "цель/inner-3.txt"; do
    head -c $((100 + ${#name} * 7)) /dev/urandom >"$root/$name"
done
head -c 300000 /dev/urandom >"$root/прочти меня.txt"
touch -d "@$when" "$root"/* "$root"/*/* "$root"/*/*/*
mirror=$work/mirror
cp -a "$root" "$mirror"
# Beside the served folder: must stay as it is.
beside=$work/beside
mkdir "$beside"
echo untouched >"$beside/file"
cp -a "$beside" "$work/beside.copy"

# same_disk: the served folder holds exactly what the mirror holds, beside
# the server's trash (deleted entries wait there, out of the client's sight).
same_disk() {
    diff -r -x .undra-trash "$root" "$mirror" >"$work/disk.diff" 2>&1 ||
        fail "after $1 the server's folder differs: $(cat "$work/disk.diff")"
}

# --- the stand-in opener ------------------------------------------------------------------
bin=$work/bin
mkdir "$bin"
opened=$work/opened.log
: >"$opened"
cat >"$bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>'$opened'
EOF
chmod +x "$bin/xdg-open"
PATH=$bin:$PATH
export PATH
opens=0

# expect_opened PATH: the opener's next call named PATH.
expect_opened() {
    opens=$((opens + 1))
    wait_until 10 "the opener is asked to open $1" test "$(wc -l <"$opened")" -ge $opens
    got=$(sed -n "${opens}p" "$opened")
    [ "$got" = "$1" ] || fail "the opener was asked for «$got», not «$1»"
}
no_more_opens() {
    [ "$(wc -l <"$opened")" -eq $opens ] ||
        fail "the opener was also asked for: $(sed -n "$((opens + 1)),\$p" "$opened")"
}

# after_action WHAT MESSAGE ENTRY…: the dialog gone, MESSAGE in the status
# bar, the rows as show_rows draws ENTRYs, and the served folder as the
# mirror.
after_action() {
    what=$1
    message=$2
    shift 2
    expect_screen "the rows after $what" <<EOF
$(no_overlay)
$(status_message "$message")
$(show_rows "$@")
EOF
    same_disk "$what"
}

# --- the client, on a saved connection ----------------------------------------------------
start_x
start_server "$root" "$token"
home=$work/home
saved_login "$home" "http://127.0.0.1:$port" "$token"
cache=$home/.undra-проводник/кэш
# Jobs run in the client's folder: a name run as shell text would leave its
# PWNED here.
mkdir "$work/cwd"
cd "$work/cwd"
start_client "$home"
park_mouse

# expect_cached NAME SERVER_PATH: the cache holds NAME, byte for byte the
# server's file, and no ".part" is left.
expect_cached() {
    cmp "$cache/$1" "$root/$2" || fail "the cached $1 differs from the server's $2"
    left=$(find "$cache" -name '*.part')
    [ -z "$left" ] || fail "left in the cache: $left"
}

# size_of PATH: bytes of a fixture file, shown as such under a kilobyte.
size_of() { stat -c %s "$root/$1"; }
# small NAME: the detail line of a fixture file in the root.
small() { echo "$(size_of "$1") Б  ·  $date"; }

# show_rows ENTRY…: the drawn rows from the top, each ENTRY "kind|name|detail"
# (no detail: the title only), and an empty row after the last. An ENTRY
# that starts with "*" is the selected row: drawn on the selection colour and
# named in the panel below.
show_rows() {
    i=0
    for entry in "$@"; do
        kind=${entry%%|*}
        rest=${entry#*|}
        name=${rest%%|*}
        detail=${rest#*|}
        if [ "${kind#\*}" != "$kind" ]; then
            kind=${kind#\*}
            y=$(row_top $i)
            echo "text 15 52 $((y + 4)) $C_TEXT 1d3566 $name"
            [ -z "$detail" ] || echo "text 12 52 $((y + 22)) $C_QUIET 1d3566 $detail"
            selected "$name"
        elif [ -n "$detail" ]; then row $i "$name" "$detail"; else row_name $i "$name"; fi
        icon $i "$kind"
        i=$((i + 1))
    done
    [ $i -ge 10 ] || no_row $i
}
# The middle of drawn row I, for clicks.
row_y() { echo $((96 + 38 * $1 + 19)); }
open_row() { double_click 150 "$(row_y "$1")"; }
# select_row I NAME: a click on row I, seen in the selection panel before
# any button under it is pressed.
select_row() {
    click 150 "$(row_y "$1")"
    park_mouse
    expect_screen "$2 selected" <<EOF
$(selected "$2")
EOF
}
# An input box emptied; Backspace in an empty one changes nothing.
clear_input() { xdotool key --window "$window" --repeat 40 --delay 10 BackSpace; }
# rename_row I OLD NEW KEY: row I renamed from OLD to NEW through the dialog
# that KEY opens (F2, or else the "Имя" button), in the mirror too.
rename_row() {
    select_row "$1" "$2"
    if [ "$4" = F2 ]; then press F2; else click 186 547; fi
    park_mouse
    expect_screen "the rename dialog holding $2" <<EOF
$(dialog Переименовать Переименовать)
$(dialog_input "$2")
EOF
    clear_input
    type_text "$3"
    expect_screen "the new name $3 typed" <<EOF
$(dialog_input "$3")
EOF
    press Return
    mv "$mirror/$2" "$mirror/$3"
}

e_folder="folder|Папка с файлами|$date"
e_target="folder|цель|$date"
e_pwn="file|$pwn|$(small "$pwn")"
e_dash="file|$dash|$(small "$dash")"
e_tick="file|$tick|$(small "$tick")"
e_quote="file|$quote|$(small "$quote")"
e_report="file|отчёт.txt|$(small отчёт.txt)"
e_read="file|прочти меня.txt|"
e_setup="program|установить.sh|$(small установить.sh)"

expect_screen "the root of the fixture" <<EOF
$(show_rows "$e_folder" "$e_target" "$e_pwn" "$e_dash" "$e_tick" "$e_quote" "$e_report" \
    "$e_read" "$e_setup")
$(folder_title /)
$(no_overlay)
EOF

# --- download and open --------------------------------------------------------------------
open_row 7
park_mouse
expect_screen "the file opened" <<EOF
$(status_message "Открываю «прочти меня.txt»")
EOF
expect_opened "$cache/прочти меня.txt"
expect_cached "прочти меня.txt" "прочти меня.txt"

# --- save to the cache --------------------------------------------------------------------
select_row 6 отчёт.txt
# The buttons clicked here and below, where a selected file has them.
expect_screen "the buttons of a selected file" <<EOF
text 15 c48 537 $C_TEXT $C_PANEL2 Скачать
text 15 c186 537 $C_TEXT $C_PANEL2 Имя
text 15 c242 537 $C_TEXT $C_PANEL2 Куда
EOF
click 48 547
park_mouse
expect_screen "the file saved to the cache" <<EOF
$(status_message "Скачан в ~/.undra-проводник/кэш: отчёт.txt")
EOF
expect_opened "$cache"
expect_cached отчёт.txt отчёт.txt

# --- the run question ---------------------------------------------------------------------
open_row 8
park_mouse
expect_screen "the run question for установить.sh" <<EOF
$(run_question установить.sh)
EOF
press Escape
expect_screen "the question closed by Escape" <<EOF
$(no_overlay)
EOF
# A click beside the buttons keeps the question; "Отмена" closes it.
open_row 8
park_mouse
expect_screen "the run question again" <<EOF
$(run_question установить.sh)
EOF
click 300 260
click 436 356
click 30 150
park_mouse
expect_screen "the question kept after clicks beside its buttons" <<EOF
$(run_question установить.sh)
EOF
click 478 356
park_mouse
expect_screen "the question closed by Отмена" <<EOF
$(no_overlay)
EOF
[ ! -e "$cache/установить.sh" ] || fail "the program was fetched before any download button"
no_more_opens

open_row 8
click 367 356
park_mouse
expect_screen "the program only downloaded" <<EOF
$(no_overlay)
$(status_message "Скачан в ~/.undra-проводник/кэш: установить.sh")
EOF
expect_opened "$cache"
expect_cached установить.sh установить.sh

open_row 8
click 194 356
park_mouse
expect_screen "the program downloaded and opened" <<EOF
$(no_overlay)
$(status_message "Открываю «установить.sh»")
EOF
expect_opened "$cache/установить.sh"
expect_cached установить.sh установить.sh
# Escape and "Отмена" fetched nothing: only the two answers reached the server.
fetched=$(grep -c ' GET /api/скачать путь=установить.sh 200$' "$server_log") || true
[ "$fetched" -eq 2 ] || fail "установить.sh was fetched $fetched times, not 2"

# --- hostile names download and open like any other ---------------------------------------
for entry in "2|$pwn" "3|$dash" "4|$tick"; do
    name=${entry#*|}
    open_row "${entry%%|*}"
    park_mouse
    expect_screen "$name opened" <<EOF
$(status_message "Открываю «$name»")
EOF
    expect_opened "$cache/$name"
    expect_cached "$name" "$name"
done
no_more_opens
same_disk "the downloads"

# --- a new folder by Return ---------------------------------------------------------------
# Escape leaves the dialog without creating anything.
click 47 81
type_text zzz
park_mouse
expect_screen "the new-folder dialog with zzz typed" <<EOF
$(dialog "Новая папка" Создать)
text 12 94 226 $C_QUIET $C_PANEL Папка появится в открытой папке сервера.
$(dialog_input zzz)
EOF
press Escape
expect_screen "the dialog left by Escape" <<EOF
$(no_overlay)
EOF

click 47 81
type_text "new one"
park_mouse
expect_screen "the new-folder dialog with the name typed" <<EOF
$(dialog "Новая папка" Создать)
$(dialog_input "new one")
EOF
press Return
mkdir "$mirror/new one"
e_new="folder|new one|"
# The new folder is selected once it is listed.
after_action "a new folder" "Папка создана: new one" \
    "*$e_new" "$e_folder" "$e_target" "$e_pwn" "$e_dash" "$e_tick" "$e_quote" "$e_report" \
    "$e_read" "$e_setup"

# --- rename: to quotes and spaces by "Имя", a hostile name by F2 ------------------------
for how in button F2; do
    # The renamed entry is selected.
    s_pwn=$e_pwn
    s_quote=$e_quote
    if [ $how = button ]; then
        new="don't 'stop' me.txt"
        rename_row 6 "$quote" "$new" button
        e_quote="file|$new|${e_quote##*|}"
        s_quote="*$e_quote"
    else
        new='-$(touch PWNED) `id`'
        rename_row 3 "$pwn" "$new" F2
        e_pwn="file|$new|${e_pwn##*|}"
        s_pwn="*$e_pwn"
    fi
    after_action "a rename by $how" "Переименовано: $new" \
        "$e_new" "$e_folder" "$e_target" "$s_pwn" "$e_dash" "$e_tick" "$s_quote" "$e_report" \
        "$e_read" "$e_setup"
done

# --- move into a subfolder, the path pasted -----------------------------------------------
select_row 7 отчёт.txt
click 242 547
park_mouse
expect_screen "the move dialog holding the whole path" <<EOF
$(dialog Переместить Переместить)
$(dialog_input отчёт.txt)
EOF
clear_input
# A folder's name moves the entry into it.
clip_text " цель "
paste
expect_screen "the pasted folder name, trimmed at both ends" <<EOF
$(dialog_input цель)
EOF
press Return
mv "$mirror/отчёт.txt" "$mirror/цель/отчёт.txt"
# The move gave цель a time of today.
e_target="folder|цель|"
after_action "a move" "Перемещено: отчёт.txt" \
    "$e_new" "$e_folder" "$e_target" "$e_pwn" "$e_dash" "$e_tick" "$e_quote" "$e_read" \
    "$e_setup"

# --- a Cyrillic new folder by "Создать" ---------------------------------------------------
click 47 81
clip_text "Новая папка"
paste
park_mouse
expect_screen "the pasted Cyrillic name" <<EOF
$(dialog "Новая папка" Создать)
$(dialog_input "Новая папка")
EOF
click 194 356
park_mouse
mkdir "$mirror/Новая папка"
e_cyr="folder|Новая папка|"
after_action "a second new folder" "Папка создана: Новая папка" \
    "$e_new" "*$e_cyr" "$e_folder" "$e_target" "$e_pwn" "$e_dash" "$e_tick" "$e_quote" \
    "$e_read" "$e_setup"

# --- search by Ctrl+F, reset by "Сбросить поиск" ------------------------------------------
press ctrl+f
type_text inner
park_mouse
expect_screen "the search dialog" <<EOF
$(dialog "Найти по имени" Найти)
$(dialog_input inner)
EOF
press Return
expect_screen "three hits below the root" <<EOF
$(folder_title "Поиск «inner» в /")
# The label is wider than the active button "Сбросить поиск"; its blue shows under it.
fill 100 89 100 2 $C_BLUE
$(show_rows "file|inner-1.txt|/Папка с файлами  ·  $(size_of "Папка с файлами/inner-1.txt") Б" \
    "file|inner-2.txt|/Папка с файлами/ещё  ·  $(size_of "Папка с файлами/ещё/inner-2.txt") Б" \
    "file|inner-3.txt|/цель  ·  $(size_of цель/inner-3.txt) Б")
EOF
click 151 81
park_mouse
plain_root() {
    show_rows "$e_new" "$e_cyr" "$e_folder" "$e_target" "$e_pwn" "$e_dash" "$e_tick" \
        "$e_quote" "$e_read" "$e_setup"
    folder_title /
    echo "text 15 c127 71 $C_TEXT $C_PANEL2 Найти"
}
expect_screen "the plain root after Сбросить поиск" <<EOF
$(plain_root)
EOF

# --- search by "Найти", reset by Escape ---------------------------------------------------
click 127 81
type_text inner-3
park_mouse
expect_screen "the search dialog opened by its button" <<EOF
$(dialog "Найти по имени" Найти)
$(dialog_input inner-3)
EOF
press Return
expect_screen "one hit" <<EOF
$(folder_title "Поиск «inner-3» в /")
$(show_rows "file|inner-3.txt|/цель  ·  $(size_of цель/inner-3.txt) Б")
EOF
press Escape
expect_screen "the plain root after Escape" <<EOF
$(plain_root)
EOF

# --- delete a file: "Отмена" first, then "Удалить" ----------------------------------------
select_row 6 "$tick"
click 307 547
park_mouse
delete_file_dialog() {
    dialog "Удалить файл?" Удалить
    echo "text 15 94 232 $C_YELLOW $C_PANEL $tick"
    echo "text 12 94 268 $C_QUIET $C_PANEL Файл будет удалён с сервера."
    echo "text 12 94 288 $C_RED $C_PANEL Вернуть удалённое нельзя."
}
expect_screen "the delete question for a file" <<EOF
$(delete_file_dialog)
EOF
click 352 356
park_mouse
expect_screen "the delete question left by Отмена" <<EOF
$(no_overlay)
EOF
click 307 547
park_mouse
expect_screen "the delete question again" <<EOF
$(delete_file_dialog)
EOF
click 194 356
park_mouse
rm "$mirror/$tick"
after_action "a file deleted" "Удалено: $tick" \
    "$e_new" "$e_cyr" "$e_folder" "$e_target" "$e_pwn" "$e_dash" "$e_quote" "$e_read" \
    "$e_setup"

# --- delete a folder with its contents, by the Delete key ---------------------------------
select_row 2 "Папка с файлами"
press Delete
park_mouse
expect_screen "the delete question for a folder" <<EOF
$(dialog "Удалить папку?" "Удалить всё")
text 15 94 232 $C_YELLOW $C_PANEL Папка с файлами
text 12 94 268 $C_QUIET $C_PANEL Папка и всё, что в ней лежит, будет удалено.
EOF
click 194 356
park_mouse
rm -r "$mirror/Папка с файлами"
after_action "a folder deleted with its contents" "Удалено: Папка с файлами" \
    "$e_new" "$e_cyr" "$e_target" "$e_pwn" "$e_dash" "$e_quote" "$e_read" "$e_setup"

# --- nothing ran, nothing else changed ----------------------------------------------------
no_more_opens
pwned=$(find "$work" -name PWNED 2>/dev/null)
[ -z "$pwned" ] || fail "a name ran as shell text: $pwned"
[ -z "$(ls -A "$work/cwd")" ] || fail "the client's folder got: $(ls -A "$work/cwd")"
diff -r "$beside" "$work/beside.copy" >/dev/null || fail "the folder beside the served one changed"
ls "$cache" | sort >"$work/cache.list"
printf '%s\n' "$dash" "$pwn" "$tick" отчёт.txt "прочти меня.txt" установить.sh | sort |
    cmp -s - "$work/cache.list" || fail "the cache holds: $(cat "$work/cache.list")"
stop_client
echo "ok: download, open, save, run question, new folder, rename, move, delete, search"
