// SPDX-License-Identifier: BSD-2-Clause
#include "platform/module_pin.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdint>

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

bool PinThisModule() {
  const void* address = reinterpret_cast<const void*>(&PinThisModule);
  // The executable is never unloaded.
  if (InExecutable(address)) return true;
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return false;
  // Already loaded: RTLD_NOLOAD only takes a reference, RTLD_NODELETE keeps it mapped for good.
  return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}
