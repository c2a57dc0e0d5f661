// SPDX-License-Identifier: BSD-2-Clause
// AVI files as the tool's input. encode takes an OVRX file too: its frames are decoded through
// the codec into the YUY2 pictures that were coded (whatever the clip's source was) and coded
// again with this run's settings. decode and verify read OVRX only: another stream is refused
// naming what it holds and what the tool can do with it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/pictures/picture_source.h"
#include "host/codec_host.h"

// The decompression session of an OVRX input; it lives as long as the source is read.
struct CodedInput {
  CodecSession session;
  CodedInput() = default;
  CodedInput(const CodedInput&) = delete;
  CodedInput& operator=(const CodedInput&) = delete;
  ~CodedInput() { CloseSession(session); }
};

// For an OVRX source: the key flags of a file without index as the encoder recorded them, a
// decompression session delivering the coded YUY2 pictures, and the source's decoder. Nothing
// for other sources. False with the codec's refusal.
bool AttachCodedInput(PictureSource& source, CodedInput& input, std::string* error);

// Empty for an OVRX stream; otherwise the refusal of path by decode or verify (command).
std::string ForeignStreamRefusal(const std::string& command, const std::string& path,
                                 const AviFile& file);

// Opens and reads the AVI file at path for decode or verify (command), its index read within
// memory_bytes (MaxFramesWithin) and its key flags restored (RestoreKeyFlags); null with the
// reason when it cannot be read or holds no OVRX stream (ForeignStreamRefusal), the file then
// closed. The caller closes what it gets.
std::FILE* OpenCodedAvi(const std::string& command, const std::string& path,
                        std::uint64_t memory_bytes, AviFile& file, std::string* error);
