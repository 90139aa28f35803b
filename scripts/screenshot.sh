#!/usr/bin/env bash
# Takes the pictures of the README again, on a private X server with the
# openbox window manager (scripts/with-openbox.sh), as a desktop shows them:
#   docs/main-dialog.png    the main dialog as the program opens it;
#   docs/about-box.png      the about box over the main dialog;
#   docs/status-dialog.png  the status dialog over the running main dialog,
#                           during a crawl of a small slow site that this
#                           script serves on 127.0.0.1 (never an outside address).
#   bash scripts/screenshot.sh [path/to/quorvex]     (default: build/app/quorvex)
# Installs imagemagick (import), xdotool and python3 when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${QV_SCREENSHOT_DISPLAY:-}" ]; then
  exe=$(realpath "${1:-build/app/quorvex}")
  bash scripts/deps.sh
  need=()
  for p in imagemagick xdotool python3; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
  done
  if [ ${#need[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
  fi
  QV_SCREENSHOT_DISPLAY=1 exec bash scripts/with-openbox.sh bash "$0" "$exe"
fi
exe=$1

scratch=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# A site without end on 127.0.0.1: every page links to five further pages and
# answers after 200 ms, so the crawl is still running when the picture is taken.
cat >"$scratch/site.py" <<'EOF'
import http.server, socketserver, time
class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        time.sleep(0.2)
        name = self.path.strip('/').lstrip('p')
        n = int(name) if name.isdigit() else 0
        links = ''.join('<a href="/p%d">page %d</a>\n' % (5 * n + k, 5 * n + k) for k in range(1, 6))
        body = ('<html><head><title>page %d</title></head><body>%s</body></html>\n' % (n, links)).encode()
        self.send_response(200)
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    request_queue_size = 256
server = Server(('127.0.0.1', 0), Page)
print(server.server_address[1], flush=True)
server.serve_forever()
EOF
python3 "$scratch/site.py" >"$scratch/port" &
pids+=($!)
for _ in $(seq 50); do [ -s "$scratch/port" ] && break; sleep 0.1; done
port=$(cat "$scratch/port")

# The program writes its pages into its working folder: a scratch one. Only
# the local server is ever asked, so no proxy is wanted.
(cd "$scratch" && exec env -u http_proxy -u HTTP_PROXY -u https_proxy -u HTTPS_PROXY -u all_proxy -u ALL_PROXY \
   -u no_proxy -u NO_PROXY "$exe") >/dev/null 2>&1 &
app=$!
pids+=($app)
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Quorvex$' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1
main=$(xdotool search --onlyvisible --name '^Quorvex$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$main")"
import -window "$main" docs/main-dialog.png
echo docs/main-dialog.png

# The about box: the caption icon opens the system menu, whose last item it is.
xdotool mousemove $((X + 10)) $((Y + 12)) click 1
sleep 0.5
xdotool key Up Return
sleep 1
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage docs/about-box.png
echo docs/about-box.png
xdotool key Escape
sleep 0.5

# Type the local address and start; press start again while the crawl runs,
# which opens the status dialog over the main dialog.
xdotool key Tab ctrl+a
xdotool type --delay 20 "http://127.0.0.1:$port/"
xdotool key Return
sleep 3.5
xdotool key Return
sleep 1
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage docs/status-dialog.png
echo docs/status-dialog.png

# Close the status dialog and stop the crawl; the program ends with the script.
xdotool key Escape
