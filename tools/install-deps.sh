#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; does nothing when all are there.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev libqt6sql6-sqlite qt6-translations-l10n qt6-pdf-dev qt6-multimedia-dev qt6-image-formats-plugins
  libcurl4-openssl-dev libsimdjson-dev libsodium-dev libzint-dev
  libgsf-1-dev libfreexl-dev libquazip1-qt6-dev libxlsxwriter-dev
  libcpp-httplib-dev libsqlite3-dev sqlite3 libfontconfig-dev
  fonts-noto-cjk fonts-urw-base35 icu-devtools zbar-tools poppler-utils unzip xvfb xauth libgl-dev libxcb1-dev
  openbox x11-utils xdotool
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}"
