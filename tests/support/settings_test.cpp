// SPDX-License-Identifier: BSD-2-Clause
#include "support/settings.h"

#include <gtest/gtest.h>

#include "tests/platform/profile_test_folder.h"

namespace {

// Exercises ReadSetting and WriteSetting on real ini files in a ProfileTestFolder. This list
// drives the loops, and its order is also the order in which the keys are first written.
const Setting* const kAllSettings[] = {&kCompressAsYuy2, &kRgbOutput, &kLog, &kMotion, &kEnsure};

TEST(Settings, MissingFilesGiveTheDefaults) {
  ProfileTestFolder folder;
  for (const Setting* setting : kAllSettings) {
    // Asking with two different defaults rules out a fixed answer that happens to equal one of
    // them.
    EXPECT_EQ(ReadSetting(*setting, 0), 0) << setting->key;
    EXPECT_EQ(ReadSetting(*setting, 1), 1) << setting->key;
  }
}

TEST(Settings, EachSettingLivesInItsFileAndSection) {
  ProfileTestFolder folder;
  // The five values all differ, so a key looked up in the wrong place cannot pass by chance.
  folder.Put("ovidrax.ini", "[general]\ncompress_as_yuy2=1\n[debug]\nrgboutput=2\nlog=3\n");
  folder.Put("predictor.ini", "[debug]\nmotion=5\nensure=4\n");
  EXPECT_EQ(ReadSetting(kCompressAsYuy2, 0), 1);
  EXPECT_EQ(ReadSetting(kRgbOutput, 0), 2);
  EXPECT_EQ(ReadSetting(kLog, 0), 3);
  EXPECT_EQ(ReadSetting(kMotion, 0), 5);
  EXPECT_EQ(ReadSetting(kEnsure, 0), 4);
}

TEST(Settings, WrittenValuesReadBackAndDeletionRestoresTheDefault) {
  ProfileTestFolder folder;
  for (const Setting* setting : kAllSettings) WriteSetting(*setting, "1");
  for (const Setting* setting : kAllSettings)
    EXPECT_EQ(ReadSetting(*setting, 0), 1) << setting->key;
  WriteSetting(kMotion, "0");
  // The default is 1, so a 0 can only come from the file.
  EXPECT_EQ(ReadSetting(kMotion, 1), 0);
  // A null value deletes the key; 7 was never written, so reading it back proves the default is
  // used.
  WriteSetting(kRgbOutput, nullptr);
  EXPECT_EQ(ReadSetting(kRgbOutput, 7), 7);
  // Only the rgboutput line is gone; its section stays for log.
  EXPECT_EQ(folder.Get("ovidrax.ini"), "[general]\ncompress_as_yuy2=1\n[debug]\nlog=1\n");
  EXPECT_EQ(folder.Get("predictor.ini"), "[debug]\nmotion=0\nensure=1\n");
}

}  // namespace
