#!/bin/sh
# What `cmake --install` puts in place, checked in a DESTDIR without root:
# the exact file list for the prefix /usr, the unit naming the paths of the
# prefix it was installed under (/usr and /opt/undra), the manual pages
# (English and Russian) rendering without warnings or words broken across
# lines and naming exactly the options and API paths of `undra-server
# --help` and the refusal statuses of server/, the server's version against
# debian/changelog, the desktop entry, the icons against their SVG, and the
# service's start check refusing each unsafe set-up with its reason.
#
# Every check that its tools allow runs; when groff (groff-base),
# dpkg-parsechangelog (dpkg-dev), desktop-file-validate (desktop-file-utils), rsvg-convert (librsvg2-bin) or
# compare (imagemagick) is missing and nothing failed, the test exits 77
# naming them.
set -eu
src=${UNDRA_SOURCE_DIR:?UNDRA_SOURCE_DIR must name the source tree}
server=${UNDRA_SERVER:?UNDRA_SERVER must name the server}
build=$(dirname "$server")
command -v cmake >/dev/null || { echo "missing cmake (scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }
missing=""

# --- the installed files -------------------------------------------------------
DESTDIR=$work/usr-root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    fail "cmake --install: $(cat "$work/install.log")"
root=$work/usr-root
(cd "$root" && find . ! -type d -printf '%m %P\n' | sort -k2) >"$work/files"
cat >"$work/expected" <<'EOF'
644 etc/default/undra-server
755 usr/bin/undra-provodnik
755 usr/bin/undra-server
644 usr/lib/systemd/system/undra-server.service
755 usr/libexec/undra-server/check-service
644 usr/share/applications/undra-provodnik.desktop
644 usr/share/icons/hicolor/256x256/apps/undra-provodnik.png
644 usr/share/icons/hicolor/48x48/apps/undra-provodnik.png
644 usr/share/icons/hicolor/scalable/apps/undra-provodnik.svg
644 usr/share/man/man1/undra-provodnik.1
644 usr/share/man/man1/undra-server.1
644 usr/share/man/ru/man1/undra-provodnik.1
644 usr/share/man/ru/man1/undra-server.1
EOF
diff "$work/expected" "$work/files" >"$work/files.diff" || fail "installed files differ: $(cat "$work/files.diff")"

# The unit's paths follow the prefix given at install time, and every one
# of them is a file the same install made.
unit_paths() {
    sed -n -e 's/^EnvironmentFile=//p' -e 's/^ExecStartPre=\([^ ]*\).*/\1/p' \
        -e 's/^ExecStart=\([^ ]*\).*/\1/p' "$1"
}
for prefix in /usr /opt/undra; do
    if [ "$prefix" != /usr ]; then
        root=$work/other-root
        DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
            fail "cmake --install --prefix $prefix: $(cat "$work/install.log")"
    fi
    unit=$root$prefix/lib/systemd/system/undra-server.service
    [ "$(unit_paths "$unit" | wc -l)" = 3 ] || fail "unit under $prefix: $(unit_paths "$unit")"
    for path in $(unit_paths "$unit"); do
        [ -f "$root$path" ] || fail "unit under $prefix names $path, which was not installed"
        case $path in
            "$prefix"/* | /etc/*) ;;
            *) fail "unit under $prefix names $path outside it" ;;
        esac
    done
done
root=$work/usr-root

# --- manual pages --------------------------------------------------------------
# English pages in man1, Russian ones in ru/man1, each rendering without
# warnings and, at any width, with no line broken inside a word: a reader
# copies --listen or /var/lib/undra-server from the page whole.
mandir=$root/usr/share/man
if command -v groff >/dev/null && command -v preconv >/dev/null; then
    for page in "$mandir"/man1/*.1 "$mandir"/ru/man1/*.1; do
        warnings=$(preconv "$page" | groff -t -man -Tutf8 -ww -z 2>&1)
        [ -z "$warnings" ] || fail "$page: $warnings"
        for width in 40 45 50 55 60 65 70 75 80; do
            # A word cut at the line's end: a hyphen (ASCII or U+2010) glued to it.
            cut=$(preconv "$page" | groff -t -man -Tutf8 -rLL=${width}n -P-cbou 2>/dev/null |
                grep -E -- '[^ ](-|‐)$') || true
            [ -z "$cut" ] || fail "$page at $width columns breaks a word: $cut"
        done
    done
else
    missing="$missing groff(groff-base)"
fi
# Options: the --help lines that start with one, against the options section
# of both pages.
"$server" --help >"$work/help"
grep -o -e '^  --[a-z-]*' -e '^  -h' "$work/help" | tr -d ' ' | sort -u >"$work/help-options"
[ -s "$work/help-options" ] || fail "no options found in --help"
grep -o '/api/[^ ,;.]*' "$work/help" | sort -u >"$work/help-paths"
[ -s "$work/help-paths" ] || fail "no API paths found in --help"
# Every refusal status the server's code gives, and the engine's own 431.
{ grep -ho 'ошибка([0-9]\{3\}' "$src"/server/*.cpp | tr -dc '0-9\n'; echo 431; } |
    sort -u >"$work/statuses"
[ "$(wc -l <"$work/statuses")" -gt 3 ] || fail "no refusal statuses found in server/"
for lang_section in "man1 OPTIONS Refusals" "ru/man1 ПАРАМЕТРЫ Отказы"; do
    set -- $lang_section
    page=$mandir/$1/undra-server.1
    sed -n "/^\.SH $2/,/^\.SH /p" "$page" | sed 's/\\-/-/g' |
        grep -o -e '^\.B[IR]* --[a-z-]*' -e '^\.BR -h' | sed 's/^\.B[IR]* //' | sort -u >"$work/man-options"
    diff "$work/help-options" "$work/man-options" >"$work/options.diff" ||
        fail "options of --help (<) and of $1/undra-server.1 (>) differ: $(cat "$work/options.diff")"
    sed -n '/^\.TS/,/^\.TE/p' "$page" | grep -o '/api/[^ 	]*' | sort -u >"$work/man-paths"
    diff "$work/help-paths" "$work/man-paths" >"$work/paths.diff" ||
        fail "API paths of --help (<) and of $1/undra-server.1's table (>) differ: $(cat "$work/paths.diff")"
    sed -n "/^\.SS $3/,/^\.S[HS] /p" "$page" | sed -n '/^\.TP/{n;s/^\.B \([0-9]\{3\}\)$/\1/p}' |
        sort -u >"$work/man-statuses"
    diff "$work/statuses" "$work/man-statuses" >"$work/statuses.diff" ||
        fail "refusals of server/ (<) and of $1/undra-server.1 (>) differ: $(cat "$work/statuses.diff")"
done

# The version the server prints is the newest changelog entry's.
if command -v dpkg-parsechangelog >/dev/null; then
    version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
    [ "$("$server" --version)" = "undra-server $version" ] ||
        fail "undra-server --version says '$("$server" --version)', debian/changelog $version"
else
    missing="$missing dpkg-parsechangelog(dpkg-dev)"
fi

# --- desktop entry and icons -----------------------------------------------------
desktop=$root/usr/share/applications/undra-provodnik.desktop
if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate warns: $out"
else
    missing="$missing desktop-file-validate(desktop-file-utils)"
fi
for line in "Name=Проводник Ундры" "Exec=undra-provodnik" "Icon=undra-provodnik" \
    "Categories=Network;FileTransfer;"; do
    grep -qxF "$line" "$desktop" || fail "desktop entry lacks $line"
done
# Cyrillic letters start with the byte 0xD0 or 0xD1 in UTF-8.
LC_ALL=C grep -q "^Comment=$(printf '[\320\321]')" "$desktop" ||
    fail "desktop entry has no Russian comment"

icons=$root/usr/share/icons/hicolor
for size in 48 256; do
    png=$icons/${size}x$size/apps/undra-provodnik.png
    # PNG signature, then IHDR's width and height as 32-bit big-endian.
    head=$(od -An -tx1 -N24 "$png" | tr -d ' \n')
    want=$(printf '89504e470d0a1a0a0000000d49484452%08x%08x' "$size" "$size")
    [ "$head" = "$want" ] || fail "$png is not a ${size}×$size PNG"
    if command -v rsvg-convert >/dev/null && command -v compare >/dev/null; then
        rsvg-convert -w "$size" -h "$size" -o "$work/icon.png" "$icons/scalable/apps/undra-provodnik.svg"
        # Pixels differing by more than 2 %, of size × size.
        differ=$(compare -metric AE -fuzz 2% "$png" "$work/icon.png" null: 2>&1) || true
        [ "$differ" = 0 ] ||
            fail "the ${size}px PNG is not the SVG ($differ pixels differ): run packaging/render-icons.sh"
    fi
done
command -v rsvg-convert >/dev/null || missing="$missing rsvg-convert(librsvg2-bin)"
command -v compare >/dev/null || missing="$missing compare(imagemagick)"

# --- the service's start check -----------------------------------------------------
check=$root/usr/libexec/undra-server/check-service
setup() {
    rm -rf "$work/s"
    mkdir -m 750 "$work/s" "$work/s/folder"
    mkdir -m 700 "$work/s/state"
    (umask 077 && echo 0123abcd >"$work/s/state/token")
}
# Case: what is done to a good set-up, the folder argument, the words the
# refusal must hold ("" when the check must pass).
cases='true|FOLDER|
true||не задан UNDRA_ROOT
true|folder|полным путём
rmdir "$work/s/folder"|FOLDER|нет папки
chmod 757 "$work/s/folder"|FOLDER|может писать любой
rm "$work/s/state/token"|FOLDER|нет файла токена
mv "$work/s/state/token" "$work/s/state/real" && ln -s real "$work/s/state/token"|FOLDER|символьная ссылка
rm "$work/s/state/token" && mkdir "$work/s/state/token"|FOLDER|не обычный файл
chmod 640 "$work/s/state/token"|FOLDER|читают другие
chmod 604 "$work/s/state/token"|FOLDER|читают другие
chmod 770 "$work/s/state"|FOLDER|могут писать другие
: >"$work/s/state/token"|FOLDER|пуст'
if [ "$(id -u)" = 0 ]; then
    cases="$cases
chown nobody \"\$work/s/state/token\"|FOLDER|принадлежит не"
fi
echo "$cases" | while IFS='|' read -r change folder words; do
    setup
    eval "$change"
    [ "$folder" = FOLDER ] && folder=$work/s/folder
    rc=0
    out=$(sh "$check" "$folder" "$work/s/state/token" 2>&1) || rc=$?
    if [ -z "$words" ]; then
        [ "$rc" = 0 ] && [ -z "$out" ] || fail "start check refuses a good set-up: $out"
    else
        [ "$rc" = 1 ] || fail "after '$change' the start check exits $rc: $out"
        case $out in
            "undra-server: не запускаюсь: "*"$words"*) ;;
            *) fail "after '$change' the refusal says: $out" ;;
        esac
    fi
done

if [ -n "$missing" ]; then
    echo "SKIP: all else passed, but missing:$missing" >&2
    exit 77
fi
echo "package files test passed"
