#!/usr/bin/env python3
"""Generates the built-in face model's C++ tables.

Usage: generate.py <output folder>   (writes JTPCFaceModelData.cpp and
JTPCLandmarks.h there)

Deterministic: the same sources give the same bytes. Before writing it runs
its own checks (curve fixed point, construction rows, no fold under any
target, viseme, the open jaw or the head turned) and fails if one fails.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import build  # noqa: E402
import check  # noqa: E402
import emit  # noqa: E402
import landmarks  # noqa: E402


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    model = build.build()
    errors = check.run_all(model) + landmarks.check(model)
    if errors:
        for e in errors:
            print('face model check failed:', e, file=sys.stderr)
        return 1
    os.makedirs(argv[1], exist_ok=True)
    path = os.path.join(argv[1], 'JTPCFaceModelData.cpp')
    with open(path, 'w', newline='\n') as f:
        f.write(emit.emit(model))
    with open(os.path.join(argv[1], 'JTPCLandmarks.h'), 'w', newline='\n') as f:
        f.write(landmarks.emit())
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
