// SPDX-License-Identifier: BSD-2-Clause
// The codec's profile files in the Windows folder of the Wine prefix, written and read through
// the platform's own private-profile calls (the files the codec itself reads).
#pragma once

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

inline std::string WindowsFile(const char* name) {
  char folder[MAX_PATH];
  const UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
  return std::string(folder, length) + "\\" + name;
}

// Both files removed: every setting at its default.
inline void ClearProfiles() {
  DeleteFileA(WindowsFile("ovidrax.ini").c_str());
  DeleteFileA(WindowsFile("predictor.ini").c_str());
}

inline void SetProfile(const char* file, const char* section, const char* key, const char* value) {
  WritePrivateProfileStringA(section, key, value, file);
}

inline int GetProfile(const char* file, const char* section, const char* key, int absent) {
  return static_cast<int>(GetPrivateProfileIntA(section, key, absent, file));
}

// The file's bytes; empty when it does not exist.
inline std::string ProfileText(const char* file) {
  std::ifstream in(WindowsFile(file), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void PutProfileText(const char* file, const std::string& text) {
  std::ofstream(WindowsFile(file), std::ios::binary | std::ios::trunc) << text;
}

inline void SetMotion(bool motion, bool ensure) {
  SetProfile("predictor.ini", "debug", "motion", motion ? "1" : "0");
  SetProfile("predictor.ini", "debug", "ensure", ensure ? "1" : "0");
}
