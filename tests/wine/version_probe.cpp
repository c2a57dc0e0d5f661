// SPDX-License-Identifier: BSD-2-Clause
// Reads the version resource of a file back through the platform (GetFileVersionInfo,
// VerQueryValue) and checks it against the project's version: the fixed file and product
// versions, and the strings of its first translation.
//   version_probe.exe FILE ORIGINAL_NAME [DESCRIPTION]
// DESCRIPTION, when given, is the FileDescription expected (otherwise any non-empty one).
// Exits 0 when every check passed. version_info_wine_test.sh runs it on every file we ship.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ovidrax_version.h"
#include "tests/wine/wine_check.h"

namespace {

// The pointer from VerQueryValue leads into info, so nothing is freed and the text is copied out.
// The length can include the terminator, which would spoil comparisons and is stripped. A missing
// value and an empty one both return an empty string.
std::string Value(const std::vector<char>& info, const std::string& path) {
  void* data = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), path.c_str(), &data, &length) || data == nullptr) return {};
  std::string text(static_cast<const char*>(data), length);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// An empty expected string means that any text will do, but there must be some.
void CheckString(const std::vector<char>& info, const std::string& block, const char* name,
                 const std::string& expected) {
  const std::string actual = Value(info, "\\StringFileInfo\\" + block + "\\" + name);
  std::printf("  %s: %s\n", name, actual.c_str());
  // WINE_CHECK prints only the text of its condition, so the wanted value is printed here.
  if (!expected.empty() && actual != expected)
    std::printf("  expected %s: %s\n", name, expected.c_str());
  WINE_CHECK(expected.empty() ? !actual.empty() : actual == expected);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::printf("usage: version_probe FILE ORIGINAL_NAME [DESCRIPTION]\n");
    return 2;
  }
  const char* file = argv[1];
  RunCase(file, [&] {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &handle);
    if (!WINE_CHECK(size > 0)) return;
    std::vector<char> info(size);
    if (!WINE_CHECK(GetFileVersionInfoA(file, 0, size, info.data()))) return;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!WINE_CHECK(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) &&
                    length >= sizeof *fixed))
      return;
    WINE_CHECK_EQ(fixed->dwSignature, 0xfeef04bd);
    const DWORD high = (OVIDRAX_VERSION_MAJOR << 16) | OVIDRAX_VERSION_MINOR;
    const DWORD low = OVIDRAX_VERSION_PATCH << 16;
    WINE_CHECK_EQ(fixed->dwFileVersionMS, high);
    WINE_CHECK_EQ(fixed->dwFileVersionLS, low);
    WINE_CHECK_EQ(fixed->dwProductVersionMS, high);
    WINE_CHECK_EQ(fixed->dwProductVersionLS, low);

    WORD* translation = nullptr;
    if (!WINE_CHECK(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                                   reinterpret_cast<void**>(&translation), &length) &&
                    length >= 4))
      return;
    char block[9];
    std::snprintf(block, sizeof block, "%04x%04x", translation[0], translation[1]);
    CheckString(info, block, "ProductName", OVIDRAX_NAME);
    CheckString(info, block, "ProductVersion", OVIDRAX_VERSION_STRING);
    CheckString(info, block, "FileVersion", OVIDRAX_VERSION_STRING);
    CheckString(info, block, "CompanyName", OVIDRAX_PUBLISHER);
    CheckString(info, block, "LegalCopyright", OVIDRAX_COPYRIGHT);
    CheckString(info, block, "OriginalFilename", argv[2]);
    CheckString(info, block, "FileDescription", argc == 4 ? argv[3] : "");
  });
  return WineExitCode();
}
