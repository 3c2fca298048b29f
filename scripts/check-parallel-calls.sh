#!/usr/bin/env bash
# Fails when code outside the scheduler helpers (platform/ZTParallel.*) hands
# work to TBB itself: a tbb::parallel_* loop, a task group, a flow graph, a
# task arena (its execute/enqueue), an isolate, or an include of the headers
# that bring them. Every parallel call goes through the helpers, whose
# plain-thread form is what the ThreadSanitizer tree runs: Debian's libtbb is
# not instrumented, so work it ran would hide every race in it. Settings
# that run no work (tbb::global_control) stay allowed. Comments and string
# literals are ignored. Usage: check-parallel-calls.sh [tree], the
# repository by default.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
PYTHONPATH="$top/scripts${PYTHONPATH:+:$PYTHONPATH}" python3 - "${1:-$top}" <<'PY'
import os, re, sys

from source_scan import find

top = os.path.abspath(sys.argv[1])
helpers = {os.path.join('platform', 'ZTParallel.cpp'), os.path.join('platform', 'ZTParallel.h')}
skip = {'build', '.git'}
exts = ('.h', '.hpp', '.inl', '.c', '.cc', '.cpp', '.cxx')

tbb = r'(?:\boneapi::)?\btbb::'
calls = re.compile(
    tbb + r'(?:parallel_\w+|task_group\b|task_arena\b|this_task_arena::isolate\b|flow::\w+)'
    r'|\busing\s+namespace\s+(?:oneapi::)?tbb\b')
headers = re.compile(
    r'^\s*#\s*include\s*[<"](?:oneapi/)?tbb/'
    r'(?:parallel_\w+|task_group|task_arena|flow_graph|tbb|task)\.h[>"]', re.M)

found = []
for dirpath, dirnames, filenames in os.walk(top):
    dirnames[:] = sorted(d for d in dirnames if d not in skip and not d.startswith('build'))
    for name in sorted(filenames):
        if not name.endswith(exts):
            continue
        path = os.path.join(dirpath, name)
        rel = os.path.relpath(path, top)
        if rel in helpers:
            continue
        with open(path, encoding='utf-8', errors='replace') as f:
            found += [(rel, line, what) for line, what in find(f.read(), headers, calls)]

if found:
    print('Parallel work handed to TBB outside platform/ZTParallel.* (call the helpers there):', file=sys.stderr)
    for rel, line, what in sorted(found):
        print(f'  {rel}:{line}: {what}', file=sys.stderr)
    sys.exit(1)
print('Parallel calls: none outside platform/ZTParallel.*')
PY
