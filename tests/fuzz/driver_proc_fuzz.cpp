// SPDX-License-Identifier: BSD-2-Clause
// DriverProc driven by message programs: opens, closes and stale ids, queries, formats, sizes,
// begins, frames and ends of both sequences in any order, with fuzzed headers (sizes, bit counts,
// four-character codes, biSizeImage), null pointers, short buffers, a wrong lpPrev and cut or
// damaged frames. The host side is honest where a real host must be (its buffers hold what the
// headers it passes say, or what the codec told it), so any read or write past them is the
// codec's; an ICERR_OK for a frame too short to hold a whole picture is a finding too.
//
// A model of each instance's sequence (idle, compressing, decompressing) checks the answers to
// frames: a compress frame is taken only outside a decompress sequence and with headers the
// query takes (a frame on an idle instance begins the sequence, and its first frame is a key
// frame), a decompress frame only inside a decompress sequence, with an output the query takes,
// the same output class for the whole sequence (a begin naming no output, or the compressed
// format itself, takes it from the first frame), and the host's output header left as it was.
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "codec/frame_decoder.h"
#include "driver/driver_proc.h"
#include "driver/format_class.h"
#include "driver/fourcc.h"
#include "platform/platform.h"
#include "support/settings.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// Header storage larger than any header the codec takes (4096 bytes), so copying biSize bytes
// out of or into it stays inside.
constexpr std::size_t kHeaderBlock = 8192;
// Pictures the harness makes buffers for; larger ones are only queried.
constexpr std::uint64_t kLargestBuffer = 1 << 20;

struct HeaderSlot {
  alignas(8) std::array<std::uint8_t, kHeaderBlock> bytes{};
  BITMAPINFOHEADER* get() { return reinterpret_cast<BITMAPINFOHEADER*>(bytes.data()); }
};

constexpr std::int32_t kSizes[] = {2,    4,    6,     8,     16,         64,
                                   1,    3,    0,     -2,    -16,        63,
                                   1920, 1080, 32768, 65536, 0x7fffffff, -0x7fffffff - 1};

std::int32_t Dimension(FuzzInput& in) {
  const std::uint8_t pick = in.U8();
  if (pick < 200) return static_cast<std::int32_t>(pick % 32) * 2 + 2;  // small even sizes
  if (pick < 240) return kSizes[pick % std::size(kSizes)];
  return static_cast<std::int32_t>(in.U32());
}

constexpr std::uint32_t kCodes[] = {kFourccYuy2, kFourccUyvy, BI_RGB,      kFourccOvrx,
                                    kFourccVyuy, kFourccDib,  0x12345678u, BI_RGB};
constexpr WORD kBits[] = {16, 24, 32, 16, 24, 32, 8, 0, 15, 48};

// DIB bytes for a header: rows of width * bits rounded up to 32 bits, |height| rows.
std::uint64_t DibSize(const BITMAPINFOHEADER& h) {
  const std::uint64_t w = h.biWidth < 0 ? 0 : static_cast<std::uint64_t>(h.biWidth);
  const std::uint64_t rows = h.biHeight < 0
                                 ? 0 - static_cast<std::uint64_t>(std::int64_t{h.biHeight})
                                 : static_cast<std::uint64_t>(h.biHeight);
  return (w * h.biBitCount + 31) / 32 * 4 * rows;
}

// What an honest host holds for a picture of this header: its DIB size, and at least width x
// height x 2 bytes for packed 4:2:2 codes, which are that size at any bit count.
std::uint64_t HostPictureSize(const BITMAPINFOHEADER& h) {
  const std::uint64_t dib = DibSize(h);
  const std::uint32_t c = h.biCompression;
  if (c != kFourccYuy2 && c != kFourccUyvy && c != kFourccVyuy) return dib;
  BITMAPINFOHEADER packed = h;
  packed.biBitCount = 16;
  return std::max(dib, DibSize(packed));
}

