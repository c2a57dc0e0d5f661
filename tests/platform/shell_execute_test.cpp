// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/shell_testing.h"
#include "platform/platform.h"

namespace {

// Checks which targets ShellExecuteA accepts and what then reaches the opener. The
// ShellExecuteTest cases install RecordOpen as the hook, so a launch only adds to the opened list
// and reports hook_answer. The ShellLaunchTest cases clear the hook with ScopedHookOff and let a
// script named xdg-open, looked up through PATH, write down what it was given. As in the Windows
// API, an answer above 32 means success. Hook and environment are process-wide, so the fixtures
// put them back in TearDown.
std::vector<std::string> opened;
bool hook_answer = true;

bool RecordOpen(const char* url) {
  opened.emplace_back(url);
  return hook_answer;
}

// The member initializer clears the hook and keeps the one it replaced; the destructor puts that
// one back even when the test returns early.
struct ScopedHookOff {
  ShellOpenHook previous = SetShellOpenHookForTesting(nullptr);
  ~ScopedHookOff() { SetShellOpenHookForTesting(previous); }
};

// HINSTANCE is a pointer type, so it has to become an integer before it can be compared with 32.
INT_PTR Answer(HINSTANCE result) {
  return reinterpret_cast<INT_PTR>(result);
}

struct ShellExecuteTest : testing::Test {
  ShellOpenHook previous = nullptr;
  void SetUp() override {
    // Both globals outlive a test, so links or a false answer from an earlier one would otherwise
    // carry over.
    opened.clear();
    hook_answer = true;
    previous = SetShellOpenHookForTesting(RecordOpen);
  }
  void TearDown() override { SetShellOpenHookForTesting(previous); }
};

TEST_F(ShellExecuteTest, OpensWebAndMailLinks) {
  const std::vector<std::string> urls = {"http://example.org/a?b=c", "HTTPS://example.org/",
                                         "mailto:someone@example.org"};
  for (const std::string& url : urls) {
    EXPECT_GT(Answer(ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOW)), 32)
        << url;
  }
  // A null verb is accepted like "open".
  EXPECT_GT(Answer(ShellExecuteA(nullptr, nullptr, "https://x.org", nullptr, nullptr, SW_SHOW)),
            32);
  // The comparison covers order and spelling: the upper-case HTTPS is recognised but handed on as
  // written.
  EXPECT_EQ(opened, (std::vector<std::string>{"http://example.org/a?b=c", "HTTPS://example.org/",
                                              "mailto:someone@example.org", "https://x.org"}));
}

TEST_F(ShellExecuteTest, RefusesEverythingElseWithoutLaunching) {
  // Near misses matter here: "httpx" merely begins like a known scheme, "http:/" has one slash too
  // few and a control character, and the last entry is 8 + 5000 = 5008 characters long, otherwise
  // made of plain letters.
  const std::vector<std::string> refused = {
      "",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "/usr/bin/xterm",
      "--help",
      "http:/\x01",
      "https://example.org/a b",
      "https://example.org/\n--x",
      "httpx://example.org",
      "https://" + std::string(5000, 'a'),
  };
  for (const std::string& url : refused) {
    EXPECT_LE(Answer(ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOW)), 32)
        << url;
  }
  EXPECT_LE(Answer(ShellExecuteA(nullptr, "open", nullptr, nullptr, nullptr, SW_SHOW)), 32);
  EXPECT_LE(Answer(ShellExecuteA(nullptr, "print", "https://x.org", nullptr, nullptr, SW_SHOW)),
            32);
  // The answers alone would not reveal a launch that took place and was then reported as a
  // failure.
  EXPECT_TRUE(opened.empty());
}

