# Ombrel: `make` builds build/ombrel, `make run` starts it, `make test` runs every test.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The compilers: two more at once than there are processors (about what
# Ninja runs). On a machine shared with other work, a build that keeps only
# as many busy as there are processors gets a small share of them. The tests
# run JOBS at once.
BUILDJOBS ?= $(shell echo $$(($(JOBS) + 2)))
# CMake's own makefiles run as sub-makes: no "Entering directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: all build run test test-asan test-tsan bench clean

all: build

# Configure once; later builds let CMake re-check its own inputs.
build/CMakeCache.txt:
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null

# What build/ombrel is made of (src/<layer>/ files). The directories are
# listed too: adding, removing or renaming a file changes its directory's
# time. When none is newer than the binary, `make run` starts it without
# asking CMake, whose check of its globs and dependencies takes longer than
# a short session; `make test` always asks it.
OMBREL_INPUTS := CMakeLists.txt src $(wildcard src/*/ src/*/*.cpp src/*/*.h)

build/ombrel: $(OMBREL_INPUTS) | build/CMakeCache.txt
	@cmake --build build -j $(BUILDJOBS) --target ombrel
	@touch $@

build: build/ombrel

run: build/ombrel
	@./build/ombrel

test: build/CMakeCache.txt
	@cmake -S . -B build -DOMBREL_REQUIRE_TESTS=ON > /dev/null
	@cmake --build build -j $(BUILDJOBS) --target ombrel unit_tests
	@cd build && ctest --output-on-failure -j $(JOBS)

test-asan:
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DOMBREL_SANITIZE=ON -DOMBREL_BENCH=OFF -DOMBREL_REQUIRE_TESTS=ON > /dev/null
	@cmake --build build-asan -j $(BUILDJOBS) --target ombrel unit_tests
	@cd build-asan && ctest --output-on-failure -j $(JOBS)

# Under ThreadSanitizer (platform allocator), where any race report fails:
# every unit test (the coprocessors' protocol, the split of every function, the
# serial-against-split property tests, whatever their names), the transcripts
# that also run split, the random sentences split, and the options -v shows.
# Recursion thousands of levels deep outgrows the native stack under
# ThreadSanitizer (its frames are larger) before the data stack's limit: these
# transcripts run in the other builds only. The build is optimised without
# debugging information, which would double the time its compiler takes on a
# small machine; a report still names the functions.
TSAN_DEEP = transcript\.(deep_nesting|deep_stacklimit|eachmask_deep|guarded_recursion|userfn_calls)
TSAN_RUN = cd build-tsan && TSAN_OPTIONS="halt_on_error=1 abort_on_error=1" ctest --output-on-failure -j $(JOBS)
test-tsan:
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DOMBREL_TSAN=ON -DOMBREL_BENCH=OFF -DOMBREL_REQUIRE_TESTS=ON > /dev/null
	@cmake --build build-tsan -j $(BUILDJOBS) --target ombrel unit_tests
	$(TSAN_RUN) -L '^(unit|split)$$' -E '$(TSAN_DEEP)'
	$(TSAN_RUN) -R '^startup\.version_flags$$'

# The benchmarks, and the yardsticks of bench/wholeprocess.sh.
bench: build/CMakeCache.txt
	@cmake --build build -j $(BUILDJOBS) --target ombrel ombrel_bench oneline freshwrite
	./build/bench/ombrel_bench

clean:
	rm -rf build build-asan build-tsan
