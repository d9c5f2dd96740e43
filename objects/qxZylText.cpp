/*
 * Turns lines of text with macros into a picture placed on the parent, and draws it whole or
 * letter by letter. Setters mark what changed; UpdateCoord calls NeedBitmap, which builds an ident
 * from the lines and RenderParams and gets the picture from the accessor at once, or from the
 * worker while the old one stays. Both ways end in SynchronizeParameters, which takes sizes,
 * origin and letter animation from that ident and picture before the geometry is computed. A
 * rasterized text goes through the TZylImage path instead. A text that is the first child of a
 * caption owner is a caption, with one line and its own defaults.
 */
#include "objects/qxZylText.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "foundation/qxRectUtils.h"
#include "objects/qxZylObjFactory.h"
#include "objects/qxZylSlide.h"
#include "objects/qxZylSlideHost.h"
#include "show/loading/ZylConversionUtils2.h"
#include "storage/qxIni.h"

namespace orv {

namespace {

// Widens byte by byte, which is right for ASCII; it is used here for the digits of std::to_string.
std::u16string U16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// Cuts control characters as well as spaces from both ends; a string of nothing else becomes
// empty.
std::u16string Trimmed(const std::u16string& s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] <= u' ') ++a;
  while (b > a && s[b - 1] <= u' ') --b;
  return s.substr(a, b - a);
}

bool SameColor(const TFColor& a, const TFColor& b) {
  return a.IsEqual(b);
}

