#!/bin/sh
# The two Debian packages, as dpkg-buildpackage makes them, in a fresh
# Debian 12 root booted with systemd: debootstrap --variant=minbase with
# systemd and dbus, booted by systemd-nspawn on a private network, every
# command run inside through nsenter into its pid 1. The packages are built
# in a copy of that fresh root with only what `apt-get build-dep` installs.
#
# There the test installs both packages with apt-get (which must pull in
# curl, the SDL libraries and a font by itself; they were downloaded into
# apt's cache beforehand, as the booted root has no network) and checks: the
# service enabled and active, its listen line in the journal, a listing with
# the packaged token, an upload landing with the service's owner, UNDRA_ROOT
# outside ReadWritePaths refused by the start check and, with that check
# taken out, answered 403 to every write; a served folder under /tmp
# reported as hidden by PrivateTmp, a missing one as missing; the unit under
# systemd-analyze; the manual pages; the client's window on the host's
# Xvfb. Then it upgrades to a rebuild with a higher version (token, conffile
# edit and enablement kept, the service restarted on the new program), stops
# the service (exit 0 within 1 s), removes and purges: nothing of theirs may
# be left but the conffile until the purge, and the served folder and the
# token must survive both.
#
# Needs root (re-runs itself through "sudo -n" when that works),
# debootstrap, systemd-nspawn, nsenter, dpkg-buildpackage with debhelper,
# Xvfb, xdotool, ImageMagick and Debian's mirror; exits 77 saying which is
# missing. The root is built in a temporary folder; the trap stops the
# client, Xvfb and the container, and deletes the folder only when nothing
# is mounted below it.
set -eu
src=${UNDRA_SOURCE_DIR:?UNDRA_SOURCE_DIR must name the source tree}
mirror=${UNDRA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
skip() { echo "SKIP: $*" >&2; exit 77; }

if [ "$(id -u)" != 0 ]; then
    if sudo -n true 2>/dev/null; then
        exec sudo -n env UNDRA_SOURCE_DIR="$src" UNDRA_DEBIAN_MIRROR="$mirror" sh "$0"
    fi
    skip "needs root for debootstrap and systemd-nspawn (run as root or with passwordless sudo)"
fi
for tool in debootstrap:debootstrap systemd-nspawn:systemd-container nsenter:util-linux \
    dpkg-buildpackage:dpkg-dev dh:debhelper curl:curl Xvfb:xvfb xdotool:xdotool \
    import:imagemagick; do
    command -v "${tool%%:*}" >/dev/null || skip "missing ${tool%%:*} (apt-get install ${tool#*:})"
done
curl -sSf -m 20 -o /dev/null "$mirror/dists/bookworm/Release" ||
    skip "Debian's mirror $mirror is not reachable (set UNDRA_DEBIAN_MIRROR for another)"

work=$(mktemp -d)
root=$work/root
xvfb_pid=""
client_pid=""
nspawn_pid=""
debootstrap_pid=""
builder_pid=""
cleanup() {
    for pid in $client_pid $xvfb_pid $debootstrap_pid $builder_pid; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    if [ -n "$nspawn_pid" ]; then
        # SIGTERM asks the container's systemd to power off.
        kill -TERM "$nspawn_pid" 2>/dev/null || true
        i=0
        while kill -0 "$nspawn_pid" 2>/dev/null && [ $i -lt 150 ]; do
            i=$((i + 1)); sleep 0.1
        done
        kill -KILL "$nspawn_pid" 2>/dev/null || true
    fi
    # What still runs inside a root (a build, apt) is a grandchild: found by
    # its root folder.
    for proc in /proc/[0-9]*; do
        case $(readlink "$proc/root" 2>/dev/null) in
            "$root" | "$work/builder") kill -KILL "${proc#/proc/}" 2>/dev/null || true ;;
        esac
    done
    wait 2>/dev/null || true
    umount "$root/proc" 2>/dev/null || true
    umount "$work/builder/proc" 2>/dev/null || true
    # Never delete through a mount that is still there.
    if grep -q " $work/" /proc/mounts; then
        echo "left $work in place: something is still mounted below it" >&2
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }
log_tail() { tail -n 20 "$1"; }

# --- two versions of the packages, and the root ---------------------------------
debootstrap --variant=minbase --include=systemd,dbus bookworm "$root" "$mirror" \
    >"$work/debootstrap.log" 2>&1 &
debootstrap_pid=$!

