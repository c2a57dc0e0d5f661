// SPDX-License-Identifier: BSD-2-Clause
// The public C interface (include/ovidrax/ovidrax.h): encoder and decoder sessions over the
// codec. Every frame of an encoder goes through CodeSequenceFrame, as every frame of the driver's
// compress sequence does. No exception leaves a call: the sessions allocate with nothrow and the
// codec throws nothing.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "codec/colour_conversion.h"
#include "codec/delta_frame.h"
#include "codec/frame_decoder.h"
#include "codec/frame_encoder.h"
#include "codec/inter_frame_coding.h"
#include "codec/key_frame_interval.h"
#include "codec/parallel_frame_coder.h"
#include "codec/picture_bands.h"
#include "codec/thread_pool.h"
#include "ovidrax/ovidrax.h"
#include "ovidrax_version.h"

namespace {

// 0 threads: one per core, as many as the driver takes at most.
constexpr int kAllCoresCap = 16;
// Bounds only an explicit setting. The cap of 16 applies when the setting is 0, so 24 asked for by
// number stays 24, while 0 on a 24-core machine gives 16.
constexpr int kMostThreads = 64;

// The memory comes from calloc, so it has to go back through free; the default delete[] of
// unique_ptr would not match.
struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<std::uint8_t[], FreeDeleter>;

// Gives null instead of throwing, so callers must test the result. The zero fill matters to the
// decoder: a delta frame arriving first is added to a picture of zeros, not to indeterminate
// bytes.
Buffer Allocate(std::size_t bytes) {
  return Buffer(static_cast<std::uint8_t*>(std::calloc(bytes, 1)));
}

struct PoolDeleter {
  void operator()(ThreadPool* p) const { DestroyThreadPool(p); }
};
struct ScratchDeleter {
  void operator()(FrameCoderScratch* p) const { DestroyFrameCoderScratch(p); }
};

// The threads of a session and their working memory for frames of n bytes.
struct Workers {
  unsigned threads = 1;
  std::unique_ptr<ThreadPool, PoolDeleter> pool;
  // Declared after pool, so it is destroyed before it. Both stay null for a session of one thread.
  std::unique_ptr<FrameCoderScratch, ScratchDeleter> scratch;
};

// Refuses values outside 0 to 64 and then leaves *threads as it was.
bool ThreadCount(int setting, unsigned* threads) {
  if (setting < 0 || setting > kMostThreads) return false;
  unsigned count = static_cast<unsigned>(setting);
  if (count == 0) {
    count = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number of cores is not known.
    if (count == 0) count = 1;
    if (count > kAllCoresCap) count = kAllCoresCap;
  }
  *threads = count;
  return true;
}

// Starts the pool and the coder's scratch; false when either cannot be had.
bool StartWorkers(Workers& w, std::uint32_t n) {
  // One thread needs no pool: success with pool and scratch null, and the frames then run on the
  // calling thread.
  if (w.threads <= 1) return true;
  w.pool.reset(CreateThreadPool(w.threads));
  // If this fails, the pool is left running without scratch. The encoder's creation then drops the
  // whole session, and the decoder resets both pointers.
  if (w.pool) w.scratch.reset(CreateFrameCoderScratch(n, w.threads));
  return w.pool && w.scratch;
}

// Takes all four public formats, so a call that accepts fewer must refuse the rest itself, as the
// encoder does with RGB32. An unknown value leaves *layout unset.
bool LayoutOf(int format, PixelLayout* layout) {
  switch (format) {
    case OVIDRAX_YUY2:
      *layout = PixelLayout::kYuy2;
      return true;
    case OVIDRAX_UYVY:
      *layout = PixelLayout::kUyvy;
      return true;
    case OVIDRAX_RGB24:
      *layout = PixelLayout::kRgb24;
      return true;
    case OVIDRAX_RGB32:
      *layout = PixelLayout::kRgb32;
      return true;
    default:
      return false;
  }
}

// A caller's picture checked against the session's size: the address of its top row and the
// signed step from one row to the next.
struct Rows {
  PixelLayout layout;
  std::uint8_t* top;
  // Negative for bottom-up pictures, where top is the last row in memory and each next row lies at
  // a lower address.
  std::ptrdiff_t step;
  bool packed;  // rows of exactly width pixels, top-down: one block of the picture's bytes
};

// Example: 4 x 2 RGB24, bottom-up, stride 16. A row is 12 bytes, so size must be at least 1 * 16 +
// 12 = 28; top becomes data + 16 and step -16. *rows may be partly filled when an error is
// returned, so it is to be used only after OVIDRAX_OK.
int CheckPicture(const ovidrax_picture* picture, std::int32_t width, std::int32_t height,
                 Rows* rows) {
  if (picture == nullptr || picture->data == nullptr) return OVIDRAX_ERROR_NULL_POINTER;
  if (!LayoutOf(picture->format, &rows->layout)) return OVIDRAX_ERROR_PIXEL_FORMAT;
  const std::size_t row_bytes = PictureRowBytes(rows->layout, width);
  const std::size_t stride = picture->stride == 0 ? row_bytes : picture->stride;
  if (stride < row_bytes) return OVIDRAX_ERROR_STRIDE;
  // The size is codable, so row_bytes * height fits; a stride that makes the rows overflow is
  // larger than any buffer.
  const auto h = static_cast<std::size_t>(height);
  // Keeps stride * h + row_bytes within size_t, so the sum in the next check cannot wrap around to
  // a small number. h is above 0, as the session's creation checked the size.
  if (stride > (SIZE_MAX - row_bytes) / h) return OVIDRAX_ERROR_PICTURE_BUFFER;
  // The last row needs no padding after it, hence h - 1 strides and one bare row.
  if (picture->size < (h - 1) * stride + row_bytes) return OVIDRAX_ERROR_PICTURE_BUFFER;
  // Still needed after the size check: with a height of 1 the stride drops out of that sum, and a
  // huge one would get this far without fitting the signed step.
  if (stride > static_cast<std::size_t>(PTRDIFF_MAX)) return OVIDRAX_ERROR_PICTURE_BUFFER;
  auto* data = static_cast<std::uint8_t*>(picture->data);
  const auto step = static_cast<std::ptrdiff_t>(stride);
  rows->top = picture->bottom_up ? data + static_cast<std::ptrdiff_t>(h - 1) * step : data;
  rows->step = picture->bottom_up ? -step : step;
  rows->packed = !picture->bottom_up && stride == row_bytes;
  return OVIDRAX_OK;
}

}  // namespace

