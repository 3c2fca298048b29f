#!/usr/bin/env bash
# The example host on a long clip (default 600 s of synthesised speech) at
# 640 x 480 and 30 fps: seconds per stage (set-up, soundtrack, render, PNG,
# MP4), render speed as a multiple of real time (clip length / (render +
# PNG)), and the drift between the soundtrack and the frame count (frames -
# ceil(soundtrack ms x fps / 1000); 0 is the goal).
# Usage: scripts/bench-example.sh [seconds] [build folder]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
build=${2:-$top/build/release}
fps=30
"$top/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
out="$build/bench-clip"
mkdir -p "$out"
start=$(date +%s.%N)
"$build/examples/talkinghead" --seconds "$seconds" --size 640x480 --fps "$fps" --out "$out" --report --timings \
  >"$out/report.txt" 2>"$out/log.txt" || { cat "$out/log.txt" >&2; exit 1; }
end=$(date +%s.%N)
if ! grep -q '^timings:' "$out/log.txt"; then
  cat "$out/log.txt"
  echo "bench-example: no frames were rendered, so there is nothing to time yet."
  exit 0
fi
python3 - "$out" "$fps" "$start" "$end" <<'PY'
import math, re, sys, wave
out, fps, start, end = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
log = open(out + "/log.txt").read()
t = dict((k, float(v)) for k, v in re.findall(r"(\w+) ([0-9.]+) s", log.split("timings:")[1].splitlines()[0]))
frames = sum(1 for line in open(out + "/report.txt") if line.startswith("frame "))
with wave.open(out + "/soundtrack.wav") as w:
    ms = math.ceil(w.getnframes() * 1000 / w.getframerate())
expected = math.ceil(ms * fps / 1000)
clip = frames / fps
print(f"clip: {clip:.1f} s, {frames} frames at {fps} fps, soundtrack {ms} ms")
for k in ("setup", "soundtrack", "render", "png", "mux"):
    print(f"  {k:10s} {t.get(k, 0.0):9.3f} s")
print(f"  whole run  {end - start:9.3f} s")
work = t.get("render", 0.0) + t.get("png", 0.0)
print(f"render speed (clip length / (render + PNG)): {clip / work:.2f} x real time (goal >= 3)" if work > 0 else "render speed: -")
print(f"drift (frames - ceil(soundtrack ms x fps / 1000)): {frames - expected} frames (goal 0)")
PY
