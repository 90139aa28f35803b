#!/usr/bin/env bash
# Builds the program and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target quorvex
if [ -x build/app/quorvex ]; then
  exec build/app/quorvex "$@"
fi
echo "The desktop program is not built yet; the engine and its tests are."
