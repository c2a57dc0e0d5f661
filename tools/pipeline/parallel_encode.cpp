#include "tools/pipeline/parallel_encode.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "host/settings_override.h"
#include "tools/pipeline/pipeline.h"
#include "tools/pipeline/work_split.h"

namespace {

// Key frames need no warm-up: short batches keep every worker busy on short clips.
constexpr std::uint32_t kLongestKeyFrameBatch = 4;

struct EncodeJob {
  std::uint64_t first = 0;
  std::uint32_t count = 0;
  bool warm_up = false;              // frames[0] is the frame before first
  std::vector<std::uint8_t> frames;  // (warm_up + count) frames as the stream stores them
  // The worker reads the frames (or only the warm-up's) from the file itself, by position.
  bool by_position = false;
  bool warm_up_by_position = false;
  std::string cut;  // the file was cut short inside frame first + count, read by position
  std::vector<std::uint8_t> coded;
  std::vector<std::uint32_t> sizes;
  std::vector<std::uint8_t> keys;
};

struct Worker {
  CodecSession session;
  bool begun = false;
  std::vector<std::uint8_t> picture;        // the converted frame, unless the frame is the picture
  std::unique_ptr<std::uint8_t[]> scratch;  // one coded frame; left unfilled, as the codec fills it
  ~Worker() { CloseSession(session); }
};

}  // namespace

