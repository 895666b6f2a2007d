#!/bin/sh
# Two windows of one user side by side under Xvfb: two real clients with the
# same HOME, each against its own undra-server on 127.0.0.1 (two folders,
# each with one entry of its own). Each window keeps its own server name and
# rows, also when both are refreshed in the same moment again and again;
# each client keeps its job files in a folder of its own while it runs, and
# none is left once both have ended.
. "$UNDRA_SOURCE_DIR/tests/tools/e2e_common.sh"

token=e2e-token-$$-two
when=1700000000
date=$(shown_time $when)

mkdir -p "$work/первый/только-в-первом" "$work/второй/только-во-втором"
touch -d "@$when" "$work/первый/только-в-первом" "$work/второй/только-во-втором"

start_x
start_server "$work/первый" "$token"
first_port=$port
start_server "$work/второй" "$token"
second_port=$port
home=$work/home
data=$home/.undra-проводник

# own_screen PORT ENTRY: the root of that server with its one entry.
own_screen() {
    browser_frame "127.0.0.1:$1"
    row 0 "$2" "$date"
    icon 0 folder
    no_row 1
    folder_title /
}

saved_login "$home" "http://127.0.0.1:$first_port" "$token"
start_client "$home"
first_pid=$client_pid
first_window=$window
# Side by side, so that neither hides the other from the screenshots.
xdotool windowmove --sync "$first_window" 0 0
# Stopped by the trap like a server, should a check fail.
started="$started $first_pid"
park_mouse
expect_screen "the first window on the first server" <<EOF
$(own_screen "$first_port" только-в-первом)
EOF

# The second window starts on the other server: the same HOME, other settings.
saved_login "$home" "http://127.0.0.1:$second_port" "$token"
start_client "$home"
second_window=$window
xdotool windowmove --sync "$second_window" 640 0
park_mouse
expect_screen "the second window on the second server" <<EOF
$(own_screen "$second_port" только-во-втором)
EOF

folders() { find "$data/задачи" -mindepth 1 -maxdepth 1 -type d | wc -l; }
[ "$(folders)" -eq 2 ] || fail "expected two job folders, found $(folders)"

# Both refreshed in the same moment: each listing goes to its own window.
i=0
while [ $i -lt 8 ]; do
    xdotool key --window "$first_window" F5 key --window "$second_window" F5
    i=$((i + 1))
done
window=$first_window
expect_screen "the first window still on its own server" <<EOF
$(own_screen "$first_port" только-в-первом)
EOF
window=$second_window
expect_screen "the second window still on its own server" <<EOF
$(own_screen "$second_port" только-во-втором)
EOF

stop_client
client_pid=$first_pid
started=$(echo " $started " | sed "s/ $first_pid / /")
stop_client
[ "$(folders)" -eq 0 ] || fail "job folders left after both ended: $(folders)"
echo "ok: two windows of one user keep their own servers"
