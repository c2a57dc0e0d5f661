// SPDX-License-Identifier: BSD-2-Clause
#include "driver/negotiation.h"

#include <cstring>

#include "codec/colour_conversion.h"
#include "codec/frame_encoder.h"
#include "driver/format_class.h"
#include "driver/fourcc.h"
#include "support/host_flags.h"
#include "support/settings.h"

namespace {

// Answers a host's questions about formats: whether a picture can be compressed or decompressed,
// which output header suits it and how many bytes a coded frame may need. The query functions log
// both headers and turn the yes or no of the Can functions into ICERR codes; those check the
// picture size first and then compare format classes. The size helpers calculate from width and
// height without checking them, so IsWorkablePicture has to come before them. Host flags and
// profile settings are read afresh at each use and can change an answer.
constexpr std::uint32_t kHeaderSize = sizeof(BITMAPINFOHEADER);
// Headers are copied whole; a size beyond any real header (palette and extensions included) is
// taken as damage rather than copied.
constexpr std::uint32_t kLargestHeaderSize = 4096;

bool HostAcceptsRgb32() {
  return (GetHostFlags() & kHostAcceptsRgb32) != 0;
}

}  // namespace

// biSize is tested before width and height, which are there to read only when the header is long
// enough.
bool IsWorkablePicture(const BITMAPINFOHEADER* header) {
  if (header == nullptr || header->biSize < kHeaderSize || header->biSize > kLargestHeaderSize) {
    return false;
  }
  return IsCodablePictureSize(header->biWidth, header->biHeight);
}

// Width and height must already be known to be positive: a negative height would turn into a huge
// unsigned factor here.
std::uint64_t UncompressedPictureSize(const BITMAPINFOHEADER* header) {
  const auto width = static_cast<std::uint64_t>(header->biWidth);
  const auto height = static_cast<std::uint64_t>(header->biHeight);
  switch (ClassifyFormat(header)) {
    case FormatClass::Yuy2:
    case FormatClass::Uyvy:
      return width * height * 2;
    case FormatClass::Rgb24:
      // Six pixels hold 18 bytes of colour but take a row of 20, so a 6x4 picture needs 80 bytes,
      // not 72.
      return std::uint64_t{Rgb24Stride(header->biWidth)} * height;
    case FormatClass::Rgb32:
      return width * height * 4;
    default:
      return 0;  // compressed data: its size is the frame's own
  }
}

bool HoldsWholePicture(const BITMAPINFOHEADER* header) {
  return header->biSizeImage == 0 || header->biSizeImage >= UncompressedPictureSize(header);
}

bool OutputHoldsPicture(const BITMAPINFOHEADER* out) {
  std::uint64_t declared = out->biSizeImage;
  if (declared == 0) {
    // Computed from the size, as for any bitmap: rows of width x bit count, padded to 4 bytes.
    const std::uint64_t row_bits = static_cast<std::uint64_t>(out->biWidth) * out->biBitCount;
    // For YUY2 at 640x480 and 16 bits a row is 10240 bits or 1280 bytes, 614400 in all, exactly
    // enough. The same code with a bit count of 8 gives 307200 and is refused.
    declared = (row_bits + 31) / 32 * 4 * static_cast<std::uint64_t>(out->biHeight);
  }
  return declared >= UncompressedPictureSize(out);
}

std::uint32_t Yuy2FrameSize(const BITMAPINFOHEADER* header) {
  return static_cast<std::uint32_t>(header->biWidth) *
         static_cast<std::uint32_t>(header->biHeight) * 2u;
}

std::uint32_t CodedFrameCapacity(const BITMAPINFOHEADER* header) {
  // Rests on width and height alone, so every input class of one picture size gets the same
  // figure.
  return static_cast<std::uint32_t>(WorstCaseCodedSize(Yuy2FrameSize(header)));
}

bool CanCompress(const BITMAPINFOHEADER* in) {
  if (!IsWorkablePicture(in) || !HoldsWholePicture(in)) return false;
  switch (ClassifyFormat(in)) {
    case FormatClass::Yuy2:
    case FormatClass::Uyvy:
    case FormatClass::Rgb24:
      return true;
    case FormatClass::Rgb32:
      return HostAcceptsRgb32();
    default:
      return false;
  }
}

bool CanCompressTo(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  if (out == nullptr) return CanCompress(in);
  // The frame's size is written into the output header: it must be a whole header.
  if (out->biSize < kHeaderSize || !IsWorkablePicture(in) || !HoldsWholePicture(in)) return false;
  const FormatClass to = ClassifyFormat(out);
  switch (ClassifyFormat(in)) {
    case FormatClass::Yuy2:
    case FormatClass::Uyvy:
      return to == FormatClass::CompressedYuy2;
    case FormatClass::Rgb24:
      // RGB24 is the one source with several targets; CompressGetFormat picks between the two
      // compressed ones by the compress_as_yuy2 setting.
      return to == FormatClass::Yuy2 || to == FormatClass::CompressedYuy2 ||
             to == FormatClass::CompressedRgb24;
    case FormatClass::Rgb32:
      return to == FormatClass::CompressedRgb32 && HostAcceptsRgb32();
    default:
      return false;
  }
}

