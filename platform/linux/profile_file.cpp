// SPDX-License-Identifier: BSD-2-Clause
// GetPrivateProfileIntA and WritePrivateProfileStringA over profile files. A write
// reads, edits and replaces the whole file under an exclusive lock on the folder, so two writers
// never lose each other's keys, and replaces it by renaming a fully written, synced temporary
// file, so a reader sees either the old file or the new one, never a part.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/profile_location.h"
#include "platform/linux/profile_text.h"
#include "platform/platform.h"

namespace {

// Profile files are a few lines; anything larger is not one of ours and is left alone.
constexpr off_t kMaxProfileBytes = 1 << 20;

enum class ReadResult { kRead, kMissing, kFailed };

ReadResult ReadWholeFile(const std::string& path, std::string& text, mode_t& mode) {
  text.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxProfileBytes) {
    close(fd);
    return ReadResult::kFailed;
  }
  mode = info.st_mode & 07777;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || static_cast<off_t>(text.size()) + got > kMaxProfileBytes) {
      close(fd);
      return ReadResult::kFailed;
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  close(fd);
  return ReadResult::kRead;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// Writes text to a temporary file beside path, syncs it and renames it over path.
bool ReplaceFile(const ProfileLocation& location, std::string_view text, mode_t mode) {
  const std::string path = location.Path();
  std::string temporary = location.folder + "/." + location.name + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = fchmod(fd, mode) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
  const bool closed = close(fd) == 0;
  if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Holds an exclusive lock on the folder while a write reads, edits and replaces a file.
struct FolderLock {
  int fd = -1;
  explicit FolderLock(const std::string& folder)
      : fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~FolderLock() {
    if (fd >= 0) close(fd);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
};

std::optional<std::string_view> Optional(LPCSTR text) {
  if (text == nullptr) return std::nullopt;
  return std::string_view(text);
}

}  // namespace

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT default_value, LPCSTR file) {
  const UINT fallback = static_cast<UINT>(default_value);
  if (section == nullptr || key == nullptr) return fallback;
  ProfileLocation location;
  if (!LocateProfile(file, location)) return fallback;
  const std::string path = location.Path();
  std::string text;
  mode_t mode = 0;
  if (ReadWholeFile(path, text, mode) != ReadResult::kRead) return fallback;
  const std::optional<std::string_view> value = FindProfileValue(text, section, key);
  if (!value) return fallback;
  const std::optional<int> number = ParseProfileInt(*value);
  return number ? static_cast<UINT>(*number) : fallback;
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer,
                               DWORD size, LPCSTR file) {
  if (buffer == nullptr || size == 0) return 0;
  std::string found = default_value != nullptr ? default_value : "";
  ProfileLocation location;
  std::string text;
  mode_t mode = 0;
  if (section != nullptr && key != nullptr && LocateProfile(file, location) &&
      ReadWholeFile(location.Path(), text, mode) == ReadResult::kRead) {
    const std::optional<std::string_view> value = FindProfileValue(text, section, key);
    if (value) found = *value;
  }
  const std::size_t length = std::min<std::size_t>(found.size(), size - 1);
  found.copy(buffer, length);
  buffer[length] = '\0';
  return static_cast<DWORD>(length);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (section == nullptr) return FALSE;
  if (!IsWritableProfileEntry(section, Optional(key), Optional(value))) return FALSE;
  ProfileLocation location;
  if (!LocateProfile(file, location)) return FALSE;
  if (location.in_profile_folder && !EnsureProfileFolder(location.folder)) return FALSE;
  const std::string path = location.Path();
  const FolderLock lock(location.folder);
  if (lock.fd < 0) return FALSE;

  std::string text;
  mode_t mode = 0600;
  const ReadResult read = ReadWholeFile(path, text, mode);
  if (read == ReadResult::kFailed) return FALSE;
  const std::string edited = EditProfileText(text, section, Optional(key), Optional(value));
  // Nothing to change (a deletion from a missing file, or the same value again): no write.
  if (edited == text) return TRUE;
  if (!ReplaceFile(location, edited, mode)) return FALSE;
  fsync(lock.fd);  // the rename itself reaches the disk with the folder
  return TRUE;
}
