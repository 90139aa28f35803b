#!/usr/bin/env bash
# Runs a command on a private headless X server (Xvfb) with the fluxbox window
# manager and its toolbar, as scripts/with-openbox.sh does with openbox:
#   bash scripts/with-fluxbox.sh COMMAND [ARGS...]
QV_WM=fluxbox exec bash "$(dirname "$0")/with-openbox.sh" "$@"
