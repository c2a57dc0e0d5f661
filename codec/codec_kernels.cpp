// SPDX-License-Identifier: BSD-2-Clause
#include "codec/codec_kernels.h"

#include "codec/scalar_kernels.h"
#include "codec/x86/x86_kernels.h"

namespace {

constexpr CodecKernels kScalarKernels = {
    Rgb24RowToYuy2Scalar, Rgb32RowToYuy2Scalar, Yuy2RowToRgb24Scalar,
    Yuy2RowToRgb32Scalar, SwapBytePairsScalar,  DeltaFrameScalar,
    UndoDeltaFrameScalar, FrameResidualsScalar, RebuildResidualsScalar,
};

#if OVIDRAX_X86_KERNELS
constexpr CodecKernels kSse2Kernels = {
    Rgb24RowToYuy2Sse2, Rgb32RowToYuy2Sse2, Yuy2RowToRgb24Sse2,
    Yuy2RowToRgb32Sse2, SwapBytePairsSse2,  DeltaFrameSse2,
    UndoDeltaFrameSse2, FrameResidualsSse2, RebuildResidualsSse2,
};
constexpr CodecKernels kAvx2Kernels = {
    Rgb24RowToYuy2Avx2, Rgb32RowToYuy2Avx2, Yuy2RowToRgb24Avx2,
    Yuy2RowToRgb32Avx2, SwapBytePairsAvx2,  DeltaFrameAvx2,
    UndoDeltaFrameAvx2, FrameResidualsAvx2, RebuildResidualsAvx2,
};
// The running sums keep their AVX2 form: it runs at about 10 GB/s, and what holds it is the chain
// from one vector to the next, which wider registers do not shorten.
// In 32-bit code, with 8 vector registers, the AVX-512 RGB24-to-YUY2 row spills and measures
// slower than the AVX2 one.
#if defined(__i386__)
constexpr auto kRgb24RowToYuy2Avx512 = Rgb24RowToYuy2Avx2;
#else
constexpr auto kRgb24RowToYuy2Avx512 = Rgb24RowToYuy2Avx512;
#endif
constexpr CodecKernels kAvx512Kernels = {
    kRgb24RowToYuy2Avx512, Rgb32RowToYuy2Avx512, Yuy2RowToRgb24Avx512,
    Yuy2RowToRgb32Avx512,  SwapBytePairsAvx512,  DeltaFrameAvx512,
    UndoDeltaFrameAvx512,  FrameResidualsAvx512, RebuildResidualsAvx2,
};
#endif

}  // namespace

const CodecKernels* KernelsAt(CpuLevel level) {
  if (level > DetectedCpuLevel()) return nullptr;
  switch (level) {
#if OVIDRAX_X86_KERNELS
    case CpuLevel::kSse2:
      return &kSse2Kernels;
    case CpuLevel::kAvx2:
      return &kAvx2Kernels;
    case CpuLevel::kAvx512:
      return &kAvx512Kernels;
#else
    case CpuLevel::kSse2:
    case CpuLevel::kAvx2:
    case CpuLevel::kAvx512:
      return nullptr;
#endif
    case CpuLevel::kScalar:
      break;
  }
  return &kScalarKernels;
}

const CodecKernels& Kernels() {
  static const CodecKernels* const kernels = KernelsAt(ActiveCpuLevel());
  return *kernels;
}
