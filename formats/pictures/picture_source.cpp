// SPDX-License-Identifier: BSD-2-Clause
#include "formats/pictures/picture_source.h"

#include <algorithm>
#include <cstring>

#include "codec/colour_conversion.h"
#include "formats/io/file_io.h"
#include "formats/pictures/picture_layout.h"
#include "formats/pictures/ppm.h"
#include "platform/interruption.h"

namespace {

// Opens a picture input (AVI, YUV4MPEG2, raw frames or PPM images) and delivers its frames in the
// file's layout or converted to the codec's picture. OpenSource must come first and fills in the
// size, rate and layout the rest relies on. Frames then come in order through ReadSourceFrame, or
// are claimed with ClaimSourceFrames and read by position; both advance frames_read. Once
// positioned is false, only reading in order goes on. An input that breaks off ends like a
// complete one, with the reason kept in cut.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Returns false in two cases the callers tell apart by *error: left empty when the next number
// does not exist, which ends the sequence, and filled when the file is there but cannot be opened.
// *error must therefore be empty on entry.
bool OpenNextPpm(PictureSource& s, std::string* error) {
  // The previous file is closed first, so one file of the sequence is open at a time.
  if (s.in != nullptr && s.in != stdin) std::fclose(s.in);
  s.in = nullptr;
  const std::string name = NumberedName(s.ppm_pattern, s.ppm_next_index);
  if (!PathExists(name)) return false;
  s.in = std::fopen(name.c_str(), "rb");
  if (s.in == nullptr) {
    *error = name + ": cannot open";
    return false;
  }
  // Advanced only after a successful open, so ppm_next_index names the file after the current one.
  ++s.ppm_next_index;
  return true;
}

// Only what the input kinds themselves cannot carry; the codec judges the size (its limits are
// asked before anything picture-sized is made).
bool CheckSize(std::uint32_t width, std::uint32_t height, std::string* error) {
  if (width == 0 || height == 0) {
    *error = "picture size " + std::to_string(width) + "x" + std::to_string(height) + " unusable";
    return false;
  }
  // Applies to RGB input as well, since every kind passes through this check.
  if (width % 2 != 0) {
    *error = "odd width " + std::to_string(width) + " cannot be coded as YUY2 (pairs of pixels)";
    return false;
  }
  return true;
}

// A PPM image header (the next file of a pattern, or the next image of the stream).
PpmStatus NextPpmHeader(PictureSource& s, std::uint32_t* w, std::uint32_t* h, std::string* error) {
  PpmStatus status = ReadPpmHeader(s.in, w, h, error);
  // The end of one numbered file is not the end of the input: the next file is opened and its
  // header read. This steps on by one file per call, so a next file without an image returns kEnd
  // itself.
  if (status == PpmStatus::kEnd && !s.ppm_pattern.empty()) {
    if (!OpenNextPpm(s, error)) return error->empty() ? PpmStatus::kEnd : PpmStatus::kError;
    status = ReadPpmHeader(s.in, w, h, error);
  }
  return status;
}

// An AVI input: its headers give the size, rate and layout of the pictures.
bool OpenAviInput(const std::string& path, const SourceOptions& options, PictureSource& s,
                  std::string* error) {
  if (path == "-") {
    *error = "-: AVI input must be a seekable file, not standard input (save the stream first)";
    return false;
  }
  s.in = OpenForReading(path);
  if (s.in == nullptr) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  // From here on a non-null s.avi is what marks the source as AVI for the other functions.
  s.avi = std::make_unique<AviSource>();
  AviSource& avi = *s.avi;
  if (!OpenAviSource(s.in, avi, error, MaxFramesWithin(options.memory_bytes))) {
    *error = path + ": " + *error;
    return false;
  }
  // Frames are read by position, on the stream's own reader and the workers alike.
  if (!OpenPositionedReads(s.in, &s.reads)) {
    *error = path + ": cannot read the file by position";
    return false;
  }
  // Uncompressed YUY2 and decoded OVRX frames both count as kYuy2. Both RGB depths count as
  // kRgb24; DescribeSource goes back to avi.pixels to tell 32-bit input apart.
  s.kind = avi.pixels == AviPixels::kUyvy ? StreamKind::kUyvy
           : AviPicturesAreRgb(avi)       ? StreamKind::kRgb24
                                          : StreamKind::kYuy2;
  s.width = avi.width;
  s.height = avi.height;
  s.rate_num = avi.file.video.rate;
  s.rate_den = avi.file.video.scale;
  // A missing rate is refused only when the options give none, because OpenSource puts theirs in
  // place of the file's afterwards.
  if (options.rate_num == 0 && (s.rate_num == 0 || s.rate_den == 0)) {
    *error = path + ": the stream header gives no frame rate (" + std::to_string(s.rate_num) + "/" +
             std::to_string(s.rate_den) + " frames per second): give --rate";
    return false;
  }
  s.rgb = AviPicturesAreRgb(avi);
  s.raw_frame_size = AviFrameSize(avi);
  s.frames_expected = avi.usable;
  // OVRX frames must be decoded from the first in order, so they cannot be claimed and read by
  // position.
  s.positioned = avi.pixels != AviPixels::kCoded;
  s.file_size = avi.file.file_size;
  s.problems = avi.file.problems;
  return true;
}

// What a file of kind holds, for the refusal of an AVI file read as one.
std::string KindText(StreamKind kind) {
  return kind == StreamKind::kY4m   ? "a YUV4MPEG2 stream"
         : kind == StreamKind::kPpm ? "PPM images"
                                    : std::string("raw ") + StreamKindName(kind) + " frames";
}

std::string RawCutText(std::uint64_t frame, std::uint64_t got, std::uint64_t want) {
  return "input ends inside frame " + std::to_string(frame) + " (" + std::to_string(got) + " of " +
         std::to_string(want) + " bytes; is --size right?)";
}

}  // namespace

