#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing zorvane need,
# only those that are missing. Usage: scripts/install-deps.sh [run|web|test|bench|assets]...
set -euo pipefail

build=(g++ cmake make pkg-config libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev fonts-dejavu-core)
unit=(libgtest-dev libxxhash-dev)
test=(libgtest-dev libxxhash-dev xvfb python3-xlib imagemagick ffmpeg pulseaudio pulseaudio-utils python3-numpy)
# bench/av_sync.sh plays the show into a PulseAudio of its own, under Xvfb, and through
# PulseAudio's ALSA plugin for --path alsa.
bench=(libbenchmark-dev libsdl2-gfx-dev libcairo2-dev xvfb ffmpeg pulseaudio pulseaudio-utils python3-numpy libasound2-plugins)
# The page (make web) and its tests in a real browser; npm fetches puppeteer-core. A
# Node.js that brings its own npm needs no Debian npm (which could not sit beside it).
web=(emscripten libstb-dev nodejs chromium)
command -v npm >/dev/null || web+=(npm)
assets=(libmp3lame-dev libcairo2-dev libfreetype-dev fonts-dejavu-core)

want=("${build[@]}")
for what in "$@"; do
  case "$what" in
    run) ;;
    unit) want+=("${unit[@]}") ;;
    web) want+=("${web[@]}") ;;
    test) want+=("${test[@]}" "${bench[@]}" "${assets[@]}" "${web[@]}") ;;
    bench) want+=("${bench[@]}") ;;
    assets) want+=("${assets[@]}") ;;
    *) echo "install-deps: unknown set '$what' (run, unit, web, test, bench, assets)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "install-deps: installing ${missing[*]}" >&2
# Another install under way (a second checkout's set-up, another program) holds apt's
# locks: wait for it rather than fail.
apt=(flock /var/lock/zorvane-install-deps env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900)
"${sudo[@]}" "${apt[@]}" update -qq
"${sudo[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
