// SPDX-License-Identifier: BSD-2-Clause
// The instruction-set level the vector kernels run at, chosen once per process from what the CPU
// reports at run time (never from the build flags: the same module runs on any CPU of its
// architecture).
#pragma once

enum class CpuLevel { kScalar = 0, kSse2 = 1, kAvx2 = 2, kAvx512 = 3 };

inline constexpr int kCpuLevelCount = 4;

// The best level this CPU and its operating system support (AVX and AVX-512 register state
// included); kScalar on other architectures.
CpuLevel DetectedCpuLevel();

// The level the codec uses: DetectedCpuLevel(), or a lower one forced by the environment variable
// OVIDRAX_CPU=scalar|sse2|avx2|avx512 (a test and diagnostic override, read once, here and nowhere
// else; a level above the detected one gives the detected one).
CpuLevel ActiveCpuLevel();

// "scalar", "sse2", "avx2", "avx512".
const char* CpuLevelName(CpuLevel level);
