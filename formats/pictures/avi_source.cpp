// SPDX-License-Identifier: BSD-2-Clause
#include "formats/pictures/avi_source.h"

#include <algorithm>
#include <cstring>

#include "codec/colour_conversion.h"
#include "formats/io/byte_order.h"
#include "formats/io/file_io.h"
#include "formats/pictures/picture_layout.h"

namespace {

// Turns the video stream of an AVI file into frames an encoder can take. OpenAviSource reads the
// file's structure, settles the pixel layout from the format header and finds how many leading
// frames agree with it. ReadAviFrame then delivers frames by number: raw ones come straight from
// the file, while coded ones pass through a decoder the caller supplies and a picture kept in
// AviSource, so those must be asked for in order. ConvertAviFrame brings the delivered layout to
// YUY2 or bottom-up RGB24. DescribeAviVideo and LooksLikeAvi work without opening a source.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
// Beyond this on either side no picture is coded (the codec's own limit lies far below), and the
// sizes worked out from it stay far inside 64 bits.
constexpr std::int64_t kLargestSide = 1 << 24;

bool IsRgbCode(std::uint32_t code) {
  return code == kBiRgb || code == Fourcc("DIB ");
}

// "'MJPG'", "BI_BITFIELDS", "compression 7": a format header's compression as a reader knows it.
std::string CompressionText(std::uint32_t code) {
  if (code == kBiBitfields) return "BI_BITFIELDS (RGB with colour masks)";
  // Such small codes are numbers, not four characters, and would print mostly as question marks.
  if (code < 256) return "compression " + std::to_string(code);
  std::string text = FourccText(code);
  text.insert(text.begin(), '\'');
  text.push_back('\'');
  return text;
}

std::string SizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

constexpr char kWhatEncodeReads[] =
    "ovidrax encode reads AVI files of uncompressed YUY2, UYVY, RGB24 or RGB32 frames, or of "
    "OVRX";

// The stored layout of one picture, filled with black.
void Blank(const AviSource& avi, std::uint8_t* frame, std::uint64_t size) {
  // All zero bytes are black in RGB; the YUV layouts need 16 for luma and 128 for chroma.
  if (avi.pixels == AviPixels::kRgb24 || avi.pixels == AviPixels::kRgb32) {
    std::memset(frame, 0, static_cast<std::size_t>(size));
    return;
  }
  const bool luma_first = avi.pixels != AviPixels::kUyvy;
  // YUY2 has luma in the even bytes (16, 128, 16, 128) and UYVY in the odd ones (128, 16, 128,
  // 16). Coded video takes the YUY2 pattern, as its decoded picture is kept in that layout.
  for (std::uint64_t i = 0; i < size; ++i) frame[i] = ((i % 2 == 0) == luma_first) ? 16 : 128;
}

}  // namespace

const char* AviPixelsName(AviPixels pixels) {
  switch (pixels) {
    case AviPixels::kYuy2:
      return "YUY2";
    case AviPixels::kUyvy:
      return "UYVY";
    case AviPixels::kRgb24:
      return "RGB24";
    case AviPixels::kRgb32:
      return "RGB32";
    case AviPixels::kCoded:
      return "OVRX";
  }
  return "";
}

// Makes a description for messages and sets *is_raw only for the uncompressed layouts that
// OpenAviSource also takes. It does not check the size or, for YUV, the bit depth, so a raw answer
// is no promise that opening succeeds.
std::string DescribeAviVideo(const AviFile& file, bool* is_raw) {
  const std::vector<std::uint8_t>& strf = file.video.format;
  *is_raw = false;
  // Covers every read below, the last of which ends at byte 20.
  if (strf.size() < 40) return "video without a format header";
  const std::int64_t width = static_cast<std::int32_t>(GetU32(&strf[4]));
  // Read as signed because a negative height marks rows stored from the top down: 0xFFFFFE20 is
  // -480.
  const std::int64_t height = static_cast<std::int32_t>(GetU32(&strf[8]));
  const std::uint16_t bits = GetU16(&strf[14]);
  const std::uint32_t code = GetU32(&strf[16]);
  const std::string size = " (" + SizeText(width, height) + ")";
  if (code == kFourccOvrx) return "OVRX video" + size;
  if (code == Fourcc("YUY2") || code == Fourcc("YUYV") || code == Fourcc("UYVY") ||
      (IsRgbCode(code) && (bits == 24 || bits == 32))) {
    *is_raw = true;
    const std::string name = IsRgbCode(code) ? "RGB" + std::to_string(bits) : FourccText(code);
    return "uncompressed " + name + " video" + size;
  }
  if (IsRgbCode(code)) return std::to_string(bits) + "-bit RGB video" + size;
  return "video compressed as " + CompressionText(code) + " (" + SizeText(width, height) + ", " +
         std::to_string(bits) + " bits)";
}

