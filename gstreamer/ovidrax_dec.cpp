// SPDX-License-Identifier: BSD-2-Clause
#include "gstreamer/ovidrax_dec.h"

#include <gst/video/gstvideodecoder.h>
#include <gst/video/video.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/fourcc.h"
#include "gstreamer/stream_format.h"
#include "ovidrax/ovidrax.h"

GST_DEBUG_CATEGORY_STATIC(ovidrax_dec_debug);
#define GST_CAT_DEFAULT ovidrax_dec_debug

namespace {

struct OvidraxDec {
  GstVideoDecoder parent;
  ovidrax_decoder* decoder;  // present while a stream format is set
  GstVideoFormat format;     // the output format downstream chose
  int output_format;         // the same, as the library names it
  std::size_t shortest_frame;
  gboolean need_key;  // a delta frame is only decoded after its key frame
  // Caps refused once are refused again without a second message (the demuxer sends its caps
  // again with every frame it pushes).
  GstCaps* refused_caps;
  gboolean short_frames_told;  // frames too short for the picture: one warning per stream
  guint64 key_frame_spacing;   // StreamFormat's
};

struct OvidraxDecClass {
  GstVideoDecoderClass parent;
};

// An unchecked cast, valid only for instances of this element.
#define OVIDRAX_DEC(object) (reinterpret_cast<OvidraxDec*>(object))

// Generates ovidrax_dec_get_type and ovidrax_dec_parent_class, and refers by name to
// ovidrax_dec_class_init and ovidrax_dec_init below, so those names must match.
G_DEFINE_TYPE(OvidraxDec, ovidrax_dec, GST_TYPE_VIDEO_DECODER)

// The sink caps as the AVI demuxer gives an OVRX stream's: the code as a decimal int.
struct CapsText {
  char text[64];
};
constexpr CapsText SinkCapsText() {
  static_assert(kFourccOvrx <= 0x7fffffffu, "the caps carry the code as a signed int");
  constexpr char kPrefix[] = "video/x-avi-unknown, fourcc = (int) ";
  CapsText caps{};
  std::size_t length = 0;
  for (std::size_t i = 0; kPrefix[i] != '\0'; ++i) caps.text[length++] = kPrefix[i];
  char digits[10] = {};
  std::size_t count = 0;
  for (std::uint32_t v = kFourccOvrx; v != 0; v /= 10)
    digits[count++] = static_cast<char>('0' + v % 10);
  while (count > 0) caps.text[length++] = digits[--count];
  return caps;
}
constexpr CapsText kSinkCaps = SinkCapsText();

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(kSinkCaps.text));

// The stream's own format first: YUY2 is what the codec decodes to.
GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("{ YUY2, UYVY, BGR, BGRx }")));

struct OutputFormat {
  GstVideoFormat gst;
  int library;
};
constexpr OutputFormat kOutputFormats[] = {
    {GST_VIDEO_FORMAT_YUY2, OVIDRAX_YUY2},
    {GST_VIDEO_FORMAT_UYVY, OVIDRAX_UYVY},
    {GST_VIDEO_FORMAT_BGR, OVIDRAX_RGB24},
    {GST_VIDEO_FORMAT_BGRx, OVIDRAX_RGB32},
};

void CloseDecoder(OvidraxDec* self) {
  ovidrax_decoder_destroy(self->decoder);
  self->decoder = nullptr;
}

// The file the stream comes from, through the upstream elements' URI query: local files and
// mounted shares, under any name (the URI's escapes undone).
std::string UpstreamFile(GstVideoDecoder* decoder) {
  std::string path;
  GstQuery* query = gst_query_new_uri();
  if (gst_pad_peer_query(GST_VIDEO_DECODER_SINK_PAD(decoder), query)) {
    gchar* uri = nullptr;
    gst_query_parse_uri(query, &uri);
    if (uri != nullptr) {
      // Gives null for a URI that is not a local file, such as an http one; path then stays empty,
      // which the caller takes as not found. Both strings are owned here and need g_free.
      if (gchar* file = g_filename_from_uri(uri, nullptr, nullptr)) {
        path = file;
        g_free(file);
      }
      g_free(uri);
    }
  }
  gst_query_unref(query);
  return path;
}

