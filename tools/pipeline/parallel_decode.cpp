// SPDX-License-Identifier: BSD-2-Clause
#include "tools/pipeline/parallel_decode.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "codec/frame_encoder.h"
#include "formats/io/file_io.h"
#include "host/settings_override.h"
#include "tools/pipeline/pipeline.h"
#include "tools/pipeline/work_split.h"

namespace {

// Key frames go in short batches: every worker stays busy on short clips and writing starts
// early (batches of 64 decoded a 300-frame clip of key frames 3x slower than these, with 4 cores
// at work). With several workers a key frame with its delta frames is decoded in parts as long
// as the budget allows: the parts of one chain wait for each other, so short ones would hold the
// workers.
constexpr std::uint64_t kLongestKeyFrameBatch = 4;
constexpr std::uint64_t kLongestChainPart = 64;
// The frames in flight when one worker decodes the chains: one being read, one waiting, one
// being decoded, one being arranged and one being written, and one more for the jitter of a
// busy machine.
constexpr std::uint64_t kFramesInFlight = 6;

struct Sessions {
  CodecSession decode;
  CodecSession code;  // re-coding decoded pictures (YUY2) or reference pictures (RGB)
  bool decode_begun = false;
  bool code_begun = false;
  ~Sessions() {
    CloseSession(decode);
    CloseSession(code);
  }
};

// The parts of one long delta-frame run: decoded in order by one set of sessions, which the
// chain takes from the run's idle ones at its first part and gives back after its last.
struct Chain {
  std::mutex mutex;
  std::condition_variable turn;
  std::uint32_t next_part = 0;
  Sessions* sessions = nullptr;
  // The pictures that end the part before: in the worker that decoded it (holder), while it has
  // decoded nothing else (its count of pictures still holder_count), or else copied here.
  int holder = -1;
  std::uint64_t holder_count = 0;
  std::vector<std::uint8_t> last_picture, last_reference;
  bool have_last = false;
};

struct DecodeJob {
  DecodeBatch batch;
  UnfilledBuffer data;
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> sizes;
  UnfilledBuffer pictures;  // count pictures as delivered (arranged or the codec's)
  std::vector<FrameVerdict> verdicts;
  std::vector<std::uint64_t> details;
  std::vector<std::uint8_t> references;  // reference frames as their stream stores them
  std::uint32_t references_read = 0;
  std::shared_ptr<Chain> chain;
  bool last_part = false;  // the chain's last
  // The worker whose arranger takes the pictures (-1: they are in place when the job is done),
  // and the arranger's count of posts before the job's first picture.
  int arranged_by = -1;
  std::uint64_t first_post = 0;
};

// A thread that arranges a worker's decoded pictures while the worker decodes the next frame:
// when the codec spreads each frame over its own threads, the arrangement would otherwise run
// alone between frames (the frames of a delta chain are decoded one after the other). One
// picture at a time: Post waits for the one before, so the worker's two picture buffers take
// turns (frame i is arranged while frame i + 1 is decoded into the other buffer), across the
// ends of jobs too: the worker goes on to its next job while the last picture of a job is still
// being arranged, and the writer waits for each picture (WaitFor) before it takes it.
struct Arranger {
  std::mutex mutex;
  std::condition_variable changed;
  const std::function<void(const std::uint8_t*, std::uint8_t*)>* arrange = nullptr;
  const std::uint8_t* picture = nullptr;
  std::uint8_t* frame = nullptr;
  bool pending = false, stop = false;
  std::uint64_t posted = 0, arranged = 0;  // pictures so far
  std::thread thread;

