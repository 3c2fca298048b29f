#!/usr/bin/env bash
# Draws comic-effect boxes on the built-in face as a PNG sheet for a visual
# check: every anchor, the nine alignments, the face measures and the frame
# points of a clip rectangle.
# Usage: scripts/comic-placement-sheets.sh [build folder] [output folder]
#   (defaults build/release and build/comic-sheets)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
out=${2:-$top/build/comic-sheets}
cmake --build "$build" --target comic_placement_sheet -j "${ZT_JOBS:-6}" >/dev/null
mkdir -p "$out"
"$build/tests/facecore-comic/comic_placement_sheet" > "$out/comic-placement.txt"
python3 "$top/tests/facecore-comic/sheet/draw_sheets.py" "$out/comic-placement.txt" "$out"
echo "wrote $out/comic-placement.png"
