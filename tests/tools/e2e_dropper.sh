# Sourced by the tests/e2e_*.sh scripts that drop files onto the window,
# before e2e_common.sh: sets `dropper` to the drop tool, which lives beside
# the checkout in the workplace's shared tools, or exits 77 (skipped) when
# the tool or python3-xlib is missing.
dropper=""
for candidate in "$UNDRA_SOURCE_DIR/../shared/tools/xdnd-drop" /work/shared/tools/xdnd-drop; do
    if [ -f "$candidate" ]; then
        dropper=$candidate
        break
    fi
done
if [ -z "$dropper" ]; then
    echo "skipped: no drop tool beside the checkout nor in /work/shared/tools"
    exit 77
fi
if ! /usr/bin/python3 -c 'import Xlib' 2>/dev/null; then
    echo "skipped: /usr/bin/python3 has no Xlib module (python3-xlib)"
    exit 77
fi