// The stream's format: the picture size from the caps where a demuxer gives it (with whatever
// else they say), else everything from the file upstream names.
bool FindStreamFormat(GstVideoDecoder* decoder, GstCaps* caps, StreamFormat* format,
                      std::string* error) {
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  gint width = 0, height = 0;
  if (gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height)) {
    format->width = width;
    format->height = height;
    return true;
  }
  const std::string path = UpstreamFile(decoder);
  if (path.empty()) {
    *error =
        "GStreamer's AVI demuxer gives no picture size for an OVRX stream, so the decoder reads "
        "it from the file the stream comes from, and this stream comes from none (a pipe or a "
        "network source). Decode the file with the ovidrax tool instead, which writes a "
        "YUV4MPEG2 stream for any player that reads one: ovidrax decode FILE - | ... (for "
        "example ovidrax decode FILE - | mpv -)";
    return false;
  }
  return ReadStreamFormat(path, format, error);
}

// The first of our formats that downstream takes, YUY2 when it takes them all.
OutputFormat NegotiatedFormat(GstVideoDecoder* decoder) {
  GstPad* src = GST_VIDEO_DECODER_SRC_PAD(decoder);
  GstCaps* ours = gst_pad_get_pad_template_caps(src);
  GstCaps* allowed = gst_pad_peer_query_caps(src, ours);
  OutputFormat chosen = kOutputFormats[0];
  bool found = false;
  for (guint i = 0; allowed != nullptr && !found && i < gst_caps_get_size(allowed); ++i) {
    const GstStructure* s = gst_caps_get_structure(allowed, i);
    const GValue* value = gst_structure_get_value(s, "format");
    if (value == nullptr) continue;
    // A list names the formats in downstream's order of preference; ours break ties.
    const guint count = GST_VALUE_HOLDS_LIST(value) ? gst_value_list_get_size(value) : 1;
    for (guint j = 0; j < count && !found; ++j) {
      const GValue* v = GST_VALUE_HOLDS_LIST(value) ? gst_value_list_get_value(value, j) : value;
      if (!G_VALUE_HOLDS_STRING(v)) continue;
      const GstVideoFormat f = gst_video_format_from_string(g_value_get_string(v));
      for (const OutputFormat& o : kOutputFormats) {
        if (o.gst == f) {
          chosen = o;
          found = true;
          break;
        }
      }
    }
  }
  if (allowed != nullptr) gst_caps_unref(allowed);
  gst_caps_unref(ours);
  return chosen;
}

gboolean OvidraxDecSetFormat(GstVideoDecoder* decoder, GstVideoCodecState* state) {
  OvidraxDec* self = OVIDRAX_DEC(decoder);
  if (self->refused_caps != nullptr && gst_caps_is_equal(self->refused_caps, state->caps))
    return FALSE;
  CloseDecoder(self);
  StreamFormat format;
  std::string error;
  bool ok = FindStreamFormat(decoder, state->caps, &format, &error);
  if (ok) {
    const int result = ovidrax_decoder_create(format.width, format.height, 0, &self->decoder);
    ok = result == OVIDRAX_OK;
    if (!ok) {
      error = "stream of " + std::to_string(format.width) + "x" + std::to_string(format.height) +
              " pixels: " + ovidrax_error_text(result);
    }
  }
  if (!ok) {
    gst_caps_replace(&self->refused_caps, state->caps);
    GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("Cannot decode this OVRX stream: %s", error.c_str()),
                      (nullptr));
    return FALSE;
  }
  gst_caps_replace(&self->refused_caps, nullptr);
  self->shortest_frame = ovidrax_min_frame_size(format.width, format.height);
  self->need_key = TRUE;
  self->short_frames_told = FALSE;
  self->key_frame_spacing = format.key_frame_spacing;

  const OutputFormat output = NegotiatedFormat(decoder);
  self->format = output.gst;
  self->output_format = output.library;
  // Negotiated with the first frame that can fill a picture, so that a stream whose frames cannot
  // has none allocated.
  GstVideoCodecState* out =
      gst_video_decoder_set_output_state(decoder, output.gst, static_cast<guint>(format.width),
                                         static_cast<guint>(format.height), state);
  GstVideoInfo* info = &out->info;
  // What the caps do not say, the file does.
  if (GST_VIDEO_INFO_FPS_N(info) == 0 && format.rate != 0 && format.scale != 0 &&
      format.rate <= G_MAXINT && format.scale <= G_MAXINT) {
    GST_VIDEO_INFO_FPS_N(info) = static_cast<gint>(format.rate);
    GST_VIDEO_INFO_FPS_D(info) = static_cast<gint>(format.scale);
  }
  const GstStructure* in = gst_caps_get_structure(state->caps, 0);
  if (!gst_structure_has_field(in, "pixel-aspect-ratio") && format.pixel_aspect_x != 0) {
    GST_VIDEO_INFO_PAR_N(info) = static_cast<gint>(format.pixel_aspect_x);
    GST_VIDEO_INFO_PAR_D(info) = static_cast<gint>(format.pixel_aspect_y);
  }
  if (!gst_structure_has_field(in, "interlace-mode") && format.interlaced) {
    GST_VIDEO_INFO_INTERLACE_MODE(info) = GST_VIDEO_INTERLACE_MODE_INTERLEAVED;
    GST_VIDEO_INFO_FIELD_ORDER(info) = format.bottom_field_first
                                           ? GST_VIDEO_FIELD_ORDER_BOTTOM_FIELD_FIRST
                                           : GST_VIDEO_FIELD_ORDER_TOP_FIELD_FIRST;
  }
  gst_video_codec_state_unref(out);
  return TRUE;
}

