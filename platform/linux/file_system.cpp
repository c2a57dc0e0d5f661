// SPDX-License-Identifier: BSD-2-Clause
// The file system and process surface on Linux (POSIX).
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/common/leftover_name.h"

// Answers each question with one or a few direct POSIX calls and keeps nothing between them;
// failure comes back as false, null, -1 or a similar value, with a message where an error string
// is passed. The larger tasks build on the small ones: FinalLinkTarget steps along links with
// IsSymbolicLink and FolderOf, and RemoveStaleLeftovers picks names with LeftoverProcessId and
// ProcessIsAlive, then hands them to RemoveTree, which works through folder descriptors rather
// than whole paths.
bool SeekFile(std::FILE* file, std::uint64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::uint64_t TellFile(std::FILE* file) {
  return static_cast<std::uint64_t>(ftello(file));
}

std::int64_t RegularFileSize(std::FILE* file) {
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return info.st_size;
}

bool OpenPositionedReads(std::FILE* file, PositionedReads* reads) {
  // pread leaves the descriptor's position alone: the stream's own descriptor serves.
  reads->handle = fileno(file);
  return reads->handle >= 0;
}

// Only forgets the descriptor: the stream owns it and closes it.
void ClosePositionedReads(PositionedReads* reads) {
  reads->handle = -1;
}

std::int64_t ReadFileAt(const PositionedReads& reads, std::uint64_t offset, void* buffer,
                        std::size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  const int fd = static_cast<int>(reads.handle);
  std::size_t done = 0;
  // pread may deliver less than asked, so the rest is asked for again: of 10 bytes wanted with 6
  // left in the file, the first call gives 6, the next 0, and 6 is returned.
  while (done < size) {
    const ssize_t got = pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

void SetBinaryMode(std::FILE*) {}

bool IsTerminal(std::FILE* file) {
  return isatty(fileno(file)) != 0;
}

int TerminalColumns(std::FILE* file) {
  struct winsize size;
  if (ioctl(fileno(file), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

PathKind KindOfPath(const std::string& path) {
  struct stat info;
  // Only ENOENT counts as missing; a path that cannot be looked up for another reason, such as a
  // folder without search permission, is kOther.
  if (stat(path.c_str(), &info) != 0)
    return errno == ENOENT ? PathKind::kMissing : PathKind::kOther;
  if (S_ISREG(info.st_mode)) return PathKind::kRegular;
  if (S_ISDIR(info.st_mode)) return PathKind::kDirectory;
  if (S_ISCHR(info.st_mode)) return PathKind::kDevice;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return PathKind::kPipe;
  return PathKind::kOther;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool FinalLinkTarget(const std::string& path, std::string* target) {
  std::string at = path;
  // The bound ends loops: 40 paths are looked at, so a chain of 39 links is still followed and a
  // longer one fails.
  for (int depth = 0; depth < 40; ++depth) {
    if (!IsSymbolicLink(at)) {
      *target = at;
      return true;
    }
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = readlink(at.c_str(), buffer.data(), PATH_MAX);
    if (n <= 0) return false;
    const std::string link(buffer.data(), static_cast<std::size_t>(n));
    // A relative link counts from the folder that holds the link: "c" read at "/a/b" leads to
    // "/a/c".
    at = link[0] == '/' ? link : FolderOf(at) + "/" + link;
  }
  return false;
}

bool NamesOpenDescriptor(const std::string& path) {
  for (const char* prefix : {"/dev/stdout", "/dev/stderr", "/dev/fd/", "/proc/self/fd/"})
    if (path.rfind(prefix, 0) == 0) return true;
  return false;
}

int PermissionsOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

std::FILE* CreateExclusiveFile(const std::string& path, int mode, bool* name_taken,
                               std::string* error) {
  *name_taken = false;
  // O_EXCL makes the test for the name and the creation one step, so no other process can slip in
  // between.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(mode < 0 ? 0666 : mode & 0777));
  if (fd < 0) {
    *name_taken = errno == EEXIST;
    *error = std::strerror(errno);
    return nullptr;
  }
  // open narrows the mode by the umask (0666 under 022 gives 0644), so an exact mode has to be set
  // afterwards.
  if (mode >= 0 && fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    *error = std::strerror(errno);
    close(fd);
    unlink(path.c_str());
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) {
    *error = std::strerror(errno);
    close(fd);
    unlink(path.c_str());
  }
  return file;
}

std::FILE* OpenStreamForWriting(const std::string& path, std::string* error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno == ENXIO ? "a socket cannot be opened for writing" : std::strerror(errno);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    *error = std::strerror(errno);
    close(fd);
  }
  return file;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  *error = std::strerror(errno);
  return false;
}

bool RemoveFile(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

int CurrentProcessId() {
  return static_cast<int>(getpid());
}

bool ProcessIsAlive(int pid) {
  // Signal 0 only tests for the process; 0 and negative ids are kept out because kill would take
  // them as groups of processes.
  return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH);
}

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && tmp[0] == '/') return tmp;
  return "/tmp";
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// Removes the entry name of the folder open as folder_fd, a folder with what it holds; links are
// removed, never followed. depth bounds the folders below.
bool RemoveTree(int folder_fd, const std::string& name, int depth) {
  struct stat info;
  if (fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(info.st_mode)) return unlinkat(folder_fd, name.c_str(), 0) == 0;
  // A folder met at depth 0 stays, and so do the folders around it, as they are not empty.
  if (depth == 0) return false;
  // O_NOFOLLOW makes the open fail if a link has taken the folder's place since fstatat.
  const int inner_fd = openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (inner_fd < 0) return false;
  DIR* inner = fdopendir(inner_fd);
  if (inner == nullptr) {
    close(inner_fd);
    return false;
  }
  // Names are gathered first, so that removing entries does not disturb readdir.
  std::vector<std::string> names;
  while (const dirent* e = readdir(inner))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  // Single failures are not reported here: whatever stays makes the final removal of the folder
  // fail.
  for (const std::string& n : names) RemoveTree(inner_fd, n, depth - 1);
  closedir(inner);
  return unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

int RemoveStaleLeftovers(const std::string& folder, const std::string& prefix) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  const int folder_fd = dirfd(dir);
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir)) {
    const int pid = LeftoverProcessId(entry->d_name, prefix);
    if (pid != 0 && pid != getpid() && !ProcessIsAlive(pid)) stale.emplace_back(entry->d_name);
  }
  int removed = 0;
  for (const std::string& name : stale) {
    struct stat info;
    // Checked without following links, so a link fails the type test and is skipped, as is
    // anything another user owns.
    if (fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        info.st_uid != getuid() || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
      continue;
    // Depth 3 covers the leftover folder and two levels of folders in it.
    removed += RemoveTree(folder_fd, name, 3) ? 1 : 0;
  }
  closedir(dir);
  return removed;
}
