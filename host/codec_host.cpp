// SPDX-License-Identifier: BSD-2-Clause
#include "host/codec_host.h"

#include <cstring>
#include <mutex>

#include "driver/driver_proc.h"
#include "driver/frame_end_message.h"
#include "formats/io/byte_order.h"
#include "formats/pictures/picture_layout.h"

namespace {

// Drives the codec by calling DriverProc directly with driver and video compression messages.
// Formats are negotiated first, each negotiation in a short session of its own. For the pictures,
// a caller opens a session, begins compressing or decompressing, passes pictures one by one and
// closes it. The session keeps the headers that the messages point to, the coded capacity, and
// flags that tell closing which end messages are due.
LRESULT Send(DWORD_PTR id, UINT message, LPARAM a = 0, LPARAM b = 0) {
  return DriverProc(id, nullptr, message, a, b);
}

// The pointer's type is lost in the cast, so each message must be paired by hand with the
// structure it expects.
template <typename T>
LPARAM Param(T* p) {
  return reinterpret_cast<LPARAM>(p);
}

std::string Refusal(const char* what, LRESULT code) {
  return std::string(what) + " refused by the codec (code " + std::to_string(code) + ")";
}

std::string SizeText(const BITMAPINFOHEADER& h) {
  return std::to_string(h.biWidth) + "x" + std::to_string(h.biHeight);
}

// "YUY2, 16 bits", "RGB, 24 bits", "OVRX, 24 bits".
std::string FormatText(const BITMAPINFOHEADER& h) {
  std::string code = "RGB";
  if (h.biCompression != BI_RGB) {
    code.clear();
    // The code is stored low byte first: for YUY2, i = 0 yields 'Y' and i = 3 yields '2'.
    // Unprintable bytes become '?' to keep the message readable.
    for (int i = 0; i < 4; ++i) {
      const char c = static_cast<char>((h.biCompression >> (8 * i)) & 0xff);
      code += (c >= ' ' && c <= '~') ? c : '?';
    }
  }
  return code + ", " + std::to_string(h.biBitCount) + " bits";
}

// Why the codec refused header at query: when it takes the same format at a small size, the size
// is at fault, and the answer names what is wrong with it; otherwise the format is.
std::string WhyRefused(DWORD_PTR id, UINT query, const BITMAPINFOHEADER& header, const char* what) {
  // 64x64 passes each of the size tests below (positive, 4096 pixels, even width), so a refusal of
  // this copy points to the format. The image size is cleared because it belonged to the original
  // dimensions.
  BITMAPINFOHEADER small = header;
  small.biWidth = 64;
  small.biHeight = 64;
  small.biSizeImage = 0;
  const LRESULT r = Send(id, query, Param(&small), 0);
  if (r != ICERR_OK)
    return std::string(what) + " (" + FormatText(header) + ") is not one the codec takes";
  const std::string size = SizeText(header);
  // Tested before the product is formed; a top-down picture, with its negative height, ends here.
  if (header.biWidth <= 0 || header.biHeight <= 0)
    return "picture size " + size + ": the codec takes bottom-up pictures of positive size only";
  // Widened before multiplying: 65536x65536 would overflow 32 bits.
  const std::int64_t pixels = std::int64_t{header.biWidth} * header.biHeight;
  if (pixels < 4)
    return "picture size " + size + " is too small: the codec needs at least 4 pixels";
  if (header.biWidth % 2 != 0)
    return "odd width " + std::to_string(header.biWidth) +
           " cannot be coded as YUY2 (pairs of pixels)";
  // Reached by elimination, once sign, minimum and parity have been ruled out.
  return "picture size " + size + " is larger than the codec can code in one frame";
}

}  // namespace

void LoadCodec() {
  static std::once_flag once;
  // Threads arriving together wait until both messages have been sent, so no session opens on a
  // codec that is only half loaded.
  std::call_once(once, [] {
    Send(0, DRV_LOAD);
    Send(0, DRV_ENABLE);
  });
}

