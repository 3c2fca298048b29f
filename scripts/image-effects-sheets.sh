#!/usr/bin/env bash
# Draws the image library's warps and effects (quad warp, rotation, box blur,
# sharpen, hue shift, colour balance, auto levels, sketch, blend) on one
# synthetic picture and writes them as a PNG sheet for a visual check.
# Usage: scripts/image-effects-sheets.sh [build folder] [output folder]
#   (defaults build/release and build/image-sheets)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
out=${2:-$top/build/image-sheets}
cmake --build "$build" --target image_effects_sheet -j "${ZT_JOBS:-6}" >/dev/null
mkdir -p "$out"
"$build/tests/image/image_effects_sheet" "$out/image-effects.png"
echo "wrote $out/image-effects.png"
