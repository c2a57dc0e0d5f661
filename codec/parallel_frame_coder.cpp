// SPDX-License-Identifier: BSD-2-Clause
// The parallel frame coder. Both directions split a frame into more pieces than threads (four
// encoder slices a thread; eight decoder chunks a thread), which the pool's threads take as
// they become free.
#include "codec/parallel_frame_coder.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "codec/code_reader.h"
#include "codec/frame_encoder.h"
#include "codec/residual_runs.h"

namespace {

// Encoder slices per thread; decoder chunks per thread.
constexpr unsigned kPiecesPerThread = 4;
constexpr unsigned kChunksPerThread = 8;
constexpr unsigned kMaxPieces = 256;
// Frames below this many bytes are coded serially: on a busy machine a 160x120 frame (38 KB)
// decoded slower on 4 threads than serially, 320x240 (150 KB) faster both ways.
constexpr std::uint32_t kParallelMinBytes = 1u << 16;
// The fewest groups of an encoder slice, the fewest code bits of a decoder chunk.
constexpr std::size_t kMinSliceGroups = 1024;
constexpr std::uint64_t kMinChunkBits = 1u << 15;
// Decoder notes: the position of every kNoteSymbols-th code of a chunk, with the residual sums
// up to it. A main pass decodes a block of this many values between notes; with blocks of 32,
// the block's own entry and exit cost a 3840x2160 photograph a fifth more than blocks of 128 at
// 8 threads (and 256 gained nothing more), while a run-on past a chunk's end only goes up to a
// block further before it meets a note.
constexpr std::uint32_t kNoteSymbols = 128;
// Chunks decode side by side, two a task, from this many code bits a residual on.
constexpr std::uint64_t kSideBySideBitsPerResidual = 8;

inline void StoreWord(std::uint8_t* destination, std::uint32_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(destination, &word, 4);
  } else {
    for (int b = 0; b < 4; ++b) destination[b] = static_cast<std::uint8_t>(word >> (8 * b));
  }
}

// An encoder slice: groups [first_group, end_group) coded into words at `words`.
struct Slice {
  std::size_t first_group;
  std::size_t end_group;
  std::uint8_t* words;
  std::uint64_t capacity;
  std::uint64_t bits;    // code bits, ~0 when they did not fit
  std::uint64_t offset;  // bit offset in the frame's code words
};

// A decoder chunk: decoded from bit `start` with a luma code guessed there.
struct Chunk {
  std::uint64_t start;
  std::uint64_t end;     // the main pass stops at the first note at or after it
  unsigned thread;       // the pool's thread that made the main pass
  std::uint8_t* values;  // capacity running values
  std::uint64_t* notes;  // position << 24 | sums, one every kNoteSymbols values
  std::uint32_t capacity;
  std::uint32_t note_count;
  std::uint32_t main_count;  // values of the main pass
  BitReader main_end;        // the reader after them
  ResidualSums main_sums;    // the values there
  // The run-on past the end: matched says it met a later chunk at its value next_start after
  // `count` values of its own; otherwise the run-on stopped at `reader`, full when its values
  // were. sums are the values at the end.
  bool matched;
  bool full;
  std::uint32_t count;
  std::uint32_t next_start;
  BitReader reader;
  ResidualSums sums;
};

// A run of true values: chunk values [begin, begin + length) are frame bytes from `offset` on
// with the bytes of pattern added (AddPattern).
struct Segment {
  const std::uint8_t* values;
  std::uint32_t length;
  std::size_t offset;
  std::uint32_t pattern;
  unsigned thread;  // the chunk's
};

}  // namespace

struct FrameCoderScratch {
  std::uint32_t max_n = 0;
  unsigned pieces = 0;
  std::unique_ptr<std::uint8_t[]> arena;
  std::size_t arena_size = 0;
  std::unique_ptr<std::uint64_t[]> notes;
  std::size_t notes_size = 0;
  std::unique_ptr<Slice[]> slices;
  std::unique_ptr<Chunk[]> chunks;
  std::unique_ptr<Segment[]> segments;
  // Per chunk but the last: the main passes of it and of the next that have ended.
  std::unique_ptr<std::atomic<unsigned>[]> passes_ended;
  // Per segment: taken by a thread to place it.
  std::unique_ptr<std::atomic<bool>[]> placing;
  ParallelDecodeReport report;
  // The current job.
  const std::uint8_t* source = nullptr;
  std::uint8_t* destination = nullptr;
  unsigned count = 0;  // slices, chunks; segments while they are placed
  unsigned threads = 0;
  bool side_by_side = false;  // decoder tasks of two chunks
  CodeWords words{};
};