BITMAPINFOHEADER PictureHeader(std::uint32_t width, std::uint32_t height, bool rgb24) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = static_cast<LONG>(width);
  h.biHeight = static_cast<LONG>(height);
  h.biPlanes = 1;
  h.biBitCount = rgb24 ? 24 : 16;
  h.biCompression = rgb24 ? BI_RGB : Fourcc("YUY2");
  // 0 (computed from the size) for a picture too large to count in 32 bits, which the codec
  // refuses.
  const std::uint64_t size = CodecPictureSize(width, height, rgb24);
  h.biSizeImage = size <= 0xffffffffu ? static_cast<DWORD>(size) : 0;
  return h;
}

bool OpenSession(CodecSession& session, std::string* error) {
  LoadCodec();
  // Overwrites the session without closing it, so a session still open must go through
  // CloseSession first.
  session = CodecSession{};
  ICOPEN open{};
  open.dwSize = sizeof(open);
  open.fccType = ICTYPE_VIDEO;
  open.fccHandler = kFourccOvrx;
  open.dwError = ICERR_OK;
  const LRESULT id = Send(0, DRV_OPEN, 0, Param(&open));
  if (id == 0 || open.dwError != ICERR_OK) {
    *error = "the codec could not be opened (out of memory?)";
    return false;
  }
  session.id = static_cast<DWORD_PTR>(id);
  return true;
}

void CloseSession(CodecSession& session) {
  if (session.id == 0) return;
  // End messages go out before DRV_CLOSE, while the id is still valid, and only for a direction
  // that was actually begun.
  if (session.compressing) Send(session.id, ICM_COMPRESS_END);
  if (session.decompressing) Send(session.id, ICM_DECOMPRESS_END);
  Send(session.id, DRV_CLOSE);
  session = CodecSession{};
}

bool NegotiateCompressedFormat(const BITMAPINFOHEADER& input, BITMAPINFOHEADER* compressed,
                               std::string* error) {
  CodecSession s;
  if (!OpenSession(s, error)) return false;
  // The messages take non-const pointers, so the codec is given a copy instead of the caller's
  // header.
  BITMAPINFOHEADER in = input;
  LRESULT r = Send(s.id, ICM_COMPRESS_QUERY, Param(&in), 0);
  bool ok = r == ICERR_OK;
  if (!ok) *error = WhyRefused(s.id, ICM_COMPRESS_QUERY, in, "the picture format");
  if (ok) {
    // A null second parameter asks for the size of the format; the next call, with a pointer,
    // fetches the format itself.
    const LRESULT size = Send(s.id, ICM_COMPRESS_GET_FORMAT, Param(&in), 0);
    ok = size == static_cast<LRESULT>(sizeof(BITMAPINFOHEADER));
    if (!ok) *error = "the codec asks for an unexpected format size " + std::to_string(size);
  }
  if (ok) {
    *compressed = BITMAPINFOHEADER{};
    r = Send(s.id, ICM_COMPRESS_GET_FORMAT, Param(&in), Param(compressed));
    ok = r == ICERR_OK;
    if (!ok) *error = Refusal("the compressed format", r);
  }
  if (ok) {
    compressed->biSize = sizeof(BITMAPINFOHEADER);
    // The codec's own proposal is queried together with the input. If this is refused, *compressed
    // has already been filled, so only the return value tells whether it may be used.
    r = Send(s.id, ICM_COMPRESS_QUERY, Param(&in), Param(compressed));
    ok = r == ICERR_OK;
    if (!ok) *error = Refusal("the proposed compressed format", r);
  }
  CloseSession(s);
  return ok;
}

