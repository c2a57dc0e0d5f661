// SPDX-License-Identifier: BSD-2-Clause
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/platform/profile_test_folder.h"

namespace {

// Checks how integers are read from INI files and how writes edit those files, with a fresh
// ProfileTestFolder for each test or table row. Put and Get exchange the file's whole text, so a
// test can choose its line ends and compare the complete result, while Read asks for one integer
// from test.ini. The read tests settle how numbers and names match, the location tests which paths
// are accepted, and the write tests what an edit changes, keeps or refuses.
constexpr char kIni[] = "test.ini";

// No value stored in these tests reads as -7, so that result marks the fallback. It comes back as
// a large unsigned number, which is why callers cast to int before comparing with it.
UINT Read(const char* section, const char* key, INT fallback = -7) {
  return GetPrivateProfileIntA(section, key, fallback, kIni);
}

TEST(ProfileRead, ValuesReadAsLeadingDecimalIntegers) {
  ProfileTestFolder folder;
  struct Case {
    const char* value;
    int expected;
  };
  // Without a digit after the optional sign the fallback is given, not 0, as for "abc", "" and
  // "-". "0x10" reads as 0 because the number stops at the x, and numbers outside the range of int
  // are clamped to its nearest end.
  const std::vector<Case> cases = {
      {"5", 5},
      {"5abc", 5},
      {"  42  ", 42},
      {"-3", -3},
      {"+8", 8},
      {"007", 7},
      {"abc", -7},
      {"", -7},
      {"-", -7},
      {"x5", -7},
      {"0x10", 0},
      {"1 2", 1},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  for (const Case& c : cases) {
    folder.Put(kIni, std::string("[s]\nk=") + c.value + "\n");
    EXPECT_EQ(static_cast<int>(Read("s", "k")), c.expected) << "value \"" << c.value << "\"";
  }
}

TEST(ProfileRead, NamesCaseInsensitiveTrimmedFirstMatchWins) {
  ProfileTestFolder folder;
  // The name motion stands here with four different values besides 3 or in a comment, so a wrong
  // match shows in the result: 8 from the comment line, 4 from the repeated key, 5 from the other
  // section.
  folder.Put(kIni,
             "top=9\n"
             "; motion=8 in a comment\n"
             "[Debug]\n"
             "  Motion  =  3\n"
             "motion=4\n"
             "#ensure=1\n"
             "stray line\n"
             "[ other ]\n"
             "motion=5\n"
             "[DEBUG]\n"
             "ensure=6\n"
             "log=1\r\n");
  EXPECT_EQ(Read("debug", "MOTION"), 3u);  // first key of the first section of that name
  EXPECT_EQ(Read(" debug ", " motion "), 3u);
  EXPECT_EQ(static_cast<int>(Read("debug", "ensure")), -7);  // only in a later [DEBUG]
  EXPECT_EQ(Read("other", "motion"), 5u);
  EXPECT_EQ(static_cast<int>(Read("debug", "top")), -7);  // before any section
  EXPECT_EQ(static_cast<int>(Read("debug", "stray line")), -7);
}

TEST(ProfileRead, MissingFileSectionOrKeyGivesDefault) {
  ProfileTestFolder folder;
  // Nothing has been put in the folder yet, so this read meets a missing file. A different default
  // in each call shows that the caller's own value is passed back.
  EXPECT_EQ(Read("s", "k", 11), 11u);
  folder.Put(kIni, "[s]\nk=1\n");
  EXPECT_EQ(Read("t", "k", 12), 12u);
  EXPECT_EQ(Read("s", "j", 13), 13u);
  EXPECT_EQ(Read(nullptr, "k", 14), 14u);
  EXPECT_EQ(Read("s", nullptr, 15), 15u);
}

TEST(ProfileLocation, BareNamesStayInTheFolderFullPathsAreUsedAsIs) {
  ProfileTestFolder folder;
  folder.Put(kIni, "[s]\nk=1\n");
  // Names that could reach outside the folder, or depend on the working directory, are refused.
  const std::string through_dots = std::string("../ovidrax/") + kIni;
  // Each name is tried for reading and for writing. The stored k is 1, so a read that did reach
  // the file would not give 77.
  for (const char* name : {through_dots.c_str(), "ovidrax/test.ini", "..", ".", "", "a\\b.ini",
                           ".test.ini", "test\n.ini"}) {
    EXPECT_EQ(GetPrivateProfileIntA("s", "k", 77, name), 77u) << name;
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "2", name)) << name;
  }
  EXPECT_EQ(GetPrivateProfileIntA("s", "k", 77, nullptr), 77u);
  // Being a full path is not enough: one with a .. step in it is refused as well.
  const std::string sneaky = (folder.Folder() / ".." / "ovidrax" / kIni).string();
  EXPECT_EQ(GetPrivateProfileIntA("s", "k", 77, sneaky.c_str()), 77u);

