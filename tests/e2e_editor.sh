#!/bin/sh
# The editor with the real client under Xvfb against a real undra-server on
# 127.0.0.1: a text file opened by "Правка", Latin text typed, Cyrillic and a
# two-line text pasted through the clipboard, saved with Ctrl+S, and the
# server's file compared byte for byte with what it must hold: CR LF kept in
# a CR LF file, a stray CR kept in an LF file, a final line end kept; a file
# of invalid UTF-8, tabs and control bytes saved unedited comes back as it
# was. Typing is undone a word at a time, and a word cut with the keys
# lands where it is pasted. Closing with unsaved edits asks first: "Не сохранять" leaves the
# server's file alone, "Сохранить и закрыть" saves it. A file with a NUL
# byte and one over 512 KB are refused, one of exactly 512 KB opens. An
# edit made while a save runs is still marked unsaved when that save ends.
#
# Closing the window over unsaved edits asks the same question: "Отмена"
# keeps the editor, "Не сохранять" ends the program with nothing sent,
# "Сохранить и закрыть" ends it once the server has the edits. A stop
# signal ends it at once with the edits kept in their ".save" file, and the
# next start offers them back into the editor.
#
# Two failed saves keep the edits marked unsaved: the server stopped under
# an open editor (also through "Сохранить и закрыть", which leaves the
# editor open), and a full disk on the client's side, where the cache
# folder is a tmpfs too small for the save file: nothing may be uploaded
# then, and once there is room again the same edits save. Root mounts that
# tmpfs itself and unmounts it in the trap; anyone else runs the client in a
# user and mount namespace of its own, where the mount ends with the client.
# Where neither can mount, everything else runs and the script exits 77.
. "$UNDRA_SOURCE_DIR/tests/tools/e2e_common.sh"

command -v xclip >/dev/null || fail "missing xclip (scripts/install-deps.sh)"
/usr/bin/python3 -c 'import Xlib' 2>/dev/null || fail "missing python3-xlib (scripts/install-deps.sh)"

token=e2e-token-$$-editor

# --- the fixture folder --------------------------------------------------------------------
# One file a case; the letters keep the rows in this order under "Имя ↑".
root=$work/root
mkdir "$root"
printf 'first\r\nsecond\r\n' >"$root/a-crlf.txt"
printf 'one\rtwo\nthree\n' >"$root/b-stray.txt"
printf 'keep me\n' >"$root/c-keep.txt"
printf 'abc' >"$root/d-close.txt"
printf 'ab\000cd\n' >"$root/e-binary.txt"
yes 'line of text' | head -c 524289 >"$root/f-big.txt"
# Exactly the limit, in one line: it opens, and saves back whole.
yes 'line of text' | tr -d '\n' | head -c 524288 >"$root/g-exact.txt"
printf 'top\na\tb\n\377\376 bad\n\001\177 ctl\n\tx\300' >"$root/h-raw.txt"
printf 'stop here\n' >"$root/i-stop.txt"
printf 'late\n' >"$root/j-late.txt"
originals=$work/originals
cp -a "$root" "$originals"

# --- a tmpfs for the cache, if this machine lets us mount one -------------------------
probe=$work/probe
mkdir "$probe"
disk_way=""
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=8k tmpfs "$probe" 2>/dev/null; then
    umount "$probe"
    disk_way=mount
elif unshare -Urm sh -c 'mount -t tmpfs -o size=8k tmpfs "$1"' - "$probe" 2>/dev/null; then
    disk_way=namespace
fi

# The mount is undone before the common trap removes the work folder: a
# folder still mounted there would survive it.
mounted=""
editor_cleanup() {
    if [ -n "$mounted" ]; then
        [ -z "$client_pid" ] || kill -KILL "$client_pid" 2>/dev/null || true
        [ -z "$client_pid" ] || wait "$client_pid" 2>/dev/null || true
        client_pid=""
        umount "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null || true
    fi
    e2e_cleanup
}
trap editor_cleanup EXIT