std::string Extension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.find_last_of("/\\");
  // A dot in a directory name is no extension: "clips.old/take" gives "", while "clips/take.AVI"
  // gives "avi".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return Lower(path.substr(dot + 1));
}

// The pattern is used as a printf format, so it must be one that IsNumberedPattern accepts:
// "back%04d.ppm" with 7 gives "back0007.ppm".
std::string NumberedName(const std::string& pattern, int index) {
  std::vector<char> name(pattern.size() + 32);
  std::snprintf(name.data(), name.size(), pattern.c_str(), index);
  return name.data();
}

// Accepts exactly one conversion, a percent sign, optional digits and a d, because NumberedName
// passes a single int. In "back%04d.ppm" the scan skips "04" and stops at the d. "%s", "%%" and a
// second percent sign are refused.
bool IsNumberedPattern(const std::string& path) {
  const std::size_t p = path.find('%');
  if (p == std::string::npos) return false;
  std::size_t q = p + 1;
  while (q < path.size() && (path[q] == '0' || (path[q] >= '1' && path[q] <= '9'))) ++q;
  return q < path.size() && path[q] == 'd' && path.find('%', q) == std::string::npos;
}

const char* StreamKindName(StreamKind kind) {
  switch (kind) {
    case StreamKind::kY4m:
      return "y4m";
    case StreamKind::kYuy2:
      return "yuy2";
    case StreamKind::kUyvy:
      return "uyvy";
    case StreamKind::kRgb24:
      return "rgb24";
    case StreamKind::kPpm:
      return "ppm";
  }
  // Reached only with a value outside the enumeration.
  return "";
}

bool StreamKindFromName(const std::string& format, const std::string& path, StreamKind* kind,
                        std::string* error) {
  std::string name = Lower(format);
  // Without a format the path decides: "-" has no extension and is taken as y4m. A format that is
  // given wins over the extension.
  if (name.empty()) name = path == "-" ? "y4m" : Extension(path);
  if (name == "y4m") {
    *kind = StreamKind::kY4m;
  } else if (name == "yuy2" || name == "yuyv") {
    *kind = StreamKind::kYuy2;
  } else if (name == "uyvy") {
    *kind = StreamKind::kUyvy;
  } else if (name == "rgb" || name == "rgb24") {
    *kind = StreamKind::kRgb24;
  } else if (name == "ppm") {
    *kind = StreamKind::kPpm;
  } else {
    *error = format.empty() ? path +
                                  ": unknown kind of picture file (use .y4m, .yuy2, .uyvy, "
                                  ".rgb or .ppm, or --format)"
                            : "unknown --format '" + format + "' (y4m, yuy2, uyvy, rgb24, ppm)";
    return false;
  }
  return true;
}