# The rebuild: the tree with the next patch version, in CMake and in a new
# changelog entry, built here.
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
next=$(echo "$version" | awk -F. -v OFS=. '{ $NF = $NF + 1; print }')
copy_tree() { mkdir -p "$1" && (cd "$src" && tar -c --exclude='./build*' --exclude=./.git .) | tar -x -C "$1"; }
copy_tree "$work/src2"
sed -i "s/^project(undra VERSION $version /project(undra VERSION $next /" "$work/src2/CMakeLists.txt"
grep -q "^project(undra VERSION $next " "$work/src2/CMakeLists.txt" ||
    fail "CMakeLists.txt holds no 'project(undra VERSION $version'"
{
    printf 'undra (%s) bookworm; urgency=medium\n\n  * Rebuilt to test an upgrade.\n\n' "$next"
    printf ' -- %s  %s\n\n' "$(dpkg-parsechangelog -l "$src/debian/changelog" -S Maintainer)" "$(date -R)"
    cat "$src/debian/changelog"
} >"$work/src2/debian/changelog"
"$work/src2/scripts/package.sh" "$work/v2" >"$work/v2.txt" 2>"$work/v2.log" ||
    fail "scripts/package.sh of $next: $(log_tail "$work/v2.log")"

wait "$debootstrap_pid" || fail "debootstrap: $(log_tail "$work/debootstrap.log")"
debootstrap_pid=""
[ -s "$root/etc/resolv.conf" ] || cp /etc/resolv.conf "$root/etc/resolv.conf"
# The first version is built in a copy of the fresh root with what
# `apt-get build-dep` brings, so Build-Depends must be complete. The copy
# keeps the build's packages out of the root the packages are tested in.
builder=$work/builder
cp -a "$root" "$builder"
copy_tree "$builder/root/src"
mount -t proc proc "$builder/proc"
chroot "$builder" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive sh -c 'apt-get update -q &&
        apt-get build-dep -y -q --no-install-recommends /root/src &&
        cd /root/src && dpkg-buildpackage -us -uc -b -j"$(nproc)"' \
    >"$work/v1.log" 2>&1 &
builder_pid=$!

