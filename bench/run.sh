#!/usr/bin/env bash
# Sets up, builds and runs every benchmark in a private network namespace (as
# root, like the tests). Arguments go to the benchmark program, for example
# --benchmark_filter=Usb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target orvik-bench
exec tools/netns.sh build/bench/orvik-bench "$@"
