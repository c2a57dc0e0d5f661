// SPDX-License-Identifier: BSD-2-Clause
// DriverProc as the video compression manager calls it: linked into the test, and as the export
// of the loadable module libovidrax.so, opened as a host opens it.
#include "driver/driver_proc.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/frame_encoder.h"
#include "driver_test_support.h"

namespace {

using DriverEntry = LRESULT (*)(DWORD_PTR, HDRVR, UINT, LPARAM, LPARAM);

// The module's own DriverProc, looked up by name; the module stays loaded for the whole run.
DriverEntry SharedObjectEntry() {
  // The static runs dlopen once, on the first call. RTLD_NOW makes an unresolved symbol fail here
  // rather than at some later message, and RTLD_LOCAL keeps the module's symbols out of the
  // lookups of the test program.
  static void* const module = dlopen(OVIDRAX_SHARED_OBJECT, RTLD_NOW | RTLD_LOCAL);
  // A failed load and a missing export both come back as null, which SetUp turns into a failed
  // assertion carrying the loader's text.
  return module == nullptr ? nullptr : reinterpret_cast<DriverEntry>(dlsym(module, "DriverProc"));
}

// SetUp chooses this before each test body and Send calls through it, so Send must not be used
// outside the fixture.
DriverEntry entry = nullptr;

// Every test runs against both entries: the same messages give the same answers.
class Driver : public ProfileTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    entry = GetParam() ? SharedObjectEntry() : &DriverProc;
    ASSERT_NE(entry, nullptr) << dlerror();
  }
};

LRESULT Send(DWORD_PTR id, UINT message, LPARAM a = 0, LPARAM b = 0) {
  return entry(id, nullptr, message, a, b);
}

// Message parameters are pointer-sized integers, so records and headers travel as their addresses
// and must outlive the call.
template <typename T>
LPARAM P(T* p) {
  return reinterpret_cast<LPARAM>(p);
}

ICOPEN VideoOpen(DWORD type = ICTYPE_VIDEO) {
  ICOPEN open{};
  open.dwSize = sizeof open;
  open.fccType = type;
  open.fccHandler = kFourccOvrx;
  // A marker value: it tells an error field the driver left alone from one it set to ICERR_OK.
  open.dwError = 12345;
  return open;
}

}  // namespace

TEST_P(Driver, FixedAnswers) {
  // Id 0 names no instance, so these answers must not depend on an open one.
  for (UINT m :
       {DRV_LOAD, DRV_ENABLE, DRV_DISABLE, DRV_FREE, DRV_QUERYCONFIGURE, DRV_INSTALL, DRV_REMOVE}) {
    EXPECT_EQ(Send(0, m), 1) << m;
  }
  EXPECT_EQ(Send(0, ICM_GETSTATE, P(this), 100), 0);
  EXPECT_EQ(Send(0, ICM_SETSTATE, 0, 0), 0);
  // In place of a parent window, -1 only asks whether there is a dialog, so the test opens no
  // window.
  EXPECT_EQ(Send(0, ICM_CONFIGURE, -1), ICERR_OK);
  EXPECT_EQ(Send(0, ICM_ABOUT, -1), ICERR_OK);
  EXPECT_EQ(Send(0, ICM_DECOMPRESS_GET_PALETTE), ICERR_BADFORMAT);
  DWORD quality = 0;
  EXPECT_EQ(Send(0, ICM_GETDEFAULTQUALITY, P(&quality)), ICERR_OK);
  EXPECT_EQ(quality, 7500u);
  EXPECT_EQ(Send(0, ICM_GETDEFAULTQUALITY, 0), ICERR_UNSUPPORTED);
  // Unknown codes from DRV_USER upward are refused as unsupported; only those below it, such as
  // 0x0800 further down, reach the default procedure.
  EXPECT_EQ(Send(0, ICM_GETSTATE + 3), ICERR_UNSUPPORTED);
  EXPECT_EQ(Send(0, DRV_USER + 0x123), ICERR_UNSUPPORTED);
  // Unlisted driver messages go to the default procedure (which answers 0 for this one).
  EXPECT_EQ(Send(0, 0x0800), DefDriverProc(0, nullptr, 0x0800, 0, 0));
}

