#!/bin/sh
# The Debian source package: `dpkg-buildpackage -us -uc -b` (through
# scripts/package.sh) builds the two binary packages and their -dbgsym;
# lintian --pedantic -I on the .changes says nothing (overridden tags aside);
# both programs carry Debian's hardening (hardening-check on the binaries,
# blhc on the build log); the packages hold their manual pages gzipped in
# the right folders, the unit where dh_installsystemd handles it and the
# conffile; and the packaged server reports the changelog's version.
#
# Needs no root. Exits 77 when dpkg-buildpackage, debhelper, lintian,
# hardening-check (devscripts) or blhc is missing.
set -eu
src=${UNDRA_SOURCE_DIR:?UNDRA_SOURCE_DIR must name the source tree}
skip() { echo "SKIP: $*" >&2; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in dpkg-buildpackage:dpkg-dev dh:debhelper lintian:lintian \
    hardening-check:devscripts blhc:blhc; do
    command -v "${tool%%:*}" >/dev/null || skip "missing ${tool%%:*} (apt-get install ${tool#*:})"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

"$src/scripts/package.sh" "$work/out" >"$work/built" 2>"$work/build.log" ||
    fail "scripts/package.sh: $(tail -n 30 "$work/build.log")"
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
for p in undra-provodnik undra-provodnik-dbgsym undra-server undra-server-dbgsym; do
    [ -f "$work/out/${p}_${version}_$arch.deb" ] || fail "no ${p}_${version}_$arch.deb: $(cat "$work/built")"
done
changes=$work/out/undra_${version}_$arch.changes
[ -f "$changes" ] || fail "no .changes: $(cat "$work/built")"

# --- lintian ---------------------------------------------------------------------
# Overridden tags are not shown; anything else, down to pedantic and info
# tags, is a finding.
lintian --pedantic -I --no-tag-display-limit "$changes" >"$work/lintian" 2>&1 ||
    fail "lintian failed: $(cat "$work/lintian")"
findings=$(grep -E '^[EWIPX]: ' "$work/lintian") || true
[ -z "$findings" ] || fail "lintian: $findings"

# --- hardening ---------------------------------------------------------------------
for p in undra-provodnik undra-server; do
    dpkg-deb -x "$work/out/${p}_${version}_$arch.deb" "$work/root"
done
# Control-flow protection is not among bookworm's dpkg-buildflags.
for program in undra-server undra-provodnik; do
    hardening-check --nocfprotection "$work/root/usr/bin/$program" >"$work/hc" 2>&1 ||
        fail "hardening-check $program: $(cat "$work/hc")"
done
# Parallel make prints a progress line apart from its command; the commands
# themselves are printed (VERBOSE) and checked.
blhc --ignore-line '^\[ *[0-9]+%\] Building CXX object .*' "$work/build.log" >"$work/blhc" 2>&1 ||
    fail "blhc: $(cat "$work/blhc")"
grep -q -- '-D_FORTIFY_SOURCE=2.*-c .*/app/main\.cpp' "$work/build.log" ||
    fail "the client's main was not compiled with the build flags"

# --- contents ----------------------------------------------------------------------
for p in undra-provodnik undra-server; do
    for page in "usr/share/man/man1/$p.1.gz" "usr/share/man/ru/man1/$p.1.gz"; do
        gzip -t "$work/root/$page" 2>/dev/null || fail "$p: no gzipped $page"
    done
done
[ -f "$work/root/lib/systemd/system/undra-server.service" ] || fail "no unit in /lib/systemd/system"
dpkg-deb -e "$work/out/undra-server_${version}_$arch.deb" "$work/control"
grep -qx /etc/default/undra-server "$work/control/conffiles" || fail "conffiles: $(cat "$work/control/conffiles")"
# dh_installsystemd's snippets enable the unit and start it after the user
# and the token exist.
postinst=$work/control/postinst
grep -q 'deb-systemd-helper .*enable' "$postinst" || fail "postinst does not enable the unit"
[ "$(grep -n 'admin-token' "$postinst" | head -n 1 | cut -d: -f1)" -lt \
    "$(grep -n 'deb-systemd-invoke' "$postinst" | head -n 1 | cut -d: -f1)" ] ||
    fail "postinst starts the service before it makes the token"
[ "$("$work/root/usr/bin/undra-server" --version)" = "undra-server $version" ] ||
    fail "packaged undra-server --version: $("$work/root/usr/bin/undra-server" --version)"
echo "package build test passed"
