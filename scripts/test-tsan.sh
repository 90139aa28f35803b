#!/usr/bin/env bash
# The threaded engine, HTTP and thread start tests once more, under
# ThreadSanitizer. The page-limit crawl (label "pagelimit") is left out: it is
# slow when instrumented.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=thread \
      -DQV_BUILD_UI=OFF -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" --timeout 900 -L 'engine|http|threads' -LE pagelimit