  void Start(const std::function<void(const std::uint8_t*, std::uint8_t*)>& with) {
    if (thread.joinable()) return;
    arrange = &with;
    thread = std::thread([this] {
      std::unique_lock lock(mutex);
      for (;;) {
        changed.wait(lock, [&] { return pending || stop; });
        if (!pending) return;
        lock.unlock();
        (*arrange)(picture, frame);
        lock.lock();
        pending = false;
        ++arranged;
        changed.notify_all();
      }
    });
  }
  // Waits until the picture posted last is arranged.
  void Wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return !pending; });
  }
  // Waits until count pictures are arranged.
  void WaitFor(std::uint64_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return arranged >= count; });
  }
  std::uint64_t Posted() {
    std::lock_guard lock(mutex);
    return posted;
  }
  void Post(const std::uint8_t* from, std::uint8_t* to) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return !pending; });
    picture = from;
    frame = to;
    pending = true;
    ++posted;
    changed.notify_all();
  }
  ~Arranger() {
    if (!thread.joinable()) return;
    {
      std::lock_guard lock(mutex);
      stop = true;
      changed.notify_all();
    }
    thread.join();
  }
};

// Waits for the worker's last arrangement when a job's decoding fails: the run stops, and the
// jobs' buffers go with it.
struct ArrangedOnFailure {
  Arranger* arranger;
  ~ArrangedOnFailure() {
    if (arranger != nullptr) arranger->Wait();
  }
};

// A worker's own sessions (for batches outside a chain) and buffers: the decoded and the
// reference pictures of the frame and of the one before, taking turns from job to job, and one
// coded frame.
struct Worker {
  Sessions sessions;
  Arranger arranger;  // started for frames decoded on several threads each
  UnfilledBuffer pictures[2];
  std::vector<std::uint8_t> references[2];
  std::uint64_t count = 0;  // pictures decoded: picture i of all goes into pictures[i % 2]
  UnfilledBuffer scratch;   // only what the codec writes is used
};

struct Context {
  explicit Context(const DecodeRequest& r) : request(r) {}
  const DecodeRequest& request;
  std::uint64_t picture_size = 0;     // the codec's picture
  std::uint64_t delivered_size = 0;   // a picture as take gets it
  std::uint64_t reference_size = 0;   // the codec's picture of a reference frame
  std::uint64_t reference_frame = 0;  // a reference frame as its stream stores it
  std::uint64_t chain_bytes = 0;      // what a chain holds beside its jobs
  // Makes a delivered picture of a decoded one, on the workers: the request's arrangement, or a
  // copy (null: the codec decodes into the jobs).
  std::function<void(const std::uint8_t* picture, std::uint8_t* delivered)> arrange;
  int frame_threads = 1;
  std::vector<DecodeBatch> plan;
  // The stored frames of the largest batch: every job's room for them, sized once (the pages a
  // job never fills stay untouched), not again at each larger batch.
  std::uint64_t batch_data = 0;
  std::size_t next_batch = 0;
  std::shared_ptr<Chain> open_chain;
  std::vector<std::unique_ptr<Worker>> workers;
  std::mutex sessions_mutex;
  std::vector<std::unique_ptr<Sessions>> sessions;  // the chains', begun once and reused
  std::vector<Sessions*> idle_sessions;
  std::mutex error_mutex;
  std::string error;

  void Fail(const std::string& text) {
    std::lock_guard lock(error_mutex);
    if (error.empty()) error = text;
  }
};

bool EnsureBegun(Context& c, Sessions& s) {
  std::string error;
  const DecodeRequest& r = c.request;
  if (!s.decode_begun) {
    if (!OpenSession(s.decode, &error) || !WithOverriddenSettings(c.frame_threads, [&] {
          return BeginDecompress(s.decode, r.file->video.format, r.output, &error);
        })) {
      c.Fail(error);
      return false;
    }
    s.decode_begun = true;
  }
  const bool coding =
      r.recode_check || (r.reference != nullptr && r.picture == PictureKind::kRgb24);
  if (coding && !s.code_begun) {
    const BITMAPINFOHEADER input =
        PictureHeader(r.file->video.width, r.file->video.height, r.picture == PictureKind::kRgb24);
    if (!OpenSession(s.code, &error) || !WithOverriddenSettings(c.frame_threads, [&] {
          return BeginCompress(s.code, input, r.compressed, &error);
        })) {
      c.Fail(error);
      return false;
    }
    s.code_begun = true;
  }
  return true;
}

