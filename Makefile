# zorvane: `make run` plays the show, `make web` builds the page into build/web, `make test`
# runs every test but the long ones, `make test-long` runs those (the whole show played in
# real time), `make bench` measures, `make assets` regenerates the pictures, the track and
# the track's picture
# (`make soundtrack-picture` redraws only the last, from the committed track).
JOBS ?= $(shell nproc)
# Tests: two per core. The end-to-end and browser tests spend half their time waiting on
# a clock (the pre-roll, the music), time another test can use.
TEST_JOBS ?= $(shell echo $$(( 2 * $$(nproc) )))
MAKEFLAGS += --no-print-directory
CMAKE_QUIET = -Wno-dev --log-level=WARNING

PREFIX ?= /usr/local

.PHONY: windows deps-windows deb dist deps-dist uninstall run web test test-long test-sound test-build unit bench assets soundtrack-picture release install deps-run deps-web deps-test deps-bench deps-assets clean

deps-run:
	@scripts/install-deps.sh run
deps-web:
	@scripts/install-deps.sh web
deps-test:
	@scripts/install-deps.sh test
deps-unit:
	@scripts/install-deps.sh unit
deps-bench:
	@scripts/install-deps.sh bench
deps-assets:
	@scripts/install-deps.sh assets
deps-windows:
	@scripts/install-deps.sh windows
deps-dist:
	@scripts/install-deps.sh dist

release: deps-run
	@cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DZORVANE_TESTS=OFF $(CMAKE_QUIET)
	@cmake --build build/release -j $(JOBS)

# make install PREFIX=/usr (DESTDIR=... for packaging); make uninstall removes what it put
# down, as its manifest lists it.
install: deps-run
	@cmake -S . -B build/install -DCMAKE_BUILD_TYPE=Release -DZORVANE_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_QUIET)
	@cmake --build build/install -j $(JOBS)
	cmake --install build/install
uninstall:
	@cmake -D MANIFEST=$(CURDIR)/build/install/install_manifest.txt -D DESTDIR=$(DESTDIR) -P cmake/uninstall.cmake

# The Debian package of the release build, for the tests: build/deb/zorvane_VERSION_amd64.deb.
deb: release
	@cd build/release && cpack -G DEB -B $(CURDIR)/build/deb >/dev/null

# The four files of a release into build/dist, each from a clean build (scripts/make-dist.sh).
dist: deps-dist
	@JOBS=$(JOBS) scripts/make-dist.sh

# The Windows build: build/windows/zorvane.exe with the SDL DLLs beside it, and the zip of
# a release in build/windows-zip, on SDL libraries built for Windows from Debian's sources
# once (build/windows-libs).
WINDOWS_LIBS = $(CURDIR)/build/windows-libs
windows: deps-windows
	@JOBS=$(JOBS) scripts/build-windows-libs.sh $(WINDOWS_LIBS)
	@cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DZORVANE_WINDOWS_DEPS=$(WINDOWS_LIBS)/prefix -DCMAKE_BUILD_TYPE=Release -DZORVANE_TESTS=OFF \
	  --no-warn-unused-cli $(CMAKE_QUIET)
	@cmake --build build/windows -j $(JOBS)
	@cd build/windows && cpack -G ZIP -B $(CURDIR)/build/windows-zip >/dev/null

# make run ARGS="--window --from 60000" passes options to the show.
ARGS ?=
run: release
	./build/release/zorvane $(ARGS)

# Emscripten's optimizer finds Debian's acorn only through NODE_PATH.
WEB_NODE_PATH ?= /usr/share/nodejs
web: deps-web
	@NODE_PATH=$(WEB_NODE_PATH) emcmake cmake -S . -B build/web-build -DCMAKE_BUILD_TYPE=Release -DZORVANE_TESTS=OFF \
	  -DZORVANE_WEB_DIR=$(CURDIR)/build/web $(CMAKE_QUIET) >/dev/null
	@NODE_PATH=$(WEB_NODE_PATH) cmake --build build/web-build -j $(JOBS)

# The browser tests' puppeteer-core, by its lockfile, again only when the lockfile changes.
tests/web/node_modules/.installed: tests/web/package-lock.json tests/web/package.json | deps-test
	npm ci --no-audit --no-fund --prefix tests/web
	@touch $@

test-build: deps-test web deb windows tests/web/node_modules/.installed
	@cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVANE_SANITIZE=ON \
	  -DZORVANE_WEB_DIR=$(CURDIR)/build/web -DZORVANE_WEB_FRAMES=$(CURDIR)/build/web-build/zorvane-frames.js $(CMAKE_QUIET)
	@cmake --build build/test -j $(JOBS)

# Tests labelled `long` take minutes of real time each and are left to `make test-long`.
# `make test-sound` runs only the one that times sound against picture through PulseAudio.
# Quick unit suites run two to a process; their copies one per suite (label `suite`)
# are there to run one by name: ctest -R Suite.
test: test-build
	cd build/test && ctest --output-on-failure -j $(TEST_JOBS) -LE 'long|suite' $(CTEST_ARGS)

test-long: test-build
	cd build/test && ctest --output-on-failure -L long $(CTEST_ARGS)

test-sound: test-build
	cd build/test && ctest --output-on-failure -L sound $(CTEST_ARGS)

# The unit tests alone, without the page or a browser: `make unit`, or one suite or case
# with `make unit FILTER=DepthStarZoom.*` (GoogleTest's filter, over every unit program).
FILTER ?=
unit: deps-unit
	@cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVANE_SANITIZE=ON \
	  -DZORVANE_WEB_DIR=$(CURDIR)/build/web -DZORVANE_WEB_FRAMES=$(CURDIR)/build/web-build/zorvane-frames.js $(CMAKE_QUIET)
	@cmake --build build/test -j $(JOBS) --target unit_tests
ifeq ($(FILTER),)
	cd build/test && ctest --output-on-failure -j $(TEST_JOBS) -L unit $(CTEST_ARGS)
else
	@cd build/test && for t in zorvane_pixel_tests zorvane_effect_tests zorvane_tests; do \
	  ./$$t --gtest_filter='$(FILTER)' --gtest_brief=1 || exit 1; done
endif

bench: deps-bench
	@cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DZORVANE_TESTS=OFF -DZORVANE_BENCH=ON $(CMAKE_QUIET)
	@cmake --build build/bench -j $(JOBS)
	./build/bench/zorvane_bench $(BENCH_ARGS)

assets: deps-assets
	@cmake -S tools -B build/tools -DCMAKE_BUILD_TYPE=Release $(CMAKE_QUIET)
	@cmake --build build/tools -j $(JOBS)
	build/tools/make_pictures assets
	build/tools/make_music assets/kwetlo_zorvane.mp3
	build/tools/make_soundtrack_picture assets/kwetlo_zorvane.mp3 docs/soundtrack.png

soundtrack-picture: deps-assets
	@cmake -S tools -B build/tools -DCMAKE_BUILD_TYPE=Release $(CMAKE_QUIET)
	@cmake --build build/tools -j $(JOBS) --target make_soundtrack_picture
	build/tools/make_soundtrack_picture assets/kwetlo_zorvane.mp3 docs/soundtrack.png

clean:
	rm -rf build
