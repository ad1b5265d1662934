#!/usr/bin/env bash
# Writes a PNG of every page of the main window (content and menu stacks) for
# review, rendered off screen in a private network namespace, with -cal and
# -debug and connected to an emulated first-generation unit by USB.
#   tools/pageshots.sh [output dir] [WIDTHxHEIGHT] [language index]
# Defaults: build/pageshots, the form's size 1420x1221, 0 (English; 1 Dutch).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build/pageshots}")
size=${2:-1420x1221}
language=${3:-0}
if [ ! -f "$root/build/build.ninja" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja
fi
cmake --build "$root/build" --target orvik-pageshots
mkdir -p "$out"
cd "$out"
QT_QPA_PLATFORM=offscreen exec "$root/tools/netns.sh" "$root/build/tools/pageshots/orvik-pageshots" "$out" "$size" "$language"
