// SPDX-License-Identifier: BSD-2-Clause
#include "platform/profile_redirect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/file_system.h"
#include "platform/linux/profile_location.h"

namespace {

std::string private_root;        // the temporary XDG_CONFIG_HOME
std::vector<std::string> names;  // the profile files: copied there, or written there later
std::string saved_xdg;           // the variable before, restored at the end
bool had_xdg = false;
bool pointed = false;  // XDG_CONFIG_HOME names the private folder

// Copies from to to byte for byte; a missing from is no copy and no failure.
bool CopyIfPresent(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno == ENOENT || errno == ENOTDIR;
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = out >= 0;
  char chunk[4096];
  while (ok) {
    const ssize_t got = read(in, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t at = 0; ok && at < got;) {
      const ssize_t put = write(out, chunk + at, static_cast<std::size_t>(got - at));
      if (put < 0 && errno == EINTR) continue;
      ok = put > 0;
      at += put > 0 ? put : 0;
    }
  }
  close(in);
  if (out >= 0 && close(out) != 0) ok = false;
  return ok;
}

}  // namespace

RedirectResult RedirectProfile(const std::vector<std::string>& files, std::string* folder,
                               std::string* error) {
  EndProfileRedirect();
  // The codec's own resolution of its folder: what the user's settings are.
  const std::string user = ProfileFolder();
  // The folders of runs that were killed (SIGKILL) are removed first: theirs only.
  RemoveStaleLeftovers(TemporaryFolder(), kPrivateProfilePrefix);
  std::string root = TemporaryFolder() + "/" + kPrivateProfilePrefix +
                     std::to_string(static_cast<long long>(getpid())) + "-XXXXXX";
  if (mkdtemp(root.data()) == nullptr) {
    *error = "cannot create a private settings folder in " + TemporaryFolder();
    return RedirectResult::kFailed;
  }
  private_root = root;
  const std::string profile = private_root + "/ovidrax";
  if (mkdir(profile.c_str(), 0700) != 0) {
    *error = "cannot create " + profile;
    EndProfileRedirect();
    return RedirectResult::kFailed;
  }
  names = files;
  for (const std::string& name : files) {
    if (!user.empty() && !CopyIfPresent(user + "/" + name, profile + "/" + name)) {
      *error = "cannot copy " + user + "/" + name + " into " + profile;
      EndProfileRedirect();
      return RedirectResult::kFailed;
    }
  }
  const char* previous = std::getenv("XDG_CONFIG_HOME");
  had_xdg = previous != nullptr;
  saved_xdg = had_xdg ? previous : "";
  setenv("XDG_CONFIG_HOME", private_root.c_str(), 1);
  pointed = true;
  *folder = profile;
  return RedirectResult::kRedirected;
}

void EndProfileRedirect() {
  // No lock: also called on interruption, from a signal handler.
  if (private_root.empty()) return;
  if (pointed) {
    if (had_xdg)
      setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    pointed = false;
  }
  const std::string profile = private_root + "/ovidrax";
  for (const std::string& name : names) unlink((profile + "/" + name).c_str());
  names.clear();
  rmdir(profile.c_str());
  rmdir(private_root.c_str());
  private_root.clear();
}

bool ProfileFileExists(const char* name) {
  ProfileLocation location;
  struct stat info {};
  return LocateProfile(name, location) && stat(location.Path().c_str(), &info) == 0;
}

void RemoveProfileFile(const char* name) {
  ProfileLocation location;
  if (LocateProfile(name, location)) unlink(location.Path().c_str());
}