// A frame that gives no picture: dropped, and every delta frame after it up to the next key
// frame. The base class counts it against its max-errors; below that the stream goes on, and the
// application hears of the skipped frame through a warning.
GstFlowReturn SkipDamagedFrame(OvidraxDec* self, GstVideoCodecFrame* frame, gsize size,
                               const char* what) {
  GstVideoDecoder* decoder = GST_VIDEO_DECODER(self);
  self->need_key = TRUE;
  ovidrax_decoder_reset(self->decoder);
  GstFlowReturn flow = GST_FLOW_OK;
  GST_VIDEO_DECODER_ERROR(self, 1, STREAM, DECODE, ("A damaged OVRX frame was skipped."),
                          ("%s frame of %" G_GSIZE_FORMAT " bytes", what, size), flow);
  if (flow == GST_FLOW_OK) {
    GST_ELEMENT_WARNING(
        self, STREAM, DECODE, ("A damaged OVRX frame was skipped."),
        ("%s frame of %" G_GSIZE_FORMAT " bytes; waiting for the next key frame", what, size));
  }
  gst_video_decoder_drop_frame(decoder, frame);
  return flow;
}

GstFlowReturn OvidraxDecHandleFrame(GstVideoDecoder* decoder, GstVideoCodecFrame* frame) {
  OvidraxDec* self = OVIDRAX_DEC(decoder);
  if (self->decoder == nullptr) {
    gst_video_decoder_drop_frame(decoder, frame);
    return GST_FLOW_NOT_NEGOTIATED;
  }
  bool keyframe = !GST_BUFFER_FLAG_IS_SET(frame->input_buffer, GST_BUFFER_FLAG_DELTA_UNIT);
  // The demuxer's buffer offset is the frame's number in the stream.
  const guint64 number = GST_BUFFER_OFFSET(frame->input_buffer);
  if (self->key_frame_spacing != 0 && number != GST_BUFFER_OFFSET_NONE)
    keyframe = number % self->key_frame_spacing == 0;
  const gsize size = gst_buffer_get_size(frame->input_buffer);
  if (!keyframe && self->need_key) {
    GST_DEBUG_OBJECT(self, "delta frame without its key frame: dropped");
    return gst_video_decoder_drop_frame(decoder, frame);
  }
  // Refused before a picture is allocated for it: no such frame can fill one. An empty frame
  // (a dropped frame of the container) repeats the picture before it.
  if (size != 0 && size < self->shortest_frame) {
    if (!self->short_frames_told) {
      self->short_frames_told = TRUE;
      GST_ELEMENT_WARNING(self, STREAM, DECODE,
                          ("OVRX frames too short for the stream's picture size are skipped."),
                          ("a frame of %" G_GSIZE_FORMAT " bytes, where a whole one takes at "
                           "least %" G_GSIZE_FORMAT " (a damaged file, or a header that lies)",
                           size, self->shortest_frame));
    }
    self->need_key = TRUE;
    ovidrax_decoder_reset(self->decoder);
    return gst_video_decoder_drop_frame(decoder, frame);
  }

  GstFlowReturn flow = gst_video_decoder_allocate_output_frame(decoder, frame);
  if (flow != GST_FLOW_OK) {
    gst_video_decoder_drop_frame(decoder, frame);
    return flow;
  }
  GstMapInfo in;
  if (!gst_buffer_map(frame->input_buffer, &in, GST_MAP_READ)) {
    gst_video_decoder_drop_frame(decoder, frame);
    return GST_FLOW_ERROR;
  }
  GstVideoCodecState* state = gst_video_decoder_get_output_state(decoder);
  GstVideoFrame picture;
  int result = OVIDRAX_ERROR_NULL_POINTER;
  int worth = OVIDRAX_FRAME_DAMAGED;
  if (gst_video_frame_map(&picture, &state->info, frame->output_buffer, GST_MAP_WRITE)) {
    const gsize offset = GST_VIDEO_FRAME_PLANE_OFFSET(&picture, 0);
    const gsize mapped = picture.map[0].size;
    const ovidrax_picture out{
        GST_VIDEO_FRAME_PLANE_DATA(&picture, 0), mapped > offset ? mapped - offset : 0,
        static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&picture, 0)), self->output_format, 0};
    result = ovidrax_decode(self->decoder, in.size != 0 ? in.data : nullptr, in.size,
                            keyframe ? 1 : 0, &out, &worth);
    gst_video_frame_unmap(&picture);
  }
  gst_video_codec_state_unref(state);
  gst_buffer_unmap(frame->input_buffer, &in);

  // Data left over after the codes leaves the picture whole: it is shown as any other.
  if (result == OVIDRAX_OK &&
      (worth == OVIDRAX_FRAME_COMPLETE || worth == OVIDRAX_FRAME_LEFT_OVER)) {
    self->need_key = FALSE;
    return gst_video_decoder_finish_frame(decoder, frame);
  }
  if (result == OVIDRAX_OK || result == OVIDRAX_ERROR_NO_PICTURE)
    return SkipDamagedFrame(self, frame, size, worth == OVIDRAX_FRAME_CUT ? "a cut" : "a damaged");
  gst_video_decoder_drop_frame(decoder, frame);
  GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The codec refused an OVRX frame."),
                    ("%s", ovidrax_error_text(result)));
  return GST_FLOW_ERROR;
}

