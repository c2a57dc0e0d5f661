// SPDX-License-Identifier: BSD-2-Clause
// The video stream of an AVI file as pictures to encode: frames stored as uncompressed YUY2,
// UYVY, 24-bit or 32-bit RGB bitmaps (bottom-up, or top-down with a negative height; rows padded
// to 4 bytes), or OVRX frames, which a decoder the tool supplies turns back into the YUY2
// pictures that were coded. The format header (strf) decides how a frame is stored; the stream
// header only gives the rate. Frame sizes are checked against that layout when the file is
// opened: the first frame whose size is neither the layout's nor 0 ends the input there (or
// refuses the file, when it is the first). A frame of size 0 is a dropped frame: the picture
// before it again (black when no picture came before).
//
// RGB32 bitmaps reach the codec as RGB24 bitmaps: the fourth byte of each pixel is dropped (the
// codec's conversion ignores it either way), so the clip decodes to RGB24.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "formats/avi/avi_reader.h"
#include "formats/io/file_io.h"
#include "formats/pictures/y4m.h"

// kCoded: OVRX frames.
enum class AviPixels { kYuy2, kUyvy, kRgb24, kRgb32, kCoded };

// Decodes one coded OVRX frame (size bytes; a key frame or not) into picture, a YUY2 picture of
// the stream's size; false with the reason. The frames come in order, from the first.
using CodedFrameDecoder =
    std::function<bool(const std::uint8_t* data, std::uint32_t size, bool keyframe,
                       std::uint8_t* picture, std::string* error)>;

struct AviSource {
  AviFile file;  // dropped frames of raw pictures point at the frame they repeat
  AviPixels pixels = AviPixels::kYuy2;
  bool top_down = false;  // RGB rows stored top row first
  std::uint32_t width = 0, height = 0;
  std::uint64_t stored_size = 0;  // bytes of one raw frame as the file stores it; OVRX: 0
  std::uint16_t coded_bits = 0;   // OVRX: the stream's bit count, the kind of its source
  // Frames that can be read; at frame usable the input ends, for the reason in stop (empty: the
  // stream's end).
  std::uint64_t usable = 0;
  std::string stop;
  // OVRX: the tool's decoder, the frame as stored, and the last picture decoded.
  CodedFrameDecoder decode;
  std::vector<std::uint8_t> coded;
  std::vector<std::uint8_t> decoded;
  bool have_decoded = false;
};

// True when the file starts as an AVI file does ("RIFF", a size, "AVI "); the position is kept.
bool LooksLikeAvi(std::FILE* in);
// Reads the headers and index of an open file and works out how its frames are stored. False
// with the refusal in *error: what the file holds and what the tool reads. The index lists at
// most max_frames frames (see ReadAvi).
bool OpenAviSource(std::FILE* in, AviSource& avi, std::string* error,
                   std::uint64_t max_frames = UINT64_MAX);
// Bytes of a frame as ReadAviFrame delivers it: the stored frame, or the decoded YUY2 picture.
std::uint64_t AviFrameSize(const AviSource& avi);
// The delivered frame is the codec's picture already (YUY2, a bottom-up RGB24 bitmap, OVRX).
bool AviFrameIsPicture(const AviSource& avi);
// The codec takes the pictures as RGB24 bitmaps.
bool AviPicturesAreRgb(const AviSource& avi);
// Raw frames: frame_number (below avi.usable) by position, on any thread. OVRX frames: the next
// frame in order, decoded. kCut with the reason when the file no longer holds it whole (or, for
// OVRX, the frame cannot be decoded).
ReadStatus ReadAviFrame(const PositionedReads& in, AviSource& avi, std::uint64_t frame_number,
                        std::uint8_t* frame, std::string* error);
ReadStatus ReadAviFrameAt(const PositionedReads& in, const AviSource& avi,
                          std::uint64_t frame_number, std::uint8_t* frame, std::string* error);
// The codec's picture of a delivered frame; reads nothing but the layout (any thread).
void ConvertAviFrame(const AviSource& avi, const std::uint8_t* frame, std::uint8_t* picture);
// What the file's video stream is, for messages: "uncompressed YUY2 video (320x240)", "video
// compressed as 'MJPG' (320x240, 24 bits)", "OVRX video (320x240)". *is_raw: frames encode
// reads as pictures.
std::string DescribeAviVideo(const AviFile& file, bool* is_raw);
// "YUY2", "RGB32", "OVRX", ...: what the frames are, for messages.
const char* AviPixelsName(AviPixels pixels);
