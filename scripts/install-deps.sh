#!/usr/bin/env bash
# Installs the Debian packages that are missing: with --program only what building and
# running the program needs, else also what the tests, benchmarks and fuzz runs need.
set -euo pipefail

# The program and its libraries.
packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev liblzma-dev libfreetype-dev libfontconfig-dev
  fonts-dejavu-core fonts-wqy-microhei
  libmp3lame-dev libmpg123-dev libavcodec-dev
  libpng-dev libjpeg62-turbo-dev libgif-dev
  libpcre2-dev
  libcairo2-dev libsdl2-dev
  libwxgtk3.2-dev libgtk-3-dev
)
if [ "${1:-}" != "--program" ]; then
  packages+=(
    git clang libclang-rt-14-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libavformat-dev   # an independent FLV reader for the tests
    nodejs
    xvfb xauth
    python3-yaswfp   # an independent SWF reader, for the writer tests only
  )
  # The script checks (tests/scriptcheck) run Node.js with npm and a Java development kit
  # (the ActionScript 3 parser runs as a Java source file). Some Node.js packagings bring
  # their own npm, and any JDK will do: only what is missing is added.
  command -v npm >/dev/null 2>&1 || packages+=(npm)
  command -v javac >/dev/null 2>&1 || packages+=(default-jdk-headless)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
