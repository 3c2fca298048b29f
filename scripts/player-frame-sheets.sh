#!/usr/bin/env bash
# Renders the player's frames through its frame driver (OSMesa, llvmpipe):
# three characters in drawing order, one face at rest, on a viseme, on a
# blink and with a converted stamp, and a 3000 x 1000 frame drawn whole and
# stitched from 1024 x 768 tiles; puts them into PNG sheets.
# Usage: scripts/player-frame-sheets.sh [output folder] (default
#   build/player-frame-sheets; build folder from ZT_BUILD, default build/release)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZT_BUILD:-$top/build/release}
out=${1:-$top/build/player-frame-sheets}
cmake --build "$build" --target player_tests -j "${ZT_JOBS:-6}" >/dev/null
export GALLIUM_DRIVER=llvmpipe
mkdir -p "$out"
ZT_PLAYER_FRAMES="$out" "$build/tests/player/player_tests" \
  --gtest_filter='ThreeInARow.TheLast*:OneFace.TheMouth*:OneFace.AStamp*:FrameTiles.AStitched*' >/dev/null
sheet="$top/tests/facecore-gl/sheet/draw_sheets.py"
python3 "$sheet" "$out" "$out/faces.png" neutral viseme blink stamp
python3 "$sheet" "$out" "$out/order.png" order
# The 3000 x 1000 frames at a quarter of their size (every fourth pixel).
python3 - "$out" <<'PY'
import os, sys
folder = sys.argv[1]
for name in ('tiled-3000', 'tiled-1024'):
    with open(os.path.join(folder, name + '.ppm'), 'rb') as f:
        magic, w, h, depth, data = f.read().split(maxsplit=4)
    w, h = int(w), int(h)
    rows = []
    for y in range(0, h, 4):
        row = data[y * w * 3:(y + 1) * w * 3]
        rows.append(b''.join(row[x * 3:x * 3 + 3] for x in range(0, w, 4)))
    with open(os.path.join(folder, name + '-quarter.ppm'), 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (len(range(0, w, 4)), len(rows)) + b''.join(rows))
PY
python3 "$sheet" "$out" "$out/tiles.png" tiled-3000-quarter tiled-1024-quarter