TEST_P(Driver, OpenOnlyForVideoCompressors) {
  ICOPEN audio = VideoOpen(mmioFOURCC('a', 'u', 'd', 'c'));
  EXPECT_EQ(Send(0, DRV_OPEN, 0, P(&audio)), 0);
  EXPECT_EQ(audio.dwError, 12345);

  ICOPEN video = VideoOpen();
  // The value returned by DRV_OPEN is the id that the later messages carry as their first
  // argument; 0 means refused.
  const LRESULT id = Send(0, DRV_OPEN, 0, P(&video));
  ASSERT_NE(id, 0);
  EXPECT_EQ(video.dwError, ICERR_OK);
  EXPECT_EQ(Send(static_cast<DWORD_PTR>(id), ICM_COMPRESS_END), ICERR_OK);  // a live instance
  const LRESULT plain = Send(0, DRV_OPEN, 0, 0);                            // as for configuration
  ASSERT_NE(plain, 0);
  EXPECT_NE(plain, id);

  EXPECT_EQ(Send(static_cast<DWORD_PTR>(id), DRV_CLOSE), 1);
  EXPECT_EQ(Send(static_cast<DWORD_PTR>(plain), DRV_CLOSE), 1);
  // Closed ids, like the first instance's id that arrives with DRV_DISABLE and DRV_FREE, are
  // never followed.
  EXPECT_EQ(Send(static_cast<DWORD_PTR>(id), DRV_DISABLE), 1);
  EXPECT_EQ(Send(static_cast<DWORD_PTR>(id), DRV_FREE), 1);
  EXPECT_EQ(Send(static_cast<DWORD_PTR>(id), DRV_CLOSE), 1);
  // The same message succeeded on this id while it was open, so the close alone makes the
  // difference.
  EXPECT_EQ(Send(static_cast<DWORD_PTR>(id), ICM_COMPRESS_END), ICERR_BADHANDLE);
  EXPECT_EQ(Send(0, ICM_DECOMPRESS, 0), ICERR_BADHANDLE);
}

TEST_P(Driver, GetInfo) {
  // Without a buffer the answer is the size needed: six 4-byte fields, then 16, 128 and 128
  // two-byte characters, 24 + 544 = 568.
  EXPECT_EQ(Send(0, ICM_GETINFO, 0, 0), 568);
  ICINFO info;
  // The fill pattern shows which fields the driver wrote. One byte too few, 567, must leave the
  // record untouched, so dwSize still reads as the pattern.
  std::memset(&info, 0x5A, sizeof info);
  EXPECT_EQ(Send(0, ICM_GETINFO, P(&info), 567), 0);
  EXPECT_EQ(info.dwSize, 0x5A5A5A5Au);
  EXPECT_EQ(Send(0, ICM_GETINFO, P(&info), 568), 568);
  EXPECT_EQ(info.dwSize, 568u);
  EXPECT_EQ(info.fccType, ICTYPE_VIDEO);
  EXPECT_EQ(info.fccHandler, kFourccOvrx);
  EXPECT_EQ(info.dwFlags, 0u);
  EXPECT_EQ(info.dwVersion, 0x00010003u);
  EXPECT_EQ(info.dwVersionICM, 0x0104u);
  EXPECT_EQ(std::u16string(info.szName), u"ovidrax");
  EXPECT_EQ(std::u16string(info.szDescription), u"ovidrax v1.3.1");
  EXPECT_EQ(info.szDriver[0], 0x5A5A);  // left to the manager
}