// The largest absolute Scale.X or Scale.Y over the key frames that set the scale.
double LargestScale(TZylObjectProps* props) {
  // Scales of 50 and -120 give 120, since a mirrored text needs as many pixels. The result is 0
  // when there are no properties or no frame sets the scale.
  double m = 0;
  if (!props) return m;
  for (int32_t i = 0; i < props->KeyFrames.Count; ++i) {
    TZylKeyFrame* k = props->KeyFrames.GetItem(i);
    float v = 0;
    if (k && k->GetValue(af_ScaleX, v)) {
      m = std::max(m, double(std::fabs(v)));
      if (k->GetValue(af_ScaleY, v)) m = std::max(m, double(std::fabs(v)));
    }
  }
  return m;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life

void TZylText::InitParams() {
  // The base goes first. The parent must already be set when InButton is asked below, as it
  // decides between caption defaults and those of a free text.
  TZylImage::InitParams();
  MacroParser = New<TMTParser>();
  // The callback captures this object, so Dispose clears it before letting the parser go.
  MacroParser->OnGetValue = [this](const std::u16string& macro, int32_t num, std::u16string& value) {
    MacroCallback(macro, num, value);
  };
  Lines = New<TStringList>();
  ModifiedLines = New<TStringList>();
  Iptc = New<TIPTCData>();
  Lines->Add(DEF_TEXT);
  EmptyText = false;
  State = DEF_BTNSTATE;
  AntialiasedBorder = false;
  FontName = u"Arial";
  FontStyleSet = TFontStyleSet();
  TextAlign = ta_Center;
  LineSpacing = 0;
  if (InButton()) {
    InitButtonText();
  } else {
    ColorNormal = ColorHover = ColorClick = CL_WHITE;
    ProfiledColors = {CL_WHITE, CL_WHITE, CL_WHITE};
    SetShadowEnable(true);
  }
  SetMainText(false);
}

void TZylText::Dispose() {
  TextTransformer = nullptr;
  Lines = nullptr;
  ModifiedLines = nullptr;
  if (MacroParser) MacroParser->OnGetValue = nullptr;
  MacroParser = nullptr;
  Iptc = nullptr;
  VectorText.Free();
  TZylImage::Dispose();
}

TZylObject* TZylText::CaptionButton() const {
  return InButton() ? Parent : nullptr;
}

// Position matters: just the child at index 0 of a caption owner is the caption, so reordering
// children can change the answer.
bool TZylText::InButton() const {
  return Parent && dynamic_cast<TZylCaptionOwner*>(Parent) && GetIndex() == 0;
}

// The caption's placement depends on its button, so the update starts there and comes down to the
// caption through the recursion.
void TZylText::PrecalcBtnTextSize() {
  if (TZylObject* b = CaptionButton()) b->UpdateCoord(true);
}

// Registers the text with its owner, lets clicks pass to the button and takes the skin's text
// colour. When no producer is found, the colours stay as they were.
void TZylText::InitButtonText() {
  auto* owner = dynamic_cast<TZylCaptionOwner*>(Parent);
  if (!owner) return;
  owner->SetCaption(this);
  TranspForClick = true;
  SetShadowEnable(false);
  TZylSlideHost* host = GetHost();
  TButtonProducer* producer = host ? host->GetBtnProd(owner->GetDirectory()) : nullptr;
  if (producer) {
    const TFColor c = producer->Ini.Color;
    ColorNormal = ColorHover = ColorClick = c;
    ComputeProfiledColors();
  }
}

// With no picture, the next NeedBitmap renders at once instead of through the worker, because
// CreateBitmap2 hands work over only while an old picture can stay on screen. The transformer goes
// too, as its items describe that picture's letters.
void TZylText::FreeTextImage() {
  Image = nullptr;
  TextTransformer = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Reading

void TZylText::LoadParams(TZylObjectProps* props, bool reload) {
  if (props) {
    const TIniItem* item = props->FindIdent(u"Text");
    const TByteString raw = item ? item->GetData() : TByteString();
    // LastText is the raw value the current picture was made from. If it is the same, the picture
    // can stay until the next rendering replaces it.
    if (!raw.IsEqual(LastText)) FreeTextImage();
    TZylSlideHost* host = GetHost();
    // An answer still on its way belongs to the old text and must not be installed over the new
    // one.
    if (host && host->AsyncTextProducer) host->AsyncTextProducer->ForgetReceiver(GetGUID());
    RequestPending = false;
    // With no earlier size the ratio in CreateBitmap2 is 1, so loading a different text does not
    // rescale the key frames just loaded.
    DefaultSize = TFloatSize{0, 0};
    Lines->Clear();
    Str2Strings(IniValue2Text(raw), Lines.Get());
    if (InButton())
      while (Lines->GetCount() > 1) Lines->Delete(Lines->GetCount() - 1);
    EmptyText = true;
    for (int32_t i = 0; i < Lines->GetCount(); ++i)
      if (!Lines->GetString(i).empty()) EmptyText = false;
    if (EmptyText) {
      Lines->Clear();
      Lines->Add(u" ");
    }
    ParamsChanged = true;
    PropsFlag() = true;
  }
  // The text's own keys are read whole on every load.
  (void)reload;
  ReadParams(props, false);
}

void TZylText::ReadParams(TZylObjectProps* props, bool reload) {
  if (props) {
    // A caption without a colour of its own keeps its skin's text colour.
    const TFColor normal = ReadRGB(props->FindIdent(u"TextColor"), InButton() ? ColorNormal : CL_WHITE);
    SetColorNormal(normal);
    SetColorHover(ReadRGB(props->FindIdent(u"TextColorHover"), normal));
    SetColorClick(ReadRGB(props->FindIdent(u"TextColorClick"), normal));
    // The setters leave ProfiledColors alone, so the conversion follows once all three colours are
    // known.
    ComputeProfiledColors();
    SetFontName(props->GetString(u"FontName", u"Arial"));
    SetFontStyleSet(ReadFontStyle(props->FindIdent(u"FontStyle"), TFontStyleSet()));
    SetTextAlign(TTextAlign(SelectOf(props->FindIdent(u"TextAlign"), {u"Left", u"Center", u"Right"}, 1)));
    SetLineSpacing(ToInt(props->FindIdent(u"LineSpacing"), 0));
    SetRasterize(ToBool(props->FindIdent(u"Rasterize"), false));
    RasterizedGUID = GetValue(props->FindIdent(u"RasterizedGUID"));
    SetMainText(ToBool(props->FindIdent(u"IsComment"), false));
  }
  TZylImage::ReadParams(props, reload);
  // The base reads these with the defaults of free objects; a caption without the keys keeps what
  // it became as a caption, so clicks on it reach its button and it casts no second shadow.
  if (props && InButton()) {
    TranspForClick = ToBool(props->FindIdent(u"TranspForClick"), true);
    SetShadowEnable(ToBool(props->FindIdent(u"ShadowEnable"), false));
  }
  // Set after the base has read its keys, so nothing read there leaves it on.
  SetAntialiasedBorder(false);
}

// Fills the order normal, hover, click that ProfiledColor indexes. An equal colour reuses the
// first conversion.
void TZylText::ComputeProfiledColors() {
  TZylSlideHost* host = GetHost();
  if (DisableColorManagement.load() || !host) {
    ProfiledColors = {ColorNormal, ColorHover, ColorClick};
    return;
  }
  const TFColor n = host->ProfileColor(ColorNormal);
  ProfiledColors[0] = n;
  ProfiledColors[1] = SameColor(ColorHover, ColorNormal) ? n : host->ProfileColor(ColorHover);
  ProfiledColors[2] = SameColor(ColorClick, ColorNormal) ? n : host->ProfileColor(ColorClick);
}

// ---------------------------------------------------------------------------------------------
// Lines and setters

int32_t TZylText::GetLinesCount() const {
  return EmptyText ? 0 : Lines->GetCount();
}

std::u16string TZylText::GetLine(int32_t i) const {
  if (EmptyText || i < 0 || i >= Lines->GetCount()) return std::u16string();
  return Lines->GetString(i);
}

void TZylText::SetLinesCount(int32_t n) {
  // A caption has one line whatever is asked for, even 0; for other texts a negative count becomes
  // 0.
  if (InButton()) n = 1;
  n = std::max(0, n);
  if (n == GetLinesCount()) return;
  FreeTextImage();
  ParamsChanged = true;
  PropsFlag() = true;
  if (n == 0) {
    Lines->Clear();
    Lines->Add(u" ");
    EmptyText = true;
    return;
  }
  if (EmptyText) Lines->Clear();
  EmptyText = false;
  Lines->SetCount(n);
}

void TZylText::SetLine(int32_t i, const std::u16string& s) {
  if (i < 0 || i >= Lines->GetCount()) return;
  if (i > 0 && InButton()) return;
  if (GetLine(i) == s && !(EmptyText && !s.empty())) return;
  ParamsChanged = true;
  PropsFlag() = true;
  bool otherFilled = false;
  for (int32_t j = 0; j < Lines->GetCount(); ++j)
    if (j != i && !EmptyText && !Lines->GetString(j).empty()) otherFilled = true;
  if (!s.empty() || otherFilled) {
    Lines->SetString(i, s);
    EmptyText = false;
  } else {
    Lines->SetString(i, u" ");
    EmptyText = true;
  }
}

// A new rendering only when the colour is rendered in, that is while the three colours are equal
// before or after the change; otherwise the white picture is tinted when drawn.
void TZylText::SetStateColor(TFColor& slot, const TFColor& c) {
  if (SameColor(slot, c)) return;
  // From three equal whites, a red hover colour needs a new picture, since white must now be
  // tinted. Changing the click colour after that leaves the three unequal on both sides and needs
  // none.
  const bool equalBefore = SameColor(ColorNormal, ColorHover) && SameColor(ColorNormal, ColorClick);
  slot = c;
  const bool equalAfter = SameColor(ColorNormal, ColorHover) && SameColor(ColorNormal, ColorClick);
  if (equalBefore || equalAfter) {
    ParamsChanged = true;
    PropsFlag() = true;
  }
}

void TZylText::SetColorNormal(const TFColor& c) {
  SetStateColor(ColorNormal, c);
}

void TZylText::SetColorHover(const TFColor& c) {
  SetStateColor(ColorHover, c);
}

void TZylText::SetColorClick(const TFColor& c) {
  SetStateColor(ColorClick, c);
}

void TZylText::SetFontName(const std::u16string& name) {
  if (FontName == name) return;
  FontName = name;
  // ParamsChanged is not needed for font name, style and alignment: NeedBitmap compares them with
  // RenderParams, which holds the values last rendered.
  PropsFlag() = true;
}

void TZylText::SetFontStyleSet(TFontStyleSet style) {
  if (FontStyleSet == style) return;
  FontStyleSet = style;
  PropsFlag() = true;
}

void TZylText::SetTextAlign(TTextAlign align) {
  if (TextAlign == align) return;
  TextAlign = align;
  PropsFlag() = true;
}

void TZylText::SetLineSpacing(int32_t spacing) {
  if (LineSpacing == spacing) return;
  // NeedBitmap returns early for a rasterized text that has a picture, so dropping it is also what
  // makes TextSize follow the new spacing.
  FreeTextImage();
  LineSpacing = spacing;
  PropsFlag() = true;
}

void TZylText::SetState(TButtonState state) {
  if (State == state) return;
  State = state;
  // The picture does not change with the state: either the three colours are equal or a white
  // picture is tinted at drawing.
  CoordFlag() = true;
}

void TZylText::SetRasterize(bool value) {
  if (Rasterize == value) return;
  Rasterize = value;
  FreeTextImage();
  TZylSlideHost* host = GetHost();
  if (value && host && host->AsyncTextProducer) {
    // A late answer from the worker would put a rendered text in place of the rasterized picture.
    host->AsyncTextProducer->ForgetReceiver(GetGUID());
    RequestPending = false;
  }
  PropsFlag() = true;
}

void TZylText::SetMainText(bool value) {
  // At most one text of a tree is the main one, so setting the flag clears it on all texts from
  // the root down, this one included, before it is set below. Clearing the flag touches this text
  // alone.
  if (value) {
    TZylObject* root = this;
    while (root->Parent) root = root->Parent;
    std::vector<TZylObject*> stack{root};
    while (!stack.empty()) {
      TZylObject* o = stack.back();
      stack.pop_back();
      if (auto* t = dynamic_cast<TZylText*>(o)) t->MainText = false;
      for (int32_t i = 0; i < o->GetCount(); ++i)
        if (TZylObject* c = o->GetItem(i)) stack.push_back(c);
    }
  }
  MainText = value;
}

void TZylText::Update() {
  ParamsChanged = true;
  PropsFlag() = true;
}

// TextScale is computed from visual sizes, so a new size calls for a new rendering at the right
// resolution.
void TZylText::VisSizeChanged() {
  Update();
}

TFColor TZylText::TextColor() const {
  return State == bs_Hover ? ColorHover : State == bs_Click ? ColorClick : ColorNormal;
}

TFColor TZylText::ProfiledColor() const {
  // The state order must match ComputeProfiledColors: 0 normal, 1 hover, 2 click.
  return ProfiledColors[State == bs_Hover ? 1 : State == bs_Click ? 2 : 0];
}

TFColor TZylText::GetTintColor() {
  return ProfiledColor();
}

TSysBitmap* TZylText::GetEmbeddedProfile() {
  return nullptr;
}

float TZylText::GetImageOpacity() {
  // Both opacities are percentages: a caption at 50 on a button at 80 is drawn at 40.
  if (TZylObject* b = CaptionButton()) return GetOpacity() * b->GetOpacity() / 100;
  return TZylImage::GetImageOpacity();
}

// The glyph shadows take the font height as their size; pictures take the picture's size.
float TZylText::ShadowSizeScale() {
  // A TextSize of 40 gives 0.3.
  return TextSize * 3 / 400;
}

bool TZylText::ShadowMadeAtOnce() {
  return false;
}

std::u16string TZylText::ShadowSourceName() {
  if (Rasterize) return TZylImage::ShadowSourceName();
  // A rendered text is known to the accessor by its ident, so that is the name a shadow is made
  // from. Without a text store there is no source and the name is empty.
  auto* store = Image && Image->Store ? dynamic_cast<TTextBitmapStore*>(Image->Store.Get()) : nullptr;
  return store ? store->Store.Ident : std::u16string();
}

bool TZylText::MultiShadow() {
  return Props && IsTextTransform(Props);
}

// ---------------------------------------------------------------------------------------------
// Macros

void TZylText::CreateModifiedLines() {
  // Lines keeps the macros; the replaced text goes to ModifiedLines, so a later rendering sees new
  // values of the slide number or the main object.
  ModifiedLines->Clear();
  for (int32_t i = 0; i < Lines->GetCount(); ++i) ModifiedLines->Add(MacroConvert(Lines->GetString(i)));
}

std::u16string TZylText::MacroConvert(const std::u16string& s) {
  return MacroParser ? MacroParser->Parse(s) : s;
}

// Slide macros are answered directly. The others concern a main object: the default one for an
// index below 1, else the one with that index. If the slide, the object or its data is missing,
// the value is empty.
void TZylText::MacroCallback(const std::u16string& macro, int32_t index, std::u16string& value) {
  TZylSlide* slide = GetSlide();
  TZylSlideHost* host = GetHost();
  if (macro == u"<%SlideIndex%>") {
    // SlideIndex counts from 0, the displayed number from 1.
    value = U16(std::to_string((slide ? slide->SlideIndex : 0) + 1));
    return;
  }
  if (macro == u"<%SlidesCount%>") {
    value = U16(std::to_string(host ? host->SlidesCount : 0));
    return;
  }
  value.clear();
  if (!slide) return;
  std::u16string name;
  TSize size{0, 0};
  TZylObject* main = nullptr;
  if (index < 1) {
    if (FINDMAINOBJECT) main = FINDMAINOBJECT(slide, name, size);
  } else if (FINDMAINOBJECTWITHINDEX) {
    main = FINDMAINOBJECTWITHINDEX(slide, index, name, size);
  }
  if (!main) return;
  if (macro == u".PathNameExt%>") {
    value = name;
    return;
  }
  if (macro == u".Width%>") {
    value = U16(std::to_string(size.cx));
    return;
  }
  if (macro == u".Height%>") {
    value = U16(std::to_string(size.cy));
    return;
  }
  // An exact type test: types derived from TZylImage, this class among them, have no photo file to
  // read and leave the value empty.
  if (typeid(*main) != typeid(TZylImage) || !host || !host->Accessor) return;
  try {
    TRef<TStream> stream = host->Accessor->GetStream(name);
    if (!stream) return;
    TExif exif;
    exif.ReadFromStream(stream.Get());
    // Both readers need the file from its start, so the stream is rewound between them.
    stream->SetPosition(0);
    Iptc->Clear();
    Iptc->LoadFromJPEG(stream.Get());
    // The date is the result for names not matched below: time taken first, then time digitized,
    // then the general one.
    value = !exif.DateTimeOriginal.empty()    ? exif.DateTimeOriginal
            : !exif.DateTimeDigitized.empty() ? exif.DateTimeDigitized
                                              : exif.DateTime;
    struct TSingle {
      std::u16string_view Name;
      TIPTCTagID Id;
    };
    static constexpr TSingle singles[] = {
        {u".IPTC.DocumentTitle%>", 5},  {u".IPTC.SpecialInstructions%>", 40},
        {u".IPTC.City%>", 90},          {u".IPTC.Sublocation%>", 92},
        {u".IPTC.ProvinceState%>", 95}, {u".IPTC.Country%>", 101},
        {u".IPTC.OTR%>", 103},          {u".IPTC.Headline%>", 105},
        {u".IPTC.Credits%>", 110},      {u".IPTC.Source%>", 115},
        {u".IPTC.Copyright%>", 116},    {u".IPTC.CaptionDescription%>", 120}};
    static constexpr TSingle multis[] = {
        {u".IPTC.AuthorByline%>", 80}, {u".IPTC.AuthorTitle%>", 85}, {u".IPTC.CaptionWriter%>", 122}};
    if (macro == u".Exif.Comment%>") {
      value = Trimmed(exif.UserComment);
      return;
    }
    if (macro == u".Exif.Description%>") {
      value = Trimmed(exif.ImageDesc);
      return;
    }
    for (const TSingle& s : singles)
      if (macro == s.Name) {
        value = Trimmed(Iptc->GetApplicationString(s.Id));
        return;
      }
    for (const TSingle& s : multis)
      if (macro == s.Name) {
        // Every repeated value, in file order: a photo of two authors names both.
        value.clear();
        // Values "A", " " and "B" give "A, B": blank entries are dropped before the separator is
        // added.
        for (const std::u16string& v : Iptc->GetApplicationStrings(s.Id)) {
          const std::u16string t = Trimmed(v);
          if (t.empty()) continue;
          if (!value.empty()) value += u", ";
          value += t;
        }
        return;
      }
  } catch (const std::exception&) {
    // A damaged or unreadable photo yields an empty macro and does not stop the text from being
    // rendered.
    value.clear();
  }
}

// ---------------------------------------------------------------------------------------------
// Rendering

std::u16string TZylText::MakeIdent() {
  // The upper-case marking is undone by UnMarkUpperCase when SynchronizeParameters reads the ident
  // back.
  TRef<TStringList> marked = MarkUpperCase(ModifiedLines.Get());
  return TxtParamsToString(marked.Get(), RenderParams, TTextTransformParams{Props && IsTextTransform(Props)});
}

void TZylText::CopyParams() {
  // Starting from the defaults also resets scale, shift and zoom, so CreateBitmap2 has to set
  // those after this call.
  RenderParams = DEFTEXTPARAMS;
  RenderParams.FontName = FontName;
  RenderParams.Style = FontStyleSet;
  RenderParams.Align = TextAlign;
  RenderParams.LineSpacing = LineSpacing;
  const bool equal = SameColor(ColorNormal, ColorHover) && SameColor(ColorNormal, ColorClick);
  const TFColor c = TextColor();
  // Unequal state colours need a white picture that can be tinted to each of them; equal ones are
  // rendered in directly.
  RenderParams.Color = equal ? TFColorA{c.B, c.G, c.R, 255} : CLA_WHITE;
  CreateModifiedLines();
}

// The size at scale 1. The ident built here carries default scale, shift and zoom, so a change of
// those alone does not make VectorText lay out the lines again.
TFloatSize TZylText::GetDefaultSize() {
  CopyParams();
  const std::u16string ident = MakeIdent();
  TZylSlideHost* host = GetHost();
  if (!VectorText.CheckID(ident)) VectorText.Init(ident, host ? host->Accessor.Get() : nullptr);
  const TFloatRect box = VectorText.GetBlackBox(1);
  const TFloatSize s{box.GetW(), box.GetH()};
  ORV_ASSERT(s.CY > 0, "TZylText.GetDefaultSize: no height");
  return s;
}

void TZylText::NeedBitmap() {
  if (Rasterize) {
    if (Image) return;
    TZylSlideHost* host = GetHost();
    TFileAccessor* accessor = host ? host->Accessor.Get() : nullptr;
    Image = accessor ? accessor->GetImage(ImageName) : nullptr;
    // A size already set is kept; the picture's pixel size serves when there is none.
    if (Image && Size.CX == 0 && Size.CY == 0)
      SetSize(TFloatSize{float(Image->Params.Size.cx), float(Image->Params.Size.cy)});
    OldImage = nullptr;
    BitmapChanged = true;
    const double lines = std::max(1, Lines->GetCount());
    const double h = Image ? Image->Params.Size.cy : 0;
    // Derives the font height from the picture's height. Three lines at spacing 50 count as 3 + 2
    // * 50 / 200 = 3.5 lines, so a picture 350 high gives 100.
    TextSize = float(h / (lines + (lines - 1) * LineSpacing / 200));
    return;
  }
  // RenderParams still holds the values of the last rendering. ParamsChanged covers what this
  // comparison leaves out: lines, colours and visual sizes.
  if (!Image || FontName != RenderParams.FontName || FontStyleSet != RenderParams.Style ||
      TextAlign != RenderParams.Align || LineSpacing != RenderParams.LineSpacing || ParamsChanged) {
    CreateBitmap2();
    ParamsChanged = false;
  }
}

void TZylText::CreateBitmap2() {
  TZylSlide* slide = GetSlide();
  // The scale below needs current visual sizes. While they are being measured the call is skipped,
  // since it would enter the measurement again.
  if (slide && !slide->InVisSizeCalc) slide->CalcVisSize(false);
  TZylSlideHost* host = GetHost();
  TAsynTextProducer* worker = host ? host->AsyncTextProducer.Get() : nullptr;
  TZylObject* button = CaptionButton();
  // 2, 3. The default size, measured once while the worker renders.
  TFloatSize ds;
  if (Image && !button && worker && DefaultSize.CY > 0) {
    // With a worker and an old picture, the known size is used instead of laying the text out on
    // this thread, and the ratio comes out as 1.
    ds = DefaultSize;
    CopyParams();
  } else {
    ds = GetDefaultSize();
  }
  // Must be taken before DefaultSize is overwritten. A text growing from height 50 to 100 gives 2,
  // which later doubles its scale keys, because those describe the whole text and not one line.
  const double ratio = DefaultSize.CY > 0 && !button ? ds.CY / DefaultSize.CY : 1;
  DefaultSize = ds;
  // 4. The height the text reaches at its largest scale.
  double h = 0;
  if (button) {
    // A caption's height is a share of its button's: own scale 50, the button's largest scale 100
    // and visual height 200 give 50 * 100 * 200 / 10000 = 100.
    const double m = LargestScale(button->Props);
    const TFloatSize ps = button->GetParentSize();
    h = GetScaleY() * m * button->VisSize.CY / 10000;
    (void)ps;
  } else {
    // A largest scale of 50 on a parent 600 high gives 300; with a default height of 50 the text
    // is then rendered at scale 6, enough for its largest moment.
    const double m = LargestScale(Props);
    h = m * (Parent ? Parent->VisSize.CY : 0) / 100;
  }
  // 5. Within the side and area limits.
  TextScale = ds.CY > 0 ? h / ds.CY : 0;
  // Having no scale keys or no parent size leads to zero here, and the text is then rendered at
  // its default size.
  if (!std::isfinite(TextScale) || TextScale <= 0) TextScale = 1;
  while (TextScale * ds.CY > MAXTEXTSIDE || TextScale * ds.CX > MAXTEXTSIDE ||
         TextScale * TextScale * ds.CX * ds.CY > MAXTEXTAREA)
    TextScale /= 2;
  // 6. The ident.
  RenderParams.Scale = TextScale;
  RenderParams.Shift = CalcOriginShift();
  RenderParams.Zoom = ratio;
  const std::u16string ident = MakeIdent();
  const TIniItem* item = Props ? Props->FindIdent(u"Text") : nullptr;
  // Remembered for LoadParams, which compares the next raw value with it.
  LastText = item ? item->GetData() : TByteString();
  ShadowParams.SetMulti(Props && IsTextTransform(Props));
  ++RenderCount;
  // 7. On the worker while the old picture stays, or at once.
  if (Image && worker) {
    // The shadow parameters travel with the request, and picture and shadow come back together in
    // ReceiveImage. Until then the old picture and its geometry stay in use.
    TShadowParams sp = ShadowParams;
    worker->NeedBitmap(TImageCallback::Of<&TZylText::ReceiveImage>(this), GetGUID(), ident,
                       ShadowParamsToString(sp), false);
    RequestPending = true;
    return;
  }
  // An earlier request is withdrawn, otherwise its answer would later replace the picture made
  // here.
  if (worker) worker->ForgetReceiver(GetGUID());
  RequestPending = false;
  BitmapChanged = true;
  TFileAccessor* accessor = host ? host->Accessor.Get() : nullptr;
  SynchronizeParameters(accessor ? accessor->GetImage(ident) : nullptr, ident);
}

// Returns the fraction of a pixel by which the text's corner misses the whole-pixel grid, so that
// the letters are rendered with that offset.
TFloatPoint TZylText::CalcOriginShift() {
  // Before the first picture there is no ink box and no basis to work from, so both are made from
  // the vector text.
  if (BlackBox.GetW() <= 0 && BlackBox.GetH() <= 0) {
    BlackBox = VectorText.GetBlackBox(TextScale);
    InternalUpdateCoord();
  }
  const TFloatPoint c = GetCenterPos();
  const double w = std::round(BlackBox.GetW()), h = std::round(BlackBox.GetH());
  // A centre value of 0 is the middle and -100 and 100 are the edges. With width 50, centre 0 and
  // left 0, px is -25; an origin at 100.3 puts the corner at 125.3, so the shift is 0.3.
  const double px = (c.X * 0.005 + 0.5) * -w + BlackBox.Left;
  const double py = (c.Y * 0.005 + 0.5) * -h + BlackBox.Top;
  const double x = Basis.Origin.X - px, y = Basis.Origin.Y - py;
  // Subtracting the floor keeps the result from 0 up to below 1 for negative positions too: -0.25
  // gives 0.75.
  return TFloatPoint{float(x - std::floor(x)), float(y - std::floor(y))};
}

void TZylText::SynchronizeParameters(TRef<TImage> image, const std::u16string& ident) {
  // 1.
  TRef<TStringList> parsed = New<TStringList>();
  TTextParams tp = RenderParams;
  TTextTransformParams tr;
  // The parameters are read back from the ident, not taken from RenderParams, because by the time
  // the worker answers RenderParams may describe a newer text.
  StringToTextParams(UnMarkUpperCase(ident), parsed.Get(), tp, tr);
  TextOrigin = tp.Shift;
  const double ratio = tp.Zoom;
  // 2.
  auto* store = image && image->Store ? dynamic_cast<TTextBitmapStore*>(image->Store.Get()) : nullptr;
  if (store) {
    // Without a text store, as when no picture was made, the previous ink box and font height
    // stay.
    BlackBox = store->Store.GetBlackBox(0);
    TextSize = float(store->Store.GetFontHeight());
  }
  // 3.
  OldImage = nullptr;
  Image = std::move(image);
  TextTransformer = nullptr;
  // 4. The per-letter animation over the rendered glyphs.
  if (Props && IsTextTransform(Props) && store) {
    double base = 0, start = 0, length = 0;
    const TByteString json = Props->GetTextTransformParams(base);
    Props->GetTextTransformRange(start, length);
    // Makes an animation designed for base seconds fill its range: base 2 over a length of 4 runs
    // at speed 0.5. Missing values run it at 1.
    const double speed = base > 0 && length > 0 ? base / length : 1;
    TextTransformer = AllocTextTransformerEx(json, speed);
    // The letter tiles come with the store's own rendering, so it is triggered when there are none
    // yet.
    if (store->Tiles.empty()) store->GetOriginal(0);
    for (int32_t i = 0; i < store->Items.GetCount(); ++i) {
      TTxtBmpItem* it = store->Items.GetItem(i);
      if (!it) continue;
      // Drawing pairs transformer item i with tile i, so the items are added in the store's order.
      TextTransformer->AddItem(
          it->Pos, it->Line, it->Word,
          ImageFloatSize(size_t(i) < store->Tiles.size() ? store->Tiles[size_t(i)].Get() : nullptr));
    }
    TextTransformer->Finish();
  }
  // 5.
  SetSize(TFloatSize{BlackBox.GetW(), BlackBox.GetH()});
  ParticleSize = Size;
  CropRect = BlackBox;
  GlyphOffset = TFloatPoint{BlackBox.Left + 1, BlackBox.Top + 1};
  // 6. The text keeps its size on screen when its default size changed.
  if (SkipScaleAdjust) {
    // The flag covers one picture and is used up here.
    SkipScaleAdjust = false;
  } else if (Props && ratio != 1 && std::isfinite(ratio) && ratio > 0) {
    for (int32_t i = 0; i < Props->KeyFrames.Count; ++i) {
      TZylKeyFrame* k = Props->KeyFrames.GetItem(i);
      float sx = 0, sy = 0;
      if (k && k->GetValue(af_ScaleX, sx)) {
        k->GetValue(af_ScaleY, sy);
        // A ratio of 2 turns a scale of 30 into 60. Frames that do not set the scale stay without
        // one.
        k->SetValue(af_ScaleX, float(sx * ratio));
        k->SetValue(af_ScaleY, float(sy * ratio));
      }
    }
    TZylSlide* slide = GetSlide();
    // The current scale was computed from the old keys, so the properties are set to the same
    // slide-relative time again.
    Props->SetTime(LastTime - (slide ? slide->StartTime : 0), false);
  }
  // 7.
  if (!CaptionButton() && Size.CY != 0) {
    const TFloatSize ps = GetParentSize();
    // Compares proportions: on a parent of 1600x900 (1.78) a text of 400x100 (4) gets fm_Cover and
    // one of 100x100 (1) gets fm_PlaceInto. The zero checks keep both divisions defined.
    if (ps.CY != 0) FitMode = ps.CX / ps.CY >= Size.CX / Size.CY ? fm_PlaceInto : fm_Cover;
  }
  // 8.
  InternalUpdateCoord();
}

void TZylText::ReceiveImage(const std::u16string& key, TRef<TImage> image, TRef<TShadow> shadow) {
  RequestPending = false;
  // The key is the ident sent with the request, so sizes and origin fit the received picture even
  // if the text has changed since.
  SynchronizeParameters(std::move(image), key);
  Shadow = std::move(shadow);
  if (Shadow) Shadow->Params.Is3D = Shadow3D;
  // The shadow has arrived with the picture. The path that renders at once sets this flag instead
  // and leaves the shadow to NeedShadow.
  BitmapChanged = false;
  // The slide has no change notice: the drawer sees the properties flag.
  PropsFlag() = true;
}

// ---------------------------------------------------------------------------------------------
// Coordinates

void TZylText::UpdateCoord(bool recursive) {
  if (Rasterize) {
    TZylImage::UpdateCoord(recursive);
    return;
  }
  TZylSlide* slide = GetSlide();
  if (slide && slide->InVisSizeCalc) {
    // Sizes are being measured: the geometry follows, the picture waits for the measure.
    if (Image) InternalUpdateCoord();
  } else {
    NeedBitmap();
    // The worker answers a text with its shadow; a shadow request of its own, under the same key,
    // would replace the text's.
    if (!RequestPending) NeedShadow();
    InternalUpdateCoord();
  }
  if (recursive)
    for (int32_t i = 0; i < GetCount(); ++i)
      if (TZylObject* child = GetItem(i)) child->UpdateCoord(true);
}

void TZylText::InternalUpdateCoord() {
  const TFloatSize ps = GetParentSize();
  const double boxH = BlackBox.GetH();
  const double sy = GetScaleY(), sx = GetScaleX();
  // Slide units for one pixel of the rendering: scale 50 on a parent 600 high is 300 units, so an
  // ink box 100 high gives 3. Without a box the factor is 0.
  double k = boxH > 0 ? (sy / 100 * ps.CY) / boxH : 0;
  if (!std::isfinite(k)) k = 0;
  ScaleK[1] = k;
  // Width follows the same pixel factor in the proportion of the two scales: with X at 25 and Y at
  // 50 it is 1.5. The branch for a Y scale near zero avoids dividing by it.
  ScaleK[0] = std::fabs(sy) < 0.0001 ? sx * k * 0.0001 : sx * k / sy;
  // TransAnimated holds the state at the last reset of the flags, so the first still frame after a
  // letter animation is placed as an animated one.
  PlaceOnParent(!GetTransAnimated() && !TransAnimated);
}

void TZylText::InternalSetTime(double t, bool flag, bool recursive) {
  // Set before the base call, so TransformTime sees the new time in whatever that call updates.
  LastTime = t;
  TZylImage::InternalSetTime(t, flag, recursive);
}

bool TZylText::GetOwnDrawnCorners(TDrawnCorners&) {
  return false;
}

void TZylText::ResetModifiedFlags(bool recursive) {
  TransAnimated = GetTransAnimated();
  TZylImage::ResetModifiedFlags(recursive);
}

// Gives the position within the letter animation as a fraction of its length. With the slide
// starting at 10, start 1 and length 2, time 12 gives (12 - 11) / 2 = 0.5; values below 0 or above
// 1 lie outside the range. Without a range it is -1.
double TZylText::TransformTime() {
  if (!Props) return -1;
  double start = 0, length = 0;
  Props->GetTextTransformRange(start, length);
  if (!(length > 0)) return -1;
  // The text's own time: while its slide is being set to a new time, the slide still holds the one
  // before, and the letters' change would be seen a frame late.
  return (LastTime - (start + GetTimes(kfo_SlideBegin))) / length;
}

bool TZylText::GetTransAnimated() {
  if (!TextTransformer) return false;
  return TextTransformer->IsAnimated(TransformTime());
}

bool TZylText::SelfHitTest(const TFloatPoint& p, float& x, float& y) {
  // The box test comes first and gives the point in x and y. For a rendered text the line
  // rectangles then narrow it, so the space beside a short line is not a hit.
  if (!TZylImage::SelfHitTest(p, x, y)) return false;
  if (Rasterize || !Image || !Image->Store) return true;
  TRectListWrapper* rects = TBitmapStore::FindTag<TRectListWrapper>(Image->Store.Get());
  // A picture without line rectangles counts as hit over its whole box.
  if (!rects) return true;
  // The producer places its line rectangles in the pixels of the rendered bitmap, whose pixel at the
  // drawing pivot (ink box corner plus the sub-pixel origin) lies at the object's origin shift; a
  // point taken relative to the origin shift alone would miss them by the ink box's margin.
  return PtInRectList(rects->List, RoundToInt32(x - OriginShift.X + GlyphOffset.X + TextOrigin.X),
                      RoundToInt32(y - OriginShift.Y + GlyphOffset.Y + TextOrigin.Y));
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TZylText::Preload(T3DDrawer* drawer) {
  // An animated text is drawn from its letter tiles and their shadows, so those are preloaded and
  // the whole picture is not. The last call goes to TZylObject to pass over the image's own
  // preloading.
  if (!TextTransformer) {
    TZylImage::Preload(drawer);
    return;
  }
  auto* store = Image && Image->Store ? dynamic_cast<TTextBitmapStore*>(Image->Store.Get()) : nullptr;
  if (ShadowEnable && Shadow)
    for (const TRef<TShadow>& g : Shadow->Glyphs)
      if (g && g->Image) PreloadImage(drawer, g->Image.Get());
  if (store)
    for (const TRef<TImage>& tile : store->Tiles)
      if (tile) PreloadImage(drawer, tile.Get());
  TZylObject::Preload(drawer);
}

void TZylText::DrawGlyphOrShadow(T3DDrawer* drawer, TImage* image, const TGlyphDrawParams& glyph,
                                 const TFloatPoint& offset, const T3DVector& shift, float scale,
                                 const TBitmapExtParams& params) {
  if (!image) return;
  // Letter positions are in pixels of the rendering; taking off the drawing pivot makes them
  // relative to the object's origin before the basis is applied.
  const TFloatPoint local{glyph.Pos.X - GlyphDrawOffset.X, glyph.Pos.Y - GlyphDrawOffset.Y};
  const T3DPoint at = _3DPointAtBasis(Basis, T3DPoint{local.X, local.Y, glyph.Pos.Z});
  // The glyph's axes mapped through the object's.
  auto map = [&](const T3DVector& v) {
    return _3DVectorSum(_3DVectorSum(_3DVectorScale(Basis.AxisX, v.X), _3DVectorScale(Basis.AxisY, v.Y)),
                        _3DVectorScale(Basis.AxisZ, v.Z));
  };
  // Shadow pictures may have another resolution than the letter. Axes are multiplied and the pivot
  // divided by the same scale: centre 20 plus offset 4 at scale 2 is pixel 12 of the shadow
  // picture. The scale must not be 0.
  const T3DVector ax = _3DVectorScale(map(glyph.AxisX), scale);
  const T3DVector ay = _3DVectorScale(map(glyph.AxisY), scale);
  TBitmapExtParams p = params;
  p.Opacity = params.Opacity * glyph.Opacity;
  const T3DPoint origin{at.X + shift.X, at.Y + shift.Y, at.Z + shift.Z};
  const TFloatPoint pivot{(glyph.Center.X + offset.X) / scale, (glyph.Center.Y + offset.Y) / scale};
  if (glyph.Blur > 0) {
    drawer->StartBlurring();
    drawer->DrawImage(image, p, origin, pivot, ax, ay);
    drawer->EndBlurring(glyph.Blur * 100, IsInEditor());
  } else {
    drawer->DrawImage(image, p, origin, pivot, ax, ay);
  }
}

void TZylText::InternalDraw(T3DDrawer* drawer) {
  if (Rasterize) {
    TZylImage::InternalDraw(drawer);
    return;
  }
  if (!Image || GetOpacity() == 0) return;
  // The picture pixel that lies at the object's origin, also used as the base for letters.
  // SelfHitTest adds the same terms and must be changed together with this.
  const TFloatPoint p{-OriginShift.X + GlyphOffset.X + TextOrigin.X,
                      -OriginShift.Y + GlyphOffset.Y + TextOrigin.Y};
  if (!TextTransformer) {
    TBitmapExtParams params = GetImageParams(drawer);
    if (ShadowEnable && Shadow) {
      // Shadow distance is relative to the font height; the letter branch below uses the same
      // factor, so the shadow does not jump when an animation begins or ends.
      Shadow->DistanceScale = float(std::round(TextSize * 3));
      Shadow->Params.Is3D = Shadow3D;
      Shadow->DrawShadow(drawer, ShadowProfileColor, Basis.Origin, p, Basis.AxisX, Basis.AxisY,
                         ShadowDistance, float(ShadowAngle), params.Opacity * ShadowOpacity / 100);
    }
    params.SrcRect = TFloatRect{0, 0, float(Image->Params.Size.cx), float(Image->Params.Size.cy)};
    drawer->DrawImage(Image.Get(), params, Basis.Origin, p, Basis.AxisX, Basis.AxisY);
    return;
  }
  GlyphDrawOffset = p;
  auto* store = Image->Store ? dynamic_cast<TTextBitmapStore*>(Image->Store.Get()) : nullptr;
  // The letters' transforms are computed for this moment and read by GetParams below, so the time
  // is set before both loops.
  TextTransformer->SetTime(float(TransformTime()));
  const TBitmapExtParams params = GetImageParams(drawer);
  if (ShadowEnable && Shadow && !Shadow->Glyphs.empty()) {
    TBitmapExtParams sp = DEFBITMAPEXTPARAMS;
    sp.Opacity = params.Opacity * ShadowOpacity / 100;
    sp.Colorize = true;
    sp.ColorizeColor = ShadowProfileColor;
    sp.TintColor = TFColorA{ShadowProfileColor.B, ShadowProfileColor.G, ShadowProfileColor.R, 255};
    const T3DPoint to =
        ApplyAngleAndDistance(Shadow3D, Basis.Origin, Basis.AxisX, Basis.AxisY, float(ShadowAngle),
                              ShadowDistance, float(std::round(TextSize * 3)));
    // The displacement is worked out once for the whole object and then scaled by the mean size of
    // a letter's axes, so a letter at half size has its shadow half as far away.
    const T3DVector dir{to.X - Basis.Origin.X, to.Y - Basis.Origin.Y, to.Z - Basis.Origin.Z};
    const int32_t n = std::min<int32_t>(int32_t(Shadow->Glyphs.size()), TextTransformer->GetCount());
    // Shadows of the letters are drawn in a pass of their own before the letters, so a shadow does
    // not fall over a neighbouring letter.
    for (int32_t i = 0; i < n; ++i) {
      TShadow* g = Shadow->Glyphs[size_t(i)].Get();
      TGlyphTransform* t = TextTransformer->GetItem(i);
      if (!g || !g->Image || !t) continue;
      const TGlyphDrawParams gp = TGlyphTransform::GetParams(t);
      const TSize size{RoundToInt32(t->Size.CX), RoundToInt32(t->Size.CY)};
      const TGlyphAndShadow gs = g->GetGlyphShadow(size);
      const double mean = GeometricMean(gp.AxisX, gp.AxisY);
      const T3DVector shift = _3DVectorScale(dir, float(mean));
      DrawGlyphOrShadow(drawer, g->Image.Get(), gp, TFloatPoint{gs.Offset.X, gs.Offset.Y}, shift, gs.Scale,
                        sp);
    }
  }
  if (!store) return;
  for (int32_t i = 0; i < TextTransformer->GetCount(); ++i) {
    TGlyphTransform* t = TextTransformer->GetItem(i);
    // A letter without a tile is skipped and the remaining ones are still drawn.
    TImage* tile = size_t(i) < store->Tiles.size() ? store->Tiles[size_t(i)].Get() : nullptr;
    if (!t || !tile) continue;
    DrawGlyphOrShadow(drawer, tile, TGlyphTransform::GetParams(t), TFloatPoint{0, 0}, T3DVector{0, 0, 0}, 1,
                      params);
  }
}

}  // namespace orv