// Checks for the RIFF tag at byte 0 and the AVI form type at byte 8, then restores the position. A
// stream that cannot be rewound or put back is reported as not AVI.
bool LooksLikeAvi(std::FILE* in) {
  // Through the stream itself, which reads on from where it was put back.
  const std::uint64_t position = TellPosition(in);
  std::uint8_t head[12];
  const bool whole = SeekTo(in, 0) && ReadFully(in, head, sizeof head) == sizeof head;
  // Done even after a short read, so that a caller can try another format from the same place.
  const bool back = SeekTo(in, position);
  return whole && back && GetU32(head) == kRiff && GetU32(head + 8) == kAviType;
}

// On success the size, layout and usable frame count are set. On failure *error has the reason and
// avi may be partly filled.
bool OpenAviSource(std::FILE* in, AviSource& avi, std::string* error, std::uint64_t max_frames) {
  avi = AviSource{};
  if (!ReadAvi(in, avi.file, error, max_frames)) return false;
  const std::vector<std::uint8_t>& strf = avi.file.video.format;
  const std::int64_t width = static_cast<std::int32_t>(GetU32(&strf[4]));
  const std::int64_t height = static_cast<std::int32_t>(GetU32(&strf[8]));
  const std::uint16_t bits = GetU16(&strf[14]);
  const std::uint32_t code = GetU32(&strf[16]);
  const std::string size = SizeText(width, height);
  const std::string held = " (" + size + ", " + std::to_string(bits) + " bits)";
  if (code == Fourcc("YUY2") || code == Fourcc("YUYV") || code == Fourcc("UYVY")) {
    avi.pixels = code == Fourcc("UYVY") ? AviPixels::kUyvy : AviPixels::kYuy2;  // top-down always
    if (bits != 16) {
      *error = "the format header gives " + FourccText(code) + " frames " + std::to_string(bits) +
               " bits per pixel; " + FourccText(code) + " has 16: the header is damaged";
      return false;
    }
  } else if (IsRgbCode(code) && (bits == 24 || bits == 32)) {
    // A positive height means the bottom row is stored first, the usual order of RGB bitmaps.
    avi.pixels = bits == 24 ? AviPixels::kRgb24 : AviPixels::kRgb32;
    avi.top_down = height < 0;
  } else if (code == kFourccOvrx && (bits == 16 || bits == 24 || bits == 32)) {
    avi.pixels = AviPixels::kCoded;
    // Records the depth given for the coded stream; its frames are decoded to YUY2 whatever this
    // says.
    avi.coded_bits = bits;
  } else if (code == kFourccOvrx) {
    *error = "the format header gives OVRX frames " + std::to_string(bits) +
             " bits per pixel; OVRX has 16, 24 or 32 (the kind of its source): the header is "
             "damaged";
    return false;
  } else if (IsRgbCode(code)) {
    *error = "the video is " + std::to_string(bits) + "-bit RGB" + held +
             (bits <= 8 ? ", a palette bitmap" : "") + ": " + kWhatEncodeReads;
    return false;
  } else {
    *error = "the video is compressed as " + CompressionText(code) + held + ": " +
             kWhatEncodeReads + "; decompress it into one of those (or into YUV4MPEG2) first";
    return false;
  }
  // In 64 bits even the lowest 32-bit height, -2147483648, can be negated.
  const std::int64_t rows = height < 0 ? -height : height;
  // A negative height is meaningful only for raw frames; coded video with one is refused.
  if (width <= 0 || height == 0 || (height < 0 && avi.pixels == AviPixels::kCoded)) {
    *error = "the format header gives an unusable picture size " + size;
    return false;
  }
  // Must come before the sizes are narrowed to 32 bits and multiplied below.
  if (width > kLargestSide || rows > kLargestSide) {
    *error = "picture size " + SizeText(width, rows) + " is larger than the codec can code";
    return false;
  }
  avi.width = static_cast<std::uint32_t>(width);
  avi.height = static_cast<std::uint32_t>(rows);
  const std::uint64_t w = avi.width, h = avi.height;
  switch (avi.pixels) {
    case AviPixels::kYuy2:
    case AviPixels::kUyvy:
      avi.stored_size = w * 2 * h;
      break;
    case AviPixels::kRgb24:
      // Each RGB24 row is padded to a multiple of 4 bytes: 5 pixels take 15 bytes, stored as 16.
      avi.stored_size = ((w * 3 + 3) & ~std::uint64_t{3}) * h;
      break;
    case AviPixels::kRgb32:
      avi.stored_size = w * 4 * h;
      break;
    case AviPixels::kCoded:
      // Coded frames vary in length, so there is no fixed size; AviFrameSize gives that of the
      // decoded picture.
      avi.stored_size = 0;
      break;
  }

  // Where the frames stop being what the format header says. A coded frame is never larger than
  // about 2.7 times its YUY2 picture; three times and a margin bounds what one may cost.
  std::vector<AviFrame>& frames = avi.file.frames;
  // For 640x480 this is 3 * 614400 + 65536 = 1908736 bytes. It also bounds how far the buffer for
  // coded data can grow in ReadAviFrame.
  const std::uint64_t largest_coded = 3 * (w * 2 * h) + 65536;
  avi.usable = frames.size();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Size 0 stands for a dropped frame and is accepted in both kinds of video.
    const std::uint64_t got = frames[i].size;
    const bool fits =
        avi.pixels == AviPixels::kCoded ? got <= largest_coded : got == 0 || got == avi.stored_size;
    if (fits) continue;
    // The first misfit ends the usable part. Frames before it can still be read, and ReadAviFrame
    // reports the stop text once they run out.
    avi.usable = i;
    avi.stop =
        "frame " + std::to_string(i) + " holds " + std::to_string(got) + " bytes, " +
        (avi.pixels == AviPixels::kCoded ? "more than any coded " + SizeText(w, h) + " frame"
                                         : "a " + SizeText(w, h) + " " + AviPixelsName(avi.pixels) +
                                               " frame is " + std::to_string(avi.stored_size) +
                                               ": the format header does not describe the frames");
    break;
  }
  // A misfit in the very first frame fails the opening. A file with no frames at all has no stop
  // text and opens with nothing to read.
  if (avi.usable == 0 && !avi.stop.empty()) {
    *error = avi.stop;
    return false;
  }
  // A dropped raw frame repeats the frame before it: it is read from there. Coded frames depend
  // on the frames before them and are decoded once each, in order.
  if (avi.pixels != AviPixels::kCoded) {
    const AviFrame* previous = nullptr;
    for (std::size_t i = 0; i < avi.usable; ++i) {
      if (frames[i].size != 0) {
        previous = &frames[i];
      } else if (previous != nullptr) {
        // The whole entry is copied, so sizes 0, S, 0 become 0, S, S. Drops before the first
        // picture keep size 0 and are read as black.
        frames[i] = *previous;
      }
    }
  }
  return true;
}