FrameCoderScratch* CreateFrameCoderScratch(std::uint32_t max_n, unsigned threads) {
  std::unique_ptr<FrameCoderScratch> scratch(new (std::nothrow) FrameCoderScratch);
  if (!scratch) return nullptr;
  scratch->max_n = max_n;
  scratch->pieces = std::clamp(std::max(threads, 1u) * kChunksPerThread, 2u, kMaxPieces);
  // The encoder's slices hold the worst case of their groups; the decoder's chunks share the
  // same bytes for their running values, a little more than two and a half times the frame.
  scratch->arena_size =
      static_cast<std::size_t>(WorstCaseCodedSize(max_n)) + scratch->pieces * std::size_t{64};
  scratch->notes_size = scratch->arena_size / kNoteSymbols + scratch->pieces * std::size_t{2};
  scratch->arena.reset(new (std::nothrow) std::uint8_t[scratch->arena_size]);
  scratch->notes.reset(new (std::nothrow) std::uint64_t[scratch->notes_size]);
  scratch->slices.reset(new (std::nothrow) Slice[scratch->pieces]);
  scratch->chunks.reset(new (std::nothrow) Chunk[scratch->pieces]);
  scratch->segments.reset(new (std::nothrow) Segment[scratch->pieces]);
  scratch->passes_ended.reset(new (std::nothrow) std::atomic<unsigned>[scratch->pieces]);
  scratch->placing.reset(new (std::nothrow) std::atomic<bool>[scratch->pieces]);
  if (!scratch->arena || !scratch->notes || !scratch->slices || !scratch->chunks ||
      !scratch->segments || !scratch->passes_ended || !scratch->placing) {
    return nullptr;
  }
  return scratch.release();
}

void DestroyFrameCoderScratch(FrameCoderScratch* scratch) {
  delete scratch;
}

const ParallelDecodeReport& LastParallelDecode(const FrameCoderScratch* scratch) {
  return scratch->report;
}

