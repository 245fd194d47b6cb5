#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing zorvane need,
# only those that are missing. Usage: scripts/install-deps.sh [run|web|test|bench|assets|windows|dist]...
set -euo pipefail

build=(g++ cmake make pkg-config libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev libpulse-dev libmpg123-dev
       fonts-dejavu-core)
unit=(libgtest-dev libxxhash-dev)
test=(libgtest-dev libxxhash-dev xvfb python3-xlib imagemagick ffmpeg pulseaudio pulseaudio-utils python3-numpy)
# bench/av_sync.sh plays the show into a PulseAudio or a PipeWire of its own, under Xvfb,
# and through PulseAudio's ALSA plugin for --path alsa. PipeWire comes without its
# recommends, which would make it the system's ALSA default. bench/startup.py watches the
# window through python3-xlib.
bench=(libbenchmark-dev libsdl2-gfx-dev libcairo2-dev xvfb ffmpeg pulseaudio pulseaudio-utils python3-numpy libasound2-plugins
       pipewire pipewire-pulse wireplumber python3-xlib)
# The page (make web) and its tests in a real browser; npm fetches puppeteer-core. A
# Node.js that brings its own npm needs no Debian npm (which could not sit beside it).
web=(emscripten libstb-dev nodejs chromium firefox-esr)
command -v npm >/dev/null || web+=(npm)
assets=(libmp3lame-dev libcairo2-dev libfreetype-dev fonts-dejavu-core)
# The Windows build: the cross compiler, and the sources of Debian's SDL packages (which
# Debian builds for Linux only) to build them for Windows; wine64 runs the result.
windows=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev wine64 xvfb pulseaudio pulseaudio-utils zip unzip)
# The release: the package checked as Debian checks its own, the desktop entry checked,
# the zips.
# xfonts-base: SDL's message box on X11 draws with the server's core fonts, which a
# desktop has and a bare Xvfb lacks.
dist=(lintian desktop-file-utils dpkg-dev file zip unzip xfonts-base "${windows[@]}" "${web[@]}")

want=("${build[@]}")
for what in "$@"; do
  case "$what" in
    run) ;;
    unit) want+=("${unit[@]}") ;;
    web) want+=("${web[@]}") ;;
    test) want+=("${test[@]}" "${bench[@]}" "${assets[@]}" "${web[@]}" "${dist[@]}") ;;
    bench) want+=("${bench[@]}") ;;
    assets) want+=("${assets[@]}") ;;
    windows) want+=("${windows[@]}") ;;
    dist) want+=("${dist[@]}") ;;
    *) echo "install-deps: unknown set '$what' (run, unit, web, test, bench, assets, windows, dist)" >&2; exit 2 ;;
  esac
done

sudo=()
as_root() {  # what needs root: as root, or through sudo
  if [ "$(id -u)" -ne 0 ] && [ ${#sudo[@]} -eq 0 ]; then
    command -v sudo >/dev/null || { echo "install-deps: need root or sudo to $1" >&2; exit 1; }
    sudo=(sudo)
  fi
}
# Another install under way (a second checkout's set-up, another program) holds apt's
# locks: wait for it rather than fail.
apt=(flock /var/lock/zorvane-install-deps env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900)

# The Windows libraries are built from the sources of Debian's own SDL packages: a
# deb-src entry for the release's main archive, added once, for that target alone.
if [[ " $* " == *" windows "* || " $* " == *" dist "* || " $* " == *" test "* ]] &&
   ! apt-get source --print-uris -qq libsdl2 >/dev/null 2>&1; then
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(TARGET_OF)' |
        awk -v r="$codename" '$2 == r && $3 == "main" && $4 == "deb" { print $1; exit }')
  [ -n "$uri" ] || { echo "install-deps: no Debian archive for $codename in apt's sources" >&2; exit 1; }
  as_root "add a deb-src entry for $codename"
  echo "install-deps: adding a deb-src entry for $uri $codename main" >&2
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n%s' "$uri" "$codename" \
    "$([ -e $keyring ] && echo "Signed-By: $keyring")" |
    "${sudo[@]}" tee /etc/apt/sources.list.d/zorvane-deb-src.sources >/dev/null
  "${sudo[@]}" "${apt[@]}" update -qq
fi

missing=()
for p in $(printf '%s\n' "${want[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root "install: ${missing[*]}"
echo "install-deps: installing ${missing[*]}" >&2
"${sudo[@]}" "${apt[@]}" update -qq
"${sudo[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
