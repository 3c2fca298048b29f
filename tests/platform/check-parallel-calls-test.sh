#!/usr/bin/env bash
# The parallel-call check on a tree of its own: each way of handing work to
# TBB outside the helpers is listed with its line, what only looks like one
# (a comment, a literal, the task-group context, global_control, our own
# ParallelFor) is not, and the helpers themselves may do all of it.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/platform" "$tree/lib" "$tree/build/x"
cat > "$tree/lib/Direct.cpp" <<'CPP'
#include <tbb/parallel_for.h>
#include <tbb/global_control.h>
#include <oneapi/tbb/task_group.h>
// tbb::parallel_for in a comment
/* tbb::task_arena arena; */
const char* text = "tbb::parallel_invoke";
void F(tbb::task_group_context& c, tbb::global_control* g);
void G() { ZT::platform::ParallelFor(2, body); }
void H() { tbb::parallel_for(tbb::blocked_range<int>(0, 8, 1), body); }
void I() { tbb::task_group group; group.run(body); }
void J(oneapi::tbb::task_arena& a) { a.execute(body); }
using namespace tbb;
void K() { tbb::this_task_arena::isolate(body); }
CPP
cp "$tree/lib/Direct.cpp" "$tree/platform/ZTParallel.cpp"
cp "$tree/lib/Direct.cpp" "$tree/build/x/Generated.cpp"
if out=$(bash "$check" "$tree" 2>&1); then
    echo "the check passed a tree with direct calls"; exit 1
fi
expected='Parallel work handed to TBB outside platform/ZTParallel.* (call the helpers there):
  lib/Direct.cpp:1: #include <tbb/parallel_for.h>
  lib/Direct.cpp:3: #include <oneapi/tbb/task_group.h>
  lib/Direct.cpp:9: tbb::parallel_for
  lib/Direct.cpp:10: tbb::task_group
  lib/Direct.cpp:11: oneapi::tbb::task_arena
  lib/Direct.cpp:12: using namespace tbb
  lib/Direct.cpp:13: tbb::this_task_arena::isolate'
if [ "$out" != "$expected" ]; then
    printf 'unexpected report:\n%s\n' "$out"; exit 1
fi
rm "$tree/lib/Direct.cpp"
bash "$check" "$tree" >/dev/null || { echo "the check failed a tree whose only calls are in the helpers"; exit 1; }
echo ok
