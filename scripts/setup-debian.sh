#!/usr/bin/env bash
# Installs every Debian package the build, the tests and CI need. Safe to run again.
set -euo pipefail

packages=(
  g++ clang make cmake ninja-build pkg-config git ccache
  juce-modules-source
  libasound2-dev libfreetype-dev libfontconfig-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  fonts-dejavu-core
  xvfb xauth x11-apps imagemagick xdotool
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  lilv-utils liblilv-dev
  libexpat1-dev
  libclang-rt-14-dev
  locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  sudo=(false)
fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
else
  if [ "${sudo[*]}" = false ]; then
    echo "setup: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma, for the test that parameter texts keep their point.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  if [ "${sudo[*]}" = false ]; then
    echo "setup: cannot generate de_DE.UTF-8 without root; the comma-locale test will be skipped" >&2
  else
    "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
  fi
fi
