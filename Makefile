# make run   installs what is missing, builds, starts the program on the sample
# make test  installs what is missing, builds, runs every test (also under sanitizers)
# make bench builds and runs the benchmarks

JOBS ?= $(shell nproc)
# Both builds are test builds: warnings are errors (WERROR=OFF to build anyway).
WERROR ?= ON
REAL_DATA_OPTION = $(if $(TRACEMARK_REAL_DATA),-DTRACEMARK_REAL_DATA=$(TRACEMARK_REAL_DATA)) \
  $(if $(TRACEMARK_ORIGINAL_DATA),-DTRACEMARK_ORIGINAL_DATA=$(TRACEMARK_ORIGINAL_DATA))

.PHONY: all deps build build-asan run test bench clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTRACEMARK_WERROR=$(WERROR) $(REAL_DATA_OPTION) >/dev/null
	@cmake --build build -j $(JOBS)

build-asan: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTRACEMARK_SANITIZE=ON -DTRACEMARK_WERROR=$(WERROR) $(REAL_DATA_OPTION) >/dev/null
	@cmake --build build-asan -j $(JOBS)

run: build
	@echo "Answers for the sample: y, y, sample, 12, 10 (see README.md)"
	@TRACEMARK_DRIVES=examples build/tracemark

# The end-to-end runs share one display each and run one at a time (RUN_SERIAL);
# the other tests run side by side.
test: build build-asan
	@cd build && ctest --output-on-failure -j $(JOBS)
	@cd build-asan && ctest --output-on-failure -j $(JOBS)

bench: build
	@build/tracemark_bench

clean:
	rm -rf build build-asan
