// GetModuleHandleExA for pinning the module that holds an address.
#include <dlfcn.h>
#include <link.h>

#include <cstdint>

#include "platform/platform.h"

namespace {

struct Search {
  std::uintptr_t address;
  bool found;
};

// Whether the address lies in a loaded segment of the executable, the first object listed.
bool InExecutable(const void* address) {
  Search search{reinterpret_cast<std::uintptr_t>(address), false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto& s = *static_cast<Search*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
          if (segment.p_type == PT_LOAD && s.address >= start &&
              s.address < start + segment.p_memsz) {
            s.found = true;
          }
        }
        return 1;  // the executable alone
      },
      &search);
  return search.found;
}

}  // namespace

BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* module) {
  if (module != nullptr) *module = nullptr;
  constexpr DWORD kPinByAddress =
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN;
  if (flags != kPinByAddress || name == nullptr) return FALSE;
  // The executable is never unloaded.
  if (InExecutable(name)) return TRUE;
  Dl_info info{};
  if (dladdr(name, &info) == 0 || info.dli_fname == nullptr) return FALSE;
  // Already loaded: RTLD_NOLOAD only takes a reference, RTLD_NODELETE keeps it mapped for good.
  void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  if (handle == nullptr) return FALSE;
  if (module != nullptr) *module = static_cast<HMODULE>(handle);
  return TRUE;
}
