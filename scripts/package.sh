#!/bin/sh
# Builds the Debian packages of the tree with `dpkg-buildpackage -us -uc -b`
# from debian/: undra-provodnik and undra-server, each with its -dbgsym,
# built with Debian's hardening flags.
#
# Usage: scripts/package.sh [OUT_DIR]
# dpkg-buildpackage writes its packages beside the source folder, so the
# tree (without build folders and .git) is copied to OUT_DIR/src and built
# there; OUT_DIR (default build-pkg) receives the .deb files (the -dbgsym
# ones included), the .buildinfo and the .changes; the paths of the .deb and
# .changes files are printed one a line. Needs debian/control's
# Build-Depends (`apt-get build-dep ./` installs them) and dpkg-dev.
set -eu
cd "$(dirname "$0")/.."
out=${1:-build-pkg}
command -v dpkg-buildpackage >/dev/null ||
    { echo "package.sh: dpkg-buildpackage is missing (apt-get install dpkg-dev debhelper)" >&2; exit 1; }
rm -rf "$out/src"
mkdir -p "$out/src"
out=$(cd "$out" && pwd)
tar -c --exclude='./build*' --exclude=./.git . | tar -x -C "$out/src"
(cd "$out/src" && dpkg-buildpackage -us -uc -b -j"$(nproc)") >&2
rm -rf "$out/src"
ls "$out"/*.deb "$out"/*.changes
