/*
 * Keeps the running totals of a run and draws one status line from them. StartProgress clears the
 * totals and sets the clock, so it must come before AdvanceProgress, which is called once per
 * frame and redraws only at intervals. FinishProgress wipes the line so that later output starts
 * on a clean one. The rates are averages since the start, not over the last interval.
 */
#include "tools/ovidrax/progress.h"

#include <csignal>
#include <cstdio>

#include "formats/io/file_io.h"

void StartProgress(Progress& p, std::uint64_t total_frames, bool enabled) {
  p = Progress{};
  p.enabled = enabled && IsTerminal(stderr);
  p.total_frames = total_frames;
  // With the last draw set to the start, a run shorter than the redraw interval shows no line.
  p.start = p.last_draw = std::chrono::steady_clock::now();
}

double ElapsedSeconds(const Progress& p) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - p.start).count();
}

std::string ProgressText(const Progress& p, double seconds) {
  char text[160];
  const double fps = seconds > 0 ? static_cast<double>(p.frames) / seconds : 0;
  const double mbps = seconds > 0 ? static_cast<double>(p.picture_bytes) / 1e6 / seconds : 0;
  const double ratio =
      p.coded_bytes > 0 ? static_cast<double>(p.picture_bytes) / static_cast<double>(p.coded_bytes)
                        : 0;
  int n = std::snprintf(text, sizeof text, "%llu frames, %.1f fps, %.1f MB/s, ratio %.2f",
                        static_cast<unsigned long long>(p.frames), fps, mbps, ratio);
  // At 50 fps with 100 of 300 frames done, 200 / 50 = 4 seconds remain, shown as "0:04". The rate
  // check avoids a division by zero.
  if (p.total_frames > p.frames && fps > 0 && n > 0) {
    const auto left =
        static_cast<unsigned long long>(static_cast<double>(p.total_frames - p.frames) / fps);
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ", ETA %llu:%02llu",
                  left / 60, left % 60);
  }
  return text;
}

void AdvanceProgress(Progress& p, std::uint64_t picture_bytes, std::uint64_t coded_bytes) {
  ++p.frames;
  p.picture_bytes += picture_bytes;
  p.coded_bytes += coded_bytes;
  // The totals above are counted even when drawing is off, so ProgressText still has figures to
  // report.
  if (!p.enabled) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - p.last_draw < std::chrono::milliseconds(250)) return;
  p.last_draw = now;
  // The carriage return goes back to the first column and the escape sequence clears the rest, so
  // a shorter line leaves nothing of a longer one.
  std::fprintf(stderr, "\r%s\033[K", ProgressText(p, ElapsedSeconds(p)).c_str());
  p.drawn = true;
}

void FinishProgress(Progress& p) {
  if (p.drawn) std::fprintf(stderr, "\r\033[K");
  p.drawn = false;
}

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
