#!/usr/bin/env bash
# Sets up, builds and starts the configurator. Arguments go to the program
# (for example -debug or -cal).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target orvik-configurator
exec build/orvik-configurator "$@"