# --- the editor screen, as it must be drawn -------------------------------------------
# edited NAME: the title with its unsaved mark, "Сохранить" primary (a
# blue strip above its label; plain, the button is dark there).
edited() {
    echo "text 15 12 9 $C_TEXT $C_PANEL2 $1  ●"
    echo "fill 440 8 75 2 $C_BLUE"
}
# unedited NAME: the title alone, "Сохранить" plain. The trailing spaces
# take in the place where the mark's two spaces and dot would stand.
unedited() {
    echo "text 15 12 9 $C_TEXT $C_PANEL2 $1    "
    echo "fill 440 8 75 2 $C_PANEL2"
}
# text_line I TEXT: text line I on the plain background, with its number.
# Not for the cursor's line: its caret and highlight stand over it.
text_line() {
    y=$((45 + 18 * $1))
    echo "text 13 r40 $y $C_LINE $C_PANEL $(($1 + 1))"
    echo "text 13 52 $y $C_TEXT $C_BG $2"
}
# cursor_on I: the highlight of the cursor's line at row I, right of any text.
cursor_on() { echo "fill 500 $((44 + 18 * $1)) 90 18 14244a"; }
# at LINE COUNT COLUMN: the editor's status line.
at() { status_line "Строка $1 из $2, знак $3   ·   Cmd/Ctrl+S — сохранить, Esc — закрыть"; }
# The unsaved-edits question about NAME.
unsaved_question() {
    echo "text 19 94 188 $C_TEXT $C_PANEL Есть несохранённые правки"
    echo "text 15 94 232 $C_YELLOW $C_PANEL $1"
    echo "text 12 94 268 $C_QUIET $C_PANEL Если закрыть без сохранения, изменения пропадут."
    echo "text 15 c194 346 $C_TEXT $C_BLUE Сохранить и закрыть"
    echo "text 15 c367 346 $C_TEXT $C_PANEL2 Не сохранять"
    echo "text 15 c478 346 $C_TEXT $C_PANEL2 Отмена"
}

# --- steps -------------------------------------------------------------------------------
# edit_row I NAME: the listed row I is NAME; select it and press "Правка".
edit_row() {
    park_mouse
    expect_screen "the browser listing $2 in row $1" <<EOF
$(no_overlay)
$(row_name "$1" "$2")
EOF
    click 150 $((96 + 38 * $1 + 19))
    park_mouse
    expect_screen "$2 selected, \"Правка\" offered" <<EOF
$(selected "$2")
fill 100 532 50 1 $C_LINE
EOF
    click 125 547
    park_mouse
}
# open_editor I NAME < checks: edit_row, then the editor on NAME with
# nothing unsaved and the further checks.
open_editor() {
    edit_row "$1" "$2"
    { unedited "$2" && cat; } >"$work/opened"
    expect_screen "the editor on $2" <"$work/opened"
}
# ask_to_close NAME: Escape over unsaved edits asks first.
ask_to_close() {
    press Escape
    expect_screen "the unsaved-edits question about $1" <<EOF
$(unsaved_question "$1")
EOF
}
# saved NAME EXPECTED: the editor says NAME is saved and drops the mark, the
# server logged the overwriting PUT, and its file under $served_root holds
# EXPECTED's bytes.
saved() {
    expect_screen "$1 saved, the mark gone" <<EOF
$(status_message "Сохранено: $1")
$(unedited "$1")
EOF
    served " PUT /api/загрузить путь=$1 201$"
    cmp "$2" "$served_root/$1" || fail "the server's $1 is not what was saved: $(od -c "$served_root/$1" | head)"
}
# unchanged NAME: the server's file is still the fixture's.
unchanged() { cmp "$originals/$1" "$root/$1" || fail "the server's $1 changed"; }
# no_put NAME: the server's log shows no upload over NAME.
no_put() {
    if grep -q " PUT /api/загрузить путь=$1 " "$server_log"; then fail "$1 was uploaded"; fi
}
# close_unedited: Escape with nothing unsaved goes straight back to the
# browser, its listing shown again from the first row.
close_unedited() {
    press Escape
    expect_screen "the browser after Escape" <<EOF
$(no_overlay)
$(row_name 0 a-crlf.txt)
EOF
}

# A stand-in curl first on the client's PATH holds uploads back while the
# file "slow" exists, so that an edit can come while a save runs.
real_curl=$(command -v curl)
mkdir "$work/bin"
cat >"$work/bin/curl" <<EOF
#!/bin/sh
for a; do [ "\$a" = PUT ] && [ -e '$work/slow' ] && sleep 2 && break; done
exec '$real_curl' "\$@"
EOF
chmod +x "$work/bin/curl"
PATH=$work/bin:$PATH
export PATH

