#!/usr/bin/env bash
# Texture-sized BGR and BGRA resizes, each peer in the same run on the same
# pixels: our triangle resampler (bench_resize), MagickCore's triangle resize
# (bench_resize, one thread as the library runs it, and all threads), and
# Pillow's bilinear resize (RGB, and RGBA with its alpha-weighted colour) when
# Debian's python3-pil is installed.
#
# Every side does the same steps in each timed run: contiguous bytes in,
# resampled contiguous bytes out (MagickCore: import, resize, export; Pillow:
# frombytes, resize, tobytes; ours: the adapter over the caller's buffers).
# Every figure is the median of N single runs. Each ratio line says what both
# sides did. MagickCore's all-threads figure is quoted only where its threads
# were really busy (it keeps large shrinks on one thread whatever its limit).
# Usage: scripts/bench-resize.sh [runs per figure, default 9]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-9}
"$top/scripts/build.sh" "$top/build/release" -DCMAKE_BUILD_TYPE=Release
json=$(mktemp)
trap 'rm -f "$json"' EXIT
# The runs of all benchmarks are interleaved in random order, so a shared
# machine's changing load falls on every side alike.
"$top/build/release/bench/bench_resize" --benchmark_repetitions="$runs" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json

# Debian's interpreter: python3-pil installs for it, whatever python3 is first
# on the path.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" - "$json" "$runs" <<'EOF'
import json, statistics, sys, time

RUNS = int(sys.argv[2])
# (name, channels, source size, destination size)
CASES = [("bgr_enlarge_3000x2000_to_4096x2048", 3, (3000, 2000), (4096, 2048)),
         ("bgr_shrink_4096x4096_to_512x512", 3, (4096, 4096), (512, 512)),
         ("bgra_enlarge_3000x2000_to_4096x2048", 4, (3000, 2000), (4096, 2048)),
         ("bgra_shrink_4096x4096_to_512x512", 4, (4096, 4096), (512, 512)),
         ("bgra_shrink_12000x11000_to_4096x4096", 4, (12000, 11000), (4096, 4096))]

def pattern(w, h, channels):
    # The pixels bench/resize.cpp resizes: channel c of pixel (x, y) is
    # (7(c + 1)x + 5(c + 2)y + (xy >> 4)) mod 256, alpha being channel 3.
    try:
        import numpy as np
        x = np.arange(w, dtype=np.int64)[None, :]
        y = np.arange(h, dtype=np.int64)[:, None]
        planes = [(7 * (c + 1) * x + 5 * (c + 2) * y + ((x * y) >> 4)) & 255 for c in range(channels)]
        return np.stack(planes, axis=-1).astype(np.uint8).tobytes()
    except ImportError:
        out = bytearray(w * h * channels)
        for yy in range(h):
            base = yy * w * channels
            for xx in range(w):
                xy = (xx * yy) >> 4
                i = base + channels * xx
                for c in range(channels):
                    out[i + c] = (7 * (c + 1) * xx + 5 * (c + 2) * yy + xy) & 255
        return bytes(out)

medians, errors, busy = {}, {}, {}
with open(sys.argv[1]) as f:
    for b in json.load(f)["benchmarks"]:
        name = b["run_name"].split("/iterations:")[0]
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "failed")
        elif b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median":
            medians[name] = b["real_time"]
            if "cpu_per_real" in b:
                busy[name] = b["cpu_per_real"]

pillow, pillow_note = {}, None
try:
    from PIL import Image, __version__ as pil_version
    for name, channels, src, dst in CASES:
        if src[0] * src[1] > 64 * 1024 * 1024:
            continue  # the huge case is ours against MagickCore only
        data = pattern(src[0], src[1], channels)
        mode = "RGBA" if channels == 4 else "RGB"
        times = []
        for _ in range(RUNS):
            t = time.perf_counter()
            Image.frombytes(mode, src, data).resize(dst, Image.BILINEAR).tobytes()
            times.append((time.perf_counter() - t) * 1000.0)
        pillow[name] = statistics.median(times)
    pillow_note = f"Pillow {pil_version}"
except ImportError:
    print("\nPillow: python3-pil is not installed; its lines are left out")

def fmt(v):
    return f"{v:.1f} ms" if v is not None else "-"

OURS = "ours: ZTZoom{}Pixels triangle, 1 thread, buffer in and out"
MAGICK = "MagickCore {}: ConstituteImage + ResizeImage triangle + ExportImagePixels, {}"
PIL = "{} {}: frombytes + resize BILINEAR + tobytes, 1 thread"

print(f"\nFigures: median of {RUNS} single runs each, milliseconds per resize. "
      "A ratio above 1 means ours is faster.")
for name, channels, src, dst in CASES:
    kind = "BGRA" if channels == 4 else "BGR"
    ours_desc = OURS.format("Bgra" if channels == 4 else "")
    kit = medians.get(f"Ours/{name}")
    print(f"\n{name}:")
    if kit is None:
        print(f"  ours FAILED: {errors.get(f'Ours/{name}', 'no figure')}")
        continue
    print(f"  {ours_desc}: {fmt(kit)}")
    resize = medians.get(f"ImageResize/{name}")
    if resize is not None:
        print(f"  (ZTImageResize record to record, the same resampler: {fmt(resize)})")
    for threads, label in (("1thread", "1 thread"), ("allthreads", "all threads")):
        key = f"Magick/{name}_{threads}"
        desc = MAGICK.format(kind, label)
        if key in medians:
            m = medians[key]
            threads_busy = busy.get(key)
            if threads == "allthreads" and (threads_busy is None or threads_busy < 1.5):
                # MagickCore keeps some resizes (large shrinks) on one thread
                # whatever its limit: no all-threads figure to quote.
                print(f"  {desc}: stayed on one thread ({threads_busy or 0:.1f} threads busy); no ratio")
                continue
            note = f", {threads_busy:.1f} threads busy" if threads == "allthreads" else ""
            print(f"  {desc} ({fmt(m)}{note}) / {ours_desc} ({fmt(kit)}) = {m / kit:.2f}x")
        elif key in errors:
            print(f"  {desc}: FAILED ({errors[key]}); ours succeeded")
    if name in pillow:
        desc = PIL.format(pillow_note, "RGBA (alpha-weighted)" if channels == 4 else "RGB")
        p = pillow[name]
        print(f"  {desc} ({fmt(p)}) / {ours_desc} ({fmt(kit)}) = {p / kit:.2f}x")
EOF
