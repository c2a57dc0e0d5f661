#include "codec/parallel_frame_coder.h"

#include <memory>
#include <new>

#include "codec/frame_encoder.h"

struct FrameCoderScratch {
  std::uint32_t max_n = 0;
  unsigned threads = 1;
};

FrameCoderScratch* CreateFrameCoderScratch(std::uint32_t max_n, unsigned threads) {
  auto* scratch = new (std::nothrow) FrameCoderScratch;
  if (scratch == nullptr) return nullptr;
  scratch->max_n = max_n;
  scratch->threads = threads == 0 ? 1 : threads;
  return scratch;
}

void DestroyFrameCoderScratch(FrameCoderScratch* scratch) {
  delete scratch;
}

std::uint32_t EncodeFrameParallel(const std::uint8_t* source, std::uint8_t* destination,
                                  std::uint32_t n, std::uint64_t capacity, ThreadPool*,
                                  FrameCoderScratch*) {
  return EncodeFrame(source, destination, n, capacity);
}

DecodeStatus DecodeFrameParallel(const std::uint8_t* compressed, std::size_t compressed_size,
                                 std::uint8_t* destination, std::uint32_t n, ThreadPool*,
                                 FrameCoderScratch*) {
  return DecodeFrame(compressed, compressed_size, destination, n);
}
