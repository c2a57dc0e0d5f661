#include "gstreamer/ovidrax_dec.h"

#include <gst/video/gstvideodecoder.h>
#include <gst/video/video.h>

#include <cstring>
#include <string>
#include <vector>

#include "gstreamer/stream_format.h"
#include "host/codec_host.h"

GST_DEBUG_CATEGORY_STATIC(ovidrax_dec_debug);
#define GST_CAT_DEFAULT ovidrax_dec_debug

namespace {

// "OVRX" as the AVI demuxer gives the four-character code: a little-endian integer.
constexpr int kOvrxCode = 'O' | ('V' << 8) | ('R' << 16) | ('X' << 24);

struct OvidraxDec {
  GstVideoDecoder parent;
  CodecSession* session;         // open while a stream format is set
  std::vector<guint8>* scratch;  // one picture, for output buffers with padded rows
  gboolean need_key;             // a delta frame is only decoded after its key frame
};

struct OvidraxDecClass {
  GstVideoDecoderClass parent;
};

#define OVIDRAX_DEC(object) (reinterpret_cast<OvidraxDec*>(object))

G_DEFINE_TYPE(OvidraxDec, ovidrax_dec, GST_TYPE_VIDEO_DECODER)

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/x-avi-unknown, fourcc = (int) 1481791055"));

GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("YUY2")));

void CloseCodec(OvidraxDec* self) {
  if (self->session != nullptr) {
    CloseSession(*self->session);
    delete self->session;
    self->session = nullptr;
  }
}

// The file the stream comes from, through the upstream elements' URI query: only a local file
// can be read for the stream's format header.
std::string UpstreamFile(GstVideoDecoder* decoder) {
  std::string path;
  GstQuery* query = gst_query_new_uri();
  if (gst_pad_peer_query(GST_VIDEO_DECODER_SINK_PAD(decoder), query)) {
    gchar* uri = nullptr;
    gst_query_parse_uri(query, &uri);
    if (uri != nullptr) {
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

// The stream's format: from the caps where they give the picture size, else from the file.
bool FindStreamFormat(GstVideoDecoder* decoder, GstCaps* caps, StreamFormat* format,
                      std::string* error) {
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  gint width = 0, height = 0;
  if (gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height)) {
    if (width <= 0 || height <= 0) {
      *error = "the caps give no usable picture size";
      return false;
    }
    return ProposeStreamFormat(static_cast<std::uint32_t>(width),
                               static_cast<std::uint32_t>(height), format, error);
  }
  const std::string path = UpstreamFile(decoder);
  if (path.empty()) {
    *error =
        "the stream's format header is not known: neither the caps give the picture size nor "
        "does the stream come from a local file";
    return false;
  }
  return ReadStreamFormat(path, format, error);
}

gboolean OvidraxDecSetFormat(GstVideoDecoder* decoder, GstVideoCodecState* state) {
  OvidraxDec* self = OVIDRAX_DEC(decoder);
  CloseCodec(self);
  StreamFormat format;
  std::string error;
  BITMAPINFOHEADER output{};
  bool ok = FindStreamFormat(decoder, state->caps, &format, &error) &&
            NegotiateDecompressedFormat(format.header, PictureKind::kYuy2, &output, &error);
  if (ok) {
    self->session = new CodecSession;
    ok = OpenSession(*self->session, &error) &&
         BeginDecompress(*self->session, format.header, output, &error);
  }
  if (!ok) {
    CloseCodec(self);
    GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("Cannot decode this OVRX stream."),
                      ("%s", error.c_str()));
    return FALSE;
  }
  self->scratch->resize(self->session->picture_size);
  self->need_key = TRUE;

  GstVideoCodecState* out = gst_video_decoder_set_output_state(
      decoder, GST_VIDEO_FORMAT_YUY2, static_cast<guint>(output.biWidth),
      static_cast<guint>(output.biHeight), state);
  // The AVI demuxer's caps carry no frame rate: the file's, where it was read.
  if (format.rate != 0 && format.scale != 0 && GST_VIDEO_INFO_FPS_N(&out->info) == 0) {
    GST_VIDEO_INFO_FPS_N(&out->info) = static_cast<gint>(format.rate);
    GST_VIDEO_INFO_FPS_D(&out->info) = static_cast<gint>(format.scale);
  }
  gst_video_codec_state_unref(out);
  return gst_video_decoder_negotiate(decoder);
}

GstFlowReturn OvidraxDecHandleFrame(GstVideoDecoder* decoder, GstVideoCodecFrame* frame) {
  OvidraxDec* self = OVIDRAX_DEC(decoder);
  if (self->session == nullptr) {
    gst_video_decoder_drop_frame(decoder, frame);
    return GST_FLOW_NOT_NEGOTIATED;
  }
  const bool keyframe = !GST_BUFFER_FLAG_IS_SET(frame->input_buffer, GST_BUFFER_FLAG_DELTA_UNIT);
  if (!keyframe && self->need_key) {
    GST_DEBUG_OBJECT(self, "delta frame without its key frame: dropped");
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
  const gsize size = in.size;
  GstVideoCodecState* state = gst_video_decoder_get_output_state(decoder);
  GstVideoFrame picture;
  bool mapped = gst_video_frame_map(&picture, &state->info, frame->output_buffer, GST_MAP_WRITE);
  DecodeResult result = DecodeResult::kRefused;
  if (mapped) {
    const auto row = static_cast<std::size_t>(GST_VIDEO_INFO_WIDTH(&state->info)) * 2;
    const auto rows = static_cast<std::size_t>(GST_VIDEO_INFO_HEIGHT(&state->info));
    const auto stride = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&picture, 0));
    auto* data = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&picture, 0));
    // Rows without padding take the picture directly; others go through the scratch picture.
    std::uint8_t* target = stride == row ? data : self->scratch->data();
    result = DecompressPicture(*self->session, in.data, static_cast<std::uint32_t>(size), keyframe,
                               target);
    // Data left over after the codes leaves the picture whole: it is shown as any other.
    if (result == DecodeResult::kLeftOver) result = DecodeResult::kOk;
    if (result == DecodeResult::kOk && target != data) {
      for (std::size_t y = 0; y < rows; ++y) std::memcpy(data + y * stride, target + y * row, row);
    }
    gst_video_frame_unmap(&picture);
  }
  gst_video_codec_state_unref(state);
  gst_buffer_unmap(frame->input_buffer, &in);

  if (result == DecodeResult::kOk) {
    self->need_key = FALSE;
    return gst_video_decoder_finish_frame(decoder, frame);
  }
  if (result == DecodeResult::kDamaged) {
    // The picture is wrong and so is every delta frame after it: wait for the next key frame.
    // The base class counts the error against its max-errors; below that the stream goes on,
    // and the application hears of the skipped frame through a warning.
    self->need_key = TRUE;
    flow = GST_FLOW_OK;
    GST_VIDEO_DECODER_ERROR(self, 1, STREAM, DECODE, ("A damaged OVRX frame was skipped."),
                            ("frame of %" G_GSIZE_FORMAT " bytes", size), flow);
    if (flow == GST_FLOW_OK) {
      GST_ELEMENT_WARNING(
          self, STREAM, DECODE, ("A damaged OVRX frame was skipped."),
          ("frame of %" G_GSIZE_FORMAT " bytes; waiting for the next key frame", size));
    }
    gst_video_decoder_drop_frame(decoder, frame);
    return flow;
  }
  gst_video_decoder_drop_frame(decoder, frame);
  GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The codec refused an OVRX frame."), (nullptr));
  return GST_FLOW_ERROR;
}