start_x
start_server "$root" "$token"
served_root=$root
home=$work/home
saved_login "$home" "http://127.0.0.1:$port" "$token"
start_client "$home"

# --- a CR LF file: typed and pasted text, saved with CR LF -------------------------------
open_editor 0 a-crlf.txt <<EOF
$(text_line 1 second)
$(cursor_on 0)
EOF
served ' GET /api/скачать путь=a-crlf.txt 200$'
type_text 'Hi '
clip_text 'Привет '
paste
# Pasted before the clipboard changes hands: line 1 of 3, after "Hi Привет ".
expect_screen "the Cyrillic paste in a-crlf.txt" <<EOF
$(at 1 3 11)
EOF
press Down
# Pasted with CR LF: the CR goes, the line break splits the line.
clip_text "$(printf 'альфа\r\nбета')"
paste
expect_screen "the typed and pasted text in a-crlf.txt" <<EOF
$(edited a-crlf.txt)
$(text_line 0 'Hi Привет first')
$(text_line 1 secondальфа)
$(cursor_on 2)
$(at 3 4 5)
EOF
press ctrl+s
printf 'Hi Привет first\r\nsecondальфа\r\nбета\r\n' >"$work/expected"
saved a-crlf.txt "$work/expected"
close_unedited

# --- an LF file with a stray CR inside a line --------------------------------------------
open_editor 1 b-stray.txt <<EOF
$(text_line 1 three)
EOF
press Down
press End
type_text ' 4'
expect_screen "b-stray.txt edited on its second line" <<EOF
$(edited b-stray.txt)
$(at 2 3 8)
EOF
press ctrl+s
printf 'one\rtwo\nthree 4\n' >"$work/expected"
saved b-stray.txt "$work/expected"
# Undone a word at a time, "4 " typed in two goes among them; the word
# left is cut with the keys and pasted at the start.
type_text ' five'
press ctrl+z
press ctrl+z
press ctrl+shift+Left
press ctrl+x
press ctrl+Home
press ctrl+v
expect_screen "b-stray.txt with \"three \" moved to its start" <<EOF
$(edited b-stray.txt)
$(at 1 3 7)
EOF
press ctrl+s
printf 'three one\rtwo\n\n' >"$work/expected"
saved b-stray.txt "$work/expected"
close_unedited

# --- the question: Escape keeps the edits, "Не сохранять" drops them ---------------------
open_editor 2 c-keep.txt </dev/null
type_text XYZ
press Down
expect_screen "c-keep.txt edited" <<EOF
$(edited c-keep.txt)
$(text_line 0 'XYZkeep me')
$(cursor_on 1)
EOF
ask_to_close c-keep.txt
press Escape
expect_screen "the editor again, its edits intact" <<EOF
$(edited c-keep.txt)
$(text_line 0 'XYZkeep me')
$(cursor_on 1)
EOF
ask_to_close c-keep.txt
click 367 356
park_mouse
expect_screen "the browser after \"Не сохранять\"" <<EOF
$(no_overlay)
$(row_name 2 c-keep.txt)
EOF
unchanged c-keep.txt
no_put c-keep.txt

# --- "Сохранить и закрыть" saves a file without a final line end --------------------------
open_editor 3 d-close.txt </dev/null
type_text Z
ask_to_close d-close.txt
click 194 356
park_mouse
expect_screen "the browser, told that d-close.txt is saved" <<EOF
$(no_overlay)
$(row_name 3 d-close.txt)
$(status_message "Сохранено: d-close.txt")
EOF
served ' PUT /api/загрузить путь=d-close.txt 201$'
printf 'Zabc' | cmp - "$root/d-close.txt" || fail "the server's d-close.txt: $(od -c "$root/d-close.txt")"

# --- refusals: a NUL byte, one byte over 512 KB ------------------------------------------
edit_row 4 e-binary.txt
expect_screen "e-binary.txt refused as not text" <<EOF
$(no_overlay)
$(status_message "Это не текстовый файл — править его нельзя")
EOF
served ' GET /api/скачать путь=e-binary.txt 200$'

