/*
 * Compresses a picture, computed pixel by pixel, into JPEG bytes held in memory. The callback
 * writes one pixel's samples at a time, left to right and top to bottom, into a row buffer that is
 * reused for the next scanline.
 */
#pragma once
// JPEG fixtures made by libjpeg, the reference encoder of the imaging tests.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

#include "foundation/qxStream.h"

namespace orv::test {

using TPixelFn = std::function<void(int32_t x, int32_t y, uint8_t* px)>;

// A JPEG made by the library: Components 1 (grey), 3 (RGB) or 4 (CMYK).
inline TBytes EncodeJpeg(int32_t w, int32_t h, int32_t components, const TPixelFn& fill,
                         bool progressive = false) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The standard handler ends the process on a fatal error, so a failed encode does not return
  // here.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // The library allocates this buffer and may replace it as it grows, so it is copied and freed
  // only after compression finishes.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w) * size_t(components));
  while (c.next_scanline < c.image_height) {
    for (int32_t x = 0; x < w; ++x) fill(x, int32_t(c.next_scanline), &row[size_t(x) * size_t(components)]);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  TBytes bytes(out, out + size);
  std::free(out);
  return bytes;
}

}  // namespace orv::test
