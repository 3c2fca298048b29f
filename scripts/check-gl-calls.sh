#!/usr/bin/env bash
# Fails when code of JTPlayerCore outside JTPlayerCore/facecore/gl/ calls
# OpenGL, GLU or OSMesa or includes a GL header: everything but the OpenGL
# stage must stay buildable and testable without a GL context. Comments and
# string literals are ignored.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
python3 - "$top" <<'PY'
import os, re, sys

top = sys.argv[1]
root = os.path.join(top, 'JTPlayerCore')
allowed = os.path.join(root, 'facecore', 'gl') + os.sep
exts = ('.h', '.hpp', '.inl', '.c', '.cc', '.cpp')

# Comments and string/char literals, blanked but keeping line breaks so the
# reported line numbers stay right.
lexeme = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
call = re.compile(r'\b(?:glu?[A-Z][A-Za-z0-9_]*|OSMesa[A-Z][A-Za-z0-9_]*)\s*\(')
include = re.compile(r'^\s*#\s*include\s*[<"](?:GL|EGL)/', re.M)

def is_literal(text):
    return text.startswith('"') or text.startswith("'")

def blank(m):
    text = m.group(0)
    if is_literal(text):
        return text[0] + ' ' * (len(text) - 2) + text[-1]
    return re.sub(r'[^\n]', ' ', text)

def blank_comments(m):
    return m.group(0) if is_literal(m.group(0)) else blank(m)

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
            raw = f.read()
        code = lexeme.sub(blank, raw)
        # An include names its header in a literal: look for those in the
        # text with only the comments blanked.
        for m in include.finditer(lexeme.sub(blank_comments, raw)):
            found.append((path, raw.count('\n', 0, m.start()) + 1, m.group(0).strip()))
        for m in call.finditer(code):
            found.append((path, code.count('\n', 0, m.start()) + 1, m.group(0)))

if found:
    print('OpenGL outside JTPlayerCore/facecore/gl/ (move it into the gl stage):', file=sys.stderr)
    for path, line, what in found:
        print(f'  {os.path.relpath(path, top)}:{line}: {what}', file=sys.stderr)
    sys.exit(1)
print('OpenGL calls: none outside JTPlayerCore/facecore/gl/')
PY
