#!/usr/bin/env bash
# Draws the synthetic character through OSMesa (llvmpipe) in each scene
# variant (rest, without model pictures, head transform, comic stamps,
# outline, wireframe) and puts the frames into a PNG sheet for a visual check.
# With --golden it rewrites the golden test's reference frame instead (look
# at the sheet first).
# Usage: scripts/gl-character-sheets.sh [--golden] [build folder] [output folder]
#   (defaults build/release and build/gl-sheets)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
golden=0
if [ "${1:-}" = "--golden" ]; then
  golden=1
  shift
fi
build=${1:-$top/build/release}
out=${2:-$top/build/gl-sheets}
cmake --build "$build" --target gl_character_sheet -j "${ZT_JOBS:-6}" >/dev/null
export GALLIUM_DRIVER=llvmpipe
if [ "$golden" = 1 ]; then
  "$build/tests/facecore-gl/gl_character_sheet" --golden "$top/tests/facecore-gl/golden/character.ppm"
  echo "wrote $top/tests/facecore-gl/golden/character.ppm"
  exit 0
fi
mkdir -p "$out"
"$build/tests/facecore-gl/gl_character_sheet" "$out"
python3 "$top/tests/facecore-gl/sheet/draw_sheets.py" "$out" "$out/character.png"
