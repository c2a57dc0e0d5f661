// SPDX-License-Identifier: BSD-2-Clause
#include "formats/avi/opendml_index.h"

#include "formats/io/byte_order.h"

namespace {

// Builds and reads back the payloads of the two OpenDML index levels, both starting with a 24-byte
// header whose byte 3 tells the level. Each builder writes little-endian fields into a zero-filled
// buffer, so whatever it skips stays zero. The parsers check the length, then the kind, then the
// entry count before they read an entry, and they step by the entry width the payload itself
// gives. No state is kept between calls.
constexpr std::uint8_t kIndexOfIndexes = 0x00;
constexpr std::uint8_t kIndexOfChunks = 0x01;

}  // namespace

std::vector<std::uint8_t> BuildStandardIndex(std::uint32_t chunk_id, std::uint64_t base_offset,
                                             const std::vector<StandardIndexEntry>& entries) {
  // Three entries give 24 + 8 * 3 = 48 bytes.
  std::vector<std::uint8_t> out(kStandardIndexHeaderSize + 8 * entries.size(), 0);
  PutU16(&out[0], 2);  // wLongsPerEntry
  out[2] = 0;          // bIndexSubType
  out[3] = kIndexOfChunks;
  PutU32(&out[4], static_cast<std::uint32_t>(entries.size()));
  PutU32(&out[8], chunk_id);
  PutU64(&out[12], base_offset);
  // out[20..23]: dwReserved3
  std::size_t at = kStandardIndexHeaderSize;
  for (const StandardIndexEntry& e : entries) {
    PutU32(&out[at], e.offset);
    PutU32(&out[at + 4], e.size);
    at += 8;
  }
  return out;
}

std::vector<std::uint8_t> BuildSuperIndex(std::uint32_t chunk_id,
                                          const std::vector<SuperIndexEntry>& entries,
                                          std::uint32_t capacity) {
  // The size follows capacity, not the entries present, so an index built again with more entries
  // fills the same space: capacity 4 is 24 + 16 * 4 = 88 bytes either way.
  std::vector<std::uint8_t> out(SuperIndexPayloadSize(capacity), 0);
  // Four 32-bit units per entry: a 64-bit offset, a size and a duration, hence the step of 16
  // below.
  PutU16(&out[0], 4);
  out[2] = 0;
  out[3] = kIndexOfIndexes;
  PutU32(&out[4], static_cast<std::uint32_t>(entries.size()));
  PutU32(&out[8], chunk_id);
  std::size_t at = kSuperIndexHeaderSize;
  for (std::size_t i = 0; i < entries.size() && i < capacity; ++i) {
    PutU64(&out[at], entries[i].offset);
    PutU32(&out[at + 8], entries[i].size);
    PutU32(&out[at + 12], entries[i].duration);
    at += 16;
  }
  return out;
}

bool ParseStandardIndex(const std::uint8_t* payload, std::size_t size, std::uint64_t* base_offset,
                        std::vector<StandardIndexEntry>* entries, std::string* error) {
  // Must come first: the fixed fields are read up to byte 19, and the subtraction in the count
  // check would wrap on a shorter payload.
  if (size < kStandardIndexHeaderSize) {
    *error = "standard index shorter than its header";
    return false;
  }
  const std::uint16_t longs = GetU16(payload);
  // Wider entries are accepted. With 3 units the stride is 12, and the third unit is skipped.
  if (payload[3] != kIndexOfChunks || longs < 2) {
    *error = "standard index of an unknown kind";
    return false;
  }
  const std::uint64_t count = GetU32(payload + 4);
  const std::uint64_t stride = 4ull * longs;
  // Multiplied in 64 bits, so a huge count cannot wrap past the check. A 40-byte payload has 16
  // bytes of entries: at stride 8 a count of 2 passes and 3 is refused.
  if (count * stride > size - kStandardIndexHeaderSize) {
    *error = "standard index claims more entries than it holds";
    return false;
  }
  *base_offset = GetU64(payload + 12);
  // Reached only once everything has been checked, so a refused payload leaves the caller's
  // entries as they were.
  entries->clear();
  entries->reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* e = payload + kStandardIndexHeaderSize + i * stride;
    entries->push_back({GetU32(e), GetU32(e + 4)});
  }
  return true;
}

bool ParseSuperIndex(const std::uint8_t* payload, std::size_t size,
                     std::vector<SuperIndexEntry>* entries, std::string* error) {
  if (size < kSuperIndexHeaderSize) {
    *error = "super index shorter than its header";
    return false;
  }
  const std::uint16_t longs = GetU16(payload);
  if (payload[3] != kIndexOfIndexes || longs < 4) {
    *error = "super index of an unknown kind";
    return false;
  }
  const std::uint64_t count = GetU32(payload + 4);
  const std::uint64_t stride = 4ull * longs;
  if (count * stride > size - kSuperIndexHeaderSize) {
    *error = "super index claims more entries than it holds";
    return false;
  }
  // Only the counted entries are returned; reserved space after them is ignored.
  entries->clear();
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* e = payload + kSuperIndexHeaderSize + i * stride;
    entries->push_back({GetU64(e), GetU32(e + 8), GetU32(e + 12)});
  }
  return true;
}
