#include "tools/pipeline/parallel_decode.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "formats/io/file_io.h"
#include "host/settings_override.h"
#include "tools/pipeline/pipeline.h"

namespace {

// Key frames go in short batches: every worker stays busy on short clips and writing starts
// early (batches of 64 decoded a 300-frame clip of key frames 3x slower than these, with 4 cores
// at work). A key frame with its delta frames is decoded in parts as long as the budget allows:
// the parts of one chain wait for each other, so short ones would hold the workers.
constexpr std::uint64_t kLongestKeyFrameBatch = 4;
constexpr std::uint64_t kLongestChainPart = 64;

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

// The parts of one long delta-frame run: decoded in order by one set of sessions.
struct Chain {
  std::mutex mutex;
  std::condition_variable turn;
  std::uint32_t next_part = 0;
  Sessions sessions;
  std::vector<std::uint8_t> last_picture, last_reference;
  bool have_last = false;
};

struct DecodeJob {
  DecodeBatch batch;
  std::vector<std::uint8_t> data;
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> sizes;
  std::vector<std::uint8_t> pictures;
  std::vector<FrameVerdict> verdicts;
  std::vector<std::uint64_t> details;
  std::vector<std::uint8_t> references;
  std::uint32_t references_read = 0;
  std::shared_ptr<Chain> chain;
};

struct Context {
  const DecodeRequest& request;
  std::uint64_t picture_size;
  std::uint64_t reference_size;
  std::vector<DecodeBatch> plan;
  std::size_t next_batch = 0;
  std::shared_ptr<Chain> open_chain;
  std::vector<std::unique_ptr<Sessions>> worker_sessions;
  std::vector<std::vector<std::uint8_t>> scratch;  // per worker: one coded frame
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
    if (!OpenSession(s.decode, &error) ||
        !BeginDecompress(s.decode, r.file->video.format, r.output, &error)) {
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
    if (!OpenSession(s.code, &error) || !WithOverriddenSettings([&] {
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

Produced Produce(Context& c, DecodeJob& job, std::uint64_t* bytes) {
  if (c.next_batch >= c.plan.size()) return Produced::kEnd;
  const DecodeRequest& r = c.request;
  const DecodeBatch& b = c.plan[c.next_batch++];
  const bool continues = c.next_batch < c.plan.size() && c.plan[c.next_batch].chain == b.chain;
  if (b.part == 0) c.open_chain = continues ? std::make_shared<Chain>() : nullptr;
  job.batch = b;
  job.chain = c.open_chain;
  job.offsets.assign(b.count, 0);
  job.sizes.assign(b.count, 0);
  job.verdicts.assign(b.count, FrameVerdict::kOk);
  job.details.assign(b.count, 0);
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < b.count; ++i) total += r.file->frames[b.first + i].size;
  job.data.resize(static_cast<std::size_t>(total));
  std::uint64_t at = 0;
  for (std::uint32_t i = 0; i < b.count; ++i) {
    const AviFrame& f = r.file->frames[b.first + i];
    job.offsets[i] = at;
    if (!SeekTo(r.input, f.offset) || ReadFully(r.input, job.data.data() + at, f.size) != f.size) {
      job.verdicts[i] = FrameVerdict::kUnreadable;
    } else {
      job.sizes[i] = f.size;
    }
    at += f.size;
  }
  job.pictures.resize(static_cast<std::size_t>(c.picture_size * b.count));
  job.references_read = 0;
  if (r.reference != nullptr) {
    job.references.resize(static_cast<std::size_t>(c.reference_size * b.count));
    for (std::uint32_t i = 0; i < b.count; ++i) {
      std::string error;
      const ReadStatus s =
          ReadSourcePicture(*r.reference, job.references.data() + c.reference_size * i, &error);
      if (s == ReadStatus::kError) {
        c.Fail("reference: " + error);
        return Produced::kError;
      }
      if (s == ReadStatus::kEnd) break;
      ++job.references_read;
    }
  }
  if (!continues) c.open_chain = nullptr;
  *bytes = total + job.pictures.size() + job.references.size();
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
  Sessions& s =
      job.chain ? job.chain->sessions : *c.worker_sessions[static_cast<std::size_t>(worker)];
  if (!EnsureBegun(c, s)) return false;
  // One coded frame, as large as the codec may make it; allocated at the worker's first job.
  std::vector<std::uint8_t>& scratch_buffer = c.scratch[static_cast<std::size_t>(worker)];
  if (s.code_begun && scratch_buffer.size() < s.code.coded_capacity)
    scratch_buffer.resize(static_cast<std::size_t>(s.code.coded_capacity));
  std::uint8_t* scratch = scratch_buffer.data();
  const std::uint64_t ps = c.picture_size;
  const std::uint64_t rs = c.reference_size;
  std::string error;

  for (std::uint32_t i = 0; i < job.batch.count; ++i) {
    const AviFrame& f = r.file->frames[job.batch.first + i];
    std::uint8_t* picture = job.pictures.data() + ps * i;
    const std::uint8_t* previous = i > 0 ? picture - ps
                                   : (job.chain && job.chain->have_last)
                                       ? job.chain->last_picture.data()
                                       : nullptr;
    const std::uint8_t* data = job.data.data() + job.offsets[i];
    if (job.verdicts[i] == FrameVerdict::kUnreadable || job.sizes[i] == 0) {
      // An empty chunk repeats the previous picture (a dropped frame); unreadable data too.
      if (previous != nullptr)
        std::memcpy(picture, previous, ps);
      else
        std::memset(picture, 0, ps);
      continue;
    }
    const DecodeResult d = DecompressPicture(s.decode, data, job.sizes[i], f.keyframe, picture);
    if (d == DecodeResult::kDamaged) job.verdicts[i] = FrameVerdict::kDamaged;
    if (d == DecodeResult::kRefused) job.verdicts[i] = FrameVerdict::kRefused;
    if (r.recode_check) {
      bool same = true;
      if (!CodedMatches(s.code, scratch, picture, previous, f.keyframe, data, job.sizes[i], &error,
                        &same)) {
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
        const std::uint8_t* ref = job.references.data() + rs * i;
        const auto diff = std::mismatch(picture, picture + ps, ref);
        if (diff.first != picture + ps) {
          job.verdicts[i] = FrameVerdict::kReferenceDiffers;
          job.details[i] = static_cast<std::uint64_t>(diff.first - picture);
        }
      } else {
        // RGB pictures go through the codec's colour conversion: the reference, coded the way
        // the file's frame was, must give the stored bytes.
        const std::uint8_t* ref = job.references.data() + rs * i;
        const std::uint8_t* ref_previous = i > 0 ? ref - rs
                                           : (job.chain && job.chain->have_last)
                                               ? job.chain->last_reference.data()
                                               : nullptr;
        bool same = true;
        if (!CodedMatches(s.code, scratch, ref, ref_previous, f.keyframe, data, job.sizes[i],
                          &error, &same)) {
          c.Fail(error);
          return false;
        }
        if (!same) job.verdicts[i] = FrameVerdict::kReferenceDiffers;
      }
    }
  }
  if (job.chain) {
    std::lock_guard lock(job.chain->mutex);
    const std::uint32_t n = job.batch.count;
    job.chain->last_picture.assign(job.pictures.end() - static_cast<std::ptrdiff_t>(ps),
                                   job.pictures.end());
    if (r.reference != nullptr && job.references_read == n)
      job.chain->last_reference.assign(job.references.end() - static_cast<std::ptrdiff_t>(rs),
                                       job.references.end());
    job.chain->have_last = true;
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
  Context c{request,
            request.output.biSizeImage,
            request.reference != nullptr ? request.reference->picture_size : 0,
            {},
            0,
            nullptr,
            {},
            {},
            {},
            {}};
  const int threads = std::max(1, request.threads);
  const std::uint64_t per_frame = c.picture_size + c.reference_size + 1;
  const std::uint64_t max_part = std::clamp<std::uint64_t>(
      request.byte_budget / (static_cast<std::uint64_t>(threads + 1) * per_frame), 1,
      kLongestChainPart);
  c.plan = PlanDecodeBatches(request.file->frames, request.first, request.last,
                             static_cast<std::uint32_t>(std::min(max_part, kLongestKeyFrameBatch)),
                             static_cast<std::uint32_t>(max_part));
  for (int w = 0; w < threads; ++w) c.worker_sessions.push_back(std::make_unique<Sessions>());
  c.scratch.resize(static_cast<std::size_t>(threads));

  PipelineStages<DecodeJob> stages;
  stages.produce = [&](DecodeJob& job, std::uint64_t* bytes) { return Produce(c, job, bytes); };
  stages.work = [&](int worker, DecodeJob& job) { return Work(c, worker, job); };
  stages.consume = [&](DecodeJob& job) {
    for (std::uint32_t i = 0; i < job.batch.count; ++i) {
      const DecodedFrame frame{job.batch.first + i, job.pictures.data() + c.picture_size * i,
                               job.sizes[i], job.verdicts[i], job.details[i]};
      if (!take(frame)) return false;
    }
    job.chain = nullptr;
    return true;
  };
  const bool ok = RunPipeline(threads, request.byte_budget, stages);
  c.worker_sessions.clear();
  if (!ok) *error = c.error;
  return ok;
}
