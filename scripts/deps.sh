#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need,
# skipping what is already present.
set -euo pipefail
# The window-manager tests run the dialogs on Xvfb under openbox, icewm (a
# manager with a taskbar), xfwm4, metacity and fluxbox, each on a private
# session bus (dbus; xprop tells when the manager is ready), and drive
# them through libX11 and libXtst; the font tests use a Latin, a sans-serif
# Chinese and the Song-style Chinese font.
pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config libgtest-dev googletest libbenchmark-dev
      libcurl4-openssl-dev qt6-base-dev qt6-translations-l10n libfontconfig-dev
      fonts-arphic-uming fonts-wqy-microhei fonts-dejavu-core
      xvfb xauth openbox icewm xfwm4 metacity fluxbox dbus x11-utils libx11-dev libxcb1-dev libxtst-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
