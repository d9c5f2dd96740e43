#pragma once
// HEIF/HEIC images through libheif. The unit start fills the HEIF hooks of imaging/ImagingPorting.h
// with IsHeifData and DecodeHeif; the tests call these directly. The header names no library type.
// One libheif context per call, so calls on different threads share nothing.

#include <cstdint>
#include <span>
#include <string>

#include "foundation/qxStream.h"
#include "imaging/ImagingPorting.h"

namespace orv {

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
