// SPDX-License-Identifier: BSD-2-Clause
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

// A job's coded frames, one after another. The codec codes each frame straight in, so there is
// room for its largest frame after the frames held. The room grows at least twofold, to what the
// job's frames will likely take (so its bytes move about once), and is kept when the job is
// reused. It is left unfilled: the codec writes the bytes it returns, and pages it never writes
// are never touched. The room never grows past the job's share of the byte budget (or one
// largest frame): a job whose frames would pass it hands the frames it holds to the consumer
// first and codes on from the start of the room.
struct CodedFrames {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::uint64_t room = 0;
};

// Where more bytes go after the first used ones, with room for them; likely: the room the whole
// job will probably need; share: the most the room may grow to, unless more needs it.
std::uint8_t* RoomAfter(CodedFrames& coded, std::uint64_t used, std::uint64_t more,
                        std::uint64_t likely, std::uint64_t share) {
  if (used + more > coded.room) {
    const std::uint64_t room =
        std::min(std::max({2 * coded.room, used + more, likely}), std::max(share, used + more));
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(room));
    if (used != 0) std::memcpy(bytes.get(), coded.bytes.get(), static_cast<std::size_t>(used));
    coded.bytes = std::move(bytes);
    coded.room = room;
  }
  return coded.bytes.get() + used;
}

// What passes from stage to stage: the producer (BatchMaker) fills first .. coded_share, a worker
// (BatchEncoder) codes into coded and fills cut, ready_first/ready_count, sizes and keys, and the
// consumer (CodedFrameDelivery) reads them. The pipeline hands the job to one stage at a time
// (a worker waits while the consumer takes a part) and recycles it, buffers and all.
struct EncodeJob {
  std::uint64_t first = 0;
  std::uint32_t count = 0;
  bool warm_up = false;  // the frame before first is coded first, and dropped
  // The worker reads the frames (or only the warm-up's) from the file itself, by position, into
  // its own buffer; the others are here, (warm_up + count) frames as the stream stores them.
  bool by_position = false;
  bool warm_up_by_position = false;
  std::vector<std::uint8_t> frames;
  std::string cut;  // the file was cut short inside frame first + count, read by position
  // The bytes the job's coded frames were counted for in the byte budget.
  std::uint64_t coded_share = 0;
  // The frames the consumer takes next, from the start of coded: frames ready_first ..
  // ready_first + ready_count - 1 of the job (a part handed over, or the last part).
  std::uint32_t ready_first = 0;
  std::uint32_t ready_count = 0;
  CodedFrames coded;
  std::vector<std::uint32_t> sizes;
  std::vector<std::uint8_t> keys;
};

// How a run is cut up, worked out once before it starts and read by every stage: the sizes of
// its pictures and stored frames, what a worker and a job hold in the byte budget, the split of
// the threads and the longest batch.
struct EncodePlan {
  std::uint64_t picture_size = 0;  // the codec's picture
  std::uint64_t frame_size = 0;    // a frame as the stream stores it
  bool frame_is_picture = false;   // the stored frame is the codec's picture (raw YUY2)
  bool positioned = false;         // the workers read frames by position
  bool motion = false;
  std::uint64_t worker_bytes = 0;
  std::uint64_t budget = 0;  // the pipeline's part of the run's bound
  WorkSplit split;
  std::size_t jobs = 0;      // jobs in flight
  std::uint32_t length = 1;  // the longest batch, in frames

  // A job's coded frames are counted at the picture's size each: typical content codes below
  // it, and a job of content that does not (noise, whose delta frames take about twice the
  // picture) hands its frames over in parts rather than hold more.
  std::uint64_t CodedShare(std::uint64_t frames) const { return frames * picture_size; }
  // A job of frames: its coded frames, and the frames read from the stream (and the one before,
  // for a warm-up) when the job holds them (streamed) rather than the workers reading them.
  std::uint64_t JobBytes(std::uint64_t frames, bool streamed) const {
    return (streamed ? (frames + (motion ? 1 : 0)) * frame_size : 0) + CodedShare(frames);
  }
};