namespace {

bool OpenStreamInput(const std::string& path, const SourceOptions& options, PictureSource& s,
                     std::string* error) {
  if (!StreamKindFromName(options.format, path, &s.kind, error)) return false;
  if (s.kind == StreamKind::kPpm && IsNumberedPattern(path)) {
    s.ppm_pattern = path;
    // A sequence may start at 0 or 1. When file 0 is missing the number is set to 1 without a
    // look, and OpenNextPpm finds out whether that file exists.
    s.ppm_next_index = PathExists(NumberedName(path, 0)) ? 0 : 1;
    if (!OpenNextPpm(s, error)) {
      // An empty *error means no file was found; otherwise OpenNextPpm has already said why the
      // open failed.
      if (error->empty()) *error = path + ": no such files (tried numbers 0 and 1)";
      return false;
    }
  } else {
    s.in = OpenForReading(path);
    if (s.in == nullptr) {
      *error = path + ": cannot open: " + std::strerror(errno);
      return false;
    }
  }
  // Standard input gets -1, which turns off the AVI check, the frame estimate and reading by
  // position below.
  const std::int64_t file_size = s.in == stdin ? -1 : FileSize(s.in);
  // Read as pictures, an AVI file's headers would be coded as pixels.
  if (file_size >= 0 && LooksLikeAvi(s.in)) {
    *error = path + ": is an AVI file, not " + KindText(s.kind) + ": --format " + options.format +
             " would read its headers as pixels; leave --format out (the file's headers give "
             "the size, rate and pixel format)";
    return false;
  }

  switch (s.kind) {
    case StreamKind::kY4m: {
      if (!ReadY4mHeader(s.in, &s.y4m, error)) return false;
      s.width = s.y4m.width;
      s.height = s.y4m.height;
      s.rate_num = s.y4m.rate_num;
      s.rate_den = s.y4m.rate_den;
      // The 6 bytes are the "FRAME\n" line before each frame, so raw_frame_size is the step from
      // one frame to the next. At 320x240 in 4:2:0 that is 76800 + 38400 + 6 = 115206;
      // SourceFrameSize leaves the 6 out.
      s.raw_frame_size = PlanarSize(s.y4m.chroma, s.width, s.height) + 6;
      break;
    }
    case StreamKind::kYuy2:
    case StreamKind::kUyvy:
    case StreamKind::kRgb24:
      // Raw frames carry no header, so the size has to come from the options.
      if (options.width == 0) {
        *error = std::string("raw ") + StreamKindName(s.kind) + " input needs --size WxH";
        return false;
      }
      s.width = options.width;
      s.height = options.height;
      // Rows of raw files are taken as unpadded: 3 bytes per RGB pixel, 2 for the packed 4:2:2
      // kinds.
      s.raw_frame_size =
          static_cast<std::uint64_t>(s.width) * s.height * (s.kind == StreamKind::kRgb24 ? 3 : 2);
      break;
    case StreamKind::kPpm: {
      std::uint32_t w = 0, h = 0;
      const PpmStatus status = ReadPpmHeader(s.in, &w, &h, error);
      if (status != PpmStatus::kImage) {
        if (status == PpmStatus::kEnd) *error = path + ": empty input (no PPM image)";
        return false;
      }
      s.width = w;
      s.height = h;
      // The size could only be learned by consuming the first image's header. This tells
      // ReadFrameBytes that the stream already stands at the pixels.
      s.ppm_header_pending = true;
      s.raw_frame_size = static_cast<std::uint64_t>(w) * h * 3;
      break;
    }
  }
  s.rgb = s.kind == StreamKind::kRgb24 || s.kind == StreamKind::kPpm;
  // An estimate: the division counts header bytes as if they were frame data. A numbered sequence
  // gets none, since file_size covers its first file alone.
  if (file_size > 0 && s.ppm_pattern.empty() && s.raw_frame_size > 0)
    s.frames_expected = static_cast<std::uint64_t>(file_size) / s.raw_frame_size;
  // Needs a known file size and frames at a constant step. PPM is left out because each image has
  // a text header of its own length.
  s.positioned =
      file_size >= 0 && s.kind != StreamKind::kPpm && OpenPositionedReads(s.in, &s.reads);
  if (s.positioned) {
    // For y4m this is just past the stream header that was read above; for raw files no header has
    // been consumed.
    s.frames_start = TellPosition(s.in);
    s.file_size = static_cast<std::uint64_t>(file_size);
  }
  return true;
}

}  // namespace

