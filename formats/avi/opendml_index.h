// SPDX-License-Identifier: BSD-2-Clause
// OpenDML indexes: the standard index of one RIFF segment ("ix00": an index of chunks, offsets
// relative to a 64-bit base) and the super index in the stream header list ("indx": an index of
// those indexes, with room reserved for a fixed number of entries).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StandardIndexEntry {
  std::uint32_t offset;  // of the chunk's data, from the base offset
  std::uint32_t size;    // bit 31 set: not a key frame
};

struct SuperIndexEntry {
  std::uint64_t offset;    // of the "ix00" chunk header in the file
  std::uint32_t size;      // of that chunk, header included
  std::uint32_t duration;  // frames it indexes
};

inline constexpr std::uint32_t kStandardIndexHeaderSize = 24;  // after the chunk header
inline constexpr std::uint32_t kSuperIndexHeaderSize = 24;
inline constexpr std::uint32_t kNotKeyframeBit = 0x80000000u;

// The payload of an "ix00" chunk (without its 8-byte chunk header).
std::vector<std::uint8_t> BuildStandardIndex(std::uint32_t chunk_id, std::uint64_t base_offset,
                                             const std::vector<StandardIndexEntry>& entries);
// The payload of an "indx" chunk with room for capacity entries (unused ones zero).
std::vector<std::uint8_t> BuildSuperIndex(std::uint32_t chunk_id,
                                          const std::vector<SuperIndexEntry>& entries,
                                          std::uint32_t capacity);
inline std::uint32_t SuperIndexPayloadSize(std::uint32_t capacity) {
  return kSuperIndexHeaderSize + 16 * capacity;
}

// Parsers: false with a reason on anything malformed (wrong type, counts beyond the payload).
bool ParseStandardIndex(const std::uint8_t* payload, std::size_t size, std::uint64_t* base_offset,
                        std::vector<StandardIndexEntry>* entries, std::string* error);
bool ParseSuperIndex(const std::uint8_t* payload, std::size_t size,
                     std::vector<SuperIndexEntry>* entries, std::string* error);
