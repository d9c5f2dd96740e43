/*
 * Draws decoded video frames from textures on a 3D screen, converting their planes to colour in
 * shaders and grading them through lookup tables. The factory makes the shaders and two identity
 * tables once and gives each slot a pointer back to itself, so all its slots draw with the same
 * set. The decode thread fills a slot's planes through UpdateImage; the drawing side later calls
 * DrawEx, which takes the first path the planes allow (RGBA, gray, then Y, U and V), or the
 * simpler Draw. The renderer keeps its state between draws, so whatever sets a shader and table
 * stages also clears them after its quad.
 */
#include "media/qxVideoFrameUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "media/VideoShaders.h"
#include "render3d/AntialiasGrid.h"

namespace orv {

namespace {

// The conversion coefficients (Rv, Gv, Gu, Bu) of the two colour spaces.
constexpr float kBT2020Coefficients[4] = {1.6786741f, 0.6504242f, 0.1873260f, 2.1417723f};
constexpr float kBT709Coefficients[4] = {1.7927411f, 0.5329090f, 0.2132483f, 2.1124017f};

// The device texture of a table when it is of the wanted kind (a volume or a flat table) and made.
TRef<T3DTexture> TableTexture(TCustomColoringTexture* table, bool volume) {
  if (!table) return nullptr;
  T3DTexture* t = table->GetTexture();
  // A table of the other kind counts as missing, so a flat table never reaches a shader that
  // expects a volume, and the reverse.
  if (!t || (t->TextureType == tt_Volume) != volume) return nullptr;
  return TRef<T3DTexture>(t);
}

// Can still give null, when the identity table has no device texture either.
TRef<T3DTexture> VolumeOrIdentity(TCustomColoringTexture* table, TCustomColorGradeTexture* identity) {
  TRef<T3DTexture> t = TableTexture(table, true);
  return t ? t : TableTexture(identity, true);
}

// Whether the caller's table is a volume that maps every colour to itself.
bool IsIdentityVolume(TCustomColoringTexture* table) {
  // A null table or one of another class answers false, even where VolumeOrIdentity would put the
  // identity in its place: only a table the caller passed can select the conversion without table
  // reads.
  auto* grade = dynamic_cast<TCustomColorGradeTexture*>(table);
  return grade && TableTexture(table, true) && grade->IsIdentity();
}

// The cross product; for axes (1, 0, 0) and (0, 1, 0) it gives (0, 0, 1), the normal of the
// picture's plane.
T3DVector Cross(const T3DVector& a, const T3DVector& b) {
  return T3DVector{a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

void SetConstant(T3DRenderer* r, int32_t reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  r->SetShaderConstantF(reg, v, 1, false);
}

// One draw of the frame's planes: a coloured quad or the anti-aliased grid.
struct TFrameGeometry {
  // DrawEx fills this aggregate by position, so the order of the fields must match its initializer
  // list.
  T3DScreen* Screen;
  bool Antialias;
  // Filled by DrawEx before the first Draw, and only when Antialias is set.
  TAntialiaseCoords Coords;
  T3DPoint Origin;
  TFloatPoint Center;
  T3DVector AxisX, AxisY;
  TFColorA Color;

  // Only the quad reads rects, one for each texture in the same order; the grid took its texture
  // coordinates from the texture rectangle when Coords was calculated.
  void Draw(std::span<TCustomTexture* const> textures, std::span<const TFloatRect> rects) const {
    const int32_t count = int32_t(textures.size());
    if (Antialias)
      Screen->DrawAntialiaseCoords(textures, count, Coords, Color, Color, Color, Color, ALLSIDES);
    else
      Screen->DrawColoredQuad(textures, count, rects, Origin, Center, AxisX, AxisY, Color, Color, Color,
                              Color);
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TVideoFrameFactory3D

TVideoFrameFactory3D::TVideoFrameFactory3D(T3DScreen* screen, bool allShaders) : Screen(screen) {
  // Without a screen all shaders and tables stay null; the slots get the same null screen and draw
  // nothing.
  if (!screen) return;
  auto make = [screen](const char* text, int32_t count) {
    return New<TShader>(screen, std::string(text), bf_Alpha, count);
  };
  ShaderVideo = make(COLORGRADEVIDEO, 2);
  ShaderVideoOneTable = make(COLORGRADEVIDEOONETABLE, 2);
  ShaderVideoPlain = make(COLORGRADEVIDEOPLAIN, 2);
  // Without these, RGBA frames are drawn ungraded, and DrawEx ignores the next frame because
  // ShaderVideo2 is null.
  if (allShaders) {
    ShaderDeinter = make(COLORGRADEDEINTER, 3);
    ShaderChroma = make(COLORGRADECHROMAKEY, 3);
    ShaderChromaDeinter = make(COLORGRADECHROMADEINTER, 5);
    ShaderVideo2 = make(COLORGRADEVIDEO2, 2);
    ShaderRGBCube = make(COLORGRADING, 1);
    ShaderRGBLinear = make(COLORGRADELINEAR, 1);
  }
  // Without a profile a table is the identity.
  IdentityLutA = New<TCustomColorGradeTexture>(screen, ctt_Volume);
  IdentityLutB = New<TCustomColorGradeTexture>(screen, ctt_Volume);
}

// Decode threads may still be running here, until the base call aborts them, waits for them and
// frees their slots. The order holds because UpdateImage and SetReduction touch only a slot's own
// planes, none of the members reset here.
void TVideoFrameFactory3D::Dispose() {
  IdentityLutA.Reset();
  IdentityLutB.Reset();
  ShaderVideo.Reset();
  ShaderVideoOneTable.Reset();
  ShaderVideoPlain.Reset();
  ShaderDeinter.Reset();
  ShaderChroma.Reset();
  ShaderChromaDeinter.Reset();
  ShaderVideo2.Reset();
  ShaderRGBCube.Reset();
  ShaderRGBLinear.Reset();
  TVideoFrameFactory::Dispose();
}

TRef<TVideoFrame> TVideoFrameFactory3D::AllocVideoFrame(TVideoSource* source, int32_t reduction) {
  TRef<TVideoFrame3D> frame = New<TVideoFrame3D>(source, Screen, reduction);
  // Set only after construction, so the slot's constructor cannot use it. DrawEx asserts without
  // it and Draw returns.
  frame->Factory = this;
  return frame;
}

// ---------------------------------------------------------------------------------------------
// TVideoFrame3D

TVideoFrame3D::TVideoFrame3D(TVideoSource* source, T3DScreen* screen, int32_t reduction)
    : TVideoFrame(source), Screen(screen) {
  // Relies on the base constructor having copied Params from the source: size and alpha are fixed
  // here for the life of the slot.
  YUV = New<T3DYUV>(screen, Params.Size.cx, Params.Size.cy, Params.HasAlpha, false, reduction);
}

void TVideoFrame3D::Dispose() {
  YUV.Reset();
  TVideoFrame::Dispose();
}

// Replaces the bitmap path entirely, so Image stays empty. The decode loop calls this outside the
// monitor, while the slot is in no deque, hence no lock.
void TVideoFrame3D::UpdateImage(TVideoSource* source) {
  if (source && YUV) source->GetFrameYUV(YUV.Get());
}

// The decode loop calls this just before UpdateImage, so a new level applies to the picture about
// to be copied.
void TVideoFrame3D::SetReduction(int32_t level) {
  if (YUV) YUV->SetReduction(level);
}

void TVideoFrame3D::DrawEx(TVideoFrame3D* next, const T3DPoint& origin, const TFloatPoint& center,
                           const T3DVector& axisX, const T3DVector& axisY,
                           const qxVideoFrameUtils::TVideoExtParams& params) {
  const TFloatRect& tr = params.TexRect;
  // Written as a negated comparison so that NaN coordinates are refused along with empty
  // rectangles.
  if (!Factory || !(tr.Right > tr.Left && tr.Bottom > tr.Top)) {
    ORV_ASSERT_FAIL("TVideoFrame3D.DrawEx: a slot without a factory or an empty texture rectangle");
    return;
  }
  if (!Screen || !Screen->GetInited() || !YUV) return;
  T3DRenderer* r = Screen->Renderer.Get();
  TFrameGeometry g{Screen, params.Antialias, {}, origin, center, axisX, axisY, CLA_WHITE};
  // Opacity is a percentage: 40 gives alpha 102, 100 gives 255, and values outside 0 to 100 are
  // clamped.
  g.Color.A = uint8_t(std::clamp(std::lround(params.Opacity * 2.55), 0L, 255L));
  // The U and V planes are addressed at half the luma coordinates in both directions: a 1920 x
  // 1080 rectangle becomes 960 x 540.
  const TFloatRect chroma{tr.Left * 0.5f, tr.Top * 0.5f, tr.Right * 0.5f, tr.Bottom * 0.5f};
  if (params.Antialias) {
    T3DBasis basis{};
    _3DInitBasis(basis, origin, axisX, axisY, Cross(axisX, axisY));
    const TFloatRect& scene = Screen->SceneRect;
    // The eye sits over the middle of the scene, as far in front as the scene is high: a scene of
    // 1920 x 1080 at the origin gives (960, 540, -1080).
    const T3DPoint camera{(scene.Left + scene.Right) * 0.5f, (scene.Top + scene.Bottom) * 0.5f,
                          -(scene.Bottom - scene.Top)};
    Screen->CalcAntialiaseCoords(g.Coords, basis, ALLSIDES, center, camera, tr);
  }
  const TColorGradeParams& grade = params.ColorGrade;

  if (TYUVLockTexture* rgba = YUV->PlaneRGBA.Get()) {
    TCustomTexture* textures[1] = {rgba};
    TShader* shader = nullptr;
    TRef<T3DTexture> lutA, lutB;
    if (grade.Type == cgt_Cube) {
      shader = Factory->ShaderRGBCube.Get();
      lutA = VolumeOrIdentity(grade.LutA, Factory->IdentityLutA.Get());
      lutB = VolumeOrIdentity(grade.LutB, Factory->IdentityLutB.Get());
    } else if (grade.Type == cgt_Linear) {
      shader = Factory->ShaderRGBLinear.Get();
      lutA = TableTexture(grade.LutA, false);
      lutB = TableTexture(grade.LutB, false);
    }
    TDrawOperator* op = shader && lutA && lutB ? shader->GetOperator() : nullptr;
    if (!op) {
      g.Draw(textures, std::span<const TFloatRect>(&tr, 1));
      return;
    }
    r->SetShader(op);
    r->SetTextureOnStage(1, lutA.Get());
    r->SetTextureOnStage(2, lutB.Get());
    SetConstant(r, 0, grade.Mix, 0, 0, 0);
    g.Draw(textures, std::span<const TFloatRect>(&tr, 1));
    r->SetShader(nullptr);
    r->SetTextureOnStage(1, nullptr);
    r->SetTextureOnStage(2, nullptr);
    return;
  }

  // Gray frames take only opacity and geometry from the parameters; grading, keying and
  // interpolation do not apply.
  if (TYUVLockTexture* gray = YUV->PlaneGray.Get()) {
    TCustomTexture* textures[1] = {gray};
    g.Draw(textures, std::span<const TFloatRect>(&tr, 1));
    return;
  }

  if (!YUV->PlaneY || !YUV->PlaneU || !YUV->PlaneV) return;
  T3DYUV* nextYUV = next ? next->YUV.Get() : nullptr;
  const bool withNext =
      nextYUV && nextYUV->PlaneY && nextYUV->PlaneU && nextYUV->PlaneV && Factory->ShaderVideo2;
  const bool deinterlace = params.Stage != ds_Progressive;
  const bool key = params.Chromakey.Enabled;
  TShader* shader = nullptr;
  // Interpolation takes precedence: with a usable next frame, neither the key nor the deinterlace
  // stage has any effect.
  if (withNext)
    shader = Factory->ShaderVideo2.Get();
  else if (key)
    shader = deinterlace ? Factory->ShaderChromaDeinter.Get() : Factory->ShaderChroma.Get();
  else if (deinterlace)
    shader = Factory->ShaderDeinter.Get();
  // A factory made without all shaders draws every frame with the plain conversion.
  const bool plain = !shader;
  const TRef<T3DTexture> lutA = VolumeOrIdentity(grade.LutA, Factory->IdentityLutA.Get());
  const TRef<T3DTexture> lutB = VolumeOrIdentity(grade.LutB, Factory->IdentityLutB.Get());
  // Tables of the caller that hold the identity (a clip of BT.709 or sRGB colours shown on an sRGB
  // screen: the video object's own table) leave every colour as it is, and the table read is the
  // dearest part of a software rasterizer's frame: the conversion alone draws the same picture. A mix
  // of 0 reads table A alone.
  const bool identity = IsIdentityVolume(grade.LutA) && (grade.Mix == 0 || IsIdentityVolume(grade.LutB)) &&
                        Factory->ShaderVideoPlain;
  if (plain)
    shader = identity                                         ? Factory->ShaderVideoPlain.Get()
             : grade.Mix == 0 && Factory->ShaderVideoOneTable ? Factory->ShaderVideoOneTable.Get()
                                                              : Factory->ShaderVideo.Get();
  TDrawOperator* op = shader ? shader->GetOperator() : nullptr;
  if (!op) return;
  // The tables follow the planes: stages 3 and 4 after three planes, 6 and 7 after six.
  const int32_t stageA = withNext ? 6 : 3;
  r->SetShader(op);
  r->SetTextureOnStage(stageA, lutA.Get());
  r->SetTextureOnStage(stageA + 1, lutB.Get());
  // Every colour space other than BT.2020 is converted with the BT.709 coefficients.
  const float* c = params.ColorSpace == vcs_BT2020 ? kBT2020Coefficients : kBT709Coefficients;
  SetConstant(r, 0, c[0], c[1], c[2], c[3]);
  SetConstant(r, 1, grade.Mix, withNext ? float(std::clamp(params.InterpProp, 0.0, 1.0)) : 0.0f, 0, 0);
  // plain was settled before the fallback shader was chosen, so a frame that wanted deinterlacing
  // or keying but fell back skips these extra registers.
  if (!plain && !withNext && deinterlace) {
    const float h = float(YUV->PlaneY->TexSize.cy);
    const bool second = params.Stage == ds_SecondInterlaceFrame;
    // Carries the texture height and the step of one line, 1/1080 for a height of 1080, with 0
    // instead of a division by zero. The last two values are 1 and -1 for the second field, else
    // 0.
    SetConstant(r, 2, h, h > 0 ? 1.0f / h : 0.0f, second ? 1.0f : 0.0f, second ? -1.0f : 0.0f);
  }
  if (!plain && !withNext && key) {
    const float tolerance = params.Chromakey.Tolerance;
    // The key moves up to register 3 when deinterlacing already uses register 2. The reciprocal
    // spares the shader a division: tolerance 0.25 sends 4, and 0 sends 0.
    SetConstant(r, deinterlace ? 3 : 2, params.Chromakey.Key.Y, params.Chromakey.Key.Z, tolerance,
                tolerance > 0 ? 1.0f / tolerance : 0.0f);
  }
  const std::array<TCustomTexture*, 6> textures = {YUV->PlaneY.Get(),
                                                   YUV->PlaneU.Get(),
                                                   YUV->PlaneV.Get(),
                                                   withNext ? nextYUV->PlaneY.Get() : nullptr,
                                                   withNext ? nextYUV->PlaneU.Get() : nullptr,
                                                   withNext ? nextYUV->PlaneV.Get() : nullptr};
  const std::array<TFloatRect, 6> rects = {tr, chroma, chroma, tr, chroma, chroma};
  // Cuts off the null entries of a missing next frame; textures and rects must keep the same
  // order.
  const size_t count = withNext ? 6 : 3;
  g.Draw(std::span<TCustomTexture* const>(textures.data(), count),
         std::span<const TFloatRect>(rects.data(), count));
  r->SetShader(nullptr);
  r->SetTextureOnStage(stageA, nullptr);
  r->SetTextureOnStage(stageA + 1, nullptr);
}

// Draws the whole frame opaque and ungraded. Unlike DrawEx it has no path for RGBA or gray planes,
// so such frames show nothing.
void TVideoFrame3D::Draw(const T3DPoint& origin, const TFloatPoint& center, const T3DVector& axisX,
                         const T3DVector& axisY) {
  if (Params.HasAlpha) return;
  if (!YUV) {
    ORV_ASSERT_FAIL("TVideoFrame3D.Draw: the frame image is no T3DYUV");
    return;
  }
  if (!Factory || !Screen || !Screen->GetInited() || !YUV->PlaneY || !YUV->PlaneU || !YUV->PlaneV) return;
  // The mix is 0: the first table alone.
  TShader* shader =
      Factory->ShaderVideoOneTable ? Factory->ShaderVideoOneTable.Get() : Factory->ShaderVideo.Get();
  TDrawOperator* op = shader ? shader->GetOperator() : nullptr;
  if (!op) return;
  T3DRenderer* r = Screen->Renderer.Get();
  const TRef<T3DTexture> lutA = TableTexture(Factory->IdentityLutA.Get(), true);
  const TRef<T3DTexture> lutB = TableTexture(Factory->IdentityLutB.Get(), true);
  r->SetShader(op);
  r->SetTextureOnStage(3, lutA.Get());
  r->SetTextureOnStage(4, lutB.Get());
  SetConstant(r, 0, kBT2020Coefficients[0], kBT2020Coefficients[1], kBT2020Coefficients[2],
              kBT2020Coefficients[3]);
  // Mix and next-frame weight are both 0: one frame, first table only.
  SetConstant(r, 1, 0, 0, 0, 0);
  const float w = float(YUV->Width), h = float(YUV->Height);
  const TFloatRect rects[3] = {{0, 0, w, h}, {0, 0, w * 0.5f, h * 0.5f}, {0, 0, w * 0.5f, h * 0.5f}};
  TCustomTexture* textures[3] = {YUV->PlaneY.Get(), YUV->PlaneU.Get(), YUV->PlaneV.Get()};
  Screen->DrawColoredQuad(textures, 3, rects, origin, center, axisX, axisY, CLA_WHITE, CLA_WHITE, CLA_WHITE,
                          CLA_WHITE);
  r->SetShader(nullptr);
  r->SetTextureOnStage(3, nullptr);
  r->SetTextureOnStage(4, nullptr);
}

}  // namespace orv
