#!/usr/bin/env bash
# Runs a command on a private headless X server (Xvfb) with the metacity window
# manager, as scripts/with-openbox.sh does with openbox:
#   bash scripts/with-metacity.sh COMMAND [ARGS...]
QV_WM=metacity exec bash "$(dirname "$0")/with-openbox.sh" "$@"
