#!/usr/bin/env bash
# Installs what is missing, runs the source checks (generated tables, no
# OpenGL outside the face core's gl stage, face-core stages including only
# the stages below them, no parallel call outside the scheduler helpers,
# every subsystem source compiled),
# builds and runs every test: the normal build, a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, a build under
# ThreadSanitizer of the tests where threads meet, and the 32-bit layout
# check.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
for gen in "$top"/scripts/check-generated-*.sh; do
  [ -e "$gen" ] && bash "$gen"
done
bash "$top/scripts/check-gl-calls.sh"
bash "$top/scripts/check-stage-includes.sh"
bash "$top/scripts/check-parallel-calls.sh"
jobs=${ZT_JOBS:-$(nproc)}
# Each job's wall time, printed at the end.
times=()
started=0  # the shell counts SECONDS from its start
done_with() {
  times+=("$(printf '%5d s  %s' $((SECONDS - started)) "$1")")
  started=$SECONDS
}
done_with "dependencies and source checks"

"$top/scripts/build.sh" "$top/build/release" -DCMAKE_BUILD_TYPE=Release
bash "$top/scripts/check-subsystem-sources.sh" "$top/build/release"
ctest --test-dir "$top/build/release" --output-on-failure -j "$jobs"
done_with "release build and tests"

"$top/scripts/build.sh" "$top/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$top/build/sanitize" --output-on-failure -j "$jobs"
done_with "AddressSanitizer/UndefinedBehaviorSanitizer build and tests (leak suite included)"

# ThreadSanitizer: only the tests where threads meet (the per-index helper,
# the characters prepared and morphed in parallel, the parallel world update,
# the mixer's gains, the wave-out device's threads, the sound view's callback
# and drain threads and the player's teardown and its parallel frame beside
# them, shared references, pooled-memory locks, comic slots and the random
# seed across threads, with a canary race the build must report), in a tree
# of their own; every parallel call there runs on plain threads (the check
# above keeps them in the helpers). Its runtime needs the address space laid
# out without randomisation.
tsan_targets=(platform_tests corvantic_tests scene_tests scene_tsan_canary sound_tests player_tests example_tests
              support_tests facecore_comic_tests)
tsan_tests='^(ParallelFor\.|ParallelPrepare\.|ParallelMorph\.FourCharacters|WorldUpdateParallel\.|TsanCanary\.|WaveformMixerThreads\.|WaveformView\.|WaveformViewThreads\.|PlayerAudioThreads\.|PlayerParallelFrame\.|ExampleFrameWriter\.'
tsan_tests+='|VirtualWaveOut\.|WaveOutSteadyClock\.|WaveOutDeviceList\.|PointerTest\.(SixteenThreads|LastReleaseFromAnotherThread)'
tsan_tests+='|MMF\.LocksFromSeveralThreads|CriticalSection\.|ScalarMaths\.SeedingRestartsTheSequence|ComicSlots\.CharactersShareHostRecords'
tsan_tests+='|PerfMonSources\.ABusyThread)'
cmake -S "$top" -B "$top/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_TSAN=ON -DZT_BUILD_BENCH=OFF >/dev/null
cmake --build "$top/build/tsan" -j "$jobs" --target "${tsan_targets[@]}"
TSAN_OPTIONS=halt_on_error=1 setarch "$(uname -m)" -R \
  ctest --test-dir "$top/build/tsan" --output-on-failure -j "$jobs" -R "$tsan_tests" --no-tests=error
done_with "ThreadSanitizer build and tests"

# Every outside format under libFuzzer (clang, its own tree), 60 s.
"$top/scripts/fuzz.sh"
done_with "fuzzing (clang build and every harness side by side)"

"$top/scripts/package-check.sh" "$top/build/release"
done_with "install into a fresh prefix and both consumers"
"$top/scripts/layout-check.sh"
done_with "32-bit layout check"
printf '%s\n' "${times[@]}"
