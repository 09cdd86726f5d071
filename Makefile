# make run   installs what is missing, builds, starts the program on the sample
# make test  installs what is missing, builds, runs every test (also under sanitizers)
# make bench builds and runs the benchmarks

JOBS ?= $(shell nproc)

.PHONY: all deps build build-asan run test bench clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build -j $(JOBS)

build-asan: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTRACEMARK_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)

run: build
	@echo "Answers for the sample: y, y, sample, 12, 10 (see README.md)"
	@TRACEMARK_DRIVES=examples build/tracemark

test: build build-asan
	@cd build && ctest --output-on-failure
	@cd build-asan && ctest --output-on-failure

bench: build
	@build/tracemark_bench

clean:
	rm -rf build build-asan