EncodePlan PlanEncode(const EncodeRequest& request) {
  const PictureSource& source = *request.source;
  EncodePlan plan;
  plan.picture_size = source.picture_size;
  plan.frame_size = SourceFrameSize(source);
  plan.frame_is_picture = SourceFrameIsPicture(source);
  plan.positioned = source.positioned;
  plan.motion = request.motion;
  const std::uint64_t n = static_cast<std::uint64_t>(request.input.biWidth) *
                          static_cast<std::uint64_t>(request.input.biHeight) * 2;
  const std::uint64_t bound = CodedCapacity(request.input, request.compressed);
  // A worker: its codec session (two frame buffers of n bytes each, and with motion a scratch
  // buffer for a coded frame), the band it reads frames by position through and its picture
  // (which raw YUY2 from the stream needs not: the job's frame is the picture).
  plan.worker_bytes = 2 * n + (request.motion ? bound : 0) +
                      (plan.positioned ? SourceBandSize(source) : 0) +
                      (plan.frame_is_picture && !plan.positioned ? 0 : plan.picture_size);
  plan.budget = PipelineBudget(request.byte_budget);
  plan.split = SplitWork(request.threads, source.frames_expected, plan.worker_bytes,
                         plan.JobBytes(1, !plan.positioned), plan.budget);
  // A session that splits its frames over threads holds the codec's scratch besides: the slices'
  // worst case (about the largest coded frame) and its notes.
  if (plan.split.frame_threads > 1) {
    plan.worker_bytes += bound + bound / 4;
    plan.split = SplitWork(request.threads, source.frames_expected, plan.worker_bytes,
                           plan.JobBytes(1, !plan.positioned), plan.budget);
  }
  const int workers = plan.split.frame_workers;
  plan.jobs = JobsInFlight(workers);
  std::uint32_t length = kKeyFrameSpacing;
  // Key-frame batches are measured by the frames and pictures they stand for, whether or not the
  // job holds the frames: a 1080p batch is one frame, so that the last frames spread over every
  // worker.
  if (!request.motion)
    while (length > 1 &&
           (length > kLongestKeyFrameBatch || plan.JobBytes(length, true) > kKeyFrameBatchBytes))
      length /= 2;
  // Enough batches for every worker on a clip of known length, and all of them in the budget.
  if (source.frames_expected != 0)
    while (length > 1 && length * static_cast<std::uint64_t>(workers) > source.frames_expected)
      length /= 2;
  while (length > 1 && static_cast<std::uint64_t>(workers) * plan.worker_bytes +
                               plan.jobs * plan.JobBytes(length, !plan.positioned) >
                           plan.budget)
    length /= 2;
  plan.length = length;
  return plan;
}

// The consumer, on the calling thread: hands the coded frames of each job (or part of a job) to
// take in frame order, from the start of the job's room. What it takes: a job whose ready_first
// .. ready_first + ready_count - 1 frames are coded (sizes, keys, the bytes one after another in
// coded). The job's buffers stay the job's: the pipeline recycles the job (or, after the last job
// is made, frees it) once this returns for its last part, and a worker codes on into the same
// room after a part. A take that fails stops the run (its text is the caller's). A job whose
// frames, read by position, were cut short ends the stream: the cut is noted here
// (stopped_at_cut, which the producer reads to make no more jobs), and the jobs after it are
// passed over untaken.
struct CodedFrameDelivery {
  const std::function<bool(const CodedFrame&)>& take;
  std::atomic<bool> stopped_at_cut{false};
  std::uint64_t frames_before_cut = 0;  // read after the run, as is the reason
  std::string cut_reason;

  explicit CodedFrameDelivery(const std::function<bool(const CodedFrame&)>& to) : take(to) {}

