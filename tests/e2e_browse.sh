#!/bin/sh
# The real client under Xvfb against a real undra-server on 127.0.0.1, driven
# like a user with xdotool: type an address and a token, connect, see the
# root rows and the server panel, open a folder by double click, go back,
# page through a folder of 600 entries, change the sort order, restart and
# land straight on the browser, log out and see the login screen, restart and
# see it again.
#
# What is on screen is checked pixel by pixel (tests/tools/e2e_common.sh);
# what is on disk through the client's HOME: the settings appear with the
# first listing and go with the logout.
. "$UNDRA_SOURCE_DIR/tests/tools/e2e_common.sh"

token=e2e-token-$$-browse
when=1700000000
date=$(shown_time $when)

# --- the fixture folder --------------------------------------------------------------
root=$work/root
mkdir -p "$root/Документы/Отчёты" "$root/Много"
head -c 2048 /dev/zero >"$root/Документы/отчёт.txt"
head -c 1536 /dev/zero >"$root/архив.zip"
printf 'hello' >"$root/прочти меня.txt"
head -c 3000 /dev/zero >"$root/установить.sh"
i=1
while [ $i -le 600 ]; do
    : >"$root/Много/файл-$(printf '%03d' $i).txt"
    i=$((i + 1))
done
touch -d "@$when" "$root/Много"/* "$root/Документы"/* "$root"/* "$root/Документы/Отчёты"

# The root as it must show with name order "Имя ↑": folders first.
root_rows() {
    row 0 Документы "$date"
    icon 0 folder
    row 1 Много "$date"
    icon 1 folder
    row 2 архив.zip "1,5 КБ  ·  $date"
    icon 2 archive
    row 3 "прочти меня.txt" "5 Б  ·  $date"
    icon 3 file
    row 4 установить.sh "2,9 КБ  ·  $date"
    icon 4 program
    no_row 5
    folder_title /
}
# Rows 1 … 9 of a page of "Много", from file number $1 counting by $2.
many_rows() {
    up_row
    i=1
    while [ $i -le 9 ]; do
        row $i "файл-$(printf '%03d' $(($1 + ($i - 1) * $2))).txt" "0 Б  ·  $date"
        icon $i file
        i=$((i + 1))
    done
    folder_title /Много
}
# The page controls: "N / 3" and whether « and » work.
pages() {
    echo "text 12 c292 45 $C_TEXT $C_PANEL $1 / 3"
    arrow 232 « "$2"
    arrow 326 » "$3"
}

start_x
start_server "$root" "$token"
address=http://127.0.0.1:$port
home=$work/home
mkdir "$home"
data=$home/.undra-проводник
settings=$data/настройки.txt

# --- login ------------------------------------------------------------------------------
start_client "$home"
park_mouse
expect_screen "the empty login screen, address focused" <<EOF
$(login_screen "" 0 address)
$(no_login_error)
EOF

click 300 208
type_text "$address"
press Return
type_text "$token"
park_mouse
expect_screen "the typed address and the token as dots" <<EOF
$(login_screen "$address" ${#token} token)
EOF
[ ! -e "$settings" ] || fail "settings saved before any listing"

click 300 367
park_mouse
# The server's own name for itself, as its facts give it, cut to 18.
printf 'Authorization: Bearer %s\n' "$token" >"$work/header"
host=$(curl -sS -m 5 -H @"$work/header" "http://127.0.0.1:$port/api/сервер" |
    sed -n 's/.*"хост" *: *"\([^"]*\)".*/\1/p')
host_check=""
if printf '%s' "$host" | grep -Eq '^[A-Za-z0-9.-]{1,18}$'; then
    host_check="text 19 384 74 $C_TEXT $C_PANEL $host"
fi
expect_screen "the root rows, the header and the server panel" <<EOF
$(browser_frame "127.0.0.1:$port")
$(root_rows)
$(arrow 8 "<" off)
$(arrow 38 ">" off)
$(sort_label "Имя ↑")
$(server_panel)
$host_check
$(status_message "Подключено, токен запомнен")
EOF

served ' GET /api/файлы( путь=)? 200$'
served ' GET /api/сервер 200$'

# Saved once the first listing came, private to the user.
wait_until 5 "the settings file is written" test -s "$settings"
printf 'адрес=%s\nтокен=%s\n' "$address" "$token" | cmp -s - "$settings" ||
    fail "settings hold: $(cat "$settings")"
[ "$(stat -c %a "$settings")" = 600 ] || fail "settings mode $(stat -c %a "$settings")"
[ "$(stat -c %a "$data")" = 700 ] || fail "data folder mode $(stat -c %a "$data")"

# --- a folder by double click, and back --------------------------------------------------
double_click 150 115
park_mouse
expect_screen "the folder Документы with its .. row" <<EOF
$(up_row)
$(row 1 Отчёты "$date")
$(icon 1 folder)
$(row 2 отчёт.txt "2,0 КБ  ·  $date")
$(icon 2 file)
$(no_row 3)
$(folder_title /Документы)
$(arrow 8 "<" on)
$(arrow 38 ">" off)
EOF

served ' GET /api/файлы путь=Документы 200$'

click 21 53
park_mouse
expect_screen "the root again, forward now possible" <<EOF
$(root_rows)
$(arrow 8 "<" off)
$(arrow 38 ">" on)
$(status_line "Подключено. Папка на сервере: /")
EOF

# --- 600 entries, page by page --------------------------------------------------------------
double_click 150 153
park_mouse
expect_screen "page 1 of Много" <<EOF
$(many_rows 1 1)
$(pages 1 off on)
fill 354 99 4 18 $C_LINE
EOF

click 339 53
park_mouse
expect_screen "page 2 of Много" <<EOF
$(many_rows 251 1)
$(pages 2 on on)
EOF

click 339 53
park_mouse
expect_screen "page 3 of Много, the last" <<EOF
$(many_rows 501 1)
$(pages 3 on off)
EOF

click 245 53
park_mouse
expect_screen "back on page 2" <<EOF
$(many_rows 251 1)
$(pages 2 on on)
EOF

# --- the sort order: a new order starts again on page 1 --------------------------------------
click 300 81
park_mouse
expect_screen "names descending from page 1" <<EOF
$(many_rows 600 -1)
$(pages 1 off on)
$(sort_label "Имя ↓")
EOF

# --- a restart goes straight to the browser ---------------------------------------------------
stop_client
[ -s "$settings" ] || fail "the settings went with the window"
start_client "$home"
park_mouse
expect_screen "the browser at once, on the root" <<EOF
$(browser_frame "127.0.0.1:$port")
$(root_rows)
$(server_panel)
$host_check
EOF

# --- logout -----------------------------------------------------------------------------------
click 557 20
park_mouse
expect_screen "the login screen, address kept, token gone" <<EOF
$(login_screen "$address" 0 token)
$(no_login_error)
EOF
wait_until 5 "the settings and the header file are deleted" \
    test ! -e "$settings" -a ! -e "$data/заголовок.txt"

stop_client
start_client "$home"
park_mouse
expect_screen "the login screen again after a restart" <<EOF
$(login_screen "" 0 address)
$(no_login_error)
EOF
stop_client
echo "ok: login, browse, pages, sort, restart, logout"