namespace {

ResidualSums UnpackSums(std::uint64_t note) {
  return {static_cast<std::uint8_t>(note >> 16),
          {static_cast<std::uint8_t>(note >> 8), static_cast<std::uint8_t>(note)}};
}

unsigned SlicesFor(const ThreadPool* pool, const FrameCoderScratch* scratch) {
  return std::min(scratch->pieces, ThreadPoolSize(pool) * kPiecesPerThread);
}

// One thread decodes serially. Two chunks side by side in one loop on one core gained 3 to 4%
// over DecodeFrame's steps on natural pictures with no notes, run-ons or placing pass at all
// (the steps are bound by their work, not by the chain through the bit reader), so less than
// those cost; only on random bytes, where every code goes through the tiers, did they gain
// more (about a tenth). One at a time with those passes is slower than DecodeFrame.
unsigned ChunksFor(const ThreadPool* pool, const FrameCoderScratch* scratch) {
  const unsigned threads = ThreadPoolSize(pool);
  return threads == 1 ? 1 : std::min(scratch->pieces, threads * kChunksPerThread);
}

// ---- Encoding ----

void EncodeSlice(void* context, unsigned index) {
  auto& scratch = *static_cast<FrameCoderScratch*>(context);
  Slice& slice = scratch.slices[index];
  slice.bits = EncodeGroups(scratch.source, 4 + slice.first_group * 4, 4 + slice.end_group * 4,
                            slice.words, slice.capacity);
}

// Word i of a slice's code shifted right by `shift` bits (below 32): its own bits and the low
// bits of the word before, 0 past either end.
inline std::uint32_t ShiftedWord(const Slice& slice, std::uint64_t i, unsigned shift) {
  const std::uint64_t words = (slice.bits + 31) / 32;
  const std::uint32_t own = i < words ? LoadWord(slice.words + i * 4) : 0;
  if (shift == 0) return own;
  const std::uint32_t before = i >= 1 && i - 1 < words ? LoadWord(slice.words + (i - 1) * 4) : 0;
  return own >> shift | before << (32 - shift);
}

// Writes the frame words from the one holding the slice's first bit up to the one holding the
// next slice's first bit (the last slice: to the end). The first word also takes the last bits
// of the slice before.
void PlaceSlice(void* context, unsigned index) {
  auto& scratch = *static_cast<FrameCoderScratch*>(context);
  const Slice& slice = scratch.slices[index];
  const std::uint64_t first = slice.offset / 32;
  const unsigned shift = static_cast<unsigned>(slice.offset % 32);
  const std::uint64_t last = index + 1 < scratch.count ? scratch.slices[index + 1].offset / 32
                                                       : (slice.offset + slice.bits + 31) / 32;
  if (first >= last) return;
  std::uint32_t head = ShiftedWord(slice, 0, shift);
  if (index > 0) {
    const Slice& before = scratch.slices[index - 1];
    head |=
        ShiftedWord(before, first - before.offset / 32, static_cast<unsigned>(before.offset % 32));
  }
  // The words lie in memory, so their counts fit a std::size_t: the loops below count in the
  // width of the registers (64-bit counts cost a 32-bit x86 a pair of registers each).
  std::uint8_t* const out = scratch.destination + 4 + static_cast<std::size_t>(first) * 4;
  const auto count = static_cast<std::size_t>(last - first);
  const auto words = static_cast<std::size_t>((slice.bits + 31) / 32);
  StoreWord(out, head);
  const std::uint8_t* const in = slice.words;
  const std::size_t own = std::min(count, words);
  std::size_t i = 1;
  if (shift == 0) {
    if (own > 1) std::memcpy(out + 4, in + 4, (own - 1) * 4);
    i = std::max<std::size_t>(own, 1);
  } else if (own > 1) {
    std::uint32_t before = LoadWord(in);
    for (; i < own; ++i) {
      const std::uint32_t word = LoadWord(in + i * 4);
      StoreWord(out + i * 4, word >> shift | before << (32 - shift));
      before = word;
    }
  }
  for (; i < count; ++i) StoreWord(out + i * 4, ShiftedWord(slice, i, shift));
}

// ---- Decoding ----

// The main pass of a chunk: running values from its start, every component from 0, until the
// first note at or after its end (or until its values are full), a note every kNoteSymbols.
// The values are the residual sums, so that a segment of them is placed in the frame by adding
// the predictors before it, less the sums before it, to each component.
struct ChunkCursor {
  Chunk* chunk;
  BitReader reader;
  std::uint32_t count;
  std::uint32_t notes;
  GroupValues values;  // count is a multiple of 4: first is chroma[0]
};

// A block of kNoteSymbols values is decoded unchecked when all its refills read whole words.
constexpr std::uint64_t kBlockBits = kNoteSymbols / 4 * kGroupBits + kRefillReach;

std::uint64_t Note(std::uint64_t position, ResidualSums sums) {
  return position << 24 | static_cast<std::uint64_t>(sums.luma) << 16 |
         static_cast<std::uint64_t>(sums.chroma[0]) << 8 | sums.chroma[1];
}

// A main pass in locals: the reader would otherwise go through memory after every block.
struct MainPass {
  Chunk* chunk;
  std::uint64_t end;
  std::uint32_t last;
  std::uint8_t* out;
  std::uint64_t* note;
  BitReader reader;
  GroupValues values;
  std::uint32_t count;
};

inline MainPass StartPass(const ChunkCursor& cursor) {
  Chunk& chunk = *cursor.chunk;
  return {&chunk,
          chunk.end,
          chunk.capacity - std::min(chunk.capacity, kNoteSymbols),
          chunk.values + cursor.count,
          chunk.notes + cursor.notes,
          cursor.reader,
          cursor.values,
          cursor.count};
}

// Whether the pass decodes another block; if so, notes where it begins.
inline bool NextBlock(MainPass& pass) {
  const std::uint64_t position = Consumed(pass.reader);
  if (position >= pass.end || pass.count > pass.last) return false;
  *pass.note++ = Note(position, {pass.values.y, {pass.values.first, pass.values.second}});
  return true;
}

inline bool Unchecked(const MainPass& pass, std::uint64_t whole_bits) {
  return Consumed(pass.reader) + kBlockBits <= whole_bits;
}

inline void DecodeBlock(MainPass& pass, const CodeWords& words, std::uint64_t whole_bits) {
  if (Unchecked(pass, whole_bits)) {
    DecodeGroupValues<false>(pass.out, kNoteSymbols / 4, pass.reader, words, pass.values);
  } else {
    DecodeGroupValues<true>(pass.out, kNoteSymbols / 4, pass.reader, words, pass.values);
  }
  pass.out += kNoteSymbols;
  pass.count += kNoteSymbols;
}

inline void EndPass(const MainPass& pass) {
  Chunk& chunk = *pass.chunk;
  chunk.note_count = static_cast<std::uint32_t>(pass.note - chunk.notes);
  chunk.main_count = pass.count;
  chunk.main_end = pass.reader;
  chunk.main_sums = {pass.values.y, {pass.values.first, pass.values.second}};
}

// The main pass from where the cursor stands.
void DecodeMainPass(ChunkCursor& cursor, const CodeWords& shared_words) {
  const CodeWords words = shared_words;
  const std::uint64_t whole_bits = static_cast<std::uint64_t>(words.whole) * 32;
  MainPass pass = StartPass(cursor);
  while (NextBlock(pass)) DecodeBlock(pass, words, whole_bits);
  EndPass(pass);
}

// A group of four residuals of a pass: a step, and when it took only two codes a pair after it.
inline void DecodeGroupSteps(BitReader& reader, const CodeWords& words, std::uint32_t& values,
                             std::uint8_t* out) {
  bool tiers = false;
  if (DecodeStep<false, true>(reader, words, values, out, tiers) == 2) {
    DecodeLastPair<false>(reader, words, values, out + 2);
  }
}

// A block of two passes side by side in one loop, unchecked, a group of each in turn: the
// codes of one fill the time the other waits on its chain through the tiers.
void DecodeBlocksSideBySide(MainPass& a, MainPass& b, const CodeWords& shared_words) {
  const CodeWords words{shared_words.data, 0, 0};
  std::uint32_t values_a = PackValues(a.values.y, a.values.first, a.values.second);
  std::uint32_t values_b = PackValues(b.values.y, b.values.first, b.values.second);
  for (std::uint32_t k = 0; k < kNoteSymbols; k += 4) {
    DecodeGroupSteps(a.reader, words, values_a, a.out + k);
    DecodeGroupSteps(b.reader, words, values_b, b.out + k);
  }
  for (auto [pass, values] : {std::pair{&a, values_a}, std::pair{&b, values_b}}) {
    Refill<false>(pass->reader, words);
    pass->values = {static_cast<std::uint8_t>(values), static_cast<std::uint8_t>(values >> 8),
                    static_cast<std::uint8_t>(values >> 24)};
    pass->out += kNoteSymbols;
    pass->count += kNoteSymbols;
  }
}

// Two main passes side by side, block by block while both go on, then each alone.
void DecodeMainPasses(ChunkCursor& first, ChunkCursor& second, const CodeWords& shared_words) {
  const CodeWords words = shared_words;
  const std::uint64_t whole_bits = static_cast<std::uint64_t>(words.whole) * 32;
  MainPass a = StartPass(first);
  MainPass b = StartPass(second);
  bool a_on = NextBlock(a);
  bool b_on = NextBlock(b);
  while (a_on && b_on) {
    if (Unchecked(a, whole_bits) && Unchecked(b, whole_bits)) {
      DecodeBlocksSideBySide(a, b, words);
    } else {
      DecodeBlock(a, words, whole_bits);
      DecodeBlock(b, words, whole_bits);
    }
    a_on = NextBlock(a);
    b_on = NextBlock(b);
  }
  if (a_on) {
    do DecodeBlock(a, words, whole_bits);
    while (NextBlock(a));
  }
  if (b_on) {
    do DecodeBlock(b, words, whole_bits);
    while (NextBlock(b));
  }
  EndPass(a);
  EndPass(b);
}

// Decodes the luma code and the chroma code after it, one at a time.
inline void DecodeCodePair(BitReader& reader, const CodeWords& words, std::uint8_t* out) {
  Refill<true>(reader, words);
  out[0] = DecodeLuma(reader);
  Refill<true>(reader, words);
  out[1] = DecodeChroma(reader);
}

// A luma and a chroma residual at chunk value `count` (even) into the running values.
inline void AppendPair(ResidualSums& sums, std::uint8_t* out, std::uint32_t count,
                       std::uint8_t luma, std::uint8_t chroma) {
  std::uint8_t& component = sums.chroma[count / 2 % 2];
  sums.luma = static_cast<std::uint8_t>(sums.luma + luma);
  component = static_cast<std::uint8_t>(component + chroma);
  out[0] = sums.luma;
  out[1] = component;
}

// The run-on of a chunk, from where it stands: before every luma code it looks for one of the
// first `notes` notes of the chunk `next` at its position (notes stand before luma codes). It
// stops at a match, when it has gone past the last of those notes, or when its values are
// full.
void RunOnTo(Chunk& chunk, const Chunk& next, std::uint32_t notes, const CodeWords& words) {
  const std::uint64_t whole_bits = static_cast<std::uint64_t>(words.whole) * 32;
  BitReader reader = chunk.reader;
  ResidualSums sums = chunk.sums;
  std::uint32_t count = chunk.count;
  std::uint32_t note = 0;
  notes = std::min(notes, next.note_count);
  for (;;) {
    const std::uint64_t position = Consumed(reader);
    while (note < notes && (next.notes[note] >> 24) < position) ++note;
    if (note == notes) break;
    const std::uint64_t noted = next.notes[note] >> 24;
    if (noted == position) {
      chunk.matched = true;
      break;
    }
    std::uint8_t* const out = chunk.values + count;
    // A step where it cannot step over the note (its codes all in the step entry and ending at
    // the note at the latest, or the longest four codes ending there), else a pair.
    const unsigned step_length = StepEntry(reader) & 63;
    if ((step_length != 0 ? noted - position >= step_length : noted - position >= kGroupBits) &&
        count + 4 <= chunk.capacity) {
      const unsigned at = count / 2 % 2;
      std::uint32_t values = PackValues(sums.luma, sums.chroma[at], sums.chroma[1 - at]);
      Refill<true>(reader, words);
      bool tiers = false;
      if (position + kGroupBits + kRefillReach <= whole_bits) {
        count += DecodeStep<false, true>(reader, words, values, out, tiers);
      } else {
        count += DecodeStep<true, true>(reader, words, values, out, tiers);
      }
      const unsigned next_at = count / 2 % 2;
      sums.luma = static_cast<std::uint8_t>(values);
      sums.chroma[next_at] = static_cast<std::uint8_t>(values >> 8);
      sums.chroma[1 - next_at] = static_cast<std::uint8_t>(values >> 24);
      continue;
    }
    if (count + 2 > chunk.capacity) {
      chunk.full = true;
      break;
    }
    std::uint8_t pair[2];
    DecodeCodePair(reader, words, pair);
    AppendPair(sums, out, count, pair[0], pair[1]);
    count += 2;
  }
  chunk.next_start = note * kNoteSymbols;
  chunk.count = count;
  chunk.reader = reader;
  chunk.sums = sums;
}

// (The last chunk has no run-on: it stops at its end.)
void RunOnFromMainEnd(FrameCoderScratch& scratch, unsigned index, std::uint32_t notes) {
  Chunk& chunk = scratch.chunks[index];
  chunk.reader = chunk.main_end;
  chunk.sums = chunk.main_sums;
  chunk.count = chunk.main_count;
  chunk.matched = false;
  chunk.full = index + 1 == scratch.count || Consumed(chunk.main_end) < chunk.end;
  if (!chunk.full) RunOnTo(chunk, scratch.chunks[index + 1], notes, scratch.words);
}

// The run-ons whose chunks have both ended their main passes (a run-on reads the next chunk's
// notes): each is made on the thread whose main pass ended last, while other chunks still
// decode.
void RunOnsAfterMainPass(FrameCoderScratch& scratch, unsigned index) {
  const auto ended_second = [&](unsigned c) {
    return scratch.passes_ended[c].fetch_add(1, std::memory_order_acq_rel) == 1;
  };
  if (index + 1 == scratch.count || ended_second(index)) {
    RunOnFromMainEnd(scratch, index, ~std::uint32_t{0});
  }
  if (index > 0 && ended_second(index - 1)) {
    RunOnFromMainEnd(scratch, index - 1, ~std::uint32_t{0});
  }
}

ChunkCursor CursorAtStart(FrameCoderScratch& scratch, unsigned index, unsigned thread) {
  Chunk& chunk = scratch.chunks[index];
  chunk.thread = thread;
  return {&chunk, ReaderAt(scratch.words, chunk.start), 0, 0, {0, 0, 0}};
}

// Task `index` decodes chunk `index`, or with chunks side by side chunks 2 index and
// 2 index + 1 (the last alone when the count is odd).
void DecodeChunk(void* context, unsigned index, unsigned thread) {
  auto& scratch = *static_cast<FrameCoderScratch*>(context);
  if (!scratch.side_by_side) {
    ChunkCursor cursor = CursorAtStart(scratch, index, thread);
    DecodeMainPass(cursor, scratch.words);
    RunOnsAfterMainPass(scratch, index);
    return;
  }
  const unsigned first = 2 * index;
  ChunkCursor a = CursorAtStart(scratch, first, thread);
  if (first + 1 == scratch.count) {
    DecodeMainPass(a, scratch.words);
    RunOnsAfterMainPass(scratch, first);
    return;
  }
  ChunkCursor b = CursorAtStart(scratch, first + 1, thread);
  DecodeMainPasses(a, b, scratch.words);
  RunOnsAfterMainPass(scratch, first);
  RunOnsAfterMainPass(scratch, first + 1);
}

// A chunk that the one before did not meet is decoded again from where the one before ended
// its main pass (on a luma code: passes end after whole blocks), and runs on into the next.
// That run-on is serial: it looks only at the next chunk's first notes, as decoding on through
// the chunk would cost more than decoding it again.
constexpr std::uint32_t kSerialRunOnNotes = 8;

void DecodeAgain(FrameCoderScratch& scratch, unsigned index) {
  Chunk& before = scratch.chunks[index - 1];
  before.count = before.main_count;
  before.reader = before.main_end;
  before.sums = before.main_sums;
  before.next_start = 0;
  scratch.chunks[index].thread = 0;  // the calling thread's
  ChunkCursor cursor{&scratch.chunks[index], before.main_end, 0, 0, {0, 0, 0}};
  DecodeMainPass(cursor, scratch.words);
  RunOnFromMainEnd(scratch, index, kSerialRunOnNotes);
}

// A thread places the segments of the chunks it decoded first, whose values its caches still
// hold, then any segment not yet taken (a thread that has lost its core leaves its own to the
// others), starting at its own place in the list so that the threads do not all try the same.
void PlaceSegments(void* context, unsigned, unsigned thread) {
  auto& scratch = *static_cast<FrameCoderScratch*>(context);
  const unsigned count = scratch.count;
  const auto place = [&](unsigned s) {
    if (scratch.placing[s].load(std::memory_order_relaxed) ||
        scratch.placing[s].exchange(true, std::memory_order_relaxed)) {
      return;
    }
    const Segment& segment = scratch.segments[s];
    AddPattern(segment.values, scratch.destination + segment.offset, segment.length,
               segment.pattern);
  };
  for (unsigned s = 0; s < count; ++s) {
    if (scratch.segments[s].thread == thread) place(s);
  }
  const unsigned first =
      static_cast<unsigned>(std::uint64_t{count} * (thread % scratch.threads) / scratch.threads);
  for (unsigned s = first; s < count; ++s) place(s);
  for (unsigned s = 0; s < first; ++s) place(s);
}

// The reader after chunk value `count` (on the chunk's own path), from the last note or
// the end of the main pass before it.
BitReader ReaderAfter(const Chunk& chunk, const CodeWords& words, std::uint32_t count) {
  BitReader reader;
  std::uint32_t at;
  if (count >= chunk.main_count) {
    reader = chunk.main_end;
    at = chunk.main_count;
  } else {
    const std::uint32_t note = count / kNoteSymbols;
    reader = ReaderAt(words, chunk.notes[note] >> 24);
    at = note * kNoteSymbols;
  }
  std::uint8_t pair[2];
  for (; at < count; at += 2) DecodeCodePair(reader, words, pair);
  return reader;
}

}  // namespace

