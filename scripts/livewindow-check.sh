#!/usr/bin/env bash
# Optional check of the live window (not run by test-all.sh: GLFW and Xvfb
# are not on the package list). Plays the window for 3 s under Xvfb twice,
# drawing straight into the window and drawing in tiles into an image, and
# captures every 15th frame shown (read from the back buffer before the swap)
# as PNG. Fails when a captured frame is blank (under 1% of its pixels off
# its most common colour), when the direct frames never change, or when the
# two ways' first frames differ in more than 2% of their pixels. Writes
# direct/ and tiled/ with the frames, sheet.png (up to six direct frames in
# a row) and first-frames.png (direct beside tiled).
# Skips with a message, exit 0, where GLFW, xvfb-run or ffmpeg is missing.
# Usage: scripts/livewindow-check.sh [build folder] [output folder]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
out=${2:-$top/build/livewindow-check}

skip() {
  echo "livewindow-check: skipped: $*"
  exit 0
}
command -v xvfb-run >/dev/null || skip "xvfb-run is missing (sudo apt-get install xvfb)"
command -v ffmpeg >/dev/null || skip "ffmpeg is missing (it is on scripts/debian-packages.txt)"

if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" >/dev/null
else
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
[ -d "$build/examples/CMakeFiles/talkinghead-live.dir" ] ||
  skip "GLFW is missing, so the live window is not built (sudo apt-get install libglfw3-dev)"
cmake --build "$build" --target talkinghead-live -j "${ZT_JOBS:-$(nproc)}" >/dev/null
live="$build/examples/talkinghead-live"

mkdir -p "$out"
for way in direct tiled; do
  rm -rf "${out:?}/$way"
  mkdir -p "$out/$way"
  flag=()
  [ "$way" = tiled ] && flag=(--tiled)
  if ! timeout 120 xvfb-run -a -s "-screen 0 1280x720x24" "$live" "${flag[@]}" --width 640 --height 480 \
    --seconds-limit 3 --capture "$out/$way" --capture-every 15 >"$out/$way.log" 2>&1; then
    cat "$out/$way.log"
    echo "livewindow-check: FAILED: the $way run did not end cleanly"
    exit 1
  fi
  cat "$out/$way.log"
  for png in "$out/$way"/frame-*.png; do
    ffmpeg -loglevel error -y -i "$png" -f rawvideo -pix_fmt rgb24 "${png%.png}.rgb"
  done
done

count=$(find "$out/direct" -name 'frame-*.png' | wc -l)
[ "$count" -gt 6 ] && count=6
if [ "$count" -gt 0 ]; then
  ffmpeg -loglevel error -y -pattern_type glob -i "$out/direct/frame-*.png" \
    -vf "scale=320:240,tile=${count}x1" -frames:v 1 "$out/sheet.png"
fi
[ -f "$out/tiled/frame-000000.png" ] && [ -f "$out/direct/frame-000000.png" ] &&
  ffmpeg -loglevel error -y -i "$out/direct/frame-000000.png" -i "$out/tiled/frame-000000.png" \
    -filter_complex hstack "$out/first-frames.png"

python3 - "$out" <<'EOF'
import collections, glob, os, struct, sys

out = sys.argv[1]
failures = []

def frames(way):
    names = sorted(glob.glob(os.path.join(out, way, "frame-*.rgb")))
    if not names:
        failures.append(f"{way}: no frame captured")
    return names

def pixels(rgb):
    with open(rgb[:-4] + ".png", "rb") as f:
        width, height = struct.unpack(">II", f.read(24)[16:24])
    data = open(rgb, "rb").read()
    if len(data) != width * height * 3:
        failures.append(f"{rgb}: {len(data)} bytes for {width} x {height}")
    return [data[i:i + 3] for i in range(0, len(data), 3)]

def off_share(px):
    colour, count = collections.Counter(px).most_common(1)[0]
    return 1.0 - count / len(px), colour

captured = {}
for way in ("direct", "tiled"):
    for rgb in frames(way):
        px = pixels(rgb)
        share, colour = off_share(px)
        name = os.path.join(way, os.path.basename(rgb)[:-4])
        print(f"{name}: {share * 100:.1f}% of the pixels off the most common colour #{colour.hex()}")
        if share < 0.01:
            failures.append(f"{name} is blank")
        captured.setdefault(way, []).append(px)

direct = captured.get("direct", [])
if len(direct) > 1 and all(px == direct[0] for px in direct[1:]):
    failures.append("the direct frames never change")
if direct and captured.get("tiled"):
    a, b = direct[0], captured["tiled"][0]
    differing = sum(1 for x, y in zip(a, b) if x != y) if len(a) == len(b) else max(len(a), len(b))
    print(f"first frames, direct against tiled: {differing} of {len(a)} pixels differ")
    if differing > 0.02 * len(a):
        failures.append("the direct and tiled first frames differ")

for f in failures:
    print("livewindow-check: FAILED:", f)
sys.exit(1 if failures else 0)
EOF
echo "livewindow-check: ok; frames and sheets in $out"