mkdir -p "$root/root/debs/v1" "$root/root/debs/v2"
cp "$work/v2"/undra-provodnik_*.deb "$work/v2"/undra-server_*.deb "$root/root/debs/v2/"
# man for the pages, and every package the two need in apt's cache.
mount -t proc proc "$root/proc"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive sh -c 'apt-get update -q &&
        apt-get install -y -q --no-install-recommends man-db &&
        apt-get install -y -q --no-install-recommends --download-only /root/debs/v2/*.deb' \
    >"$work/tools.log" 2>&1 || fail "apt-get in the root: $(log_tail "$work/tools.log")"
umount "$root/proc"

wait "$builder_pid" || fail "the build in a fresh root: $(log_tail "$work/v1.log")"
builder_pid=""
umount "$builder/proc"
cp "$builder/root/undra-provodnik_${version}"_*.deb "$builder/root/undra-server_${version}"_*.deb \
    "$root/root/debs/v1/"
rm -rf "$builder"

# --- boot -----------------------------------------------------------------------
systemd-nspawn -D "$root" --boot --register=no --keep-unit --private-network \
    --console=passive </dev/null >"$work/nspawn.log" 2>&1 &
nspawn_pid=$!
init=""
i=0
while [ -z "$init" ]; do
    i=$((i + 1)); [ $i -gt 100 ] && fail "the container did not start: $(log_tail "$work/nspawn.log")"
    kill -0 "$nspawn_pid" 2>/dev/null || fail "systemd-nspawn exited: $(log_tail "$work/nspawn.log")"
    # nspawn's child becomes the container's systemd when it execs it.
    init=$(ps -o pid=,comm= --ppid "$nspawn_pid" | awk '$2 == "systemd" { print $1 }')
    [ -n "$init" ] || sleep 0.1
done
inside() {
    nsenter -t "$init" -a /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
# Until its bus is up, systemctl answers nothing.
booted=""
i=0
while [ -z "$booted" ] && [ $i -lt 300 ]; do
    i=$((i + 1))
    booted=$(inside timeout 60 systemctl is-system-running --wait 2>/dev/null) || true
    [ -n "$booted" ] || sleep 0.2
done
[ "$booted" = running ] ||
    fail "the container's systemd is '$booted': $(inside systemctl --failed --no-pager 2>&1)"

# Every path outside the places where apt, dpkg, systemd's runtime and the
# test keep their own records.
snapshot() {
    inside find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
        -o -path /var/tmp -o -path /var/cache -o -path /var/log -o -path /var/lib/apt \
        -o -path /var/lib/dpkg -o -path /root \) -prune -o -print | sort
}
status() { inside dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true; }
service() { inside systemctl show -P "$1" undra-server.service; }
# Waits up to 10 s for the service to be active.
wait_active() {
    i=0
    until [ "$(inside systemctl is-active undra-server.service)" = active ]; do
        i=$((i + 1))
        [ $i -gt 100 ] && fail "undra-server is not active: $(inside journalctl -u undra-server --no-pager -n 20)"
        sleep 0.1
    done
}
# request METHOD PATH [FILE]: the status of a request with the service's
# token; the body lands in /root/body.
request() {
    inside curl -sS -m 10 -H @/root/header -o /root/body -w '%{http_code}' -X "$1" \
        ${3:+-T "$3"} "http://127.0.0.1:8080$2"
}
# Restarts the service after a change and gives the start's outcome. The
# failed starts of this test would otherwise reach systemd's start limit.
restart() {
    inside systemctl daemon-reload
    inside systemctl reset-failed undra-server.service
    inside systemctl restart undra-server.service >/dev/null 2>&1
}
journal_has() {
    i=0
    until inside journalctl -u undra-server --no-pager -o cat | grep -qF -- "$1"; do
        i=$((i + 1)); [ $i -gt 50 ] && return 1
        sleep 0.1
    done
}
snapshot >"$work/before"

# --- install --------------------------------------------------------------------
inside sh -c 'apt-get install -y -q --no-install-recommends /root/debs/v1/*.deb' \
    >"$work/install.log" 2>&1 || fail "apt-get install: $(log_tail "$work/install.log")"
for p in undra-provodnik undra-server curl fonts-dejavu-core libsdl2-2.0-0 libsdl2-ttf-2.0-0; do
    [ "$(status "$p")" = "install ok installed" ] || fail "$p is not installed: $(status "$p")"
done
inside dpkg -L undra-provodnik undra-server | sort -u >"$work/ours"

[ "$(inside systemctl is-enabled undra-server.service)" = enabled ] || fail "the service is not enabled"
# A UNDRA_LISTEN address off loopback can be bound only once the network is up.
for dependency in Wants After; do
    service "$dependency" | tr ' ' '\n' | grep -qx network-online.target ||
        fail "the unit's $dependency= lacks network-online.target: $(service "$dependency")"
done
wait_active
journal_has "undra-server: слушаю http://127.0.0.1:8080, папка /srv/undra-server" ||
    fail "no listen line: $(inside journalctl -u undra-server --no-pager -n 20)"

token=/var/lib/undra-server/admin-token.txt
[ "$(inside stat -c '%U %a' /var/lib/undra-server "$token" | tr '\n' ' ')" = "undra 700 undra 600 " ] ||
    fail "token rights: $(inside stat -c '%n %U %a' /var/lib/undra-server "$token")"
grep -Eqx '[0-9a-f]{48}' "$root$token" || fail "token is not 48 hex digits"
(umask 077 && printf 'Authorization: Bearer %s\n' "$(cat "$root$token")" >"$root/root/header")
echo "проверка" >"$root/root/upload.txt"
code=$(request PUT "/api/загрузить?путь=проверка.txt" /root/upload.txt)
[ "$code" = 201 ] || fail "upload: $code $(cat "$root/root/body")"
[ "$(inside stat -c %U:%G /srv/undra-server/проверка.txt)" = undra:undra ] ||
    fail "the upload belongs to $(inside stat -c %U:%G /srv/undra-server/проверка.txt)"
code=$(request GET "/api/файлы?путь=")
[ "$code" = 200 ] || fail "listing: $code $(cat "$root/root/body")"
grep -q "проверка.txt" "$root/root/body" || fail "the listing lacks the upload: $(cat "$root/root/body")"

# --- the confinement --------------------------------------------------------------
defaults=/etc/default/undra-server
cp "$root$defaults" "$work/defaults"
set_root() { sed -i "s|^UNDRA_ROOT=.*|UNDRA_ROOT=$1|" "$root$defaults"; }
inside install -d -m 0750 -o undra -g undra /srv/other /srv/other/папка
echo "не трогать" >"$root/srv/other/файл.txt"
inside chown undra:undra /srv/other/файл.txt
set_root /srv/other
if restart; then fail "the service started on a folder outside ReadWritePaths"; fi
journal_has "не может писать в папку /srv/other" ||
    fail "no refusal for /srv/other: $(inside journalctl -u undra-server --no-pager -n 5)"
# The sandbox itself must hold where the start check would not: without it
# every write is refused, and the folder stays as it was.
mkdir -p "$root/etc/systemd/system/undra-server.service.d"
printf '[Service]\nExecStartPre=\n' >"$root/etc/systemd/system/undra-server.service.d/no-check.conf"
restart || fail "the service without its start check: $(inside journalctl -u undra-server --no-pager -n 5)"
wait_active
set -f
for write in "PUT /api/загрузить?путь=новый.txt /root/upload.txt" \
    "PUT /api/загрузить?путь=файл.txt&перезаписать=1 /root/upload.txt" \
    "POST /api/папка?путь=новая" "POST /api/переместить?путь=файл.txt&в=другой.txt" \
    "POST /api/удалить?путь=файл.txt" "POST /api/удалить?путь=папка"; do
    # shellcheck disable=SC2086
    code=$(request $write)
    [ "$code" = 403 ] || fail "$write outside ReadWritePaths: $code $(cat "$root/root/body")"
done
set +f
[ "$(ls "$root/srv/other" | tr '\n' ' ')" = "папка файл.txt " ] &&
    [ "$(cat "$root/srv/other/файл.txt")" = "не трогать" ] || fail "/srv/other changed: $(ls -R "$root/srv/other")"
rm -r "$root/etc/systemd/system/undra-server.service.d" "$root/srv/other"

# A folder in /tmp is there for the administrator, not for the service.
inside install -d -m 0750 -o undra -g undra /tmp/served
set_root /tmp/served
if restart; then fail "the service started on a folder under /tmp"; fi
journal_has "папка /tmp/served (UNDRA_ROOT) не видна службе" ||
    fail "no PrivateTmp refusal: $(inside journalctl -u undra-server --no-pager -n 5)"
set_root /srv/missing
if restart; then fail "the service started on a missing folder"; fi
journal_has "нет папки /srv/missing (UNDRA_ROOT)" ||
    fail "no refusal of a missing folder: $(inside journalctl -u undra-server --no-pager -n 5)"
cp "$work/defaults" "$root$defaults"
restart || fail "the service did not come back: $(inside journalctl -u undra-server --no-pager -n 5)"
wait_active

# --- the unit, the programs, the pages -------------------------------------------------
unit=/lib/systemd/system/undra-server.service
verify=$(inside systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify: $verify"
[ -z "$verify" ] || fail "systemd-analyze verify warns: $verify"
security=$(inside systemd-analyze security --no-pager undra-server.service 2>&1) || true
score=$(echo "$security" | sed -n 's/.*Overall exposure level for undra-server.service: \([0-9.]*\).*/\1/p')
[ -n "$score" ] || fail "systemd-analyze security gave no score: $security"
echo "systemd-analyze security: $score"
# 1.2 when written; a weakened confinement shows here first.
awk "BEGIN { exit !($score <= 1.5) }" || fail "exposure $score is above 1.5: $security"

