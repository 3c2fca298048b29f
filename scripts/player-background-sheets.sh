#!/usr/bin/env bash
# Renders the player's backdrop of a test picture (a taller-than-wide picture
# of four blocks, a grey ramp and a white corner marker) into wide targets
# through OSMesa (llvmpipe) and by the software path: each fit mode in one
# tile, stitched from tiles and drawn in software (three to a row), with one
# and two characters, then puts them into a PNG sheet.
# Usage: scripts/player-background-sheets.sh [build folder] [output folder]
#   (defaults build/release and build/player-sheets)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
out=${2:-$top/build/player-sheets}
cmake --build "$build" --target player_background_sheet -j "${ZT_JOBS:-6}" >/dev/null
export GALLIUM_DRIVER=llvmpipe
mkdir -p "$out"
"$build/tests/player-content/player_background_sheet" "$out" >/dev/null
names=()
for c in 1char 2char; do
  for m in tile centre resize; do
    names+=("$m-$c" "$m-tiled-$c" "$m-soft-$c")
  done
done
names+=(source)
python3 "$top/tests/facecore-gl/sheet/draw_sheets.py" "$out" "$out/background.png" "${names[@]}"
