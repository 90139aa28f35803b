#!/usr/bin/env bash
# What hostile servers cost: runs each case of qv_hostile_bench several times
# (QV_BENCH_RUNS, default 5) in a scratch folder and prints, per case, the
# median and the range of its figures.
#
#   bash bench/hostile.sh            (builds into build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${QV_BENCH_RUNS:-5}
build=build-bench
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

bash scripts/deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_UI=OFF -DQV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target qv_hostile_bench >/dev/null
bench=$(pwd)/$build/bench/qv_hostile_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-hostile-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# "median (min-max)" of the numbers on stdin.
spread() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%g (%g-%g)", m, v[1], v[NR] }'; }
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }

for case in "large 200" "large 200 4500000" "zero 200 100000000" "endless 200" "endless 50" "stop 200"; do
    : > runs.txt
    for i in $(seq "$runs"); do
        # shellcheck disable=SC2086
        "$bench" $case | tee -a runs.txt
        rm -rf htm index.txt
    done
    if [ "${case%% *}" = stop ]; then
        echo "== $case: stop_to_end_s $(field stop_to_end_s < runs.txt | spread)"
    else
        echo "== $case: pages $(field pages < runs.txt | spread), wall_s $(field wall_s < runs.txt | spread)," \
             "peak_rss_mb $(field peak_rss_mb < runs.txt | spread)"
    fi
done
