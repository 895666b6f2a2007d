#!/bin/sh
# The two Debian packages in a fresh Debian 12 root: built from the tree
# under test with scripts/package.sh, installed with apt-get (which must pull
# in curl, the SDL libraries and a font by itself), used there (the server's
# --help, its manual pages, its unit under systemd-analyze, the start check,
# the server serving an upload as the service would, the client's window
# under Xvfb), upgraded over itself, then removed and purged: nothing of
# theirs may be left but the conffile until the purge, and the served folder
# and the token must survive both.
#
# Needs root (chroot; re-runs itself through "sudo -n" when that works),
# debootstrap, dpkg-dev and Debian's mirror; exits 77 saying which is
# missing. The root is built in a temporary folder; the trap stops every
# process started, unmounts /proc of the root and only then deletes it.
set -eu
src=${UNDRA_SOURCE_DIR:?UNDRA_SOURCE_DIR must name the source tree}
client=${UNDRA_CLIENT:?UNDRA_CLIENT must name the client}
mirror=${UNDRA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
skip() { echo "SKIP: $*" >&2; exit 77; }

if [ "$(id -u)" != 0 ]; then
    if sudo -n true 2>/dev/null; then
        exec sudo -n env UNDRA_SOURCE_DIR="$src" UNDRA_CLIENT="$client" \
            UNDRA_DEBIAN_MIRROR="$mirror" sh "$0"
    fi
    skip "needs root for chroot (run as root or with passwordless sudo)"
fi
for tool in debootstrap:debootstrap dpkg-shlibdeps:dpkg-dev cpack:cmake curl:curl \
    Xvfb:xvfb xdotool:xdotool import:imagemagick; do
    command -v "${tool%%:*}" >/dev/null || skip "missing ${tool%%:*} (apt-get install ${tool#*:})"
done
curl -sSf -m 20 -o /dev/null "$mirror/dists/bookworm/Release" ||
    skip "Debian's mirror $mirror is not reachable (set UNDRA_DEBIAN_MIRROR for another)"

work=$(mktemp -d)
root=$work/root
xvfb_pid=""
client_pid=""
server_pid=""
cleanup() {
    for pid in $client_pid $server_pid $xvfb_pid; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    umount "$root/proc" 2>/dev/null || umount -l "$root/proc" 2>/dev/null || true
    # Never delete through a mount that is still there.
    if grep -q " $root/" /proc/mounts; then
        echo "left $work in place: something is still mounted below it" >&2
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }
in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
as_undra() {
    chroot --userspec=undra:undra "$root" /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}
# Every path in the root outside the places where apt, dpkg, the tools and
# the test keep their own records (/run: systemd-analyze marks its runs).
snapshot() {
    in_root find / -xdev \( -path /proc -o -path /run -o -path /tmp -o -path /var/cache -o -path /var/log \
        -o -path /var/lib/apt -o -path /var/lib/dpkg \) -prune -o -print | sort
}
status() { in_root dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true; }
# Waits up to 10 s for the file $1 to hold something that $2 (its log $3) writes.
wait_for_file() {
    i=0
    while [ ! -s "$1" ]; do
        i=$((i + 1)); [ $i -gt 100 ] && fail "$2 did not start: $(cat "$3")"
        sleep 0.1
    done
}
# Sends SIGTERM to the child $1 and waits for it; its exit status lands in
# $stopped (a function called in $(...) could not wait for it).
terminate() {
    kill -TERM "$1"
    stopped=0
    wait "$1" || stopped=$?
}

# --- the packages and the root ----------------------------------------------------
# A build of its own, as scripts/package.sh makes one (Release, for /usr):
# the suite's build installs under /usr/local, which a package must not.
"$src/scripts/package.sh" "$work/build" "$work/debs" >"$work/debs.txt" 2>"$work/package.log" ||
    fail "scripts/package.sh: $(tail -n 20 "$work/package.log")"
client_deb=$(basename "$(grep '/undra-provodnik_' "$work/debs.txt")")
server_deb=$(basename "$(grep '/undra-server_' "$work/debs.txt")")

debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    fail "debootstrap: $(tail -n 20 "$work/debootstrap.log")"
mount -t proc proc "$root/proc"
[ -s "$root/etc/resolv.conf" ] || cp /etc/resolv.conf "$root/etc/resolv.conf"
# The test's own tools in the root: man for the pages, systemd for
# systemd-analyze. They come before the snapshot, so they are no leftover.
{ in_root apt-get update -q && in_root apt-get install -y -q --no-install-recommends man-db systemd; } \
    >"$work/tools.log" 2>&1 ||
    fail "tools in the root: $(tail -n 20 "$work/tools.log")"
snapshot >"$work/before"
mkdir "$root/tmp/debs"
cp "$work/debs/$client_deb" "$work/debs/$server_deb" "$root/tmp/debs/"

# --- install ------------------------------------------------------------------
in_root apt-get install -y -q --no-install-recommends \
    "/tmp/debs/$client_deb" "/tmp/debs/$server_deb" >"$work/install.log" 2>&1 ||
    fail "apt-get install: $(tail -n 20 "$work/install.log")"
for p in undra-provodnik undra-server curl fonts-dejavu-core libsdl2-2.0-0 libsdl2-ttf-2.0-0; do
    [ "$(status "$p")" = "install ok installed" ] || fail "$p is not installed: $(status "$p")"
done
in_root dpkg -L undra-provodnik undra-server | sort -u >"$work/ours"

help=$(in_root undra-server --help) || fail "undra-server --help failed"
echo "$help" | grep -q -- "--root ПАПКА" || fail "undra-server --help: $help"
page=$(in_root man -P cat undra-server 2>&1) || fail "man undra-server: $page"
for text in "ФАЙЛ ТОКЕНА" "/api/загрузить" "КОД ВЫХОДА" "--max-upload"; do
    echo "$page" | grep -q -- "$text" || fail "man undra-server lacks $text"
done
page=$(in_root man -P cat undra-provodnik 2>&1) || fail "man undra-provodnik: $page"
echo "$page" | grep -q "undra-проводник" || fail "man undra-provodnik lacks the data folder"

# What postinst made: the user, the token for it alone, the served folder.
in_root getent passwd undra | grep -q ':/usr/sbin/nologin$' || fail "no system user undra"
token=/var/lib/undra-server/admin-token.txt
[ "$(in_root stat -c '%U %a' /var/lib/undra-server "$token" | tr '\n' ' ')" = "undra 700 undra 600 " ] ||
    fail "token rights: $(in_root stat -c '%n %U %a' /var/lib/undra-server "$token")"
grep -Eqx '[0-9a-f]{48}' "$root$token" || fail "token is not 48 hex digits"
[ "$(in_root stat -c '%U %a' /srv/undra-server)" = "undra 750" ] ||
    fail "served folder: $(in_root stat -c '%U %a' /srv/undra-server)"

# --- the unit -----------------------------------------------------------------
unit=/usr/lib/systemd/system/undra-server.service
verify=$(in_root systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify: $verify"
[ -z "$verify" ] || fail "systemd-analyze verify warns: $verify"
security=$(in_root systemd-analyze security --offline=yes --no-pager "$unit" 2>&1) || true
score=$(echo "$security" | sed -n 's/.*Overall exposure level for undra-server.service: \([0-9.]*\).*/\1/p')
[ -n "$score" ] || fail "systemd-analyze security gave no score: $security"
echo "systemd-analyze security: $score"
# 1.4 when written; a weakened confinement shows here first.
awk "BEGIN { exit !($score <= 1.5) }" || fail "exposure $score is above 1.5: $security"

check=/usr/libexec/undra-server/check-service
out=$(as_undra "$check" /srv/undra-server "$token" 2>&1) || fail "start check refuses the fresh install: $out"
chmod 644 "$root$token"
if out=$(as_undra "$check" /srv/undra-server "$token" 2>&1); then
    fail "start check passes a token others can read"
fi
echo "$out" | grep -q "читают другие" || fail "start check's reason: $out"
chmod 600 "$root$token"

# The server as the unit starts it: the user undra, the served folder, the
# fixed token. An upload lands in the folder; SIGTERM ends it at once.
# Started without a function, so that $! is the server itself (chroot and
# env exec it) and the signals below reach it.
chroot --userspec=undra:undra "$root" /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
    /usr/bin/undra-server --root /srv/undra-server --listen 127.0.0.1:0 \
    --token-file "$token" --port-file /tmp/port 2>"$work/server.log" &
server_pid=$!
wait_for_file "$root/tmp/port" "the server" "$work/server.log"
printf 'Authorization: Bearer %s\n' "$(cat "$root$token")" >"$work/header"
echo "проверка" >"$work/upload.txt"
code=$(curl -sS -m 10 -H @"$work/header" -o /dev/null -w '%{http_code}' -X PUT \
    -T "$work/upload.txt" "http://127.0.0.1:$(cat "$root/tmp/port")/api/загрузить?путь=проверка.txt")
[ "$code" = 201 ] || fail "upload to the installed server: $code $(cat "$work/server.log")"
cmp -s "$work/upload.txt" "$root/srv/undra-server/проверка.txt" || fail "the upload did not land"
started=$(date +%s%N)
terminate "$server_pid"
server_pid=""
took=$((($(date +%s%N) - started) / 1000000))
[ "$stopped" = 0 ] || fail "the server exited $stopped on SIGTERM"
[ "$took" -le 1000 ] || fail "the server took $took ms to stop on SIGTERM"

# --- the client's window ------------------------------------------------------
# The root shares the host's network namespace, so the client reaches the
# host's Xvfb through its abstract socket without any mount.
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
    2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for_file "$work/display" Xvfb "$work/xvfb.log"
display=":$(cat "$work/display")"
mkdir -m 700 "$root/tmp/home"
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp/home DISPLAY="$display" \
    SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software undra-provodnik 2>"$work/client.log" &
client_pid=$!
window=""
i=0
while [ -z "$window" ]; do
    i=$((i + 1)); [ $i -gt 150 ] && fail "no window of the installed client"
    kill -0 "$client_pid" 2>/dev/null || fail "the installed client exited: $(cat "$work/client.log")"
    window=$(DISPLAY=$display xdotool search --onlyvisible --pid "$client_pid" 2>/dev/null |
        head -n 1) || true
    [ -n "$window" ] || sleep 0.1
done
# The login card's colour at (100, 300) shows a frame was drawn, fonts and all.
i=0
while :; do
    i=$((i + 1))
    DISPLAY=$display import -window "$window" -depth 8 rgb:"$work/shot.rgb"
    colour=$(od -An -tx1 -j $(((300 * 600 + 100) * 3)) -N3 "$work/shot.rgb" | tr -d ' \n')
    [ "$colour" = 111d38 ] && break
    [ $i -ge 50 ] && fail "the installed client's login card is #$colour, not #111d38"
    sleep 0.2
done
terminate "$client_pid"
client_pid=""
[ "$stopped" = 0 ] || fail "the installed client exited $stopped on SIGTERM: $(cat "$work/client.log")"
rm -rf "$root/tmp/home"

# --- upgrade over itself ------------------------------------------------------
echo "# kept over an upgrade" >>"$root/etc/default/undra-server"
cp "$root$token" "$work/token"
in_root dpkg -i "/tmp/debs/$client_deb" "/tmp/debs/$server_deb" </dev/null >"$work/upgrade.log" 2>&1 ||
    fail "upgrade: $(tail -n 20 "$work/upgrade.log")"
grep -q "^# kept over an upgrade" "$root/etc/default/undra-server" || fail "the upgrade replaced the conffile"
cmp -s "$work/token" "$root$token" || fail "the upgrade changed the token"
in_root dpkg -L undra-provodnik undra-server | sort -u | cmp -s - "$work/ours" ||
    fail "the upgrade changed the packages' files"

# --- removal, then purge ------------------------------------------------------
in_root systemctl enable undra-server.service >/dev/null 2>&1 || fail "systemctl enable in the root"
link=/etc/systemd/system/multi-user.target.wants/undra-server.service
[ -L "$root$link" ] || fail "systemctl enable made no link"
in_root apt-get remove -y -q undra-provodnik undra-server >"$work/remove.log" 2>&1 ||
    fail "apt-get remove: $(tail -n 20 "$work/remove.log")"
[ "$(status undra-server)" = "deinstall ok config-files" ] || fail "server after remove: $(status undra-server)"
case $(status undra-provodnik) in
    "" | *not-installed) ;;
    *) fail "client after remove: $(status undra-provodnik)" ;;