  // A full path names the file itself; its folder is not made for it.
  const std::string full = (folder.Folder() / kIni).string();
  EXPECT_EQ(GetPrivateProfileIntA("s", "k", 77, full.c_str()), 1u);
  EXPECT_TRUE(WritePrivateProfileStringA("s", "j", "2", full.c_str()));
  // The k=1 still in place also shows that none of the refused writes above changed this file.
  EXPECT_EQ(folder.Get(kIni), "[s]\nk=1\nj=2\n");
  const std::string elsewhere = (folder.root / "missing" / kIni).string();
  EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "2", elsewhere.c_str()));
  EXPECT_FALSE(std::filesystem::exists(folder.root / "missing"));
}

TEST(ProfileLocation, FallsBackToHomeConfigAndIgnoresRelativeConfigHome) {
  ProfileTestFolder folder;
  const char* old_home = std::getenv("HOME");
  // Copied before HOME is changed, because the pointer from getenv may no longer hold the old
  // value after setenv.
  const std::string saved_home = old_home != nullptr ? old_home : "";
  setenv("HOME", folder.root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "4", kIni));
  EXPECT_TRUE(std::filesystem::exists(folder.root / ".config" / "ovidrax" / kIni));
  EXPECT_FALSE(std::filesystem::exists("relative"));
  unsetenv("XDG_CONFIG_HOME");
  // With the variable unset, the read finds the 4 written while it was relative, so both cases
  // lead to the same file under HOME.
  EXPECT_EQ(Read("s", "k"), 4u);
  if (old_home != nullptr) {
    setenv("HOME", saved_home.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

TEST(ProfileWrite, CreatesPrivateFolderAndFileOnFirstWrite) {
  ProfileTestFolder folder;
  ASSERT_FALSE(std::filesystem::exists(folder.Folder()));
  ASSERT_TRUE(WritePrivateProfileStringA("debug", "motion", "1", kIni));
  EXPECT_EQ(folder.Get(kIni), "[debug]\nmotion=1\n");
  struct stat info {};
  ASSERT_EQ(stat(folder.Folder().c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: 0700 gives the owner full access
  // and everyone else none.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(Read("debug", "motion"), 1u);
}

// Each edit is applied to the same starting file; every other byte must stay as it was.
TEST(ProfileWrite, EditsKeepEveryOtherLineInOrder) {
  const std::string original =
      "; settings\n"
      "[general]\n"
      "compress_as_yuy2 = 0\n"
      "\n"
      "[debug]\n"
      "; the log\n"
      "log=1\n"
      "rgboutput=1\n"
      "log=7\n"
      "\n"
      "[other]\n"
      "x=y";  // no final newline
  struct Case {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
    std::string expected;
  };
  // A replaced line takes the caller's spelling, Log for log, and only the first occurrence
  // changes, so log=7 stays; deleting removes both. A new key goes before the blank line that
  // closes its section. The unterminated x=y gains a newline when something is added after it, but
  // stays unterminated through the other edits.
  const std::vector<Case> cases = {
      {"replace in place", "DEBUG", "Log", "0",
       "; settings\n[general]\ncompress_as_yuy2 = 0\n\n[debug]\n; the log\nLog=0\nrgboutput=1\n"
       "log=7\n\n[other]\nx=y"},
      {"new key after the section's last line", "general", "fresh", "1",
       "; settings\n[general]\ncompress_as_yuy2 = 0\nfresh=1\n\n[debug]\n; the log\nlog=1\n"
       "rgboutput=1\nlog=7\n\n[other]\nx=y"},
      {"new key in the unterminated last section", "other", "z", "2",
       "; settings\n[general]\ncompress_as_yuy2 = 0\n\n[debug]\n; the log\nlog=1\nrgboutput=1\n"
       "log=7\n\n[other]\nx=y\nz=2\n"},
      {"new section at the end", "new", "k", "1",
       "; settings\n[general]\ncompress_as_yuy2 = 0\n\n[debug]\n; the log\nlog=1\nrgboutput=1\n"
       "log=7\n\n[other]\nx=y\n[new]\nk=1\n"},
      {"delete a key, every occurrence in its section", "debug", "log", nullptr,
       "; settings\n[general]\ncompress_as_yuy2 = 0\n\n[debug]\n; the log\nrgboutput=1\n\n"
       "[other]\nx=y"},
      {"delete a section", "debug", nullptr, nullptr,
       "; settings\n[general]\ncompress_as_yuy2 = 0\n\n[other]\nx=y"},
  };
  for (const Case& c : cases) {
    ProfileTestFolder folder;
    folder.Put(kIni, original);
    EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, kIni)) << c.what;
    EXPECT_EQ(folder.Get(kIni), c.expected) << c.what;
  }
}

TEST(ProfileWrite, DeletedKeyReadsAsDefaultAgain) {
  ProfileTestFolder folder;
  ASSERT_TRUE(WritePrivateProfileStringA("debug", "rgboutput", "1", kIni));
  ASSERT_TRUE(WritePrivateProfileStringA("debug", "log", "1", kIni));
  ASSERT_EQ(Read("debug", "rgboutput"), 1u);
  ASSERT_TRUE(WritePrivateProfileStringA("debug", "rgboutput", nullptr, kIni));
  EXPECT_EQ(static_cast<int>(Read("debug", "rgboutput")), -7);
  EXPECT_EQ(Read("debug", "log"), 1u);
  // Only the line of the deleted key goes; the section header and its other key stay.
  EXPECT_EQ(folder.Get(kIni), "[debug]\nlog=1\n");
}

TEST(ProfileWrite, KeepsWindowsLineEndingsAndFileMode) {
  ProfileTestFolder folder;
  folder.Put(kIni, "[a]\r\nk=1\r\n");
  // Both writes below must keep this mode, so a write that swaps in a new file has to carry the
  // old permissions over.
  std::filesystem::permissions(folder.Folder() / kIni, std::filesystem::perms(0640));
  ASSERT_TRUE(WritePrivateProfileStringA("a", "j", "2", kIni));
  ASSERT_TRUE(WritePrivateProfileStringA("b", "k", "3", kIni));
  EXPECT_EQ(folder.Get(kIni), "[a]\r\nk=1\r\nj=2\r\n[b]\r\nk=3\r\n");
  EXPECT_EQ(Read("a", "k"), 1u);
  EXPECT_EQ(std::filesystem::status(folder.Folder() / kIni).permissions(),
            std::filesystem::perms(0640));
}

// Writing a value that is already there changes nothing, whatever the file's line ends; new
// lines end as the file's do, a lone CR included.
TEST(ProfileWrite, SecondIdenticalWriteLeavesTheFileAsItIs) {
  struct Case {
    std::string original;
    std::string after_first;
  };
  // Rows four and five already hold 1, so their spacing, the capital K and the missing final
  // newline all survive. In the last row the header ends in LF but the key's line in CRLF:
  // replacing 0 by 1 keeps that line's own ending.
  const std::vector<Case> cases = {
      {"a\r", "a\r[s]\rk=1\r"},
      {"a\r\n", "a\r\n[s]\r\nk=1\r\n"},
      {"a", "a\n[s]\nk=1\n"},
      {"[s]\rk = 1\r", "[s]\rk = 1\r"},
      {"[s]\r\nK=1 \nx=2", "[s]\r\nK=1 \nx=2"},
      {"[s]\nk=0\r\n", "[s]\nk=1\r\n"},
  };
  for (const Case& c : cases) {
    ProfileTestFolder folder;
    folder.Put(kIni, c.original);
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "1", kIni));
    EXPECT_EQ(folder.Get(kIni), c.after_first) << c.original;
    EXPECT_EQ(Read("s", "k"), 1u) << c.original;
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "1", kIni));
    EXPECT_EQ(folder.Get(kIni), c.after_first) << c.original;
  }
}