// Returns 0 both when no session can be opened and when the codec answers with zero or an error
// code; the reason is dropped.
std::uint64_t CodedCapacity(const BITMAPINFOHEADER& input, const BITMAPINFOHEADER& compressed) {
  CodecSession s;
  std::string error;
  if (!OpenSession(s, &error)) return 0;
  BITMAPINFOHEADER in = input, out = compressed;
  const LRESULT capacity = Send(s.id, ICM_COMPRESS_GET_SIZE, Param(&in), Param(&out));
  CloseSession(s);
  return capacity > 0 ? static_cast<std::uint64_t>(capacity) : 0;
}

bool NegotiateDecompressedFormat(const std::vector<std::uint8_t>& stream_format, PictureKind kind,
                                 BITMAPINFOHEADER* output, std::string* error) {
  if (stream_format.size() < sizeof(BITMAPINFOHEADER)) {
    *error = "the stream's format header is too short";
    return false;
  }
  BITMAPINFOHEADER in;
  std::memcpy(&in, stream_format.data(), sizeof(in));
  CodecSession s;
  if (!OpenSession(s, error)) return false;
  // The whole format is passed on, including any bytes after the fixed header, while in holds only
  // the fixed part for the messages and dimensions.
  std::vector<std::uint8_t> copy = stream_format;
  LRESULT r = Send(s.id, ICM_DECOMPRESS_QUERY, Param(copy.data()), 0);
  if (r != ICERR_OK) {
    *error = WhyRefused(s.id, ICM_DECOMPRESS_QUERY, in, "the stream format");
    CloseSession(s);
    return false;
  }
  // The stream is taken, so its size is one the codec can code: the output header is made now.
  *output = PictureHeader(static_cast<std::uint32_t>(in.biWidth),
                          static_cast<std::uint32_t>(in.biHeight), kind == PictureKind::kRgb24);
  // The first query covered the stream alone; this one asks about the pair. *output stays filled
  // even when the answer is no.
  r = Send(s.id, ICM_DECOMPRESS_QUERY, Param(copy.data()), Param(output));
  CloseSession(s);
  if (r != ICERR_OK) {
    // What a stream decodes to goes by the kind of source its bit count records.
    const char* delivers = in.biBitCount == 32   ? "an RGB32-sourced clip decodes to RGB32 only"
                           : in.biBitCount == 24 ? "an RGB-sourced clip decodes to RGB only"
                                                 : "the codec does not deliver it so";
    *error = "the codec cannot deliver this stream (" + FormatText(in) + ", " + SizeText(in) +
             ") as " + (kind == PictureKind::kRgb24 ? "RGB24" : "YUY2") + ": " + delivers;
    return false;
  }
  return true;
}

bool BeginCompress(CodecSession& session, const BITMAPINFOHEADER& input,
                   const BITMAPINFOHEADER& compressed, std::string* error) {
  // The session keeps its own copies because CompressPicture hands out pointers to them for each
  // picture.
  session.input = input;
  session.output = compressed;
  const LRESULT capacity =
      Send(session.id, ICM_COMPRESS_GET_SIZE, Param(&session.input), Param(&session.output));
  if (capacity <= 0) {
    *error = Refusal("the coded frame size", capacity);
    return false;
  }
  session.coded_capacity = static_cast<std::uint64_t>(capacity);
  const LRESULT r =
      Send(session.id, ICM_COMPRESS_BEGIN, Param(&session.input), Param(&session.output));
  if (r != ICERR_OK) {
    *error = Refusal("starting compression", r);
    return false;
  }
  // Set only after the codec accepted the start, so that CloseSession sends no end message for a
  // run that never began.
  session.compressing = true;
  session.picture_size = input.biSizeImage;
  return true;
}

