#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent and
# non-interactive; runs apt-get only for what is missing. libopenmpt,
# openmpt123 and libxmp are a test oracle only: the module import tests
# compare with them; so are midicsv and python3-mido for the MIDI import tests.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache git python3
  juce-modules-source
  libasound2-dev libjack-jackd2-dev jackd2 libfreetype-dev libfontconfig1-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
  libxrandr-dev libxrender-dev libgl-dev libcurl4-openssl-dev
  libflac-dev libvorbis-dev libogg-dev zlib1g-dev libpng-dev libjpeg-dev
  libmp3lame-dev librubberband-dev libsodium-dev rapidjson-dev
  clang libclang-rt-14-dev ninja-build
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth twm sox libsox-fmt-all ffmpeg vorbis-tools fluidsynth
  fonts-dejavu-core xdotool x11-utils imagemagick
  liblo-tools iproute2
  aubio-tools timgm6mb-soundfont
  python3-numpy python3-scipy
  libopenmpt-dev openmpt123 libxmp-dev
  curl
  ardour
  midicsv python3-mido
  libxml2-utils
  openssl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The MCP server's peer test runs the official MCP client on Node.js; a node
# and npm from elsewhere (a distribution of Node.js itself) will do as well.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks about real-time priority; answer it up front.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections || true
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "install-deps: installed ${missing[*]}"
