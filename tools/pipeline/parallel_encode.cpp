#include "tools/pipeline/parallel_encode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "host/settings_override.h"
#include "tools/pipeline/pipeline.h"

namespace {

struct EncodeJob {
  std::uint64_t first = 0;
  std::uint32_t count = 0;
  bool warm_up = false;                // pictures[0] is the picture before first
  std::vector<std::uint8_t> pictures;  // (warm_up + count) pictures
  std::vector<std::uint8_t> coded;
  std::vector<std::uint32_t> sizes;
  std::vector<std::uint8_t> keys;
};

struct Worker {
  CodecSession session;
  bool begun = false;
  std::vector<std::uint8_t> scratch;
  ~Worker() { CloseSession(session); }
};

}  // namespace

std::uint32_t EncodeBatchLength(std::uint64_t picture_size, int threads, std::uint64_t budget) {
  // Each frame in flight holds its picture and, typically, a coded frame below its size.
  const std::uint64_t per_frame = picture_size * 2;
  const std::uint64_t jobs = static_cast<std::uint64_t>(std::max(threads, 1)) + 2;
  std::uint32_t length = kKeyFrameSpacing;
  while (length > 1 && jobs * (length + 1) * per_frame > budget) length /= 2;
  return length;
}

bool RunParallelEncode(const EncodeRequest& request,
                       const std::function<bool(const CodedFrame&)>& take, std::string* error) {
  const int threads = std::max(1, request.threads);
  const std::uint64_t ps = request.source->picture_size;
  const std::uint32_t length = EncodeBatchLength(ps, threads, request.byte_budget);
  std::vector<std::unique_ptr<Worker>> workers;
  for (int w = 0; w < threads; ++w) workers.push_back(std::make_unique<Worker>());

  std::mutex error_mutex;
  std::string first_error;
  auto fail = [&](const std::string& text) {
    std::lock_guard lock(error_mutex);
    if (first_error.empty()) first_error = text;
  };

  std::uint64_t next_frame = 0;
  std::vector<std::uint8_t> last_picture(static_cast<std::size_t>(ps));
  bool source_ended = false;

  PipelineStages<EncodeJob> stages;
  stages.produce = [&](EncodeJob& job, std::uint64_t* bytes) {
    if (source_ended) return Produced::kEnd;
    job.first = next_frame;
    job.warm_up = request.motion && next_frame % kKeyFrameSpacing != 0;
    const std::uint64_t room = kKeyFrameSpacing - next_frame % kKeyFrameSpacing;
    const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, room));
    const std::size_t slots = wanted + (job.warm_up ? 1 : 0);
    job.pictures.resize(static_cast<std::size_t>(ps) * slots);
    if (job.warm_up)
      std::memcpy(job.pictures.data(), last_picture.data(), static_cast<std::size_t>(ps));
    job.count = 0;
    std::string read_error;
    while (job.count < wanted) {
      std::uint8_t* target = job.pictures.data() + ps * (job.count + (job.warm_up ? 1 : 0));
      const ReadStatus s = ReadSourcePicture(*request.source, target, &read_error);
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
    std::memcpy(last_picture.data(),
                job.pictures.data() + ps * (job.count - 1 + (job.warm_up ? 1 : 0)),
                static_cast<std::size_t>(ps));
    *bytes = job.pictures.size() + static_cast<std::uint64_t>(job.count) * ps;
    return Produced::kJob;
  };

  stages.work = [&](int index, EncodeJob& job) {
    Worker& w = *workers[static_cast<std::size_t>(index)];
    std::string codec_error;
    if (!w.begun) {
      if (!OpenSession(w.session, &codec_error) || !WithOverriddenSettings([&] {
            return BeginCompress(w.session, request.input, request.compressed, &codec_error);
          })) {
        fail(codec_error);
        return false;
      }
      w.scratch.resize(static_cast<std::size_t>(w.session.coded_capacity));
      w.begun = true;
    }
    std::uint32_t size = 0;
    bool key = false;
    const std::uint8_t* picture = job.pictures.data();
    if (job.warm_up) {
      if (!CompressPicture(w.session, picture, false, true, w.scratch.data(), &size, &key,
                           &codec_error)) {
        fail(codec_error);
        return false;
      }
      picture += ps;
    }
    job.coded.clear();
    job.sizes.assign(job.count, 0);
    job.keys.assign(job.count, 0);
    for (std::uint32_t i = 0; i < job.count; ++i, picture += ps) {
      const std::uint64_t frame = job.first + i;
      const bool request_key = frame % kKeyFrameSpacing == 0;
      const bool has_previous = !request_key || frame > 0;
      if (!CompressPicture(w.session, picture, has_previous, request_key, w.scratch.data(), &size,
                           &key, &codec_error)) {
        fail("frame " + std::to_string(frame) + ": " + codec_error);
        return false;
      }
      job.coded.insert(job.coded.end(), w.scratch.begin(), w.scratch.begin() + size);
      job.sizes[i] = size;
      job.keys[i] = key ? 1 : 0;
    }
    return true;
  };

  stages.consume = [&](EncodeJob& job) {
    std::uint64_t at = 0;
    for (std::uint32_t i = 0; i < job.count; ++i) {
      if (!take({job.first + i, job.coded.data() + at, job.sizes[i], job.keys[i] != 0}))
        return false;
      at += job.sizes[i];
    }
    return true;
  };

  const bool ok = RunPipeline(threads, request.byte_budget, stages);
  workers.clear();
  if (!ok) *error = first_error;
  return ok;
}
