// SPDX-License-Identifier: BSD-2-Clause
// The DLL's load-time entry: agrees to every notification.
//
// The compression manager loads the DLL at an open and unloads it when the last instance closes,
// so a host that opens and closes the codec often loads it many times. The statically linked C++
// runtime allocates an emergency pool for exceptions at every load and frees it only on request:
// without that request each load and unload costs the host some 70 KB.
#ifdef _WIN32
#include <cstddef>  // the runtime's identification macros

#include "platform/platform.h"

#if defined(__GLIBCXX__)
namespace __gnu_cxx {
// NOLINTNEXTLINE(bugprone-reserved-identifier): the C++ runtime's own name
void __freeres() noexcept;  // the runtime's own clean-up of its pools
}  // namespace __gnu_cxx
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID reserved) {
#if defined(__GLIBCXX__)
  // Unloaded while the process goes on (not at its exit, where nothing needs freeing).
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) __gnu_cxx::__freeres();
#else
  (void)reserved;
#endif
  return TRUE;
}
#endif
