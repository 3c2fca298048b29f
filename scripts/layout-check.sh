#!/usr/bin/env bash
# Compiles the record layout asserts as a 32-bit build, where the byte
# offsets are those hosts and stored files see.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
includes=()
for d in inc/ZTQuon inc/ZTTirakSounder platform support image JTPlayerCore/facecore \
         JTPlayerCore/CorvanticAPI ZTTirak2/inc sound JTPlayerObject; do
  [ -d "$top/$d" ] && includes+=("-I$top/$d")
done
for f in "$top"/tests/layout/*.cpp; do
  g++ -m32 -std=c++20 -fsyntax-only -Wall -Wextra "${includes[@]}" "$f"
done
echo "layout check (-m32): passed"