TEST_F(ShellExecuteTest, OpensExistingDocumentsByTheirFullName) {
  std::string pattern = (std::filesystem::temp_directory_path() / "ovidrax-XXXXXX").string();
  const std::filesystem::path folder = mkdtemp(pattern.data());
  // The space in the folder name is deliberate: a document path may contain one, while a URL with
  // a space is refused.
  const std::filesystem::path page = folder / "Program Files" / "ovidrax.html";
  std::filesystem::create_directories(page.parent_path());
  std::ofstream(page) << "<html></html>\n";
  EXPECT_GT(Answer(ShellExecuteA(nullptr, nullptr, page.c_str(), nullptr, nullptr, SW_SHOW)), 32);
  // Refused: a missing file, a folder, a relative name, a control character in the name of a
  // file that is there.
  const std::filesystem::path odd = folder / "odd\x01name.html";
  std::ofstream(odd) << "<html></html>\n";
  const std::vector<std::string> refused = {(folder / "missing.html").string(),
                                            page.parent_path().string(), "ovidrax.html",
                                            odd.string()};
  for (const std::string& name : refused)
    EXPECT_LE(Answer(ShellExecuteA(nullptr, nullptr, name.c_str(), nullptr, nullptr, SW_SHOW)), 32)
        << name;
  std::filesystem::remove_all(folder);
  // One entry for five calls: the four refused names never got as far as the hook.
  EXPECT_EQ(opened, std::vector<std::string>{page.string()});
}

TEST_F(ShellExecuteTest, FailedLaunchIsReportedAsFailure) {
  // The link itself is valid, so the failure can come only from the hook; the single recorded
  // entry shows that the launch was tried, and tried once.
  hook_answer = false;
  EXPECT_LE(Answer(ShellExecuteA(nullptr, "open", "https://x.org", nullptr, nullptr, SW_SHOW)), 32);
  EXPECT_EQ(opened.size(), 1u);
}

// The real launch path, with a stand-in xdg-open on PATH that records its first argument.
struct ShellLaunchTest : testing::Test {
  std::filesystem::path folder;
  std::string saved_path;
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ovidrax-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    saved_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // Only this folder: a missing opener must not be found elsewhere.
    setenv("PATH", folder.c_str(), 1);
    // The script learns where to write from this variable, which it inherits through the
    // environment.
    setenv("OVIDRAX_OPENED", (folder / "opened").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    unsetenv("OVIDRAX_OPENED");
    std::filesystem::remove_all(folder);
  }
  void InstallOpener() const {
    const std::filesystem::path opener = folder / "xdg-open";
    // Records the first argument and the argument count, as in "url|1". The text goes to a .part
    // file that is then renamed, so Opened never sees a half-written result. mv needs its full
    // path because PATH holds only the test folder.
    std::ofstream(opener) << "#!/bin/sh\n"
                             "printf '%s|%s' \"$1\" \"$#\" > \"$OVIDRAX_OPENED.part\"\n"
                             "/bin/mv \"$OVIDRAX_OPENED.part\" \"$OVIDRAX_OPENED\"\n";
    // A newly written file has no execute permission, and without it the script could not be
    // launched.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  }
  // Waits for the opener to finish; an empty string when it never does.
  std::string Opened() const {
    // Polls for up to 1000 x 10 ms, about ten seconds, since the opener may still be running when
    // ShellExecuteA returns.
    for (int i = 0; i < 1000 && !std::filesystem::exists(folder / "opened"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(folder / "opened");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(ShellLaunchTest, PassesTheUrlAsOneArgumentWithoutAShell) {
  InstallOpener();
  // Shell syntax in a URL must arrive as text, not run.
  const std::string url = "https://example.org/$(touch${IFS}pwned);`touch${IFS}pwned`&x=|y";
  const ScopedHookOff no_hook;
  EXPECT_GT(Answer(ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOW)), 32);
  // The "|1" is the script's argument count: the URL arrived whole and nothing was passed after
  // it.
  EXPECT_EQ(Opened(), url + "|1");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
}

TEST_F(ShellLaunchTest, MissingOpenerIsAFailure) {
  // InstallOpener is not called, so PATH leads to an empty folder and the failure has to show in
  // the answer itself.
  const ScopedHookOff no_hook;
  EXPECT_LE(Answer(ShellExecuteA(nullptr, "open", "https://x.org", nullptr, nullptr, SW_SHOW)), 32);
}

}  // namespace