// Needs a session begun with BeginCompress, and output must have room for coded_capacity bytes.
// *size and *keyframe are written only on success.
bool CompressPicture(CodecSession& session, const std::uint8_t* picture, bool has_previous,
                     bool request_key, std::uint8_t* output, std::uint32_t* size, bool* keyframe,
                     std::string* error) {
  DWORD flags = 0;
  DWORD ckid = 0;
  ICCOMPRESS c{};
  c.dwFlags = request_key ? ICCOMPRESS_KEYFRAME : 0;
  c.lpbiOutput = &session.output;
  c.lpOutput = output;
  c.lpbiInput = &session.input;
  c.lpInput = const_cast<std::uint8_t*>(picture);
  c.lpckid = &ckid;
  c.lpdwFlags = &flags;
  // The codec keeps its own copy of the previous picture; lpPrev only says there is one.
  c.lpbiPrev = has_previous ? &session.input : nullptr;
  c.lpPrev = has_previous ? const_cast<std::uint8_t*>(picture) : nullptr;
  // This field goes in as the capacity and comes back as the coded size, so it is restored for
  // each picture. Otherwise, after a frame of 1000 bytes, one of 1200 would fail the check below.
  session.output.biSizeImage = static_cast<DWORD>(session.coded_capacity);
  const DWORD capacity = session.output.biSizeImage;
  const LRESULT r = Send(session.id, ICM_COMPRESS, Param(&c), static_cast<LPARAM>(sizeof(c)));
  if (r != ICERR_OK) {
    *error = Refusal("a frame", r);
    return false;
  }
  if (session.output.biSizeImage == 0 || session.output.biSizeImage > capacity) {
    *error =
        "the codec reported an impossible coded size " + std::to_string(session.output.biSizeImage);
    return false;
  }
  *size = session.output.biSizeImage;
  *keyframe = (flags & AVIIF_KEYFRAME) != 0;
  return true;
}

bool BeginDecompress(CodecSession& session, const std::vector<std::uint8_t>& stream_format,
                     const BITMAPINFOHEADER& output, std::string* error) {
  session.stream_format = stream_format;
  session.output = output;
  // Points into the session's copy, whose image size DecompressPicture rewrites for each frame.
  auto* in = reinterpret_cast<BITMAPINFOHEADER*>(session.stream_format.data());
  const LRESULT r = Send(session.id, ICM_DECOMPRESS_BEGIN, Param(in), Param(&session.output));
  if (r != ICERR_OK) {
    *error = Refusal("starting decompression", r);
    return false;
  }
  session.decompressing = true;
  session.picture_size = output.biSizeImage;
  return true;
}

// Needs a session begun with BeginDecompress, whose stream_format holds at least a whole header;
// picture must have room for the output format's picture.
DecodeResult DecompressPicture(CodecSession& session, const std::uint8_t* data, std::uint32_t size,
                               bool keyframe, std::uint8_t* picture) {
  BITMAPINFOHEADER in;
  std::memcpy(&in, session.stream_format.data(), sizeof(in));
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(session.stream_format.data());
  header->biSizeImage = size;  // the frame's compressed size, as the codec bounds its reads by it
  ICDECOMPRESS d{};
  d.dwFlags = keyframe ? 0 : ICDECOMPRESS_NOTKEYFRAME;
  d.lpbiInput = header;
  d.lpInput = const_cast<std::uint8_t*>(data);
  d.lpbiOutput = &session.output;
  d.lpOutput = picture;
  const LRESULT r = Send(session.id, ICM_DECOMPRESS, Param(&d), static_cast<LPARAM>(sizeof(d)));
  if (r == ICERR_OK) {
    // Asked straight after the frame, since the answer concerns the last one decoded. Any end
    // other than kLeftOver counts as kOk.
    const auto end = static_cast<FrameEnd>(Send(session.id, kIcmLastFrameEnd, 0, 0));
    return end == FrameEnd::kLeftOver ? DecodeResult::kLeftOver : DecodeResult::kOk;
  }
  // Only ICERR_ERROR is taken as damage to this frame; other codes mean that the codec refused the
  // request.
  return r == ICERR_ERROR ? DecodeResult::kDamaged : DecodeResult::kRefused;
}
