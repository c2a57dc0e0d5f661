#include "formats/io/file_io.h"

#include <atomic>
#include <cerrno>

#include "platform/interruption.h"

namespace {

std::atomic<bool> closed_pipe{false};

std::string Described(const std::string& path) {
  return path == "-" ? "standard output" : path;
}

// Where a named output lands: the end of its chain of links.
bool OutputTarget(const std::string& path, std::string* target, std::string* error) {
  if (FinalLinkTarget(path, target)) return true;
  *error = path + ": cannot follow the symbolic link";
  return false;
}

bool CreateTemporary(OutputFile& out, int mode, bool remove_stale, std::string* error) {
  if (remove_stale) RemoveStaleLeftovers(FolderOf(out.target), NameOf(TemporaryPrefix(out.target)));
  const std::string base = TemporaryPrefix(out.target) + std::to_string(CurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = attempt == 0 ? base : base + "-" + std::to_string(attempt);
    bool taken = false;
    std::string reason;
    out.file = CreateExclusiveFile(name, mode, &taken, &reason);
    if (out.file != nullptr) {
      out.temporary_path = name;
      out.abort_slot = RegisterAbortRemoval(name);
      return true;
    }
    if (!taken) {
      *error = out.path + ": cannot create: " + reason;
      return false;
    }
  }
  *error = out.path + ": cannot create: every temporary name beside it is taken";
  return false;
}

// A device, pipe or open descriptor: written straight into, never created, truncated or renamed.
bool OpenStraight(OutputFile& out, std::string* error) {
  std::string reason;
  out.file = OpenStreamForWriting(out.path, &reason);
  if (out.file == nullptr) *error = out.path + ": cannot open: " + reason;
  return out.file != nullptr;
}

void DropTemporary(OutputFile& out) {
  if (out.temporary_path.empty()) return;
  RemoveFile(out.temporary_path);
  UnregisterAbortRemoval(out.abort_slot);
  out.abort_slot = -1;
  out.temporary_path.clear();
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
  if (size == 0 || std::fwrite(buffer, 1, size, file) == size) return true;
  if (errno == EPIPE) closed_pipe = true;
  return false;
}

bool WriteFoundClosedPipe() {
  return closed_pipe;
}

bool SeekTo(std::FILE* file, std::uint64_t offset) {
  return SeekFile(file, offset);
}

std::uint64_t TellPosition(std::FILE* file) {
  return TellFile(file);
}

std::int64_t FileSize(std::FILE* file) {
  return RegularFileSize(file);
}

bool PathExists(const std::string& path) {
  return KindOfPath(path) != PathKind::kMissing;
}

std::FILE* OpenForReading(const std::string& path) {
  if (path == "-") {
    SetBinaryMode(stdin);
    return stdin;
  }
  // A directory can open for reading, and reads then fail as if it were empty.
  if (KindOfPath(path) == PathKind::kDirectory) {
    errno = EISDIR;
    return nullptr;
  }
  return std::fopen(path.c_str(), "rb");
}

std::string TemporaryPrefix(const std::string& target) {
  return target + ".part-";
}

std::string FolderOutputError(const std::string& path) {
  return path + ": is a folder; name a file in it";
}

bool CreateOutput(const std::string& path, const OutputNeeds& needs, OutputFile& out,
                  std::string* error) {
  out = OutputFile{};
  out.path = path;
  if (path == "-") {
    SetBinaryMode(stdout);
    out.file = stdout;
    out.is_stdout = true;
    return true;
  }
  // The kind of what the name leads to (the system follows every link, /proc's own included);
  // the end of the chain is where a new file goes.
  const PathKind kind = KindOfPath(path);
  if (!OutputTarget(path, &out.target, error)) return false;
  // Standard output redirected into a file: that file, as the descriptor has it.
  if (kind == PathKind::kRegular && NamesOpenDescriptor(path)) return OpenStraight(out, error);
  switch (kind) {
    case PathKind::kMissing:
      return CreateTemporary(out, -1, needs.remove_stale, error);
    case PathKind::kRegular:
      if (!needs.force) {
        *error = path + ": already exists (use --force to overwrite)";
        return false;
      }
      return CreateTemporary(out, PermissionsOf(out.target), needs.remove_stale, error);
    case PathKind::kDirectory:
      *error = FolderOutputError(path);
      return false;
    case PathKind::kPipe:
      if (needs.seekable) {
        *error = path + ": is a pipe; this output is patched at the end and needs a file";
        return false;
      }
      [[fallthrough]];
    case PathKind::kDevice:
      return OpenStraight(out, error);
    case PathKind::kOther:
      break;
  }
  *error = path + ": cannot write there (not a file, device or pipe)";
  return false;
}

bool CommitOutput(OutputFile& out, std::string* error) {
  if (out.file == nullptr) return false;
  if (out.is_stdout) {
    out.file = nullptr;
    if (std::fflush(stdout) != 0) {
      if (errno == EPIPE) closed_pipe = true;
      *error = "standard output: write failed";
      return false;
    }
    return true;
  }
  const bool flushed = std::fflush(out.file) == 0;
  if (!flushed && errno == EPIPE) closed_pipe = true;
  const bool closed = std::fclose(out.file) == 0;
  out.file = nullptr;
  if (!flushed || !closed) {
    *error = Described(out.path) + ": write failed (disk full?)";
    DropTemporary(out);
    return false;
  }
  if (out.temporary_path.empty()) return true;
  std::string reason;
  if (!RenameOver(out.temporary_path, out.target, &reason)) {
    *error = out.path + ": cannot put the finished output in place: " + reason;
    DropTemporary(out);
    return false;
  }
  UnregisterAbortRemoval(out.abort_slot);
  out.abort_slot = -1;
  out.temporary_path.clear();
  return true;
}

void AbandonOutput(OutputFile& out) {
  if (out.file == nullptr) return;
  if (!out.is_stdout) std::fclose(out.file);
  out.file = nullptr;
  DropTemporary(out);
}
