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

// What passes from stage to stage: the producer (BatchReader) fills batch .. last_part, a worker
// (BatchDecoder) fills pictures, verdicts, details, arranged_by and first_post, and the consumer
// (PictureDelivery) reads them and lets go of the chain. The pipeline hands the job to one stage
// at a time and recycles it, buffers and all.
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

// What one worker thread owns: its own sessions (for batches outside a chain) and buffers: the
// decoded and the reference pictures of the frame and of the one before, taking turns from job
// to job, and one coded frame.
struct DecodeWorker {
  Sessions sessions;
  Arranger arranger;  // started for frames decoded on several threads each
  UnfilledBuffer pictures[2];
  std::vector<std::uint8_t> references[2];
  std::uint64_t count = 0;  // pictures decoded: picture i of all goes into pictures[i % 2]
  UnfilledBuffer scratch;   // only what the codec writes is used
};

// The sizes of a run's pictures and frames, worked out once and read by every stage.
struct DecodeSizes {
  std::uint64_t picture = 0;          // the codec's picture
  std::uint64_t delivered = 0;        // a picture as take gets it
  std::uint64_t reference = 0;        // the codec's picture of a reference frame
  std::uint64_t reference_frame = 0;  // a reference frame as its stream stores it
  std::uint64_t chain = 0;            // what a chain holds beside its jobs
};

// How a run is cut up, worked out once before it starts: the batches, the split of the threads,
// the jobs in flight and what each holds.
struct DecodeRunPlan {
  DecodeSizes sizes;
  std::uint64_t budget = 0;  // the pipeline's part of the run's bound
  WorkSplit split;
  bool deltas = false;  // chains of delta frames, whose jobs hold a chain's sessions
  // One worker decodes the chains frame by frame and, without an arrangement, copies the
  // pictures into the jobs beside the decoding.
  bool copied = false;
  std::size_t jobs = 0;
  std::vector<DecodeBatch> batches;
  // The stored frames of the largest batch: every job's room for them, sized once (the pages a
  // job never fills stay untouched), not again at each larger batch.
  std::uint64_t batch_data = 0;
};

