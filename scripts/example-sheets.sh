#!/usr/bin/env bash
# Draws the example host's own pictures and sound as PNG sheets: the painted
# model images and the synthesised speech over its viseme weights
# (inputs.png), the bundled synthetic face (face.png) and, where ffmpeg is
# installed, every 15th frame of a 6 s clip at 320 x 240 (clip.png); where
# the live window is built and xvfb-run is installed, its frame after 3 s
# (live.png).
# Usage: scripts/example-sheets.sh [build folder] [sheet folder]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
dir=${2:-$top/build/example-sheets}
"$top/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
mkdir -p "$dir"
"$build/examples/example-sheet" "$dir/inputs.png"
cp "$build/examples/face/synthetic-face.png" "$dir/face.png"
clip="$dir/clip"
"$build/examples/talkinghead" --size 320x240 --out "$clip" --no-video 2>/dev/null || true
if [ -e "$clip/frame-000000.png" ] && command -v ffmpeg >/dev/null; then
  ffmpeg -loglevel error -y -start_number 0 -i "$clip/frame-%06d.png" \
    -vf "select='not(mod(n\,15))',tile=4x3" -frames:v 1 "$dir/clip.png"
fi
if [ -x "$build/examples/talkinghead-live" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1024x768x24" "$build/examples/talkinghead-live" --seconds-limit 3 \
    --screenshot "$dir/live.png" 2>/dev/null || true
fi
echo "Sheets in $dir"
