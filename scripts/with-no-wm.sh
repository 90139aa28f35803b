#!/usr/bin/env bash
# Runs a command on a private headless X server (Xvfb) with no window manager,
# as scripts/with-openbox.sh does with openbox:
#   bash scripts/with-no-wm.sh COMMAND [ARGS...]
QV_WM=none exec bash "$(dirname "$0")/with-openbox.sh" "$@"
