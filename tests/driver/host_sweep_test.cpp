// SPDX-License-Identifier: BSD-2-Clause
// A host sweep through DriverProc: for every input class and output kind the codec accepts (RGB24
// coded as RGB and as YUY2), over widths 2..64 and 1916..1928 and heights 1..9 and 1076..1084,
// with inter-frame coding on and off: query, format, size, begin, three frames, end, and
// decompression to every accepted output, exact. Every buffer the codec reads or writes (headers
// included) ends at a guard page, so a byte past the end faults. Sizes outside the codec's range
// are refused at every step.
//
// A sample of the grid runs by default (all small pictures, the large ones at a few sizes);
// OVIDRAX_FULL_SWEEP=1 runs all of it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "codec/colour_conversion.h"
#include "driver/driver_proc.h"
#include "driver/format_class.h"
#include "driver_test_support.h"

namespace {

// size bytes that end where an inaccessible page begins.
class GuardedBuffer {
 public:
  // The size is rounded up to whole pages and one more page is mapped behind it, so the data can
  // end exactly at the boundary. With 4096-byte pages a 40-byte header gets an 8192-byte mapping
  // and starts at offset 4056, and its 41st byte lies in the protected page. Bytes before the data
  // stay accessible, so an underrun inside the first page does not fault.
  explicit GuardedBuffer(std::size_t size) : size_(size) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t body = (size + page - 1) / page * page;
    mapped_ = body + page;
    void* base = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) std::abort();
    base_ = static_cast<std::uint8_t*>(base);
    if (mprotect(base_ + body, page, PROT_NONE) != 0) std::abort();
    // The start address follows from the size, so a buffer of odd length starts at an odd address.
    // A coded frame handed to the decoder can therefore be unaligned.
    data_ = base_ + body - size;
  }
  // One munmap releases the data pages and the guard page together, since both came from a single
  // mapping. Copying is deleted so that two objects never unmap the same range.
  ~GuardedBuffer() { munmap(base_, mapped_); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::vector<std::uint8_t> Bytes() const { return {data_, data_ + size_}; }
  // Copies size_ bytes whatever the vector's length, so the caller must pass at least that many.
  void Fill(const std::vector<std::uint8_t>& bytes) { std::memcpy(data_, bytes.data(), size_); }

 private:
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;
};

// A header of exactly 40 bytes before the guard page.
struct GuardedHeader {
  GuardedBuffer buffer{sizeof(BITMAPINFOHEADER)};
  explicit GuardedHeader(const BITMAPINFOHEADER& h) { std::memcpy(get(), &h, sizeof h); }
  // Gives a writable pointer even from a const GuardedHeader, because only the wrapper is const.
  // RunCase relies on this when the driver fills the compressed header and when it sets
  // biSizeImage for each frame.
  BITMAPINFOHEADER* get() const { return reinterpret_cast<BITMAPINFOHEADER*>(buffer.data()); }
};

// The two pointers travel as the message's LPARAMs. Messages that take a structure and its length
// pass the length as b, cast to a pointer, and DRV_OPEN is sent with id 0 because no instance
// exists yet.
LRESULT Send(DWORD_PTR id, UINT message, const void* a = nullptr, const void* b = nullptr) {
  return DriverProc(id, nullptr, message, reinterpret_cast<LPARAM>(a), reinterpret_cast<LPARAM>(b));
}

struct Case {
  FormatClass input;
  std::int32_t width;
  std::int32_t height;
};

// Gives the exact byte count of an uncompressed picture, which places the guard page right behind
// its last row. The default branch serves the two formats of 2 bytes a pixel, YUY2 and UYVY. The
// width is widened before it is multiplied, so the product is formed in size_t.
std::size_t PictureBytes(FormatClass c, std::int32_t w, std::int32_t h) {
  const auto rows = static_cast<std::size_t>(h);
  switch (c) {
    case FormatClass::Rgb24:
      return Rgb24Stride(w) * rows;
    case FormatClass::Rgb32:
      return static_cast<std::size_t>(w) * 4 * rows;
    default:
      return static_cast<std::size_t>(w) * 2 * rows;
  }
}

