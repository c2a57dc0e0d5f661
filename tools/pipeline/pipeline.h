// SPDX-License-Identifier: BSD-2-Clause
// An ordered parallel pipeline: one producer thread makes jobs in order, worker threads process
// them in any order, and the calling thread consumes them in production order. Memory stays
// bounded: there are at most max_jobs jobs, and the producer waits while the jobs in flight hold
// more than a byte budget (one job is always let through). Jobs are recycled, so their buffers
// are allocated once and reused (GrowTo), never made and zero-filled afresh for each batch; after
// the last job is made, each job taken is freed at once (a reset to Job{}).
//
// A worker may also hand its job over in parts (work_in_parts): it hands the part it has made
// to the consumer and waits until the consumer has taken it, then goes on with the same job
// (and can reuse the part's buffers). A job whose output would outgrow its share of the budget
// goes out that way instead of holding more than it was counted for. The parts of a job are
// taken in order, before the jobs after it; the consumer takes a part once the jobs before are
// taken, so a worker that waits with a part only waits for the workers on earlier jobs, which
// never wait for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class Produced { kJob, kEnd, kError };

// Makes a recycled buffer hold at least n bytes; it never shrinks, so a reused job neither
// reallocates nor fills its buffers again.
inline void GrowTo(std::vector<std::uint8_t>& buffer, std::uint64_t n) {
  if (buffer.size() < n) buffer.resize(static_cast<std::size_t>(n));
}

// A buffer left unfilled when it grows (its bytes are not kept): for what is written whole before
// it is read. The fresh pages are first touched by whoever writes them, the codec's threads say,
// rather than filled with zeros by the thread that sizes the buffer.
struct UnfilledBuffer {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::uint64_t size = 0;
  std::uint8_t* data() const { return bytes.get(); }
};

inline void GrowTo(UnfilledBuffer& buffer, std::uint64_t n) {
  if (buffer.size >= n) return;
  buffer.bytes.reset();
  buffer.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(n));
  buffer.size = n;
}

// The first failure of a run, as the stage that met it words it: any thread may record one, the
// later ones are dropped. Read (text) once the pipeline has returned and its threads are joined.
struct FirstError {
  std::mutex mutex;
  std::string text;
  void Record(const std::string& what) {
    std::lock_guard lock(mutex);
    if (text.empty()) text = what;
  }
};

template <typename Job>
struct PipelineStages {
  // Fills a recycled job (its earlier contents are left for reuse); its size in bytes goes to
  // *bytes. Runs on the producer thread.
  std::function<Produced(Job&, std::uint64_t* bytes)> produce;
  // Processes a job on worker thread `worker` (0 .. workers - 1); false stops the pipeline.
  std::function<bool(int worker, Job&)> work;
  // When set, used instead of work: hand_over_part() gives the consumer what the job holds now
  // (consume runs on it as on a whole job, but the job is not done) and returns once it is
  // taken, false when the pipeline stopped meanwhile (the stage then returns false).
  std::function<bool(int worker, Job&, const std::function<bool()>& hand_over_part)> work_in_parts;
  // Takes jobs in production order on the calling thread; false stops the pipeline.
  std::function<bool(Job&)> consume;
  // When set, called on worker thread `worker` as it starts, while the first jobs are made.
  std::function<void(int worker)> start;
  // When set, called on worker thread `worker` as it leaves the pipeline (the others may still be
  // at work), before the jobs go: to wait for work the stage left running beside it past the end
  // of a job, or to free what the worker holds there instead of on the calling thread.
  std::function<void(int worker)> finish;
};