  bool Deliver(EncodeJob& job) {
    if (stopped_at_cut) return true;
    std::uint64_t at = 0;
    const std::uint32_t end = job.ready_first + job.ready_count;
    for (std::uint32_t i = job.ready_first; i < end; ++i) {
      if (!take({job.first + i, job.coded.bytes.get() + at, job.sizes[i], job.keys[i] != 0}))
        return false;
      at += job.sizes[i];
    }
    // A part: the worker codes on; the cut, if any, comes with the last part.
    if (end < job.count) return true;
    if (!job.cut.empty()) {
      frames_before_cut = job.first + job.count;
      cut_reason = job.cut;
      stopped_at_cut = true;
    }
    return true;
  }
};

// The producer, on its own thread: cuts the source into batches in frame order and fills a
// recycled job with one (first, count, whether a warm-up comes first and which frames the worker
// reads by position). Frames at known places in the file it only hands out: each worker reads
// its own, so that no one thread's reading bounds the run, and no job holds a frame while it
// waits. From the first frame that does not lie at such a place it reads the stream itself into
// the job's frames (its own buffer, grown as frames come and reused from job to job), and keeps
// a copy of the last frame read for the warm-up of the batch after. It owns the source's reading
// position. The stream ends at the source's end or at a cut the consumer has met; a read error
// is recorded (errors) and stops the run.
struct BatchMaker {
  PictureSource& source;
  const EncodePlan& plan;
  const std::atomic<bool>& stopped_at_cut;
  FirstError& errors;
  std::uint64_t next_frame = 0;
  std::vector<std::uint8_t> last_frame;  // with motion: the last frame read from the stream
  bool last_frame_held = false;          // false after frames read by position
  bool source_ended = false;

  BatchMaker(PictureSource& s, const EncodePlan& p, const std::atomic<bool>& cut, FirstError& e)
      : source(s),
        plan(p),
        stopped_at_cut(cut),
        errors(e),
        last_frame(static_cast<std::size_t>(p.motion ? p.frame_size : 0)) {}

  Produced MakeBatch(EncodeJob& job, std::uint64_t* bytes) {
    if (source_ended || stopped_at_cut) return Produced::kEnd;
    const std::uint64_t fs = plan.frame_size;
    job.first = next_frame;
    job.warm_up = plan.motion && next_frame % kKeyFrameSpacing != 0;
    const std::uint64_t room = kKeyFrameSpacing - next_frame % kKeyFrameSpacing;
    const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(plan.length, room));
    const std::uint32_t first_slot = job.warm_up ? 1 : 0;
    job.cut.clear();
    std::string read_error;
    if (!ClaimSourceFrames(source, wanted, &job.count, &read_error)) {
      errors.Record(read_error);
      return Produced::kError;
    }
    job.by_position = job.count > 0;
    job.warm_up_by_position = job.warm_up && (job.by_position || !last_frame_held);
    if (job.by_position) {
      last_frame_held = false;
      job.coded_share = plan.CodedShare(job.count);
      next_frame += job.count;
      *bytes = plan.JobBytes(job.count, false);
      return Produced::kJob;
    }
    // The buffer grows as frames come, not for a batch past the end of the stream.
    if (job.warm_up && !job.warm_up_by_position) {
      GrowTo(job.frames, fs);
      std::memcpy(job.frames.data(), last_frame.data(), last_frame.size());
    }
    while (job.count < wanted) {
      GrowTo(job.frames, fs * (first_slot + job.count + 1));
      std::uint8_t* target = job.frames.data() + fs * (job.count + first_slot);
      const ReadStatus s = ReadSourceFrame(source, target, &read_error);
      if (s == ReadStatus::kError) {
        errors.Record(read_error);
        return Produced::kError;
      }
      if (s == ReadStatus::kEnd) {
        source_ended = true;
        break;
      }
      ++job.count;
    }
    if (job.count == 0) return Produced::kEnd;
    job.coded_share = plan.CodedShare(job.count);
    next_frame += job.count;
    if (plan.motion) {
      std::memcpy(last_frame.data(), job.frames.data() + fs * (job.count - 1 + first_slot),
                  last_frame.size());
      last_frame_held = true;
    }
    *bytes = plan.JobBytes(job.count, true);
    return Produced::kJob;
  }
};

