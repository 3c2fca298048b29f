#!/usr/bin/env bash
# Runs the image fuzzers side by side: image files by format code, HDR, the
# zoom kit's BMP reader and the bitmap bridges (tests/image-fuzz). Builds
# them with clang under libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in the fuzz tree (build/fuzz), seeds each with
# files our writers make and its kept corpus, and fuzzes every one for
# ZT_FUZZ_SECONDS (60 unless told) with memory, allocation and per-input
# time limits and leak checks; fails when any of them fails. An input that
# fails is left in build/fuzz/image/<target>/findings; keep it in
# tests/image-fuzz/corpus/<target> once mended, so the replay test runs it
# from then on (one that crashes inside MagickCore itself goes to
# tests/image-fuzz/magickcore-crashes instead, see the README there).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$top/build/fuzz
out=$dir/image
seconds=${ZT_FUZZ_SECONDS:-60}
targets=(image:image_fuzzer hdr:hdr_fuzzer zoom-bmp:zoom_bmp_fuzzer bridge:image_bridge_fuzzer)
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$dir" -j "${ZT_JOBS:-$(nproc)}" --target image_fuzz_seeds "${targets[@]#*:}"
rm -rf "$out"
mkdir -p "$out/seeds"
"$dir/tests/image-fuzz/image_fuzz_seeds" "$out/seeds"
pids=()
for target in "${targets[@]}"; do
  name=${target%%:*}
  mkdir -p "$out/$name/work" "$out/$name/findings"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$dir/tests/image-fuzz/${target#*:}" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -timeout=10 -detect_leaks=1 -max_len=65536 -print_final_stats=1 -artifact_prefix="$out/$name/findings/" \
    "$out/$name/work" "$out/seeds/$name" "$top/tests/image-fuzz/corpus/$name" >"$out/$name/log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  name=${targets[$i]%%:*}
  if wait "${pids[$i]}"; then
    echo "image fuzz $name: $(grep -E '^stat::number_of_executed_units' "$out/$name/log" | tr -dc 0-9) inputs, no failure"
  else
    failed=1
    echo "image fuzz $name FAILED (log: $out/$name/log, input: $out/$name/findings):"
    tail -n 60 "$out/$name/log"
  fi
done
exit "$failed"