edit_row 5 f-big.txt
expect_screen "f-big.txt refused as too big" <<EOF
$(no_overlay)
$(status_message "Файл больше 512 КБ — править можно только небольшие, остальные скачай")
EOF
if grep -q 'путь=f-big.txt' "$server_log"; then fail "f-big.txt was asked for"; fi

# The monospaced font advances 8 pixels: 66 columns fit from x 52 to 586.
# The first word is under the caret, and glyphs reach into the columns
# beside them: the check starts after the first space.
open_editor 6 g-exact.txt <<EOF
text 13 92 45 $C_TEXT 14244a of textline of textline of textline of textline of textline o
text 13 r40 45 $C_LINE $C_PANEL 1
fill 0 62 46 508 $C_PANEL
fill 52 62 530 508 $C_BG
EOF
press ctrl+s
saved g-exact.txt "$originals/g-exact.txt"
close_unedited

# --- bytes that are no text survive a save without an edit -----------------------------------
open_editor 7 h-raw.txt <<EOF
$(text_line 1 'a b')
EOF
press ctrl+s
saved h-raw.txt "$originals/h-raw.txt"
close_unedited

# --- an edit while the save runs stays unsaved ------------------------------------------
open_editor 9 j-late.txt </dev/null
type_text x
touch "$work/slow"
press ctrl+s
expect_screen "the save of j-late.txt under way" <<EOF
$(status_message "Сохраняю «j-late.txt»…")
EOF
type_text y
expect_screen "j-late.txt saved, the later edit still marked" <<EOF
$(status_message "Сохранено: j-late.txt")
$(edited j-late.txt)
EOF
printf 'xlate\n' | cmp - "$root/j-late.txt" || fail "the server's j-late.txt: $(od -c "$root/j-late.txt")"
rm "$work/slow"
press ctrl+s
printf 'xylate\n' >"$work/expected"
saved j-late.txt "$work/expected"
close_unedited

# --- closing the window over unsaved edits asks first ------------------------------------
# ask_to_close_window NAME: the question, not the end of the program.
ask_to_close_window() {
    expect_screen "the unsaved-edits question about $1 after closing the window" <<EOF
$(unsaved_question "$1")
EOF
}
# "Отмена" keeps the editor; "Не сохранять" ends the program, nothing sent.
open_editor 2 c-keep.txt </dev/null
type_text Q
close_window
ask_to_close_window c-keep.txt
click 478 356
park_mouse
expect_screen "the editor again after \"Отмена\", its edits intact" <<EOF
$(edited c-keep.txt)
$(cursor_on 0)
$(at 1 2 2)
EOF
close_window
ask_to_close_window c-keep.txt
click 367 356
client_exits
unchanged c-keep.txt
no_put c-keep.txt

# "Сохранить и закрыть" ends the program once the server has the edits.
start_client "$home"
open_editor 2 c-keep.txt </dev/null
type_text Q
close_window
ask_to_close_window c-keep.txt
press Return
client_exits
served ' PUT /api/загрузить путь=c-keep.txt 201$'
printf 'Qkeep me\n' | cmp - "$root/c-keep.txt" || fail "the server's c-keep.txt: $(od -c "$root/c-keep.txt")"

# --- a stop signal keeps the edits, and the next start offers them back --------------------
start_client "$home"
open_editor 3 d-close.txt </dev/null
type_text S
expect_screen "d-close.txt edited" <<EOF
$(edited d-close.txt)
EOF
kill -TERM "$client_pid"
client_exits
printf 'SZabc' | cmp - "$home/.undra-проводник/кэш/d-close.txt.save" || fail "no edits kept in d-close.txt.save"
printf 'Zabc' | cmp - "$root/d-close.txt" || fail "the server's d-close.txt changed"
start_client "$home"
park_mouse
expect_screen "the offer of the kept edits of d-close.txt" <<EOF
text 19 94 188 $C_TEXT $C_PANEL Вернуть несохранённые правки?
text 15 94 232 $C_YELLOW $C_PANEL d-close.txt
text 12 94 268 $C_QUIET $C_PANEL Они лежат в ~/.undra-проводник/кэш/d-close.txt.save
EOF
press Return
expect_screen "the kept edits of d-close.txt in the editor, unsaved" <<EOF
$(edited d-close.txt)
EOF
press ctrl+s
printf 'SZabc' >"$work/expected"
saved d-close.txt "$work/expected"
close_unedited

