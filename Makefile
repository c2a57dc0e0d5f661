# SPDX-License-Identifier: BSD-2-Clause
# make demo: the main job, with only what it needs installed first (scripts/install-deps.sh demo:
# no Wine, no i386 architecture, no mingw-w64). make test: every test (normal build, sanitizer
# builds, Windows DLLs under Wine, a 30-second run of every fuzz target), with everything
# installed first. A bare make builds build/ from what is installed and never installs anything.
# Every step of make test that can take longer than 20 seconds starts with a line "== ...".
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Warnings are errors in every build that make and make test configure, and so in CI; WERROR=OFF
# for a compiler whose warnings differ. Outside the Makefile the CMake option is off by default.
WERROR ?= ON
CONFIGURE_FLAGS = -DOVIDRAX_WERROR=$(WERROR) $(CMAKE_FLAGS)

.DEFAULT_GOAL := build
.PHONY: deps deps-demo deps-build build build-asan build-tsan build-options build-fuzz \
        format-check tidy demo test test-native test-asan test-tsan test-m32 test-wine test-fuzz fuzz bench \
        release clean

# make fuzz: every fuzz target for FUZZ_SECONDS each, all at once on FUZZ_JOBS processes.
FUZZ_SECONDS ?= 180
FUZZ_JOBS ?= $(JOBS)

deps:
	@scripts/install-deps.sh full

deps-demo:
	@scripts/install-deps.sh demo

deps-build:
	@scripts/install-deps.sh build

# Only checks for the packages (naming what is missing): installing is for deps, demo and test.
# Tests and benchmarks are asked for by name, as make demo may have configured build/ without.
build:
	@scripts/install-deps.sh --check build
	@echo "== building build/ (Release: the tool, the driver module, the plugin, the tests, the benchmarks)"
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DOVIDRAX_TESTS=ON -DOVIDRAX_BENCH=ON $(CONFIGURE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS)

build-asan: deps
	@echo "== building build-asan/ (AddressSanitizer + UBSan)"
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVIDRAX_SANITIZE=ON $(CONFIGURE_FLAGS) >/dev/null
	cmake --build build-asan -j $(JOBS)

# ThreadSanitizer: the thread pool, the parallel frame coder, the driver's frames on threads and
# the tool's pipeline (run as the tool itself, under its stop signals too).
build-tsan: deps
	@echo "== building build-tsan/ (ThreadSanitizer: the threaded code and the tool)"
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVIDRAX_TSAN=ON $(CONFIGURE_FLAGS) >/dev/null
	cmake --build build-tsan -j $(JOBS) --target codec_tests driver_tests tools_tests library_tests ovidrax_tool

# The build without the tests, with and without the benchmarks (without the benchmarks and with
# the tests is the sanitizer build): configured and built, nothing run.
build-options: deps
	@echo "== building without the tests (build-no-tests/) and with the benchmarks only (build-bench-only/)"
	cmake -S . -B build-no-tests -DCMAKE_BUILD_TYPE=Release -DOVIDRAX_TESTS=OFF -DOVIDRAX_BENCH=OFF $(CONFIGURE_FLAGS) >/dev/null
	cmake --build build-no-tests -j $(JOBS)
	cmake -S . -B build-bench-only -DCMAKE_BUILD_TYPE=Release -DOVIDRAX_TESTS=OFF -DOVIDRAX_BENCH=ON $(CONFIGURE_FLAGS) >/dev/null
	cmake --build build-bench-only -j $(JOBS)

# Every C++ file of the repository as .clang-format has it, and every source file with its licence
# line (scripts/licence-lines.sh adds it).
format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
	scripts/licence-lines.sh --check

# clang-tidy with .clang-tidy over the product's sources and the tests, and over the Windows-only
# sources as mingw-w64 compiles them (scripts/tidy.sh: build-tidy/ and build-tidy-mingw64/, only
# configured for their compile commands, nothing compiled); any finding fails.
tidy: deps
	@echo "== clang-tidy over the sources and the tests, native and Windows (scripts/tidy.sh, build-tidy/)"
	scripts/tidy.sh build-tidy $(JOBS)

