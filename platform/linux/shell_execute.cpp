// SPDX-License-Identifier: BSD-2-Clause
// ShellExecuteA for the things the codec opens: a web or mail link, or a document installed
// beside it. The name goes to xdg-open as its single argument, started with posix_spawnp (no
// shell sees it); only http:, https: and mailto: URLs without control characters or spaces, and
// absolute names of existing regular files without control characters, are opened. Answers as
// the platform does: above 32 on success, an error number of 32 or less on failure.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/linux/shell_testing.h"
#include "platform/platform.h"

extern char** environ;

namespace {

constexpr INT_PTR kLaunched = 42;       // any value above 32 means success
constexpr INT_PTR kFileNotFound = 2;    // the opener could not be started
constexpr INT_PTR kNoAssociation = 31;  // nothing opens this verb or kind of file
constexpr std::size_t kLongestUrl = 4096;

std::atomic<ShellOpenHook> open_hook{nullptr};

HINSTANCE Answer(INT_PTR code) {
  return reinterpret_cast<HINSTANCE>(code);
}

// prefix is lower case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
  }
  return true;
}

bool HasControlCharacter(std::string_view text) {
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

// An absolute name (so never taken for an option) of a regular file that exists.
bool IsOpenableDocument(const char* name) {
  const std::string_view text = name;
  if (text.empty() || text.front() != '/' || text.size() > kLongestUrl) return false;
  if (HasControlCharacter(text)) return false;
  struct stat info {};
  return stat(name, &info) == 0 && S_ISREG(info.st_mode);
}

bool IsOpenableUrl(std::string_view url) {
  if (url.size() > kLongestUrl) return false;
  if (!StartsWithIgnoringCase(url, "http://") && !StartsWithIgnoringCase(url, "https://") &&
      !StartsWithIgnoringCase(url, "mailto:"))
    return false;
  for (const char c : url) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return false;
  }
  return true;
}

bool Launch(const char* url) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(url), nullptr};
  pid_t child = 0;
  const int failed = posix_spawnp(&child, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  // The opener is not waited for, as on the platform; a small thread collects it when it ends.
  // Without a thread the opener still runs, and is collected when this process ends: no
  // exception leaves the driver for it.
  try {
    std::thread([child] {
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
  }
  return true;
}

}  // namespace

ShellOpenHook SetShellOpenHookForTesting(ShellOpenHook hook) {
  return open_hook.exchange(hook);
}

HINSTANCE ShellExecuteA(HWND /*owner*/, LPCSTR verb, LPCSTR file, LPCSTR /*parameters*/,
                        LPCSTR /*directory*/, INT /*show*/) {
  if (verb != nullptr && lstrcmpiA(verb, "open") != 0) return Answer(kNoAssociation);
  if (file == nullptr) return Answer(kFileNotFound);
  if (!IsOpenableUrl(file) && !IsOpenableDocument(file)) return Answer(kNoAssociation);
  const ShellOpenHook hook = open_hook.load();
  const bool opened = hook != nullptr ? hook(file) : Launch(file);
  return Answer(opened ? kLaunched : kFileNotFound);
}
