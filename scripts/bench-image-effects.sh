#!/usr/bin/env bash
# The image library's effects and codecs on a 1920 x 1080 picture, each peer
# in the same run on the same pixels: ours and MagickCore (one thread, as the
# library runs it) from bench_imageeffects, and Pillow when Debian's
# python3-pil is installed. Each figure is the median of N single runs; a
# ratio above 1 means ours is faster.
#
# What each side does per run: ours record in, record out; MagickCore
# ConstituteImage, the operation, ExportImagePixels; Pillow frombytes, the
# operation, tobytes. Codec round trips encode then decode back to bytes.
# Usage: scripts/bench-image-effects.sh [runs per figure, default 9]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-9}
"$top/scripts/build.sh" "$top/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$top/build/release/bench/bench_imageeffects" --benchmark_repetitions="$runs" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json >/dev/null

python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" - "$json" "$runs" <<'PY'
import io, json, statistics, sys, time

RUNS = int(sys.argv[2])
W, H = 1920, 1080
medians = {}
with open(sys.argv[1]) as f:
    for b in json.load(f)["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median":
            medians[b["run_name"].split("/iterations:")[0]] = b["real_time"]

def pattern(channels, seed=0):
    # The pixels bench/imageeffects.cpp uses (in B, G, R(, A) order there;
    # the channel order does not change the work).
    try:
        import numpy as np
        x = np.arange(W, dtype=np.int64)[None, :]
        y = np.arange(H, dtype=np.int64)[:, None]
        planes = [((7 * (c + 1) * x + 5 * (c + 2) * y + ((x * y) >> 4)) + seed) & 255 for c in range(channels)]
        return np.stack(planes, axis=-1).astype(np.uint8).tobytes()
    except ImportError:
        out = bytearray(W * H * channels)
        for yy in range(H):
            base = yy * W * channels
            for c in range(channels):
                k = 5 * (c + 2) * yy + seed
                out[base + c:base + W * channels:channels] = bytes(
                    (7 * (c + 1) * xx + k + ((xx * yy) >> 4)) & 255 for xx in range(W))
        return bytes(out)

pillow = {}
try:
    from PIL import Image, ImageFilter, ImageOps, __version__ as pil_version
    rgb = pattern(3)
    rgba, rgba2 = pattern(4), pattern(4, 91)
    kernel = ImageFilter.Kernel((3, 3), [0, -1, 0, -1, 15, -1, 0, -1, 0], scale=11)
    def codec(fmt, **kw):
        def run():
            buf = io.BytesIO()
            Image.frombytes("RGB", (W, H), rgb).save(buf, fmt, **kw)
            Image.open(io.BytesIO(buf.getvalue())).convert("RGB").tobytes()
        return run
    cases = {
        "Blend": lambda: Image.alpha_composite(Image.frombytes("RGBA", (W, H), rgba),
                                               Image.frombytes("RGBA", (W, H), rgba2)).tobytes(),
        "Sharpen": lambda: Image.frombytes("RGB", (W, H), rgb).filter(kernel).tobytes(),
        "AutoLevels": lambda: ImageOps.autocontrast(Image.frombytes("RGB", (W, H), rgb), cutoff=1).tobytes(),
        "BoxBlur1": lambda: Image.frombytes("RGB", (W, H), rgb).filter(ImageFilter.BoxBlur(1)).tobytes(),
        "BoxBlur20": lambda: Image.frombytes("RGB", (W, H), rgb).filter(ImageFilter.BoxBlur(20)).tobytes(),
        "Codec/png": codec("PNG"),
        "Codec/jpeg": codec("JPEG", quality=90),
        "Codec/bmp": codec("BMP"),
    }
    for name, run in cases.items():
        times = []
        for _ in range(RUNS):
            t = time.perf_counter()
            run()
            times.append((time.perf_counter() - t) * 1000.0)
        pillow[name] = statistics.median(times)
    print(f"Pillow {pil_version} measured beside (one thread).")
except ImportError as e:
    print(f"Pillow lines left out ({e})")

ROWS = [
    ("Blend", "blend over, BGRA 1920x1080 (Magick CompositeImage Over; Pillow alpha_composite)"),
    ("Sharpen", "sharpen 0-1 0/-1 15 -1/0 -1 0 over 11, BGR (ConvolveImage; ImageFilter.Kernel)"),
    ("AutoLevels", "auto levels 1% (ContrastStretchImage; ImageOps.autocontrast)"),
    ("Hsl", "HSL hue shift (ModulateImage)"),
    ("BoxBlur1", "box blur r 1 (Pillow BoxBlur)"),
    ("BoxBlur20", "box blur r 20 (Pillow BoxBlur)"),
    ("Hdr", "HDR 2048x1024 float round trip (MagickCore's HDR coder)"),
    ("Codec/png", "PNG round trip, BGR (PNG24)"),
    ("Codec/jpeg", "JPEG round trip quality 90"),
    ("Codec/bmp", "BMP round trip (classic BMP)"),
]
print(f"\nMedian of {RUNS} single runs, milliseconds; ratio = peer / ours (above 1: ours faster).")
for key, what in ROWS:
    ours = medians.get(f"Ours{key}") or medians.get(f"Ours{key.replace('Codec/', 'Codec/')}")
    if key.startswith("Codec/"):
        ours = medians.get(f"OursCodec/{key[6:]}")
        magick = medians.get(f"MagickCodec/{key[6:]}")
    else:
        magick = medians.get(f"Magick{key}")
    line = f"{what}:\n  ours {ours:.1f}"
    if magick is not None:
        line += f" | MagickCore {magick:.1f} (x{magick / ours:.2f})"
    if key in pillow:
        line += f" | Pillow {pillow[key]:.1f} (x{pillow[key] / ours:.2f})"
    print(line)
PY
