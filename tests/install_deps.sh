# scripts/install-deps.sh against stand-ins for dpkg-query, apt-get, sudo and
# id placed first on PATH: which packages count as missing, whether apt-get
# runs directly (as root) or through sudo, and that a bare machine gets every
# tool the test command itself runs.
#
# The stand-in dpkg-query answers from a table of package statuses the way
# the real one does: a known package prints its status and succeeds, even
# when it was removed and only its configuration files are left; an unknown
# one fails. Nothing here touches the real package database.
set -eu

script="$UNDRA_SOURCE_DIR/scripts/install-deps.sh"
work="$(mktemp -d /tmp/undra-install-deps-XXXXXX)"
trap 'rm -rf "$work"' EXIT

fails=0
fail() {
    echo "FAIL: $*" >&2
    fails=$((fails + 1))
}

mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
# dpkg-query -W -f='${Status}' PACKAGE
for p; do :; done
line="$(grep -m 1 "^$p " "$FAKE_STATUS" || true)"
if [ -z "$line" ]; then
    echo "dpkg-query: no packages found matching $p" >&2
    exit 1
fi
printf '%s' "${line#* }"
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
echo "${FAKE_VIA:-direct} apt-get $*" >>"$FAKE_LOG"
EOF
cat >"$work/bin/sudo" <<'EOF'
#!/bin/sh
FAKE_VIA=sudo exec "$@"
EOF
cat >"$work/bin/id" <<'EOF'
#!/bin/sh
echo "$FAKE_UID"
EOF
chmod +x "$work/bin/"*

# The package list as the script states it, one name a line.
packages="$(sed -n '/^PACKAGES="/,/"$/p' "$script" | tr -d '"\\' | sed 's/^PACKAGES=//' | tr ' ' '\n' | grep -v '^$')"
[ -n "$packages" ] || fail "no package list found in $script"

# run UID STATUS-TABLE: runs the script; its apt-get calls land in $work/log.
run() {
    : >"$work/log"
    printf '%s\n' "$2" >"$work/status"
    PATH="$work/bin:$PATH" FAKE_UID="$1" FAKE_STATUS="$work/status" FAKE_LOG="$work/log" \
        sh "$script" 2>/dev/null || fail "the script failed (uid $1)"
}

all_installed="$(for p in $packages; do echo "$p install ok installed"; done)"

# Everything installed: no apt-get at all.
run 0 "$all_installed"
[ ! -s "$work/log" ] || fail "apt-get ran with every package installed: $(cat "$work/log")"

# A package removed but not purged, and one never installed, are both missing.
table="$(echo "$all_installed" | sed -e 's/^curl .*/curl deinstall ok config-files/' -e '/^xdotool /d')"
for uid in 0 1000; do
    via=direct
    [ "$uid" = 0 ] || via=sudo
    run "$uid" "$table"
    [ "$(wc -l <"$work/log")" -eq 2 ] || fail "uid $uid: not two apt-get calls: $(cat "$work/log")"
    case "$(sed -n 1p "$work/log")" in
        "$via apt-get update"*) ;;
        *) fail "uid $uid: the first call is not '$via apt-get update': $(sed -n 1p "$work/log")" ;;
    esac
    case "$(sed -n 2p "$work/log")" in
        "$via apt-get install "*) ;;
        *) fail "uid $uid: the second call is not '$via apt-get install': $(sed -n 2p "$work/log")" ;;
    esac
    # The words after "install" that are no options: the packages asked for.
    asked="$(sed -n 2p "$work/log" | tr ' ' '\n' | sed '1,/^install$/d' | grep -v '^-' | tr '\n' ' ')"
    [ "$asked" = "curl xdotool " ] || fail "uid $uid: installs '$asked', not 'curl xdotool '"
done

# A bare Debian 12 machine: every tool that scripts/test.sh runs comes from
# the list. cmake recommends make but does not depend on it, and apt-get is
# told to leave recommendations out.
for needed in g++ make cmake pkg-config curl clang libclang-rt-14-dev xvfb \
    dpkg-dev debhelper lintian devscripts blhc debootstrap systemd-container; do
    echo "$packages" | grep -qx -- "$needed" || fail "$needed is not installed on a bare machine"
done

if [ "$fails" -ne 0 ]; then
    echo "install-deps: $fails checks failed" >&2
    exit 1
fi
echo "install-deps: all checks passed"
