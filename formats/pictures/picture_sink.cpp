#include "formats/pictures/picture_sink.h"

#include "codec/colour_conversion.h"
#include "formats/pictures/picture_layout.h"
#include "formats/pictures/ppm.h"

namespace {

// The YUV4MPEG2 stream header, written before the first picture (or at the end, for none).
bool WriteY4mHeaderOnce(PictureSink& sink) {
  if (sink.header_written) return true;
  const std::string header = FormatY4mHeader(sink.y4m);
  sink.header_written = true;
  return WriteFully(sink.out.file, header.data(), header.size());
}

}  // namespace

bool SinkPictureKind(const std::string& format, const std::string& path, PictureKind* picture,
                     StreamKind* kind, std::string* error) {
  if (!StreamKindFromName(format, path, kind, error)) return false;
  *picture = (*kind == StreamKind::kRgb24 || *kind == StreamKind::kPpm) ? PictureKind::kRgb24
                                                                        : PictureKind::kYuy2;
  return true;
}

bool OpenSink(const std::string& path, const std::string& format, bool force, std::uint32_t width,
              std::uint32_t height, std::uint32_t rate, std::uint32_t scale,
              const SourceDescription& source, std::uint64_t pictures, PictureSink& sink,
              std::string* error) {
  sink = PictureSink{};
  if (!SinkPictureKind(format, path, &sink.codec_picture, &sink.kind, error)) return false;
  sink.width = width;
  sink.height = height;
  const bool rgb = sink.codec_picture == PictureKind::kRgb24;
  sink.codec_picture_size = CodecPictureSize(width, height, rgb);
  if (sink.kind == StreamKind::kY4m) {
    sink.y4m.width = width;
    sink.y4m.height = height;
    sink.y4m.rate_num = rate == 0 ? 25 : rate;
    sink.y4m.rate_den = scale == 0 ? 1 : scale;
    Y4mHeader parsed;
    std::string ignored;
    if (source.kind == "y4m" && !source.y4m_fields.empty() &&
        ParseY4mHeader("YUV4MPEG2 W2 H2 " + source.y4m_fields, &parsed, &ignored)) {
      sink.y4m.fields = parsed.fields;
      sink.y4m.chroma = parsed.chroma;
    } else {
      sink.y4m.fields = "C422";
      sink.y4m.chroma = ChromaLayout::k422;
    }
    sink.scratch.resize(PlanarSize(sink.y4m.chroma, width, height));
  } else if (sink.kind == StreamKind::kRgb24 || sink.kind == StreamKind::kPpm ||
             sink.kind == StreamKind::kUyvy) {
    sink.scratch.resize(static_cast<std::size_t>(width) * height * (rgb ? 3 : 2));
  }
  sink.force = force;
  if (sink.kind == StreamKind::kPpm && IsNumberedPattern(path)) {
    sink.pattern = path;
    for (std::uint64_t i = 0; i < pictures && !force; ++i) {
      const std::string name = NumberedName(path, static_cast<int>(i));
      if (PathExists(name)) {
        *error = name + ": already exists (use --force to overwrite)";
        return false;
      }
    }
    return true;
  }
  return CreateOutput(path, {force, false}, sink.out, error);
}

bool WriteSinkPicture(PictureSink& sink, const std::uint8_t* picture, std::string* error) {
  if (!sink.pattern.empty() && !CreateOutput(NumberedName(sink.pattern, sink.next_index++),
                                             {sink.force, false}, sink.out, error))
    return false;
  std::FILE* f = sink.out.file;
  bool ok = true;
  switch (sink.kind) {
    case StreamKind::kY4m:
      ok = WriteY4mHeaderOnce(sink);
      Yuy2ToPlanar(picture, sink.y4m.chroma, sink.width, sink.height, sink.scratch.data());
      ok = ok && WriteY4mFrame(f, sink.scratch.data(), sink.scratch.size());
      break;
    case StreamKind::kYuy2:
      ok = WriteFully(f, picture, static_cast<std::size_t>(sink.codec_picture_size));
      break;
    case StreamKind::kUyvy:
      UyvyToYuy2(picture, sink.scratch.data(), sink.scratch.size());
      ok = WriteFully(f, sink.scratch.data(), sink.scratch.size());
      break;
    case StreamKind::kRgb24:
      BitmapToRgbRows(picture, sink.width, sink.height, sink.scratch.data());
      ok = WriteFully(f, sink.scratch.data(), sink.scratch.size());
      break;
    case StreamKind::kPpm:
      BitmapToRgbRows(picture, sink.width, sink.height, sink.scratch.data());
      ok = WritePpm(f, sink.scratch.data(), sink.width, sink.height);
      break;
  }
  if (!ok)
    *error =
        (sink.out.is_stdout ? std::string("standard output") : sink.out.path) + ": write failed";
  if (ok && !sink.pattern.empty()) return CommitOutput(sink.out, error);
  return ok;
}

bool CommitSink(PictureSink& sink, std::string* error) {
  if (!sink.pattern.empty()) return true;  // each file was committed when written
  // A failed header write shows as a failed flush when the output is committed.
  if (sink.kind == StreamKind::kY4m && sink.out.file != nullptr) WriteY4mHeaderOnce(sink);
  return CommitOutput(sink.out, error);
}

void AbandonSink(PictureSink& sink) {
  AbandonOutput(sink.out);
}
