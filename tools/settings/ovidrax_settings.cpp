// SPDX-License-Identifier: BSD-2-Clause
// "ovidrax settings": the codec's configuration dialog, opened as a capture or editing program
// opens it, through the compression manager (ICOpen, then ICConfigure). The setup program puts it
// in the Start menu. The 32-bit build serves every Windows: the settings it edits hold for both
// codecs.
#include <windows.h>
// windows.h first.
#include <vfw.h>

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*command_line*/,
                   int /*show*/) {
  HIC codec = ICOpen(ICTYPE_VIDEO, mmioFOURCC('O', 'V', 'R', 'X'), ICMODE_QUERY);
  if (codec == nullptr) {
    MessageBoxA(nullptr,
                "The ovidrax codec is not installed (no vidc.OVRX for this program's width): "
                "run ovidrax-setup.exe again.",
                "ovidrax settings", MB_ICONSTOP | MB_OK);
    return 1;
  }
  ICConfigure(codec, nullptr);
  ICClose(codec);
  return 0;
}