// What one worker thread owns: its codec session (begun at its first job, with the run's
// threads per frame), the band it reads frames by position through, and its picture.
struct EncodeWorker {
  CodecSession session;
  bool begun = false;
  std::vector<std::uint8_t> band;     // rows of a frame read by position, as the file stores them
  std::vector<std::uint8_t> picture;  // the codec's picture, unless a job's frame is the picture
  ~EncodeWorker() { CloseSession(session); }
};

// The workers, one thread each: a worker codes the batches it is given, whole, with its own
// session, converting (and, by position, reading) each frame into the codec's picture and coding
// it straight into the job's room (its warm-up first, into the place of the first frame). What
// it gives the consumer: the job with ready_first/ready_count set, and sizes and keys for every
// frame. A job whose coded frames would outgrow their share hands the part it holds over
// (hand_over_part returns once the consumer has taken it; false when the run stopped meanwhile)
// and codes on from the start of the room. A frame cut short ends the job after the whole frames
// before it (the cut travels in the job); a codec or read failure is recorded (errors) and stops
// the run. A worker that has no more jobs ends its session and frees its buffers on its own
// thread (ReleaseWorker), beside the frames the others still code.
struct BatchEncoder {
  const EncodeRequest& request;
  const EncodePlan& plan;
  FirstError& errors;
  std::vector<std::unique_ptr<EncodeWorker>> workers;

  BatchEncoder(const EncodeRequest& r, const EncodePlan& p, FirstError& e)
      : request(r), plan(p), errors(e) {
    for (int w = 0; w < plan.split.frame_workers; ++w)
      workers.push_back(std::make_unique<EncodeWorker>());
  }

  bool BeginSession(EncodeWorker& w) {
    if (w.begun) return true;
    std::string codec_error;
    if (!plan.frame_is_picture || plan.positioned) GrowTo(w.picture, plan.picture_size);
    if (!OpenSession(w.session, &codec_error) ||
        !WithOverriddenSettings(plan.split.frame_threads, [&] {
          return BeginCompress(w.session, request.input, request.compressed, &codec_error);
        })) {
      errors.Record(codec_error);
      return false;
    }
    w.begun = true;
    return true;
  }

