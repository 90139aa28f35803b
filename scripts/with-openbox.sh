#!/usr/bin/env bash
# Runs a command on a private headless X server (Xvfb) with the openbox window
# manager, as a desktop user's program would run:
#   bash scripts/with-openbox.sh COMMAND [ARGS...]
# QV_WM names another window manager instead: icewm (with its taskbar),
# xfwm4 (on a private session bus, for its settings daemon), metacity or
# fluxbox (with its toolbar), or none (no window manager at all);
# scripts/with-<name>.sh set it.
# Xvfb picks a free display number itself. The command gets DISPLAY and
# QT_QPA_PLATFORM=xcb; its exit code is the script's. Xvfb and openbox end with
# the script, as does the session bus. Listing a test program's tests (--gtest_list_tests) needs no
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
bus_pid=""
watch_pid=""
cleanup() {
  [ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$wm_pid" ] && wait "$wm_pid" 2>/dev/null
  # The bus after the window manager: its services (xfconfd) end with it.
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  [ -n "$bus_pid" ] && wait "$bus_pid" 2>/dev/null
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
# own (icewm's taskbar and fluxbox's toolbar are part of them).
wm=${QV_WM:-openbox}
case "$wm" in
  openbox) wm_command=(openbox --sm-disable) ;;
  icewm) wm_command=(icewm) ;;
  xfwm4) wm_command=(xfwm4 --compositor=off --sm-client-disable) ;;
  metacity) wm_command=(metacity --sm-disable --no-composite) ;;
  fluxbox) wm_command=(fluxbox) ;;
  none) wm_command=() ;;
  *) echo "with-openbox: unknown window manager $wm (openbox, icewm, xfwm4, metacity, fluxbox or none)" >&2; exit 1 ;;
esac

if [ "$wm" != none ]; then
  # A private session bus for the window manager, never the user's: xfwm4 reads
  # its settings from xfconfd, which the bus starts on demand, and the others
  # would otherwise start a bus of their own that outlives them.
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$scratch/bus" >"$scratch/bus.log" 2>&1 &
  bus_pid=$!
  for _ in $(seq 200); do
    [ -s "$scratch/bus" ] && break
    kill -0 "$bus_pid" 2>/dev/null || break
    sleep 0.05
  done
  if ! [ -s "$scratch/bus" ]; then
    echo "with-openbox: the session bus did not start" >&2
    cat "$scratch/bus.log" >&2
    exit 1
  fi
  # GSettings (metacity) keeps its settings in memory: no dconf, no user files;
  # no accessibility bus either.
  env HOME="$scratch" XDG_CONFIG_HOME="$scratch" XDG_DATA_HOME="$scratch" XDG_CACHE_HOME="$scratch" \
    DBUS_SESSION_BUS_ADDRESS="$(head -1 "$scratch/bus")" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
    "${wm_command[@]}" >"$scratch/wm.log" 2>&1 &
  wm_pid=$!

  # The window manager is ready once it has announced itself: the root window
  # names its check window, and that window exists and names itself. (A manager
  # that ended leaves the root's property behind.) Generous, for a loaded
  # machine.
  wm_ready() {
    local check self
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p')
    [ -n "$check" ] || return 1
    self=$(xprop -id "$check" _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p')
    [ -n "$self" ] && [ $((self)) -eq $((check)) ]
  }
  ready=0
  for _ in $(seq 400); do
    if wm_ready; then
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
fi

# Should this script be killed outright (a test runner's time limit), the
# server and the window manager still end, a second later.
parent=$$
(
  while kill -0 "$parent" 2>/dev/null; do sleep 1; done
  kill "$wm_pid" "$xvfb_pid" $bus_pid 2>/dev/null
) >/dev/null 2>&1 &
watch_pid=$!

QT_QPA_PLATFORM=xcb QV_WM="$wm" "$@"