std::uint32_t EncodeFrameParallel(const std::uint8_t* source, std::uint8_t* destination,
                                  std::uint32_t n, std::uint64_t capacity, ThreadPool* pool,
                                  FrameCoderScratch* scratch) {
  if (pool == nullptr || scratch == nullptr || ThreadPoolSize(pool) < 2 || n < kParallelMinBytes ||
      n > scratch->max_n || n % 4 != 0) {
    return EncodeFrame(source, destination, n, capacity);
  }
  const std::uint64_t usable = std::min<std::uint64_t>(capacity, 0xFFFFFFFCu) & ~std::uint64_t{3};
  if (usable < 8) return 0;
  const std::size_t groups = (n - 4) / 4;
  const unsigned count = static_cast<unsigned>(
      std::clamp<std::size_t>(groups / kMinSliceGroups, 1, SlicesFor(pool, scratch)));
  std::uint8_t* words = scratch->arena.get();
  for (unsigned s = 0; s < count; ++s) {
    Slice& slice = scratch->slices[s];
    slice.first_group = groups * s / count;
    slice.end_group = groups * (s + 1) / count;
    slice.words = words;
    slice.capacity = WorstCaseCodedSize((slice.end_group - slice.first_group) * 4 + 4);
    words += slice.capacity;
  }
  scratch->source = source;
  scratch->destination = destination;
  scratch->count = count;
  RunOnPool(pool, count, EncodeSlice, scratch);
  std::uint64_t offset = 0;
  for (unsigned s = 0; s < count; ++s) {
    scratch->slices[s].offset = offset;
    offset += scratch->slices[s].bits;
  }
  const std::uint64_t size = 4 + (offset + 31) / 32 * 4;
  if (size > usable) return 0;
  std::memcpy(destination, source, 4);
  RunOnPool(pool, count, PlaceSlice, scratch);
  return static_cast<std::uint32_t>(size);
}

