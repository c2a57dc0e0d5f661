// SPDX-License-Identifier: BSD-2-Clause
// The tool's side of the codec: everything goes through DriverProc messages, as any host's
// would. One CodecSession per thread; sessions are independent instances of the driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/pictures/picture_layout.h"
#include "platform/platform.h"

// Sends DRV_LOAD and DRV_ENABLE once per process.
void LoadCodec();

// The input picture header for width x height YUY2 (top-down) or RGB24 (bottom-up bitmap).
BITMAPINFOHEADER PictureHeader(std::uint32_t width, std::uint32_t height, bool rgb24);

// Asks the codec for the compressed format of input; false with the codec's refusal.
bool NegotiateCompressedFormat(const BITMAPINFOHEADER& input, BITMAPINFOHEADER* compressed,
                               std::string* error);

// The largest coded frame the codec makes of input (ICM_COMPRESS_GET_SIZE), for sizing buffers
// before any sequence begins; 0 when the codec cannot tell.
std::uint64_t CodedCapacity(const BITMAPINFOHEADER& input, const BITMAPINFOHEADER& compressed);

// Checks that the codec decompresses the stream format to kind; fills the output header.
bool NegotiateDecompressedFormat(const std::vector<std::uint8_t>& stream_format, PictureKind kind,
                                 BITMAPINFOHEADER* output, std::string* error);

struct CodecSession {
  DWORD_PTR id = 0;
  bool compressing = false;
  bool decompressing = false;
  BITMAPINFOHEADER input{};
  BITMAPINFOHEADER output{};
  std::vector<std::uint8_t> stream_format;  // decompress: the compressed header (biSize bytes)
  std::uint64_t picture_size = 0;           // bytes of one input (compress) or output picture
  std::uint64_t coded_capacity = 0;  // compress: the largest coded frame (ICM_COMPRESS_GET_SIZE)
};

bool OpenSession(CodecSession& session, std::string* error);
void CloseSession(CodecSession& session);

// Asks the codec for the largest coded frame (session.coded_capacity), then starts the sequence.
bool BeginCompress(CodecSession& session, const BITMAPINFOHEADER& input,
                   const BITMAPINFOHEADER& compressed, std::string* error);
// Codes one picture into output (session.coded_capacity bytes). has_previous tells the codec that
// this frame follows another of the same sequence; request_key asks for a key frame.
bool CompressPicture(CodecSession& session, const std::uint8_t* picture, bool has_previous,
                     bool request_key, std::uint8_t* output, std::uint32_t* size, bool* keyframe,
                     std::string* error);

bool BeginDecompress(CodecSession& session, const std::vector<std::uint8_t>& stream_format,
                     const BITMAPINFOHEADER& output, std::string* error);
// kDamaged: the codes ran past the frame's data (the picture is made with the missing bits as
// zeros); kLeftOver: data is left over after the codes (the picture is whole).
enum class DecodeResult { kOk, kDamaged, kLeftOver, kRefused };
// Decodes one compressed frame into picture (picture_size bytes).
DecodeResult DecompressPicture(CodecSession& session, const std::uint8_t* data, std::uint32_t size,
                               bool keyframe, std::uint8_t* picture);
