#!/bin/sh
# check_layers.sh ROOT: checks that the client's folders under ROOT include
# only downward. Prints one line per offending include,
#   file:line: <folder> includes <header>
# and exits 1 when there is any; exits 0 on a clean tree.
#
# The layers, lowest first; a file may include headers of its own layer or
# of a lower one, and nothing outside these folders:
#   wire/  toolkit/  lib/  app/state.h  jobs/  replies/  browser/  editor/  app/
# app/state.h is a layer of its own: everything below app/ reads the shared
# record, and the record must know nothing of the frame loop. It also holds
# no SDL type, so neither it nor any header it brings in may include an SDL
# header. As the order is strict, no two folders can include each other; a
# pair that does is named once more, since it is the circle to break.
#
# Only `#include "…"` lines at the start of a line count; <…> includes are
# the system's, except for the SDL rule above.
set -eu
root=${1:?usage: check_layers.sh ROOT}
cd "$root"

dirs=""
for dir in wire toolkit lib app jobs replies browser editor; do
    [ -d "$dir" ] && dirs="$dirs $dir"
done
[ -n "$dirs" ] || { echo "check_layers: no client folder under $root" >&2; exit 2; }

# shellcheck disable=SC2086  # the folder names are words on purpose
find $dirs -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort | awk '
function layer(path,    folder) {
    if (path == "app/state.h") return "app/state.h"
    folder = path
    sub(/\/.*/, "", folder)
    return folder
}
function rank(name) { return (name in RANK) ? RANK[name] : 0 }
# Depth-first through the quoted includes of a header: the first header on
# the way that includes an SDL header, or "".
function brings_sdl(file,    i, found) {
    if (file in SEEN) return ""
    SEEN[file] = 1
    if (file in SDL) return file
    for (i = 1; i <= NINC[file]; i++) {
        found = brings_sdl(INC[file, i])
        if (found != "") return found
    }
    return ""
}
BEGIN {
    split("wire toolkit lib app/state.h jobs replies browser editor app", order, " ")
    for (i = 1; i in order; i++) RANK[order[i]] = i
    bad = 0
}
{
    file = $0
    own = layer(file)
    n = 0
    while ((getline line < file) > 0) {
        n++
        if (line ~ /^[ \t]*#[ \t]*include[ \t]*<SDL/ && !(file in SDL)) SDL[file] = n
        if (line !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
        header = line
        sub(/^[^"]*"/, "", header)
        sub(/".*/, "", header)
        # A bare name is a header beside the file.
        if (header !~ /\//) { dir = file; sub(/\/[^\/]*$/, "", dir); header = dir "/" header }
        NINC[file]++
        INC[file, NINC[file]] = header
        LINE[file, NINC[file]] = n
        other = layer(header)
        if (other == own) continue
        if (rank(other) == 0 || rank(other) > rank(own)) {
            printf "%s:%d: %s includes %s\n", file, n, own, header
            bad++
        }
        if (rank(other) != 0 && !((own, other) in EDGE)) EDGE[own, other] = file ":" n
    }
    close(file)
}
END {
    for (i = 1; i in order; i++)
        for (j = i + 1; j in order; j++)
            if ((order[i], order[j]) in EDGE && (order[j], order[i]) in EDGE) {
                printf "%s and %s include each other (%s, %s)\n", order[i], order[j],
                    EDGE[order[i], order[j]], EDGE[order[j], order[i]]
                bad++
            }
    state = "app/state.h"
    if (state in SDL) {
        printf "%s:%d: %s includes an SDL header\n", state, SDL[state], state
        bad++
    }
    for (i = 1; i <= NINC[state]; i++) {
        split("", SEEN)
        found = brings_sdl(INC[state, i])
        if (found == "") continue
        printf "%s:%d: %s includes %s, which brings in SDL through %s\n",
            state, LINE[state, i], state, INC[state, i], found
        bad++
    }
    exit (bad > 0)
}'
