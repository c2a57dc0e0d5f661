// SPDX-License-Identifier: BSD-2-Clause
/* A short use of the ovidrax library: codes 100 YUY2 pictures with inter-frame coding, decodes
 * them back and checks that every picture came back exactly. Build it with
 *
 *     cc ovidrax_example.c $(pkg-config --cflags --libs ovidrax) -o ovidrax_example
 *
 * It prints nothing and exits with 0 when every picture came back, 1 with the reason otherwise. */
#include <ovidrax/ovidrax.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kWidth = 352, kHeight = 288, kFrames = 100 };

static int Fail(const char* what, int result) {
  fprintf(stderr, "%s: %s\n", what, ovidrax_error_text(result));
  return 1;
}

int main(void) {
  const size_t picture_size = (size_t)kWidth * kHeight * 2;
  const size_t capacity = ovidrax_max_coded_size(kWidth, kHeight);
  unsigned char* picture = malloc(picture_size);
  unsigned char* back = malloc(picture_size);
  unsigned char* coded = malloc(capacity);
  ovidrax_encoder* encoder = NULL;
  ovidrax_decoder* decoder = NULL;
  ovidrax_encoder_settings settings = {0};
  int result, status = 0;
  if (picture == NULL || back == NULL || coded == NULL) return 1;

  settings.inter_frame = 1; /* delta frames between key frames */
  result = ovidrax_encoder_create(kWidth, kHeight, OVIDRAX_YUY2, &settings, &encoder);
  if (result != OVIDRAX_OK) return Fail("encoder", result);
  result = ovidrax_decoder_create(kWidth, kHeight, 0, &decoder);
  if (result != OVIDRAX_OK) return Fail("decoder", result);

  for (int frame = 0; frame < kFrames && status == 0; ++frame) {
    /* A picture that moves: a gradient drifting right, grey chroma. */
    for (size_t i = 0; i < picture_size; i += 2) {
      const size_t x = (i % ((size_t)kWidth * 2)) / 2, y = i / ((size_t)kWidth * 2);
      picture[i] = (unsigned char)(16 + (x + y + (size_t)frame * 3) % 220);
      picture[i + 1] = 128;
    }
    ovidrax_picture in = {picture, picture_size, 0, OVIDRAX_YUY2, 0};
    ovidrax_picture out = {back, picture_size, 0, OVIDRAX_YUY2, 0};
    size_t size = 0;
    int key_frame = 0, state = 0;
    result = ovidrax_encode(encoder, &in, 0, coded, capacity, &size, &key_frame);
    if (result != OVIDRAX_OK) {
      status = Fail("encode", result);
      break;
    }
    /* A container stores coded[0..size) and the key-frame flag; here it goes straight back. */
    result = ovidrax_decode(decoder, coded, size, key_frame, &out, &state);
    if (result != OVIDRAX_OK) {
      status = Fail("decode", result);
    } else if (state != OVIDRAX_FRAME_COMPLETE || memcmp(picture, back, picture_size) != 0) {
      fprintf(stderr, "frame %d did not come back\n", frame);
      status = 1;
    } else if (frame == 0 && !key_frame) {
      fprintf(stderr, "the first frame is not a key frame\n");
      status = 1;
    }
  }
  ovidrax_decoder_destroy(decoder);
  ovidrax_encoder_destroy(encoder);
  free(coded);
  free(back);
  free(picture);
  return status;
}
