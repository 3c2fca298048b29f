#!/usr/bin/env bash
# Runs the object-stream fuzzer: builds the scene graph and the fuzz target
# with clang under libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in a tree of its own (build/fuzz), seeds it with documents our writer
# makes and the kept corpus, and fuzzes for ZT_FUZZ_SECONDS (60 unless told)
# with a memory limit, a per-input time limit and leak checks. An input that
# fails is left in build/fuzz/findings; keep it in tests/stream-fuzz/corpus
# once mended, so the replay test runs it from then on.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$top/build/fuzz
seconds=${ZT_FUZZ_SECONDS:-60}
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$dir" -j "${ZT_JOBS:-$(nproc)}" --target stream_fuzzer stream_fuzz_seeds
rm -rf "$dir/seeds" "$dir/work" "$dir/findings"
mkdir -p "$dir/seeds" "$dir/work" "$dir/findings"
"$dir/tests/stream-fuzz/stream_fuzz_seeds" "$dir/seeds"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$dir/tests/stream-fuzz/stream_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -detect_leaks=1 -max_len=65536 -print_final_stats=1 -artifact_prefix="$dir/findings/" \
  "$dir/work" "$dir/seeds" "$top/tests/stream-fuzz/corpus"