  bool EncodeBatch(int index, EncodeJob& job, const std::function<bool()>& hand_over_part) {
    EncodeWorker& w = *workers[static_cast<std::size_t>(index)];
    if (!BeginSession(w)) return false;
    PictureSource& source = *request.source;
    std::string codec_error;
    const std::uint32_t first_slot = job.warm_up ? 1 : 0;
    std::string read_error;
    ReadStatus read = ReadStatus::kFrame;
    // The codec's picture of a slot (slot 0 of a warm-up is the frame before the first), read
    // here when the job reads it by position; null when that read failed (read, read_error).
    auto picture_of = [&](std::uint32_t slot) -> const std::uint8_t* {
      if (slot < first_slot ? job.warm_up_by_position : job.by_position) {
        GrowTo(w.band, SourceBandSize(source));
        read = ReadSourcePictureAt(source, job.first + slot - first_slot, w.band.data(),
                                   w.picture.data(), &read_error);
        return read == ReadStatus::kFrame ? w.picture.data() : nullptr;
      }
      const std::uint8_t* frame = job.frames.data() + plan.frame_size * slot;
      if (plan.frame_is_picture) return frame;
      ConvertSourceFrame(source, frame, w.picture.data());
      return w.picture.data();
    };
    // The frames of the job from part_first on are coded into the room from its start.
    std::uint32_t part_first = 0;
    auto end_part = [&](std::uint32_t end) {
      job.ready_first = part_first;
      job.ready_count = end - part_first;
    };
    // A frame cut short ends the job (and the input) after the whole frames before it.
    auto read_failed = [&](std::uint32_t whole) {
      if (read != ReadStatus::kCut) {
        errors.Record(read_error);
        return false;
      }
      job.cut = read_error;
      job.count = whole;
      job.sizes.resize(whole);
      job.keys.resize(whole);
      end_part(whole);
      return true;
    };
    job.sizes.assign(job.count, 0);
    job.keys.assign(job.count, 0);
    const std::uint64_t capacity = w.session.coded_capacity;
    const std::uint64_t share = job.coded_share;
    std::uint64_t used = 0;
    std::uint32_t size = 0;
    bool key = false;
    if (job.warm_up) {
      // Coded where the first frame goes next, which overwrites it.
      const std::uint8_t* picture = picture_of(0);
      if (picture == nullptr) return read_failed(0);
      if (!CompressPicture(w.session, picture, false, true,
                           RoomAfter(job.coded, 0, capacity, capacity, share), &size, &key,
                           &codec_error)) {
        errors.Record(codec_error);
        return false;
      }
    }
    for (std::uint32_t i = 0; i < job.count; ++i) {
      const std::uint64_t frame = job.first + i;
      const bool request_key = frame % kKeyFrameSpacing == 0;
      const bool has_previous = !request_key || frame > 0;
      const std::uint8_t* picture = picture_of(i + first_slot);
      if (picture == nullptr) return read_failed(i);
      if (used != 0 && used + capacity > share) {
        end_part(i);
        if (!hand_over_part()) return false;
        part_first = i;
        used = 0;
      }
      // The frames left, each the mean size of those so far in the part, and the largest frame.
      const std::uint32_t coded = i - part_first;
      const std::uint64_t likely =
          used + (coded == 0 ? 0 : used / coded * (job.count - i)) + capacity;
      if (!CompressPicture(w.session, picture, has_previous, request_key,
                           RoomAfter(job.coded, used, capacity, likely, share), &size, &key,
                           &codec_error)) {
        errors.Record("frame " + std::to_string(frame) + ": " + codec_error);
        return false;
      }
      used += size;
      job.sizes[i] = size;
      job.keys[i] = key ? 1 : 0;
    }
    end_part(job.count);
    return true;
  }

  void ReleaseWorker(int index) { workers[static_cast<std::size_t>(index)].reset(); }
};

}  // namespace

bool RunParallelEncode(const EncodeRequest& request,
                       const std::function<bool(const CodedFrame&)>& take, std::string* error) {
  const EncodePlan plan = PlanEncode(request);
  FirstError errors;
  CodedFrameDelivery delivery(take);
  BatchMaker maker(*request.source, plan, delivery.stopped_at_cut, errors);
  BatchEncoder encoder(request, plan, errors);

  PipelineStages<EncodeJob> stages;
  stages.produce = [&](EncodeJob& job, std::uint64_t* bytes) {
    return maker.MakeBatch(job, bytes);
  };
  stages.work_in_parts = [&](int worker, EncodeJob& job,
                             const std::function<bool()>& hand_over_part) {
    return encoder.EncodeBatch(worker, job, hand_over_part);
  };
  stages.finish = [&](int worker) { encoder.ReleaseWorker(worker); };
  stages.consume = [&](EncodeJob& job) { return delivery.Deliver(job); };

  const bool ok = RunPipeline(plan.split.frame_workers, plan.jobs, plan.budget, stages);
  encoder.workers.clear();
  if (delivery.stopped_at_cut)
    EndSourceAt(*request.source, delivery.frames_before_cut, delivery.cut_reason);
  if (!ok) *error = errors.text;
  return ok;
}
