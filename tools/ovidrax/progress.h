// The progress line on standard error: frames, frames per second, MB/s of pictures, compression
// ratio and time left, redrawn in place a few times a second. Only when standard error is a
// terminal; quiet otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct Progress {
  bool enabled = false;
  std::uint64_t total_frames = 0;  // 0 when unknown
  std::uint64_t frames = 0;
  std::uint64_t picture_bytes = 0;  // uncompressed
  std::uint64_t coded_bytes = 0;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point last_draw;
  bool drawn = false;
};

void StartProgress(Progress& p, std::uint64_t total_frames, bool enabled);
void AdvanceProgress(Progress& p, std::uint64_t picture_bytes, std::uint64_t coded_bytes);
// Clears the line (the final figures are reported by the command itself).
void FinishProgress(Progress& p);
double ElapsedSeconds(const Progress& p);
// "123 frames, 45.6 fps, 78.9 MB/s, ratio 2.31, ETA 0:12" (no ETA when the total is unknown).
std::string ProgressText(const Progress& p, double seconds);

// A byte count for people: "512 bytes", "12.3 KB", "45.6 MB", "7.89 GB" (powers of 1000).
std::string SizeText(std::uint64_t bytes);
// Why a stop came: "interrupted (Ctrl-C)", "terminated (SIGTERM)".
std::string StopText(int signal_number);
