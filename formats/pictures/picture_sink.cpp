// SPDX-License-Identifier: BSD-2-Clause
#include "formats/pictures/picture_sink.h"

#include <cstring>

#include "codec/colour_conversion.h"
#include "formats/pictures/picture_layout.h"
#include "formats/pictures/ppm.h"

namespace {

// The YUV4MPEG2 stream header, written before the first picture (or at the end, for none).
bool WriteY4mHeaderOnce(PictureSink& sink) {
  // Later calls return true without writing, so the header goes out once per sink.
  if (sink.header_written) return true;
  const std::string header = FormatY4mHeader(sink.y4m);
  // Set before the write, so a header whose write failed is not tried a second time.
  sink.header_written = true;
  return WriteFully(sink.out.file, header.data(), header.size());
}

}  // namespace

bool SinkPictureKind(const std::string& format, const std::string& path, PictureKind* picture,
                     StreamKind* kind, std::string* error) {
  // On an unknown name *picture is left as it was and *error holds the reason.
  if (!StreamKindFromName(format, path, kind, error)) return false;
  *picture = (*kind == StreamKind::kRgb24 || *kind == StreamKind::kPpm) ? PictureKind::kRgb24
                                                                        : PictureKind::kYuy2;
  return true;
}

bool OpenSink(const std::string& path, const std::string& format, bool force, std::uint32_t width,
              std::uint32_t height, std::uint32_t rate, std::uint32_t scale,
              const SourceDescription& source, std::uint64_t pictures, PictureSink& sink,
              std::string* error) {
  // A reused sink must not carry over header_written, pattern or next_index from the output
  // before.
  sink = PictureSink{};
  if (!SinkPictureKind(format, path, &sink.codec_picture, &sink.kind, error)) return false;
  sink.width = width;
  sink.height = height;
  const bool rgb = sink.codec_picture == PictureKind::kRgb24;
  sink.codec_picture_size = CodecPictureSize(width, height, rgb);
  if (sink.kind == StreamKind::kY4m) {
    sink.y4m.width = width;
    sink.y4m.height = height;
    // Rate and scale are replaced each on its own, so neither side of the header's ratio is 0.
    sink.y4m.rate_num = rate == 0 ? 25 : rate;
    sink.y4m.rate_den = scale == 0 ? 1 : scale;
    Y4mHeader parsed;
    std::string ignored;
    // The source's fields are parsed behind a dummy 2x2 size, which is thrown away; only the
    // fields and the chroma layout they name are kept. Fields that do not parse fall back to
    // 4:2:2.
    if (source.kind == "y4m" && !source.y4m_fields.empty() &&
        ParseY4mHeader("YUV4MPEG2 W2 H2 " + source.y4m_fields, &parsed, &ignored)) {
      sink.y4m.fields = parsed.fields;
      sink.y4m.chroma = parsed.chroma;
    } else {
      sink.y4m.fields = "C422";
      sink.y4m.chroma = ChromaLayout::k422;
    }
  }
  sink.force = force;
  if (sink.kind == StreamKind::kPpm && IsNumberedPattern(path)) {
    sink.pattern = path;
    // Every name to be written is looked up before the first picture, so a clash at number 7 does
    // not leave files 0 to 6 behind. With force nothing is looked up.
    for (std::uint64_t i = 0; i < pictures && !force; ++i) {
      const std::string name = NumberedName(path, static_cast<int>(i));
      if (PathExists(name)) {
        *error = name + ": already exists (use --force to overwrite)";
        return false;
      }
    }
    // No file is open yet: WriteSinkFrame creates one per picture.
    return true;
  }
  return CreateOutput(path, {force, false}, sink.out, error);
}

