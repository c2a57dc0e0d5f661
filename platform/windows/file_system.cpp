// SPDX-License-Identifier: BSD-2-Clause
// The file system and process surface on Windows.
#include <windows.h>
// windows.h first: the others rely on its types.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/common/leftover_name.h"
#include "platform/file_system.h"

namespace {

// Carries out file, terminal and process operations with Win32 calls and the C runtime, handing
// back streams and plain values. Files are opened as Win32 handles, for the sharing and creation
// rules the runtime does not offer, and FromHandle turns them into streams. Positioned reads need
// OpenPositionedReads first and ClosePositionedReads last, with ReadFileAt between them. Where a
// caller passes an error string, a failed system call is described there by SystemMessage.
// RemoveStaleLeftovers joins the process check and RemoveTree to clear what dead processes left.
std::string SystemMessage(DWORD code) {
  // Starts empty, so when FormatMessageA finds no text the answer falls back to "error " and the
  // number.
  char text[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                 sizeof text, nullptr);
  std::string message = text;
  // System messages end in a full stop and a line break, which would spoil a sentence built around
  // them.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : message;
}

// Takes over the handle, also on failure. Once _open_osfhandle succeeds the descriptor owns it, so
// _close releases both and CloseHandle must not be called as well.
std::FILE* FromHandle(HANDLE handle, int flags, const char* mode) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, mode);
  if (file == nullptr) _close(fd);
  return file;
}

// Removes a folder with what it holds; reparse points (links) are removed, never followed.
bool RemoveTree(const std::string& path, int depth) {
  // Bounds the recursion: with depth 3 the folder and two levels below it are emptied, and a
  // folder deeper than that makes the whole removal fail.
  if (depth == 0) return false;
  WIN32_FIND_DATAA found;
  HANDLE inner = FindFirstFileA((path + "\\*").c_str(), &found);
  if (inner != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      const DWORD a = found.dwFileAttributes;
      if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0)
        DeleteFileA(child.c_str());
      else if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        RemoveDirectoryA(child.c_str());
      else
        RemoveTree(child, depth - 1);
    } while (FindNextFileA(inner, &found));
    // The search holds the folder open, so it is closed before the folder is removed.
    FindClose(inner);
  }
  // Single deletions are not checked above; a folder that still holds something cannot be removed,
  // so this result covers them all.
  return RemoveDirectoryA(path.c_str()) != 0;
}

}  // namespace

// The 64-bit call is needed because long has 32 bits on Windows.
bool SeekFile(std::FILE* file, std::uint64_t offset) {
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

std::uint64_t TellFile(std::FILE* file) {
  return static_cast<std::uint64_t>(_ftelli64(file));
}

// Answers -1 for anything but a regular file, such as a pipe or console; the stream's position is
// not moved.
std::int64_t RegularFileSize(std::FILE* file) {
  struct _stat64 info;
  if (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFREG) == 0) return -1;
  return info.st_size;
}

bool OpenPositionedReads(std::FILE* file, PositionedReads* reads) {
  // A read with an offset in its OVERLAPPED record still moves the position of a handle opened
  // for plain reads, and the stream reads at that position: the positioned reads go through a
  // handle of their own on the same file, whose position nothing else uses.
  auto* const stream = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (stream == INVALID_HANDLE_VALUE) return false;
  // Sharing read, write and delete keeps this second handle from conflicting with the access the
  // stream already has.
  HANDLE own =
      ReOpenFile(stream, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (own == INVALID_HANDLE_VALUE) return false;
  reads->handle = reinterpret_cast<std::intptr_t>(own);
  return true;
}

// -1 marks a closed record, so a second call does nothing.
void ClosePositionedReads(PositionedReads* reads) {
  if (reads->handle != -1) CloseHandle(reinterpret_cast<HANDLE>(reads->handle));
  reads->handle = -1;
}

// Repeats until size bytes are read. A smaller count means the file ended; an error gives -1 even
// when some bytes had arrived.
std::int64_t ReadFileAt(const PositionedReads& reads, std::uint64_t offset, void* buffer,
                        std::size_t size) {
  auto* const handle = reinterpret_cast<HANDLE>(reads.handle);
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED at{};
    const std::uint64_t where = offset + done;
    // The offset is split into halves: 5 GiB, 0x140000000, becomes Offset 0x40000000 and
    // OffsetHigh 1.
    at.Offset = static_cast<DWORD>(where);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    // ReadFile counts in a DWORD, so large requests go in pieces of at most 1 GiB: 2.5 GiB takes
    // three reads.
    const auto want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handle, bytes + done, want, &got, &at)) {
      // With an offset given, reading at the end is reported as this error, not as zero bytes.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<std::int64_t>(done);
}

// Stops the runtime from translating line ends, which would alter binary data.
void SetBinaryMode(std::FILE* file) {
  _setmode(_fileno(file), _O_BINARY);
}

bool IsTerminal(std::FILE* file) {
  return _isatty(_fileno(file)) != 0;
}