DecodeRunPlan PlanDecodeRun(const DecodeRequest& request) {
  DecodeRunPlan plan;
  DecodeSizes& sizes = plan.sizes;
  const std::uint64_t budget = plan.budget = PipelineBudget(request.byte_budget);
  sizes.picture = request.output.biSizeImage;
  sizes.delivered = request.arrange ? request.arranged_size : sizes.picture;
  if (request.reference != nullptr) {
    sizes.reference = request.reference->picture_size;
    sizes.reference_frame = SourceFrameSize(*request.reference);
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
  const std::uint64_t worker_bytes =
      session_bytes + (request.arrange ? 2 * sizes.picture : 0) + 2 * sizes.reference + coded_bound;
  sizes.chain = session_bytes + sizes.picture + sizes.reference;
  std::uint64_t stored = 0;
  for (std::uint64_t i = request.first; i <= request.last; ++i)
    stored += FrameAt(request.file->frames, i).size;
  const std::uint64_t per_frame =
      sizes.delivered + sizes.reference_frame + stored / (request.last - request.first + 1) + 1;

  // Chains decode one after the other inside; the chains themselves run side by side.
  const std::uint64_t key_batch =
      std::clamp<std::uint64_t>(kKeyFrameBatchBytes / per_frame, 1, kLongestKeyFrameBatch);
  auto batches = [&](std::uint64_t max_part) {
    return PlanDecodeBatches(request.file->frames, request.first, request.last,
                             static_cast<std::uint32_t>(std::min(max_part, key_batch)),
                             static_cast<std::uint32_t>(max_part));
  };
  // Chains run side by side only when jobs can hold them whole (the parts of a chain are made
  // one after the other, so parts of one chain would fill the pool); otherwise one worker
  // decodes them, and the threads go into each frame.
  std::uint64_t chains = 0, longest = 1;
  for (const DecodeBatch& b : batches(kLongestChainPart)) {
    chains += b.part == 0 ? 1 : 0;
    if (b.part == 0 && b.count > 1 && !FrameAt(request.file->frames, b.first + 1).keyframe)
      longest = std::max<std::uint64_t>(longest, b.count);
  }
  const bool deltas = plan.deltas = longest > 1;
  // What a set of sessions holds more to split its frames: the codec's scratch, room for the
  // residuals of its chunks (the worst-case coded size) and its notes (8 bytes for every 128
  // of them, a sixteenth; counted at a quarter, as when the notes were every 32).
  const std::uint64_t split_scratch = WorstCaseCodedSize(n) + WorstCaseCodedSize(n) / 4;
  const std::uint64_t split_bytes = (coding ? 2 : 1) * split_scratch;
  plan.split =
      deltas ? SplitWork(request.threads, chains, worker_bytes, longest * per_frame + sizes.chain,
                         budget, ChainsInFlight, split_bytes)
             : SplitWork(request.threads, chains, worker_bytes, per_frame, budget, JobsInFlight,
                         split_bytes);
  const int threads = plan.split.frame_workers;
  const bool whole_chains = deltas && threads > 1;
  const bool frame_by_frame = deltas && threads == 1;
  // A worker that decodes the chains frame by frame keeps the pictures in its own two buffers
  // from job to job; without an arrangement they are copied into the jobs, beside the decoding.
  plan.copied = frame_by_frame && !request.arrange;
  // Every job of the pool keeps the buffers of the longest part it held, and each may belong to
  // a chain of its own.
  const std::uint64_t for_jobs =
      budget - std::min<std::uint64_t>(budget, static_cast<std::uint64_t>(threads) * worker_bytes +
                                                   (plan.copied ? 2 * sizes.picture : 0));
  const std::uint64_t chain = deltas ? sizes.chain : 0;
  plan.jobs = whole_chains ? ChainsInFlight(threads) : JobsInFlight(threads);
  std::uint64_t max_part = kLongestChainPart;
  if (frame_by_frame) {
    // One worker decodes the chains a frame per job: it goes from job to job without waiting
    // (its picture buffers and its arranger carry on across them), so short jobs cost it
    // nothing, and few pictures are in flight. Fresh memory is slow to touch the first time
    // (the kernel fills every page) and to give back: jobs of many frames made most of the run.
    plan.jobs = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(for_jobs / (per_frame + chain), 1, kFramesInFlight));
    max_part = 1;
  } else if (!whole_chains) {
    const std::uint64_t per_job = for_jobs / plan.jobs;
    max_part = std::clamp<std::uint64_t>(per_job > chain ? (per_job - chain) / per_frame : 1, 1,
                                         kLongestChainPart);
  }
  plan.batches = batches(max_part);
  for (const DecodeBatch& b : plan.batches) {
    std::uint64_t bytes = 0;
    for (std::uint32_t i = 0; i < b.count; ++i)
      bytes += FrameAt(request.file->frames, b.first + i).size;
    plan.batch_data = std::max(plan.batch_data, bytes);
  }
  return plan;
}

// The producer, on its own thread: goes through the plan's batches in order and fills a recycled
// job with one: its stored frames read from the file into the job's data (room for the largest
// batch, grown once), their offsets and sizes (a frame that cannot be read is marked kUnreadable
// and decoded as a repeat), and the reference frames as their stream stores them. It owns the
// file's and the reference's reading positions, and the chain the batches of one long delta run
// share (a new Chain at a chain's first part, handed to each of its parts; the last part is
// marked). The stream ends after the last batch; a reference that cannot be read is recorded
// (errors) and stops the run.
struct BatchReader {
  const DecodeRequest& request;
  const DecodeRunPlan& plan;
  FirstError& errors;
  std::size_t next_batch = 0;
  std::shared_ptr<Chain> open_chain;

  BatchReader(const DecodeRequest& r, const DecodeRunPlan& p, FirstError& e)
      : request(r), plan(p), errors(e) {}