bool CanDecompress(const BITMAPINFOHEADER* in) {
  if (!IsWorkablePicture(in)) return false;
  const FormatClass from = ClassifyFormat(in);
  return IsCompressed(from) || from == FormatClass::Yuy2 || from == FormatClass::Uyvy;
}

bool CanDecompressTo(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  if (out == nullptr) return CanDecompress(in);
  // There is no scaling. Equal sizes also mean that checking in below covers the width and height
  // of out, which OutputHoldsPicture relies on.
  if (in == nullptr || out->biWidth != in->biWidth || out->biHeight != in->biHeight) return false;
  if (!IsWorkablePicture(in) || out->biSize < kHeaderSize || !OutputHoldsPicture(out)) return false;
  const FormatClass to = ClassifyFormat(out);
  switch (ClassifyFormat(in)) {
    case FormatClass::CompressedRgb32:
      return to == FormatClass::Rgb32;
    case FormatClass::CompressedRgb24:
    case FormatClass::Yuy2:
    case FormatClass::Uyvy:
      return to == FormatClass::Rgb24 || to == FormatClass::Rgb32;
    case FormatClass::CompressedYuy2:
      return to == FormatClass::Yuy2 || to == FormatClass::Rgb24 || to == FormatClass::Rgb32;
    default:
      return false;
  }
}

LRESULT CompressQuery(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  LogFormats("CompressQuery", in, out);
  return CanCompressTo(in, out) ? ICERR_OK : ICERR_BADFORMAT;
}

LRESULT CompressGetFormat(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) {
  // A null out asks how large the header will be; that is the same for every input, so in is not
  // looked at.
  if (out == nullptr) return kHeaderSize;
  if (!CanCompress(in)) return ICERR_BADFORMAT;
  const bool compress_as_yuy2 = ReadSetting(kCompressAsYuy2, 0) != 0;
  const FormatClass from = ClassifyFormat(in);
  // Only the fixed part is copied and biSize set to match, which leaves a palette or extension of
  // the source behind.
  std::memcpy(out, in, kHeaderSize);
  out->biSize = kHeaderSize;
  out->biCompression = kFourccOvrx;
  if (from == FormatClass::Rgb32) {
    out->biBitCount = 32;
  } else if (from == FormatClass::Rgb24 && !compress_as_yuy2) {
    out->biBitCount = 24;
  } else {
    // The bit count records how the data is coded: ClassifyFormat later reads 16 back as
    // CompressedYuy2.
    out->biBitCount = 16;
  }
  // Hosts size their output buffers from this header as often as from the size message.
  out->biSizeImage = CodedFrameCapacity(in);
  return ICERR_OK;
}

LRESULT CompressGetSize(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* /*out*/) {
  if (!IsWorkablePicture(in)) return ICERR_BADFORMAT;
  return static_cast<LRESULT>(CodedFrameCapacity(in));
}

LRESULT DecompressQuery(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) {
  LogFormats("DecompressQuery", in, out);
  return CanDecompressTo(in, out) ? ICERR_OK : ICERR_BADFORMAT;
}

LRESULT DecompressGetFormat(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) {
  if (in == nullptr) return ICERR_BADFORMAT;
  // The proposed header is a copy of the whole input header, extensions included, so it needs the
  // input's own biSize.
  if (out == nullptr) return static_cast<LRESULT>(in->biSize);
  if (!CanDecompress(in)) return ICERR_BADFORMAT;
  const int host_default = (GetHostFlags() & kHostSuggestsRgb) != 0 ? 1 : 0;
  const bool rgb_output = ReadSetting(kRgbOutput, host_default) != 0;
  const FormatClass from = ClassifyFormat(in);
  // CanDecompress has held biSize to between 40 and 4096; out must have room for that many bytes,
  // the size a call with a null out returns.
  std::memcpy(out, in, in->biSize);
  const std::uint32_t pixels =
      static_cast<std::uint32_t>(in->biWidth) * static_cast<std::uint32_t>(in->biHeight);
  if (from == FormatClass::CompressedRgb32) {
    out->biBitCount = 32;
    out->biCompression = BI_RGB;
    out->biSizeImage = pixels * 4u;
  } else if (rgb_output || from == FormatClass::CompressedRgb24 || from == FormatClass::Yuy2 ||
             from == FormatClass::Uyvy) {
    out->biBitCount = 24;
    out->biCompression = BI_RGB;
    out->biSizeImage = Rgb24Stride(in->biWidth) * static_cast<std::uint32_t>(in->biHeight);
  } else {
    // Reached only for CompressedYuy2 with RGB output off, the one input for which the setting
    // matters.
    out->biBitCount = 16;
    out->biCompression = kFourccYuy2;
    out->biSizeImage = pixels * 2u;
  }
  return ICERR_OK;
}

LRESULT DecompressGetPalette(const BITMAPINFOHEADER* /*in*/, BITMAPINFOHEADER* /*out*/) {
  return ICERR_BADFORMAT;
}
