# make demo: the main job. make test: every test (normal build, sanitizer build, Windows DLLs
# under Wine, a 30-second run of every fuzz target). Both install what they need first.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps build build-asan build-tsan build-options build-fuzz format-check demo test \
        test-native test-asan test-tsan test-wine test-fuzz fuzz bench release clean

# make fuzz: every fuzz target for FUZZ_SECONDS each, all at once on FUZZ_JOBS processes.
FUZZ_SECONDS ?= 180
FUZZ_JOBS ?= $(JOBS)

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build build -j $(JOBS)

build-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVIDRAX_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build-asan -j $(JOBS)

# ThreadSanitizer: the thread pool, the parallel frame coder, the driver's frames on threads and
# the tool's pipeline (run as the tool itself, under its stop signals too).
build-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVIDRAX_TSAN=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build-tsan -j $(JOBS) --target codec_tests driver_tests tools_tests ovidrax_tool

# The build without the tests, with and without the benchmarks (without the benchmarks and with
# the tests is the sanitizer build): configured and built, nothing run.
build-options: deps
	cmake -S . -B build-no-tests -DCMAKE_BUILD_TYPE=Release -DOVIDRAX_TESTS=OFF -DOVIDRAX_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build build-no-tests -j $(JOBS)
	cmake -S . -B build-bench-only -DCMAKE_BUILD_TYPE=Release -DOVIDRAX_TESTS=OFF -DOVIDRAX_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build-bench-only -j $(JOBS)

# Every C++ file of the repository as .clang-format has it.
format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

# The fuzz targets under clang with libFuzzer, AddressSanitizer and UBSan.
build-fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVIDRAX_FUZZ=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build-fuzz -j $(JOBS)

fuzz: build-fuzz
	scripts/fuzz.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

# A short fixed run of every target, so that a new crash on a quick path fails the test run.
test-fuzz: build-fuzz
	scripts/fuzz.sh build-fuzz 30 $(JOBS)

demo: build
	scripts/demo.sh build

test-native: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

test-asan: build-asan
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

test-tsan: build-tsan
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -R '^(ParallelFrameCoder|ThreadPool|FrameThreads|PictureBands)\.|(ToolTest|ChainTest|ToolInterruption|ToolCutInput|ToolDamagedDecode|ToolOutputs|PositionedReading)\.'

# The native build first: the Wine interop tests run the native tool beside the DLLs.
test-wine: build
	tests/wine/run.sh

test: format-check test-native test-asan test-tsan test-wine build-options test-fuzz

bench: build
	build/bench/ovidrax_bench

# The Windows release folder (build-release/ovidrax-VERSION-windows): setup program, DLLs, both
# builds of ovidrax.exe, LICENSE.txt, the documentation and SHA256SUMS.
release: deps
	JOBS=$(JOBS) install/release.sh

clean:
	rm -rf build build-asan build-tsan build-fuzz build-mingw64 build-mingw32 build-no-tests build-bench-only build-release
