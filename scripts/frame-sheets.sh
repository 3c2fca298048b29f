#!/usr/bin/env bash
# Renders the fitted synthetic character through the per-frame road
# (preparation, morph, OpenGL drawing on llvmpipe) with model pictures of our
# own (iris, teeth, lashes, stamps) and puts the frames into a PNG sheet:
# neutral, a wide viseme, eyes closed, a head turn, stamps; then the same
# states on a backdrop of the frame's size drawn by the OpenGL path and by the
# software frame path side by side, with their difference (software.png).
# With --golden it also rewrites the golden test's references of these states
# and the software frames' checksums (tests/facecore-gl/golden; look at the
# sheets first).
# Usage: scripts/frame-sheets.sh [--golden] [output folder] (default
#   build/frame-sheets; build folder from ZT_BUILD, default build/release)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
golden=0
if [ "${1:-}" = "--golden" ]; then
  golden=1
  shift
fi
build=${ZT_BUILD:-$top/build/release}
out=${1:-$top/build/frame-sheets}
states=(morph-neutral morph-viseme morph-eyes-closed morph-head-turn morph-stamps)
cmake --build "$build" --target gl_character_sheet -j "${ZT_JOBS:-6}" >/dev/null
export GALLIUM_DRIVER=llvmpipe
mkdir -p "$out"
"$build/tests/facecore-gl/gl_character_sheet" "$out"
python3 "$top/tests/facecore-gl/sheet/draw_sheets.py" "$out" "$out/frames.png" "${states[@]}"
both=()
for s in "${states[@]:0:4}"; do both+=("gl-$s" "soft-$s" "diff-$s"); done
python3 "$top/tests/facecore-gl/sheet/draw_sheets.py" "$out" "$out/software.png" "${both[@]}"
if [ "$golden" = 1 ]; then
  for s in "${states[@]}"; do
    cp "$out/$s.ppm" "$top/tests/facecore-gl/golden/$s.ppm"
  done
  grep -v '^morph-stamps ' "$out/soft-checksums.txt" > "$top/tests/facecore-gl/golden/soft-checksums.txt"
  echo "wrote the goldens of ${states[*]} and the software frames' checksums to $top/tests/facecore-gl/golden"
fi
