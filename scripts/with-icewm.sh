#!/usr/bin/env bash
# Runs a command on a private headless X server (Xvfb) with the IceWM window
# manager and its taskbar, as scripts/with-openbox.sh does with openbox:
#   bash scripts/with-icewm.sh COMMAND [ARGS...]
QV_WM=icewm exec bash "$(dirname "$0")/with-openbox.sh" "$@"
