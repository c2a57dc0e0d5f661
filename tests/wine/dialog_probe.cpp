// SPDX-License-Identifier: BSD-2-Clause
// The configuration dialog and the About box as the platform shows them, opened through the
// compression manager (ICConfigure, ICAbout) and worked by a second thread as a user would:
// controls checked by id, text, kind and position, boxes clicked, OK, Cancel, Escape and the
// close box pressed, the profile files read back afterwards.
//
// With a folder argument (a Windows path) each dialog also waits for a screenshot: the probe
// writes <folder>\<name>.ready holding the dialog's screen rectangle "left top right bottom",
// and goes on once <folder>\<name>.done exists (dialogs_display_wine_test.sh takes the shots).
//
//   dialog_probe.exe --press CAPTION ID...
// works a dialog that another program shows instead: waits for the window CAPTION and clicks its
// controls ID... in turn; exits 0 when the window and every control were there.
#include <windows.h>
// windows.h first.
#include <vfw.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/wine/wine_check.h"
#include "tests/wine/wine_clips.h"
#include "tests/wine/wine_codec.h"
#include "tests/wine/wine_profile.h"

namespace {

std::string shot_folder;

struct ExpectedControl {
  int id;  // -1: a static text without id
  const char* window_class;
  const char* text;
  int x, y, width, height;
  DWORD kind;  // the low style bits: BS_* for buttons, SS_* for statics
  bool tab_stop;
  bool group;
};

constexpr DWORD kAutoCheckBox = BS_AUTOCHECKBOX;
constexpr DWORD kPushButton = BS_PUSHBUTTON;
constexpr DWORD kDefaultButton = BS_DEFPUSHBUTTON;
constexpr DWORD kLeftText = SS_LEFT;
constexpr DWORD kCentredText = SS_CENTER;

const ExpectedControl kConfigControls[] = {
    {1003, "Button", "&Always suggest RGB format for output", 7, 63, 143, 10, kAutoCheckBox, true,
     false},
    {1002, "Button", "Store RGB as &YUY2", 156, 63, 82, 10, kAutoCheckBox, true, false},
    {1004, "Button", "Enable console-window logging (useful for debugging)", 7, 102, 191, 10,
     kAutoCheckBox, true, false},
    {1001, "Button", "Email author", 7, 116, 50, 14, kPushButton, true, false},
    {1000, "Button", "Visit home page", 59, 116, 58, 14, kPushButton, true, false},
    {1, "Button", "OK", 135, 116, 50, 14, kDefaultButton, true, false},
    {2, "Button", "Cancel", 188, 116, 50, 14, kPushButton, true, false},
    {-1, "Static",
     "If ovidrax doesn't seem to work in a specific application, enabling this option will "
     "often help.  Please inform me of all such problems, even if this option seems to fix them.",
     7, 74, 231, 24, kLeftText, false, true},
    {1007, "Button", "Enable Motion", 7, 7, 61, 10, kAutoCheckBox, true, false},
    {-1, "Static", "This option enables the interframe compression method.", 7, 18, 231, 13,
     kLeftText, false, true},
    {1008, "Button", "Ensure Motion", 7, 30, 61, 10, kAutoCheckBox, true, false},
    {-1, "Static",
     "This option ensures that the motion compression only works if the compression ration is "
     "better.",
     7, 41, 231, 19, kLeftText, false, true},
};

const ExpectedControl kAboutControls[] = {
    {1, "Button", "OK", 131, 34, 29, 14, kDefaultButton, true, false},
    {-1, "Static", nullptr, 7, 7, 153, 25, kCentredText, false, true},
    {1001, "Button", "Email author", 7, 34, 50, 14, kPushButton, true, false},
    {1000, "Button", "Visit home page", 59, 34, 58, 14, kPushButton, true, false},
};

HWND WaitForDialog(const char* caption) {
  for (int i = 0; i < 300; ++i) {
    HWND dialog = FindWindowA("#32770", caption);
    if (dialog != nullptr && IsWindowVisible(dialog)) return dialog;
    Sleep(50);
  }
  return nullptr;
}

// The pixel rectangle of a control at x, y of width x height dialog units. The platform maps the
// position and the size each on their own (so the right edge is not the mapped x + width).
RECT DialogUnits(HWND dialog, int x, int y, int width, int height) {
  RECT position{x, y, width, height};
  MapDialogRect(dialog, &position);
  return {position.left, position.top, position.left + position.right,
          position.top + position.bottom};
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string WindowText(HWND window) {
  char text[512] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

void CheckTemplate(HWND dialog, const char* caption, int width, int height,
                   const ExpectedControl* controls, std::size_t count) {
  WINE_CHECK(WindowText(dialog) == caption);
  const LONG style = GetWindowLongA(dialog, GWL_STYLE);
  WINE_CHECK((style & WS_POPUP) != 0);
  WINE_CHECK((style & WS_CAPTION) == WS_CAPTION);
  WINE_CHECK((style & WS_SYSMENU) != 0);
  WINE_CHECK((style & DS_MODALFRAME) != 0);
  RECT client{};
  GetClientRect(dialog, &client);
  WINE_CHECK(SameRect(client, DialogUnits(dialog, 0, 0, width, height)));
  RECT frame{};
  GetWindowRect(dialog, &frame);
  WINE_CHECK_EQ(frame.left, 0);
  WINE_CHECK_EQ(frame.top, 0);

  LOGFONTA font{};
  auto* const handle = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  WINE_CHECK(handle != nullptr && GetObjectA(handle, sizeof font, &font) != 0);
  WINE_CHECK(std::strcmp(font.lfFaceName, "MS Sans Serif") == 0);
  HDC screen = GetDC(nullptr);
  WINE_CHECK_EQ(font.lfHeight, -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72));
  ReleaseDC(nullptr, screen);

  // Children in template order, which is also the tab order.
  std::size_t i = 0;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT), ++i) {
    if (!WINE_CHECK(i < count)) break;
    const ExpectedControl& e = controls[i];
    WINE_CHECK_EQ(GetDlgCtrlID(child), static_cast<WORD>(e.id));
    char window_class[64] = {};
    GetClassNameA(child, window_class, sizeof window_class);
    WINE_CHECK(lstrcmpiA(window_class, e.window_class) == 0);
    if (e.text != nullptr && !WINE_CHECK(WindowText(child) == e.text))
      std::printf("  control %zu reads \"%s\"\n", i, WindowText(child).c_str());
    const LONG child_style = GetWindowLongA(child, GWL_STYLE);
    WINE_CHECK_EQ(child_style & 0x0f, e.kind);
    WINE_CHECK_EQ((child_style & WS_TABSTOP) != 0, e.tab_stop);
    WINE_CHECK_EQ((child_style & WS_GROUP) != 0, e.group);
    RECT place{};
    GetWindowRect(child, &place);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&place), 2);
    if (!WINE_CHECK(SameRect(place, DialogUnits(dialog, e.x, e.y, e.width, e.height))))
      std::printf("  control %zu is at %ld,%ld-%ld,%ld\n", i, place.left, place.top, place.right,
                  place.bottom);
  }
  WINE_CHECK_EQ(i, count);
}

