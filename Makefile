# Ombrel: `make` builds build/ombrel, `make run` starts it, `make test` runs every test.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test test-asan bench clean

all: build

build:
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
	@cmake --build build -j $(JOBS)

run: build
	./build/ombrel

test: build
	cd build && ctest --output-on-failure -j $(JOBS)

test-asan:
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DOMBREL_SANITIZE=ON -DOMBREL_BENCH=OFF > /dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

bench: build
	./build/bench/ombrel_bench

clean:
	rm -rf build build-asan
