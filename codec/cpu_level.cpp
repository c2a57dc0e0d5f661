// SPDX-License-Identifier: BSD-2-Clause
#include "codec/cpu_level.h"

#include <cstdlib>
#include <cstring>

namespace {

// Settles the level in two cached steps: a probe of the CPU from the best level down, then an
// optional override by name that can only lower the probe's result.
CpuLevel Detect() {
#if defined(__x86_64__) || defined(__i386__)
  // The compiler's run-time checks read cpuid and, for AVX and AVX-512, whether the operating
  // system saves that register state (xgetbv).
  __builtin_cpu_init();
  // All four subsets are required: a CPU with avx512f but without avx512vbmi falls through to the
  // AVX2 test.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi")) {
    return CpuLevel::kAvx512;
  }
  if (__builtin_cpu_supports("avx2")) return CpuLevel::kAvx2;
  if (__builtin_cpu_supports("sse2")) return CpuLevel::kSse2;
#endif
  return CpuLevel::kScalar;
}

CpuLevel Choose() {
  const CpuLevel detected = DetectedCpuLevel();
  const char* forced = std::getenv("OVIDRAX_CPU");
  if (forced == nullptr) return detected;
  for (int i = 0; i < kCpuLevelCount; ++i) {
    const auto level = static_cast<CpuLevel>(i);
    // Relies on the enumerators ascending: with kAvx2 detected, "sse2" gives kSse2 and "avx512"
    // stays at kAvx2.
    if (std::strcmp(forced, CpuLevelName(level)) == 0) return level < detected ? level : detected;
  }
  // An unknown name, an empty one included, is ignored.
  return detected;
}

}  // namespace

CpuLevel DetectedCpuLevel() {
  static const CpuLevel level = Detect();
  return level;
}

CpuLevel ActiveCpuLevel() {
  static const CpuLevel level = Choose();
  return level;
}

const char* CpuLevelName(CpuLevel level) {
  switch (level) {
    case CpuLevel::kSse2:
      return "sse2";
    case CpuLevel::kAvx2:
      return "avx2";
    case CpuLevel::kAvx512:
      return "avx512";
    case CpuLevel::kScalar:
      break;
  }
  return "scalar";
}
