#!/usr/bin/env bash
# Draws the example host's own pictures and sound as PNG sheets: the painted
# model images and the synthesised speech over its viseme weights
# (inputs.png), and the bundled synthetic face (face.png).
# Usage: scripts/example-sheets.sh [build folder] [sheet folder]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
dir=${2:-$top/build/example-sheets}
"$top/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
mkdir -p "$dir"
"$build/examples/example-sheet" "$dir/inputs.png"
cp "$build/examples/face/synthetic-face.png" "$dir/face.png"
echo "Sheets in $dir"