struct ovidrax_encoder {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Bytes of one picture as YUY2, width * height * 2, whatever the input format.
  std::uint32_t n = 0;
  std::uint64_t capacity = 0;
  PixelLayout input = PixelLayout::kYuy2;
  InterFrameCoding coding;
  // The YUY2 form of the current and previous pictures; buffer_index receives the next one.
  Buffer frame_buffer[2];
  Buffer scratch;  // with inter-frame coding: the delta frame and the trial, capacity bytes
  std::int32_t buffer_index = 0;
  std::int32_t frames_since_key = 0;
  // Set once a frame has been coded; read only with inter-frame coding on.
  bool have_previous = false;
  // Declared last, so it is destroyed first: the pool is gone before the buffers its threads work
  // on are freed.
  Workers workers;
};

struct ovidrax_decoder {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t n = 0;
  // Allocated by the first frame that can fill them: the current and previous pictures.
  Buffer frame_buffer[2];
  std::int32_t buffer_index = 0;
  bool have_previous = false;  // frame_buffer[1 - buffer_index] holds a true picture
  // The verdict on the picture in frame_buffer[1 - buffer_index]. It is reported again when an
  // empty frame repeats that picture, and it decides whether a following delta frame can be
  // trusted.
  int previous_state = OVIDRAX_FRAME_COMPLETE;
  Workers workers;
  // Set even when the threads could not be had, so the start is tried once and not again at every
  // frame.
  bool workers_started = false;
};