# The fuzz targets under clang with libFuzzer, AddressSanitizer and UBSan.
build-fuzz: deps
	@echo "== building the fuzz targets (clang, libFuzzer, build-fuzz/)"
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVIDRAX_FUZZ=ON $(CONFIGURE_FLAGS) >/dev/null
	cmake --build build-fuzz -j $(JOBS)

fuzz: build-fuzz
	scripts/fuzz.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

# A short fixed run of every target, so that a new crash on a quick path fails the test run.
test-fuzz: build-fuzz
	@echo "== every fuzz target for 30 seconds, all at once"
	scripts/fuzz.sh build-fuzz 30 $(JOBS)

# The tool alone; a build/ that make or make test configured is used as it is.
demo: deps-demo
	@echo "== building the tool (build/tools/ovidrax)"
	@[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DOVIDRAX_TESTS=OFF -DOVIDRAX_BENCH=OFF $(CONFIGURE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS) --target ovidrax_tool
	scripts/demo.sh build

test-native: build
	@echo "== the native tests (ctest in build/)"
	ctest --test-dir build --output-on-failure -j $(JOBS)

test-asan: build-asan
	@echo "== the AddressSanitizer + UBSan tests (ctest in build-asan/)"
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# The progress line's drawing test reads the terminal on timing that the sanitizer's slowness
# upsets; it is about drawing, not threads, and runs in the other builds.
test-tsan: build-tsan
	@echo "== the ThreadSanitizer tests (ctest in build-tsan/)"
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -R '^(ParallelFrameCoder|ThreadPool|FrameThreads|PictureBands|LibraryEncoder|LibraryDecoder)\.|(ToolTest|ChainTest|ToolInterruption|ToolCutInput|ToolDamagedDecode|ToolDamageReport|ToolOutputs|ToolPipeOutput|ToolPipeKinds|PositionedReading)\.' \
	  -E 'ProgressLineIsRedrawn'

# The codec with 32-bit registers (its bit reader and writer take another shape there): the codec
# tests and the frame fuzz targets' corpora, built natively with -m32, at every CPU level.
test-m32: deps
	@echo "== the codec's tests in a 32-bit build, every CPU level (build-m32/)"
	cmake -S . -B build-m32 -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_LIBRARY_ARCHITECTURE=i386-linux-gnu -DOVIDRAX_BENCH=OFF $(CONFIGURE_FLAGS) >/dev/null
	cmake --build build-m32 -j $(JOBS) --target codec_tests frame_decode_fuzz frame_round_trip_fuzz
	for level in scalar sse2 avx2 avx512; do \
	  OVIDRAX_SOURCE_DIR=$(CURDIR) OVIDRAX_CPU=$$level build-m32/tests/codec_tests --gtest_brief=1 || exit 1; \
	  for target in frame_decode frame_round_trip; do \
	    OVIDRAX_CPU=$$level build-m32/tests/fuzz/$${target}_fuzz tests/fuzz/corpus/$$target tests/fuzz/crashes/$$target >/dev/null || exit 1; \
	  done; \
	done

# The native build first: the Wine interop tests run the native tool beside the DLLs.
test-wine: deps build
	@echo "== the Windows builds under Wine (tests/wine/run.sh)"
	tests/wine/run.sh

test: deps format-check tidy test-native test-asan test-tsan test-m32 test-wine build-options test-fuzz

bench: build
	build/bench/ovidrax_bench

# The Windows release folder (build-release/ovidrax-VERSION-windows): setup program, DLLs, both
# builds of ovidrax.exe, LICENSE.txt, the documentation and SHA256SUMS.
release: deps
	JOBS=$(JOBS) install/release.sh

clean:
	rm -rf build build-asan build-tsan build-tidy build-tidy-mingw64 build-fuzz build-m32 build-mingw64 \
	  build-mingw32 build-no-tests build-bench-only build-release
