#!/usr/bin/env bash
# Sets up, builds and starts the player; files given here are opened.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" --target sorvelin -j "$(nproc)"
exec "$top/build/sorvelin" "$@"