// The YUY2 picture the codec codes for an input picture.
std::vector<std::uint8_t> AsYuy2(FormatClass c, const std::vector<std::uint8_t>& picture,
                                 std::int32_t w, std::int32_t h) {
  // One of the four branches below applies for each class the sweep feeds in. RGB input loses
  // information in this conversion, so the decoded result is compared with the converted picture
  // and not with the source.
  std::vector<std::uint8_t> yuy2(static_cast<std::size_t>(w) * 2 * static_cast<std::size_t>(h));
  if (c == FormatClass::Rgb24) Rgb24ToYuy2(picture.data(), yuy2.data(), w, h);
  if (c == FormatClass::Rgb32) Rgb32ToYuy2(picture.data(), yuy2.data(), w, h);
  if (c == FormatClass::Uyvy) UyvyToYuy2(picture.data(), yuy2.data(), yuy2.size());
  if (c == FormatClass::Yuy2) yuy2 = picture;
  return yuy2;
}

// What a decompression to out delivers from the coded YUY2 picture.
std::vector<std::uint8_t> Delivered(FormatClass out, const std::vector<std::uint8_t>& yuy2,
                                    std::int32_t w, std::int32_t h) {
  if (out == FormatClass::Yuy2) return yuy2;
  // The vector starts zeroed, as do the fresh anonymous pages the driver decodes into. Row padding
  // that neither side writes therefore compares equal, while stray bytes written there show up as
  // a difference.
  std::vector<std::uint8_t> rgb(PictureBytes(out, w, h));
  if (out == FormatClass::Rgb24) Yuy2ToRgb24(yuy2.data(), rgb.data(), w, h);
  if (out == FormatClass::Rgb32) Yuy2ToRgb32(yuy2.data(), rgb.data(), w, h);
  return rgb;
}

// The outputs of the compressed format: an RGB24 source coded as YUY2 (compress_as_yuy2) decodes
// to YUY2 as well.
std::vector<FormatClass> OutputsOf(FormatClass input, const BITMAPINFOHEADER& compressed) {
  switch (input) {
    case FormatClass::Rgb24:
      // The input class alone cannot tell how RGB24 was coded, so the bit count of the negotiated
      // header decides: 16 means a YUY2 stream, otherwise the stream holds RGB24.
      if (compressed.biBitCount == 16)
        return {FormatClass::Yuy2, FormatClass::Rgb24, FormatClass::Rgb32};
      return {FormatClass::Rgb24, FormatClass::Rgb32};
    case FormatClass::Rgb32:
      return {FormatClass::Rgb32};
    default:
      return {FormatClass::Yuy2, FormatClass::Rgb24, FormatClass::Rgb32};
  }
}

// The first frame must be a key frame, which leaves two frames that may be coded against earlier
// ones when motion is on.
constexpr int kFrames = 3;

