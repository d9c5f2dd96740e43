/*
 * Draws a flat rectangle with a solid or gradient fill and, when enabled, a drop shadow of the
 * same shape. ReadParams turns a description into a size, a fill mode and two colours, each kept
 * raw and colour-profiled: the transparency test reads the raw alphas, while drawing takes the
 * profiled pair. InternalDraw fills BoxParams before it calls NeedShadow, because the shadow takes
 * its gradient direction from there. With a worker, an existing shadow stays in use until
 * ReceiveShadow swaps in its successor.
 */
#include "objects/qxZylBox.h"

#include <cmath>

#include "foundation/wpExceptions.h"
#include "objects/qxZylSlide.h"
#include "objects/qxZylSlideHost.h"
#include "show/loading/ZylConversionUtils2.h"

namespace orv {

// Preload calls NeedShadow before GetBoxParams has ever run, so BoxParams needs a usable direction
// from the start.
void TZylBox::InitParams() {
  TZylObject::InitParams();
  // The shadow's gradient direction before the first drawing.
  BoxParams.Direction = d_TopLeft;
}

void TZylBox::Dispose() {
  Shadow = nullptr;
  TZylObject::Dispose();
}

void TZylBox::ReadParams(TZylObjectProps* props, bool reload) {
  if (props) {
    const TCommaList size = GetCommaList(props->FindIdent(u"Size"), ',');
    PixelSize = TFloatSize{float(size.ToInt(0, 0)), float(size.ToInt(1, 0))};
    Splitter = props->ObjType == pot_Splitter;
    TZylSlideHost* host = GetHost();
    TZylSlide* slide = GetSlide();
    // A box exactly as large as the host's virtual area is taken to cover the slide, so it gets
    // the slide's own size; PixelSize still keeps the described numbers.
    const bool fullSlide =
        host && PixelSize.CX == float(host->VirtualSize.cx) && PixelSize.CY == float(host->VirtualSize.cy);
    SetSize(fullSlide && slide ? slide->Size : PixelSize);
    // The position in this list is cast straight to TColorFillMode, so both must keep the same
    // order: "TRBLGradient" is entry 4, cfm_TR_BL_Gradient. Entry 0, solid, is the default.
    FillMode =
        TColorFillMode(SelectOf(props->FindIdent(u"FillMode"),
                                {u"Solid", u"HGradient", u"VGradient", u"TLBRGradient", u"TRBLGradient"}, 0));
    const TFColor c1 = ReadRGB(props->FindIdent(u"Color1"), TFColor{0, 0, 0});
    const TFColor c2 = ReadRGB(props->FindIdent(u"Color2"), TFColor{0, 0, 0});
    const uint8_t a1 = uint8_t(ToInt(props->FindIdent(u"Alpha1"), 255));
    const uint8_t a2 = uint8_t(ToInt(props->FindIdent(u"Alpha2"), 255));
    Color1 = TFColorA{c1.B, c1.G, c1.R, a1};
    Color2 = TFColorA{c2.B, c2.G, c2.R, a2};
    auto profiled = [&](const TFColor& c) { return host ? host->ProfileColor(c) : c; };
    // A colour with zero alpha is not seen, so it skips the profile conversion. The second colour
    // reuses the first result for a solid fill or equal colours.
    const TFColor p1 = a1 == 0 ? c1 : profiled(c1);
    TFColor p2 = c2;
    if (a2 != 0) p2 = FillMode == cfm_Solid || c1.IsEqual(c2) ? p1 : profiled(c2);
    ProfiledColor1 = TFColorA{p1.B, p1.G, p1.R, a1};
    ProfiledColor2 = TFColorA{p2.B, p2.G, p2.R, a2};
    Antialiase = ToBool(props->FindIdent(u"Antialiased"), false);
  }
  TZylObject::ReadParams(props, reload);
}

TFloatSize TZylBox::GetPixelSize() {
  return PixelSize;
}

bool TZylBox::IsTransparent() {
  // Written as a negated comparison so that a NaN opacity also counts as transparent. A gradient
  // is transparent only when both of its ends are.
  if (!(GetOpacity() > BOXTRANSPARENTOPACITY)) return true;
  if (FillMode == cfm_Solid) return Color1.A == 0;
  return Color1.A == 0 && Color2.A == 0;
}

TBoxExtParams TZylBox::GetBoxParams(T3DDrawer* drawer) {
  TBoxExtParams p = DEFBOXEXTPARAMS;
  p.Opacity = IsOpacityInheritable() ? 100 : GetOpacity();
  p.Color1 = ProfiledColor1;
  p.Color2 = ProfiledColor2;
  p.AntialiasLeft = p.AntialiasTop = p.AntialiasRight = p.AntialiasBottom = Antialiase;
  p.ColorGrade = IsColorisationInheritable() ? DEFCOLORGRADEPARAMS : GetColorGrade(drawer);
  switch (FillMode) {
    case cfm_Solid:
      p.Direction = d_Center;
      break;
    case cfm_HGradient:
      p.Direction = d_Left;
      break;
    case cfm_VGradient:
      p.Direction = d_Top;
      break;
    case cfm_TL_BR_Gradient:
      p.Direction = d_TopLeft;
      break;
    case cfm_TR_BL_Gradient:
      p.Direction = d_TopRight;
      break;
    default:
      ORV_ASSERT_FAIL("TZylBox.GetBoxParams: unknown fill mode");
      break;
  }
  return p;
}

void TZylBox::NeedShadow() {
  // The negated tests reject zero, negative and NaN sizes before they can become a crop rectangle.
  if (!ShadowEnable || !(Size.CX > 0) || !(Size.CY > 0)) return;
  TShadowParams params = ShadowParams;
  params.SetAlpha1(Color1.A);
  params.SetAlpha2(Color2.A);
  params.SetDir(BoxParams.Direction);
  params.SetCropRect(TFloatRect{0, 0, Size.CX, Size.CY});
  params.SetBorderOffs(TFloatPoint{0, 0});
  params.SetMipIndex(0);
  params.SetBorderAlpha(255);
  // Equal parameters mean the present shadow still fits, so calling this on each draw costs
  // little.
  if (Shadow && Shadow->IsEqualParams(params)) return;
  TZylSlideHost* host = GetHost();
  TAsynTextProducer* worker = host ? host->AsyncTextProducer.Get() : nullptr;
  // The worker is used only while there is an old shadow to show meanwhile; the first one is made
  // right here, so the first drawing already has it.
  if (Shadow && worker) {
    worker->NeedBitmap(TImageCallback::Of<&TZylBox::ReceiveShadow>(this), GetGUID(), std::u16string(),
                       ShadowParamsToString(params), true);
    return;
  }
  // Drops a pending request, so that a late answer cannot replace the shadow made below.
  if (worker) worker->ForgetReceiver(GetGUID());
  Shadow = nullptr;
  Shadow = GetShadowBox(params, host ? host->Accessor.Get() : nullptr);
}

void TZylBox::ReceiveShadow(const std::u16string&, TRef<TImage>, TRef<TShadow> shadow) {
  Shadow = std::move(shadow);
  PropsFlag() = true;
}

void TZylBox::Preload(T3DDrawer* drawer) {
  NeedShadow();
  if (Shadow) Shadow->Preload(drawer);
  TZylObject::Preload(drawer);
}

void TZylBox::InternalDraw(T3DDrawer* drawer) {
  if (Splitter || IsTransparent()) return;
  T3DPoint c[4];
  GetAroundBox3D(c, 4, 0);
  // The box spans its top and left edges from the top-left corner.
  const T3DVector x = Get3DVector(c[0], c[1]);
  const T3DVector y = Get3DVector(c[0], c[3]);
  // Must come before NeedShadow, which compares and builds with BoxParams.Direction.
  BoxParams = GetBoxParams(drawer);
  NeedShadow();
  if (ShadowEnable && Shadow) {
    // The scale comes from the shadow's own crop, so an old shadow awaiting its replacement keeps
    // its matching distance. Opacities are percentages: a box at 50 with a shadow at 40 draws the
    // shadow at 20.
    Shadow->DistanceScale = ShadowDistanceScale();
    Shadow->DrawShadow(drawer, ShadowProfileColor, c[0], TFloatPoint{0, 0}, x, y, ShadowDistance,
                       float(ShadowAngle), BoxParams.Opacity * ShadowOpacity / 100);
  }
  drawer->DrawBox(c[0], TFloatPoint{0, 0}, x, y, BoxParams);
}

// True means the corners are complete, even when none were added because nothing is drawn; false
// means the covered area is not known yet.
bool TZylBox::GetOwnDrawnCorners(TDrawnCorners& corners) {
  if (Splitter || IsTransparent()) return true;
  T3DPoint c[4];
  GetAroundBox3D(c, 4, 0);
  corners.Add(c);
  if (!ShadowEnable) return true;
  // The shadow comes with the first drawing, and is made again for a box of another size.
  if (!Shadow || Shadow->Params.CropRect.GetW() != Size.CX || Shadow->Params.CropRect.GetH() != Size.CY)
    return false;
  T3DPoint s[4];
  if (Shadow->GetShadowCorners(c[0], TFloatPoint{0, 0}, Get3DVector(c[0], c[1]), Get3DVector(c[0], c[3]),
                               ShadowDistance, float(ShadowAngle), ShadowDistanceScale(), s))
    corners.Add(s);
  return true;
}

float TZylBox::ShadowDistanceScale() {
  // The geometric mean of the sides: a 400 by 100 crop gives 200. Shadow must not be null here,
  // which both callers check first.
  const TFloatRect& crop = Shadow->Params.CropRect;
  return float(std::sqrt(std::fabs(double(crop.GetW()) * crop.GetH())));
}

void TZylBox::SetAntialiase(bool value) {
  if (Antialiase == value) return;
  Antialiase = value;
  PropsFlag() = true;
}

void TZylBox::SetColor1(const TFColorA& value) {
  if (IsEqualColorsA(Color1, value, false)) return;
  Color1 = value;
  PropsFlag() = true;
}

void TZylBox::SetColor2(const TFColorA& value) {
  if (IsEqualColorsA(Color2, value, false)) return;
  Color2 = value;
  PropsFlag() = true;
}

void TZylBox::SetFillMode(TColorFillMode value) {
  if (FillMode == value) return;
  FillMode = value;
  PropsFlag() = true;
}

}  // namespace orv