void Screenshot(HWND dialog, const char* name) {
  if (shot_folder.empty()) return;
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Sleep(300);  // lets the X server draw what the dialog painted
  RECT r{};
  GetWindowRect(dialog, &r);
  const std::string base = shot_folder + "\\" + name;
  std::ofstream(base + ".ready") << r.left << ' ' << r.top << ' ' << r.right << ' ' << r.bottom
                                 << '\n';
  for (int i = 0; i < 600; ++i) {
    if (GetFileAttributesA((base + ".done").c_str()) != INVALID_FILE_ATTRIBUTES) return;
    Sleep(50);
  }
  WINE_CHECK(!"the screenshot was not taken");
}

void Click(HWND dialog, int id) {
  SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

UINT Checked(HWND dialog, int id) {
  return IsDlgButtonChecked(dialog, id);
}

std::vector<UINT> BoxStates(HWND dialog) {
  std::vector<UINT> states;
  for (int id : {1002, 1003, 1004, 1007, 1008}) states.push_back(Checked(dialog, id));
  return states;
}

// How a host asks for a dialog: ICAbout, ICConfigure, or the driver message DRV_CONFIGURE that
// the system's driver settings send (answered 1 instead of ICERR_OK).
enum class Opener { kAbout, kConfigure, kDriverConfigure };

// Opens a dialog of the codec on this thread while `user` works it from another.
template <typename User>
void WithDialog(Opener opener, const char* caption, User user) {
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_QUERY);
  if (!WINE_CHECK(codec != nullptr)) return;
  bool found = false;
  std::thread worker([&] {
    HWND dialog = WaitForDialog(caption);
    found = dialog != nullptr;
    if (!found) return;
    user(dialog);
  });
  HWND parent = GetDesktopWindow();
  LRESULT result = 0;
  switch (opener) {
    case Opener::kAbout:
      result = ICAbout(codec, parent);
      break;
    case Opener::kConfigure:
      result = ICConfigure(codec, parent);
      break;
    case Opener::kDriverConfigure:
      result = ICSendMessage(codec, DRV_CONFIGURE, reinterpret_cast<DWORD_PTR>(parent), 0);
      break;
  }
  worker.join();
  WINE_CHECK(found);
  WINE_CHECK_EQ(result, opener == Opener::kDriverConfigure ? 1 : ICERR_OK);
  ICClose(codec);
}