int TerminalColumns(std::FILE* file) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  auto* const console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) return 0;
  // Measures the visible window, not the buffer; both edges are inclusive, so 0 to 79 is 80
  // columns.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

PathKind KindOfPath(const std::string& path) {
  if (path == "NUL" || path == "nul" || path == "CON" || path == "con") return PathKind::kDevice;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    // Only these two codes prove absence; a refused access, for one, gives kOther, so the path is
    // not taken for free.
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? PathKind::kMissing
                                                                        : PathKind::kOther;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kDirectory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::kDevice;
  return PathKind::kRegular;
}

// The attributes are those of the link itself, not of its target; any reparse point counts,
// junctions included.
bool IsSymbolicLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool FinalLinkTarget(const std::string& path, std::string* target) {
  if (!IsSymbolicLink(path)) {
    *target = path;
    return true;
  }
  // Opening without the reparse-point flag follows the links to the end. No access right is needed
  // to ask for the name, and backup semantics let a folder be opened.
  HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  std::vector<char> name(32768);
  const DWORD n = GetFinalPathNameByHandleA(handle, name.data(), static_cast<DWORD>(name.size()),
                                            FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  // A result as large as the buffer or larger is the size needed, not a name.
  if (n == 0 || n >= name.size()) return false;
  std::string resolved(name.data(), n);
  if (resolved.rfind("\\\\?\\", 0) == 0) resolved = resolved.substr(4);
  *target = resolved;
  return true;
}

bool NamesOpenDescriptor(const std::string& path) {
  return path == "CON" || path == "con" || path == "CONOUT$";
}

int PermissionsOf(const std::string& path) {
  struct _stat64 info;
  if (_stat64(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 0777);
}

// CREATE_NEW tests and creates in one step, so two processes cannot both get the name. name_taken
// separates an existing name from other failures; the permission-like int is unused.
std::FILE* CreateExclusiveFile(const std::string& path, int, bool* name_taken, std::string* error) {
  *name_taken = false;
  HANDLE handle =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    *name_taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    *error = SystemMessage(code);
    return nullptr;
  }
  std::FILE* file = FromHandle(handle, _O_RDWR | _O_BINARY, "w+b");
  if (file == nullptr) {
    *error = "cannot open the new file";
    // FromHandle has already closed the handle, so the empty file can be deleted.
    DeleteFileA(path.c_str());
  }
  return file;
}

// Opens only what exists and does not shorten it: old bytes beyond those written remain.
std::FILE* OpenStreamForWriting(const std::string& path, std::string* error) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = SystemMessage(GetLastError());
    return nullptr;
  }
  std::FILE* file = FromHandle(handle, _O_WRONLY | _O_BINARY, "wb");
  if (file == nullptr) *error = "cannot open it for writing";
  return file;
}

// Without the copy flag a move to another volume fails instead of turning into a copy.
bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  *error = SystemMessage(GetLastError());
  return false;
}

bool RemoveFile(const std::string& path) {
  return DeleteFileA(path.c_str()) != 0;
}

int CurrentProcessId() {
  return static_cast<int>(GetCurrentProcessId());
}

bool ProcessIsAlive(int pid) {
  if (pid <= 0) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // Only an invalid parameter means there is no such process; a refused one exists and counts as
  // alive.
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  // An ended process can still be opened while someone holds a handle to it, so the exit code
  // decides.
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

std::string TemporaryFolder() {
  char path[MAX_PATH + 1] = "";
  const DWORD n = GetTempPathA(sizeof path, path);
  // A result beyond the buffer is the size needed, so it falls back to the current folder like a
  // failure.
  std::string folder = n > 0 && n < sizeof path ? std::string(path, n) : std::string(".");
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\:");
  if (slash == std::string::npos) return ".";
  // Here the separator is part of the folder: "/clip.avi" gives "/" and "D:clip.avi" gives "D:".
  if (slash == 0 || path[slash] == ':') return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int RemoveStaleLeftovers(const std::string& folder, const std::string& prefix) {
  WIN32_FIND_DATAA found;
  const std::string base = folder + "\\";
  HANDLE search = FindFirstFileA((base + prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  // Names are gathered first and deleted after the search is closed, so deletions cannot disturb
  // the listing.
  std::vector<std::pair<std::string, bool>> stale;
  do {
    const int pid = LeftoverProcessId(found.cFileName, prefix);
    // Skips names that yield no process id, this process's own leftovers and those of live
    // processes.
    if (pid == 0 || pid == CurrentProcessId() || ProcessIsAlive(pid)) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    stale.emplace_back(found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  int removed = 0;
  for (const auto& [name, is_folder] : stale) {
    const std::string path = base + name;
    if (!is_folder) {
      removed += DeleteFileA(path.c_str()) ? 1 : 0;
      continue;
    }
    // Counts a folder only when it is gone entirely.
    removed += RemoveTree(path, 3) ? 1 : 0;
  }
  return removed;
}
