#!/usr/bin/env bash
# The four files of a release, each from a clean build, into build/dist:
#   zorvane_VERSION_amd64.deb             the Debian package (CPack)
#   zorvane-VERSION-windows-x86_64.zip    the Windows program, its DLLs, assets, README
#   zorvane-VERSION-web.zip               the page's folder, for any static host
#   zorvane-VERSION.tar.gz                the source of HEAD (git archive)
# The Windows SDL libraries are built once and reused (scripts/build-windows-libs.sh).
# Prints each part's time and the files' sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE_DIR=$PWD
JOBS=${JOBS:-$(nproc)}
VERSION=$(sed -n 's/^project(zorvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$VERSION" ] || { echo "make-dist: no VERSION in CMakeLists.txt's project()" >&2; exit 1; }
DIST=$SOURCE_DIR/build/dist
WORK=$SOURCE_DIR/build/dist-build
QUIET=(-Wno-dev --log-level=WARNING)
rm -rf "$DIST" "$WORK"
mkdir -p "$DIST" "$WORK"

step_started=0
step() { step_started=$(date +%s); echo "make-dist: $*" >&2; }
done_step() { echo "make-dist:   $(( $(date +%s) - step_started )) s" >&2; }
log() { "$@" >>"$WORK/build.log" 2>&1 || { echo "make-dist: failed: $*; see $WORK/build.log:" >&2; tail -20 "$WORK/build.log" >&2; exit 1; }; }

step "the Debian package"
log cmake -S . -B "$WORK/linux" -DCMAKE_BUILD_TYPE=Release -DZORVANE_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr "${QUIET[@]}"
log cmake --build "$WORK/linux" -j "$JOBS"
(cd "$WORK/linux" && log cpack -G DEB -B "$WORK/deb")
cp "$WORK/deb/zorvane_${VERSION}_amd64.deb" "$DIST/"
done_step

step "the Windows zip"
JOBS=$JOBS scripts/build-windows-libs.sh "$SOURCE_DIR/build/windows-libs"
log cmake -S . -B "$WORK/windows" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DZORVANE_WINDOWS_DEPS="$SOURCE_DIR/build/windows-libs/prefix" -DCMAKE_BUILD_TYPE=Release -DZORVANE_TESTS=OFF "${QUIET[@]}"
log cmake --build "$WORK/windows" -j "$JOBS"
(cd "$WORK/windows" && log cpack -G ZIP -B "$WORK/zip")
cp "$WORK/zip/zorvane-${VERSION}-windows-x86_64.zip" "$DIST/"
done_step

step "the page"
page=zorvane-${VERSION}-web
# Emscripten's optimizer finds Debian's acorn only through NODE_PATH.
export NODE_PATH=${WEB_NODE_PATH:-/usr/share/nodejs}
log emcmake cmake -S . -B "$WORK/web-build" -DCMAKE_BUILD_TYPE=Release -DZORVANE_TESTS=OFF \
  -DZORVANE_WEB_DIR="$WORK/$page" "${QUIET[@]}"
log cmake --build "$WORK/web-build" -j "$JOBS" --target zorvane_web
# The licences of what the page carries: ours, and those of Emscripten's runtime and of
# stb_image, compiled into it.
mkdir -p "$WORK/$page/licenses"
cp LICENSE "$WORK/$page/LICENSE.txt"
cp /usr/share/doc/emscripten/copyright "$WORK/$page/licenses/emscripten-copyright.txt"
cp /usr/share/doc/libstb-dev/copyright "$WORK/$page/licenses/stb-copyright.txt"
(cd "$WORK" && log zip -qr -X "$DIST/$page.zip" "$page")
done_step

step "the source"
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "make-dist: the work tree has changes that are not committed; the tarball holds HEAD" >&2
git archive --format=tar.gz --prefix="zorvane-${VERSION}/" -o "$DIST/zorvane-${VERSION}.tar.gz" HEAD
done_step

(cd "$DIST" && ls -l --time-style=+ | awk 'NR > 1 { printf "make-dist: %10d  %s\n", $5, $NF }') >&2