// The buffer size a caller needs for one frame from ReadAviFrame, which is the decoded YUY2
// picture for coded video.
std::uint64_t AviFrameSize(const AviSource& avi) {
  return avi.pixels == AviPixels::kCoded ? std::uint64_t{avi.width} * 2 * avi.height
                                         : avi.stored_size;
}

// True when the delivered bytes already have the layout ConvertAviFrame produces, so that
// conversion is at most a copy. Top-down RGB24 needs its rows turned over and RGB32 its fourth
// byte removed.
bool AviFrameIsPicture(const AviSource& avi) {
  return avi.pixels == AviPixels::kYuy2 || avi.pixels == AviPixels::kCoded ||
         (avi.pixels == AviPixels::kRgb24 && !avi.top_down);
}

bool AviPicturesAreRgb(const AviSource& avi) {
  return avi.pixels == AviPixels::kRgb24 || avi.pixels == AviPixels::kRgb32;
}

// Reads the stored bytes of one frame without changing avi, so frames can be fetched in any order.
// The caller must keep frame_number below avi.usable, and frame must hold the entry's size, or
// stored_size for a dropped raw frame.
ReadStatus ReadAviFrameAt(const PositionedReads& in, const AviSource& avi,
                          std::uint64_t frame_number, std::uint8_t* frame, std::string* error) {
  const AviFrame& f = avi.file.frames[static_cast<std::size_t>(frame_number)];
  if (f.size == 0) {  // dropped before any picture
    Blank(avi, frame, avi.stored_size);
    return ReadStatus::kFrame;
  }
  const std::int64_t got = ReadFileAt(in, f.offset, frame, static_cast<std::size_t>(f.size));
  if (got == static_cast<std::int64_t>(f.size)) return ReadStatus::kFrame;
  // A failed read is an error, while a short one means the file ends early and is reported as a
  // cut.
  if (got < 0) {
    *error = "read failed at frame " + std::to_string(frame_number);
    return ReadStatus::kError;
  }
  *error = "input ends inside frame " + std::to_string(frame_number) + " (" + std::to_string(got) +
           " of " + std::to_string(f.size) + " bytes)";
  return ReadStatus::kCut;
}

