#!/usr/bin/env bash
# Fails when the committed face-model tables differ from what the generator
# writes now (someone edited the generated file, or the generator changed
# without regenerating).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$top/scripts/generate-facemodel.sh" "$tmp"
status=0
for name in JTPCFaceModelData.cpp JTPCLandmarks.h; do
  committed="$top/JTPlayerCore/facecore/model/generated/$name"
  if ! diff -q "$tmp/$name" "$committed" >/dev/null 2>&1; then
    echo "JTPlayerCore/facecore/model/generated/$name is out of date:" >&2
    echo "run scripts/generate-facemodel.sh and commit the result." >&2
    diff "$tmp/$name" "$committed" | head -20 >&2 || true
    status=1
  fi
done
[ "$status" -eq 0 ] || exit 1
echo "face model tables: up to date"
