#!/usr/bin/env bash
# The crawl of a site whose page sizes follow a long tail as real HTML does
# (qv_gen_site --long-tail: median 40 KB, up to 2 MB, links spread through
# each body; 10,000 pages come to about 540 MB), served by nginx on 127.0.0.1.
#
#   bash bench/longtail.sh [PAGES]        (default: 10000)
#
# Crawls it with our engine, the floor program under both start rules with
# reads of 1 KB and of 16 KB, wget -r and wget2 -r, in turn, QV_BENCH_RUNS
# times each (default 5), with the output on disk (QV_BENCH_TMPDIR, default
# TMPDIR or /tmp) and in memory (/dev/shm). Prints per tool the median and the
# range (min-max) of pages/s, MB/s, processor seconds and peak memory, and the
# load average of the machine before and after.
set -euo pipefail
cd "$(dirname "$0")/.."

pages=${1:-10000}
runs=${QV_BENCH_RUNS:-5}
source bench/prepare.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-longtail-XXXXXX")
chmod 755 "$work" # nginx's workers may run as another user
disk=$(mktemp -d "${QV_BENCH_TMPDIR:-${TMPDIR:-/tmp}}/qv-longtail-runs-XXXXXX")
chattr +T "$disk" 2>/dev/null || true # see bench/run.sh
memory=$(mktemp -d /dev/shm/qv-longtail-runs-XXXXXX)
cleanup() {
    bash bench/serve.sh stop "$work/nginx" || true
    rm -rf "$work" "$disk" "$memory"
}
trap cleanup EXIT
export QV_BENCH_KEEP=1

port=$("$driver" free-port)
"$gen" --long-tail "$work/site" "$pages" "$port"
bash bench/serve.sh start "$work/site/www" "$port" "$work/nginx"
url="http://127.0.0.1:$port/index.htm"
echo "== $pages pages, $(du -sb "$work/site/www" | cut -f1) bytes, served on 127.0.0.1:$port"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

tools=(quorvex floor-1k floor-16k floor-rule-1k floor-rule-16k wget wget2)
run_tool() { # TOOL OUTPUT_DIR
    case "$1" in
    quorvex) TMPDIR="$2" "$driver" crawl "$work/site" "$url" ;;
    floor-1k) TMPDIR="$2" "$floor" --read-size 1024 "$work/site" ;;
    floor-16k) TMPDIR="$2" "$floor" --read-size 16384 "$work/site" ;;
    floor-rule-1k) TMPDIR="$2" "$floor" --spawn-rule --read-size 1024 "$work/site" ;;
    floor-rule-16k) TMPDIR="$2" "$floor" --spawn-rule --read-size 16384 "$work/site" ;;
    wget | wget2) TMPDIR="$2" "$driver" "$1" "$work/site" "$url" ;;
    esac
}
for place in disk memory; do
    dir=$disk
    [ "$place" = memory ] && dir=$memory
    for tool in "${tools[@]}"; do : > "$work/$place-$tool.txt"; done
    for i in $(seq "$runs"); do
        for tool in "${tools[@]}"; do
            run_tool "$tool" "$dir" | tee -a "$work/$place-$tool.txt"
        done
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# "median (min-max)" of the numbers on stdin.
spread() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%g (%g-%g)", m, v[1], v[NR] }'; }
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }
echo
echo "Median (min-max) of $runs runs each:"
for place in disk memory; do
    for tool in "${tools[@]}"; do
        f="$work/$place-$tool.txt"
        printf '%-7s %-15s pages %s | pages/s %s | MB/s %s | cpu_s %s | peak_rss_mb %s\n' "$place" "$tool" \
            "$(field pages < "$f" | spread)" "$(field pages_per_s < "$f" | spread)" "$(field mb_per_s < "$f" | spread)" \
            "$(field cpu_s < "$f" | spread)" "$(field peak_rss_mb < "$f" | spread)"
    done
done
