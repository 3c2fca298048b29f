#!/usr/bin/env bash
# Regenerates the built-in face model's C++ tables from tools/facemodel/.
# Usage: scripts/generate-facemodel.sh [output folder]
# (default: JTPlayerCore/facecore/model/generated, the committed copy).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/JTPlayerCore/facecore/model/generated}
python3 "$top/tools/facemodel/generate.py" "$out"
