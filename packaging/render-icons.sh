#!/bin/sh
# Renders the hicolor PNG sizes of the client's icon from
# packaging/undra-provodnik.svg with rsvg-convert (Debian: librsvg2-bin).
# The PNGs are committed so that building needs no SVG renderer; run this
# after every change of the SVG (tests/package_files.sh notices a stale PNG).
set -eu
cd "$(dirname "$0")"
for size in 48 256; do
    rsvg-convert -w "$size" -h "$size" -o "undra-provodnik-$size.png" undra-provodnik.svg
done