// One case through DriverProc, as a host runs it; failures are reported with the case.
void RunCase(const Case& c, bool motion) {
  SCOPED_TRACE(::testing::Message() << "input class " << static_cast<int>(c.input) << ", "
                                    << c.width << "x" << c.height << ", motion " << motion);
  ICOPEN open{};
  open.dwSize = sizeof open;
  open.fccType = ICTYPE_VIDEO;
  open.fccHandler = kFourccOvrx;
  const auto id = static_cast<DWORD_PTR>(Send(0, DRV_OPEN, nullptr, &open));
  ASSERT_NE(id, 0u);

  const GuardedHeader in(HeaderOfClass(c.input, c.width, c.height));
  ASSERT_EQ(Send(id, ICM_COMPRESS_QUERY, in.get()), ICERR_OK);
  // Without an output header the message returns the number of bytes a format header needs. The
  // same message sent with a header then fills it in.
  ASSERT_EQ(Send(id, ICM_COMPRESS_GET_FORMAT, in.get()), LRESULT{sizeof(BITMAPINFOHEADER)});
  const GuardedHeader compressed(BITMAPINFOHEADER{});
  ASSERT_EQ(Send(id, ICM_COMPRESS_GET_FORMAT, in.get(), compressed.get()), ICERR_OK);
  ASSERT_EQ(Send(id, ICM_COMPRESS_QUERY, in.get(), compressed.get()), ICERR_OK);
  // This bound is asked for once and has to hold for every frame, since each output buffer below
  // is allocated at exactly this size.
  const LRESULT capacity = Send(id, ICM_COMPRESS_GET_SIZE, in.get(), compressed.get());
  ASSERT_GT(capacity, 0);
  ASSERT_EQ(Send(id, ICM_COMPRESS_BEGIN, in.get(), compressed.get()), ICERR_OK);

  const std::size_t picture_bytes = PictureBytes(c.input, c.width, c.height);
  std::vector<std::vector<std::uint8_t>> coded;
  std::vector<bool> keys;
  std::vector<std::vector<std::uint8_t>> expected_yuy2;
  for (int t = 0; t < kFrames; ++t) {
    GuardedBuffer picture(picture_bytes);
    picture.Fill(MovingPicture(picture_bytes, t, static_cast<std::uint32_t>(c.width)));
    GuardedBuffer out(static_cast<std::size_t>(capacity));
    DWORD flags = 0, ckid = 0;
    ICCOMPRESS frame{};
    frame.lpbiOutput = compressed.get();
    frame.lpOutput = out.data();
    frame.lpbiInput = in.get();
    frame.lpInput = picture.data();
    frame.lpckid = &ckid;
    frame.lpdwFlags = &flags;
    frame.lpPrev = t > 0 ? picture.data() : nullptr;
    ASSERT_EQ(Send(id, ICM_COMPRESS, &frame, reinterpret_cast<const void*>(sizeof frame)),
              ICERR_OK);
    // The driver reports the length of the coded frame in the output header. It has to be read
    // before the next frame overwrites it, and the frame's bytes are copied out now because the
    // output buffer lives for one iteration.
    const DWORD size = compressed.get()->biSizeImage;
    ASSERT_GT(size, 0u);
    ASSERT_LE(size, static_cast<DWORD>(capacity));
    coded.emplace_back(out.data(), out.data() + size);
    keys.push_back((flags & AVIIF_KEYFRAME) != 0);
    expected_yuy2.push_back(AsYuy2(c.input, picture.Bytes(), c.width, c.height));
  }
  EXPECT_TRUE(keys[0]);
  // With inter-frame coding off, all three frames have to be flagged as key frames. With it on,
  // nothing is required of frames 1 and 2, as the codec may still choose a key frame.
  if (!motion) {
    EXPECT_EQ(keys, std::vector<bool>(kFrames, true));
  }
  ASSERT_EQ(Send(id, ICM_COMPRESS_END), ICERR_OK);

  // Each output kind replays the whole stream from frame 0 between its own begin and end, so inter
  // frames find the frames they build on. The instance that compressed the frames also decodes
  // them.
  for (FormatClass kind : OutputsOf(c.input, *compressed.get())) {
    SCOPED_TRACE(::testing::Message() << "output class " << static_cast<int>(kind));
    const GuardedHeader out_header(HeaderOfClass(kind, c.width, c.height));
    // A private copy of the compressed header, because biSizeImage is rewritten for every frame
    // below.
    const GuardedHeader stream(*compressed.get());
    ASSERT_EQ(Send(id, ICM_DECOMPRESS_QUERY, stream.get(), out_header.get()), ICERR_OK);
    ASSERT_EQ(Send(id, ICM_DECOMPRESS_BEGIN, stream.get(), out_header.get()), ICERR_OK);
    for (int t = 0; t < kFrames; ++t) {
      // Sized to the coded frame and not to the capacity, so a decoder reading past the end of its
      // data faults.
      GuardedBuffer data(coded[t].size());
      data.Fill(coded[t]);
      stream.get()->biSizeImage = static_cast<DWORD>(coded[t].size());
      GuardedBuffer picture(PictureBytes(kind, c.width, c.height));
      ICDECOMPRESS d{};
      // The key flag returned by the compressor is carried over to the decoder in inverted form,
      // as a host does from its index.
      d.dwFlags = keys[t] ? 0 : ICDECOMPRESS_NOTKEYFRAME;
      d.lpbiInput = stream.get();
      d.lpInput = data.data();
      d.lpbiOutput = out_header.get();
      d.lpOutput = picture.data();
      ASSERT_EQ(Send(id, ICM_DECOMPRESS, &d, reinterpret_cast<const void*>(sizeof d)), ICERR_OK)
          << "frame " << t;
      ASSERT_EQ(picture.Bytes(), Delivered(kind, expected_yuy2[t], c.width, c.height))
          << "frame " << t;
    }
    ASSERT_EQ(Send(id, ICM_DECOMPRESS_END), ICERR_OK);
  }
  Send(id, DRV_CLOSE);
}