// A named format other than avi settles the matter without opening the file, as does standard
// input. An avi extension is accepted unseen; only the remaining paths are opened.
bool SourceIsAvi(const std::string& format, const std::string& path) {
  if (path == "-" || (!format.empty() && Lower(format) != "avi")) return false;
  if (Extension(path) == "avi") return true;
  // Without a kind named, the content decides: an AVI file under another name is read as one.
  // Only a regular file is looked into (opening a FIFO would wait for its writer).
  if (KindOfPath(path) != PathKind::kRegular) return false;
  std::FILE* in = OpenForReading(path);
  if (in == nullptr) return false;
  const bool avi = LooksLikeAvi(in);
  std::fclose(in);
  return avi;
}

// The size is checked before any size is derived from it, and the option's rate replaces the
// file's last. On failure s may still hold an open file, which CloseSource closes.
bool OpenSource(const std::string& path, const SourceOptions& options, PictureSource& s,
                std::string* error) {
  s = PictureSource{};
  s.path = path;
  if (SourceIsAvi(options.format, path)) {
    if (!OpenAviInput(path, options, s, error)) return false;
  } else if (!OpenStreamInput(path, options, s, error)) {
    return false;
  }
  if (!CheckSize(s.width, s.height, error)) return false;
  if (options.rate_num != 0) {
    s.rate_num = options.rate_num;  // --rate overrides the file's own
    s.rate_den = options.rate_den;
  }
  s.picture_size = CodecPictureSize(s.width, s.height, s.rgb);
  return true;
}

// Bytes a frame buffer must hold. For y4m it is less than raw_frame_size, which includes the FRAME
// line.
std::uint64_t SourceFrameSize(const PictureSource& s) {
  if (s.avi) return AviFrameSize(*s.avi);
  return s.kind == StreamKind::kY4m ? PlanarSize(s.y4m.chroma, s.width, s.height)
                                    : s.raw_frame_size;
}

// When true, a frame can be read straight into the picture buffer and needs no conversion.
bool SourceFrameIsPicture(const PictureSource& s) {
  if (s.avi) return AviFrameIsPicture(*s.avi);
  return s.kind == StreamKind::kYuy2;
}

