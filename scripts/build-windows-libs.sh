#!/usr/bin/env bash
# Builds SDL2, SDL2_image and SDL2_mixer for 64-bit Windows from the sources of Debian's
# own packages, with mingw-w64, into one prefix the Windows build links against. Debian
# builds these packages for Linux only; their sources, patches included, build for
# Windows as they are. Done once: a later call finds the prefix built for the same
# versions and returns at once.
# Usage: scripts/build-windows-libs.sh [DIR]   (default build/windows-libs; DIR/prefix
# holds bin/*.dll, lib/, include/, cmake/ and licenses/)
set -euo pipefail
source_dir=$(realpath "$(dirname "$0")/..")
dir=$(realpath -m "${1:-$source_dir/build/windows-libs}")
jobs=${JOBS:-$(nproc)}
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
prefix=$dir/prefix
# Debian's source packages and the versions whose sources this was tried with.
packages=(libsdl2 libsdl2-image libsdl2-mixer)

versions=$(apt-cache showsrc "${packages[@]}" 2>/dev/null | awk '/^Package:/ { p = $2 } /^Version:/ { print p "=" $2 }' | sort -u)
[ -n "$versions" ] || { echo "build-windows-libs: apt knows no sources of ${packages[*]}: run scripts/install-deps.sh windows" >&2; exit 1; }
stamp="$versions
$(sha256sum "$toolchain" "$0" | cut -d' ' -f1)"
if [ -f "$prefix/built" ] && [ "$(cat "$prefix/built")" = "$stamp" ]; then
  exit 0
fi

started=$(date +%s)
rm -rf "$dir"
mkdir -p "$dir/src" "$prefix/licenses"
echo "build-windows-libs: fetching the sources of ${packages[*]}" >&2
(cd "$dir/src" && apt-get source -qq "${packages[@]}" >"$dir/src/apt-source.log" 2>&1) \
  || { echo "build-windows-libs: apt-get source failed: $(tail -3 "$dir/src/apt-source.log")" >&2; exit 1; }

# Configures, builds and installs one library: its source folder, its name in the
# licence folder, then its CMake options.
build() {
  local src name=$2
  src=$(find "$dir/src" -maxdepth 1 -type d -name "$1-[0-9]*" | head -1)
  [ -n "$src" ] || { echo "build-windows-libs: no unpacked source of $1" >&2; exit 1; }
  shift 2
  echo "build-windows-libs: building $name from $(basename "$src")" >&2
  cmake -S "$src" -B "$dir/build/$name" -G "Unix Makefiles" -Wno-dev --log-level=WARNING \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DZORVANE_WINDOWS_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@" \
    >"$dir/build-$name.log" 2>&1 \
  && cmake --build "$dir/build/$name" -j "$jobs" >>"$dir/build-$name.log" 2>&1 \
  && cmake --install "$dir/build/$name" >>"$dir/build-$name.log" 2>&1 \
  || { echo "build-windows-libs: $name failed, see $dir/build-$name.log: $(tail -5 "$dir/build-$name.log")" >&2; exit 1; }
  # The library's own licence, and Debian's record of every part's copyright and licence
  # (stb_image's and dr_mp3's among them).
  cp "$src/LICENSE.txt" "$prefix/licenses/$name-LICENSE.txt"
  cp "$src/debian/copyright" "$prefix/licenses/$name-copyright.txt"
}

# The C runtime's helpers linked in, so the DLLs need nothing but Windows' own; no symbols.
static_runtime=(-DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc -s")
build libsdl2 SDL2 -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF "${static_runtime[@]}"
# PNG only, through stb_image: no libpng, no zlib, nothing vendored.
build libsdl2-image SDL2_image -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_BACKEND_WIC=OFF \
  -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
  -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JPG_SAVE=OFF \
  -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF \
  -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
  -DSDL2IMAGE_XV=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF \
  "${static_runtime[@]}"
# MP3 only, through dr_mp3.
build libsdl2-mixer SDL2_mixer -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
  -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF \
  -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF \
  -DSDL2MIXER_VORBIS= -DSDL2MIXER_WAVE=OFF "${static_runtime[@]}"

# The DLLs must need only Windows' own DLLs and each other.
for dll in "$prefix"/bin/*.dll; do
  needs=$(x86_64-w64-mingw32-objdump -p "$dll" | awk '/DLL Name:/ { print $3 }' | grep -viE '^(SDL2|SDL2_image|SDL2_mixer|KERNEL32|USER32|GDI32|WINMM|IMM32|OLE32|OLEAUT32|VERSION|ADVAPI32|SETUPAPI|SHELL32|msvcrt|api-ms-win-.*)\.dll$' || true)
  [ -z "$needs" ] || { echo "build-windows-libs: $(basename "$dll") needs $needs" >&2; exit 1; }
done
echo "$stamp" >"$prefix/built"
echo "build-windows-libs: built in $(( $(date +%s) - started )) s into $prefix" >&2