constexpr const char* kConfigCaption = "ovidrax configuration dialog";
constexpr const char* kAboutCaption = "ovidrax v1.3.1";
constexpr int kAbsent = -7;

void ConfigOk() {
  ClearProfiles();
  SetProfile("ovidrax.ini", "debug", "rgboutput", "1");
  SetProfile("predictor.ini", "debug", "motion", "1");
  WithDialog(Opener::kConfigure, kConfigCaption, [](HWND dialog) {
    CheckTemplate(dialog, kConfigCaption, 245, 138, kConfigControls, std::size(kConfigControls));
    WINE_CHECK(BoxStates(dialog) == (std::vector<UINT>{0, 1, 0, 1, 0}));
    Screenshot(dialog, "config-dialog");
    // Motion off, ensure on, RGB output off, YUY2 announcement on.
    for (int id : {1007, 1008, 1003, 1002}) Click(dialog, id);
    WINE_CHECK(BoxStates(dialog) == (std::vector<UINT>{1, 0, 0, 0, 1}));
    Click(dialog, IDOK);
  });
  WINE_CHECK_EQ(GetProfile("ovidrax.ini", "general", "compress_as_yuy2", kAbsent), 1);
  WINE_CHECK_EQ(GetProfile("ovidrax.ini", "debug", "rgboutput", kAbsent), kAbsent);
  WINE_CHECK_EQ(GetProfile("ovidrax.ini", "debug", "log", kAbsent), 0);
  WINE_CHECK_EQ(GetProfile("predictor.ini", "debug", "motion", kAbsent), 0);
  WINE_CHECK_EQ(GetProfile("predictor.ini", "debug", "ensure", kAbsent), 1);

  // "Ensure Motion" alone still codes delta frames at the next sequence.
  HIC codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
  if (!WINE_CHECK(codec != nullptr)) return;
  std::vector<std::vector<std::uint8_t>> clip;
  for (int f = 0; f < 4; ++f) clip.push_back(Yuy2ClipFrame(f));
  const std::vector<CodedFrame> coded =
      CompressFrames(codec, PictureHeader(kClipWidth, kClipHeight, 16, kYuy2), clip, nullptr);
  WINE_CHECK(coded.size() == clip.size() && coded[0].key && !coded[1].key);
  ICClose(codec);
  // And the RGB24 announcement follows the new compress_as_yuy2 at once.
  codec = ICOpen(ICTYPE_VIDEO, kOvrx, ICMODE_COMPRESS);
  BITMAPINFOHEADER rgb = PictureHeader(kClipWidth, kClipHeight, 24, BI_RGB);
  BITMAPINFOHEADER out{};
  WINE_CHECK_EQ(ICCompressGetFormat(codec, &rgb, &out), ICERR_OK);
  WINE_CHECK_EQ(out.biBitCount, 16);
  ICClose(codec);
}

