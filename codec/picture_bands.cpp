// SPDX-License-Identifier: BSD-2-Clause
#include "codec/picture_bands.h"

#include "codec/colour_conversion.h"

namespace {

// Bands below this many bytes cost more to hand out than they save.
constexpr std::size_t kSmallestBandBytes = std::size_t{64} * 1024;
// More bands than threads, so that a thread slowed by other work on the machine holds up little.
constexpr unsigned kBandsPerThread = 4;

// One job as the pool's tasks share it. ForEachRowBand fills it on its own stack and RunBand only
// reads it, so it is valid no longer than that call. The count must be at least 1, since RunBand
// divides by it.
struct Bands {
  void (*work)(void*, std::int32_t, std::int32_t);
  void* context;
  std::int32_t rows;
  unsigned count;
};

// Turns a task index into a range of rows and passes it to the work function. Band i ends at the
// same edge where band i + 1 starts, so the bands leave no gap and share no row. With 10 rows in 4
// bands the edges are 0, 2, 5, 7 and 10, giving bands of 2, 3, 2 and 3 rows.
void RunBand(void* context, unsigned index) {
  const Bands& bands = *static_cast<const Bands*>(context);
  // Rows split as evenly as integers allow: band i is [rows * i / count, rows * (i + 1) / count).
  const auto edge = [&](unsigned i) {
    // The product is taken in 64 bits because rows * i can pass the 32-bit range before the
    // division brings it back to at most rows.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(bands.rows) * i / bands.count);
  };
  const std::int32_t first = edge(index);
  const std::int32_t last = edge(index + 1);
  if (last > first) bands.work(bands.context, first, last - first);
}

// The rows of a bottom-up RGB picture that hold YUY2 rows [first, first + rows) of a picture of
// height rows: the RGB band starts at row height - first - rows.
std::size_t BottomUpRow(std::int32_t height, std::int32_t first, std::int32_t rows) {
  // With height 10, YUY2 rows 2 to 4 (first 2, rows 3) give 10 - 2 - 3 = 5, so they lie in RGB
  // rows 5 to 7. The mapping is its own inverse, which is why both directions of conversion use
  // it.
  return static_cast<std::size_t>(height - first - rows);
}

struct Conversion {
  const std::uint8_t* source;
  std::uint8_t* destination;
  std::int32_t width;
  std::int32_t height;
};

std::size_t Yuy2Stride(std::int32_t width) {
  return static_cast<std::size_t>(width) * 2;
}

std::size_t Rgb32Stride(std::int32_t width) {
  return static_cast<std::size_t>(width) * 4;
}

// Band of YUY2 rows [first, first + rows): the RGB source rows are the matching bottom-up band.
template <void (*kConvert)(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t),
          std::size_t (*kRgbStride)(std::int32_t)>
void RgbBandToYuy2(void* context, std::int32_t first, std::int32_t rows) {
  const Conversion& c = *static_cast<const Conversion*>(context);
  // Only the source band is mirrored here. The order of rows inside the band is left to kConvert,
  // which sees the band as a small bottom-up picture of its own.
  kConvert(c.source + BottomUpRow(c.height, first, rows) * kRgbStride(c.width),
           c.destination + static_cast<std::size_t>(first) * Yuy2Stride(c.width), c.width, rows);
}

// Band of RGB rows [first, first + rows) (bottom-up): the YUY2 source rows are the matching
// top-down band.
template <std::uint32_t (*kConvert)(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t),
          std::size_t (*kRgbStride)(std::int32_t)>
void Yuy2BandToRgb(void* context, std::int32_t first, std::int32_t rows) {
  const Conversion& c = *static_cast<const Conversion*>(context);
  // Here the bands count rows of the destination: with height 10, the band of RGB rows 0 to 4
  // reads YUY2 rows 5 to 9. The value kConvert returns is dropped, as the callers get the size of
  // the whole picture from PictureSize.
  kConvert(c.source + BottomUpRow(c.height, first, rows) * Yuy2Stride(c.width),
           c.destination + static_cast<std::size_t>(first) * kRgbStride(c.width), c.width, rows);
}

void UyvyBand(void* context, std::int32_t first, std::int32_t rows) {
  const Conversion& c = *static_cast<const Conversion*>(context);
  // One offset serves both sides, because UYVY and YUY2 both take two bytes a pixel and the rows
  // keep their order.
  const std::size_t offset = static_cast<std::size_t>(first) * Yuy2Stride(c.width);
  UyvyToYuy2(c.source + offset, c.destination + offset,
             static_cast<std::size_t>(rows) * Yuy2Stride(c.width));
}

std::size_t Rgb24RowStride(std::int32_t width) {
  return Rgb24Stride(width);
}

// The conversion record lives on this stack frame and the bands hold a pointer to it, so all of
// them must be done before ForEachRowBand returns. row_bytes only helps choose the number of
// bands; the band functions work out their own offsets.
template <void (*kBand)(void*, std::int32_t, std::int32_t)>
void ConvertByBands(ThreadPool* pool, const std::uint8_t* source, std::uint8_t* destination,
                    std::int32_t width, std::int32_t height, std::size_t row_bytes) {
  if (width <= 0 || height <= 0) return;  // as the whole-picture conversions: nothing
  Conversion c{source, destination, width, height};
  ForEachRowBand(pool, height, row_bytes, kBand, &c);
}

// Bytes of a whole picture, 0 if it has no pixels: a stride of 2560 and 480 rows give 1,228,800.
// The result must fit in 32 bits.
std::uint32_t PictureSize(std::size_t stride, std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height));
}

