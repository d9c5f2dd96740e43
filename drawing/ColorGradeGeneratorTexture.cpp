/*
 * Assembles four grading shaders from shared pieces of text and keeps one colour table as a
 * texture on a 3D screen. GetTexture is the centre: on the main thread it creates the texture and
 * has UpdateTexture lock, fill and unlock it; on another thread it prepares the table in FStaged
 * and queues the upload. SetProfile and SetTransform change what the next fill writes, and
 * IsIdentity caches whether the table changes anything. The texture, the staged table and that
 * cached answer are shared between threads under the screen's lock, which has to be re-entrant
 * because methods holding it call GetTexture.
 */
#include "drawing/ColorGradeGeneratorTexture.h"

#include <cstring>

#include "foundation/qxGuards.h"
#include "imaging/qxPixelFormat.h"
#include "render3d/ShaderText.h"

namespace orv {

namespace {

// The picture on stage 0, the two tables on stages 1 and 2, the mix in constant 0.
#define ORV_GRADE_INPUTS(sampler)                    \
  ORV_SHADER_VERTEX_STAGE ORV_SHADER_FRAGMENT_INPUTS \
      "uniform sampler2D Texture;\n"                 \
      "uniform " sampler                             \
      " Lut1;\n"                                     \
      "uniform " sampler                             \
      " Lut2;\n"                                     \
      "layout(std140) uniform FragmentConstants0 { vec4 Mix; };\n"

// 3D tables: the centres of the first and last of 32 entries bound the look-up, and the volume's
// layout puts the table's colour at (r, 1 - g, 1 - b).
#define ORV_GRADE_CUBE                                   \
  "vec3 Grade(vec3 rgb) {\n"                             \
  "  rgb = rgb * 0.96875 + 0.015625;\n"                  \
  "  vec3 at = vec3(rgb.r, 1.0 - rgb.g, 1.0 - rgb.b);\n" \
  "  vec3 x = texture(Lut1, at).rgb;\n"                  \
  "  vec3 y = texture(Lut2, at).rgb;\n"                  \
  "  return x + (y - x) * Mix.x;\n"                      \
  "}\n"

// Flat tables: each channel through its own curve, between the centres of the first and last of 256
// entries.
#define ORV_GRADE_LINEAR                                                            \
  "vec3 Curves(sampler2D t, vec3 rgb) {\n"                                          \
  "  return vec3(texture(t, vec2(rgb.r, 0.0)).r, texture(t, vec2(rgb.g, 0.0)).g,\n" \
  "              texture(t, vec2(rgb.b, 0.0)).b);\n"                                \
  "}\n"                                                                             \
  "vec3 Grade(vec3 rgb) {\n"                                                        \
  "  rgb = rgb * 0.99609375 + 0.001953125;\n"                                       \
  "  vec3 x = Curves(Lut1, rgb);\n"                                                 \
  "  vec3 y = Curves(Lut2, rgb);\n"                                                 \
  "  return x + (y - x) * Mix.x;\n"                                                 \
  "}\n"

// Straight alpha goes in and comes out: the look-up sees the colour alone, and alpha is scaled
// only by the vertex alpha.
#define ORV_GRADE_STRAIGHT                                                 \
  "void fragmentShader() {\n"                                              \
  "  vec4 c = texture(Texture, vin.texpos.xy);\n"                          \
  "  fragColor = vec4(Grade(c.rgb * vin.color.rgb), c.a * vin.color.a);\n" \
  "}\n" ORV_SHADER_END

// Premultiplied colour is made straight for the look-up and premultiplied again after it; a texel
// of alpha 0 has no colour to recover.
#define ORV_GRADE_PREMULTIPLIED                                   \
  "void fragmentShader() {\n"                                     \
  "  vec4 c = texture(Texture, vin.texpos.xy);\n"                 \
  "  vec3 straight = c.a > 0.0 ? c.rgb / c.a : vec3(0.0);\n"      \
  "  float a = c.a * vin.color.a;\n"                              \
  "  fragColor = vec4(Grade(straight * vin.color.rgb) * a, a);\n" \
  "}\n" ORV_SHADER_END

// The pieces join into one string, and their order matters because GLSL needs the samplers
// declared before Grade and Grade before the main function. The sampler type has to suit the Grade
// piece: the cube reads with a vec3, the curves with a vec2.
constexpr const char* ColorGradingText = ORV_GRADE_INPUTS("sampler3D") ORV_GRADE_CUBE ORV_GRADE_STRAIGHT;
constexpr const char* ColorGradePremText =
    ORV_GRADE_INPUTS("sampler3D") ORV_GRADE_CUBE ORV_GRADE_PREMULTIPLIED;
constexpr const char* ColorGradeLinearText =
    ORV_GRADE_INPUTS("sampler2D") ORV_GRADE_LINEAR ORV_GRADE_STRAIGHT;
constexpr const char* ColorGradeLinearPremText =
    ORV_GRADE_INPUTS("sampler2D") ORV_GRADE_LINEAR ORV_GRADE_PREMULTIPLIED;

#undef ORV_GRADE_PREMULTIPLIED
#undef ORV_GRADE_STRAIGHT
#undef ORV_GRADE_LINEAR
#undef ORV_GRADE_CUBE
#undef ORV_GRADE_INPUTS

// A volume is laid out as a bitmap one edge wide and edge squared high; with the 32 entries the
// cube shader counts on, that is 32 x 1024.
TSize TableSize(TColoringTexType type) {
  return type == ctt_Volume ? TSize{EDGE, EDGE * EDGE} : TSize{FLATTABLEWIDTH, FLATTABLEHEIGHT};
}

}  // namespace

// The texts are compile-time constants, so these pointers are valid even while other static
// objects are still being constructed.
const char* const COLORGRADING = ColorGradingText;
const char* const COLORGRADEPREM = ColorGradePremText;
const char* const COLORGRADELINEAR = ColorGradeLinearText;
const char* const COLORGRADELINEARPREM = ColorGradeLinearPremText;

void GetIdentityFlat(TSysBitmap* bitmap) {
  // Checked before the first write, the number of scan lines included, because the loop below
  // indexes all 16 rows.
  if (!bitmap || bitmap->PixelFormat != PF_BGRA8 || bitmap->Width != FLATTABLEWIDTH ||
      bitmap->Height != FLATTABLEHEIGHT || int32_t(bitmap->ScanLines.size()) < FLATTABLEHEIGHT)
    throw EColorGradeError("GetIdentityFlat: the bitmap is no 256 x 16 32-bit colour table");
  for (int32_t y = 0; y < FLATTABLEHEIGHT; ++y) {
    uint8_t* row = bitmap->ScanLines[size_t(y)];
    for (int32_t k = 0; k < FLATTABLEWIDTH; ++k) {
      // Column 3 becomes the bytes 3, 3, 3, 255. The three channels are equal, so each of them
      // reads its own identity curve from the same row.
      row[4 * k] = row[4 * k + 1] = row[4 * k + 2] = uint8_t(k);
      row[4 * k + 3] = 255;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TCustomColorGradeTexture

TCustomColorGradeTexture::TCustomColorGradeTexture(T3DScreen* screen, TColoringTexType texType)
    : TCustomColoringTexture(screen), TexType(texType) {}

void TCustomColorGradeTexture::Dispose() {
  TCustomColoringTexture::Dispose();
  Profile.Reset();
  Transform.Reset();
  FStaged.Reset();
}

void TCustomColorGradeTexture::Clear3DObjects() {
  // The device texture may outlive this object in someone's hands: its loss must not call back.
  if (Texture) Texture->DestroyRequest = nullptr;
  TCustomColoringTexture::Clear3DObjects();
}

T3DTexture* TCustomColorGradeTexture::GetTexture() {
  if (!Lock) return nullptr;  // the screen is gone
  TLockGuard guard(Lock.Get());
  // An existing texture is returned as it stands, without a refill. A screen that is not
  // initialised yields nil, and a later call tries again.
  if (Texture || !Screen || !Screen->GetInited()) return Texture.Get();
  if (!Screen->OnMainThread()) {
    // Device textures are made on the main thread only: the table is prepared here and the main
    // thread's next outermost scene makes the texture from it.
    if (!FStaged) FStaged = MakeTable();
    // Asking again before the upload reuses the staged table but queues the object once more.
    Screen->QueueUpload(this);
    return nullptr;
  }
  T3DRenderer* r = Screen->Renderer.Get();
  if (TexType == ctt_Volume) {
    Texture = r->CreateVolumeTexture(EDGE, EDGE, EDGE);
  } else {
    const TSize size{FLATTABLEWIDTH, FLATTABLEHEIGHT};
    Texture = r->CreateTexture(tt_Managed, size, size, false);
  }
  if (!Texture) return nullptr;
  // Colours between the table's entries are interpolated, and none lies beyond its edges.
  Texture->SetFiltering(tf_Bilinear);
  Texture->SetAddressMode(tam_Clamp, tam_Clamp);
  Texture->DestroyRequest = TDestroyRequest::Of<&TCustomColorGradeTexture::Clear3DObjects>(this);
  UpdateTexture();
  return Texture.Get();
}

TRef<T3DTexture> TCustomColorGradeTexture::AcquireTexture() {
  if (!Lock) return nullptr;
  // Held across both steps, so that no other thread can drop the texture between fetching the
  // pointer and counting the reference.
  TLockGuard guard(Lock.Get());
  return TRef<T3DTexture>(GetTexture());
}

void TCustomColorGradeTexture::SetProfile(TSysBitmap* bitmap, bool owns) {
  TLockGuard guard(Lock.Get());
  Profile = TRef<TSysBitmap>::Hold(bitmap, owns);
  // The cached answer described the old profile, so the next IsIdentity compares again.
  FIdentity = TIdentityState::Unknown;
}

void TCustomColorGradeTexture::SetTransform(TObjectFilter* filter) {
  TLockGuard guard(Lock.Get());
  Transform = TRef<TObjectFilter>(filter);
  FIdentity = TIdentityState::Unknown;
  FStaged.Reset();  // prepared with the old filter
  // The staged table has to be gone by now, or the refill would copy it instead of running the new
  // filter. On the main thread GetTexture rebuilds at once; elsewhere it stages a new table and
  // queues it.
  Clear3DObjects();
  GetTexture();
}

TRef<TSysBitmap> TCustomColorGradeTexture::MakeTable() const {
  const TSize size = TableSize(TexType);
  TRef<TSysBitmap> table = AllocSysBitmap(size.cx, size.cy, PF_BGRA8);
  if (table) FillTable(table.Get());
  return table;
}

// Writes the unfiltered colours first, because the filter then works on them in place. The free
// function is called as orv::Transform since the member of the same name hides it here.
void TCustomColorGradeTexture::FillTable(TSysBitmap* target) const {
  if (Profile) {
    target->Assign(Profile.Get());
  } else if (TexType == ctt_Volume) {
    GetIdentityVol32(target);
  } else {
    GetIdentityFlat(target);
  }
  // Only the first row of a flat table is looked up.
  orv::Transform(Transform.Get(), target, target->Width, TexType == ctt_Volume ? target->Height : 1);
}

void TCustomColorGradeTexture::UpdateTexture() {
  TRef<TSysBitmap> bitmap = LockTable();
  if (!bitmap) return;
  // Unlocks on leaving the scope, also when filling throws. It goes through StoreTable rather than
  // UnlockTable, which would mark the table as changed by the caller and make IsIdentity answer
  // false.
  const auto unlock = MakeScopeGuard([&] { StoreTable(std::move(bitmap)); });
  // Moving the staged table out uses it up, so a later update works the table out afresh from the
  // profile and filter.
  if (TRef<TSysBitmap> staged = std::move(FStaged)) {
    const int32_t h = std::min(staged->Height, bitmap->Height);
    // Four bytes a pixel, so a flat row is 1024 bytes. Rows are copied one by one because the two
    // bitmaps need not share a row pitch.
    const size_t bytes = size_t(std::min(staged->Width, bitmap->Width)) * 4;
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(bitmap->ScanLines[size_t(y)], staged->ScanLines[size_t(y)], bytes);
  } else {
    FillTable(bitmap.Get());
  }
}

TRef<TSysBitmap> TCustomColorGradeTexture::LockTable() {
  if (!Texture) return nullptr;
  T3DSurface* surface = Texture->GetSurface(0);
  if (!surface) return nullptr;
  if (TexType == ctt_Volume) {
    // The cast gives null for a surface that is no volume, and the caller then gets nil as if
    // there were no texture.
    auto* volume = dynamic_cast<TVolumeSurface*>(surface);
    return volume ? volume->LockBox(0, 0, 0, 0, EDGE, EDGE, EDGE) : nullptr;
  }
  return surface->Lock(TRect{0, 0, FLATTABLEWIDTH, FLATTABLEHEIGHT}, false);
}

void TCustomColorGradeTexture::UnlockTable(TRef<TSysBitmap> bitmap) {
  if (!bitmap) return;
  if (Lock) {
    TLockGuard guard(Lock.Get());
    // The caller may have written whatever it liked, so the answer is set to No without comparing,
    // even if the store below finds no texture.
    FIdentity = TIdentityState::No;
  }
  StoreTable(std::move(bitmap));
}

bool TCustomColorGradeTexture::IsIdentity() {
  if (!Lock) return false;
  TLockGuard guard(Lock.Get());
  if (FIdentity == TIdentityState::Unknown)
    FIdentity = HoldsIdentity() ? TIdentityState::Yes : TIdentityState::No;
  return FIdentity == TIdentityState::Yes;
}

bool TCustomColorGradeTexture::HoldsIdentity() const {
  // A filter rules the identity out without being run, even one that would change nothing. That
  // errs on the harmless side: the drawer merely does a look-up it could have left out.
  if (TexType != ctt_Volume || Transform) return false;
  if (!Profile) return true;
  const TSysBitmap* identity = GetIdentityImgProfile();
  const TSysBitmap* p = Profile.Get();
  // Size and format have to match before the rows are compared, since memcmp reads a full edge of
  // four-byte pixels from each of them.
  if (!identity || p->PixelFormat != PF_BGRA8 || p->Width != EDGE || p->Height != EDGE * EDGE ||
      int32_t(p->ScanLines.size()) < p->Height)
    return false;
  for (int32_t y = 0; y < EDGE * EDGE; ++y)
    if (std::memcmp(p->ScanLines[size_t(y)], identity->ScanLines[size_t(y)], size_t(EDGE) * 4) != 0)
      return false;
  return true;
}

// The counterpart of LockTable: a volume goes back through UnlockBox, a flat table through Unlock.
// If the texture has gone in the meantime, the bitmap is let go unwritten.
void TCustomColorGradeTexture::StoreTable(TRef<TSysBitmap> bitmap) {
  if (!bitmap || !Texture) return;
  T3DSurface* surface = Texture->GetSurface(0);
  if (!surface) return;
  if (TexType == ctt_Volume) {
    if (auto* volume = dynamic_cast<TVolumeSurface*>(surface)) volume->UnlockBox(0, bitmap);
    return;
  }
  surface->Unlock(bitmap);
}

}  // namespace orv
