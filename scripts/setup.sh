#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need on a fresh
# Debian machine. Safe to run again.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang clang-format
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libtinyxml-dev libjson-c-dev libsqlite3-dev libsqlite3-0
  libx11-dev libxext-dev libxtst-dev zlib1g-dev xvfb xauth
  libcairo2-dev libpango1.0-dev fonts-noto-cjk fonts-dejavu-core
  libwebkit2gtk-4.1-dev bubblewrap xdg-dbus-proxy
  dpkg-dev file
)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