TEST(ProfileWrite, LeavesNoTemporaryFileBehind) {
  ProfileTestFolder folder;
  ASSERT_TRUE(WritePrivateProfileStringA("s", "a", "1", kIni));
  ASSERT_TRUE(WritePrivateProfileStringA("s", "a", "2", kIni));
  ASSERT_TRUE(WritePrivateProfileStringA("s", "a", nullptr, kIni));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Folder()))
    names.push_back(entry.path().filename().string());
  // Comparing the exact list also shows that test.ini itself remains after its only key has been
  // deleted.
  EXPECT_EQ(names, std::vector<std::string>{kIni});
}

TEST(ProfileWrite, DeletingFromMissingFileCreatesNothing) {
  ProfileTestFolder folder;
  // Deleting what is not there counts as success, for a single key and for a whole section.
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k", nullptr, kIni));
  EXPECT_TRUE(WritePrivateProfileStringA("s", nullptr, nullptr, kIni));
  EXPECT_FALSE(std::filesystem::exists(folder.Folder() / kIni));
}

TEST(ProfileWrite, RefusesEntriesThatWouldBreakTheFile) {
  ProfileTestFolder folder;
  folder.Put(kIni, "[s]\nk=1\n");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Written as they are, these would read back as something else: "s]" would close the header
  // early, "a=b" would move part of the key into the value, ";c" would become a comment, and a
  // line break would start a new line, such as a second header [t].
  const std::vector<Case> cases = {
      {nullptr, "k", "1"}, {"", "k", "1"},       {"s]", "k", "1"},  {"s\n[t", "k", "1"},
      {"s", "", "1"},      {"s", "a=b", "1"},    {"s", "[t]", "1"}, {"s", ";c", "1"},
      {"s", "k\nj", "1"},  {"s", "k", "1\n[t]"}, {"s", "k", "1\r"},
  };
  for (const Case& c : cases) {
    // Only the section is null in any row, so only it needs a substitute before being streamed; a
    // row with a null key or value would need the same.
    EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, kIni))
        << (c.section ? c.section : "(null)") << " / " << c.key << " / " << c.value;
  }
  EXPECT_EQ(folder.Get(kIni), "[s]\nk=1\n");
}

TEST(ProfileWrite, RefusesToReplaceSomethingThatIsNotAFile) {
  ProfileTestFolder folder;
  // Puts a directory where the file should be, making the parent folder on the way. Reading must
  // then give the default, and writing must fail and leave the directory standing.
  std::filesystem::create_directories(folder.Folder() / kIni);
  EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "1", kIni));
  EXPECT_EQ(Read("s", "k", 3), 3u);
  EXPECT_TRUE(std::filesystem::is_directory(folder.Folder() / kIni));
}

}  // namespace