  Produced ReadBatch(DecodeJob& job, std::uint64_t* bytes) {
    const std::vector<DecodeBatch>& batches = plan.batches;
    if (next_batch >= batches.size()) return Produced::kEnd;
    const DecodeSizes& sizes = plan.sizes;
    const DecodeBatch& b = batches[next_batch++];
    const bool continues = next_batch < batches.size() && batches[next_batch].chain == b.chain;
    if (b.part == 0) open_chain = continues ? std::make_shared<Chain>() : nullptr;
    job.batch = b;
    job.chain = open_chain;
    job.last_part = !continues;
    job.offsets.assign(b.count, 0);
    job.sizes.assign(b.count, 0);
    job.verdicts.assign(b.count, FrameVerdict::kOk);
    job.details.assign(b.count, 0);
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < b.count; ++i)
      total += FrameAt(request.file->frames, b.first + i).size;
    GrowTo(job.data, plan.batch_data);
    std::uint64_t at = 0;
    for (std::uint32_t i = 0; i < b.count; ++i) {
      const AviFrame& f = FrameAt(request.file->frames, b.first + i);
      job.offsets[i] = at;
      if (!SeekTo(request.input, f.offset) ||
          ReadFully(request.input, job.data.data() + at, f.size) != f.size) {
        job.verdicts[i] = FrameVerdict::kUnreadable;
      } else {
        job.sizes[i] = f.size;
      }
      at += f.size;
    }
    GrowTo(job.pictures, sizes.delivered * b.count);
    job.references_read = 0;
    if (request.reference != nullptr) {
      GrowTo(job.references, sizes.reference_frame * b.count);
      for (std::uint32_t i = 0; i < b.count; ++i) {
        std::string error;
        const ReadStatus s = ReadSourceFrame(
            *request.reference, job.references.data() + sizes.reference_frame * i, &error);
        if (s == ReadStatus::kError) {
          errors.Record("reference: " + error);
          return Produced::kError;
        }
        if (s == ReadStatus::kEnd) break;
        ++job.references_read;
      }
    }
    if (!continues) open_chain = nullptr;
    *bytes =
        total + b.count * (sizes.delivered + sizes.reference_frame) + (job.chain ? sizes.chain : 0);
    return Produced::kJob;
  }
};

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

// The workers, one thread each: a worker decodes the batches it is given with its own sessions,
// or, for the part of a chain, with the chain's, in the chain's order (each part waits for its
// turn; the sessions go from part to part and back to the idle ones after the last). It checks
// each frame as the request asks (verdicts, details), and arranges the pictures into the job
// (pictures, delivered size each) itself, or has its arranger do it beside the next decode, or
// leaves them where the codec decoded them (no arrangement). What it gives the consumer: the job,
// done, with arranged_by/first_post telling whose arranger posts its pictures (-1: they are in
// place). Between the parts of a chain the last pictures pass on in the Chain record (or stay in
// the worker's own buffers when it decodes the next part too). A codec failure is recorded
// (errors) and stops the run; a damaged frame is only a verdict. The sessions of the chains
// belong here (begun once, reused by chain after chain), as do the workers' buffers.
struct BatchDecoder {
  const DecodeRequest& request;
  const DecodeRunPlan& plan;
  FirstError& errors;
  // Makes a delivered picture of a decoded one, on the workers: the request's arrangement, or a
  // copy (null: the codec decodes into the jobs).
  std::function<void(const std::uint8_t* picture, std::uint8_t* delivered)> arrange;
  std::vector<std::unique_ptr<DecodeWorker>> workers;
  std::mutex sessions_mutex;
  std::vector<std::unique_ptr<Sessions>> chain_sessions;  // begun once and reused
  std::vector<Sessions*> idle_sessions;

  BatchDecoder(const DecodeRequest& r, const DecodeRunPlan& p, FirstError& e)
      : request(r), plan(p), errors(e) {
    if (request.arrange) {
      arrange = request.arrange;
    } else if (plan.copied) {
      arrange = [size = plan.sizes.picture](const std::uint8_t* picture, std::uint8_t* delivered) {
        std::memcpy(delivered, picture, static_cast<std::size_t>(size));
      };
    }
    for (int w = 0; w < plan.split.frame_workers; ++w)
      workers.push_back(std::make_unique<DecodeWorker>());
  }