bool FullSweep() {
  // Only the exact text 1 turns the full grid on. An unset variable or any other value leaves the
  // sample.
  const char* full = std::getenv("OVIDRAX_FULL_SWEEP");
  return full != nullptr && std::strcmp(full, "1") == 0;
}

// Builds 39 even widths by 18 heights. Only 2x1 falls below 4 pixels, which leaves 701 cases for
// each input class in the full sweep and 381 in the sample: 350 low pictures, 27 tall narrow ones
// and 4 large ones.
std::vector<Case> Grid(FormatClass input) {
  std::vector<std::int32_t> widths, heights;
  for (std::int32_t w = 2; w <= 64; w += 2) widths.push_back(w);
  for (std::int32_t w = 1916; w <= 1928; w += 2) widths.push_back(w);
  for (std::int32_t h = 1; h <= 9; ++h) heights.push_back(h);
  for (std::int32_t h = 1076; h <= 1084; ++h) heights.push_back(h);
  std::vector<Case> cases;
  const bool full = FullSweep();
  for (std::int32_t w : widths) {
    for (std::int32_t h : heights) {
      if (static_cast<std::int64_t>(w) * h < 4) continue;  // refused; see below
      // The sample: every small picture; tall ones at a few widths; HD-sized ones at the corners
      // of the range and at 1920x1080.
      const bool tall = h > 9, wide = w > 64;
      // Among the tall narrow sizes, widths 2 and 6 give RGB24 rows of 6 and 18 bytes, which need
      // padding to a multiple of 4, while width 64 gives 192 bytes and needs none.
      const bool sampled = (!tall) || (!wide && (w == 2 || w == 6 || w == 64)) ||
                           (wide && tall &&
                            ((w == 1916 && h == 1076) || (w == 1920 && h == 1080) ||
                             (w == 1928 && h == 1084) || (w == 1922 && h == 1081)));
      if (full || sampled) cases.push_back({input, w, h});
    }
  }
  return cases;
}

class HostSweep : public ProfileTest {};

