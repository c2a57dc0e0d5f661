// SPDX-License-Identifier: BSD-2-Clause
// The configuration dialog and the About box, run through the dialog stand-in with a scripted
// user and a temporary profile folder.
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ovidrax_version.h"
#include "platform/linux/dialog_standin.h"
#include "platform/linux/install_folder_testing.h"
#include "platform/linux/shell_testing.h"
#include "support/settings.h"
#include "tests/platform/profile_test_folder.h"
#include "ui/project_links.h"
#include "ui/resource_ids.h"

namespace {

constexpr int kAbsent = -7;  // a default no written value can take

std::vector<std::string> opened_urls;

bool RecordUrl(const char* url) {
  opened_urls.emplace_back(url);
  return true;
}

struct DialogTest : testing::Test {
  ProfileTestFolder profile;
  ShellOpenHook previous_hook = nullptr;
  void SetUp() override {
    opened_urls.clear();
    previous_hook = SetShellOpenHookForTesting(RecordUrl);
  }
  void TearDown() override {
    SetShellOpenHookForTesting(previous_hook);
    SetDialogScriptForTesting({});
    SetInstallFolderForTesting({});
  }
  // A folder as the setup program leaves it: the documentation page in it (unless `with_page`
  // is false). Returns the page's full name.
  std::string Install(bool with_page = true) const {
    const std::filesystem::path folder = profile.root / "Program Files" / "ovidrax";
    std::filesystem::create_directories(folder);
    if (with_page) std::ofstream(folder / kDocumentationPage) << "<html></html>\n";
    SetInstallFolderForTesting(folder.string());
    return (folder / kDocumentationPage).string();
  }
};

// The configuration dialog with a user who clicks the given boxes and then presses a button
// (or closes the dialog when finish is 0).
void RunConfig(const std::vector<int>& clicks, int finish) {
  SetDialogScriptForTesting([clicks, finish](HWND dialog) {
    for (int id : clicks) ClickDialogButton(dialog, id);
    if (finish != 0) {
      ClickDialogButton(dialog, finish);
    } else {
      CloseDialog(dialog);
    }
  });
  EXPECT_EQ(ConfigDialog(nullptr), 0);
}

struct InitialCase {
  const char* name;
  const char* ovidrax_ini;
  const char* predictor_ini;
  // Expected states of 1002, 1003, 1004, 1007, 1008.
  std::vector<UINT> states;
};

TEST_F(DialogTest, CheckBoxesStartFromTheProfile) {
  const std::vector<InitialCase> cases = {
      {"no files", nullptr, nullptr, {0, 0, 0, 0, 0}},
      {"all on",
       "[general]\ncompress_as_yuy2=1\n[debug]\nrgboutput=1\nlog=1\n",
       "[debug]\nmotion=1\nensure=1\n",
       {1, 1, 1, 1, 1}},
      // Any non-zero value counts; a key in the wrong file or section counts for nothing.
      {"mixed",
       "[debug]\ncompress_as_yuy2=1\nrgboutput=0\nlog=5\n",
       "[debug]\nmotion=0\nensure=-1\n",
       {0, 0, 1, 0, 1}},
      {"motion file only", nullptr, "[debug]\nmotion=2\n", {0, 0, 0, 1, 0}},
  };
  const int ids[] = {IDC_COMPRESS_AS_YUY2, IDC_RGB_OUTPUT, IDC_LOG, IDC_MOTION, IDC_ENSURE};
  for (const InitialCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileTestFolder folder;
    if (c.ovidrax_ini != nullptr) folder.Put("ovidrax.ini", c.ovidrax_ini);
    if (c.predictor_ini != nullptr) folder.Put("predictor.ini", c.predictor_ini);
    std::vector<UINT> seen;
    SetDialogScriptForTesting([&](HWND dialog) {
      EXPECT_EQ(DialogTemplateId(dialog), IDD_CONFIG);
      for (int id : ids) seen.push_back(IsDlgButtonChecked(dialog, id));
      ClickDialogButton(dialog, IDCANCEL);
    });
    ConfigDialog(nullptr);
    EXPECT_EQ(seen, c.states);
  }
}

struct OkCase {
  const char* name;
  const char* ovidrax_ini;
  std::vector<int> clicks;
  // Values read back for compress_as_yuy2, rgboutput, log, motion, ensure (kAbsent: no key).
  std::vector<int> values;
};

TEST_F(DialogTest, OkWritesEveryBox) {
  const std::vector<OkCase> cases = {
      {"nothing clicked", nullptr, {}, {0, kAbsent, 0, 0, 0}},
      {"ensure only", nullptr, {IDC_ENSURE}, {0, kAbsent, 0, 0, 1}},
      {"every box",
       nullptr,
       {IDC_COMPRESS_AS_YUY2, IDC_RGB_OUTPUT, IDC_LOG, IDC_MOTION, IDC_ENSURE},
       {1, 1, 1, 1, 1}},
      // Unchecking rgboutput removes the key rather than writing 0.
      {"rgboutput unchecked",
       "[debug]\nrgboutput=1\nlog=1\n",
       {IDC_RGB_OUTPUT},
       {0, kAbsent, 1, 0, 0}},
      {"clicked twice", nullptr, {IDC_MOTION, IDC_MOTION}, {0, kAbsent, 0, 0, 0}},
  };
  for (const OkCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileTestFolder folder;
    if (c.ovidrax_ini != nullptr) folder.Put("ovidrax.ini", c.ovidrax_ini);
    RunConfig(c.clicks, IDOK);
    const std::vector<int> values = {ReadSetting(kCompressAsYuy2, kAbsent),
                                     ReadSetting(kRgbOutput, kAbsent), ReadSetting(kLog, kAbsent),
                                     ReadSetting(kMotion, kAbsent), ReadSetting(kEnsure, kAbsent)};
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(folder.Get("ovidrax.ini").find("rgboutput=0"), std::string::npos);
  }
}

TEST_F(DialogTest, OkWritesInOrder) {
  // Written into empty files, the keys land in the order they were written.
  RunConfig({IDC_LOG, IDC_ENSURE}, IDOK);
  const std::string ovidrax = profile.Get("ovidrax.ini");
  const std::string predictor = profile.Get("predictor.ini");
  const auto general = ovidrax.find("[general]");
  const auto compress = ovidrax.find("compress_as_yuy2=0");
  const auto debug = ovidrax.find("[debug]");
  const auto log = ovidrax.find("log=1");
  ASSERT_NE(general, std::string::npos);
  ASSERT_NE(log, std::string::npos);
  EXPECT_LT(general, compress);
  EXPECT_LT(compress, debug);
  EXPECT_LT(debug, log);
  const auto motion = predictor.find("motion=0");
  const auto ensure = predictor.find("ensure=1");
  ASSERT_NE(motion, std::string::npos);
  ASSERT_NE(ensure, std::string::npos);
  EXPECT_LT(motion, ensure);
}

TEST_F(DialogTest, CancelEscapeAndCloseWriteNothing) {
  const std::string ovidrax = "; kept as written\n[debug]\nrgboutput=1\nlog=5\n";
  const std::string predictor = "[debug]\nmotion=1\n";
  struct Finish {
    const char* name;
    int button;  // 0: the close box
  };
  for (const Finish& finish : {Finish{"cancel", IDCANCEL}, Finish{"close box", 0}}) {
    SCOPED_TRACE(finish.name);
    profile.Put("ovidrax.ini", ovidrax);
    profile.Put("predictor.ini", predictor);
    RunConfig({IDC_RGB_OUTPUT, IDC_LOG, IDC_MOTION, IDC_ENSURE, IDC_COMPRESS_AS_YUY2},
              finish.button);
    EXPECT_EQ(profile.Get("ovidrax.ini"), ovidrax);
    EXPECT_EQ(profile.Get("predictor.ini"), predictor);
  }
  // No script and no terminal: the dialog is dismissed as by Escape, and creates no file.
  ProfileTestFolder empty;
  SetDialogScriptForTesting({});
  EXPECT_EQ(ConfigDialog(nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(empty.Folder() / "ovidrax.ini"));
  EXPECT_FALSE(std::filesystem::exists(empty.Folder() / "predictor.ini"));
}

// Clicks "Visit home page" and "Email author" in both dialogs; the dialog must stay open.
std::vector<std::string> ClickLinks() {
  std::vector<std::string> all;
  for (int template_id : {IDD_CONFIG, IDD_ABOUT}) {
    SCOPED_TRACE(template_id);
    opened_urls.clear();
    bool open_after_links = false;
    SetDialogScriptForTesting([&](HWND dialog) {
      EXPECT_EQ(DialogTemplateId(dialog), template_id);
      ClickDialogButton(dialog, IDC_HOME_PAGE);
      ClickDialogButton(dialog, IDC_EMAIL);
      open_after_links = !DialogEnded(dialog);
      ClickDialogButton(dialog, IDOK);
      EXPECT_TRUE(DialogEnded(dialog));
    });
    template_id == IDD_CONFIG ? ConfigDialog(nullptr) : AboutDialog(nullptr);
    EXPECT_TRUE(open_after_links);
    all.insert(all.end(), opened_urls.begin(), opened_urls.end());
  }
  return all;
}

TEST_F(DialogTest, LinkButtonsOpenTheInstalledPageAndTheMailAddress) {
  const std::string page = Install();
  // The address the build was given, or the page again when it was given none.
  const std::string mail =
      std::string(OVIDRAX_AUTHOR_EMAIL).empty() ? page : "mailto:" OVIDRAX_AUTHOR_EMAIL;
  EXPECT_EQ(ClickLinks(), (std::vector<std::string>{page, mail, page, mail}));
}

TEST_F(DialogTest, LinkButtonsOpenNothingWithoutTheInstalledPage) {
  // Not installed at all, and installed without the page (removed by hand): the home page button
  // opens nothing (and the mail button only an address the build was given); the dialogs stay
  // open.
  std::vector<std::string> mail_only;
  if (!std::string(OVIDRAX_AUTHOR_EMAIL).empty())
    mail_only.assign(2, "mailto:" OVIDRAX_AUTHOR_EMAIL);
  EXPECT_EQ(ClickLinks(), mail_only);
  Install(false);
  EXPECT_EQ(ClickLinks(), mail_only);
}

TEST_F(DialogTest, MailLinkFallsBackToTheHomePage) {
  EXPECT_EQ(MailLink("authors@example.org"), "mailto:authors@example.org");
  EXPECT_EQ(MailLink(""), "");
  const std::string page = Install();
  EXPECT_EQ(MailLink(""), page);
  EXPECT_EQ(MailLink("a@b.c"), "mailto:a@b.c");
}

TEST_F(DialogTest, AboutProcedureComparesOnlyTheCommandsLowWord) {
  const std::string page = Install();
  // A notification code in the high word does not hide the command.
  AboutDialogProc(nullptr, WM_COMMAND, (5u << 16) | IDC_HOME_PAGE, 0);
  // Not a command: nothing happens, whatever the parameter holds.
  AboutDialogProc(nullptr, WM_INITDIALOG, IDC_EMAIL, 0);
  EXPECT_EQ(opened_urls, std::vector<std::string>{page});
}

TEST_F(DialogTest, EscapeClosesTheAboutBox) {
  bool ended = false;
  SetDialogScriptForTesting([&](HWND dialog) {
    CloseDialog(dialog);
    ended = DialogEnded(dialog);
  });
  EXPECT_EQ(AboutDialog(nullptr), 0);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(opened_urls.empty());
}

}  // namespace
