/*
 * Shows a push button whose picture depends on skin, state, width and colour shifts. Initialize
 * loads the skin through a producer owned by the host, and NeedBitmap then fits the width to the
 * caption and either takes a picture kept for the state or asks the accessor for one by a
 * parameter string. NeedRebuild links the two sides: setters raise it, NeedBitmap clears it. The
 * caption's position and vertical margin are not stored here but read from and written to its key
 * frame.
 */
#include "objects/qxZylButton.h"

#include <algorithm>
#include <cmath>

#include "foundation/qxFileUtils.h"
#include "objects/qxZylSlide.h"
#include "objects/qxZylSlideHost.h"
#include "show/loading/ZylConversionUtils2.h"
#include "storage/qxIni.h"

namespace orv {

const std::u16string DEF_BTNSKIN = u"Aqua";

namespace {

const std::u16string CustomPrefix = u"CustomBtn:";

// Folds only the ASCII letters a to z, so other letters must match exactly.
bool SameText(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Rounds halves to even, as the widths of skins are rounded.
int32_t RoundEven(double v) {
  return RoundToInt32(v);
}

}  // namespace

void TZylButton::InitParams() {
  TZylImage::InitParams();
  SetState(DEF_BTNSTATE);
  SetBtnOpacity(100);
  SetTxtOpacity(100);
}

void TZylButton::Dispose() {
  Caption = nullptr;
  NormalImage = nullptr;
  HoverImage = nullptr;
  ClickImage = nullptr;
  TZylImage::Dispose();
}

// The picture is dropped first because Initialize, reached through SetDirectory, takes the skin's
// layout values only while Image is null.
void TZylButton::ReadParams(TZylObjectProps* props, bool reload) {
  Image = nullptr;
  PropsFlag() = true;
  if (props) {
    SetDirectory(GetValue(props->FindIdent(u"Theme")));
    SetBtnOpacity(float(ToFloat(props->FindIdent(u"BtnOpacity"), 100)));
    SetTxtOpacity(float(ToFloat(props->FindIdent(u"TxtOpacity"), 100)));
    SetHue(ToInt(props->FindIdent(u"Hue"), 0));
    SetSaturation(ToInt(props->FindIdent(u"Saturation"), 0));
    SetLightness(ToInt(props->FindIdent(u"Lightness"), 0));
  }
  TZylImage::ReadParams(props, reload);
  if (props) {
    // Read after the skin, so a description without this value keeps the minimum width the skin
    // has just set.
    SetBtnMinWidth(float(ToFloat(props->FindIdent(u"BtnMinWidth"), BtnMinWidth)));
    SetBtnOffsetX(float(ToFloat(props->FindIdent(u"BtnOffsetX"), 100)));
  }
  // Overrides the bias that the base class has just read from the description.
  SetMipLodBias(0);
}

// ---------------------------------------------------------------------------------------------
// Skin

void TZylButton::SetDirectory(const std::u16string& name) {
  if (SameText(name, Directory)) return;
  // Set before Initialize, which reads the name from here and may replace it with the fallback
  // skin.
  Directory = name;
  Initialize();
}

void TZylButton::Initialize() {
  TZylSlideHost* host = GetHost();
  if (!host) return;
  TButtonProducer* producer = nullptr;
  // An inline description starts with the prefix, matched with its exact case; the rest of the
  // string is the skin itself and no file is opened.
  if (Directory.compare(0, CustomPrefix.size(), CustomPrefix) == 0) {
    producer = host->GetBtnProd(Directory);
    if (!producer) return;
    // The producer is obtained from the host by name, so its skin is read in under the host's
    // lock.
    std::lock_guard<std::recursive_mutex> guard(host->Lock);
    producer->ReadFromString(Directory.substr(CustomPrefix.size()), host->Accessor.Get());
  } else {
    auto open = [&](const std::u16string& skin) -> TRef<TStream> {
      if (!host->Accessor) return nullptr;
      const char16_t d = RecognizePathDelimiter(host->ButtonsPath);
      try {
        return host->Accessor->GetStream(host->ButtonsPath + skin + d + DEF_INIFILE);
      } catch (const std::exception&) {
        return nullptr;
      }
    };
    TRef<TStream> stream = open(Directory);
    if (!stream) {
      stream = open(DEF_BTNSKIN);
      if (!stream) return;
      // The name must follow the fallback, since it selects the producer and goes into the
      // picture's parameter string.
      Directory = DEF_BTNSKIN;
    }
    producer = host->GetBtnProd(Directory);
    if (!producer) return;
    std::lock_guard<std::recursive_mutex> guard(host->Lock);
    producer->ReadFromStream(stream.Get(), Directory);
  }
  BtnSize = producer->Ini.BtnSize;
  Filtering = producer->Ini.Filtering;
  // With a picture already present the current margins and minimum width are kept; otherwise the
  // skin supplies them.
  if (!Image) {
    BtnOffsetX = 100;
    SetBtnOffsetY(producer->Ini.BtnOffset);
    BtnMinWidth = producer->Ini.BtnMinWidth;
  }
  if (Caption) {
    Caption->ColorNormal = Caption->ColorHover = Caption->ColorClick = producer->Ini.Color;
    Caption->ComputeProfiledColors();
    Caption->Update();
  }
  NeedRebuild = true;
  PropsFlag() = true;
  Image = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Setters

void TZylButton::SetBtnOpacity(float value) {
  if (BtnOpacity == value) return;
  BtnOpacity = value;
  PropsFlag() = true;
}

void TZylButton::SetTxtOpacity(float value) {
  if (TxtOpacity == value) return;
  TxtOpacity = value;
  PropsFlag() = true;
}

void TZylButton::SetBtnOffsetX(float value) {
  if (BtnOffsetX == value) return;
  BtnOffsetX = value;
  PropsFlag() = true;
}

void TZylButton::SetBtnMinWidth(float value) {
  if (BtnMinWidth == value) return;
  BtnMinWidth = value;
  PropsFlag() = true;
}

void TZylButton::SetHue(int32_t value) {
  if (Hue == value) return;
  Hue = value;
  NeedRebuild = true;
  PropsFlag() = true;
}

void TZylButton::SetSaturation(int32_t value) {
  if (Saturation == value) return;
  Saturation = value;
  NeedRebuild = true;
  PropsFlag() = true;
}

void TZylButton::SetLightness(int32_t value) {
  if (Lightness == value) return;
  Lightness = value;
  NeedRebuild = true;
  PropsFlag() = true;
}

// NeedBitmap returns early while a picture is present and no rebuild is asked for, so the flag
// must be raised before the call.
void TZylButton::SetState(TButtonState state) {
  if (State == state) return;
  State = state;
  NeedRebuild = true;
  CoordFlag() = true;
  NeedBitmap();
}

void TZylButton::Update() {
  NeedRebuild = true;
  PropsFlag() = true;
}

// Position and margin edits go through this, so they apply only to a caption without key frame
// animation.
TZylKeyFrame* TZylButton::CaptionFrame() {
  if (!Caption || !Caption->Props || Caption->Props->KeyFrames.Count != 1) return nullptr;
  return Caption->Props->KeyFrames.GetItem(0);
}

float TZylButton::GetBtnOffsetY() {
  if (!Caption || !Caption->Props || Caption->Props->KeyFrames.Count < 1) return 0;
  // The margin is what the text scale leaves free: a scale of 60 means a margin of 40.
  return 100 - GetKFValue(Caption->Props->KeyFrames.GetItem(0), af_ScaleX);
}

void TZylButton::SetBtnOffsetY(float y) {
  if (!Caption) return;
  TZylKeyFrame* k = CaptionFrame();
  ORV_ASSERT(k, "");
  if (!k) return;
  if (GetKFValue(k, af_ScaleX) != 100 - y) {
    // Both axes get the same scale, so the text keeps its proportions.
    k->SetValue(af_ScaleX, 100 - y);
    k->SetValue(af_ScaleY, 100 - y);
  }
}

// The height stays fixed and the width follows the text. With height 100, margin 40, BtnOffsetX
// 100 and aspect 2, the text is 60 high and 120 wide, so the width is 100 + 120 = 220. It never
// falls below BtnMinWidth percent of the height or the height itself.
float TZylButton::FitButton(float aspect) {
  if (!Caption || BtnSize.cy == 0) return float(BtnSize.cx);
  const int32_t h = BtnSize.cy;
  const float y = GetBtnOffsetY();
  const int32_t th = h - RoundEven(double(h) * y / 100);
  const int32_t w = RoundEven(double(h) * BtnOffsetX / 100 + double(th) * aspect);
  const int32_t width = std::max({w, RoundEven(double(h) * BtnMinWidth / 100), h});
  if (Image && Image->Params.Size.cx != width) NeedRebuild = true;
  BtnSize.cx = width;
  return float(width);
}

void TZylButton::CreateText() {
  if (!Props) return;
  TRef<TZylObjectProps> child = Props->AddItem(u"text_in_button", u"Text");
  if (!child) return;
  TRef<TZylText> text = New<TZylText>(this, child.Get());
  Caption = text.Get();
  // Position and margin are stored in a key frame, so the new caption needs one.
  child->InsertKeyFrame(kfo_SlideBegin, 0);
}

float TZylButton::GetXPos() {
  TZylKeyFrame* k = CaptionFrame();
  return k ? GetKFValue(k, af_PosX) : 0;
}

float TZylButton::GetYPos() {
  TZylKeyFrame* k = CaptionFrame();
  return k ? GetKFValue(k, af_PosY) : 0;
}

void TZylButton::SetXPos(float x) {
  if (TZylKeyFrame* k = CaptionFrame()) k->SetValue(af_PosX, x);
}

void TZylButton::SetYPos(float y) {
  if (TZylKeyFrame* k = CaptionFrame()) k->SetValue(af_PosY, y);
}

// Two percentages multiplied: an object at 80 with BtnOpacity 50 draws at 40.
float TZylButton::GetImageOpacity() {
  return GetOpacity() * BtnOpacity / 100;
}

void TZylButton::InternalSetTime(double t, bool flag, bool recursive) {
  LastTime = t;
  TZylImage::InternalSetTime(t, flag, recursive);
}

// ---------------------------------------------------------------------------------------------
// Picture

void TZylButton::NeedBitmap() {
  // Runs before the early return because FitButton may find that the width has changed and raise
  // NeedRebuild. A caption without height is skipped, as its aspect would divide by zero.
  if (Caption) {
    const TFloatSize ds = Caption->Image ? Caption->DefaultSize : Caption->GetDefaultSize();
    if (ds.CY > 0) FitButton(ds.CX / ds.CY);
  }
  if (Image && !NeedRebuild) return;
  if (State == bs_Hover && HoverImage) {
    Image = HoverImage;
  } else if (State == bs_Click && ClickImage) {
    Image = ClickImage;
  } else if (State == bs_Normal && NormalImage) {
    Image = NormalImage;
  } else {
    TZylSlideHost* host = GetHost();
    TFileAccessor* accessor = host ? host->Accessor.Get() : nullptr;
    Image =
        accessor
            ? accessor->GetImage(BtnParamsToString(Directory, State, BtnSize.cx, Hue, Saturation, Lightness))
            : nullptr;
    OldImage = nullptr;
    // Set only for a newly requested picture; a swap between kept ones leaves it alone, so
    // NeedShadow can keep a shadow whose parameters still match.
    BitmapChanged = true;
  }
  PropsFlag() = true;
  if (Image) {
    OrigSize = Image->Params.Size;
    SetSize(TFloatSize{float(OrigSize.cx), float(OrigSize.cy)});
    CropRect = TFloatRect{0, 0, float(OrigSize.cx), float(OrigSize.cy)};
    ParticleCropRect = CropRect;
    BorderOffset = TFloatPoint{0, 0};
  }
  ParticleSize = Size;
  NeedRebuild = false;
}

// Each state is switched to in turn and its picture moved into its own slot. Normal comes last, so
// the button ends in that state with Image still filled, and the base preload handles that picture
// and its shadow.
void TZylButton::Preload(T3DDrawer* drawer) {
  SetState(bs_Hover);
  HoverImage = std::move(Image);
  PreloadImage(drawer, HoverImage.Get());
  SetState(bs_Click);
  ClickImage = std::move(Image);
  PreloadImage(drawer, ClickImage.Get());
  SetState(bs_Normal);
  TZylImage::Preload(drawer);
  NormalImage = Image;
}

// ---------------------------------------------------------------------------------------------
// Coordinates

bool TZylButton::GetOwnDrawnCorners(TDrawnCorners&) {
  return false;
}

void TZylButton::UpdateCoord(bool recursive) {
  NeedBitmap();
  NeedShadow();
  const TFloatSize ps = GetParentSize();
  // A button's height is its Y scale in percent of the parent's height.
  const double k = Size.CY != 0 ? ps.CY / Size.CY : 0;
  ScaleK[0] = GetScaleX() * k * 0.01;
  ScaleK[1] = GetScaleY() * k * 0.01;
  if (Image && VisSize.CX > 0 && VisSize.CY > 0) {
    TZylSlideHost* host = GetHost();
    const double coeff = host ? host->ImageScaleCoeff : DEFLOADIMAGESCALECOEFF;
    const int32_t v = std::max(1, RoundToInt32(VisSize.CX * coeff));
    const int32_t h = std::max(1, RoundToInt32(VisSize.CY * coeff));
    // A size at the 32-bit limit falls back to level 0, the full picture.
    MipLevel = v >= 2147483647 || h >= 2147483647 ? 0 : GetMipLevelIndex(Image->Params.Size, v, h);
  }
  // Compares the two aspects: in a 1600 by 900 parent, a 200 by 100 button is the wider shape (2
  // against 1.78) and gets fm_Cover, while a 100 by 100 one gets fm_PlaceInto.
  if (ps.CY != 0 && Size.CY != 0) FitMode = ps.CX / ps.CY >= Size.CX / Size.CY ? fm_PlaceInto : fm_Cover;
  PlaceOnParent(true);
  // Children come after PlaceOnParent, because their placement depends on this object's, including
  // its Hidden flag.
  if (recursive)
    for (int32_t i = 0; i < GetCount(); ++i)
      if (TZylObject* child = GetItem(i)) child->UpdateCoord(true);
}

}  // namespace orv
