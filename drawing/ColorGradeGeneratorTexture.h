#pragma once
// Colour grading on the GPU: the texture that holds one colour-grade table on a 3D screen, and the
// four grading shader texts that blend between two such tables. A 3D table (EDGE x EDGE x EDGE
// colours, imaging/ColorGradeGenerator.h) maps every colour to another; a flat table holds three
// curves (256 entries per channel, in the first row of a 256 x 16 bitmap). A table may be run
// through a colour filter of the object properties before it reaches the device.
//
// The shader texts (GLSL 330, conventions of render3d/gl/GLShaders.h) read the picture on stage 0,
// table A on stage 1, table B on stage 2, and the mix of the two in fragment constant 0 (x). The
// vertex colour scales the picture's colour before the look-up; the vertex alpha scales its alpha.
//   COLORGRADING          3D tables, straight alpha: out = A + (B - A) x mix at (r, 1 - g, 1 - b)
//   COLORGRADEPREM        the same on premultiplied colour: divided by alpha first, multiplied after
//   COLORGRADELINEAR      flat tables, straight alpha: each channel through its own curve
//   COLORGRADELINEARPREM  the same on premultiplied colour

#include <cstdint>

#include "foundation/SysObj.h"
#include "imaging/ColorGradeGenerator.h"
#include "render3d/Dev3DApp2.h"
#include "show/props/qxZylObjectFilters.h"

namespace orv {

extern const char* const COLORGRADING;
extern const char* const COLORGRADEPREM;
extern const char* const COLORGRADELINEAR;
extern const char* const COLORGRADELINEARPREM;

// Width and height of a flat table.
inline constexpr int32_t FLATTABLEWIDTH = 256;
inline constexpr int32_t FLATTABLEHEIGHT = 16;

// ctt_Flat: the flat table of a linear grade; ctt_Volume: the 3D table of a cube grade.
enum TColoringTexType : uint8_t { ctt_Flat, ctt_Volume };

// The flat identity: every row the grey ramp (k, k, k, 255), k = 0 .. 255, into a 256 x 16 PF_BGRA8
// bitmap (another size or format raises EColorGradeError).
void GetIdentityFlat(TSysBitmap* bitmap);

// One table on a screen. The device texture is made on first use (a volume of EDGE^3 or a 256 x 16
// texture, linearly filtered, clamped at its edges) and filled from Profile (the identity while it is
// nil), run through Transform. Asked for off the main thread, the table is prepared there and the
// device texture is made at the main thread's next outermost scene; the caller gets nil until then.
class TCustomColorGradeTexture : public TCustomColoringTexture {
 public:
  TCustomColorGradeTexture(T3DScreen* screen, TColoringTexType texType);
  void Dispose() override;
  void Clear3DObjects() override;
  T3DTexture* GetTexture() override;
  // GetTexture with a reference of the caller's own, taken under the screen's lock, so that another
  // thread dropping the device texture (SetTransform) cannot free it while the caller draws with it.
  TRef<T3DTexture> AcquireTexture();

  // The table's content from now on: the bitmap is held (its reference handed over with Owns, else
  // one more taken). The device texture keeps its content until it is next made.
  void SetProfile(TSysBitmap* bitmap, bool owns);
  // Applies the filter to the table: the device texture is dropped and made again at once.
  void SetTransform(TObjectFilter* filter);
  // Fills the device texture with the table (Profile or the identity, then Transform).
  void UpdateTexture();
  // The device texture's content as a bitmap to write: the whole volume as one EDGE x (EDGE x EDGE)
  // bitmap, or the 256 x 16 rectangle of the flat texture; nil without one.
  TRef<TSysBitmap> LockTable();
  // Hands the written bitmap back (nil is ignored). The table then counts as changed by the caller:
  // IsIdentity answers false until the next SetProfile or SetTransform.
  void UnlockTable(TRef<TSysBitmap> bitmap);
  // Whether the table maps every colour to itself: a volume without a filter whose profile is nil or
  // holds the identity entry for entry. Worked out once per content, so a drawer may ask every frame
  // and leave the look-up out.
  bool IsIdentity();

  TRef<TSysBitmap> Profile;  // nil: the identity
  TColoringTexType TexType;
  TRef<TObjectFilter> Transform;

 private:
  // The table as it goes to the device, in a bitmap of its own.
  TRef<TSysBitmap> MakeTable() const;
  // Writes the table into Target (a locked texture or a fresh bitmap of the table's size).
  void FillTable(TSysBitmap* target) const;

  // Hands a bitmap filled by FillTable or from FStaged back to the device texture.
  void StoreTable(TRef<TSysBitmap> bitmap);
  bool HoldsIdentity() const;

  TRef<TSysBitmap> FStaged;  // prepared off the main thread, under the screen's lock
  enum class TIdentityState : uint8_t { Unknown, Yes, No };
  TIdentityState FIdentity = TIdentityState::Unknown;  // under the screen's lock
};

}  // namespace orv