bool RunParallelEncode(const EncodeRequest& request,
                       const std::function<bool(const CodedFrame&)>& take, std::string* error) {
  PictureSource& source = *request.source;
  const std::uint64_t ps = source.picture_size;
  const std::uint64_t fs = SourceFrameSize(source);
  const bool frame_is_picture = SourceFrameIsPicture(source);
  const std::uint64_t n = static_cast<std::uint64_t>(request.input.biWidth) *
                          static_cast<std::uint64_t>(request.input.biHeight) * 2;
  const std::uint64_t bound = CodedCapacity(request.input, request.compressed);
  // A worker: its codec session (two frame buffers of n bytes each, and with motion a scratch
  // buffer for a coded frame), its own coded frame and its converted picture. A job of L frames:
  // the frames (and the one before, for a warm-up) and, typically, coded frames below the picture's
  // size.
  const std::uint64_t worker_bytes =
      2 * n + (request.motion ? bound : 0) + bound + (frame_is_picture ? 0 : ps);
  auto job_bytes = [&](std::uint64_t length) {
    return (length + (request.motion ? 1 : 0)) * fs + length * ps;
  };
  const std::uint64_t budget = PipelineBudget(request.byte_budget);
  const WorkSplit split =
      SplitWork(request.threads, source.frames_expected, worker_bytes, job_bytes(1), budget);
  const int threads = split.frame_workers;
  const std::size_t jobs = JobsInFlight(threads);
  std::uint32_t length = kKeyFrameSpacing;
  if (!request.motion)
    while (length > 1 &&
           (length > kLongestKeyFrameBatch || job_bytes(length) > kKeyFrameBatchBytes))
      length /= 2;
  // Enough batches for every worker on a clip of known length, and all of them in the budget.
  if (source.frames_expected != 0)
    while (length > 1 && length * static_cast<std::uint64_t>(threads) > source.frames_expected)
      length /= 2;
  while (length > 1 && threads * worker_bytes + jobs * job_bytes(length) > budget) length /= 2;

  std::vector<std::unique_ptr<Worker>> workers;
  for (int w = 0; w < threads; ++w) workers.push_back(std::make_unique<Worker>());

  std::mutex error_mutex;
  std::string first_error;
  auto fail = [&](const std::string& text) {
    std::lock_guard lock(error_mutex);
    if (first_error.empty()) first_error = text;
  };

  std::uint64_t next_frame = 0;
  std::vector<std::uint8_t> last_frame(static_cast<std::size_t>(request.motion ? fs : 0));
  bool last_frame_held = false;  // false after frames read by position
  bool source_ended = false;
  // Set by the consumer at a job whose frames, read by position, were cut short: the jobs after
  // it are not taken, and no more are made.
  std::atomic<bool> cut_by_position{false};
  std::uint64_t frames_before_cut = 0;
  std::string cut_reason;
  std::atomic<int> jobs_waiting{0};  // made and not yet begun by a worker

  // Reads a slot of a job (slot 0 of a warm-up is the frame before the first) by position.
  auto read_slot = [&](EncodeJob& job, std::uint32_t slot, std::string* read_error) {
    const std::uint64_t frame = job.first + slot - (job.warm_up ? 1 : 0);
    return ReadSourceFrameAt(source, frame, job.frames.data() + fs * slot, read_error);
  };

  PipelineStages<EncodeJob> stages;
  stages.produce = [&](EncodeJob& job, std::uint64_t* bytes) {
    if (source_ended || cut_by_position) return Produced::kEnd;
    job.first = next_frame;
    job.warm_up = request.motion && next_frame % kKeyFrameSpacing != 0;
    const std::uint64_t room = kKeyFrameSpacing - next_frame % kKeyFrameSpacing;
    const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, room));
    const std::uint32_t first_slot = job.warm_up ? 1 : 0;
    GrowTo(job.frames, fs * (wanted + first_slot));
    job.cut.clear();
    std::string read_error;
    // The workers read frames that lie at known places in the file; the stream is read here only
    // from the first frame that does not.
    if (!ClaimSourceFrames(source, wanted, &job.count, &read_error)) {
      fail(read_error);
      return Produced::kError;
    }
    job.by_position = job.count > 0;
    job.warm_up_by_position = job.warm_up && (job.by_position || !last_frame_held);
    if (job.by_position) {
      last_frame_held = false;
      // While a job made before waits for a worker, every worker is busy: this thread has the
      // time to read the frames itself, beside their coding. Otherwise the worker reads them.
      if (jobs_waiting > 0) {
        for (std::uint32_t slot = job.warm_up ? 0 : first_slot; slot < first_slot + job.count;
             ++slot) {
          const ReadStatus s = read_slot(job, slot, &read_error);
          if (s == ReadStatus::kError) {
            fail(read_error);
            return Produced::kError;
          }
          if (s == ReadStatus::kCut) {
            job.cut = read_error;
            job.count = slot > first_slot ? slot - first_slot : 0;
            job.warm_up = job.warm_up && job.count > 0;
            source_ended = true;
            break;
          }
        }
        job.by_position = job.warm_up_by_position = false;
      }
      next_frame += job.count;
      *bytes = job_bytes(job.count);
      ++jobs_waiting;
      return Produced::kJob;
    }
    if (job.warm_up && !job.warm_up_by_position)
      std::memcpy(job.frames.data(), last_frame.data(), last_frame.size());
    while (job.count < wanted) {
      std::uint8_t* target = job.frames.data() + fs * (job.count + first_slot);
      const ReadStatus s = ReadSourceFrame(source, target, &read_error);
      if (s == ReadStatus::kError) {
        fail(read_error);
        return Produced::kError;
      }
      if (s == ReadStatus::kEnd) {
        source_ended = true;
        break;
      }
      ++job.count;
    }
    if (job.count == 0) return Produced::kEnd;
    next_frame += job.count;
    if (request.motion) {
      std::memcpy(last_frame.data(), job.frames.data() + fs * (job.count - 1 + first_slot),
                  last_frame.size());
      last_frame_held = true;
    }
    ++jobs_waiting;
    *bytes = job_bytes(job.count);
    return Produced::kJob;
  };

  stages.work = [&](int index, EncodeJob& job) {
    --jobs_waiting;
    Worker& w = *workers[static_cast<std::size_t>(index)];
    std::string codec_error;
    if (!w.begun) {
      if (!frame_is_picture) GrowTo(w.picture, ps);
      if (!OpenSession(w.session, &codec_error) ||
          !WithOverriddenSettings(split.frame_threads, [&] {
            return BeginCompress(w.session, request.input, request.compressed, &codec_error);
          })) {
        fail(codec_error);
        return false;
      }
      w.scratch = std::make_unique_for_overwrite<std::uint8_t[]>(
          static_cast<std::size_t>(w.session.coded_capacity));
      w.begun = true;
    }
    const std::uint32_t first_slot = job.warm_up ? 1 : 0;
    std::string read_error;
    ReadStatus read = ReadStatus::kFrame;
    // The codec's picture of a slot, its frame read here first when the job reads by position;
    // null when that read failed (read, read_error).
    auto picture_of = [&](std::uint32_t slot) -> const std::uint8_t* {
      std::uint8_t* frame = job.frames.data() + fs * slot;
      if (slot < first_slot ? job.warm_up_by_position : job.by_position) {
        read = read_slot(job, slot, &read_error);
        if (read != ReadStatus::kFrame) return nullptr;
      }
      if (frame_is_picture) return frame;
      ConvertSourceFrame(source, frame, w.picture.data());
      return w.picture.data();
    };
    // A frame cut short ends the job (and the input) after the whole frames before it.
    auto read_failed = [&](std::uint32_t whole) {
      if (read != ReadStatus::kCut) {
        fail(read_error);
        return false;
      }
      job.cut = read_error;
      job.count = whole;
      job.sizes.resize(whole);
      job.keys.resize(whole);
      return true;
    };
    job.coded.clear();
    job.sizes.assign(job.count, 0);
    job.keys.assign(job.count, 0);
    std::uint32_t size = 0;
    bool key = false;
    if (job.warm_up) {
      const std::uint8_t* picture = picture_of(0);
      if (picture == nullptr) return read_failed(0);
      if (!CompressPicture(w.session, picture, false, true, w.scratch.get(), &size, &key,
                           &codec_error)) {
        fail(codec_error);
        return false;
      }
    }
    for (std::uint32_t i = 0; i < job.count; ++i) {
      const std::uint64_t frame = job.first + i;
      const bool request_key = frame % kKeyFrameSpacing == 0;
      const bool has_previous = !request_key || frame > 0;
      const std::uint8_t* picture = picture_of(i + first_slot);
      if (picture == nullptr) return read_failed(i);
      if (!CompressPicture(w.session, picture, has_previous, request_key, w.scratch.get(), &size,
                           &key, &codec_error)) {
        fail("frame " + std::to_string(frame) + ": " + codec_error);
        return false;
      }
      job.coded.insert(job.coded.end(), w.scratch.get(), w.scratch.get() + size);
      job.sizes[i] = size;
      job.keys[i] = key ? 1 : 0;
    }
    return true;
  };

  stages.consume = [&](EncodeJob& job) {
    if (cut_by_position) return true;
    std::uint64_t at = 0;
    for (std::uint32_t i = 0; i < job.count; ++i) {
      if (!take({job.first + i, job.coded.data() + at, job.sizes[i], job.keys[i] != 0}))
        return false;
      at += job.sizes[i];
    }
    if (!job.cut.empty()) {
      frames_before_cut = job.first + job.count;
      cut_reason = job.cut;
      cut_by_position = true;
    }
    return true;
  };

  const bool ok = RunPipeline(threads, jobs, budget, stages);
  workers.clear();
  if (cut_by_position) EndSourceAt(source, frames_before_cut, cut_reason);
  if (!ok) *error = first_error;
  return ok;
}
