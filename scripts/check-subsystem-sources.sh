#!/usr/bin/env bash
# Fails when a .cpp under a subsystem folder (sub-folders included) is not a
# source of that folder's target, or of the target of a sub-folder that is a
# subsystem of its own, so it would silently not be compiled.
# Usage: scripts/check-subsystem-sources.sh <configured build folder>
# The build writes the lists it compares against to
# <build>/zt-subsystem-sources/<target>.txt: the folder, then one source a line.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: check-subsystem-sources.sh <build folder>}
lists=("$build"/zt-subsystem-sources/*.txt)
if [ ! -e "${lists[0]}" ]; then
  echo "no source lists in $build/zt-subsystem-sources: configure the build first" >&2
  exit 1
fi
status=0
# What the targets compile, as absolute paths: a sub-folder's own target
# compiles what its parent folder's target leaves out.
compiled=$(for list in "${lists[@]}"; do
  folder=$(head -n 1 "$list")
  tail -n +2 "$list" | while IFS= read -r src; do
    [ -n "$src" ] || continue
    case $src in /*) ;; *) src="$folder/$src" ;; esac
    realpath -m "$src"
  done
done | sort -u)
for list in "${lists[@]}"; do
  target=$(basename "$list" .txt)
  folder=$(head -n 1 "$list")
  [ -d "$folder" ] || continue
  # What the folder holds: tracked files and new ones not yet added.
  present=$(git -C "$folder" ls-files --cached --others --exclude-standard -- '*.cpp' |
    while IFS= read -r f; do
      if [ -e "$folder/$f" ]; then realpath -m "$folder/$f"; fi
    done | sort -u)
  missing=$(comm -23 <(printf '%s\n' "$present" | sed '/^$/d') <(printf '%s\n' "$compiled" | sed '/^$/d'))
  if [ -n "$missing" ]; then
    echo "$target does not compile these sources of ${folder#"$top"/}:" >&2
    printf '%s\n' "$missing" | sed "s|^$top/|  |" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "subsystem sources: every .cpp is in its target"
exit $status
