#pragma once
// What the imaging back ends provide. Portable units of imaging/ reach libheif and Little CMS only
// through the hooks below; the back ends fill them at their unit starts:
//   heif/  HeifCodec          IsHeifDataHook, DecodeHeifHook
//   lcms/  qxICCColorProfile  ColorTransformFunc (the colour engine; Little CMS is loaded at run time)
// A hook without a default that no back end filled is named on standard error after the unit starts
// (and fails every test run). Each entry: its contract, then the threads that may call it.

#include <cstdint>
#include <span>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"

namespace orv {

class TColorProfile;
class TColorTransform;

// ---------------------------------------------------------------------------------------------
// HEIF images (heif/)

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

// True when the data starts with an "ftyp" box of a HEIF brand the decoder reads.
// Any thread; calls share nothing.
using TIsHeifDataFunc = bool (*)(std::span<const uint8_t> data);
extern TIsHeifDataFunc IsHeifDataHook;

// Decodes the primary image; false, with Error saying why, for data it cannot decode or an image
// beyond the pixel budget. Any thread; calls share nothing.
using TDecodeHeifFunc = bool (*)(std::span<const uint8_t> data, THeifPixels& out, std::string& error);
extern TDecodeHeifFunc DecodeHeifHook;

// ---------------------------------------------------------------------------------------------
// Colour engine (lcms/)

// Makes the transform from Src to Dst (both resolved, never nil), or nil when it cannot. A unit
// installing its own keeps the previous value, calls it first and makes its own only when that
// answered nil (show loading chains a packed show's own tables in front of the engine this way).
// Any thread: transforms are made while images decode on the loader thread.
using TGetColorTransformFunc = TRef<TColorTransform> (*)(TColorProfile* src, TColorProfile* dst);
extern TGetColorTransformFunc ColorTransformFunc;

// Optional. The file of the desktop's display profile; called with nil. Nil: the desktop names none
// (no Linux back end reads one). Main thread.
using TGetSystemICCFunc = std::u16string (*)(void* reserved);
extern TGetSystemICCFunc GetSystemICC;

}  // namespace orv