// Raw frames may be read in any order. Coded ones must be read once each from frame 0, because
// every call works on the picture the previous call left in avi.decoded.
ReadStatus ReadAviFrame(const PositionedReads& in, AviSource& avi, std::uint64_t frame_number,
                        std::uint8_t* frame, std::string* error) {
  if (frame_number >= avi.usable) {
    // Without a stop text the frames simply ended; with one, the rest of the file could not be
    // used.
    if (avi.stop.empty()) return ReadStatus::kEnd;
    *error = avi.stop;
    return ReadStatus::kCut;
  }
  if (avi.pixels != AviPixels::kCoded) return ReadAviFrameAt(in, avi, frame_number, frame, error);
  const std::uint64_t picture_size = AviFrameSize(avi);
  // The kept picture starts black, which is what coded frames dropped before the first picture
  // show.
  if (avi.decoded.empty()) {
    avi.decoded.resize(static_cast<std::size_t>(picture_size));
    Blank(avi, avi.decoded.data(), picture_size);
  }
  const AviFrame& f = avi.file.frames[static_cast<std::size_t>(frame_number)];
  // The decoder is needed only for frames with data; a dropped one just repeats the kept picture.
  if (f.size != 0 && !avi.decode) {
    *error = "OVRX frames are read here without their decoder";
    return ReadStatus::kError;
  }
  if (f.size != 0) {
    // The buffer only grows and may hold leftover bytes of a longer frame, so the decoder is given
    // f.size and not the buffer's size.
    if (avi.coded.size() < f.size) avi.coded.resize(f.size);
    const ReadStatus read = ReadAviFrameAt(in, avi, frame_number, avi.coded.data(), error);
    if (read != ReadStatus::kFrame) return read;
    std::string why;
    // Decodes into the kept picture, which still holds the previous frame. A refusal ends the
    // input as a cut, with the decoder's reason after the frame number.
    if (!avi.decode(avi.coded.data(), f.size, f.keyframe, avi.decoded.data(), &why)) {
      *error = "frame " + std::to_string(frame_number) + ": " + why;
      return ReadStatus::kCut;
    }
    avi.have_decoded = true;
  }
  // The caller gets a copy, so changing it does not disturb the picture the next frame starts
  // from.
  std::memcpy(frame, avi.decoded.data(), static_cast<std::size_t>(picture_size));
  return ReadStatus::kFrame;
}

// Expects a frame as ReadAviFrame delivers it. Picture needs room for YUY2, or for RGB24 with
// padded rows when the source is RGB.
void ConvertAviFrame(const AviSource& avi, const std::uint8_t* frame, std::uint8_t* picture) {
  switch (avi.pixels) {
    case AviPixels::kUyvy:
      UyvyToYuy2(frame, picture, static_cast<std::size_t>(avi.stored_size));
      return;
    case AviPixels::kRgb24:
    case AviPixels::kRgb32:
      // Bottom-up RGB24 is already in the target layout and goes on to the plain copy below.
      if (!AviFrameIsPicture(avi)) {
        BitmapToRgb24Bitmap(frame, avi.pixels == AviPixels::kRgb32 ? 4 : 3, avi.top_down, avi.width,
                            avi.height, picture);
        return;
      }
      break;
    case AviPixels::kYuy2:
    case AviPixels::kCoded:
      break;
  }
  // The same buffer may be passed for both when no conversion is needed; memcpy must not be given
  // overlapping memory, so the copy is then skipped.
  if (frame != picture) std::memcpy(picture, frame, static_cast<std::size_t>(AviFrameSize(avi)));
}