namespace {

// Reads the frame numbered frames_read from the current place. frames_read and bytes_read move
// only when a whole frame arrived, so a failed read leaves the count of good frames intact.
ReadStatus ReadFrameBytes(PictureSource& s, std::uint8_t* frame_bytes, std::string* error) {
  const std::uint64_t frame = s.frames_read;
  if (s.avi) {
    const ReadStatus status = ReadAviFrame(s.reads, *s.avi, frame, frame_bytes, error);
    if (status != ReadStatus::kFrame) return status;
    // Counts the delivered size, also for OVRX frames, whose stored size differs, and for dropped
    // frames.
    s.bytes_read += s.raw_frame_size;
    ++s.frames_read;
    return status;
  }
  switch (s.kind) {
    case StreamKind::kY4m: {
      const ReadStatus status = ReadY4mFrame(s.in, s.y4m, frame_bytes, frame, error);
      if (status != ReadStatus::kFrame) return status;
      s.bytes_read += s.raw_frame_size;
      break;
    }
    case StreamKind::kYuy2:
    case StreamKind::kUyvy:
    case StreamKind::kRgb24: {
      const std::size_t want = static_cast<std::size_t>(s.raw_frame_size);
      const std::size_t got = ReadFully(s.in, frame_bytes, want);
      // No bytes at all means the file ended between two frames, which is a normal end; a partial
      // frame is a cut.
      if (got == 0) return ReadStatus::kEnd;
      if (got != want) {
        *error = RawCutText(frame, got, want);
        return ReadStatus::kCut;
      }
      s.bytes_read += want;
      break;
    }
    case StreamKind::kPpm: {
      if (!s.ppm_header_pending) {
        std::uint32_t w = 0, h = 0;
        // NextPpmHeader tells the end of a sequence from a failed open by whether *error is empty,
        // so an old message would turn the end into an error.
        error->clear();
        const PpmStatus status = NextPpmHeader(s, &w, &h, error);
        if (status == PpmStatus::kEnd) return ReadStatus::kEnd;
        if (status == PpmStatus::kError) {
          *error = "PPM image " + std::to_string(frame) + ": " + *error;
          return ReadStatus::kError;
        }
        // Later images must match the first, because the buffers and picture_size were derived
        // from it.
        if (w != s.width || h != s.height) {
          *error = "PPM image " + std::to_string(frame) + " is " + std::to_string(w) + "x" +
                   std::to_string(h) + ", the first was " + std::to_string(s.width) + "x" +
                   std::to_string(s.height);
          return ReadStatus::kError;
        }
      }
      // Cleared before the pixels are read, so the next call looks for a new header.
      s.ppm_header_pending = false;
      const std::size_t want = static_cast<std::size_t>(s.raw_frame_size);
      if (ReadFully(s.in, frame_bytes, want) != want) {
        *error = "PPM image " + std::to_string(frame) + " is truncated";
        return ReadStatus::kCut;
      }
      s.bytes_read += want;
      break;
    }
  }
  ++s.frames_read;
  return ReadStatus::kFrame;
}

}  // namespace

// Reads the next frame in order and turns cuts and stops into a plain end of input. The caller
// sees kEnd and finds the reason in s.cut; kError is passed on with its message.
ReadStatus ReadSourceFrame(PictureSource& s, std::uint8_t* frame, std::string* error) {
  // Lead-in frames are zero bytes in the file's layout, handed out ahead of the file's own frames.
  // They do not advance frames_read.
  if (s.lead_in > 0) {
    --s.lead_in;
    std::memset(frame, 0, static_cast<std::size_t>(SourceFrameSize(s)));
    return ReadStatus::kFrame;
  }
  // Once cut, the input stays ended: another read would start in the middle of a frame.
  if (!s.cut.empty()) return ReadStatus::kEnd;
  s.positioned = false;  // the offsets of later frames hold only for frames claimed in order
  BeginBlockingRead();
  // The stop signal is looked at between the two calls, so a stop that has already arrived starts
  // no read. A frame that was read whole is still delivered even when a stop came meanwhile.
  const ReadStatus status = StopSignal() != 0 ? ReadStatus::kCut : ReadFrameBytes(s, frame, error);
  EndBlockingRead();
  // A stop ends the input; a read it cut short holds no whole frame.
  if (status != ReadStatus::kFrame && StopSignal() != 0) {
    s.cut = "interrupted";
    error->clear();
    return ReadStatus::kEnd;
  }
  // The frames before the cut stay usable, so the message moves to s.cut and *error is left empty.
  if (status == ReadStatus::kCut) {
    s.cut = *error;
    error->clear();
    return ReadStatus::kEnd;
  }
  return status;
}

