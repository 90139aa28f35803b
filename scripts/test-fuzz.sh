#!/usr/bin/env bash
# Fuzzes the link scan, the link filter and the URL functions with libFuzzer for
# about a minute (QV_FUZZ_SECONDS), under AddressSanitizer and
# UndefinedBehaviorSanitizer, with bounded memory. Fails on any crash, leak,
# time-out or broken promise; the failing input is kept in build-fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
seconds=${QV_FUZZ_SECONDS:-60}

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
      -DQV_SANITIZE=address,undefined -DQV_FUZZ=ON -DQV_BUILD_UI=OFF -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_links

# New inputs go to build-fuzz/corpus; the seeds in tests/fuzz/corpus stay as they are.
mkdir -p build-fuzz/corpus build-fuzz/artifacts
log=build-fuzz/fuzz_links.log
if ./build-fuzz/tests/fuzz_links -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -malloc_limit_mb=1024 -max_len=4096 -print_final_stats=1 \
      -artifact_prefix=build-fuzz/artifacts/ build-fuzz/corpus tests/fuzz/corpus >"$log" 2>&1; then
  echo "fuzz_links: no failure in ${seconds} s ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs)"
else
  tail -n 80 "$log"
  echo "fuzz_links: FAILED (log: $log, input in build-fuzz/artifacts/)" >&2
  exit 1
fi