[ "$(inside undra-server --version)" = "undra-server $version" ] ||
    fail "installed undra-server --version: $(inside undra-server --version)"
for page in "undra-server TOKEN FILE" "undra-provodnik WHAT IT NEEDS"; do
    text=$(inside man -P cat "${page%% *}" 2>&1) || fail "man ${page%% *}: $text"
    echo "$text" | grep -q "${page#* }" || fail "man ${page%% *} is not the English page"
done
for page in "undra-server ФАЙЛ ТОКЕНА" "undra-provodnik undra-проводник"; do
    text=$(inside man -L ru -P cat "${page%% *}" 2>&1) || fail "man -L ru ${page%% *}: $text"
    echo "$text" | grep -q "${page#* }" || fail "man -L ru ${page%% *} is not the Russian page"
done

# --- the client's window --------------------------------------------------------------
# Run in the container's mount namespace (its files) but the host's network
# namespace, where the host's Xvfb listens on its abstract socket. Without
# a pid namespace nsenter execs the client, so $! is the window's pid.
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
    2>"$work/xvfb.log" &
xvfb_pid=$!
i=0
while [ ! -s "$work/display" ]; do
    i=$((i + 1)); [ $i -gt 100 ] && fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
done
display=":$(cat "$work/display")"
inside install -d -m 0700 /root/home
nsenter -t "$init" -m -u -i -r -w /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root/home \
    DISPLAY="$display" SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software undra-provodnik \
    2>"$work/client.log" &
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
kill -TERM "$client_pid"
stopped=0
wait "$client_pid" || stopped=$?
client_pid=""
[ "$stopped" = 0 ] || fail "the installed client exited $stopped on SIGTERM: $(cat "$work/client.log")"
kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""

