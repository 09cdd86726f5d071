# make run     installs what is missing, builds the program, starts it on the sample
# make test    installs what is missing, builds, runs every test (also under sanitizers)
# make check   the edit loop: the release build's core, import and window tests and the
#              layer, link and format checks (no sanitizers, end-to-end runs or fuzzing)
# make bench   builds and runs the benchmarks
# make install installs into PREFIX (default /usr/local; DESTDIR works too)
# make package builds the Debian package build/tracemark_VERSION_ARCH.deb
# make fuzz    builds the fuzz targets with clang and runs each for FUZZ_SECONDS (default 60),
#              then kills every writer at KILL_RUNS (default 200) random points

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# Both builds are test builds: warnings are errors (WERROR=OFF to build anyway).
WERROR ?= ON
REAL_DATA_OPTION = $(if $(TRACEMARK_REAL_DATA),-DTRACEMARK_REAL_DATA=$(TRACEMARK_REAL_DATA)) \
  $(if $(TRACEMARK_ORIGINAL_DATA),-DTRACEMARK_ORIGINAL_DATA=$(TRACEMARK_ORIGINAL_DATA))
FUZZ_SECONDS ?= 60
KILL_RUNS ?= 200

.PHONY: all deps build build-asan build-fuzz configure run test check fuzz bench install package clean

all: build

deps:
	@tools/install-deps.sh

build: configure
	@cmake --build build -j $(JOBS)

build-asan: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTRACEMARK_SANITIZE=ON -DTRACEMARK_WERROR=$(WERROR) $(REAL_DATA_OPTION) >/dev/null
	@cmake --build build-asan -j $(JOBS)

# The fuzz targets: clang with libFuzzer, in a build folder of their own.
build-fuzz: deps
	@cmake -S tests/fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

# Then every writer killed at KILL_RUNS random points (make test kills each 20 times in its core tests).
fuzz: build-fuzz build
	@tools/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)
	@TRACEMARK_KILL_RUNS=$(KILL_RUNS) build/tracemark_tests --gtest_filter='KillWriters.*' >build/kill-tests.log \
		|| { cat build/kill-tests.log; exit 1; }
	@grep '^kill test' build/kill-tests.log


CONFIGURE_RELEASE = cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTRACEMARK_WERROR=$(WERROR) $(REAL_DATA_OPTION) >/dev/null

configure: deps
	@$(CONFIGURE_RELEASE)

# Only the program and the sample, with the build's lines kept in a log that
# is shown when the build fails; on the way, one line per stage and one per
# tenth of the build done. The hint is the last line before the program.
run: deps
	@echo "Configuring the build in build/ ..."
	@$(CONFIGURE_RELEASE)
	@echo "Building the program and the sample with $(JOBS) jobs (JOBS=N sets another number; the first build takes minutes)..."
	@{ cmake --build build --target tracemark sample -j $(JOBS) 2>&1; echo $$? >build/run-build.status; } \
		| tee build/run-build.log | awk '/^\[ *[0-9]+%\]/ { done = substr($$0, 2, index($$0, "%") - 2) + 0; \
			if (done >= shown + 10 || (done == 100 && shown < 100)) { shown = done - done % 10; printf "  %d%% built\n", done; fflush() } }'
	@[ "$$(cat build/run-build.status)" = 0 ] || { cat build/run-build.log; exit 1; }
	@echo "Answers for the sample: y, y, sample, 12, 10; then type the menu letters in the chart window (see README.md)"
	@TRACEMARK_DRIVES=examples build/tracemark

# The end-to-end runs share one display each and run one at a time (RUN_SERIAL);
# the other tests run side by side.
test: build build-asan
	@cd build && ctest --output-on-failure -j $(JOBS)
	@cd build-asan && ctest --output-on-failure -j $(JOBS)
	@if command -v clang++ >/dev/null; then $(MAKE) --no-print-directory fuzz FUZZ_SECONDS=10 KILL_RUNS=20; \
	else echo "clang++ is missing: the fuzz targets were not run"; fi

# The quick gate for the edit loop: only the test binaries (and the programs
# they run) are built, in the release folder; the packages are looked for only
# before its first build. make test stays the full gate.
CHECK_TESTS = ^(core|import|window|layers|layers_refusals|links|format)$$
check:
	@[ -f build/CMakeCache.txt ] || tools/install-deps.sh
	@$(CONFIGURE_RELEASE)
	@cmake --build build -j $(JOBS) --target check_binaries
	@cd build && ctest --output-on-failure -j $(JOBS) -R '$(CHECK_TESTS)'

bench: build
	@build/tracemark_bench

install: build
	@cmake --install build --prefix $(PREFIX)

package: build
	@cd build && cpack --config CPackConfig.cmake >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@echo "The package: $$(ls build/tracemark_*.deb)  (sudo apt-get install ./build/tracemark_*.deb)"

clean:
	rm -rf build build-asan build-fuzz
