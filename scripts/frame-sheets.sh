#!/usr/bin/env bash
# Renders the fitted synthetic character through the per-frame road
# (preparation, morph, OpenGL drawing on llvmpipe) with model pictures of our
# own (iris, teeth, lashes, stamps) and puts the frames into a PNG sheet:
# neutral, a wide viseme, eyes closed, a head turn, a comic effect.
# Usage: scripts/frame-sheets.sh [output folder] (default build/frame-sheets;
#   build folder from ZT_BUILD, default build/release)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZT_BUILD:-$top/build/release}
out=${1:-$top/build/frame-sheets}
cmake --build "$build" --target gl_character_sheet -j "${ZT_JOBS:-6}" >/dev/null
export GALLIUM_DRIVER=llvmpipe
mkdir -p "$out"
"$build/tests/facecore-gl/gl_character_sheet" "$out"
python3 "$top/tests/facecore-gl/sheet/draw_sheets.py" "$out" "$out/frames.png" \
  morph-neutral morph-viseme morph-eyes-closed morph-head-turn stamps