struct SweepPart {
  FormatClass input;
  bool motion;
  bool as_yuy2 = false;  // compress_as_yuy2: RGB24 coded in a YUY2 stream
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SweepPart. Otherwise parameters would be printed as raw bytes.
void PrintTo(const SweepPart& part, std::ostream* os) {
  *os << "input class " << static_cast<int>(part.input) << (part.as_yuy2 ? ", as YUY2" : "")
      << (part.motion ? ", motion" : "");
}

// One test per input class and motion setting, so the parts run side by side.
class HostSweepPart : public HostSweep, public ::testing::WithParamInterface<SweepPart> {};

TEST_P(HostSweepPart, EveryAcceptedPictureCodesAndDecodesExactly) {
  // The host flags and both settings are put in place before RunCase opens an instance, so they
  // hold for the whole negotiation.
  SetHostFlagsForTesting(kHostAcceptsRgb32);  // RGB32 input is taken inside this host only
  WriteSetting(kMotion, GetParam().motion ? "1" : "0");
  WriteSetting(kCompressAsYuy2, GetParam().as_yuy2 ? "1" : "0");
  for (const Case& c : Grid(GetParam().input)) {
    RunCase(c, GetParam().motion);
    // An ASSERT inside RunCase does not stop this loop. The check ends the part at its first
    // failing case, so the grid does not repeat the same failure hundreds of times.
    if (HasFatalFailure() || HasNonfatalFailure()) return;
  }
}

std::string PartName(const ::testing::TestParamInfo<SweepPart>& info) {
  // Indexed by the numeric value of FormatClass, so the order here must match the enumerators.
  // Names must also be unique within the suite: RGB24 coded as YUY2 with motion becomes
  // rgb24_as_yuy2_motion.
  const char* names[] = {"other", "yuy2", "uyvy", "rgb24", "rgb32"};
  return std::string(names[static_cast<int>(info.param.input)]) +
         (info.param.as_yuy2 ? "_as_yuy2" : "") + (info.param.motion ? "_motion" : "_key_frames");
}

INSTANTIATE_TEST_SUITE_P(
    Classes, HostSweepPart,
    ::testing::Values(SweepPart{FormatClass::Yuy2, false}, SweepPart{FormatClass::Yuy2, true},
                      SweepPart{FormatClass::Uyvy, false}, SweepPart{FormatClass::Uyvy, true},
                      SweepPart{FormatClass::Rgb24, false}, SweepPart{FormatClass::Rgb24, true},
                      SweepPart{FormatClass::Rgb24, false, true},
                      SweepPart{FormatClass::Rgb24, true, true},
                      SweepPart{FormatClass::Rgb32, false}, SweepPart{FormatClass::Rgb32, true}),
    PartName);

TEST_F(HostSweep, SizesOutsideTheCodecsRangeAreRefusedAtEveryStep) {
  SetHostFlagsForTesting(kHostAcceptsRgb32);
  ICOPEN open{};
  open.dwSize = sizeof open;
  open.fccType = ICTYPE_VIDEO;
  const auto id = static_cast<DWORD_PTR>(Send(0, DRV_OPEN, nullptr, &open));
  ASSERT_NE(id, 0u);
  // The sizes cover zero, negative, odd and too few pixels, and products that mislead 32-bit
  // arithmetic. For example, -2 x -2 multiplies to an acceptable 4, 65536 x 65536 wraps to 0, and
  // 32768 x 32768 at 2 bytes a pixel is 2^31, one more than a signed 32-bit value holds.
  const std::int32_t sizes[][2] = {
      {0, 48}, {64, 0},  {0, 0},         {-64, 48},      {64, -48},       {-2, -2},
      {2, 1},  {63, 48}, {32768, 32768}, {65536, 65536}, {0x7ffffffe, 2}, {2, 0x7fffffff}};
  for (FormatClass input :
       {FormatClass::Yuy2, FormatClass::Uyvy, FormatClass::Rgb24, FormatClass::Rgb32}) {
    for (const auto& s : sizes) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(input) << " " << s[0] << "x" << s[1]);
      const GuardedHeader in(HeaderOfClass(input, s[0], s[1]));
      const GuardedHeader out(OvrxHeader(16, s[0], s[1]));
      // The query without an output isolates the size as the reason for refusal. With the 16-bit
      // output used next, RGB32 input would be refused for its format as well.
      EXPECT_EQ(Send(id, ICM_COMPRESS_QUERY, in.get()), ICERR_BADFORMAT);
      EXPECT_EQ(Send(id, ICM_COMPRESS_QUERY, in.get(), out.get()), ICERR_BADFORMAT);
      EXPECT_EQ(Send(id, ICM_COMPRESS_GET_FORMAT, in.get(), out.get()), ICERR_BADFORMAT);
      EXPECT_EQ(Send(id, ICM_COMPRESS_GET_SIZE, in.get(), out.get()), ICERR_BADFORMAT);
      EXPECT_EQ(Send(id, ICM_COMPRESS_BEGIN, in.get(), out.get()), ICERR_BADFORMAT);
      // The three bit counts are the three coded formats. The stream is first queried alone, since
      // some pairs with the uncompressed header, such as any with UYVY as output, are refused for
      // their format anyway.
      for (int bits : {16, 24, 32}) {
        const GuardedHeader stream(OvrxHeader(bits, s[0], s[1]));
        EXPECT_EQ(Send(id, ICM_DECOMPRESS_QUERY, stream.get()), ICERR_BADFORMAT);
        EXPECT_EQ(Send(id, ICM_DECOMPRESS_QUERY, stream.get(), in.get()), ICERR_BADFORMAT);
        EXPECT_EQ(Send(id, ICM_DECOMPRESS_BEGIN, stream.get(), in.get()), ICERR_BADFORMAT);
      }
    }
  }
  Send(id, DRV_CLOSE);
}

}  // namespace
