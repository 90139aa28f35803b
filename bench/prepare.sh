# Sourced by the crawl benchmarks (run from the project's root): installs the
# packages they need, the server and the tools compared with, when missing,
# builds the bench programs into build-bench, and sets gen, driver and floor
# to them. The crawls talk only to 127.0.0.1, so no proxy may stand between.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

bash scripts/deps.sh
need=()
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || need+=(nginx-light)
command -v wget >/dev/null || need+=(wget)
command -v wget2 >/dev/null || need+=(wget2)
command -v httrack >/dev/null || need+=(httrack)
if [ ${#need[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_UI=OFF -DQV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j4 --target qv_gen_site qv_crawl_bench qv_floor_bench >/dev/null
gen="$build/bench/qv_gen_site"
driver="$build/bench/qv_crawl_bench"
floor="$build/bench/qv_floor_bench"
