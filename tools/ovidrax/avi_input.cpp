// SPDX-License-Identifier: BSD-2-Clause
#include "tools/ovidrax/avi_input.h"

#include <utility>

#include "formats/avi/avi_reader.h"
#include "formats/io/byte_order.h"
#include "tools/ovidrax/key_schedule.h"

bool AttachCodedInput(PictureSource& source, CodedInput& input, std::string* error) {
  // A source that is not a coded AVI needs no session, so this succeeds and leaves input
  // untouched.
  if (!source.avi || source.avi->pixels != AviPixels::kCoded) return true;
  AviSource& avi = *source.avi;
  RestoreKeyFlags(avi.file);
  // The frames hold YUY2 pictures whatever the clip's source was; the bit count only tells a
  // host what to deliver, and 16 has the codec deliver the pictures as they were coded.
  std::vector<std::uint8_t> format = avi.file.video.format;
  // Byte 14 is biBitCount of the BITMAPINFOHEADER. Only the local copy changes; the header read
  // from the file keeps its own bit count.
  PutU16(&format[14], 16);
  BITMAPINFOHEADER output{};
  // The chain stops at the first refusal. A session opened by then is closed by the CodedInput
  // destructor, not here.
  if (!NegotiateDecompressedFormat(format, PictureKind::kYuy2, &output, error) ||
      !OpenSession(input.session, error) ||
      !BeginDecompress(input.session, format, output, error)) {
    *error = source.path + ": " + *error;
    return false;
  }
  // The callback keeps input by reference, so input must stay alive for as long as pictures are
  // decoded through it.
  avi.decode = [&input](const std::uint8_t* data, std::uint32_t size, bool keyframe,
                        std::uint8_t* picture, std::string* why) {
    const DecodeResult result = DecompressPicture(input.session, data, size, keyframe, picture);
    if (result == DecodeResult::kOk) return true;
    *why = result == DecodeResult::kDamaged ? "damaged (its codes do not decode)"
                                            : "refused by the codec";
    return false;
  };
  return true;
}

std::string ForeignStreamRefusal(const std::string& command, const std::string& path,
                                 const AviFile& file) {
  bool raw = false;
  const std::string held = DescribeAviVideo(file, &raw);
  // biCompression sits at bytes 16 to 19. The size test comes first, so a format shorter than the
  // 40-byte header is refused without reading past its end.
  if (file.video.format.size() >= 40 && GetU32(&file.video.format[16]) == kFourccOvrx) return "";
  std::string text = path + ": holds " + held + ", not OVRX: " + command + " reads OVRX files; ";
  if (raw) return text + "to compress this one, run: ovidrax encode " + path + " OUT.avi";
  return text +
         "encode reads uncompressed YUY2, UYVY, RGB24 and RGB32 AVI files (decompress it into "
         "one of those, or into YUV4MPEG2, with the program that reads its compression)";
}

std::FILE* OpenCodedAvi(const std::string& command, const std::string& path,
                        std::uint64_t memory_bytes, AviFile& file, std::string* error) {
  std::FILE* in = OpenAvi(path, file, error, MaxFramesWithin(memory_bytes));
  if (in == nullptr) return nullptr;
  if (std::string foreign = ForeignStreamRefusal(command, path, file); !foreign.empty()) {
    // The caller gets null and has nothing to close, so the file is closed here.
    std::fclose(in);
    *error = std::move(foreign);
    return nullptr;
  }
  RestoreKeyFlags(file);
  return in;
}
