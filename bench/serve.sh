#!/usr/bin/env bash
# Serves a folder with nginx on 127.0.0.1 under a private configuration, and
# stops it again. Everything nginx writes (configuration, pid file, logs, temp
# folders) stays under PREFIX.
#
#   bash bench/serve.sh start ROOT PORT PREFIX
#   bash bench/serve.sh stop PREFIX
#
# nginx's worker processes may run as another user (nobody): ROOT and the
# folders above it must be readable for them.
set -euo pipefail

nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

case "${1:-}" in
start)
    [ $# -eq 4 ] || { echo "usage: $0 start ROOT PORT PREFIX" >&2; exit 2; }
    root=$(cd "$2" && pwd)
    port=$3
    prefix=$(mkdir -p "$4" && cd "$4" && pwd)
    mkdir -p "$prefix/tmp"
    cat > "$prefix/nginx.conf" <<CONF
worker_processes auto;
pid $prefix/nginx.pid;
error_log $prefix/error.log warn;
events { worker_connections 8192; }
http {
    access_log off;
    default_type text/html;
    types { text/html htm html; }
    sendfile on;
    client_body_temp_path $prefix/tmp/body;
    proxy_temp_path $prefix/tmp/proxy;
    fastcgi_temp_path $prefix/tmp/fastcgi;
    server {
        listen 127.0.0.1:$port backlog=4096;
        root $root;
    }
}
CONF
    "$nginx_bin" -p "$prefix" -e "$prefix/error.log" -c "$prefix/nginx.conf"
    # Ready once it answers.
    for _ in $(seq 50); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then exit 0; fi
        sleep 0.1
    done
    echo "nginx did not come up on port $port" >&2
    exit 1
    ;;
stop)
    [ $# -eq 2 ] || { echo "usage: $0 stop PREFIX" >&2; exit 2; }
    pidfile="$2/nginx.pid"
    [ -f "$pidfile" ] || exit 0
    pid=$(cat "$pidfile")
    kill -QUIT "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || exit 0
        sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null || true
    ;;
*)
    echo "usage: $0 start ROOT PORT PREFIX | stop PREFIX" >&2
    exit 2
    ;;
esac