// Codes picture as the file's frame was coded (key or delta against previous) and compares the
// result with the stored bytes. previous is null when the picture before is unknown; the picture
// is then coded as a key frame to keep the session in step, and the check passes.
bool CodedMatches(CodecSession& s, std::uint8_t* scratch, const std::uint8_t* picture,
                  const std::uint8_t* previous, bool keyframe, const std::uint8_t* stored,
                  std::uint32_t stored_size, std::string* error, bool* ok) {
  std::uint32_t size = 0;
  bool key = false;
  *ok = true;
  if (keyframe || previous == nullptr) {
    if (!CompressPicture(s, picture, false, true, scratch, &size, &key, error)) return false;
    if (!keyframe) return true;
  } else {
    if (!CompressPicture(s, picture, true, false, scratch, &size, &key, error)) return false;
    if (key) {
      // The codec's own schedule made a key frame here (the file's key frames are further apart
      // than 64): start again from the previous picture.
      if (!CompressPicture(s, previous, false, true, scratch, &size, &key, error) ||
          !CompressPicture(s, picture, true, false, scratch, &size, &key, error))
        return false;
    }
  }
  *ok = key == keyframe && size == stored_size && std::memcmp(scratch, stored, size) == 0;
  return true;
}

// Begins a worker's sessions before its first job, while the first frames are read: its own, or
// where chains of delta frames are decoded a set for them, which the first chain takes.
void Prepare(Context& c, int worker, bool chains) {
  Sessions* s = &c.workers[static_cast<std::size_t>(worker)]->sessions;
  if (chains) {
    std::lock_guard lock(c.sessions_mutex);
    c.sessions.push_back(std::make_unique<Sessions>());
    s = c.sessions.back().get();
  }
  if (!EnsureBegun(c, *s) || !chains) return;  // a failure shows again where the sessions are used
  std::lock_guard lock(c.sessions_mutex);
  c.idle_sessions.push_back(s);
}

Produced Produce(Context& c, DecodeJob& job, std::uint64_t* bytes) {
  if (c.next_batch >= c.plan.size()) return Produced::kEnd;
  const DecodeRequest& r = c.request;
  const DecodeBatch& b = c.plan[c.next_batch++];
  const bool continues = c.next_batch < c.plan.size() && c.plan[c.next_batch].chain == b.chain;
  if (b.part == 0) c.open_chain = continues ? std::make_shared<Chain>() : nullptr;
  job.batch = b;
  job.chain = c.open_chain;
  job.last_part = !continues;
  job.offsets.assign(b.count, 0);
  job.sizes.assign(b.count, 0);
  job.verdicts.assign(b.count, FrameVerdict::kOk);
  job.details.assign(b.count, 0);
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < b.count; ++i) total += FrameAt(r.file->frames, b.first + i).size;
  GrowTo(job.data, c.batch_data);
  std::uint64_t at = 0;
  for (std::uint32_t i = 0; i < b.count; ++i) {
    const AviFrame& f = FrameAt(r.file->frames, b.first + i);
    job.offsets[i] = at;
    if (!SeekTo(r.input, f.offset) || ReadFully(r.input, job.data.data() + at, f.size) != f.size) {
      job.verdicts[i] = FrameVerdict::kUnreadable;
    } else {
      job.sizes[i] = f.size;
    }
    at += f.size;
  }
  GrowTo(job.pictures, c.delivered_size * b.count);
  job.references_read = 0;
  if (r.reference != nullptr) {
    GrowTo(job.references, c.reference_frame * b.count);
    for (std::uint32_t i = 0; i < b.count; ++i) {
      std::string error;
      const ReadStatus s =
          ReadSourceFrame(*r.reference, job.references.data() + c.reference_frame * i, &error);
      if (s == ReadStatus::kError) {
        c.Fail("reference: " + error);
        return Produced::kError;
      }
      if (s == ReadStatus::kEnd) break;
      ++job.references_read;
    }
  }
  if (!continues) c.open_chain = nullptr;
  *bytes =
      total + b.count * (c.delivered_size + c.reference_frame) + (job.chain ? c.chain_bytes : 0);
  return Produced::kJob;
}

