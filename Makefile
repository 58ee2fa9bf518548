# Ombrel: `make` builds build/ombrel, `make run` starts it, `make test` runs every test.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test test-asan bench clean

all: build

# Configure once; later builds let CMake re-check its own inputs.
build/CMakeCache.txt:
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null

build: build/CMakeCache.txt
	@cmake --build build -j $(JOBS) --target ombrel

run: build
	./build/ombrel

test: build/CMakeCache.txt
	@cmake -S . -B build -DOMBREL_REQUIRE_TESTS=ON > /dev/null
	@cmake --build build -j $(JOBS) --target ombrel unit_tests
	cd build && ctest --output-on-failure -j $(JOBS)

test-asan:
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DOMBREL_SANITIZE=ON -DOMBREL_BENCH=OFF -DOMBREL_REQUIRE_TESTS=ON > /dev/null
	@cmake --build build-asan -j $(JOBS) --target ombrel unit_tests
	cd build-asan && ctest --output-on-failure -j $(JOBS)

# The benchmarks, and the yardsticks of bench/wholeprocess.sh.
bench: build/CMakeCache.txt
	@cmake --build build -j $(JOBS) --target ombrel ombrel_bench oneline freshwrite
	./build/bench/ombrel_bench

clean:
	rm -rf build build-asan
