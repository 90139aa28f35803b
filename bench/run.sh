#!/usr/bin/env bash
# The crawl benchmark: our engine against wget -r and against the floor of its
# own rules (qv_floor_bench), on the same local nginx.
#
#   bash bench/run.sh [PAGES ...]        (default: 20000 100000)
#
# For each size it generates the test site, serves it with nginx on 127.0.0.1,
# fetches it three times each with our engine, with wget -r -l inf -np, with
# the floor program and with the floor program under the engine's rule for
# starting workers (qv_floor_bench --spawn-rule), in turn, and prints the
# medians and the ratios. The 20,000-page site is also crawled once with
# HTTrack, its rate limits lifted.
# QV_BENCH_RUNS sets the number of runs of each tool (default 3).
#
# The crawls write into folders under QV_BENCH_TMPDIR (default: TMPDIR or /tmp),
# all kept until the end: see QV_BENCH_KEEP in CrawlBench.cpp. On ext4 without
# a journal, creating a file costs time in proportion to the files deleted
# nearby in the last minutes (the allocator skips their inodes): up to 300 us a
# file on a machine where tests come and go, against about 20 us in a fresh
# block group. Both measures below keep the crawls of the tools out of that.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(20000 100000)
runs=${QV_BENCH_RUNS:-3}
source bench/prepare.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-bench-site-XXXXXX")
chmod 755 "$work" # nginx's workers may run as another user
runs_dir=$(mktemp -d "${QV_BENCH_TMPDIR:-${TMPDIR:-/tmp}}/qv-bench-runs-XXXXXX")
# On ext4, a folder marked as the top of a hierarchy has each of its
# subfolders, here each crawl's folder, placed in a block group of its own,
# away from the inodes that other programs freed in the last minutes.
chattr +T "$runs_dir" 2>/dev/null || true
cleanup() {
    bash bench/serve.sh stop "$work/nginx" || true
    rm -rf "$work" "$runs_dir"
}
trap cleanup EXIT
export QV_BENCH_KEEP=1

# The median of the numbers on stdin.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The value of field NAME=... in the result lines on stdin.
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }
# The lowest and highest ratio of pages/s of tool $1 over tool $2 within one
# round of runs (the runs of a round are made one right after the other).
ratio_range() {
    paste <(field pages_per_s < "$work/$1.txt") <(field pages_per_s < "$work/$2.txt") |
        awk '{ r = $1 / $2; if (NR == 1 || r < lo) lo = r; if (NR == 1 || r > hi) hi = r }
             END { printf "%.2f-%.2f", lo, hi }'
}

summary=()
for pages in "${sizes[@]}"; do
    bash bench/serve.sh stop "$work/nginx" || true
    rm -rf "$work/site"
    port=$("$driver" free-port)
    echo "== $pages pages: generating the site, serving it on 127.0.0.1:$port"
    "$gen" "$work/site" "$pages" "$port"
    bash bench/serve.sh start "$work/site/www" "$port" "$work/nginx"
    url="http://127.0.0.1:$port/index.htm"
    : > "$work/quorvex.txt"
    : > "$work/wget.txt"
    : > "$work/httrack.txt"
    : > "$work/floor.txt"
    : > "$work/floor-rule.txt"
    for i in $(seq "$runs"); do
        TMPDIR="$runs_dir" "$driver" crawl "$work/site" "$url" | tee -a "$work/quorvex.txt"
        TMPDIR="$runs_dir" "$driver" wget "$work/site" "$url" | tee -a "$work/wget.txt"
        TMPDIR="$runs_dir" "$floor" "$work/site" | tee -a "$work/floor.txt"
        TMPDIR="$runs_dir" "$floor" --spawn-rule "$work/site" | tee -a "$work/floor-rule.txt"
    done
    tools=(quorvex floor floor-rule wget)
    if [ "$pages" = 20000 ]; then
        TMPDIR="$runs_dir" "$driver" httrack "$work/site" "$url" | tee -a "$work/httrack.txt"
        tools+=(httrack)
    fi
    for tool in "${tools[@]}"; do
        f="$work/$tool.txt"
        stored=$(field pages < "$f" | median)
        cpu=$(field cpu_s < "$f" | median)
        summary+=("$(printf '%-8s %-10s %8s %8s %10s %8s %12s %12s' "$pages" "$tool" \
            "$stored" "$(field wall_s < "$f" | median)" \
            "$(field pages_per_s < "$f" | median)" "$cpu" \
            "$(awk -v c="$cpu" -v n="$stored" 'BEGIN { printf "%.3f", (n > 0) ? 1000 * c / n : 0 }')" \
            "$(field peak_rss_mb < "$f" | median)")")
    done
    q=$(field pages_per_s < "$work/quorvex.txt" | median)
    w=$(field pages_per_s < "$work/wget.txt" | median)
    fl=$(field pages_per_s < "$work/floor.txt" | median)
    summary+=("$(printf '%-8s ratio of pages/s, quorvex / floor: %s (range %s)' "$pages" \
        "$(awk -v q="$q" -v f="$fl" 'BEGIN { printf "%.2f", q / f }')" "$(ratio_range quorvex floor)")")
    fr=$(field pages_per_s < "$work/floor-rule.txt" | median)
    summary+=("$(printf '%-8s ratio of pages/s, quorvex / floor-rule: %s (range %s)' "$pages" \
        "$(awk -v q="$q" -v f="$fr" 'BEGIN { printf "%.2f", q / f }')" "$(ratio_range quorvex floor-rule)")")
    cq=$(field cpu_s < "$work/quorvex.txt" | median)
    cf=$(field cpu_s < "$work/floor.txt" | median)
    summary+=("$(printf '%-8s ratio of processor time, floor / quorvex: %s' "$pages" \
        "$(awk -v q="$cq" -v f="$cf" 'BEGIN { printf "%.2f", f / q }')")")
    summary+=("$(printf '%-8s ratio of pages/s, quorvex / wget: %s (range %s)' "$pages" \
        "$(awk -v q="$q" -v w="$w" 'BEGIN { printf "%.2f", q / w }')" "$(ratio_range quorvex wget)")")
    if [ -s "$work/httrack.txt" ]; then
        h=$(field pages_per_s < "$work/httrack.txt" | median)
        summary+=("$(printf '%-8s ratio of pages/s, quorvex / httrack: %s' "$pages" "$(awk -v q="$q" -v h="$h" 'BEGIN { printf "%.2f", q / h }')")")
    fi
done

echo
echo "Medians of $runs runs each:"
printf '%-8s %-10s %8s %8s %10s %8s %12s %12s\n' site tool stored wall_s pages/s cpu_s cpu_ms/page peak_rss_mb
printf '%s\n' "${summary[@]}"
