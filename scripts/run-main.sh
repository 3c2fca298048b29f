#!/usr/bin/env bash
# Installs what is missing, builds the library and the example host, and
# renders a talking-head clip without a display: PNG frames, the soundtrack
# as a WAV and, with ffmpeg, an MP4 of both, into build/release/clip/ (the
# program says where). Arguments go to the example (--help lists them).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" "$top/build/release" -DCMAKE_BUILD_TYPE=Release
"$top/build/release/examples/talkinghead" "$@"
