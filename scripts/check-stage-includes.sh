#!/usr/bin/env bash
# Fails when a face-core stage includes a stage above it. Each stage is a
# folder of JTPlayerCore/facecore/ (its sub-folders, such as model/generated/,
# belong to it) and may include itself and the stages its line below names;
# a stage folder missing from the table fails too, so a new stage states its
# place when it lands. Includes are read from the code (comments ignored),
# in the form the core writes them: relative to JTPlayerCore/facecore/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
python3 - "$top" <<'PY'
import os, re, sys

top = sys.argv[1]
root = os.path.join(top, 'JTPlayerCore', 'facecore')
exts = ('.h', '.hpp', '.inl', '.c', '.cc', '.cpp')

# Bottom to top: the stages each stage may include besides itself.
BELOW = {
    'raster': [],
    'model': ['raster'],
    'setup': ['raster', 'model'],
    'morph': ['raster', 'model'],
    'fit': ['raster', 'model', 'setup', 'morph'],
    # Frame preparation: on the records so far. A stage that comes to need
    # another (morph reading the animation records, say) says so here.
    'anim': ['raster', 'model'],
    # The OpenGL drawing: above every stage that leaves something to draw.
    'gl': ['raster', 'model', 'setup', 'morph', 'fit', 'anim'],
    # Settings and queries reach what they set: the mesh point of fitting,
    # the records of the animation, the picking of the drawing.
    'settings': ['raster', 'model', 'setup', 'morph', 'fit', 'anim', 'gl'],
    # The steps of a frame's preparation: the tracks, and the mesh rebuilt by
    # fitting's build.
    'prepare': ['raster', 'model', 'setup', 'morph', 'fit', 'anim'],
    # The software frame path: draws what the OpenGL stage draws, beside it.
    'soft': ['raster', 'model', 'setup', 'morph', 'fit', 'anim'],
}

comment = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)
include = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)

def blank(m):
    return re.sub(r'[^\n]', ' ', m.group(0))

found = []
stages = sorted(d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d)))
for stage in stages:
    if stage not in BELOW:
        found.append((os.path.join(root, stage), 0,
                      f'stage {stage}/ has no line in the table of scripts/check-stage-includes.sh'))
        continue
    allowed = set(BELOW[stage]) | {stage}
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, stage)):
        dirnames.sort()
        for name in sorted(filenames):
            if not name.endswith(exts):
                continue
            path = os.path.join(dirpath, name)
            with open(path, encoding='utf-8', errors='replace') as f:
                code = comment.sub(blank, f.read())
            for m in include.finditer(code):
                target = m.group(1)
                # The file the include reaches: beside the includer first, as
                # the compiler looks, then from the face core's folder.
                reached = None
                for base in (dirpath, root):
                    candidate = os.path.normpath(os.path.join(base, target))
                    if os.path.isfile(candidate):
                        reached = candidate
                        break
                if reached is None or not reached.startswith(root + os.sep):
                    continue  # another subsystem's header or a system header
                first = os.path.relpath(reached, root).split(os.sep, 1)[0]
                if first in stages and first not in allowed:
                    line = code.count('\n', 0, m.start()) + 1
                    found.append((path, line, f'{stage}/ includes "{target}", a stage it may not include'))

if found:
    print('Face-core stage order broken (a stage includes only the stages below it):', file=sys.stderr)
    for path, line, what in found:
        where = os.path.relpath(path, top) + (f':{line}' if line else '')
        print(f'  {where}: {what}', file=sys.stderr)
    sys.exit(1)
print('face-core stages: every include points down (raster < model < {setup, morph, anim}; {setup, morph} < fit; {fit, anim} < {gl, prepare, soft}; gl < settings)')
PY
