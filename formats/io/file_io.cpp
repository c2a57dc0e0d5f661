#include "formats/io/file_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#define OVIDRAX_GETPID _getpid
#else
#include <unistd.h>
#define OVIDRAX_GETPID getpid
#endif

namespace {

std::mutex open_outputs_mutex;
std::vector<std::string> open_outputs;  // temporary paths

void Register(const std::string& path) {
  std::lock_guard lock(open_outputs_mutex);
  open_outputs.push_back(path);
}

void Unregister(const std::string& path) {
  std::lock_guard lock(open_outputs_mutex);
  open_outputs.erase(std::remove(open_outputs.begin(), open_outputs.end(), path),
                     open_outputs.end());
}

}  // namespace

std::size_t ReadFully(std::FILE* file, void* buffer, std::size_t size) {
  std::size_t done = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (done < size) {
    const std::size_t got = std::fread(bytes + done, 1, size - done, file);
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool WriteFully(std::FILE* file, const void* buffer, std::size_t size) {
  return size == 0 || std::fwrite(buffer, 1, size, file) == size;
}

bool SeekTo(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

std::uint64_t TellPosition(std::FILE* file) {
#ifdef _WIN32
  return static_cast<std::uint64_t>(_ftelli64(file));
#else
  return static_cast<std::uint64_t>(ftello(file));
#endif
}

std::int64_t FileSize(std::FILE* file) {
#ifdef _WIN32
  struct _stat64 info;
  if (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFREG) == 0) return -1;
  return info.st_size;
#else
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return info.st_size;
#endif
}

bool PathExists(const std::string& path) {
#ifdef _WIN32
  struct _stat64 info;
  return _stat64(path.c_str(), &info) == 0;
#else
  struct stat info;
  return stat(path.c_str(), &info) == 0;
#endif
}

void SetBinaryMode([[maybe_unused]] std::FILE* file) {
#ifdef _WIN32
  _setmode(_fileno(file), _O_BINARY);
#endif
}

bool IsTerminal(std::FILE* file) {
#ifdef _WIN32
  return _isatty(_fileno(file)) != 0;
#else
  return isatty(fileno(file)) != 0;
#endif
}

std::FILE* OpenForReading(const std::string& path) {
  if (path == "-") {
    SetBinaryMode(stdin);
    return stdin;
  }
  return std::fopen(path.c_str(), "rb");
}

bool CreateOutput(const std::string& path, bool force, OutputFile& out, std::string* error) {
  out = OutputFile{};
  out.path = path;
  if (path == "-") {
    SetBinaryMode(stdout);
    out.file = stdout;
    out.is_stdout = true;
    return true;
  }
  if (!force && PathExists(path)) {
    *error = path + ": already exists (use --force to overwrite)";
    return false;
  }
  out.temporary_path = path + ".part-" + std::to_string(OVIDRAX_GETPID());
  out.file = std::fopen(out.temporary_path.c_str(), "w+b");
  if (out.file == nullptr) {
    *error = out.temporary_path + ": cannot create: " + std::strerror(errno);
    return false;
  }
  Register(out.temporary_path);
  return true;
}

bool CommitOutput(OutputFile& out, std::string* error) {
  if (out.file == nullptr) return false;
  if (out.is_stdout) {
    out.file = nullptr;
    if (std::fflush(stdout) != 0) {
      *error = "standard output: write failed";
      return false;
    }
    return true;
  }
  const bool flushed = std::fflush(out.file) == 0;
  const bool closed = std::fclose(out.file) == 0;
  out.file = nullptr;
  if (!flushed || !closed) {
    *error = out.path + ": write failed (disk full?)";
    std::remove(out.temporary_path.c_str());
    Unregister(out.temporary_path);
    return false;
  }
#ifdef _WIN32
  std::remove(out.path.c_str());  // rename does not replace on Windows; --force was checked
#endif
  if (std::rename(out.temporary_path.c_str(), out.path.c_str()) != 0) {
    *error = out.path + ": cannot rename the finished output into place: " + std::strerror(errno);
    std::remove(out.temporary_path.c_str());
    Unregister(out.temporary_path);
    return false;
  }
  Unregister(out.temporary_path);
  return true;
}

void AbandonOutput(OutputFile& out) {
  if (out.file == nullptr) return;
  if (out.is_stdout) {
    out.file = nullptr;
    return;
  }
  std::fclose(out.file);
  out.file = nullptr;
  std::remove(out.temporary_path.c_str());
  Unregister(out.temporary_path);
}

void AbandonAllOutputs() {
  // Called from a signal handler too: no locking there, only unlink of what is recorded.
  for (const std::string& path : open_outputs) std::remove(path.c_str());
}