DecodeStatus DecodeFrameParallel(const std::uint8_t* compressed, std::size_t compressed_size,
                                 std::uint8_t* destination, std::uint32_t n, ThreadPool* pool,
                                 FrameCoderScratch* scratch, std::uint64_t* code_bits) {
  if (scratch != nullptr) scratch->report = {};
  if (n < 8 || n % 4 != 0 || compressed_size < 4) return DecodeStatus::kBadLength;
  const CodeWords words = CodeWordsOf(compressed, compressed_size);
  // The true codes end within the bits of the longest codes; bits past them do not matter.
  const std::uint64_t symbols = n - 4;
  const std::uint64_t data_bits =
      (static_cast<std::uint64_t>(words.whole) + ((compressed_size - 4) % 4 != 0 ? 1 : 0)) * 32;
  const std::uint64_t bits =
      std::min(data_bits, symbols / 2 * (kLumaMaxCodeLength + kChromaMaxCodeLength));
  unsigned count = 0;
  if (pool != nullptr && scratch != nullptr && n >= kParallelMinBytes && n <= scratch->max_n) {
    count = static_cast<unsigned>(
        std::clamp<std::uint64_t>(bits / kMinChunkBits, 1, ChunksFor(pool, scratch)));
  }
  if (count < 2) return DecodeFrame(compressed, compressed_size, destination, n, code_bits);

  std::memcpy(destination, compressed, 4);
  scratch->words = words;
  scratch->destination = destination;
  scratch->count = count;
  const std::uint32_t capacity = static_cast<std::uint32_t>(
      std::min<std::size_t>(scratch->arena_size / count & ~std::size_t{3}, 0xFFFFFFF0u));
  const std::size_t notes_each = scratch->notes_size / count;
  for (unsigned c = 0; c < count; ++c) {
    Chunk& chunk = scratch->chunks[c];
    chunk.start = bits * c / count;
    // Chunks begin on word boundaries: where codes of 2 bits run on (flat pictures, still
    // scenes), the true codes and the guess then stand on the same bits.
    chunk.start &= ~std::uint64_t{31};
    chunk.values = scratch->arena.get() + static_cast<std::size_t>(capacity) * c;
    chunk.notes = scratch->notes.get() + notes_each * c;
    chunk.capacity = static_cast<std::uint32_t>(
        std::min<std::size_t>(capacity, (notes_each - 1) * kNoteSymbols));
  }
  for (unsigned c = 0; c < count; ++c) {
    scratch->chunks[c].end = c + 1 < count ? scratch->chunks[c + 1].start : bits;
  }
  for (unsigned c = 0; c < count; ++c) {
    scratch->passes_ended[c].store(0, std::memory_order_relaxed);
  }
  // Long codes (random bytes: nearly every code through the tiers) decode faster two chunks
  // side by side on one core; short ones (natural pictures, their delta frames: two to four
  // bits a residual) slower, as their steps are bound by their work.
  scratch->side_by_side = bits >= symbols * kSideBySideBitsPerResidual;
  RunOnPoolThreads(pool, scratch->side_by_side ? (count + 1) / 2 : count, DecodeChunk, scratch);

  // Walk the chunks along the true codes: chunk 0 from its start, each next chunk from where
  // the one before met it. A chunk that was not met is decoded again here, from the end of
  // the one before: a stream that never resynchronises is decoded chunk after chunk.
  ParallelDecodeReport& report = scratch->report;
  report.chunks = count;
  // The last Y, U and V before the next segment.
  std::uint8_t y = destination[2], u = destination[1], v = destination[3];
  std::uint64_t done = 0;  // values placed
  std::uint32_t begin = 0;
  unsigned segments = 0;
  BitReader reader{};
  bool finished = false;
  for (unsigned c = 0;; ++c) {
    Chunk& chunk = scratch->chunks[c];
    const bool met = chunk.matched;
    if (!met && !chunk.full) {
      DecodeAgain(*scratch, c + 1);
      ++report.decoded_again;
    }
    const std::uint32_t end = chunk.count;
    const std::uint64_t length = std::min<std::uint64_t>(end - begin, symbols - done);
    // Chunk value begin (a multiple of 4) stands at frame offset 4 + done: its chroma[0] is U
    // when that is a multiple of 4. Each component is moved from the chunk's sums before the
    // segment to the frame's values before it.
    const ResidualSums before =
        begin == 0 ? ResidualSums{} : UnpackSums(chunk.notes[begin / kNoteSymbols]);
    const bool u_first = done % 4 == 0;
    std::uint8_t& first = u_first ? u : v;
    std::uint8_t& second = u_first ? v : u;
    const std::uint32_t luma_shift = static_cast<std::uint8_t>(y - before.luma);
    Segment& segment = scratch->segments[segments++];
    segment = {
        chunk.values + begin, static_cast<std::uint32_t>(length),
        4 + static_cast<std::size_t>(done),
        luma_shift | luma_shift << 16 |
            static_cast<std::uint32_t>(static_cast<std::uint8_t>(first - before.chroma[0])) << 8 |
            static_cast<std::uint32_t>(static_cast<std::uint8_t>(second - before.chroma[1])) << 24,
        chunk.thread};
    if (done + length == symbols) {
      reader = ReaderAfter(chunk, words, begin + static_cast<std::uint32_t>(length));
      finished = true;
      break;
    }
    done += length;
    if (chunk.full) {
      reader = chunk.reader;
      break;
    }
    y = static_cast<std::uint8_t>(y + chunk.sums.luma - before.luma);
    first = static_cast<std::uint8_t>(first + chunk.sums.chroma[0] - before.chroma[0]);
    second = static_cast<std::uint8_t>(second + chunk.sums.chroma[1] - before.chroma[1]);
    begin = chunk.next_start;
    if (met) ++report.resynchronised;
  }
  for (unsigned c = 0; c < count; ++c) {
    report.run_on_residuals += scratch->chunks[c].count - scratch->chunks[c].main_count;
  }
  for (unsigned s = 0; s < segments; ++s)
    scratch->placing[s].store(false, std::memory_order_relaxed);
  scratch->count = segments;
  scratch->threads = std::min(ThreadPoolSize(pool), segments);
  RunOnPoolThreads(pool, scratch->threads, PlaceSegments, scratch);
  if (!finished) {
    // The true codes left the chunks: decoded on serially from where they stand.
    std::size_t at = 4 + static_cast<std::size_t>(done);
    report.serial_bytes = n - at;
    if (at % 4 == 2) {
      std::uint8_t pair[2];
      DecodeCodePair(reader, words, pair);
      destination[at] = static_cast<std::uint8_t>(destination[at - 2] + pair[0]);
      destination[at + 1] = static_cast<std::uint8_t>(destination[at - 3] + pair[1]);
      at += 2;
    }
    Refill<true>(reader, words);
    DecodeGroupsToEnd(destination, at, n, reader, words);
  }
  if (code_bits != nullptr) *code_bits = Consumed(reader);
  return Consumed(reader) <= static_cast<std::uint64_t>(words.whole) * 32
             ? DecodeStatus::kComplete
             : DecodeStatus::kOutOfBits;
}
