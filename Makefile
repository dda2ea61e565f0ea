# The front door. `make run ARGS='…'` and `make test` install what is missing,
# build, and then run the command or the tests.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Desktop tests share one session bus and display (well-known names, the
# clipboard), so they run one at a time.
test: build
	cd $(BUILD_DIR) && ctest -LE desktop -j $(JOBS) --output-on-failure
	cd $(BUILD_DIR) && ../scripts/desktop-session --x11 -- ctest -L desktop --output-on-failure

# The build's own messages go to standard error, so that standard output holds
# only what zivuzove prints (its JSON documents, for instance).
run:
	@$(MAKE) --no-print-directory build >&2
	@$(BUILD_DIR)/ZivuZove/zivuzove $(ARGS)

bench: build
	bench/run-all $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
