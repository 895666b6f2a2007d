#!/bin/sh
# Installs the Debian 12 packages that building, testing and the demo need.
# Does nothing when every package is already present, so a warm machine pays
# no apt-get round trip. Uses sudo only when not running as root.
set -eu

PACKAGES="g++ make cmake pkg-config googletest libgtest-dev libbenchmark-dev \
libsdl2-dev libsdl2-ttf-dev libfontconfig-dev fonts-dejavu-core curl \
libmicrohttpd-dev libcpp-httplib-dev libssl-dev openssl xvfb xdotool imagemagick xclip xdg-utils \
python3 python3-xlib clang libclang-rt-14-dev \
debootstrap dpkg-dev desktop-file-utils librsvg2-bin groff-base \
debhelper lintian devscripts blhc systemd-container"

# A package removed without purging still has a status entry ("deinstall ok
# config-files"), so only a status ending in "installed" counts as present.
missing=""
for p in $PACKAGES; do
    case "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" in
        *" installed") ;;
        *) missing="$missing $p" ;;
    esac
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ]; then
    as_root=""
else
    as_root="sudo"
fi
echo "installing:$missing" >&2
$as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
