#!/usr/bin/env bash
# The offline soundtrack render beside SoX, one run each in the same
# process: six overlapping 10-minute voices (22,050 Hz mono 16-bit, 100 ms
# fades) rendered by the sound view (bench_render BM_Render), and
# `sox -D -m` of the same six waves, saved by CZTWave, to its null output
# (BM_SoxMix; SoX reads the files, ours mixes from memory). Both figures are
# timeline frames produced per second; the ratio is ours over SoX's.
# Usage: scripts/bench-render.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
command -v sox >/dev/null || { echo "sox is not installed (Debian package sox)" >&2; exit 1; }
"$top/scripts/build.sh" "$top/build/release" -DCMAKE_BUILD_TYPE=Release
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$top/build/release/bench/bench_render" --benchmark_out="$json" --benchmark_out_format=json

python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" - "$json" "$(sox --version 2>/dev/null | head -1 | sed "s/^sox: *//")" <<'PY'
import json, sys

figures, errors = {}, {}
with open(sys.argv[1]) as f:
    for b in json.load(f)["benchmarks"]:
        name = b["run_name"].split("/")[0]
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "failed")
        else:
            figures[name] = (b["real_time"], b["frames_per_s"])
for name, err in errors.items():
    print(f"{name} FAILED: {err}")
ours, sox = figures.get("BM_Render"), figures.get("BM_SoxMix")
if ours:
    print(f"\nours: CSoundView::RenderToBuffer of the timeline: {ours[0]:.0f} ms, {ours[1] / 1e6:.1f} M frames/s")
if sox:
    print(f"{sys.argv[2] or 'SoX'}: sox -D -m of the six waves to -n: {sox[0]:.0f} ms, {sox[1] / 1e6:.1f} M frames/s")
if ours and sox:
    print(f"ratio (ours / SoX frames per second): {ours[1] / sox[1]:.2f}x (goal: at least 3x)")
PY