bool Work(Context& c, int worker, DecodeJob& job) {
  const DecodeRequest& r = c.request;
  std::unique_lock<std::mutex> chain_lock;
  if (job.chain) {
    chain_lock = std::unique_lock(job.chain->mutex);
    job.chain->turn.wait(chain_lock, [&] { return job.chain->next_part == job.batch.part; });
    chain_lock.unlock();  // parts run one at a time: the others wait for their turn
  }
  Worker& w = *c.workers[static_cast<std::size_t>(worker)];
  if (job.chain && job.chain->sessions == nullptr) {
    // A chain that starts at a delta frame (a file without a key frame there) decodes it
    // against fresh sessions' zero pictures, as in any run: it takes no sessions used before.
    const bool fresh = !FrameAt(r.file->frames, job.batch.first).keyframe;
    std::lock_guard lock(c.sessions_mutex);
    if (!fresh && !c.idle_sessions.empty()) {
      job.chain->sessions = c.idle_sessions.back();
      c.idle_sessions.pop_back();
    } else {
      c.sessions.push_back(std::make_unique<Sessions>());
      job.chain->sessions = c.sessions.back().get();
    }
  }
  Sessions& s = job.chain ? *job.chain->sessions : w.sessions;
  if (!EnsureBegun(c, s)) return false;
  const bool arranging = static_cast<bool>(c.arrange);
  const std::uint64_t ps = c.picture_size;
  const std::uint64_t rs = c.reference_size;
  if (arranging) {
    GrowTo(w.pictures[0], ps);
    GrowTo(w.pictures[1], ps);
  }
  if (r.reference != nullptr) {
    GrowTo(w.references[0], rs);
    GrowTo(w.references[1], rs);
  }
  // One coded frame, as large as the codec may make it; allocated at the worker's first check.
  if (s.code_begun) GrowTo(w.scratch, s.code.coded_capacity);
  std::uint8_t* scratch = w.scratch.data();
  // With the codec's threads on each frame, the arrangement runs beside the next decode.
  const bool beside = arranging && c.frame_threads > 1;
  if (beside) w.arranger.Start(c.arrange);
  ArrangedOnFailure arranged{beside ? &w.arranger : nullptr};
  job.arranged_by = beside ? worker : -1;
  if (beside) job.first_post = w.arranger.Posted();
  const bool chain_before = job.chain && job.chain->have_last;
  // The part before ended in this worker's own buffers, which still hold its last pictures.
  const bool held =
      chain_before && job.chain->holder == worker && job.chain->holder_count == w.count;
  const std::uint64_t base = w.count;
  w.count += job.batch.count;
  std::string error;
  // The decoded (and reference) picture of frame i, in the job or in the worker's own buffers
  // (i - 1 for i = 0: the one before the job).
  auto picture_at = [&](std::uint32_t i) {
    return arranging ? w.pictures[(base + i) % 2].data() : job.pictures.data() + ps * i;
  };
  auto reference_at = [&](std::uint32_t i) { return w.references[(base + i) % 2].data(); };
  const std::uint8_t* const previous_picture = !chain_before ? nullptr
                                               : held && arranging
                                                   ? w.pictures[(base + 1) % 2].data()
                                                   : job.chain->last_picture.data();
  const std::uint8_t* const previous_reference = !chain_before ? nullptr
                                                 : held        ? w.references[(base + 1) % 2].data()
                                                               : job.chain->last_reference.data();

  for (std::uint32_t i = 0; i < job.batch.count; ++i) {
    const AviFrame& f = FrameAt(r.file->frames, job.batch.first + i);
    std::uint8_t* picture = picture_at(i);
    const std::uint8_t* previous = i > 0 ? picture_at(i - 1) : previous_picture;
    const std::uint8_t* data = job.data.data() + job.offsets[i];
    if (i < job.references_read)
      ConvertSourceFrame(*r.reference, job.references.data() + c.reference_frame * i,
                         reference_at(i));
    if (job.verdicts[i] == FrameVerdict::kUnreadable || job.sizes[i] == 0) {
      // An empty chunk repeats the previous picture (a dropped frame); unreadable data too.
      if (previous != nullptr)
        std::memcpy(picture, previous, static_cast<std::size_t>(ps));
      else
        std::memset(picture, 0, static_cast<std::size_t>(ps));
    } else {
      const DecodeResult d = DecompressPicture(s.decode, data, job.sizes[i], f.keyframe, picture);
      if (d == DecodeResult::kDamaged) job.verdicts[i] = FrameVerdict::kDamaged;
      if (d == DecodeResult::kLeftOver) job.verdicts[i] = FrameVerdict::kLeftOver;
      if (d == DecodeResult::kRefused) {
        // The codec wrote nothing: the picture is blank, not what the buffer held before.
        job.verdicts[i] = FrameVerdict::kRefused;
        std::memset(picture, 0, static_cast<std::size_t>(ps));
      }
      if (r.recode_check) {
        bool same = true;
        if (!CodedMatches(s.code, scratch, picture, previous, f.keyframe, data, job.sizes[i],
                          &error, &same)) {
          c.Fail(error);
          return false;
        }
        if (!same && job.verdicts[i] == FrameVerdict::kOk)
          job.verdicts[i] = FrameVerdict::kRecodedDiffers;
      }
      if (r.reference != nullptr && job.verdicts[i] == FrameVerdict::kOk) {
        if (i >= job.references_read) {
          job.verdicts[i] = FrameVerdict::kReferenceMissing;
        } else if (r.picture == PictureKind::kYuy2) {
          const std::uint8_t* ref = reference_at(i);
          const auto diff = std::mismatch(picture, picture + ps, ref);
          if (diff.first != picture + ps) {
            job.verdicts[i] = FrameVerdict::kReferenceDiffers;
            job.details[i] = static_cast<std::uint64_t>(diff.first - picture);
          }
        } else {
          // RGB pictures go through the codec's colour conversion: the reference, coded the way
          // the file's frame was, must give the stored bytes.
          const std::uint8_t* ref_previous = i > 0 ? reference_at(i - 1) : previous_reference;
          bool same = true;
          if (!CodedMatches(s.code, scratch, reference_at(i), ref_previous, f.keyframe, data,
                            job.sizes[i], &error, &same)) {
            c.Fail(error);
            return false;
          }
          if (!same) job.verdicts[i] = FrameVerdict::kReferenceDiffers;
        }
      }
    }
    std::uint8_t* const delivered = job.pictures.data() + c.delivered_size * i;
    if (beside)
      w.arranger.Post(picture, delivered);
    else if (arranging)
      c.arrange(picture, delivered);
  }
  arranged.arranger = nullptr;  // the writer waits for the pictures still being arranged
  if (job.chain) {
    std::lock_guard lock(job.chain->mutex);
    const std::uint32_t n = job.batch.count;
    if (job.last_part) {
      std::lock_guard give_back(c.sessions_mutex);
      c.idle_sessions.push_back(job.chain->sessions);
      job.chain->sessions = nullptr;
    } else {
      // Another worker may decode the next part, after this one has decoded other frames.
      const bool others = c.workers.size() > 1;
      if (others || !arranging) {
        const std::uint8_t* last = picture_at(n - 1);
        job.chain->last_picture.assign(last, last + ps);
      }
      if (others && r.reference != nullptr && job.references_read == n)
        job.chain->last_reference.assign(reference_at(n - 1), reference_at(n - 1) + rs);
      job.chain->holder = worker;
      job.chain->holder_count = w.count;
      job.chain->have_last = true;
    }
    ++job.chain->next_part;
    job.chain->turn.notify_all();
  }
  return true;
}

}  // namespace