  bool EnsureSessionsBegun(Sessions& s) {
    std::string error;
    const DecodeRequest& r = request;
    if (!s.decode_begun) {
      if (!OpenSession(s.decode, &error) || !WithOverriddenSettings(plan.split.frame_threads, [&] {
            return BeginDecompress(s.decode, r.file->video.format, r.output, &error);
          })) {
        errors.Record(error);
        return false;
      }
      s.decode_begun = true;
    }
    const bool coding =
        r.recode_check || (r.reference != nullptr && r.picture == PictureKind::kRgb24);
    if (coding && !s.code_begun) {
      const BITMAPINFOHEADER input = PictureHeader(r.file->video.width, r.file->video.height,
                                                   r.picture == PictureKind::kRgb24);
      if (!OpenSession(s.code, &error) || !WithOverriddenSettings(plan.split.frame_threads, [&] {
            return BeginCompress(s.code, input, r.compressed, &error);
          })) {
        errors.Record(error);
        return false;
      }
      s.code_begun = true;
    }
    return true;
  }

  // Begins a worker's sessions before its first job, while the first frames are read: its own,
  // or where chains of delta frames are decoded a set for them, which the first chain takes.
  void BeginWorkerSessions(int worker) {
    Sessions* s = &workers[static_cast<std::size_t>(worker)]->sessions;
    if (plan.deltas) {
      std::lock_guard lock(sessions_mutex);
      chain_sessions.push_back(std::make_unique<Sessions>());
      s = chain_sessions.back().get();
    }
    // A failure shows again where the sessions are used.
    if (!EnsureSessionsBegun(*s) || !plan.deltas) return;
    std::lock_guard lock(sessions_mutex);
    idle_sessions.push_back(s);
  }

  // Waits for the chain's turn of the job's part and gives the chain its sessions at its first.
  void WaitForChainTurn(DecodeJob& job) {
    {
      std::unique_lock chain_lock(job.chain->mutex);
      job.chain->turn.wait(chain_lock, [&] { return job.chain->next_part == job.batch.part; });
    }  // parts run one at a time: the others wait for their turn
    if (job.chain->sessions != nullptr) return;
    // A chain that starts at a delta frame (a file without a key frame there) decodes it
    // against fresh sessions' zero pictures, as in any run: it takes no sessions used before.
    const bool fresh = !FrameAt(request.file->frames, job.batch.first).keyframe;
    std::lock_guard lock(sessions_mutex);
    if (!fresh && !idle_sessions.empty()) {
      job.chain->sessions = idle_sessions.back();
      idle_sessions.pop_back();
    } else {
      chain_sessions.push_back(std::make_unique<Sessions>());
      job.chain->sessions = chain_sessions.back().get();
    }
  }

  // Ends the job's part of its chain: after the last part the sessions go back to the idle ones;
  // otherwise the last pictures (last_picture, last_reference) are kept for the next part, which
  // another worker may decode after this one has decoded other frames.
  void PassChainOn(int worker, const DecodeJob& job, const std::uint8_t* last_picture,
                   const std::uint8_t* last_reference) {
    const bool arranging = static_cast<bool>(arrange);
    std::lock_guard lock(job.chain->mutex);
    if (job.last_part) {
      std::lock_guard give_back(sessions_mutex);
      idle_sessions.push_back(job.chain->sessions);
      job.chain->sessions = nullptr;
    } else {
      const bool others = workers.size() > 1;
      if (others || !arranging)
        job.chain->last_picture.assign(last_picture, last_picture + plan.sizes.picture);
      if (others && request.reference != nullptr && job.references_read == job.batch.count)
        job.chain->last_reference.assign(last_reference, last_reference + plan.sizes.reference);
      job.chain->holder = worker;
      job.chain->holder_count = workers[static_cast<std::size_t>(worker)]->count;
      job.chain->have_last = true;
    }
    ++job.chain->next_part;
    job.chain->turn.notify_all();
  }