void MakeHeader(FuzzInput& in, BITMAPINFOHEADER* h) {
  std::memset(h, 0, sizeof *h);
  const std::uint8_t kind = in.U8();
  h->biSize = (kind & 0x80) ? in.U16() % 4200 : sizeof(BITMAPINFOHEADER);
  h->biWidth = Dimension(in);
  h->biHeight = Dimension(in);
  h->biPlanes = 1;
  h->biCompression = kCodes[kind % std::size(kCodes)];
  h->biBitCount = kBits[(kind >> 3) % std::size(kBits)];
  if (h->biCompression == kFourccYuy2 || h->biCompression == kFourccUyvy) {
    if ((kind & 0x40) == 0) h->biBitCount = 16;
  }
  switch (in.U8() % 4) {
    case 0:
      h->biSizeImage = 0;
      break;
    case 1: {
      const std::uint64_t size = DibSize(*h);
      h->biSizeImage = size <= 0xffffffffu ? static_cast<DWORD>(size) : 0;
      break;
    }
    case 2:
      h->biSizeImage = in.U16();  // often short
      break;
    default:
      h->biSizeImage = in.U32();
  }
}

// What the harness knows of an open instance's sequence.
struct SequenceModel {
  enum class State { kIdle, kCompressing, kDecompressing } state = State::kIdle;
  bool frame_seen = false;                        // a frame of this sequence was taken
  FormatClass output = FormatClass::OtherFormat;  // decompress: the output of its frames
};

struct Host {
  // Every instance the harness opened and has not closed, by id.
  std::map<DWORD_PTR, SequenceModel> models;
  std::array<DWORD_PTR, 3> ids{};
  std::vector<DWORD_PTR> stale;
  std::array<HeaderSlot, 4> headers;
  std::vector<std::uint8_t> coded;  // the last frame the codec coded
  bool coded_key = false;
};

DWORD_PTR PickId(Host& host, FuzzInput& in) {
  const std::uint8_t pick = in.U8();
  if (pick < 200) return host.ids[pick % host.ids.size()];
  if (!host.stale.empty() && pick < 240) return host.stale[pick % host.stale.size()];
  return static_cast<DWORD_PTR>(in.U32());
}

// One of the slots, or now and then no header at all.
BITMAPINFOHEADER* PickHeader(Host& host, FuzzInput& in) {
  const std::uint8_t pick = in.U8();
  if (pick >= 240) return nullptr;
  return host.headers[pick % host.headers.size()].get();
}

LRESULT Send(DWORD_PTR id, UINT message, const void* a, const void* b) {
  return DriverProc(id, nullptr, message, reinterpret_cast<LPARAM>(a), reinterpret_cast<LPARAM>(b));
}

// The codec's switches in the profile: motion, ensure, compress_as_yuy2, rgboutput.
void ApplySettings(int wanted) {
  // Written only when they change, so the profile always holds what this input chose and an
  // input that never changes them costs no file writes.
  static int current = -1;
  if (wanted == current) return;
  WriteSetting(kMotion, (wanted & 1) ? "1" : "0");
  WriteSetting(kEnsure, (wanted & 2) ? "1" : "0");
  WriteSetting(kCompressAsYuy2, (wanted & 4) ? "1" : "0");
  WriteSetting(kRgbOutput, (wanted & 8) ? "1" : nullptr);
  current = wanted;
}