# --- a save against a stopped server --------------------------------------------------------
open_editor 8 i-stop.txt </dev/null
type_text x
expect_screen "i-stop.txt edited" <<EOF
$(edited i-stop.txt)
EOF
stop "$server_pid"
press ctrl+s
expect_screen "the save failing for want of a server, the mark kept" <<EOF
$(status_message "Не сохранилось: нет связи с сервером")
$(edited i-stop.txt)
EOF
unchanged i-stop.txt
# "Сохранить и закрыть" keeps the editor open until the server confirms.
# Once the last message has gone, the answer's failure is told afresh over
# the edits still open.
expect_screen "the editor's status line back" 15 <<EOF
$(at 1 2 2)
EOF
ask_to_close i-stop.txt
click 194 356
park_mouse
expect_screen "the editor still open on i-stop.txt, its edits marked" <<EOF
$(status_message "Не сохранилось: нет связи с сервером")
$(edited i-stop.txt)
EOF
unchanged i-stop.txt
stop_client

# --- a full disk on the client's side ---------------------------------------------------------
if [ -z "$disk_way" ]; then
    echo "skip: no tmpfs can be mounted here for the full-disk case; the rest passed"
    exit 77
fi
root2=$work/root2
mkdir "$root2"
yes 'a line of the file' | head -c 5000 >"$root2/disk.txt"
cp "$root2/disk.txt" "$work/disk.orig"
start_server "$root2" "$token"
served_root=$root2
home2=$work/home2
saved_login "$home2" "http://127.0.0.1:$port" "$token"
cache2=$home2/.undra-проводник/кэш
mkdir -p "$cache2"
chmod 700 "$cache2"
# Two pages: the downloaded 5000 bytes fit, their save file does not.
if [ "$disk_way" = mount ]; then
    mount -t tmpfs -o size=8k,mode=700 tmpfs "$cache2"
    mounted=$cache2
    start_client "$home2"
else
    real_client=$client
    client=$work/client-on-small-disk
    cat >"$client" <<EOF
#!/bin/sh
exec unshare -Urm sh -c 'mount -t tmpfs -o size=8k,mode=700 tmpfs "\$1" && exec "\$2"' - '$cache2' '$real_client'
EOF
    chmod +x "$client"
    start_client "$home2"
    client=$real_client
fi
# in_cache COMMAND…: run where the client sees its cache, in whichever
# namespace holds the mount.
in_cache() {
    if [ "$disk_way" = mount ]; then "$@"; else nsenter -t "$client_pid" -U -m --preserve-credentials "$@"; fi
}

open_editor 0 disk.txt <<EOF
$(text_line 1 'a line of the file')
EOF
type_text x
press ctrl+s
expect_screen "the save failing on the full disk, the mark kept" <<EOF
$(status_message "Не сохранилось: файл правки не записался на этом компьютере")
$(edited disk.txt)
EOF
cmp "$work/disk.orig" "$root2/disk.txt" || fail "the server's disk.txt changed"
no_put disk.txt
# The save file is written whole or not at all.
in_cache sh -c 'test ! -e "$1.save" -a ! -e "$1.save.tmp"' - "$cache2/disk.txt" ||
    fail "a save file was left in the cache: $(in_cache ls -la "$cache2")"

# "Сохранить и закрыть" whose save cannot start leaves the editor open.
ask_to_close disk.txt
click 194 356
park_mouse
expect_screen "the editor still open on disk.txt, its edits marked" <<EOF
$(status_message "Не сохранилось: файл правки не записался на этом компьютере")
$(edited disk.txt)
$(text_line 1 'a line of the file')
EOF
no_put disk.txt

# With room again the same edits save.
in_cache mount -o remount,size=1m "$cache2"
press ctrl+s
{ printf x && cat "$work/disk.orig"; } >"$work/expected"
saved disk.txt "$work/expected"
stop_client
if [ -n "$mounted" ]; then
    umount "$mounted"
    mounted=""
fi
echo "ok: edit and save byte for byte, the unsaved-edits question, refusals, failed saves kept unsaved"
