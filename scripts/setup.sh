#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again: apt is only
# consulted when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git python3 clang-format
  g++-mingw-w64-x86-64-posix
  # libraries
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtquick-dialogs qml6-module-qttest
  libxcb1-dev qcoro-qt6-dev nlohmann-json3-dev zlib1g-dev libsodium-dev libssl-dev libcpp-httplib-dev
  googletest libgtest-dev libgmock-dev
  # tunnels and the host tools the stand-ins call
  wireguard-tools wireguard-go iproute2 iputils-ping procps util-linux openssl curl jq
  # the tunnel's firewall in the WireGuard stand-in; the development stack's resolvers and
  # the DNS queries of its tests
  nftables dnsmasq-base bind9-dnsutils
  # counting process launches in tools/bench
  strace
  # GUI checks: a virtual display, input, window queries, screenshots, a notification area
  xvfb xauth xdotool x11-utils imagemagick trayer
  # a font with Cyrillic glyphs standing in for "Segoe UI"
  fonts-open-sans
  # the Windows programs under Wine (64-bit only: /usr/lib/wine/wine64 and wineserver64), and
  # the X libraries its display driver loads at run time
  wine64 libxrender1 libxrandr2 libxi6 libxcursor1 libxcomposite1 libxinerama1 libxfixes3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
