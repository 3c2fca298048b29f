#!/usr/bin/env bash
# Installs a built tree into a fresh prefix and proves the package from
# there alone: exactly the library, its public headers, the CMake package
# and the pkg-config module are installed; each header compiles by itself
# with no MagickCore, TBB, ALSA or Mesa header behind it; the library exports
# exactly the allow-list and defines every function the headers declare; and
# a small host (tests/package/consumer) built once with find_package and once
# from pkg-config's flags draws a frame and saves its soundtrack.
# Usage: scripts/package-check.sh [build-dir]   (default build/release, built)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
start=$SECONDS
tmp=$(mktemp -d "${TMPDIR:-/tmp}/jtplayer-package.XXXXXX")
[ -n "${ZT_PACKAGE_KEEP:-}" ] || trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
inc=$prefix/include/JTPlayer
fail() { echo "package-check: $*" >&2; exit 1; }
step() { echo "package-check: $*"; }

step "installing $build into a fresh prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -f "$build/install_manifest.txt" ] || fail "no install manifest"
(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) > "$tmp/installed.txt"
sed "s|^$prefix/||" "$build/install_manifest.txt" | sort > "$tmp/manifest.txt"
diff -u "$tmp/manifest.txt" "$tmp/installed.txt" || fail "the prefix holds other files than the manifest"

# Everything but the headers, by name.
cat > "$tmp/expected-other.txt" <<'LIST'
lib/cmake/JTPlayer/JTPlayerConfig.cmake
lib/cmake/JTPlayer/JTPlayerConfigVersion.cmake
lib/cmake/JTPlayer/JTPlayerTargets-CONFIG.cmake
lib/cmake/JTPlayer/JTPlayerTargets.cmake
lib/libJTPlayer.so
lib/libJTPlayer.so.0
lib/libJTPlayer.so.0.1.0
lib/pkgconfig/JTPlayer.pc
LIST
grep -v '^include/JTPlayer/' "$tmp/installed.txt" | sed 's|JTPlayerTargets-[a-z]*\.cmake$|JTPlayerTargets-CONFIG.cmake|' \
  | diff -u "$tmp/expected-other.txt" - \
  || fail "the prefix holds other files than the library, the CMake package and the pkg-config module"
[ "$(readlink "$prefix/lib/libJTPlayer.so")" = libJTPlayer.so.0 ] || fail "libJTPlayer.so does not link to libJTPlayer.so.0"
[ "$(readlink "$prefix/lib/libJTPlayer.so.0")" = libJTPlayer.so.0.1.0 ] || fail "libJTPlayer.so.0 does not link to libJTPlayer.so.0.1.0"
readelf -d "$prefix/lib/libJTPlayer.so.0.1.0" | grep -q 'Library soname: \[libJTPlayer.so.0\]' || fail "the SONAME is not libJTPlayer.so.0"
if readelf -d "$prefix/lib/libJTPlayer.so.0.1.0" | grep -E 'R(UN)?PATH'; then
  fail "the installed library keeps a search path (above)"
fi

# The headers: exactly the include closure of what a host includes.
roots=(JTPlayerObject.h MemBuffer.h ZTImageFile.h ZTImageResize.h ZTProgress.h ZTVector3.h anim/JTPCAnimRecords.h)
printf '#include <%s>\n' "${roots[@]}" > "$tmp/roots.cpp"
g++ -std=c++20 -I"$inc" -MM -MT x "$tmp/roots.cpp" | tr ' \\' '\n\n' | grep "^$inc/" | sed "s|^$prefix/||" | sort -u > "$tmp/closure.txt"
grep '^include/JTPlayer/' "$tmp/installed.txt" | diff -u "$tmp/closure.txt" - \
  || fail "the installed headers are not the include closure of the public headers"
