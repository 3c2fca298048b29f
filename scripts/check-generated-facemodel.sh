#!/usr/bin/env bash
# Fails when the committed face-model tables differ from what the generator
# writes now (someone edited the generated file, or the generator changed
# without regenerating).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$top/scripts/generate-facemodel.sh" "$tmp"
if ! diff -q "$tmp/JTPCFaceModelData.cpp" "$top/JTPlayerCore/facecore/model/generated/JTPCFaceModelData.cpp" >/dev/null; then
  echo "JTPlayerCore/facecore/model/generated/JTPCFaceModelData.cpp is out of date:" >&2
  echo "run scripts/generate-facemodel.sh and commit the result." >&2
  diff "$tmp/JTPCFaceModelData.cpp" "$top/JTPlayerCore/facecore/model/generated/JTPCFaceModelData.cpp" | head -20 >&2
  exit 1
fi
echo "face model tables: up to date"
