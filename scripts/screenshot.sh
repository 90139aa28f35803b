#!/usr/bin/env bash
# Takes docs/main-dialog.png again: runs the program on a headless X server
# (Xvfb) and captures its main dialog with ImageMagick's import.
#   bash scripts/screenshot.sh [path/to/quorvex]     (default: build/app/quorvex)
# Needs: xvfb, imagemagick (apt-get install imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/app/quorvex}
display=:97
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=""
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
sleep 1
# The program writes nothing until a crawl starts; run it in a scratch folder all the same.
scratch=$(mktemp -d)
(cd "$scratch" && DISPLAY="$display" QT_QPA_PLATFORM=xcb exec "$OLDPWD/$exe") >/dev/null 2>&1 &
app=$!
sleep 3
DISPLAY="$display" import -window Quorvex docs/main-dialog.png
rm -rf "$scratch"
echo "docs/main-dialog.png"