esac
while read -r path; do
    if [ "$path" != /etc/default/undra-server ] && [ ! -d "$root$path" ] &&
        { [ -e "$root$path" ] || [ -L "$root$path" ]; }; then
        fail "left after remove: $path"
    fi
done <"$work/ours"
[ -f "$root/etc/default/undra-server" ] || fail "remove took the conffile"
if [ -e "$root$link" ] || [ -L "$root$link" ]; then fail "remove left the enablement link"; fi
in_root apt-get purge -y -q undra-server >"$work/purge.log" 2>&1 ||
    fail "apt-get purge: $(tail -n 20 "$work/purge.log")"
in_root apt-get autoremove --purge -y -q >>"$work/purge.log" 2>&1 ||
    fail "apt-get autoremove: $(tail -n 20 "$work/purge.log")"
case $(status undra-server) in
    "" | *not-installed) ;;
    *) fail "server after purge: $(status undra-server)" ;;
esac
cmp -s "$work/token" "$root$token" || fail "purge took or changed the token"
cmp -s "$work/upload.txt" "$root/srv/undra-server/проверка.txt" || fail "purge took the served files"

# Beside apt's and dpkg's own records, only what is kept on purpose is new.
snapshot >"$work/after"
stray=$(comm -13 "$work/before" "$work/after" |
    grep -v -x -e /srv/undra-server -e "/srv/undra-server/проверка.txt" \
        -e /var/lib/undra-server -e "$token") || true
[ -z "$stray" ] || fail "left behind: $stray"
gone=$(comm -23 "$work/before" "$work/after") || true
[ -z "$gone" ] || fail "removed what was not theirs: $gone"
echo "package test passed"