// Reads only the layout in s and changes nothing there, so the frame may have come from either way
// of reading.
void ConvertSourceFrame(const PictureSource& s, const std::uint8_t* frame, std::uint8_t* picture) {
  if (s.avi) {
    ConvertAviFrame(*s.avi, frame, picture);
    return;
  }
  switch (s.kind) {
    case StreamKind::kY4m:
      PlanarToYuy2(frame, s.y4m.chroma, s.width, s.height, picture);
      break;
    case StreamKind::kYuy2:
      // With one buffer for both there is nothing to move, and memcpy must not get overlapping
      // memory.
      if (frame != picture) std::memcpy(picture, frame, static_cast<std::size_t>(s.picture_size));
      break;
    case StreamKind::kUyvy:
      UyvyToYuy2(frame, picture, static_cast<std::size_t>(s.raw_frame_size));
      break;
    case StreamKind::kRgb24:
    case StreamKind::kPpm:
      RgbRowsToBitmap(frame, s.width, s.height, picture);
      break;
  }
}

ReadStatus ReadSourcePicture(PictureSource& s, std::uint8_t* picture, std::string* error) {
  // Made at the first picture, once the codec has taken the size: a header alone costs nothing.
  if (!SourceFrameIsPicture(s) && s.scratch.empty())
    s.scratch.resize(static_cast<std::size_t>(SourceFrameSize(s)));
  // A frame that is already the codec's picture skips the scratch buffer.
  std::uint8_t* frame = SourceFrameIsPicture(s) ? picture : s.scratch.data();
  const ReadStatus status = ReadSourceFrame(s, frame, error);
  if (status == ReadStatus::kFrame) ConvertSourceFrame(s, frame, picture);
  return status;
}

// Reserves up to wanted consecutive frames, starting at the old frames_read, without reading their
// pictures; ReadSourceFrameAt or ReadSourcePictureAt fetches them afterwards. Getting fewer than
// wanted is no error: it means the rest must be read in order with ReadSourceFrame. False is
// returned only when the stream cannot be moved to that place.
bool ClaimSourceFrames(PictureSource& s, std::uint32_t wanted, std::uint32_t* claimed,
                       std::string* error) {
  *claimed = 0;
  // Nothing is claimed and true is returned, which sends the caller on to ReadSourceFrame.
  if (!s.positioned) return true;
  if (s.avi) {
    // The index gives every frame's place; the frames past the usable ones are read in order,
    // which reports why the input ends there.
    while (*claimed < wanted && s.lead_in == 0 && StopSignal() == 0 &&
           s.frames_read < s.avi->usable) {
      ++s.frames_read;
      s.bytes_read += s.raw_frame_size;
      ++*claimed;
    }
    // No seek is needed here, unlike below: ReadAviFrame is given the frame's number, not a stream
    // position.
    if (*claimed < wanted) s.positioned = false;
    return true;
  }
  while (*claimed < wanted && s.lead_in == 0 && StopSignal() == 0) {
    // With a 60-byte stream header and 115206 bytes per frame, frame 2 starts at 60 + 2 * 115206 =
    // 230472.
    const std::uint64_t at = s.frames_start + s.frames_read * s.raw_frame_size;
    // Only frames that lie wholly inside the file are claimed; a partial last one is left to the
    // stream reader, which reports the cut.
    if (at + s.raw_frame_size > s.file_size) {
      const std::int64_t size = RegularFileSize(s.in);  // it may have grown since
      s.file_size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
      if (at + s.raw_frame_size > s.file_size) break;
    }
    if (s.kind == StreamKind::kY4m) {
      char line[6];
      // The fixed step holds only while each frame line is exactly "FRAME\n". A line with
      // parameters is longer and shifts all that follows, so claiming stops there and reading in
      // order takes over.
      if (ReadFileAt(s.reads, at, line, sizeof line) != 6 || std::memcmp(line, "FRAME\n", 6) != 0)
        break;
    }
    ++s.frames_read;
    s.bytes_read += s.raw_frame_size;
    ++*claimed;
  }
  if (*claimed == wanted) return true;
  s.positioned = false;
  // Claiming has not moved the stream past the claimed frames, so it is set to the first unclaimed
  // one before reading in order resumes.
  if (SeekTo(s.in, s.frames_start + s.frames_read * s.raw_frame_size)) return true;
  *error = s.path + ": cannot seek to frame " + std::to_string(s.frames_read);
  return false;
}