gboolean OvidraxDecFlush(GstVideoDecoder* decoder) {
  OvidraxDec* self = OVIDRAX_DEC(decoder);
  self->need_key = TRUE;
  if (self->decoder != nullptr) ovidrax_decoder_reset(self->decoder);
  return TRUE;
}

gboolean OvidraxDecStop(GstVideoDecoder* decoder) {
  OvidraxDec* self = OVIDRAX_DEC(decoder);
  CloseDecoder(self);
  gst_caps_replace(&self->refused_caps, nullptr);
  return TRUE;
}

void OvidraxDecFinalize(GObject* object) {
  OvidraxDec* self = OVIDRAX_DEC(object);
  CloseDecoder(self);
  gst_caps_replace(&self->refused_caps, nullptr);
  G_OBJECT_CLASS(ovidrax_dec_parent_class)->finalize(object);
}

void ovidrax_dec_class_init(OvidraxDecClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  GstVideoDecoderClass* decoder_class = GST_VIDEO_DECODER_CLASS(klass);
  object_class->finalize = OvidraxDecFinalize;
  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(
      element_class, "ovidrax OVRX video decoder", "Codec/Decoder/Video",
      "Decodes the lossless OVRX video codec to YUY2, UYVY, BGR or BGRx", "the ovidrax authors");
  decoder_class->set_format = OvidraxDecSetFormat;
  decoder_class->handle_frame = OvidraxDecHandleFrame;
  decoder_class->flush = OvidraxDecFlush;
  decoder_class->stop = OvidraxDecStop;
}

void ovidrax_dec_init(OvidraxDec* self) {
  self->decoder = nullptr;
  self->format = GST_VIDEO_FORMAT_YUY2;
  self->output_format = OVIDRAX_YUY2;
  self->shortest_frame = 0;
  self->need_key = TRUE;
  self->refused_caps = nullptr;
  self->short_frames_told = FALSE;
  self->key_frame_spacing = 0;
  GstVideoDecoder* decoder = GST_VIDEO_DECODER(self);
  gst_video_decoder_set_packetized(decoder, TRUE);
  gst_video_decoder_set_needs_format(decoder, TRUE);
}

}  // namespace

gboolean RegisterOvidraxDec(GstPlugin* plugin) {
  // The category must exist before the element logs to it. Primary rank lets automatic pipeline
  // builders choose this decoder for matching caps.
  GST_DEBUG_CATEGORY_INIT(ovidrax_dec_debug, "ovidraxdec", 0, "OVRX video decoder");
  return gst_element_register(plugin, "ovidraxdec", GST_RANK_PRIMARY, ovidrax_dec_get_type());
}