# --- upgrade to the rebuild ----------------------------------------------------------
echo "# kept over an upgrade" >>"$root$defaults"
cp "$root$token" "$work/token"
pid_before=$(service MainPID)
inside sh -c 'apt-get install -y -q --no-install-recommends /root/debs/v2/*.deb' \
    >"$work/upgrade.log" 2>&1 || fail "upgrade: $(log_tail "$work/upgrade.log")"
[ "$(status undra-server)" = "install ok installed" ] || fail "server after upgrade: $(status undra-server)"
[ "$(inside dpkg-query -W -f='${Version}' undra-server)" = "$next" ] || fail "the upgrade did not install $next"
[ "$(inside undra-server --version)" = "undra-server $next" ] ||
    fail "upgraded undra-server --version: $(inside undra-server --version)"
grep -q "^# kept over an upgrade" "$root$defaults" || fail "the upgrade replaced the conffile"
cmp -s "$work/token" "$root$token" || fail "the upgrade changed the token"
[ "$(inside systemctl is-enabled undra-server.service)" = enabled ] || fail "the upgrade disabled the service"
wait_active
[ "$(service MainPID)" != "$pid_before" ] || fail "the upgrade did not restart the service"
code=$(request GET "/api/файлы?путь=")
[ "$code" = 200 ] || fail "listing after the upgrade: $code"
inside dpkg -L undra-provodnik undra-server | sort -u | cmp -s - "$work/ours" ||
    fail "the upgrade changed the packages' files"

# --- stop, removal, purge ------------------------------------------------------------
started=$(date +%s%N)
inside systemctl stop undra-server.service || fail "systemctl stop failed"
took=$((($(date +%s%N) - started) / 1000000))
[ "$took" -le 1000 ] || fail "the service took $took ms to stop"
[ "$(service ExecMainStatus)" = 0 ] && [ "$(service Result)" = success ] ||
    fail "the service stopped with status $(service ExecMainStatus), $(service Result)"
inside systemctl start undra-server.service
wait_active

link=/etc/systemd/system/multi-user.target.wants/undra-server.service
inside apt-get remove -y -q undra-provodnik undra-server >"$work/remove.log" 2>&1 ||
    fail "apt-get remove: $(log_tail "$work/remove.log")"
[ "$(inside systemctl is-active undra-server.service)" != active ] || fail "remove left the service running"
[ "$(status undra-server)" = "deinstall ok config-files" ] || fail "server after remove: $(status undra-server)"
case $(status undra-provodnik) in
    "" | *not-installed) ;;
    *) fail "client after remove: $(status undra-provodnik)" ;;
esac
while read -r path; do
    if [ "$path" != "$defaults" ] && [ ! -d "$root$path" ] &&
        { [ -e "$root$path" ] || [ -L "$root$path" ]; }; then
        fail "left after remove: $path"
    fi
done <"$work/ours"
[ -f "$root$defaults" ] || fail "remove took the conffile"
inside apt-get purge -y -q undra-server >"$work/purge.log" 2>&1 ||
    fail "apt-get purge: $(log_tail "$work/purge.log")"
inside apt-get autoremove --purge -y -q >>"$work/purge.log" 2>&1 ||
    fail "apt-get autoremove: $(log_tail "$work/purge.log")"
case $(status undra-server) in
    "" | *not-installed) ;;
    *) fail "server after purge: $(status undra-server)" ;;
esac
if [ -e "$root$link" ] || [ -L "$root$link" ]; then fail "purge left the enablement link"; fi
cmp -s "$work/token" "$root$token" || fail "purge took or changed the token"
cmp -s "$root/root/upload.txt" "$root/srv/undra-server/проверка.txt" || fail "purge took the served files"

# Beside apt's and dpkg's own records, only what is kept on purpose is new.
snapshot >"$work/after"
stray=$(comm -13 "$work/before" "$work/after" |
    grep -v -x -e /srv/undra-server -e "/srv/undra-server/проверка.txt" \
        -e /var/lib/undra-server -e "$token") || true
[ -z "$stray" ] || fail "left behind: $stray"
gone=$(comm -23 "$work/before" "$work/after") || true
[ -z "$gone" ] || fail "removed what was not theirs: $gone"
echo "package test passed"