namespace {

// The rows of a band of a YUV4MPEG2 frame read by position: an even number, so a band of 4:2:0
// starts at a chroma row; its planes (about 120 kB at 1920 pixels) stay in the core's cache
// while they are converted.
constexpr std::uint32_t kBandRows = 32;

// Where frame frame_number's bytes begin in a positioned file (after its FRAME line, for y4m).
std::uint64_t FrameDataAt(const PictureSource& s, std::uint64_t frame_number) {
  return s.frames_start + frame_number * s.raw_frame_size + (s.kind == StreamKind::kY4m ? 6 : 0);
}

// A read of frame frame_number by position (its bytes from start) came short at offset, with got
// bytes (or an error): the file ends at or before offset + got, exactly there when got > 0, or
// where its size now says. What the stream reader says of a file that ends there.
ReadStatus FrameCutAt(const PictureSource& s, std::uint64_t frame_number, std::uint64_t start,
                      std::uint64_t offset, std::int64_t got, std::string* error) {
  // A negative count is a failed read and says nothing about where the file ends, so it is an
  // error, not a cut.
  if (got < 0) {
    *error = s.path + ": read failed at frame " + std::to_string(frame_number);
    return ReadStatus::kError;
  }
  const std::uint64_t size = SourceFrameSize(s);
  std::uint64_t end = offset + static_cast<std::uint64_t>(got);
  const std::int64_t file_size = RegularFileSize(s.in);
  // Bands are not read in file order. If the file ends inside the Y plane, the first read to fail
  // may be a band's Cb, far beyond the end; the file's size brings the reported end back to the
  // true place.
  if (file_size >= 0) end = std::min(end, static_cast<std::uint64_t>(file_size));
  // The end lies before the picture data, so the FRAME line itself is incomplete.
  if (s.kind == StreamKind::kY4m && end < start) {
    *error = Y4mFrameLineCutText(frame_number);
    return ReadStatus::kCut;
  }
  // Bytes of this frame that exist, kept below size because the frame did come short: with start
  // 1000 and the end at 78000 it is 77000. An end at or before start gives 0.
  const std::uint64_t whole = end > start ? std::min(end - start, size - 1) : 0;
  *error = s.kind == StreamKind::kY4m ? Y4mPlanesCutText(frame_number, whole, size)
                                      : RawCutText(frame_number, whole, size);
  return ReadStatus::kCut;
}

}  // namespace

// Takes a const source and leaves frames_read alone; the frame must have been claimed, as its
// offset assumes the constant step.
ReadStatus ReadSourceFrameAt(const PictureSource& s, std::uint64_t frame_number,
                             std::uint8_t* frame, std::string* error) {
  if (s.avi) {
    const ReadStatus status = ReadAviFrameAt(s.reads, *s.avi, frame_number, frame, error);
    if (status == ReadStatus::kError) *error = s.path + ": " + *error;
    return status;
  }
  const std::uint64_t start = FrameDataAt(s, frame_number);
  const std::uint64_t size = SourceFrameSize(s);
  // frame holds one whole frame, so its size fits in memory's own width.
  const std::int64_t got = ReadFileAt(s.reads, start, frame, static_cast<std::size_t>(size));
  // Compared as signed numbers, so a negative error result cannot pass for a large count.
  if (got == static_cast<std::int64_t>(size)) return ReadStatus::kFrame;
  return FrameCutAt(s, frame_number, start, start, got, error);
}

// Bytes of the band buffer that ReadSourcePictureAt needs; 0 when it reads straight into the
// picture. A y4m band at width 1920 in 4:2:0 takes 61440 + 2 * 960 * 16 = 92160 bytes, whatever
// the height above 32 rows.
std::uint64_t SourceBandSize(const PictureSource& s) {
  if (s.kind == StreamKind::kY4m)
    return PlanarSize(s.y4m.chroma, s.width, std::min<std::uint32_t>(kBandRows, s.height));
  return SourceFrameIsPicture(s) ? 0 : SourceFrameSize(s);
}

