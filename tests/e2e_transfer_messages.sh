#!/bin/sh
# A status message stays while a download runs, with the real client under
# Xvfb against undra-server on 127.0.0.1: the download's figures stand in
# their own place left of the stripe, and "Папка создана: …", posted in the
# middle of the download, is still shown five seconds later (150 frames or
# more, inside its 180) beside the unchanged figures.
#
# The download is a sparse 1 GiB file behind undra-slow-proxy, which lets
# exactly 5 MiB and 64 KiB of its body through and then holds the rest back
# while the connection stays open: the job stays in flight for as long as
# the test looks, and the ".part" file reads 5,0 МБ whatever curl's write
# buffer keeps back. Stopping the proxy at the end cuts the held transfer,
# so the job ends on its own.
. "$UNDRA_SOURCE_DIR/tests/tools/e2e_common.sh"

command -v python3 >/dev/null || fail "missing python3 (scripts/install-deps.sh)"

token=e2e-token-$$-transfer
root=$work/root
mkdir "$root"
truncate -s 1G "$root/большой.bin"

start_x
start_server "$root" "$token"
python3 "$UNDRA_SOURCE_DIR/tests/tools/slow_proxy.py" "$work/proxy.port" "$port" $((5 * 1048576 + 65536)) &
started="$started $!"
wait_until 10 "the proxy reports its port" test -s "$work/proxy.port"
home=$work/home
saved_login "$home" "http://127.0.0.1:$(cat "$work/proxy.port")" "$token"
start_client "$home"
park_mouse

expect_screen "the root with the big file" <<EOF
$(row_name 0 большой.bin)
$(no_row 1)
EOF

# Select the row, then "Скачать": kept in the cache, nothing to open.
click 150 115
click 48 547
park_mouse
figures="text 12 r432 578 $C_QUIET $C_PANEL2 5,0 МБ из 1,0 ГБ"
expect_screen "the download's start message beside its figures" 20 <<EOF
$(status_message "Скачиваю «большой.bin»…")
$figures
some 440 584 148 3 $C_BLUE
EOF

# A new folder, made while the download runs.
click 47 81
type_text x1
press Return
park_mouse
expect_screen "the new folder's message beside the figures" <<EOF
$(no_overlay)
$(status_message "Папка создана: x1")
$figures
EOF
[ -d "$root/x1" ] || fail "the folder x1 was not made on the server"

# Five seconds on, at least 150 frames, the message and the figures are
# both where they were; a progress posted as a message would have taken
# the message's place within 10 frames.
watch_end=$(($(date +%s) + 5))
while [ "$(date +%s)" -le "$watch_end" ]; do
    expect_screen "the message still shown during the download" 1 <<EOF
$(status_message "Папка создана: x1")
$figures
EOF
    sleep 0.5
done
[ -e "$home/.undra-проводник/кэш/большой.bin.part" ] || fail "the download is no longer running"

stop_client
echo "ok: a message posted during a download stays beside the download's figures"
