// SPDX-License-Identifier: BSD-2-Clause
/* ovidrax: the lossless OVRX video codec as a library, for programs that are not Video for
 * Windows hosts. Plain C; link with `pkg-config --cflags --libs ovidrax`.
 *
 * A compressed frame is OVRX as the Video for Windows codec writes it: the same pictures and
 * settings give the same bytes. The stream does not mark key frames: the container does (an AVI
 * index's key-frame flag), so the encoder says which frames are key frames and the decoder is
 * told. A delta frame decodes only after the frame it was coded against.
 *
 * Pictures are 8-bit packed pixels: YUY2 (Y0 U Y1 V), UYVY (U Y0 V Y1), RGB24 (bytes B, G, R) or
 * RGB32 (bytes B, G, R, x: GStreamer's BGRx). The codec codes YUY2: UYVY is reordered exactly,
 * RGB is converted (studio-range BT.601 coefficients), so an RGB source comes back very close to
 * but not exactly itself. Widths are even (pixel pairs), sizes at least 4 pixels.
 *
 * Errors are values (negative), each with a text (ovidrax_error_text); nothing is printed and no
 * call writes outside the buffers it is given with their sizes.
 *
 * Threads: the encoder and decoder sessions are independent of each other, so different
 * sessions may be used on different threads at once; one session must be used by one thread at
 * a time (a session runs its frames on worker threads of its own, started at its creation, a
 * decoder's at its first frame, and joined at its destruction). ovidrax_version,
 * ovidrax_version_text, ovidrax_error_text, ovidrax_max_coded_size and ovidrax_min_frame_size
 * may be called from any thread at any time.
 */
#ifndef OVIDRAX_OVIDRAX_H
#define OVIDRAX_OVIDRAX_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define OVIDRAX_API __attribute__((visibility("default")))
#else
#define OVIDRAX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version: ovidrax_version(&major, &minor, &patch) (any of them may be null) and
 * the text "1.3.1". */
OVIDRAX_API void ovidrax_version(int* major, int* minor, int* patch);
OVIDRAX_API const char* ovidrax_version_text(void);

/* Results: OVIDRAX_OK or one of the errors below (all negative). */
enum {
  OVIDRAX_OK = 0,
  OVIDRAX_ERROR_NULL_POINTER = -1,    /* a pointer the call needs is null */
  OVIDRAX_ERROR_PICTURE_SIZE = -2,    /* width, height: not a size the codec can code */
  OVIDRAX_ERROR_PIXEL_FORMAT = -3,    /* a pixel format the call does not take */
  OVIDRAX_ERROR_STRIDE = -4,          /* a row stride smaller than a row */
  OVIDRAX_ERROR_PICTURE_BUFFER = -5,  /* a picture buffer smaller than its rows need */
  OVIDRAX_ERROR_CAPACITY = -6,        /* an output capacity below ovidrax_max_coded_size */
  OVIDRAX_ERROR_SETTINGS = -7,        /* a setting out of its range */
  OVIDRAX_ERROR_NO_MEMORY = -8,       /* memory or threads could not be had */
  OVIDRAX_ERROR_FRAME_TOO_SHORT = -9, /* too few bytes to be a whole frame of this size */
  OVIDRAX_ERROR_NO_PICTURE = -10      /* an empty frame, with no picture before it to repeat */
};
/* A short English sentence for a result; "unknown error" for a value that is none of them. */
OVIDRAX_API const char* ovidrax_error_text(int result);

/* Pixel formats. */
enum {
  OVIDRAX_YUY2 = 1,
  OVIDRAX_UYVY = 2,
  OVIDRAX_RGB24 = 3, /* B, G, R */
  OVIDRAX_RGB32 = 4  /* B, G, R, x (BGRx); the encoder does not take it */
};

/* A picture in memory: width x height pixels of the session's size, rows stride bytes apart
 * (0: packed rows, width * 2, 3 or 4 bytes), the first row in memory the top one, or the bottom
 * one with bottom_up set (as in Windows bitmaps). size is the number of bytes at data: at least
 * (height - 1) * stride + one row. The encoder only reads the picture; row padding is never
 * written by the decoder. */
typedef struct ovidrax_picture {
  void* data;
  size_t size;
  size_t stride;
  int format;
  int bottom_up;
} ovidrax_picture;

/* The largest coded frame of a width x height picture, the capacity the encoder needs; 0 for a
 * size the codec cannot code (width and height above 0, an even width, at least 4 pixels, and a
 * largest frame below 2 GiB). */