  bool DecodeFrames(int worker, DecodeJob& job) {
    const DecodeRequest& r = request;
    if (job.chain) WaitForChainTurn(job);
    DecodeWorker& w = *workers[static_cast<std::size_t>(worker)];
    Sessions& s = job.chain ? *job.chain->sessions : w.sessions;
    if (!EnsureSessionsBegun(s)) return false;
    const bool arranging = static_cast<bool>(arrange);
    const std::uint64_t ps = plan.sizes.picture;
    const std::uint64_t rs = plan.sizes.reference;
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
    const bool beside = arranging && plan.split.frame_threads > 1;
    if (beside) w.arranger.Start(arrange);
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
                                                   : held ? w.references[(base + 1) % 2].data()
                                                          : job.chain->last_reference.data();

    for (std::uint32_t i = 0; i < job.batch.count; ++i) {
      const AviFrame& f = FrameAt(r.file->frames, job.batch.first + i);
      std::uint8_t* picture = picture_at(i);
      const std::uint8_t* previous = i > 0 ? picture_at(i - 1) : previous_picture;
      const std::uint8_t* data = job.data.data() + job.offsets[i];
      if (i < job.references_read)
        ConvertSourceFrame(*r.reference, job.references.data() + plan.sizes.reference_frame * i,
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
            errors.Record(error);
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
              errors.Record(error);
              return false;
            }
            if (!same) job.verdicts[i] = FrameVerdict::kReferenceDiffers;
          }
        }
      }
      std::uint8_t* const delivered = job.pictures.data() + plan.sizes.delivered * i;
      if (beside)
        w.arranger.Post(picture, delivered);
      else if (arranging)
        arrange(picture, delivered);
    }
    arranged.arranger = nullptr;  // the writer waits for the pictures still being arranged
    if (job.chain) {
      const std::uint32_t last = job.batch.count - 1;
      PassChainOn(worker, job, picture_at(last), reference_at(last));
    }
    return true;
  }

  // A worker leaving the pipeline waits for its last arrangement.
  void WaitForLastArrangement(int worker) {
    workers[static_cast<std::size_t>(worker)]->arranger.Wait();
  }
};

// The consumer, on the calling thread: hands each picture of a done job to take in frame order,
// with its verdict, waiting for the pictures an arranger still arranges (arranged_by). The job's
// buffers stay the job's: the pipeline recycles the job (or frees it after the last job is
// made) once this returns; the job lets go of its chain here. A take that fails stops the run
// (its text is the caller's).
struct PictureDelivery {
  const std::function<bool(const DecodedFrame&)>& take;
  const std::vector<std::unique_ptr<DecodeWorker>>& workers;  // their arrangers
  std::uint64_t delivered_size = 0;

  bool Deliver(DecodeJob& job) const {
    for (std::uint32_t i = 0; i < job.batch.count; ++i) {
      if (job.arranged_by >= 0)
        workers[static_cast<std::size_t>(job.arranged_by)]->arranger.WaitFor(job.first_post + i +
                                                                             1);
      const DecodedFrame frame{job.batch.first + i, job.pictures.data() + delivered_size * i,
                               job.sizes[i], job.verdicts[i], job.details[i]};
      if (!take(frame)) return false;
    }
    job.chain = nullptr;
    return true;
  }
};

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
  const DecodeRunPlan plan = PlanDecodeRun(request);
  FirstError errors;
  BatchReader reader(request, plan, errors);
  BatchDecoder decoder(request, plan, errors);
  const PictureDelivery delivery{take, decoder.workers, plan.sizes.delivered};

  PipelineStages<DecodeJob> stages;
  stages.produce = [&](DecodeJob& job, std::uint64_t* bytes) {
    return reader.ReadBatch(job, bytes);
  };
  stages.work = [&](int worker, DecodeJob& job) { return decoder.DecodeFrames(worker, job); };
  stages.start = [&](int worker) { decoder.BeginWorkerSessions(worker); };
  stages.finish = [&](int worker) { decoder.WaitForLastArrangement(worker); };
  stages.consume = [&](DecodeJob& job) { return delivery.Deliver(job); };

  const bool ok = RunPipeline(plan.split.frame_workers, plan.jobs, plan.budget, stages);
  decoder.workers.clear();
  if (!ok) *error = errors.text;
  return ok;
}
