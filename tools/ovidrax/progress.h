// SPDX-License-Identifier: BSD-2-Clause
// The progress line on standard error: frames (of the total, with the share done, when the total
// is known), frames per second, MB/s of pictures, compression ratio and time left, fitted to the
// terminal's width and redrawn in place a few times a second. Only when standard error is a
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
  std::size_t drawn_length = 0;  // of the line on the terminal, 0 for none
};

void StartProgress(Progress& p, std::uint64_t total_frames, bool enabled);
void AdvanceProgress(Progress& p, std::uint64_t picture_bytes, std::uint64_t coded_bytes);
// Clears the line (the final figures are reported by the command itself).
void FinishProgress(Progress& p);
double ElapsedSeconds(const Progress& p);
// "123/300 frames 41%, 45.6 fps, 78.9 MB/s, ratio 2.31, ETA 0:12", or "123 frames, 45.6 fps,
// 78.9 MB/s, ratio 2.31" when the total is unknown, in at most columns - 1 characters (so that
// the terminal never wraps it): the MB/s, then the ratio, the fps and the ETA are left out
// while it is too long, and the frames are cut last.
std::string ProgressText(const Progress& p, double seconds, int columns);

// "1 key frame", "2 key frames".
std::string CountText(std::uint64_t count, const char* one, const char* many);

// A byte count for people: "512 bytes", "12.3 KB", "45.6 MB", "7.89 GB" (powers of 1000).
std::string SizeText(std::uint64_t bytes);
// Why a stop came: "interrupted (Ctrl-C)", "terminated (SIGTERM)".
std::string StopText(int signal_number);