void CompressFrame(Host& host, FuzzInput& in) {
  const DWORD_PTR id = PickId(host, in);
  BITMAPINFOHEADER* input = PickHeader(host, in);
  BITMAPINFOHEADER* output = PickHeader(host, in);
  if (input == nullptr || output == nullptr || input == output) return;
  // The host's picture holds what its header says (biSizeImage when set), or less when the
  // input says so: the codec must then refuse rather than read past it.
  const std::uint64_t picture_size =
      input->biSizeImage != 0 ? input->biSizeImage : HostPictureSize(*input);
  // What the host was told a frame can take.
  const LRESULT told = Send(id, ICM_COMPRESS_GET_SIZE, input, output);
  if (picture_size > kLargestBuffer || told <= 0 ||
      static_cast<std::uint64_t>(told) > kLargestBuffer)
    return;
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(picture_size));
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 7);
  const std::string_view fill = in.Bytes(std::min<std::size_t>(picture.size(), in.U8()));
  if (!fill.empty()) std::memcpy(picture.data(), fill.data(), fill.size());
  std::vector<std::uint8_t> out(static_cast<std::size_t>(told));
  std::vector<std::uint8_t> wrong_previous(1);
  DWORD ckid = 0, flags = 0;
  ICCOMPRESS c{};
  const std::uint8_t how = in.U8();
  c.dwFlags = (how & 1) ? ICCOMPRESS_KEYFRAME : ((how & 2) ? in.U32() : 0);
  c.lpbiOutput = output;
  c.lpOutput = out.data();
  c.lpbiInput = input;
  c.lpInput = (how & 0x80) ? nullptr : picture.data();
  c.lpckid = (how & 4) ? nullptr : &ckid;
  c.lpdwFlags = (how & 8) ? nullptr : &flags;
  c.lpbiPrev = (how & 0x10) ? input : nullptr;
  // lpPrev only says that there is a previous picture; what it points at is never read.
  c.lpPrev = (how & 0x20) ? wrong_previous.data() : ((how & 0x40) ? picture.data() : nullptr);
  const LRESULT r = Send(id, ICM_COMPRESS, &c, reinterpret_cast<const void*>(sizeof c));
  const auto model = host.models.find(id);
  if (r != ICERR_OK) {
    // Refused on an idle instance: still idle (an implied begin that fails begins nothing).
    return;
  }
  FUZZ_CHECK(model != host.models.end());
  FUZZ_CHECK(model->second.state != SequenceModel::State::kDecompressing);
  FUZZ_CHECK(Send(id, ICM_COMPRESS_QUERY, input, output) == ICERR_OK);
  if (!model->second.frame_seen && c.lpdwFlags != nullptr) FUZZ_CHECK(flags == AVIIF_KEYFRAME);
  model->second.state = SequenceModel::State::kCompressing;
  model->second.frame_seen = true;
  FUZZ_CHECK(output->biSizeImage > 0 && output->biSizeImage <= static_cast<DWORD>(told));
  host.coded.assign(out.begin(), out.begin() + output->biSizeImage);
  host.coded_key = c.lpdwFlags == nullptr || (flags & AVIIF_KEYFRAME) != 0;
}

void DecompressFrame(Host& host, FuzzInput& in) {
  const DWORD_PTR id = PickId(host, in);
  BITMAPINFOHEADER* input = PickHeader(host, in);
  BITMAPINFOHEADER* output = PickHeader(host, in);
  if (input == nullptr || output == nullptr || input == output) return;
  std::vector<std::uint8_t> data;
  const std::uint8_t how = in.U8();
  if ((how & 3) == 0) {
    data.assign(host.coded.begin(), host.coded.end());
  } else if ((how & 3) == 1) {  // cut short
    data.assign(host.coded.begin(), host.coded.end());
    data.resize(data.size() * in.U8() / 256);
  } else if ((how & 3) == 2) {  // damaged
    data.assign(host.coded.begin(), host.coded.end());
    for (int k = in.U8() % 8; k > 0 && !data.empty(); --k) data[in.U16() % data.size()] ^= in.U8();
  } else {  // any bytes, as many as the input gives
    const std::string_view bytes = in.Bytes(in.U16());
    data.assign(bytes.begin(), bytes.end());
  }
  // The host passes the frame's size, or (now and then) leaves a wrong one in the header.
  if ((how & 4) == 0) input->biSizeImage = static_cast<DWORD>(data.size());
  // What the header says is there: biSizeImage bytes, or for 0 a whole uncompressed picture.
  const std::uint64_t told = input->biSizeImage != 0 ? input->biSizeImage : HostPictureSize(*input);
  if (told > kLargestBuffer) return;
  if (told > data.size()) data.resize(static_cast<std::size_t>(told));
  // The host's picture holds what the output header describes: biSizeImage bytes, or for 0 the
  // bitmap its size and bit count make.
  const std::uint64_t picture_size =
      output->biSizeImage != 0 ? output->biSizeImage : DibSize(*output);
  if (picture_size > kLargestBuffer) return;
  BITMAPINFOHEADER output_before;
  std::memcpy(&output_before, output, sizeof output_before);
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(picture_size));
  ICDECOMPRESS d{};
  d.dwFlags = (how & 8) ? ICDECOMPRESS_NOTKEYFRAME : 0;
  d.lpbiInput = input;
  d.lpInput = (how & 0x80) ? nullptr : (data.empty() ? picture.data() : data.data());
  d.lpbiOutput = output;
  d.lpOutput = (how & 0x40) ? nullptr : picture.data();
  const LRESULT r = Send(id, ICM_DECOMPRESS, &d, reinterpret_cast<const void*>(sizeof d));
  FUZZ_CHECK(std::memcmp(&output_before, output, sizeof output_before) == 0);
  const auto model = host.models.find(id);
  const bool in_sequence =
      model != host.models.end() && model->second.state == SequenceModel::State::kDecompressing;
  if (r == ICERR_OK) FUZZ_CHECK(in_sequence);
  // Inside a sequence ICERR_ERROR is a damaged frame, delivered as far as it goes.
  if (in_sequence && (r == ICERR_OK || r == ICERR_ERROR)) {
    FUZZ_CHECK(Send(id, ICM_DECOMPRESS_QUERY, input, output) == ICERR_OK);
    const FormatClass to = ClassifyFormat(output);
    if (model->second.frame_seen) FUZZ_CHECK(to == model->second.output);
    model->second.frame_seen = true;
    model->second.output = to;
  }
  if (r == ICERR_OK && input->biCompression == kFourccOvrx && input->biWidth > 0 &&
      input->biHeight > 0) {
    const std::uint64_t n = std::uint64_t{static_cast<std::uint32_t>(input->biWidth)} *
                            static_cast<std::uint32_t>(input->biHeight) * 2;
    FUZZ_CHECK(input->biSizeImage >= SmallestCompleteCodedSize(n));
  }
}

