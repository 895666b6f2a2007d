#!/bin/sh
# The client's folders include only downward: lib/ and toolkit/ know nothing
# of the application, jobs/ and replies/ nothing but the shared record, no
# screen anything of the frame loop, and the record no SDL type. Any include
# against that order fails here with its file and line
# (tests/tools/check_layers.sh; tests/layers_checker.sh proves the checker).
set -eu
src=${UNDRA_SOURCE_DIR:?UNDRA_SOURCE_DIR must name the source tree}
command -v awk >/dev/null || { echo "missing awk" >&2; exit 77; }
exec sh "$src/tests/tools/check_layers.sh" "$src"
