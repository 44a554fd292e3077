#!/usr/bin/env bash
# Installs what the build (and, with "test", the test layers) needs on a Debian machine; skips what is there.
set -euo pipefail
cd "$(dirname "$0")/.."

build_packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libbrotli-dev nlohmann-json3-dev
  libssl-dev libgtest-dev googletest
  libcairo2-dev libpango1.0-dev libzip-dev libpoppler-glib-dev libjpeg62-turbo-dev libpng-dev
  libgdk-pixbuf-2.0-dev librsvg2-common
  fonts-liberation fonts-dejavu fonts-noto-color-emoji
)
test_packages=(
  xvfb xauth x11-utils x11-apps xdotool chromium webkit2gtk-driver openssl clang-format poppler-utils
  zbar-tools qpdf unzip libx11-dev
)

wanted=("${build_packages[@]}")
# Node.js may come from elsewhere than Debian (with its own npm); ask for Debian's only when absent.
if ! command -v node >/dev/null; then wanted+=(nodejs); fi
if ! command -v npm >/dev/null; then wanted+=(npm); fi
if [[ "${1:-build}" == "test" ]]; then wanted+=("${test_packages[@]}"); fi

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]})); then
  sudo=()
  if [[ "$(id -u)" != 0 ]]; then sudo=(sudo); fi
  echo "Instalando paquetes: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# The designer's npm packages, exactly as locked.
if [[ ! -d ui/node_modules || ui/package-lock.json -nt ui/node_modules/.package-lock.json ]]; then
  (cd ui && npm ci --no-audit --no-fund)
fi
