#!/usr/bin/env bash
# Fails when code of JTPlayerCore outside JTPlayerCore/facecore/gl/ calls
# OpenGL, GLU or OSMesa or includes a GL header: everything but the OpenGL
# stage must stay buildable and testable without a GL context. Comments and
# string literals are ignored.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
PYTHONPATH="$top/scripts${PYTHONPATH:+:$PYTHONPATH}" python3 - "$top" <<'PY'
import os, re, sys

from source_scan import find

top = sys.argv[1]
root = os.path.join(top, 'JTPlayerCore')
allowed = os.path.join(root, 'facecore', 'gl') + os.sep
exts = ('.h', '.hpp', '.inl', '.c', '.cc', '.cpp')

call = re.compile(r'\b(?:glu?[A-Z][A-Za-z0-9_]*|OSMesa[A-Z][A-Za-z0-9_]*)\s*\(')
include = re.compile(r'^\s*#\s*include\s*[<"](?:GL|EGL)/', re.M)

found = []
for dirpath, dirnames, filenames in os.walk(root):
    dirnames.sort()
    if (dirpath + os.sep).startswith(allowed):
        dirnames[:] = []
        continue
    for name in sorted(filenames):
        if not name.endswith(exts):
            continue
        path = os.path.join(dirpath, name)
        with open(path, encoding='utf-8', errors='replace') as f:
            found += [(path, line, what) for line, what in find(f.read(), include, call)]

if found:
    print('OpenGL outside JTPlayerCore/facecore/gl/ (move it into the gl stage):', file=sys.stderr)
    for path, line, what in found:
        print(f'  {os.path.relpath(path, top)}:{line}: {what}', file=sys.stderr)
    sys.exit(1)
print('OpenGL calls: none outside JTPlayerCore/facecore/gl/')
PY