OVIDRAX_API size_t ovidrax_max_coded_size(int32_t width, int32_t height);

/* The fewest bytes a whole frame of a width x height picture takes; shorter frames are refused
 * by the decoder. 0 for a size the codec cannot code. */
OVIDRAX_API size_t ovidrax_min_frame_size(int32_t width, int32_t height);

/* ---- Encoder ---- */

typedef struct ovidrax_encoder ovidrax_encoder;

typedef struct ovidrax_encoder_settings {
  /* Inter-frame coding: frames between key frames are coded as their difference to the frame
   * before. 0: every frame is a key frame. */
  int inter_frame;
  /* The keep-the-smaller trial: each delta frame is coded as a key frame too and the smaller
   * kept (a frame kept so starts a new chain). Turns inter_frame on. */
  int keep_smaller;
  /* Frames from one key frame to the next with inter_frame on: 1 to 64; 0 is 64, the Video for
   * Windows codec's schedule. */
  int key_frame_interval;
  /* Threads each frame is split over: 0 all cores (at most 16), else 1 to 64. The bytes are the
   * same for every count. */
  int threads;
} ovidrax_encoder_settings;

/* An encoder for width x height pictures of input_format (YUY2, UYVY or RGB24); settings may be
 * null (all zero: key frames only, all cores). On success *encoder is the session, to be given
 * back with ovidrax_encoder_destroy; on an error *encoder is set to null (when encoder is not). */
OVIDRAX_API int ovidrax_encoder_create(int32_t width, int32_t height, int input_format,
                                       const ovidrax_encoder_settings* settings,
                                       ovidrax_encoder** encoder);
/* Null is fine. */
OVIDRAX_API void ovidrax_encoder_destroy(ovidrax_encoder* encoder);

/* Codes one picture (of the session's size and format) into output, which holds capacity bytes,
 * at least ovidrax_max_coded_size. *size receives the coded size and *key_frame 1 for a key frame,
 * 0 for a delta frame (to be marked so in the container). request_key_frame non-zero asks for a
 * key frame. On an error nothing is coded, output is untouched and the sequence is as before. */
OVIDRAX_API int ovidrax_encode(ovidrax_encoder* encoder, const ovidrax_picture* picture,
                               int request_key_frame, void* output, size_t capacity, size_t* size,
                               int* key_frame);

/* ---- Decoder ---- */

typedef struct ovidrax_decoder ovidrax_decoder;

/* What a decoded frame is worth. */
enum {
  OVIDRAX_FRAME_COMPLETE = 0, /* every byte decoded from the frame's own bits, which end with it */
  OVIDRAX_FRAME_CUT = 1,      /* the data ended before the frame: the rest decoded from zeros */
  OVIDRAX_FRAME_DAMAGED = 2,  /* wrong for another reason: a delta frame without its previous
                                 frame (or after a cut or damaged one), or more bytes than any
                                 frame of this size */
  OVIDRAX_FRAME_LEFT_OVER = 3 /* the picture decoded whole, but data is left over after the
                                 frame's codes (bytes appended, or bits changed in the frame) */
};

/* A decoder for width x height streams, whatever format they were made from; threads as in the
 * encoder settings. No picture memory is taken until a frame that could fill it comes. */
OVIDRAX_API int ovidrax_decoder_create(int32_t width, int32_t height, int threads,
                                       ovidrax_decoder** decoder);
/* Null is fine. */
OVIDRAX_API void ovidrax_decoder_destroy(ovidrax_decoder* decoder);

/* Decodes one frame of frame_size bytes into output (any of the four formats, chosen per call).
 * key_frame says whether the container marks it a key frame. A frame of zero bytes repeats the
 * previous picture (the container's dropped frame). *state (when not null) receives one of the
 * OVIDRAX_FRAME_ values. A frame shorter than any whole frame of the size is refused
 * (OVIDRAX_ERROR_FRAME_TOO_SHORT) before it is decoded; after a refusal the next delta frames
 * come out OVIDRAX_FRAME_DAMAGED until a key frame. */
OVIDRAX_API int ovidrax_decode(ovidrax_decoder* decoder, const void* frame, size_t frame_size,
                               int key_frame, const ovidrax_picture* output, int* state);
/* Forgets the previous picture (after a seek): delta frames are damaged until the next key
 * frame. */
OVIDRAX_API int ovidrax_decoder_reset(ovidrax_decoder* decoder);

#ifdef __cplusplus
}
#endif

#endif /* OVIDRAX_OVIDRAX_H */
