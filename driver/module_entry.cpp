// The DLL's load-time entry: keeps the module handle, from which the dialogs load their
// templates, and agrees to every notification.
#ifdef _WIN32
#include "platform/platform.h"
#include "support/module_handle.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) SetModuleInstance(instance);
  return TRUE;
}
#endif
