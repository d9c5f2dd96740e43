#pragma once
// HEIF/HEIC images through libheif, behind a portable interface: the loader unit and the tests never
// see the library's headers. One libheif context per call, so calls on different threads share nothing.

#include <cstdint>
#include <span>
#include <string>

#include "foundation/qxStream.h"

namespace orv {

// A decoded primary image: interleaved 8-bit R, G, B, A rows without padding (alpha 255 when the image
// has none), and the embedded ICC profile (empty when there is none).
struct THeifPixels {
  int32_t Width = 0;
  int32_t Height = 0;
  bool HasAlpha = false;
  bool Premultiplied = false;
  TBytes Rgba;
  TBytes Icc;
};

// True when the data starts with an "ftyp" box of a HEIF brand libheif can read.
bool IsHeifData(std::span<const uint8_t> data);

// Decodes the primary image. False, with Error saying why, for data libheif cannot decode or an image
// beyond the pixel budget.
bool DecodeHeif(std::span<const uint8_t> data, THeifPixels& out, std::string& error);

// Encodes W x H interleaved RGBA pixels as HEIC (HEVC through libheif's x265 encoder, quality 90), with
// an alpha plane when WithAlpha is set and Icc as its profile when not empty. False, with Error, when no
// encoder is available or it fails.
bool EncodeHeic(int32_t w, int32_t h, std::span<const uint8_t> rgba, bool withAlpha, TBytes& out,
                std::string& error, std::span<const uint8_t> icc = {});

}  // namespace orv
