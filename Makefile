# make run   installs what is missing, builds, starts the program on the sample
# make test  installs what is missing, builds, runs every test (also under sanitizers)
# make bench builds and runs the benchmarks
# make fuzz  builds the fuzz targets with clang and runs each for FUZZ_SECONDS (default 60)

JOBS ?= $(shell nproc)
# Both builds are test builds: warnings are errors (WERROR=OFF to build anyway).
WERROR ?= ON
REAL_DATA_OPTION = $(if $(TRACEMARK_REAL_DATA),-DTRACEMARK_REAL_DATA=$(TRACEMARK_REAL_DATA)) \
  $(if $(TRACEMARK_ORIGINAL_DATA),-DTRACEMARK_ORIGINAL_DATA=$(TRACEMARK_ORIGINAL_DATA))
FUZZ_SECONDS ?= 60

.PHONY: all deps build build-asan build-fuzz run test fuzz bench clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTRACEMARK_WERROR=$(WERROR) $(REAL_DATA_OPTION) >/dev/null
	@cmake --build build -j $(JOBS)

build-asan: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTRACEMARK_SANITIZE=ON -DTRACEMARK_WERROR=$(WERROR) $(REAL_DATA_OPTION) >/dev/null
	@cmake --build build-asan -j $(JOBS)

# The fuzz targets: clang with libFuzzer, in a build folder of their own.
build-fuzz: deps
	@cmake -S tests/fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

fuzz: build-fuzz
	@tools/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

run: build
	@echo "Answers for the sample: y, y, sample, 12, 10 (see README.md)"
	@TRACEMARK_DRIVES=examples build/tracemark

# The end-to-end runs share one display each and run one at a time (RUN_SERIAL);
# the other tests run side by side.
test: build build-asan
	@cd build && ctest --output-on-failure -j $(JOBS)
	@cd build-asan && ctest --output-on-failure -j $(JOBS)
	@if command -v clang++ >/dev/null; then $(MAKE) --no-print-directory fuzz FUZZ_SECONDS=10; \
	else echo "clang++ is missing: the fuzz targets were not run"; fi

bench: build
	@build/tracemark_bench

clean:
	rm -rf build build-asan build-fuzz
