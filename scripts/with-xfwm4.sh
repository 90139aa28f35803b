#!/usr/bin/env bash
# Runs a command on a private headless X server (Xvfb) with the xfwm4 window
# manager on a session bus of its own, as scripts/with-openbox.sh does with
# openbox:
#   bash scripts/with-xfwm4.sh COMMAND [ARGS...]
QV_WM=xfwm4 exec bash "$(dirname "$0")/with-openbox.sh" "$@"