void Misc(Host& host, FuzzInput& in) {
  const DWORD_PTR id = PickId(host, in);
  switch (in.U8() % 6) {
    case 0: {
      const std::size_t size = in.U16() % (sizeof(ICINFO) + 64);
      std::vector<std::uint8_t> info(size + 1);
      DriverProc(id, nullptr, ICM_GETINFO, reinterpret_cast<LPARAM>(info.data()),
                 static_cast<LPARAM>(size));
      break;
    }
    case 1: {
      DWORD quality = 0;
      Send(id, ICM_GETDEFAULTQUALITY, in.Bit() ? &quality : nullptr, nullptr);
      break;
    }
    case 2:
      Send(id, in.Bit() ? ICM_GETSTATE : ICM_SETSTATE, nullptr, nullptr);
      break;
    case 3:
      DriverProc(id, nullptr, ICM_CONFIGURE, -1, 0);
      DriverProc(id, nullptr, ICM_ABOUT, -1, 0);
      break;
    case 4:
      Send(id, DRV_USER + in.U16(), nullptr, nullptr);
      break;
    default: {
      // The plain driver messages (opens are the program's own step, the dialog needs a user).
      constexpr UINT kPlain[] = {0,        DRV_LOAD,           DRV_ENABLE,  DRV_CLOSE,  DRV_DISABLE,
                                 DRV_FREE, DRV_QUERYCONFIGURE, DRV_INSTALL, DRV_REMOVE, 0x000B};
      const UINT message = kPlain[in.U8() % std::size(kPlain)];
      Send(id, message, nullptr, nullptr);
      if (message == DRV_CLOSE) host.models.erase(id);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    // In the run's scratch folder when the fuzz script names one (it removes it at the end:
    // libFuzzer's fork mode ends its children without running their exit handlers), else in
    // memory where there is such a folder: the switches are rewritten often.
    static std::string scratch = [] {
      const char* named = std::getenv("OVIDRAX_FUZZ_SCRATCH");
      return named != nullptr && *named != '\0' ? std::string(named) + "/ovidrax-fuzz-XXXXXX"
                                                : std::string("/dev/shm/ovidrax-fuzz-XXXXXX");
    }();
    char tmp[] = "/tmp/ovidrax-fuzz-XXXXXX";
    static const char* folder = mkdtemp(scratch.data()) != nullptr ? scratch.c_str() : mkdtemp(tmp);
    if (folder == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(folder); });
    setenv("XDG_CONFIG_HOME", folder, 1);
    DriverProc(0, nullptr, DRV_LOAD, 0, 0);
    DriverProc(0, nullptr, DRV_ENABLE, 0, 0);
    return true;
  }();
  (void)ready;
  FuzzInput in{data, size};
  ApplySettings(0);
  Host host;
  for (HeaderSlot& slot : host.headers) MakeHeader(in, slot.get());
  for (int steps = 0; steps < 64 && !in.Empty(); ++steps) {
    const std::uint8_t op = in.U8();
    switch (op % 16) {
      case 0: {
        const std::size_t slot = in.U8() % host.ids.size();
        ICOPEN open{};
        open.dwSize = sizeof open;
        open.fccType = in.Bit() ? ICTYPE_VIDEO : in.U32();
        open.fccHandler = kFourccOvrx;
        const LRESULT id = Send(0, DRV_OPEN, nullptr, in.Bit() ? &open : nullptr);
        if (id != 0) {
          if (host.ids[slot] != 0) {
            Send(host.ids[slot], DRV_CLOSE, nullptr, nullptr);
            host.models.erase(host.ids[slot]);
          }
          host.ids[slot] = static_cast<DWORD_PTR>(id);
          host.models[host.ids[slot]] = SequenceModel{};
        }
        break;
      }
      case 1: {
        const std::size_t slot = in.U8() % host.ids.size();
        if (host.ids[slot] == 0) break;
        Send(host.ids[slot], DRV_CLOSE, nullptr, nullptr);
        host.models.erase(host.ids[slot]);
        host.stale.push_back(host.ids[slot]);
        host.ids[slot] = 0;
        break;
      }
      case 2:
        MakeHeader(in, host.headers[in.U8() % host.headers.size()].get());
        break;
      case 3:
        Send(PickId(host, in), ICM_COMPRESS_QUERY, PickHeader(host, in), PickHeader(host, in));
        break;
      case 4: {
        BITMAPINFOHEADER* from = PickHeader(host, in);
        BITMAPINFOHEADER* to = PickHeader(host, in);
        if (from != to || from == nullptr)
          Send(PickId(host, in), ICM_COMPRESS_GET_FORMAT, from, to);
        break;
      }
      case 5:
        Send(PickId(host, in), ICM_COMPRESS_GET_SIZE, PickHeader(host, in), PickHeader(host, in));
        break;
      case 6:
        Send(PickId(host, in), ICM_DECOMPRESS_QUERY, PickHeader(host, in), PickHeader(host, in));
        break;
      case 7: {
        BITMAPINFOHEADER* from = PickHeader(host, in);
        BITMAPINFOHEADER* to = PickHeader(host, in);
        if (from != to || from == nullptr)
          Send(PickId(host, in), ICM_DECOMPRESS_GET_FORMAT, from, to);
        break;
      }
      case 8:
      case 9: {
        const DWORD_PTR id = PickId(host, in);
        BITMAPINFOHEADER* from = PickHeader(host, in);
        BITMAPINFOHEADER* to = PickHeader(host, in);
        // A begin makes picture-sized buffers: only for pictures a host could hold.
        if (from != nullptr && DibSize(*from) > kLargestBuffer) break;
        if (from != nullptr && from->biWidth > 0 && from->biHeight > 0 &&
            std::uint64_t{static_cast<std::uint32_t>(from->biWidth)} *
                    static_cast<std::uint32_t>(from->biHeight) * 4 >
                kLargestBuffer)
          break;
        const bool compress = op % 16 == 8;
        const LRESULT r = Send(id, compress ? ICM_COMPRESS_BEGIN : ICM_DECOMPRESS_BEGIN, from, to);
        const auto model = host.models.find(id);
        if (model != host.models.end()) {
          // A begin ends the sequence before; a refused one leaves the instance idle.
          model->second = SequenceModel{};
          if (r == ICERR_OK)
            model->second.state = compress ? SequenceModel::State::kCompressing
                                           : SequenceModel::State::kDecompressing;
        }
        break;
      }
      case 10:
      case 11:
        CompressFrame(host, in);
        break;
      case 12:
        DecompressFrame(host, in);
        break;
      case 13: {
        // Either end ends whichever sequence runs.
        const DWORD_PTR id = PickId(host, in);
        Send(id, in.Bit() ? ICM_COMPRESS_END : ICM_DECOMPRESS_END, nullptr, nullptr);
        const auto model = host.models.find(id);
        if (model != host.models.end()) model->second = SequenceModel{};
        break;
      }
      case 14:
        Misc(host, in);
        break;
      default:
        ApplySettings(in.U8() & 0x0f);
        break;
    }
  }
  for (DWORD_PTR id : host.ids)
    if (id != 0) Send(id, DRV_CLOSE, nullptr, nullptr);
  return 0;
}