ReadStatus ReadSourcePictureAt(const PictureSource& s, std::uint64_t frame_number,
                               std::uint8_t* band, std::uint8_t* picture, std::string* error) {
  // Other kinds are read as whole frames, so here band must hold a full frame unless the frame is
  // already the picture.
  if (s.kind != StreamKind::kY4m) {
    std::uint8_t* frame = SourceFrameIsPicture(s) ? picture : band;
    const ReadStatus status = ReadSourceFrameAt(s, frame_number, frame, error);
    if (status == ReadStatus::kFrame) ConvertSourceFrame(s, frame, picture);
    return status;
  }
  const ChromaLayout layout = s.y4m.chroma;
  const std::uint64_t width = s.width;
  const std::uint64_t chroma_width = width / 2;
  const std::uint64_t start = FrameDataAt(s, frame_number);
  // Where the Cb and Cr planes begin in the file; each band takes a slice of all three planes.
  const std::uint64_t cb = start + width * s.height;
  const std::uint64_t cr = cb + chroma_width * ChromaRows(layout, s.height);
  for (std::uint32_t row = 0; row < s.height; row += kBandRows) {
    const std::uint32_t rows = std::min(kBandRows, s.height - row);
    // Bands start at multiples of 32, so the halving is exact: row 64 starts at chroma row 32.
    const std::uint64_t chroma_row = layout == ChromaLayout::k420 ? row / 2 : row;
    const std::uint64_t luma_bytes = width * rows;
    // Only the last band can have an odd number of rows, and its chroma count is rounded up. At
    // height 33 the bands take 16 and 1 chroma rows, which make up the plane's 17.
    const std::uint64_t chroma_bytes = chroma_width * ChromaRows(layout, rows);
    // The band's Y rows, then its Cb and its Cr rows: a planar picture of rows rows.
    const struct {
      std::uint64_t offset, bytes;
      std::uint8_t* to;
    } reads[] = {{start + width * row, luma_bytes, band},
                 {cb + chroma_width * chroma_row, chroma_bytes, band + luma_bytes},
                 {cr + chroma_width * chroma_row, chroma_bytes, band + luma_bytes + chroma_bytes}};
    for (const auto& r : reads) {
      const std::int64_t got =
          ReadFileAt(s.reads, r.offset, r.to, static_cast<std::size_t>(r.bytes));
      // start goes along with the failing offset, so the message can count bytes from the frame's
      // beginning instead of the band's.
      if (got != static_cast<std::int64_t>(r.bytes))
        return FrameCutAt(s, frame_number, start, r.offset, got, error);
    }
    // Packed YUY2 has 2 bytes per pixel, so the band lands at 2 * width * row in the picture.
    PlanarToYuy2(band, layout, s.width, rows, picture + 2 * width * row);
  }
  return ReadStatus::kFrame;
}

// Sets the counts back to the frames that really arrived, since claiming had counted them in
// advance. A non-empty cut makes later ReadSourceFrame calls end the input.
void EndSourceAt(PictureSource& s, std::uint64_t frames, const std::string& cut) {
  s.positioned = false;
  s.frames_read = frames;
  s.bytes_read = frames * s.raw_frame_size;
  s.cut = cut;
}

void CloseSource(PictureSource& s) {
  // The readers by position were opened from s.in, so they are closed while it is still open.
  ClosePositionedReads(&s.reads);
  if (s.in != nullptr && s.in != stdin) std::fclose(s.in);
  // A second call then finds no stream to close.
  s.in = nullptr;
}

// An OVRX file passes on the description stored in it, so encoding it again still names the source
// the clip was first made from, not OVRX; the keys are not carried over.
SourceDescription DescribeSource(const PictureSource& s) {
  SourceDescription d;
  if (s.avi && s.avi->pixels == AviPixels::kCoded) {
    d = DecodeSourceDescription(s.avi->file.video.source_description);
    d.keys.clear();
    return d;
  }
  // s.kind says kRgb24 for both RGB depths, so 32-bit input has to be named from the AVI layout.
  d.kind = s.avi && s.avi->pixels == AviPixels::kRgb32 ? "rgb32" : StreamKindName(s.kind);
  // OpenSink parses these fields to give a y4m output the same chroma layout and header fields.
  if (s.kind == StreamKind::kY4m) d.y4m_fields = s.y4m.fields;
  return d;
}
