# The two commands of README.md: `make run` and `make test`. Each installs what is
# missing, builds into build/ (release with debug info) and then runs.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-platforms bench package clean web serve-web test-web \
        speed-web

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/app/tolvessa

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The same run elsewhere: aarch64 under qemu and Windows under wine (see README.md).
test-platforms: deps
	@scripts/install-platform-deps
	JOBS=$(JOBS) scripts/test-platforms

bench: deps
	@cmake -S . -B $(BUILD_DIR) -DTOLVESSA_BUILD_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tolvessa_bench
	$(BUILD_DIR)/bench/tolvessa_bench

# The Debian package, built as Debian builds its own (hardening flags, times from the last
# commit) in a folder of its own: $(PACKAGE_DIR)/tolvessa_VERSION_ARCH.deb.
PACKAGE_DIR ?= build-package

package: deps
	@scripts/build-package $(PACKAGE_DIR) $(JOBS)

# The package as a distribution would check it: a second build byte for byte the same,
# lintian (its hardening tags and --pedantic), the desktop entry, the icons, the AppStream
# metadata, and the tool run from the unpacked package.
.PHONY: test-package
test-package: package
	@scripts/install-deps lintian desktop-file-utils appstream
	scripts/test-package $(PACKAGE_DIR) $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(PACKAGE_DIR) $(WEB_BUILD_DIR) build-platforms

# The web page: build-web/site/ is a static folder for any web server. Debian's Emscripten
# finds its own modules only through NODE_PATH when Node.js is not Debian's.
WEB_BUILD_DIR ?= build-web
WEB_PORT ?= 8000
WEB_ENV = NODE_PATH=/usr/share/nodejs
WEB_CMAKE_FLAGS ?=

web:
	@scripts/install-web-deps
	@$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
	  -DTOLVESSA_BUILD_APP=OFF -DTOLVESSA_BUILD_TESTS=OFF $(WEB_CMAKE_FLAGS) >/dev/null
	@$(WEB_ENV) cmake --build $(WEB_BUILD_DIR) -j $(JOBS)

serve-web: web
	@echo "Tolvessa: http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops)"
	@python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_BUILD_DIR)/site

# The page in headless Chromium beside the native tolvessa-sim; screenshots go to
# $(WEB_BUILD_DIR)/test-output/.
test-web: configure
	@scripts/install-web-deps --test
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tolvessa-sim tolvessa_step_time
	@$(MAKE) --no-print-directory web \
	  WEB_CMAKE_FLAGS="-DTOLVESSA_NATIVE_SIM=$(abspath $(BUILD_DIR))/tools/tolvessa-sim \
	  -DTOLVESSA_STEP_TIME=$(abspath $(BUILD_DIR))/tests/tolvessa_step_time"
	cd $(WEB_BUILD_DIR)/web && ctest -V

# The page's steps per second beside the native build's, the same steps timed alike on both
# sides (tests/web/speed.mjs); SPEED_ROUNDS rounds, alternated.
SPEED_ROUNDS ?= 9
speed-web: configure
	@scripts/install-web-deps --test
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tolvessa_step_time
	@$(MAKE) --no-print-directory web
	node tests/web/speed.mjs $(WEB_BUILD_DIR)/site $(BUILD_DIR)/tests/tolvessa_step_time $(SPEED_ROUNDS)