// The stride belongs to the picture that is not YUY2: the source in PictureBandToYuy2, the
// destination in Yuy2BandToPicture. It is signed, so a picture whose rows run backwards in memory
// has a negative one.
struct StridedConversion {
  PixelLayout layout;
  const std::uint8_t* source;
  std::uint8_t* destination;
  std::ptrdiff_t stride;
  std::int32_t width;
};

void PictureBandToYuy2(void* context, std::int32_t first, std::int32_t rows) {
  const StridedConversion& c = *static_cast<const StridedConversion*>(context);
  // The offset stays signed: with a stride of -1280, row 10 starts 12,800 bytes before c.source.
  // The stride already carries the direction of the rows, so no band is mirrored.
  PictureRowsToYuy2(c.layout, c.source + static_cast<std::ptrdiff_t>(first) * c.stride, c.stride,
                    c.destination + static_cast<std::size_t>(first) * Yuy2Stride(c.width), c.width,
                    rows);
}

void Yuy2BandToPicture(void* context, std::int32_t first, std::int32_t rows) {
  const StridedConversion& c = *static_cast<const StridedConversion*>(context);
  Yuy2ToPictureRows(c.layout, c.source + static_cast<std::size_t>(first) * Yuy2Stride(c.width),
                    c.destination + static_cast<std::ptrdiff_t>(first) * c.stride, c.stride,
                    c.width, rows);
}

}  // namespace

void ForEachRowBand(ThreadPool* pool, std::int32_t rows, std::size_t row_bytes,
                    void (*work)(void* context, std::int32_t first_row, std::int32_t rows),
                    void* context) {
  if (rows <= 0) return;
  if (ThreadPoolSize(pool) < 2) {
    work(context, 0, rows);  // one thread: the whole picture in one call
    return;
  }
  const std::size_t total = static_cast<std::size_t>(rows) * row_bytes;
  std::size_t count = static_cast<std::size_t>(ThreadPoolSize(pool)) * kBandsPerThread;
  // Keeps the average band at 64 KiB or more. With 8 threads, 1080 rows of 3840 bytes allow 63
  // such bands, so the count stays 32; 240 rows of 640 bytes allow 2.
  if (count > total / kSmallestBandBytes) count = total / kSmallestBandBytes;
  if (count > static_cast<std::size_t>(rows)) count = static_cast<std::size_t>(rows);
  // A picture under 64 KiB gives a count of 0, which must not reach the division in RunBand.
  if (count <= 1) {
    work(context, 0, rows);
    return;
  }
  Bands bands{work, context, rows, static_cast<unsigned>(count)};
  RunOnPool(pool, bands.count, RunBand, &bands);
}

void Rgb24ToYuy2OnPool(ThreadPool* pool, const std::uint8_t* rgb, std::uint8_t* yuy2,
                       std::int32_t width, std::int32_t height) {
  // The RGB24 stride goes in twice: as a template argument it places the bands, and as row_bytes
  // it sizes them.
  ConvertByBands<RgbBandToYuy2<Rgb24ToYuy2, Rgb24RowStride>>(pool, rgb, yuy2, width, height,
                                                             Rgb24RowStride(width));
}

void Rgb32ToYuy2OnPool(ThreadPool* pool, const std::uint8_t* rgb, std::uint8_t* yuy2,
                       std::int32_t width, std::int32_t height) {
  ConvertByBands<RgbBandToYuy2<Rgb32ToYuy2, Rgb32Stride>>(pool, rgb, yuy2, width, height,
                                                          Rgb32Stride(width));
}

void UyvyToYuy2OnPool(ThreadPool* pool, const std::uint8_t* uyvy, std::uint8_t* yuy2,
                      std::int32_t width, std::int32_t height) {
  ConvertByBands<UyvyBand>(pool, uyvy, yuy2, width, height, Yuy2Stride(width));
}

std::uint32_t Yuy2ToRgb24OnPool(ThreadPool* pool, const std::uint8_t* yuy2, std::uint8_t* rgb,
                                std::int32_t width, std::int32_t height) {
  ConvertByBands<Yuy2BandToRgb<Yuy2ToRgb24, Rgb24RowStride>>(pool, yuy2, rgb, width, height,
                                                             Rgb24RowStride(width));
  return PictureSize(Rgb24RowStride(width), width, height);
}

std::uint32_t Yuy2ToRgb32OnPool(ThreadPool* pool, const std::uint8_t* yuy2, std::uint8_t* rgb,
                                std::int32_t width, std::int32_t height) {
  ConvertByBands<Yuy2BandToRgb<Yuy2ToRgb32, Rgb32Stride>>(pool, yuy2, rgb, width, height,
                                                          Rgb32Stride(width));
  return PictureSize(Rgb32Stride(width), width, height);
}

void PictureRowsToYuy2OnPool(ThreadPool* pool, PixelLayout layout, const std::uint8_t* top,
                             std::ptrdiff_t stride, std::uint8_t* yuy2, std::int32_t width,
                             std::int32_t height) {
  if (width <= 0 || height <= 0) return;
  StridedConversion c{layout, top, yuy2, stride, width};
  // Bands are sized by the YUY2 row, not by the caller's stride, which may be negative and would
  // turn into a huge unsigned size.
  ForEachRowBand(pool, height, Yuy2Stride(width), PictureBandToYuy2, &c);
}

void Yuy2ToPictureRowsOnPool(ThreadPool* pool, PixelLayout layout, const std::uint8_t* yuy2,
                             std::uint8_t* top, std::ptrdiff_t stride, std::int32_t width,
                             std::int32_t height) {
  if (width <= 0 || height <= 0) return;
  // The YUY2 picture is now the source and top the destination, the reverse of
  // PictureRowsToYuy2OnPool; the stride still goes with top.
  StridedConversion c{layout, yuy2, top, stride, width};
  ForEachRowBand(pool, height, Yuy2Stride(width), Yuy2BandToPicture, &c);
}