step "$(wc -l < "$tmp/closure.txt") public headers, each compiled alone"
private='/(GL|tbb|oneapi|alsa|ImageMagick[^/]*|MagickCore|MagickWand)/'
for h in $(sed "s|^include/JTPlayer/||" "$tmp/closure.txt"); do
  echo "#include <$h>" > "$tmp/one.cpp"
  g++ -std=c++20 -Wall -Wextra -Werror -I"$inc" -fsyntax-only "$tmp/one.cpp" || fail "$h does not compile alone"
  if g++ -std=c++20 -I"$inc" -M "$tmp/one.cpp" | tr ' \\' '\n\n' | grep -E "$private"; then
    fail "$h reaches a header of a private dependency (above)"
  fi
done

step "exports and public declarations"
python3 "$top/tests/player/osmesa-host/check_exports.py" "$prefix/lib/libJTPlayer.so.0.1.0"
python3 "$top/tests/package/reference_declarations.py" "$inc" "$tmp/references.cpp"
g++ -std=c++20 -O0 -w -fno-access-control -I"$inc" "$tmp/references.cpp" -o "$tmp/references" \
    -L"$prefix/lib" -lJTPlayer -Wl,-rpath,"$prefix/lib" || fail "a public declaration has no definition in the library"

step "the face picture and points of the example's tool"
"$build/examples/write-synthetic-face" "$tmp/face.png" "$tmp/face.points" 640 480

step "consumer with find_package(JTPlayer CONFIG)"
# The version file takes requests of the same major version only.
if cmake -S "$top/tests/package/consumer" -B "$tmp/consumer-v1" -DJTPLAYER_WANTED_VERSION=1.0 \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null 2>&1; then
  fail "find_package(JTPlayer 1.0) accepted version 0.1.0"
fi
cmake -S "$top/tests/package/consumer" -B "$tmp/consumer-cmake" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
cmake --build "$tmp/consumer-cmake" >/dev/null
consumers=("$tmp/consumer-cmake/jtplayer-consumer")

step "consumer with pkg-config --cflags --libs JTPlayer"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
pc_flags=$(pkg-config --cflags --libs JTPlayer)
# A host of the shared library is handed the library alone; its own
# dependencies show only in a static link's flags.
for flag in $pc_flags; do
  case $flag in
    -I"$prefix"/include/JTPlayer | -I"$prefix"/lib/pkgconfig/../../include/JTPlayer) ;;
    -L"$prefix"/lib | -L"$prefix"/lib/pkgconfig/../../lib | -lJTPlayer) ;;
    *) fail "pkg-config hands a host $flag" ;;
  esac
done
pkg-config --libs --static JTPlayer | grep -q -- -ltbb || fail "the private dependencies are not in Libs.private"
pc_libdir=$(realpath "$(pkg-config --variable=libdir JTPlayer)")
mkdir -p "$tmp/consumer-pc"
# OSMesa ahead of the library here, the other order in the CMake build.
# shellcheck disable=SC2086
g++ -std=c++20 -O2 -Wall -Wextra "$top/tests/package/consumer/consumer.cpp" -o "$tmp/consumer-pc/jtplayer-consumer" \
    $(pkg-config --cflags --libs osmesa) $pc_flags -Wl,-rpath,"$pc_libdir"
consumers+=("$tmp/consumer-pc/jtplayer-consumer")

for bin in "${consumers[@]}"; do
  readelf -d "$bin" | grep -q 'Shared library: \[libJTPlayer.so.0\]' || fail "$bin does not need libJTPlayer.so.0"
  ldd "$bin" | grep -q "libJTPlayer.so.0 => $prefix/lib/libJTPlayer.so.0" || fail "$bin does not load the installed library"
  work=$(dirname "$bin")/work
  mkdir -p "$work"
  GALLIUM_DRIVER=llvmpipe "$bin" "$tmp/face.png" "$tmp/face.points" "$work" || fail "$bin failed"
done
python3 "$top/tests/player/osmesa-host/check_exports.py" "$prefix/lib/libJTPlayer.so.0.1.0" "${consumers[@]}"
step "done in $((SECONDS - start)) s"
