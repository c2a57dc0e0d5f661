// SPDX-License-Identifier: BSD-2-Clause
// 24-bit binary PPM (P6, maximum value 255): one image per file, or several images one after
// another in a stream, as the netpbm tools write them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum class PpmStatus { kImage, kEnd, kError };

// Reads one image header; kEnd at a clean end of the stream. Refuses other maximum values.
PpmStatus ReadPpmHeader(std::FILE* in, std::uint32_t* width, std::uint32_t* height,
                        std::string* error);
bool WritePpm(std::FILE* out, const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height);