const char* VerdictText(FrameVerdict verdict) {
  switch (verdict) {
    case FrameVerdict::kOk:
      return "ok";
    case FrameVerdict::kUnreadable:
      return "cannot be read from the file";
    case FrameVerdict::kDamaged:
      return "damaged: its data ends before the picture does";
    case FrameVerdict::kLeftOver:
      return "damaged: data is left over after its codes";
    case FrameVerdict::kRefused:
      return "refused by the codec";
    case FrameVerdict::kRecodedDiffers:
      return "damaged: its data is not the coding of the picture it decodes to";
    case FrameVerdict::kReferenceDiffers:
      return "differs from the reference";
    case FrameVerdict::kReferenceMissing:
      return "has no reference picture (the reference is shorter)";
  }
  return "";
}

bool RunParallelDecode(const DecodeRequest& request,
                       const std::function<bool(const DecodedFrame&)>& take, std::string* error) {
  Context c{request};
  const std::uint64_t budget = PipelineBudget(request.byte_budget);
  c.picture_size = request.output.biSizeImage;
  c.delivered_size = request.arrange ? request.arranged_size : c.picture_size;
  if (request.reference != nullptr) {
    c.reference_size = request.reference->picture_size;
    c.reference_frame = SourceFrameSize(*request.reference);
  }
  const std::uint64_t n =
      static_cast<std::uint64_t>(request.file->video.width) * request.file->video.height * 2;
  const bool checking = request.recode_check || request.reference != nullptr;
  const bool coding = request.recode_check ||
                      (request.reference != nullptr && request.picture == PictureKind::kRgb24);
  const std::uint64_t coded_bound =
      checking ? CodedCapacity(PictureHeader(request.file->video.width, request.file->video.height,
                                             request.picture == PictureKind::kRgb24),
                               request.compressed)
               : 0;
  // A set of sessions: the decoder's two frame buffers, and the coder's three when checking.
  const std::uint64_t session_bytes = 2 * n + (coding ? 2 * n + coded_bound : 0);
  const std::uint64_t worker_bytes = session_bytes + (request.arrange ? 2 * c.picture_size : 0) +
                                     2 * c.reference_size + coded_bound;
  c.chain_bytes = session_bytes + c.picture_size + c.reference_size;
  std::uint64_t stored = 0;
  for (std::uint64_t i = request.first; i <= request.last; ++i)
    stored += FrameAt(request.file->frames, i).size;
  const std::uint64_t per_frame =
      c.delivered_size + c.reference_frame + stored / (request.last - request.first + 1) + 1;

  // Chains decode one after the other inside; the chains themselves run side by side.
  const std::uint64_t key_batch =
      std::clamp<std::uint64_t>(kKeyFrameBatchBytes / per_frame, 1, kLongestKeyFrameBatch);
  auto plan = [&](std::uint64_t max_part) {
    return PlanDecodeBatches(request.file->frames, request.first, request.last,
                             static_cast<std::uint32_t>(std::min(max_part, key_batch)),
                             static_cast<std::uint32_t>(max_part));
  };
  // Chains run side by side only when jobs can hold them whole (the parts of a chain are made
  // one after the other, so parts of one chain would fill the pool); otherwise one worker
  // decodes them, and the threads go into each frame.
  std::uint64_t chains = 0, longest = 1;
  for (const DecodeBatch& b : plan(kLongestChainPart)) {
    chains += b.part == 0 ? 1 : 0;
    if (b.part == 0 && b.count > 1 && !FrameAt(request.file->frames, b.first + 1).keyframe)
      longest = std::max<std::uint64_t>(longest, b.count);
  }
  const bool deltas = longest > 1;  // chains of delta frames, whose jobs hold a chain's sessions
  // What a set of sessions holds more to split its frames: the codec's scratch, room for the
  // residuals of its chunks (the worst-case coded size) and its notes (8 bytes for every 128
  // of them, a sixteenth; counted at a quarter, as when the notes were every 32).
  const std::uint64_t split_scratch = WorstCaseCodedSize(n) + WorstCaseCodedSize(n) / 4;
  const std::uint64_t split_bytes = (coding ? 2 : 1) * split_scratch;
  const WorkSplit split =
      deltas ? SplitWork(request.threads, chains, worker_bytes, longest * per_frame + c.chain_bytes,
                         budget, ChainsInFlight, split_bytes)
             : SplitWork(request.threads, chains, worker_bytes, per_frame, budget, JobsInFlight,
                         split_bytes);
  const int threads = split.frame_workers;
  c.frame_threads = split.frame_threads;
  const bool whole_chains = deltas && threads > 1;
  const bool frame_by_frame = deltas && threads == 1;
  // A worker that decodes the chains frame by frame keeps the pictures in its own two buffers
  // from job to job; without an arrangement they are copied into the jobs, beside the decoding.
  const bool copied = frame_by_frame && !request.arrange;
  if (request.arrange) {
    c.arrange = request.arrange;
  } else if (copied) {
    c.arrange = [size = c.picture_size](const std::uint8_t* picture, std::uint8_t* delivered) {
      std::memcpy(delivered, picture, static_cast<std::size_t>(size));
    };
  }
  // Every job of the pool keeps the buffers of the longest part it held, and each may belong to
  // a chain of its own.
  const std::uint64_t for_jobs =
      budget - std::min<std::uint64_t>(budget, static_cast<std::uint64_t>(threads) * worker_bytes +
                                                   (copied ? 2 * c.picture_size : 0));
  const std::uint64_t chain = deltas ? c.chain_bytes : 0;
  std::size_t jobs = whole_chains ? ChainsInFlight(threads) : JobsInFlight(threads);
  std::uint64_t max_part = kLongestChainPart;
  if (frame_by_frame) {
    // One worker decodes the chains a frame per job: it goes from job to job without waiting
    // (its picture buffers and its arranger carry on across them), so short jobs cost it
    // nothing, and few pictures are in flight. Fresh memory is slow to touch the first time
    // (the kernel fills every page) and to give back: jobs of many frames made most of the run.
    jobs = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(for_jobs / (per_frame + chain), 1, kFramesInFlight));
    max_part = 1;
  } else if (!whole_chains) {
    const std::uint64_t per_job = for_jobs / jobs;
    max_part = std::clamp<std::uint64_t>(per_job > chain ? (per_job - chain) / per_frame : 1, 1,
                                         kLongestChainPart);
  }
  c.plan = plan(max_part);
  for (const DecodeBatch& b : c.plan) {
    std::uint64_t bytes = 0;
    for (std::uint32_t i = 0; i < b.count; ++i)
      bytes += FrameAt(request.file->frames, b.first + i).size;
    c.batch_data = std::max(c.batch_data, bytes);
  }
  for (int w = 0; w < threads; ++w) {
    c.workers.push_back(std::make_unique<Worker>());
  }

  PipelineStages<DecodeJob> stages;
  stages.produce = [&](DecodeJob& job, std::uint64_t* bytes) { return Produce(c, job, bytes); };
  stages.work = [&](int worker, DecodeJob& job) { return Work(c, worker, job); };
  stages.start = [&](int worker) { Prepare(c, worker, deltas); };
  stages.finish = [&](int worker) { c.workers[static_cast<std::size_t>(worker)]->arranger.Wait(); };
  stages.consume = [&](DecodeJob& job) {
    for (std::uint32_t i = 0; i < job.batch.count; ++i) {
      if (job.arranged_by >= 0)
        c.workers[static_cast<std::size_t>(job.arranged_by)]->arranger.WaitFor(job.first_post + i +
                                                                               1);
      const DecodedFrame frame{job.batch.first + i, job.pictures.data() + c.delivered_size * i,
                               job.sizes[i], job.verdicts[i], job.details[i]};
      if (!take(frame)) return false;
    }
    job.chain = nullptr;
    return true;
  };
  const bool ok = RunPipeline(threads, jobs, budget, stages);
  c.workers.clear();
  if (!ok) *error = c.error;
  return ok;
}
