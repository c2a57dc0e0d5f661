// SPDX-License-Identifier: BSD-2-Clause
#include "support/settings.h"

#include "platform/platform.h"

int ReadSetting(const Setting& setting, int default_value) {
  return static_cast<int>(
      GetPrivateProfileIntA(setting.section, setting.key, default_value, setting.file));
}

void WriteSetting(const Setting& setting, const char* value) {
  // A failed write leaves the old value in place; there is nobody to tell.
  WritePrivateProfileStringA(setting.section, setting.key, value, setting.file);
}