// Returns false when a stage failed (each stage keeps its own error text).
template <typename Job>
bool RunPipeline(int workers, std::size_t max_jobs, std::uint64_t byte_budget,
                 const PipelineStages<Job>& stages) {
  struct Slot {
    Job job;
    std::uint64_t sequence = 0;
    std::uint64_t bytes = 0;
    bool done = false;
    bool part_ready = false;  // a part of the job waits for the consumer (work_in_parts)
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::unique_ptr<Slot>> slots;
  std::vector<Slot*> free_slots;
  std::deque<Slot*> queued;
  std::vector<Slot*> in_flight;
  std::uint64_t bytes_in_flight = 0;
  std::uint64_t produced = 0;
  bool producer_finished = false;
  bool failed = false;

  std::thread producer([&] {
    for (;;) {
      Slot* slot = nullptr;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock,
                     [&] { return failed || !free_slots.empty() || slots.size() < max_jobs; });
        if (failed) break;
        if (free_slots.empty()) {
          slots.push_back(std::make_unique<Slot>());
          free_slots.push_back(slots.back().get());
        }
        slot = free_slots.back();
        free_slots.pop_back();
      }
      std::uint64_t bytes = 0;
      const Produced result = stages.produce(slot->job, &bytes);
      std::unique_lock lock(mutex);
      if (result != Produced::kJob) {
        free_slots.push_back(slot);
        if (result == Produced::kError) failed = true;
        break;
      }
      changed.wait(lock, [&] {
        return failed || in_flight.empty() || bytes_in_flight + bytes <= byte_budget;
      });
      if (failed) break;
      slot->sequence = produced++;
      slot->bytes = bytes;
      slot->done = false;
      bytes_in_flight += bytes;
      in_flight.push_back(slot);
      queued.push_back(slot);
      changed.notify_all();
    }
    std::lock_guard lock(mutex);
    producer_finished = true;
    changed.notify_all();
  });

  std::vector<std::thread> pool;
  for (int w = 0; w < workers; ++w) {
    pool.emplace_back([&, w] {
      if (stages.start) stages.start(w);
      for (;;) {
        Slot* slot = nullptr;
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return failed || !queued.empty() || producer_finished; });
          if (failed || queued.empty()) break;
          slot = queued.front();
          queued.pop_front();
        }
        bool ok = false;
        if (stages.work_in_parts) {
          const std::function<bool()> hand_over_part = [&] {
            std::unique_lock lock(mutex);
            slot->part_ready = true;
            changed.notify_all();
            changed.wait(lock, [&] { return failed || !slot->part_ready; });
            return !failed;
          };
          ok = stages.work_in_parts(w, slot->job, hand_over_part);
        } else {
          ok = stages.work(w, slot->job);
        }
        std::lock_guard lock(mutex);
        if (!ok) failed = true;
        slot->done = true;
        changed.notify_all();
      }
      if (stages.finish) stages.finish(w);
    });
  }

  for (std::uint64_t next = 0;;) {
    Slot* slot = nullptr;
    bool part = false;
    {
      std::unique_lock lock(mutex);
      auto find = [&]() -> Slot* {
        for (Slot* s : in_flight)
          if (s->sequence == next) return s;
        return nullptr;
      };
      changed.wait(lock, [&] {
        Slot* s = find();
        return failed || (s != nullptr && (s->done || s->part_ready)) ||
               (producer_finished && s == nullptr);
      });
      slot = find();
      if (failed || slot == nullptr) break;
      part = !slot->done;
    }
    const bool ok = stages.consume(slot->job);
    bool last_use = false;
    {
      std::lock_guard lock(mutex);
      if (!ok) {
        failed = true;
        changed.notify_all();
        break;
      }
      if (part) {
        // The worker goes on with the job; the consumer waits for its next part or its end.
        slot->part_ready = false;
        changed.notify_all();
        continue;
      }
      std::erase(in_flight, slot);
      bytes_in_flight -= slot->bytes;
      // Once the producer has finished, a taken job is never made again: its buffers go now,
      // while the last jobs are still at work, not all at the end.
      last_use = producer_finished;
      if (!last_use) free_slots.push_back(slot);
      changed.notify_all();
    }
    if (last_use) slot->job = Job{};
    ++next;
  }
  {
    std::lock_guard lock(mutex);
    changed.notify_all();
  }
  producer.join();
  for (std::thread& t : pool) t.join();
  return !failed;
}
