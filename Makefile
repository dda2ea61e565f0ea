# The front door. `make run ARGS='…'` and `make test` install what is missing,
# build, and then run the command or the tests.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build command test run bench clean sanitize tsan fuzz clang-check

all: build

deps:
	@scripts/install-deps

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The command alone, with what it needs at run time (the kit's resources are
# linked beside it when the build folder is made): what `make run` runs, built
# without the tests, benchmarks and tools that `make test` and `make bench` build.
command: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target zivuzove

# Desktop tests share one session bus and display (well-known names, the
# clipboard), so they run one at a time.
test: build
	cd $(BUILD_DIR) && ctest -LE desktop -j $(JOBS) --output-on-failure
	cd $(BUILD_DIR) && ../scripts/desktop-session --x11 -- ctest -L desktop --output-on-failure

# The build's own messages go to standard error, so that standard output holds
# only what zivuzove prints (its JSON documents, for instance).
run:
	@$(MAKE) --no-print-directory command >&2
	@$(BUILD_DIR)/ZivuZove/zivuzove $(ARGS)

# The unit and network tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (sanitize) or ThreadSanitizer (tsan), each in a build
# folder of its own. -O1 keeps them quick to build and to run. They compile the
# libraries file by file, the main build in batches, so both forms are tested.
SANITIZE_DIR ?= build-sanitize
TSAN_DIR ?= build-tsan
SANITIZER_CMAKE = -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
	-DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DZIVUZOVE_BUILD_BENCH=OFF -DZIVUZOVE_BATCHED_LIBRARIES=OFF $(CMAKE_FLAGS)
# The ASan build is clang's: it also checks the lock annotations of everything it
# compiles, and carries the fuzz targets (make fuzz).
SANITIZE_CMAKE = -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZIVUZOVE_THREAD_SAFETY=ON \
	-DZIVUZOVE_BUILD_FUZZ=ON -DZIVUZOVE_SANITIZE=address,undefined
SANITIZED_TESTS = platform_tests tarnkit_tests zivuzove_tests
# A mapped file's own SIGBUS handler must see the signal, not ASan's.
export ASAN_OPTIONS ?= handle_sigbus=0:detect_stack_use_after_return=1
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1
TSAN_SETTINGS = TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 handle_sigbus=0 suppressions=$(CURDIR)/scripts/tsan.supp"

# A test run once per installed shell spends its time in the shells, which the
# sanitizers do not watch; what they watch, the check's reading of each script,
# depends only on the shell's family. So the sanitized run leaves out the shells
# whose family another instance already reads with the same scripts and values:
# the variants (another build or mode of a shell, given a subset of its family's
# cases) and sh, which is one of the other installed shells.
SANITIZE_REPEATS = */sh:*/rbash:*/rzsh:*/zsh5:*/lksh:*/mksh_static:*/rksh93
# Each suite runs as one process (a sanitized process costs a tenth of a second
# to start and end, more than most tests take); CTest then names the suite that
# failed and shows its output, which names the test.
SANITIZE_CMAKE += -DZIVUZOVE_TESTS_BY_SUITE=ON -DZIVUZOVE_SUITE_EXCLUDE='$(SANITIZE_REPEATS)'
sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) $(SANITIZER_CMAKE) $(SANITIZE_CMAKE)
	cmake --build $(SANITIZE_DIR) -j $(JOBS) --target $(SANITIZED_TESTS)
	cd $(SANITIZE_DIR) && ctest -L 'unit|network' -j $(JOBS) --output-on-failure

# Every fuzz target for FUZZ_SECONDS (20 by default), in the sanitizer build.
fuzz: deps
	cmake -S . -B $(SANITIZE_DIR) $(SANITIZER_CMAKE) $(SANITIZE_CMAKE)
	JOBS=$(JOBS) scripts/run-fuzzers $(SANITIZE_DIR)

# Only the suites that start threads of their own: ThreadSanitizer slows every
# test, and a test without threads has no race to show. Every network suite
# serves from a thread; these unit suites start threads in the test or in the
# code they exercise (the main queue, deadlines, the command bus, the stores,
# text recognition, the engine's cancellation, watchers, the command's run).
TSAN_UNIT_SUITES = MainQueueTest NotificationCenterTest UserDefaultsTest BusSignalPost \
	TarnDeadline TarnSuiteCommandBusTest TarnSuiteTelemetryBusTests TarnProcessRunnerTest \
	TarnAppLoggerTest TarnLocalizationStoreTest TarnCreditsAccountStoreTest \
	TarnCreditsAccountManagerTest TarnTextRecognizerTest FlowDesktopEnvironment \
	FlowExecutionEngine FlowFileActionsTest FlowPersistenceStoreTest \
	FolderWatcher[A-Za-z]* TriggerScheduler[A-Za-z]* CLI CLIProcess
empty :=
space := $(empty) $(empty)
TSAN_SUITES ?= Network\.|^($(subst $(space),|,$(strip $(TSAN_UNIT_SUITES))))\.
tsan: deps
	cmake -S . -B $(TSAN_DIR) $(SANITIZER_CMAKE) -DZIVUZOVE_SANITIZE=thread
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(SANITIZED_TESTS)
	cd $(TSAN_DIR) && $(TSAN_SETTINGS) ctest -L 'unit|network' -R '$(TSAN_SUITES)' -j $(JOBS) --output-on-failure

bench: build
	bench/run-all $(BUILD_DIR)

# Clang's thread-safety analysis over every translation unit, syntax-only, in a
# clang build folder of its own: a member read without the mutex that guards it,
# or a helper called without the lock it requires, fails the check.
CLANG_DIR ?= build-clang
clang-check: deps
	JOBS=$(JOBS) CMAKE_FLAGS="$(CMAKE_FLAGS)" scripts/check-thread-safety $(CLANG_DIR)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR) $(CLANG_DIR)
