#!/bin/sh
# The include checker (tests/tools/check_layers.sh) on small trees of its
# own: a clean tree that uses every allowed direction must pass without a
# word, and the same tree with one wrong include added must fail with
# exactly the lines that name it. Otherwise a checker that saw nothing would
# pass the real tree too.
set -eu
src=${UNDRA_SOURCE_DIR:?UNDRA_SOURCE_DIR must name the source tree}
checker=$src/tests/tools/check_layers.sh
command -v awk >/dev/null || { echo "missing awk" >&2; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }

# put FILE LINE...: writes the lines into FILE under the tree being built.
put() {
    file=$1
    shift
    mkdir -p "$(dirname "$file")"
    printf '%s\n' "$@" >"$file"
}

# A tree with one include of each allowed kind: down every step of the
# order, a bare name beside its file, editor/ on browser/, app/ on all, SDL
# below the state record and the record on SDL-free toolkit headers.
clean_tree() {
    mkdir "$1"
    (
        cd "$1"
        put wire/format.h '#pragma once' '#include <cstdint>'
        put toolkit/text.h '#pragma once' '#include "wire/format.h"'
        put toolkit/canvas.h '#pragma once' '#include <SDL.h>'
        put toolkit/draw.cpp '#include "canvas.h"' '#include "toolkit/text.h"'
        put lib/calendar.cpp '#include "toolkit/text.h"' '#include "wire/format.h"'
        put app/state.h '#pragma once' '#include "toolkit/text.h"' '#include "wire/format.h"'
        put jobs/slots.cpp '#include "app/state.h"' '#include "lib/calendar.h"'
        put replies/listing.cpp '#include "jobs/slots.h"' '#include "app/state.h"'
        put browser/view.cpp '#include "replies/listing.h"' '#include "toolkit/canvas.h"'
        put editor/text.cpp '#include "browser/view.h"' '#include "jobs/slots.h"'
        put app/main_loop.cpp '#include "app/state.h"' '#include "editor/text.h"' \
            '#include "app/input.h"'
        put app/state.cpp '#include "app/state.h"' '#include "app/input.h"'
    )
}

clean_tree "$work/clean"
if ! out=$(sh "$checker" "$work/clean" 2>&1); then
    fail "the clean tree was refused: $out"
fi
[ -z "$out" ] || fail "the clean tree drew words: $out"

# case FILE LINE EXPECTED...: the clean tree with LINE appended to FILE must
# fail with exactly the EXPECTED lines, in which @ stands for LINE's number.
n=0
case_() {
    n=$((n + 1))
    tree=$work/case$n
    clean_tree "$tree"
    file=$1
    line=$2
    shift 2
    mkdir -p "$(dirname "$tree/$file")"
    printf '%s\n' "$line" >>"$tree/$file"
    at=$(wc -l <"$tree/$file" | tr -d ' ')
    want=$(printf '%s\n' "$@" | sed "s/@/$at/g")
    if out=$(sh "$checker" "$tree" 2>&1); then
        fail "$file with $line passed: $out"
    fi
    [ "$out" = "$want" ] || fail "$file with $line:
got:
$out
wanted:
$want"
}

case_ browser/view.cpp '#include "editor/text.h"' \
    'browser/view.cpp:@: browser includes editor/text.h' \
    'browser and editor include each other (browser/view.cpp:@, editor/text.cpp:1)'
case_ toolkit/text.h '#include "app/state.h"' \
    'toolkit/text.h:@: toolkit includes app/state.h' \
    'toolkit and app/state.h include each other (toolkit/text.h:@, app/state.h:2)'
case_ wire/format.h '#include "toolkit/text.h"' \
    'wire/format.h:@: wire includes toolkit/text.h' \
    'wire and toolkit include each other (wire/format.h:@, toolkit/text.h:2)'
case_ lib/calendar.cpp '#include "jobs/slots.h"' \
    'lib/calendar.cpp:@: lib includes jobs/slots.h' \
    'lib and jobs include each other (lib/calendar.cpp:@, jobs/slots.cpp:2)'
case_ replies/listing.cpp '#include "app/connection.h"' \
    'replies/listing.cpp:@: replies includes app/connection.h'
case_ editor/text.cpp '#include "app/input.h"' \
    'editor/text.cpp:@: editor includes app/input.h' \
    'editor and app include each other (editor/text.cpp:@, app/main_loop.cpp:2)'
case_ app/state.h '#include "app/connection.h"' \
    'app/state.h:@: app/state.h includes app/connection.h' \
    'app/state.h and app include each other (app/state.h:@, app/main_loop.cpp:1)'
case_ jobs/slots.cpp '#include "server/files.h"' \
    'jobs/slots.cpp:@: jobs includes server/files.h'
case_ app/state.h '#include "input.h"' \
    'app/state.h:@: app/state.h includes app/input.h' \
    'app/state.h and app include each other (app/state.h:@, app/main_loop.cpp:1)'
case_ app/state.h '#include <SDL_ttf.h>' \
    'app/state.h:@: app/state.h includes an SDL header'
case_ toolkit/text.h '#include "toolkit/canvas.h"' \
    'app/state.h:2: app/state.h includes toolkit/text.h, which brings in SDL through toolkit/canvas.h'
echo "include checker: clean tree passed, $n wrong includes named"