extern "C" {

void ovidrax_version(int* major, int* minor, int* patch) {
  if (major != nullptr) *major = OVIDRAX_VERSION_MAJOR;
  if (minor != nullptr) *minor = OVIDRAX_VERSION_MINOR;
  if (patch != nullptr) *patch = OVIDRAX_VERSION_PATCH;
}

const char* ovidrax_version_text(void) {
  return OVIDRAX_VERSION_STRING;
}

const char* ovidrax_error_text(int result) {
  switch (result) {
    case OVIDRAX_OK:
      return "no error";
    case OVIDRAX_ERROR_NULL_POINTER:
      return "a pointer the call needs is null";
    case OVIDRAX_ERROR_PICTURE_SIZE:
      return "the picture size cannot be coded: width and height must be above 0, the width "
             "even, at least 4 pixels, and the largest coded frame below 2 GiB";
    case OVIDRAX_ERROR_PIXEL_FORMAT:
      return "the pixel format is not one this call takes";
    case OVIDRAX_ERROR_STRIDE:
      return "the row stride is smaller than a row of the picture";
    case OVIDRAX_ERROR_PICTURE_BUFFER:
      return "the picture buffer is smaller than its rows need";
    case OVIDRAX_ERROR_CAPACITY:
      return "the output capacity is below the largest coded frame of the picture size";
    case OVIDRAX_ERROR_SETTINGS:
      // The ranges are spelled out here, so a change to kMostThreads or kKeyFrameInterval has to
      // be carried into this text.
      return "a setting is out of range: key-frame interval 0 to 64, threads 0 to 64";
    case OVIDRAX_ERROR_NO_MEMORY:
      return "memory or threads for the session could not be had";
    case OVIDRAX_ERROR_FRAME_TOO_SHORT:
      return "the frame is too short to be a whole frame of the picture size";
    case OVIDRAX_ERROR_NO_PICTURE:
      return "an empty frame repeats the previous picture, and there is none";
    default:
      return "unknown error";
  }
}

size_t ovidrax_max_coded_size(int32_t width, int32_t height) {
  // Has to come before the casts below, which would turn a negative width or height into a huge
  // unsigned number.
  if (!IsCodablePictureSize(width, height)) return 0;
  return static_cast<std::size_t>(WorstCaseCodedSize(static_cast<std::uint64_t>(width) *
                                                     static_cast<std::uint64_t>(height) * 2));
}

size_t ovidrax_min_frame_size(int32_t width, int32_t height) {
  if (!IsCodablePictureSize(width, height)) return 0;
  return static_cast<std::size_t>(SmallestCompleteCodedSize(
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 2));
}

int ovidrax_encoder_create(int32_t width, int32_t height, int input_format,
                           const ovidrax_encoder_settings* settings, ovidrax_encoder** encoder) {
  if (encoder == nullptr) return OVIDRAX_ERROR_NULL_POINTER;
  *encoder = nullptr;
  if (!IsCodablePictureSize(width, height)) return OVIDRAX_ERROR_PICTURE_SIZE;
  PixelLayout input;
  if (!LayoutOf(input_format, &input) || input == PixelLayout::kRgb32)
    return OVIDRAX_ERROR_PIXEL_FORMAT;
  // Copied, so the session keeps no pointer to the caller's settings.
  const ovidrax_encoder_settings s = settings != nullptr ? *settings : ovidrax_encoder_settings{};
  unsigned threads = 1;
  // kKeyFrameInterval is both the longest interval allowed and the one that 0 stands for.
  if (s.key_frame_interval < 0 || s.key_frame_interval > kKeyFrameInterval ||
      !ThreadCount(s.threads, &threads))
    return OVIDRAX_ERROR_SETTINGS;

  // The unique_ptr owns the session until release at the end, so an early return frees whatever
  // was made so far.
  std::unique_ptr<ovidrax_encoder> e(new (std::nothrow) ovidrax_encoder);
  if (!e) return OVIDRAX_ERROR_NO_MEMORY;
  e->width = width;
  e->height = height;
  e->n = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 2;
  e->capacity = WorstCaseCodedSize(e->n);
  e->input = input;
  // The trial compares a delta frame with a key frame, so keep_smaller cannot work without
  // inter-frame coding.
  e->coding.motion = s.inter_frame != 0 || s.keep_smaller != 0;
  e->coding.ensure = s.keep_smaller != 0;
  e->coding.key_frame_interval =
      s.key_frame_interval == 0 ? kKeyFrameInterval : s.key_frame_interval;
  e->coding.capacity = e->capacity;
  e->frame_buffer[0] = Allocate(e->n);
  e->frame_buffer[1] = Allocate(e->n);
  if (e->coding.motion) {
    e->scratch = Allocate(static_cast<std::size_t>(e->capacity));
    // A borrowed pointer: e->scratch owns the memory and lives as long as coding does.
    e->coding.scratch = e->scratch.get();
  }
  // Starts as if a full interval had already passed since the last key frame.
  e->frames_since_key = e->coding.key_frame_interval;
  e->workers.threads = threads;
  // The allocations are tested together, and StartWorkers comes last so that no thread is started
  // when memory is already lacking.
  if (!e->frame_buffer[0] || !e->frame_buffer[1] || (e->coding.motion && !e->scratch) ||
      !StartWorkers(e->workers, e->n))
    return OVIDRAX_ERROR_NO_MEMORY;
  *encoder = e.release();
  return OVIDRAX_OK;
}

void ovidrax_encoder_destroy(ovidrax_encoder* encoder) {
  delete encoder;
}

int ovidrax_encode(ovidrax_encoder* encoder, const ovidrax_picture* picture, int request_key_frame,
                   void* output, size_t capacity, size_t* size, int* key_frame) {
  // All refusals, here and in the checks below, return before a frame buffer or the session's
  // counters change; this is what lets the caller go on with the sequence after an error.
  if (encoder == nullptr || output == nullptr || size == nullptr || key_frame == nullptr)
    return OVIDRAX_ERROR_NULL_POINTER;
  ovidrax_encoder& e = *encoder;
  Rows rows{};
  const int checked = CheckPicture(picture, e.width, e.height, &rows);
  if (checked != OVIDRAX_OK) return checked;
  if (rows.layout != e.input) return OVIDRAX_ERROR_PIXEL_FORMAT;
  // Checked up front because the coding call below is not told the size of output.
  if (capacity < e.capacity) return OVIDRAX_ERROR_CAPACITY;

  ThreadPool* const pool = e.workers.pool.get();
  // A packed YUY2 picture is coded from the caller's memory unless it must be kept as the
  // previous picture; every other one is brought into the frame buffer first.
  const std::uint8_t* yuy2 = rows.top;
  if (!(rows.layout == PixelLayout::kYuy2 && rows.packed && !e.coding.motion)) {
    std::uint8_t* target = e.frame_buffer[e.buffer_index].get();
    PictureRowsToYuy2OnPool(pool, rows.layout, rows.top, rows.step, target, e.width, e.height);
    yuy2 = target;
  }
  const std::uint8_t* previous = nullptr;
  if (e.coding.motion) {
    // Swapped after the picture was written, so the index now names the older one. Frame 1 goes to
    // buffer 0 and the index becomes 1; frame 2 goes to buffer 1, the index returns to 0, and
    // buffer 0 is its previous picture. Without inter-frame coding the index stays 0.
    e.buffer_index = 1 - e.buffer_index;
    if (e.have_previous) previous = e.frame_buffer[e.buffer_index].get();
  }
  const CodedSequenceFrame coded = CodeSequenceFrame(
      e.coding, e.frames_since_key, {yuy2, previous, request_key_frame != 0, e.width, e.height},
      static_cast<std::uint8_t*>(output), pool, e.workers.scratch.get());
  e.have_previous = true;
  *size = coded.size;
  *key_frame = coded.key_frame ? 1 : 0;
  return OVIDRAX_OK;
}

int ovidrax_decoder_create(int32_t width, int32_t height, int threads, ovidrax_decoder** decoder) {
  if (decoder == nullptr) return OVIDRAX_ERROR_NULL_POINTER;
  *decoder = nullptr;
  if (!IsCodablePictureSize(width, height)) return OVIDRAX_ERROR_PICTURE_SIZE;
  unsigned count = 1;
  if (!ThreadCount(threads, &count)) return OVIDRAX_ERROR_SETTINGS;
  std::unique_ptr<ovidrax_decoder> d(new (std::nothrow) ovidrax_decoder);
  if (!d) return OVIDRAX_ERROR_NO_MEMORY;
  d->width = width;
  d->height = height;
  d->n = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 2;
  d->workers.threads = count;
  *decoder = d.release();
  return OVIDRAX_OK;
}

void ovidrax_decoder_destroy(ovidrax_decoder* decoder) {
  delete decoder;
}

int ovidrax_decoder_reset(ovidrax_decoder* decoder) {
  if (decoder == nullptr) return OVIDRAX_ERROR_NULL_POINTER;
  // Buffers and threads are kept for the next frame. previous_state may stay stale, as it is read
  // only while have_previous is true.
  decoder->have_previous = false;
  return OVIDRAX_OK;
}

int ovidrax_decode(ovidrax_decoder* decoder, const void* frame, size_t frame_size, int key_frame,
                   const ovidrax_picture* output, int* state) {
  if (decoder == nullptr || (frame == nullptr && frame_size != 0))
    return OVIDRAX_ERROR_NULL_POINTER;
  ovidrax_decoder& d = *decoder;
  Rows rows{};
  // Done before the frame is looked at, so an unsuitable output leaves the previous picture valid
  // and the same frame can be passed again.
  const int checked = CheckPicture(output, d.width, d.height, &rows);
  if (checked != OVIDRAX_OK) return checked;

  if (frame_size == 0) {
    // The container's dropped frame: the previous picture once more.
    if (!d.have_previous) return OVIDRAX_ERROR_NO_PICTURE;
    // The buffers are not swapped, so a delta frame after the repeat is still added to this same
    // picture.
    Yuy2ToPictureRowsOnPool(d.workers.pool.get(), rows.layout,
                            d.frame_buffer[1 - d.buffer_index].get(), rows.top, rows.step, d.width,
                            d.height);
    if (state != nullptr) *state = d.previous_state;
    return OVIDRAX_OK;
  }
  if (frame_size < SmallestCompleteCodedSize(d.n)) {
    // Nothing is decoded; the delta frames after it lack their previous picture.
    d.have_previous = false;
    return OVIDRAX_ERROR_FRAME_TOO_SHORT;
  }
  // The first buffer stands for both: they are allocated together, and a failure resets both so
  // that a later frame tries again.
  if (!d.frame_buffer[0]) {
    d.frame_buffer[0] = Allocate(d.n);
    d.frame_buffer[1] = Allocate(d.n);
    if (!d.frame_buffer[0] || !d.frame_buffer[1]) {
      d.frame_buffer[0].reset();
      d.frame_buffer[1].reset();
      return OVIDRAX_ERROR_NO_MEMORY;
    }
  }
  if (!d.workers_started) {
    // Without its threads the decoder still runs, on the caller's thread alone.
    if (!StartWorkers(d.workers, d.n)) {
      d.workers.pool.reset();
      d.workers.scratch.reset();
    }
    d.workers_started = true;
  }

  // The pool is used for the frame only together with its scratch; otherwise both go in as null.
  ThreadPool* const pool = d.workers.scratch ? d.workers.pool.get() : nullptr;
  std::uint8_t* current = d.frame_buffer[d.buffer_index].get();
  const std::uint8_t* previous = d.frame_buffer[1 - d.buffer_index].get();
  const auto* data = static_cast<const std::uint8_t*>(frame);
  std::uint64_t code_bits = 0;
  const DecodeStatus status = DecodeFrameParallel(data, frame_size, current, d.n, pool,
                                                  d.workers.scratch.get(), &code_bits);
  // Holds unless the decoder reports a complete frame.
  int result = OVIDRAX_FRAME_CUT;
  if (status == DecodeStatus::kComplete) {
    result = CodesEndWithData(data, frame_size, code_bits) ? OVIDRAX_FRAME_COMPLETE
                                                           : OVIDRAX_FRAME_LEFT_OVER;
  }
  // Overrides both results above: a frame longer than the worst case counts as damaged, not merely
  // as having data left over.
  if (frame_size > WorstCaseCodedSize(d.n)) result = OVIDRAX_FRAME_DAMAGED;
  // Damage runs down the chain: a cut key frame gives CUT, the delta frames after it DAMAGED, and
  // the next whole key frame COMPLETE again. LEFT_OVER is not in the test, because that picture is
  // whole. The delta is undone even when the result is damaged, so the caller still gets a
  // picture.
  if (key_frame == 0) {
    // A delta frame is only as good as the picture it is added to.
    if (!d.have_previous || d.previous_state == OVIDRAX_FRAME_CUT ||
        d.previous_state == OVIDRAX_FRAME_DAMAGED)
      result = OVIDRAX_FRAME_DAMAGED;
    // The band function captures nothing, so what it needs travels through the context pointer.
    // The object is on this call's stack, so the bands must be done before it goes out of scope.
    struct Undo {
      std::uint8_t* current;
      const std::uint8_t* previous;
      std::size_t row_bytes;
    } undo{current, previous, static_cast<std::size_t>(d.width) * 2};
    ForEachRowBand(
        pool, d.height, undo.row_bytes,
        [](void* context, std::int32_t first, std::int32_t count) {
          const Undo& u = *static_cast<const Undo*>(context);
          // Bands are whole rows. At width 640 a row is 1280 bytes, so first 120 and count 60
          // cover 76800 bytes from offset 153600. The difference is undone in place, with the same
          // range of both pictures.
          const std::size_t begin = static_cast<std::size_t>(first) * u.row_bytes;
          UndoDeltaFrame(u.current + begin, u.previous + begin, u.current + begin,
                         static_cast<std::size_t>(count) * u.row_bytes);
        },
        &undo);
  }
  // Comes after the delta is undone, since current holds only the difference until then. The
  // session keeps its own YUY2 copy, so later frames do not depend on the caller's output memory.
  Yuy2ToPictureRowsOnPool(pool, rows.layout, current, rows.top, rows.step, d.width, d.height);
  d.buffer_index = 1 - d.buffer_index;
  // True even for a cut or damaged picture; previous_state carries the doubt to the next delta
  // frame.
  d.have_previous = true;
  d.previous_state = result;
  if (state != nullptr) *state = result;
  return OVIDRAX_OK;
}

}  // extern "C"