// Hosts build their stream from dwFlags: a stream not announced temporal has every frame flagged
// a key frame, so delta frames must be announced whenever the settings would make them, read at
// the call (no reopen), and they never need the host's previous picture.
TEST_P(Driver, GetInfoAnnouncesDeltaFramesWhenTheSettingsMakeThem) {
  struct Case {
    const char* motion;  // null: absent
    const char* ensure;
    DWORD flags;
  };
  constexpr DWORD kTemporal = VIDCF_TEMPORAL | VIDCF_FASTTEMPORALC | VIDCF_FASTTEMPORALD;
  const Case cases[] = {
      {nullptr, nullptr, 0},     {"0", "0", 0},         {"1", "0", kTemporal},
      {"5", nullptr, kTemporal}, {"0", "1", kTemporal}, {"1", "1", kTemporal},
  };
  // One instance stays open over all cases, so a changed answer can only come from settings read
  // again at each query.
  const LRESULT id = Send(0, DRV_OPEN, 0, 0);
  ASSERT_NE(id, 0);
  for (const Case& c : cases) {
    WriteSetting(kMotion, c.motion);
    WriteSetting(kEnsure, c.ensure);
    ICINFO info{};
    ASSERT_EQ(Send(static_cast<DWORD_PTR>(id), ICM_GETINFO, P(&info), sizeof info), 568);
    EXPECT_EQ(info.dwFlags, c.flags) << (c.motion ? c.motion : "-") << (c.ensure ? c.ensure : "-");
  }
  EXPECT_EQ(Send(static_cast<DWORD_PTR>(id), DRV_CLOSE), 1);
}