void ConfigDismissed(const char* how, Opener opener = Opener::kConfigure) {
  const std::string ovidrax = "; left alone\r\n[debug]\r\nrgboutput=1\r\nlog=0\r\n";
  const std::string predictor = "[debug]\r\nmotion=5\r\n";
  ClearProfiles();
  PutProfileText("ovidrax.ini", ovidrax);
  PutProfileText("predictor.ini", predictor);
  WithDialog(opener, kConfigCaption, [how](HWND dialog) {
    WINE_CHECK(BoxStates(dialog) == (std::vector<UINT>{0, 1, 0, 1, 0}));
    for (int id : {1002, 1003, 1004, 1007, 1008}) Click(dialog, id);
    if (std::strcmp(how, "cancel") == 0) {
      Click(dialog, IDCANCEL);
    } else if (std::strcmp(how, "escape") == 0) {
      PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    } else {
      PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
  });
  WINE_CHECK(ProfileText("ovidrax.ini") == ovidrax);
  WINE_CHECK(ProfileText("predictor.ini") == predictor);
}

void About(bool escape) {
  ClearProfiles();
  WithDialog(Opener::kAbout, kAboutCaption, [escape](HWND dialog) {
    CheckTemplate(dialog, kAboutCaption, 167, 55, kAboutControls, std::size(kAboutControls));
    HWND credits = GetWindow(GetDlgItem(dialog, IDOK), GW_HWNDNEXT);
    const std::string text = WindowText(credits);
    WINE_CHECK(text.rfind("ovidrax v1.3.1,\n", 0) == 0);
    int lines = 1;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    WINE_CHECK_EQ(lines, 3);
    WINE_CHECK((GetWindowLongA(credits, GWL_STYLE) & SS_NOPREFIX) != 0);
    if (escape) {
      Screenshot(dialog, "about-dialog");
      PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    } else {
      Click(dialog, IDOK);
    }
  });
  WINE_CHECK(ProfileText("ovidrax.ini").empty());
}

}  // namespace

int Press(const char* caption, char** ids, int count) {
  HWND dialog = WaitForDialog(caption);
  if (dialog == nullptr) {
    std::printf("no window \"%s\"\n", caption);
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    const long id = std::strtol(ids[i], &end, 10);
    HWND control =
        end != ids[i] && *end == '\0' ? GetDlgItem(dialog, static_cast<int>(id)) : nullptr;
    if (control == nullptr) {
      std::printf("\"%s\" has no control %s\n", caption, ids[i]);
      return 1;
    }
    // Posted, so that the last click (one that closes the dialog) needs no answer; the dialog
    // handles them in order.
    PostMessageA(control, BM_CLICK, 0, 0);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--press") == 0) return Press(argv[2], argv + 3, argc - 3);
  if (argc > 1) shot_folder = argv[1];
  RunCase("configuration dialog: template, states, OK writes", ConfigOk);
  RunCase("configuration dialog: Cancel writes nothing", [] { ConfigDismissed("cancel"); });
  RunCase("configuration dialog: Escape writes nothing", [] { ConfigDismissed("escape"); });
  RunCase("configuration dialog: close box writes nothing", [] { ConfigDismissed("close"); });
  RunCase("configuration dialog from DRV_CONFIGURE: Cancel writes nothing",
          [] { ConfigDismissed("cancel", Opener::kDriverConfigure); });
  RunCase("About box: template, closed by Escape", [] { About(true); });
  RunCase("About box: closed by OK", [] { About(false); });
  ClearProfiles();
  return WineExitCode();
}
