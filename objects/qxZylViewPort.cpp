/*
 * Creates, reads and draws masked pictures made of three cooperating object kinds. The factory
 * hook builds them and hands other types down a chain. The parent's ReadParams turns the
 * description into a mode, strengths and a size; DrawTo then looks up the two special children and
 * InternalDraw passes them to the drawer in one call. Both children copy the parent's size while
 * reading their own description, so it has to be set by then.
 */
#include "objects/qxZylViewPort.h"

#include "foundation/qxUnits.h"
#include "imaging/qxColorProfile.h"
#include "objects/qxZylSlide.h"
#include "objects/qxZylSlideHost.h"
#include "show/loading/ZylConversionUtils2.h"

namespace orv {

namespace {

// The hook found at start, kept as the next link of the chain; null until StartViewPort has run.
TCreateObjFunc PreviousObjFunc = nullptr;

void StartViewPort() {
  PreviousObjFunc = OBJFUNC;
  OBJFUNC = ViewPortObjFunc;
}

void EndViewPort() {
  // Unhooks only while this hook is still on top: if another was put in front since, writing the
  // old value back would cut that one out.
  if (OBJFUNC == ViewPortObjFunc) OBJFUNC = PreviousObjFunc;
}

TUnitRegistration ViewPortUnit(uo_ZylViewPort, "ZylViewPort", StartViewPort, EndViewPort);

// Stencils and contents let clicks through unless their description says otherwise.
void ReadClickTransparency(TZylObject* obj, TZylObjectProps* props) {
  if (props) obj->TranspForClick = ToBool(props->FindIdent(u"TranspForClick"), true);
}

}  // namespace

TRef<TZylObject> ViewPortObjFunc(TZylObjectType objType, TZylObject* owner, TZylObjectProps* props) {
  switch (objType) {
    case pot_MaskRoot:
      return New<TZylViewPort>(owner, props);
    case pot_MaskStencil:
      return New<TZylMaskStencil>(owner, props);
    case pot_MaskContent:
      return New<TZylMaskContent>(owner, props);
    default:
      return PreviousObjFunc ? PreviousObjFunc(objType, owner, props) : nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Viewport

void TZylViewPort::InitParams() {
  TZylObject::InitParams();
  SetSize(TFloatSize{1, 1});
}

void TZylViewPort::ReadParams(TZylObjectProps* props, bool reload) {
  if (props) {
    MaskMode = ToInt(props->FindIdent(u"MaskMode"), 0);
    // Modes 2 and 3 get their strength elsewhere: mode 2 a fixed 100 further down, mode 3 the
    // MaskGradW key.
    if (MaskMode != 2 && MaskMode != 3) {
      const float d = float(ToFloat(props->FindIdent(u"DispStrength"), 100));
      DispStrength = TFloatPoint{d, d};
    }
    if (MaskMode == 3) {
      const float g = float(ToFloat(props->FindIdent(u"MaskGradW"), 100));
      DispStrength = TFloatPoint{g, g};
    }
    // Percent to factor: 50 becomes 0.5.
    ColorStrength.Z = float(ToFloat(props->FindIdent(u"DispStrengthb"), 100) * 0.01);
    ColorStrength.Y = float(ToFloat(props->FindIdent(u"DispStrengthg"), 100) * 0.01);
    ColorStrength.X = float(ToFloat(props->FindIdent(u"DispStrengthr"), 100) * 0.01);
    const TCommaList size = GetCommaList(props->FindIdent(u"Size"), ',');
    const TSize s{size.ToInt(0, 0), size.ToInt(1, 0)};
    TZylSlideHost* host = GetHost();
    TZylSlide* slide = GetSlide();
    // A size equal to the show's virtual size in both numbers stands for the whole slide: in a
    // 1920 x 1080 show, that size becomes 800 x 450 on a slide of 800 x 450. Other sizes are taken
    // literally.
    if (host && slide && s.cx == host->VirtualSize.cx && s.cy == host->VirtualSize.cy)
      SetSize(slide->Size);
    else
      SetSize(TFloatSize{float(s.cx), float(s.cy)});
    if (MaskMode == 2) DispStrength = TFloatPoint{100, 100};
  }
  TZylObject::ReadParams(props, reload);
}

void TZylViewPort::DrawTo(T3DDrawer* drawer) {
  // Looked up anew for each draw, so a child removed since the last frame is not reached through
  // an old pointer. Of several children of one kind the last one wins.
  Stencil = nullptr;
  Content = nullptr;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TZylObject* child = GetItem(i);
    if (auto* s = dynamic_cast<TZylMaskStencil*>(child)) Stencil = s;
    if (auto* c = dynamic_cast<TZylMaskContent*>(child)) Content = c;
  }
  // What is not drawn shows no change either: left raised, its flags would count as a change in every
  // frame for as long as the slide stands.
  if (!Stencil || !Content) {
    ResetModifiedFlags(true);
    return;
  }
  if (Visible && IsVisibleSide() && !Hidden) {
    InternalDraw(drawer);
    // Children other than the stencil and the content are not handed to the drawer, so the loop
    // lowers their flags separately.
    ResetModifiedFlags(false);
    for (int32_t i = 0; i < GetCount(); ++i)
      if (TZylObject* child = GetItem(i); child && child != Stencil && child != Content)
        child->ResetModifiedFlags(true);
  } else {
    ResetModifiedFlags(true);
  }
}

TFlatVector TZylViewPort::GetDrawStrength() {
  if (MaskMode == 3) return TFlatVector{DispStrength.X, DispStrength.Y};
  TZylSlide* slide = GetSlide();
  // Without a slide the strength comes out as 0. Both axes scale by the height, so a strength of
  // 50 on a slide 1080 high gives 54 each way.
  const double h = slide ? slide->Size.CY : 0.0;
  return TFlatVector{float(DispStrength.X * 0.001 * h), float(DispStrength.Y * 0.001 * h)};
}

void TZylViewPort::InternalDraw(T3DDrawer* drawer) {
  const std::array<float, 3> channels{ColorStrength.X, ColorStrength.Y, ColorStrength.Z};
  drawer->DrawViewport(Stencil, Content, nullptr, GetOpacity(), MaskMode, GetDrawStrength(), channels);
}

// ---------------------------------------------------------------------------------------------
// Stencil: its subtree is prepared for sRGB, on the calling thread only.

TZylSlideHost* TZylMaskStencil::GetHost() {
  // A null answer is not kept: the next call looks again.
  if (!CachedHost) CachedHost = TZylObject::GetHost();
  return CachedHost;
}

void TZylMaskStencil::ReadParams(TZylObjectProps* props, bool reload) {
  {
    // The inner block ends the sRGB override right after the base class has read; the size and
    // click steps run under the previous profile.
    TTargetProfileScope scope(GetHost(), sRGB.Get());
    TZylObject::ReadParams(props, reload);
  }
  if (Parent) SetSize(Parent->Size);
  ReadClickTransparency(this, props);
}

void TZylMaskStencil::DrawTo(T3DDrawer* drawer) {
  // The scope needs a name: an unnamed temporary would be destroyed at the semicolon, before the
  // base call it has to cover.
  TTargetProfileScope scope(GetHost(), sRGB.Get());
  TZylObject::DrawTo(drawer);
}

void TZylMaskStencil::UpdateCoord(bool recursive) {
  TTargetProfileScope scope(GetHost(), sRGB.Get());
  TZylObject::UpdateCoord(recursive);
}

void TZylMaskStencil::Preload(T3DDrawer* drawer) {
  TTargetProfileScope scope(GetHost(), sRGB.Get());
  TZylObject::Preload(drawer);
}

// ---------------------------------------------------------------------------------------------
// Content

void TZylMaskContent::ReadParams(TZylObjectProps* props, bool reload) {
  TZylObject::ReadParams(props, reload);
  // Set after the base class has read, so the parent's size replaces whatever size that left.
  if (Parent) SetSize(Parent->Size);
  ReadClickTransparency(this, props);
}

}  // namespace orv
