#!/usr/bin/env bash
# Writes a PNG of every page of the main window (content and menu stacks),
# of every drop-down list open, of the window's dialogs and of the printed
# history page (print-history.pdf, and .png where pdftoppm is installed) for
# review, in a private network namespace, with -cal and -debug and connected
# to an emulated unit by USB.
#   tools/pageshots.sh [output dir] [WIDTHxHEIGHT] [language index]
# Defaults: build/pageshots, the form's size 1420x1221, 0 (English; 1 Dutch).
# Rendered off screen; QT_QPA_PLATFORM=xcb (with DISPLAY) shoots a real X
# server instead.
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
rm -f print-history.pdf print-history.png
status=0
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$root/tools/netns.sh" \
  "$root/build/tools/pageshots/orvik-pageshots" "$out" "$size" "$language" || status=$?
if [ -f print-history.pdf ] && command -v pdftoppm > /dev/null; then
  pdftoppm -png -r 100 -singlefile print-history.pdf print-history && echo "$out/print-history.png"
fi
exit $status
