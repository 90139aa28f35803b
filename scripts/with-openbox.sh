#!/usr/bin/env bash
# Runs a command on a private headless X server (Xvfb) with the openbox window
# manager, as a desktop user's program would run:
#   bash scripts/with-openbox.sh COMMAND [ARGS...]
# With QV_WM=icewm (scripts/with-icewm.sh) the window manager is IceWM, with
# its taskbar, instead.
# Xvfb picks a free display number itself. The command gets DISPLAY and
# QT_QPA_PLATFORM=xcb; its exit code is the script's. Xvfb and openbox end with
# the script. Listing a test program's tests (--gtest_list_tests) needs no
# display, so that runs the command directly.
set -u
for arg in "$@"; do
  if [ "$arg" = --gtest_list_tests ]; then
    exec "$@"
  fi
done

scratch=$(mktemp -d)
xvfb_pid=""
wm_pid=""
watch_pid=""
cleanup() {
  [ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$wm_pid" ] && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb writes the display number it chose to the descriptor given.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
if ! [ -s "$scratch/display" ]; then
  echo "with-openbox: Xvfb did not start" >&2
  cat "$scratch/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -1 "$scratch/display")"

# The window manager with its default settings and no session programs of its
# own (icewm's taskbar is part of icewm itself).
wm=${QV_WM:-openbox}
case "$wm" in
  openbox) wm_command=(openbox --sm-disable) ;;
  icewm) wm_command=(icewm) ;;
  *) echo "with-openbox: unknown window manager $wm (openbox or icewm)" >&2; exit 1 ;;
esac
HOME="$scratch" XDG_CONFIG_HOME="$scratch" "${wm_command[@]}" >"$scratch/wm.log" 2>&1 &
wm_pid=$!
# The window manager is ready once it has announced itself on the root window.
ready=0
for _ in $(seq 100); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
    ready=1
    break
  fi
  kill -0 "$wm_pid" 2>/dev/null || break
  sleep 0.05
done
if [ "$ready" != 1 ]; then
  echo "with-openbox: $wm did not start" >&2
  cat "$scratch/wm.log" >&2
  exit 1
fi

# Should this script be killed outright (a test runner's time limit), the
# server and the window manager still end, a second later.
parent=$$
(
  while kill -0 "$parent" 2>/dev/null; do sleep 1; done
  kill "$wm_pid" "$xvfb_pid" 2>/dev/null
) >/dev/null 2>&1 &
watch_pid=$!

QT_QPA_PLATFORM=xcb QV_WM="$wm" "$@"