gboolean OvidraxDecFlush(GstVideoDecoder* decoder) {
  OVIDRAX_DEC(decoder)->need_key = TRUE;
  return TRUE;
}

gboolean OvidraxDecStop(GstVideoDecoder* decoder) {
  CloseCodec(OVIDRAX_DEC(decoder));
  return TRUE;
}

void OvidraxDecFinalize(GObject* object) {
  OvidraxDec* self = OVIDRAX_DEC(object);
  CloseCodec(self);
  delete self->scratch;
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
      "Decodes the lossless OVRX video codec to YUY2", "the ovidrax authors");
  decoder_class->set_format = OvidraxDecSetFormat;
  decoder_class->handle_frame = OvidraxDecHandleFrame;
  decoder_class->flush = OvidraxDecFlush;
  decoder_class->stop = OvidraxDecStop;
}

void ovidrax_dec_init(OvidraxDec* self) {
  self->session = nullptr;
  self->scratch = new std::vector<guint8>;
  self->need_key = TRUE;
  GstVideoDecoder* decoder = GST_VIDEO_DECODER(self);
  gst_video_decoder_set_packetized(decoder, TRUE);
  gst_video_decoder_set_needs_format(decoder, TRUE);
}

}  // namespace

gboolean RegisterOvidraxDec(GstPlugin* plugin) {
  GST_DEBUG_CATEGORY_INIT(ovidrax_dec_debug, "ovidraxdec", 0, "OVRX video decoder");
  return gst_element_register(plugin, "ovidraxdec", GST_RANK_PRIMARY, ovidrax_dec_get_type());
}
