#pragma once
// Identity colour-grade tables. A 3D table maps every colour of a 32 x 32 x 32 grid to another and
// is kept as a bitmap EDGE pixels wide and EDGE x EDGE rows high: row r = i x EDGE + j holds blue
// v(i) and green v(j) in all its pixels, pixel k of the row red v(k), where v is the identity value
// below. A table may be stored as its difference from the identity (packed shows carry their colour
// conversions that way, because the difference compresses well); AddIdentity turns it back. The
// slide drawing reads the shared image identity table from here, and the tables that convert video
// and image colours into the display's profile.

#include <cstdint>

#include "foundation/SysObj.h"
#include "foundation/wpExceptions.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxColorProfile.h"

namespace orv {

// Raised for a bitmap that is not a table of the shape and format an operation needs.
ORV_DECLARE_EXCEPTION(EColorGradeError, Exception);

// Entries per axis of the 3D table.
inline constexpr int32_t EDGE = 32;

// The identity value of entry i (0 <= i < EDGE): floor(256 i / EDGE) + floor(floor(256 i / EDGE) /
// EDGE); for EDGE = 32 that is 8i + floor(i / 4), from 0 to 255.
inline constexpr uint8_t IdentityValue(int32_t i) {
  const int32_t base = 256 * i / EDGE;
  return uint8_t(base + base / EDGE);
}

// The identity table into an EDGE x (EDGE x EDGE) bitmap: (blue, green, red, 255) in PF_BGRA8 form;
// (blue, green, red) in PF_BGR8 form. A bitmap of another size or format raises EColorGradeError.
void GetIdentityVol32(TSysBitmap* bitmap);
void GetIdentityVol24(TSysBitmap* bitmap);
// GetIdentityVol24 after asserting that the bitmap is PF_BGR8.
void GetIdentityVolVideo24(TSysBitmap* bitmap);

// Subtract from, or add to, every pixel of a PF_BGR8 table its identity value, byte by byte modulo
// 256; one undoes the other exactly. Another size or format raises EColorGradeError, since a table
// of another shape has no identity to add.
void SubstractIdentity(TSysBitmap* bitmap);
void AddIdentity(TSysBitmap* bitmap);

// The shared PF_BGRA8 identity table, made once (any thread) and owned by the unit: callers must
// neither change nor free it. Nil after the unit's end.
TSysBitmap* GetIdentityImgProfile();

// The colour space a video stream's pictures are coded in.
enum TVideoColorSpace : uint8_t { vcs_BT709, vcs_BT2020 };

// The PF_BGRA8 3D table that converts colours of the source space into Profile, cached per (ForImage,
// ColorSpace): with colour management on, or for vcs_BT2020, the identity converted from the source
// profile (BT2020_G24 for a BT.2020 video, sRGB otherwise) into Profile (the default profile when
// nil; sRGB when colour management is off); else the plain identity. A second call for the slot with
// the same destination name answers the same table; another name replaces the slot's table.
// Any thread. The answer is a reference of the caller's own: a table the slot replaces stays intact
// for everyone who still holds it. Callers must not change it. Nil after the unit's end.
TRef<TSysBitmap> GetIdentityVideoProfile(bool forImage, TColorProfile* profile, TVideoColorSpace colorSpace);

}  // namespace orv
