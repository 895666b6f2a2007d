#!/bin/sh
# An upload cut short under Xvfb: a large file dropped onto the real client,
# and the real undra-server on 127.0.0.1 killed while the body is on its way,
# after it has said "100 Continue". The status bar must speak of the lost
# connection, not of a "код 100". Then the window is closed while an upload
# to a server that never reads is stuck: the client stops its job on the
# way out, so no curl of it is left behind.
#
# Exits 77 (skipped) when the drop tool or python3-xlib is missing.
. "${UNDRA_SOURCE_DIR:?UNDRA_SOURCE_DIR must name the source tree}/tests/tools/e2e_dropper.sh"
. "$UNDRA_SOURCE_DIR/tests/tools/e2e_common.sh"

token=e2e-token-$$-cut
root=$work/root
mkdir -p "$root"
# Sparse: read fast, but the server writes every byte, which leaves time
# to kill it mid-body.
truncate -s 1500M "$work/большой.bin"

start_x
start_server "$root" "$token"
home=$work/home
saved_login "$home" "http://127.0.0.1:$port" "$token"
start_client "$home"
park_mouse
expect_screen "the empty root" <<EOF
$(browser_frame "127.0.0.1:$port")
$(no_row 0)
EOF

/usr/bin/python3 "$dropper" "$window" "$work/большой.bin" || fail "xdnd-drop ended with status $?"
receiving() { ls -A "$root" | grep -q '^\.undra-part-'; }
wait_until 20 "the server receives the upload" receiving
kill -KILL "$server_pid"
wait "$server_pid" 2>/dev/null || true
started=$(echo " $started " | sed "s/ $server_pid / /")

park_mouse
expect_screen "the cut upload said as a lost connection" 20 <<EOF
$(status_message "Не удалось загрузить: нет связи с сервером")
EOF

# A server that takes the connection and never reads: the upload's curl
# blocks for as long as its two-hour limit allows.
/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(4)
open(sys.argv[1] + ".tmp", "w").write(str(s.getsockname()[1]))
__import__("os").rename(sys.argv[1] + ".tmp", sys.argv[1])
held = []
end = time.time() + 120
while time.time() < end:
    held.append(s.accept()[0])
' "$work/hole.port" &
started="$started $!"
wait_until 10 "the silent server reports its port" test -s "$work/hole.port"
saved_login "$home" "http://127.0.0.1:$(cat "$work/hole.port")" "$token"
stop_client
start_client "$home"
/usr/bin/python3 "$dropper" "$window" "$work/большой.bin" || fail "xdnd-drop ended with status $?"
job_runs() { pgrep -f "$home/.undra-проводник/" >/dev/null; }
wait_until 10 "the upload's job runs" job_runs
stop_client
jobs_gone() { ! job_runs; }
wait_until 5 "the client's jobs end with it" jobs_gone
echo "ok: a cut upload speaks of the lost connection; jobs end with the client"