TEST_P(Driver, CompressAndDecompressThroughMessages) {
  WriteSetting(kMotion, "1");
  const LRESULT id = Send(0, DRV_OPEN, 0, 0);
  ASSERT_NE(id, 0);
  const auto driver = static_cast<DWORD_PTR>(id);
  BITMAPINFOHEADER in = Yuy2Header(16, 8);
  BITMAPINFOHEADER out{};
  ASSERT_EQ(Send(driver, ICM_COMPRESS_QUERY, P(&in), 0), ICERR_OK);
  // With no output header the answer is the header's size in bytes, 40; with one, the same message
  // fills it and returns a status instead.
  ASSERT_EQ(Send(driver, ICM_COMPRESS_GET_FORMAT, P(&in), 0), 40);
  ASSERT_EQ(Send(driver, ICM_COMPRESS_GET_FORMAT, P(&in), P(&out)), ICERR_OK);
  // The coded size is not known in advance, so each output buffer below gets the worst case for 16
  // * 8 * 2 = 256 picture bytes.
  const LRESULT size = Send(driver, ICM_COMPRESS_GET_SIZE, P(&in), P(&out));
  ASSERT_EQ(size, static_cast<LRESULT>(WorstCaseCodedSize(16 * 8 * 2)));
  ASSERT_EQ(Send(driver, ICM_COMPRESS_BEGIN, P(&in), P(&out)), ICERR_OK);

  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<DWORD> flags;
  for (int t = 0; t < 3; ++t) {
    std::vector<std::uint8_t> picture = MovingPicture(16 * 8 * 2, t);
    std::vector<std::uint8_t> coded(static_cast<std::size_t>(size));
    DWORD frame_flags = 0;
    ICCOMPRESS c{};
    c.lpbiOutput = &out;
    c.lpOutput = coded.data();
    c.lpbiInput = &in;
    c.lpInput = picture.data();
    c.lpdwFlags = &frame_flags;
    // This is the current picture, not the previous one. A delta taken against it would be all
    // zero and frame 1 would play back as frame 0, so the comparison below proves the driver keeps
    // its own previous picture.
    c.lpPrev = picture.data();
    ASSERT_EQ(Send(driver, ICM_COMPRESS, P(&c), sizeof c), ICERR_OK);
    // The driver reports each frame's coded length in the output header; the rest of the
    // worst-case buffer is cut off.
    coded.resize(out.biSizeImage);
    frames.push_back(coded);
    flags.push_back(frame_flags);
  }
  EXPECT_EQ(flags, (std::vector<DWORD>{AVIIF_KEYFRAME, 0, 0}));
  ASSERT_EQ(Send(driver, ICM_COMPRESS_END), ICERR_OK);

  BITMAPINFOHEADER played{};
  ASSERT_EQ(Send(driver, ICM_DECOMPRESS_GET_FORMAT, P(&out), P(&played)), ICERR_OK);
  ASSERT_EQ(Send(driver, ICM_DECOMPRESS_QUERY, P(&out), P(&played)), ICERR_OK);
  ASSERT_EQ(Send(driver, ICM_DECOMPRESS_BEGIN, P(&out), P(&played)), ICERR_OK);
  // Frames are played in coding order, since frames 1 and 2 are deltas and build on the picture
  // before them.
  for (int t = 0; t < 3; ++t) {
    // A new zeroed buffer for each frame: the decoder cannot find the previous picture in the
    // host's output.
    std::vector<std::uint8_t> picture(16 * 8 * 2);
    // The shared header still holds the length of the last coded frame, so each frame gets a copy
    // with its own.
    BITMAPINFOHEADER coded_header = out;
    coded_header.biSizeImage = static_cast<DWORD>(frames[t].size());
    ICDECOMPRESS d{};
    d.dwFlags = flags[t] == AVIIF_KEYFRAME ? 0 : ICDECOMPRESS_NOTKEYFRAME;
    d.lpbiInput = &coded_header;
    d.lpInput = frames[t].data();
    d.lpbiOutput = &played;
    d.lpOutput = picture.data();
    ASSERT_EQ(Send(driver, ICM_DECOMPRESS, P(&d), sizeof d), ICERR_OK);
    // The coding is lossless: the picture, made again from the same t and seed, must match in
    // every byte.
    EXPECT_EQ(picture, MovingPicture(16 * 8 * 2, t));
  }
  EXPECT_EQ(Send(driver, ICM_DECOMPRESS_END), ICERR_OK);
  // Null records never crash the driver.
  EXPECT_NE(Send(driver, ICM_COMPRESS, 0), ICERR_OK);
  EXPECT_NE(Send(driver, ICM_DECOMPRESS, 0), ICERR_OK);
  EXPECT_EQ(Send(driver, ICM_COMPRESS_QUERY, 0, 0), ICERR_BADFORMAT);
  EXPECT_EQ(Send(driver, ICM_DECOMPRESS_GET_FORMAT, 0, 0), ICERR_BADFORMAT);
  // A size query has no separate status, so an error shows as a negative number where a size would
  // be.
  EXPECT_LT(Send(driver, ICM_COMPRESS_GET_SIZE, 0, 0), 0);
  EXPECT_EQ(Send(driver, ICM_COMPRESS_BEGIN, 0, 0), ICERR_BADFORMAT);
  EXPECT_EQ(Send(driver, ICM_DECOMPRESS_BEGIN, 0, 0), ICERR_BADFORMAT);
  EXPECT_EQ(Send(driver, DRV_CLOSE), 1);
}

INSTANTIATE_TEST_SUITE_P(Entries, Driver, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& entry) {
                           return entry.param ? "SharedObject" : "Linked";
                         });

TEST(SharedObject, ExportsDriverProcAlone) {
  const std::string command = "nm -D --defined-only " + std::string(OVIDRAX_SHARED_OBJECT);
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> exported;
  char line[512];
  // A line counts only when sscanf fills both the type and the name. That test must come first,
  // because strchr would also match a type left at 0 with the end of its list.
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    // "address type name": functions and data are what a host could reach.
    char type = 0;
    char name[400] = {};
    if (std::sscanf(line, "%*s %c %399s", &type, name) == 2 && std::strchr("TtDdBbRrVWi", type))
      exported.push_back(name);
  }
  // popen succeeds as long as a shell starts, so a missing or failing nm shows only in the exit
  // status.
  ASSERT_EQ(pclose(pipe), 0) << command;
  // Comparing the whole list catches an extra export as well as a missing or C++-mangled
  // DriverProc.
  EXPECT_EQ(exported, std::vector<std::string>{"DriverProc"});
}