// Bytes of picture data alone, without stream or frame headers. It can differ from
// codec_picture_size: a 2x2 RGB picture is 12 bytes here, but 16 as a bitmap with rows padded from
// 6 to 8 bytes.
std::uint64_t SinkFrameSize(const PictureSink& sink) {
  switch (sink.kind) {
    case StreamKind::kY4m:
      return PlanarSize(sink.y4m.chroma, sink.width, sink.height);
    case StreamKind::kYuy2:
    case StreamKind::kUyvy:
      return static_cast<std::uint64_t>(sink.width) * sink.height * 2;
    case StreamKind::kRgb24:
    case StreamKind::kPpm:
      return static_cast<std::uint64_t>(sink.width) * sink.height * 3;
  }
  return 0;
}

void ArrangeSinkPicture(const PictureSink& sink, const std::uint8_t* picture, std::uint8_t* frame) {
  switch (sink.kind) {
    case StreamKind::kY4m:
      Yuy2ToPlanar(picture, sink.y4m.chroma, sink.width, sink.height, frame);
      break;
    case StreamKind::kYuy2:
      // The caller may pass the same buffer twice; memcpy must not be given overlapping memory.
      if (frame != picture)
        std::memcpy(frame, picture, static_cast<std::size_t>(sink.codec_picture_size));
      break;
    case StreamKind::kUyvy:
      UyvyToYuy2(picture, frame, static_cast<std::size_t>(SinkFrameSize(sink)));
      break;
    case StreamKind::kRgb24:
    case StreamKind::kPpm:
      BitmapToRgbRows(picture, sink.width, sink.height, frame);
      break;
  }
}

bool WriteSinkFrame(PictureSink& sink, const std::uint8_t* frame, std::string* error) {
  // For numbered files the output is created here, before its FILE is taken below. The index moves
  // on with each attempt, so pictures are named in the order they are written.
  if (!sink.pattern.empty() && !CreateOutput(NumberedName(sink.pattern, sink.next_index++),
                                             {sink.force, false, false}, sink.out, error))
    return false;
  std::FILE* f = sink.out.file;
  bool ok = true;
  switch (sink.kind) {
    case StreamKind::kY4m:
      // A frame is written only after the stream header succeeded.
      ok = WriteY4mHeaderOnce(sink) && WriteY4mFrame(f, frame, SinkFrameSize(sink));
      break;
    case StreamKind::kYuy2:
    case StreamKind::kUyvy:
    case StreamKind::kRgb24:
      ok = WriteFully(f, frame, static_cast<std::size_t>(SinkFrameSize(sink)));
      break;
    case StreamKind::kPpm:
      ok = WritePpm(f, frame, sink.width, sink.height);
      break;
  }
  if (!ok)
    *error = (sink.out.is_stdout ? std::string("standard output") : sink.out.path) + ": " +
             WriteFailedText();
  // Each numbered file is committed as soon as its picture is complete; a failed write returns
  // without committing it.
  if (ok && !sink.pattern.empty()) return CommitOutput(sink.out, error);
  return ok;
}

bool WriteSinkPicture(PictureSink& sink, const std::uint8_t* picture, std::string* error) {
  // A YUY2 picture already has the file's bytes and needs no copy.
  if (sink.kind == StreamKind::kYuy2) return WriteSinkFrame(sink, picture, error);
  // Made at the first picture: a writer whose pictures are arranged elsewhere never needs it.
  const auto size = static_cast<std::size_t>(SinkFrameSize(sink));
  // The buffer only grows and is reused for the pictures that follow.
  if (sink.scratch.size() < size) sink.scratch.resize(size);
  ArrangeSinkPicture(sink, picture, sink.scratch.data());
  return WriteSinkFrame(sink, sink.scratch.data(), error);
}

bool CommitSink(PictureSink& sink, std::string* error) {
  if (!sink.pattern.empty()) return true;  // each file was committed when written
  // A failed header write shows as a failed flush when the output is committed.
  if (sink.kind == StreamKind::kY4m && sink.out.file != nullptr) WriteY4mHeaderOnce(sink);
  // A single stream is committed here once, after the last picture.
  return CommitOutput(sink.out, error);
}

void AbandonSink(PictureSink& sink) {
  AbandonOutput(sink.out);
}
