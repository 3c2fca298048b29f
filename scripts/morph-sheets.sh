#!/usr/bin/env bash
# Draws the fitted face deformed by templates, visemes, bones and the eye
# steps as a PNG sheet for a visual check.
# Usage: scripts/morph-sheets.sh [build folder] [output folder]
#   (defaults build/release and build/morph-sheets)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
out=${2:-$top/build/morph-sheets}
cmake --build "$build" --target morph_sheet -j "${ZT_JOBS:-6}" >/dev/null
mkdir -p "$out"
"$build/tests/facecore-morph/morph_sheet" > "$out/morph.txt"
python3 "$top/tests/facecore-morph/sheet/draw_sheets.py" "$out/morph.txt" "$out"
echo "wrote $out/morph.png"
