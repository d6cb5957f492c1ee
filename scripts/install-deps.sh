#!/usr/bin/env bash
# Installs the Debian packages that building and testing wmfslice needs.
# As root it installs what is missing; otherwise it says what to install.
set -euo pipefail

packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev libcli11-dev
          nlohmann-json3-dev libpng-dev zlib1g-dev libexpat1-dev scdoc
          librsvg2-dev libcairo2-dev librsvg2-bin poppler-utils)
if [ "${WMFSLICE_EXTRA_PACKAGES:-}" != "" ]; then
  read -r -a extra <<<"$WMFSLICE_EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "wmfslice needs these Debian packages; install them as root:" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
