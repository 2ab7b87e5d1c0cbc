# The two commands of README.md: `make run` and `make test`. Each installs what is
# missing, builds into build/ (release with debug info) and then runs.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench package clean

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

bench: deps
	@cmake -S . -B $(BUILD_DIR) -DTOLVESSA_BUILD_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tolvessa_bench
	$(BUILD_DIR)/bench/tolvessa_bench

package: build
	cd $(BUILD_DIR) && cpack

# The package as a distribution would check it: lintian, the desktop entry, the AppStream
# metadata, and the tool run from the unpacked package.
.PHONY: test-package
test-package: package
	@scripts/install-deps lintian desktop-file-utils appstream
	scripts/test-package $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
