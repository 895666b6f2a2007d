#!/bin/sh
# Connecting that fails, with the real client under Xvfb: a token the server
# refuses, a server that has stopped, and two web servers that are not ours
# (one answers 404, one a page of HTML with 200). Each ends on the login
# screen with its own red line; a refused token is also forgotten, the other
# failures keep it for a retry; nothing is saved in any case.
#
# Every case starts a fresh client with a fresh HOME; the stand-in web
# servers are undra-http-stub (tests/tools/http_stub.cpp), whose request log
# shows what the client sent them.
. "$UNDRA_SOURCE_DIR/tests/tools/e2e_common.sh"

token=e2e-token-$$-fail

# connect_as NAME ADDRESS TOKEN: a new client types both and presses Return.
connect_as() {
    home=$work/home-$1
    mkdir "$home"
    start_client "$home"
    type_text "$2"
    press Return
    type_text "$3"
    press Return
    park_mouse
}

# ends_on_login ADDRESS DOTS MESSAGE: back on the login screen with the red
# line, the token field focused, and no settings saved.
ends_on_login() {
    expect_screen "the login screen saying «$3»" <<EOF
$(login_screen "$1" "$2" token)
$(login_error "$3")
EOF
    [ ! -e "$home/.undra-проводник/настройки.txt" ] || fail "settings saved after «$3»"
    stop_client
}

start_x
mkdir "$work/root"
echo hello >"$work/root/файл.txt"

# --- the server refuses the token -----------------------------------------------------
start_server "$work/root" "$token"
printf 'Authorization: Bearer wrong-%s\n' "$token" >"$work/header"
code=$(curl -s -o /dev/null -w '%{http_code}' -H @"$work/header" "http://127.0.0.1:$port/api/сервер")
[ "$code" = 401 ] || fail "undra-server answered $code to a wrong token"
connect_as refused "127.0.0.1:$port" "wrong-$token"
ends_on_login "127.0.0.1:$port" 0 "Сервер не принял токен — введи заново"
served ' GET /api/файлы( путь=)? 401$'

# --- the server has stopped ---------------------------------------------------------------
stop "$server_pid"
# curl reports the refusal as its error 7, said to the user in Russian.
connect_as stopped "127.0.0.1:$port" "$token"
ends_on_login "127.0.0.1:$port" ${#token} "Нет связи: сервер не принимает соединения"

# --- a web server that is not ours: 404 ------------------------------------------------------
start_stub 404 '<html><body><h1>Not Found</h1></body></html>'
connect_as not-found "http://127.0.0.1:$port" "$token"
ends_on_login "http://127.0.0.1:$port" ${#token} "На сервере нет /api/файлы — обнови сайт (код 404)"
grep -q '^GET /api/' "$stub_log" || fail "the client asked the stub: $(head -n 1 "$stub_log")"
grep -q "^Authorization: Bearer $token" "$stub_log" || fail "the stub saw no bearer token"

# --- a web server that is not ours: a page with 200 --------------------------------------------
start_stub 200 '<!DOCTYPE html><html><head><title>Добро пожаловать</title></head><body>nginx</body></html>'
connect_as html "127.0.0.1:$port" "$token"
ends_on_login "127.0.0.1:$port" ${#token} "Это не сервер проводника (нет /api/файлы)"
echo "ok: refused token, stopped server, 404 and HTML servers end on the login screen"
