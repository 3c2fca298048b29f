#!/usr/bin/env bash
# Runs every fuzz harness listed in tests/fuzz-harnesses.txt: builds the
# fuzzers and their seed tools with clang under libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer in a tree of their own (build/fuzz), writes
# each harness's seeds with our own writers, then fuzzes all harnesses at
# once (each is single-threaded), each for ZT_FUZZ_SECONDS (60 unless told)
# with a memory limit, a per-input time limit and leak checks, from its
# seeds and its kept corpus. ZT_FUZZ_ONLY=<name> runs that harness alone.
# An input that fails is left in build/fuzz/<name>/findings; once mended,
# keep it in the harness's corpus folder, so its replay test runs it from
# then on. Fails when any harness fails, naming it and its inputs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$top/build/fuzz
seconds=${ZT_FUZZ_SECONDS:-60}
only=${ZT_FUZZ_ONLY:-}
rss_mb=${ZT_FUZZ_RSS_MB:-2048}
per_input=${ZT_FUZZ_INPUT_SECONDS:-10}

names=() fuzzers=() seeders=() corpora=() lengths=()
while read -r name fuzzer seeds corpus max_len rest; do
  case "$name" in '' | '#'*) continue ;; esac
  if [ -z "$max_len" ] || [ -n "$rest" ]; then
    echo "fuzz-harnesses.txt: a line needs five fields: $name $fuzzer $seeds $corpus $max_len $rest" >&2
    exit 2
  fi
  [ -n "$only" ] && [ "$name" != "$only" ] && continue
  names+=("$name") fuzzers+=("$fuzzer") seeders+=("$seeds") corpora+=("$corpus") lengths+=("$max_len")
done <"$top/tests/fuzz-harnesses.txt"
if [ ${#names[@]} -eq 0 ]; then
  echo "no fuzz harness named '$only'" >&2
  exit 2
fi

targets=()
for i in "${!names[@]}"; do
  targets+=("${fuzzers[$i]}")
  [ "${seeders[$i]}" != - ] && targets+=("${seeders[$i]}")
done
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$dir" -j "${ZT_JOBS:-$(nproc)}" --target "${targets[@]}"

# The binary a target made, wherever its folder put it.
binary() {
  local found
  found=$(find "$dir" -type f -name "$1" -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1)
  [ -n "$found" ] || { echo "no binary for target $1 in $dir" >&2; exit 2; }
  echo "$found"
}

# Every harness's seeds first, so that a failing writer starts no fuzzer.
for i in "${!names[@]}"; do
  out=$dir/${names[$i]}
  rm -rf "$out"
  mkdir -p "$out/seeds" "$out/work" "$out/findings"
  if [ "${seeders[$i]}" != - ]; then
    seeder=$(binary "${seeders[$i]}")
    "$seeder" "$out/seeds"
  fi
done

pids=()
# Fuzzers still running when the script ends early are stopped.
stop_fuzzers() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_fuzzers EXIT
for i in "${!names[@]}"; do
  name=${names[$i]}
  out=$dir/$name
  fuzzer=$(binary "${fuzzers[$i]}")
  inputs=("$out/work" "$out/seeds")
  [ "${corpora[$i]}" != - ] && inputs+=("$top/${corpora[$i]}")
  echo "fuzzing $name for $seconds s ($(find "${inputs[@]}" -type f | wc -l) starting inputs)"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$fuzzer" -max_total_time="$seconds" -rss_limit_mb="$rss_mb" -timeout="$per_input" \
    -detect_leaks=1 -max_len="${lengths[$i]}" -print_final_stats=1 -artifact_prefix="$out/findings/" \
    "${inputs[@]}" >"$out/log" 2>&1 &
  pids+=($!)
done

failed=()
for i in "${!names[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    echo "$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/$name/log" | grep -o '[0-9]*$' || echo '?') inputs run, no failure"
  else
    failed+=("$name")
  fi
done
for name in "${failed[@]}"; do
  echo "=== fuzz harness $name FAILED; its log ends:" >&2
  tail -n 60 "$dir/$name/log" >&2
  echo "=== the inputs it left:" >&2
  find "$dir/$name/findings" -type f >&2
done
pids=()
[ ${#failed[@]} -eq 0 ]
