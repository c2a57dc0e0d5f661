// SPDX-License-Identifier: BSD-2-Clause
#include "tools/ovidrax/progress.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

#include "formats/io/file_io.h"

namespace {

// The terminal's width when it does not say.
constexpr int kDefaultColumns = 80;

// The format must hold exactly one floating-point conversion, since value is the only argument
// passed. Text beyond 47 characters is cut.
std::string NumberText(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Hours appear only from 3600 seconds on, and the leading part is not padded: 75 gives "1:15",
// 3725 gives "1:02:05".
std::string TimeText(std::uint64_t seconds) {
  char text[40];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
  return text;
}

}  // namespace

// Resets every field, so a Progress can be reused for another run. last_draw begins at the start
// time, which holds the first line back for 250 ms.
void StartProgress(Progress& p, std::uint64_t total_frames, bool enabled) {
  p = Progress{};
  p.enabled = enabled && IsTerminal(stderr);
  p.total_frames = total_frames;
  p.start = p.last_draw = std::chrono::steady_clock::now();
}

double ElapsedSeconds(const Progress& p) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - p.start).count();
}

std::string ProgressText(const Progress& p, double seconds, int columns) {
  const double fps = seconds > 0 ? static_cast<double>(p.frames) / seconds : 0;
  const double mbps = seconds > 0 ? static_cast<double>(p.picture_bytes) / 1e6 / seconds : 0;
  const double ratio =
      p.coded_bytes > 0 ? static_cast<double>(p.picture_bytes) / static_cast<double>(p.coded_bytes)
                        : 0;
  // Once more frames have come than the total announced, the total is treated as unknown: the
  // share would pass 100% and the subtraction for the ETA would wrap.
  const bool total_known = p.total_frames > 0 && p.frames <= p.total_frames;
  // In the order shown; rank: the lowest goes first when the line is too long.
  struct Field {
    std::string text;
    int rank;
  };
  std::vector<Field> fields;
  if (total_known)
    fields.push_back({std::to_string(p.frames) + "/" + std::to_string(p.total_frames) + " frames " +
                          std::to_string(p.frames * 100 / p.total_frames) + "%",
                      4});
  else
    fields.push_back({std::to_string(p.frames) + " frames", 4});
  fields.push_back({NumberText("%.1f fps", fps), 2});
  fields.push_back({NumberText("%.1f MB/s", mbps), 0});
  fields.push_back({NumberText("ratio %.2f", ratio), 1});
  // The time left assumes the average speed so far: 100 of 300 frames after 4 seconds is 25 fps,
  // so the other 200 take 8 seconds, "ETA 0:08". Without the fps test the first moments would
  // divide by zero.
  if (total_known && p.frames < p.total_frames && fps > 0)
    fields.push_back({"ETA " + TimeText(static_cast<std::uint64_t>(
                                   static_cast<double>(p.total_frames - p.frames) / fps)),
                      3});
  // The floor of 2 keeps room at 1 or more; a zero or negative width would otherwise become a huge
  // unsigned number.
  const std::size_t room = static_cast<std::size_t>(std::max(columns, 2) - 1);
  std::string line;
  // Each pass rebuilds the line without the fields ranked below dropped, so pass 0 has them all
  // and pass 4 only the frames.
  for (int dropped = 0; dropped <= 4; ++dropped) {
    line.clear();
    for (const Field& f : fields) {
      if (f.rank < dropped) continue;
      if (!line.empty()) line += ", ";
      line += f.text;
    }
    if (line.size() <= room) break;
  }
  if (line.size() > room) line.resize(room);
  return line;
}

// The counts grow even when nothing is drawn, so the totals in p hold for a disabled line too.
void AdvanceProgress(Progress& p, std::uint64_t picture_bytes, std::uint64_t coded_bytes) {
  ++p.frames;
  p.picture_bytes += picture_bytes;
  p.coded_bytes += coded_bytes;
  if (!p.enabled) return;
  const auto now = std::chrono::steady_clock::now();
  // This comes before the terminal is asked for its width, so most calls in a fast run cost only a
  // clock reading.
  if (now - p.last_draw < std::chrono::milliseconds(250)) return;
  p.last_draw = now;
  // Asked at every redraw: the window may have been resized.
  const int columns = TerminalColumns(stderr);
  const std::string line =
      ProgressText(p, ElapsedSeconds(p), columns > 0 ? columns : kDefaultColumns);
  // Back to the start of the line, and spaces over what the last line had beyond this one: no
  // control sequences, which older Windows consoles show as text.
  const std::size_t pad = p.drawn_length > line.size() ? p.drawn_length - line.size() : 0;
  std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
  std::fflush(stderr);
  // The length without the padding is enough, because the padded columns are already blank. After
  // a 70-character line, one of 66 is padded by 4 and 66 is kept.
  p.drawn_length = line.size();
}

// A length of 0 means no line is on the terminal, so a disabled run or a second call prints
// nothing.
void FinishProgress(Progress& p) {
  if (p.drawn_length > 0) std::fprintf(stderr, "\r%*s\r", static_cast<int>(p.drawn_length), "");
  p.drawn_length = 0;
}

std::string CountText(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The unit is chosen on the exact integer; the double serves only the division. 999 stays "999
// bytes", and 1500000 becomes "1.5 MB".
std::string SizeText(std::uint64_t bytes) {
  char text[32];
  const double b = static_cast<double>(bytes);
  if (bytes < 1000)
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  else if (bytes < 1000000)
    std::snprintf(text, sizeof text, "%.1f KB", b / 1e3);
  else if (bytes < 1000000000)
    std::snprintf(text, sizeof text, "%.1f MB", b / 1e6);
  else
    std::snprintf(text, sizeof text, "%.2f GB", b / 1e9);
  return text;
}

std::string StopText(int signal_number) {
  if (signal_number == SIGINT) return "interrupted (Ctrl-C)";
  if (signal_number == SIGTERM) return "terminated (SIGTERM)";
  return "stopped by signal " + std::to_string(signal_number);
}
