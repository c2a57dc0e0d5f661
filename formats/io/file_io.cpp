// SPDX-License-Identifier: BSD-2-Clause
#include "formats/io/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/interruption.h"

namespace {

std::atomic<bool> closed_pipe{false};
std::atomic<int> write_errno{0};

void NoteWriteFailure() {
  write_errno = errno;
  if (errno == EPIPE) closed_pipe = true;
}

std::string Described(const std::string& path) {
  return path == "-" ? "standard output" : path;
}

// Where a named output lands: the end of its chain of links.
bool OutputTarget(const std::string& path, std::string* target, std::string* error) {
  if (FinalLinkTarget(path, target)) return true;
  *error = path + ": cannot follow the symbolic link";
  return false;
}

// Creates out.file exclusively under base + <pid>, or under base + <pid>-N when a name is taken
// (an earlier run's, or one planted there), and registers it for removal by an abort. False
// with the system's reason in *reason, or an empty reason when every name is taken.
bool CreateUnderFreeName(OutputFile& out, const std::string& base, int mode, std::string* reason) {
  const std::string first = base + std::to_string(CurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = attempt == 0 ? first : first + "-" + std::to_string(attempt);
    bool taken = false;
    out.file = CreateExclusiveFile(name, mode, &taken, reason);
    if (out.file != nullptr) {
      out.temporary_path = name;
      out.abort_slot = RegisterAbortRemoval(name);
      return true;
    }
    if (!taken) return false;
  }
  reason->clear();
  return false;
}

bool CreateTemporary(OutputFile& out, int mode, bool remove_stale, std::string* error) {
  if (remove_stale) RemoveStaleLeftovers(FolderOf(out.target), NameOf(TemporaryPrefix(out.target)));
  std::string reason;
  if (CreateUnderFreeName(out, TemporaryPrefix(out.target), mode, &reason)) return true;
  *error = out.path + ": cannot create: " +
           (reason.empty() ? "every temporary name beside it is taken" : reason);
  return false;
}

// A device, pipe or open descriptor: written straight into, never created, truncated or renamed.
bool OpenStraight(OutputFile& out, std::string* error) {
  std::string reason;
  out.file = OpenStreamForWriting(out.path, &reason);
  if (out.file == nullptr) *error = out.path + ": cannot open: " + reason;
  return out.file != nullptr;
}

bool Flushed(std::FILE* file) {
  if (std::fflush(file) == 0) return true;
  NoteWriteFailure();
  return false;
}

// An output patched at the end that cannot be: the finished file is made in a spool file of the
// temporary folder and copied into destination at the commit.
bool CreateSpool(OutputFile& out, std::FILE* destination, std::string* error) {
  const std::string folder = TemporaryFolder();
  std::string reason;
  if (CreateUnderFreeName(out, folder + "/" + kSpoolPrefix, 0600, &reason)) {
    out.destination = destination;
    return true;
  }
  *error = out.path + ": cannot make the file in the temporary folder " + folder + ": " +
           (reason.empty() ? "every name is taken" : reason);
  return false;
}

// Copies the finished spool file into its destination.
bool CopySpool(OutputFile& out, std::string* error) {
  std::vector<unsigned char> chunk(1 << 20);
  if (!SeekTo(out.file, 0)) {
    *error = out.path + ": cannot read back the spooled file: " + std::strerror(errno);
    return false;
  }
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), out.file);
    if (got == 0) break;
    if (!WriteFully(out.destination, chunk.data(), got)) {
      *error = Described(out.path) + ": " + WriteFailedText();
      return false;
    }
  }
  if (std::ferror(out.file)) {
    *error = out.path + ": cannot read back the spooled file: " + std::strerror(errno);
    return false;
  }
  if (!Flushed(out.destination)) {
    *error = Described(out.path) + ": " + WriteFailedText();
    return false;
  }
  return true;
}

void CloseDestination(OutputFile& out) {
  if (out.destination != nullptr && out.destination != stdout) std::fclose(out.destination);
  out.destination = nullptr;
}

// Does nothing without a temporary, so the failure paths can call it for straight outputs too.
void DropTemporary(OutputFile& out) {
  if (out.temporary_path.empty()) return;
  RemoveFile(out.temporary_path);
  UnregisterAbortRemoval(out.abort_slot);
  out.abort_slot = -1;
  out.temporary_path.clear();
}

}  // namespace

// A result below size means end of file or a read error; the caller has to ask the stream which.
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
  NoteWriteFailure();
  return false;
}

std::string WriteFailedText() {
  const int code = write_errno;
  return code == 0 ? "write failed" : std::string("write failed: ") + std::strerror(code);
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
    // Set by hand so that callers can report the null result through errno, as they would for a
    // failed fopen.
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
  // The spool files of killed runs, whatever this run's output is.
  if (needs.seekable) RemoveStaleLeftovers(TemporaryFolder(), kSpoolPrefix);
  if (path == "-") {
    SetBinaryMode(stdout);
    if (needs.seekable) return CreateSpool(out, stdout, error);
    out.file = stdout;
    out.is_stdout = true;
    return true;
  }
  // The kind of what the name leads to (the system follows every link, /proc's own included);
  // the end of the chain is where a new file goes.
  const PathKind kind = KindOfPath(path);
  if (!OutputTarget(path, &out.target, error)) return false;
  // Standard output redirected into a file: that file, as the descriptor has it.
  if (kind == PathKind::kRegular && NamesOpenDescriptor(path)) {
    if (!OpenStraight(out, error)) return false;
    if (!needs.seekable) return true;
    // The descriptor's file as it is (appending, say): the finished file is copied into it.
    std::FILE* destination = out.file;
    out.file = nullptr;
    if (CreateSpool(out, destination, error)) return true;
    std::fclose(destination);
    return false;
  }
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
        if (!OpenStraight(out, error)) return false;
        std::FILE* destination = out.file;
        out.file = nullptr;
        if (CreateSpool(out, destination, error)) return true;
        std::fclose(destination);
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
    if (!Flushed(stdout)) {
      *error = "standard output: " + WriteFailedText();
      return false;
    }
    return true;
  }
  if (out.destination != nullptr) {
    bool ok = Flushed(out.file);
    if (!ok) *error = out.path + ": " + WriteFailedText();
    ok = ok && CopySpool(out, error);
    std::fclose(out.file);
    out.file = nullptr;
    if (out.destination != stdout && std::fclose(out.destination) != 0 && ok) {
      NoteWriteFailure();
      *error = Described(out.path) + ": " + WriteFailedText();
      ok = false;
    }
    out.destination = nullptr;
    DropTemporary(out);
    return ok;
  }
  const bool flushed = Flushed(out.file);
  const bool closed = std::fclose(out.file) == 0;
  if (!closed) NoteWriteFailure();
  out.file = nullptr;
  if (!flushed || !closed) {
    *error = Described(out.path) + ": " + WriteFailedText();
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
  CloseDestination(out);
  DropTemporary(out);
}
