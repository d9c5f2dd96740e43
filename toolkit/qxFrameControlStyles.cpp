/*
 * Copies the fonts, fills and inks of a few named states out of a style store, so that controls
 * can read them as plain fields while painting. Update does the copying and then derives the
 * shades and the tint ink from what it copied. A window's own set adds the scale of its device and
 * keeps a dotted brush once it has been asked for.
 */
#include "toolkit/qxFrameControlStyles.h"

#include "imaging/qxBitmap.h"

namespace orv {

namespace {

constexpr double kPerInch96 = 0.010416666666666666;

}  // namespace

TFColor TintInk(const TColorStyles* styles) {
  return MixFColorsEx(styles->SelFone.Color(), styles->DefColor.Color(), 96);
}

TColorStyles::TColorStyles(TStylesStore* store, float scale) : Store(store) {
  Update(scale);
}

void TColorStyles::Update(float scale) {
  if (!Store) return;
  DefState = Store->GetState(u"default", u"def", scale);
  TxtState = Store->GetState(u"txt", u"def", scale);
  SelState = Store->GetState(u"txt", u"sel", scale);
  InfoState = Store->GetState(u"default", u"info", scale);
  DefFont = DefState->Font;
  TxtFont = TxtState->Font;
  SelFont = SelState->Font;
  DlgTintFont = DefState->Font;
  TintFont = DefState->Font;
  DefFone = DefState->Fone;
  TxtFone = TxtState->Fone;
  SelFone = SelState->Fone;
  DefColor = DefState->Color;
  TxtColor = TxtState->Color;
  SelColor = SelState->Color;
  Light3D = Store->GetColor(u"3DLight", DefColor);
  HiLight3D = Store->GetColor(u"3DHiLight", DefColor);
  Shadow3D = Store->GetColor(u"3DShadow", DefColor);
  DkShadow3D = Store->GetColor(u"3DDkShadow", DefColor);
  InfoFone = InfoState->Fone;
  DlgFone = Store->GetState(u"default", u"dlg", scale)->Fone;
  if (Store->Dark) {
    Shade1 = Store->GetRangeColor(-0.2f);
    Shade2 = Store->GetRangeColor(0.5f);
  } else {
    Shade1 = Store->GetRangeColor(0.2f);
    Shade2 = MixFColorsExA(SelFone, DefFone, 96);
  }
  // TintInk reads SelFone and DefColor back from this object, so it has to run after both are set
  // above; called earlier it would mix the colours of the previous Update.
  const TFColor tint = TintInk(this);
  DlgTintFont.Colors.Text = tint;
  DlgTintFont.Colors.Back = DlgFone.Color();
  // The group headers of option lists stand on the dialog's own fill, drawn with their text.
  DlgTintFont.Colors.Transparent = false;
  TintFont.Colors.Text = tint;
}

TControlStyles::TControlStyles(TStylesStore* store, TFrameDevice* device) : TColorStyles(store, 0) {
  // The base constructor has already run Update at scale 0, so the states are taken again once
  // ScaleX is known. A device of 144 pixels per inch gives 144 / 96 = 1.5; no device gives 1.
  ScaleX = device ? device->fPPIX * kPerInch96 : 1;
  ScaleY = device ? device->fPPIY * kPerInch96 : 1;
  Update(float(ScaleX));
}

void TControlStyles::Dispose() {
  FFocusBrush = nullptr;
  TColorStyles::Dispose();
}

TImage* TControlStyles::FocusBrush() {
  if (!FFocusBrush) FFocusBrush = MakeFocusBrush(Store);
  return FFocusBrush.Get();
}

TRef<TImage> MakeFocusBrush(TStylesStore* store) {
  if (!store || !AllocImageFromBitmap) return nullptr;
  TRef<TDirectBitmap> b = New<TDirectBitmap>(32, 32, PF_BGRA8);
  const TFColorA ink = store->GetRangeColor(1);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = y % 2; x < 32; x += 2) b->Rows32[size_t(y)][size_t(x)] = ink;
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(b)), u"");
}

}  // namespace orv
