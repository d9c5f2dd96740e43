/*
 * Draws button pictures from descriptions of a normal, a hot and a pressed look, and reads and
 * writes those descriptions as JSON or as a short delimited text. The generator holds one
 * description per state, and the Enables flags of the hot and pressed ones tell which values
 * replace the normal state's. JSON carries no flags, so UpdateEnables has to follow SetJSON once
 * all states are read; the generator's SetData and GenerateButtonImage do this. BtnDataEx then
 * merges a state with the normal one, and GenerateButtonBitmap rasterizes the result. Finished
 * bitmaps become images through AllocImageFromBitmap, and without it the drawing routines return
 * nil.
 */
#include "generators/qxBtnWizzard.h"

#include <algorithm>
#include <cmath>

#include "foundation/qxByteStringLists.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "text/qxRasterizerTypes.h"
#include "text/qxRasterizerUtils.h"

namespace orv {

namespace {

// Descriptions come from shows: a radius or width that is no finite number would reach the
// rasterizer as NaN or infinity, so it reads as none.
double FiniteOr(double v, double def) {
  return std::isfinite(v) ? v : def;
}

double ReadJsonNumber(TJSONItem* item) {
  return FiniteOr(TJSONItem::ToFloat(item, 0), 0);
}

// The default stands in for a missing item; a text that is there but holds no hex digits reads as
// zero bytes.
TFColorA ReadJsonColor(TJSONItem* item, const TFColorA& def) {
  return item ? HexTextToColor(TJSONItem::ToString(item)) : def;
}

// A fill type outside the five reads as a single colour, so every description can be drawn.
TBTNFillColorType ReadJsonFillType(TJSONItem* item) {
  const int32_t v = TJSONItem::ToInt(item, 0);
  return v >= fctSingle && v <= fctH3Gradient ? TBTNFillColorType(v) : fctSingle;
}

int32_t HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// A pair past the end or with a wrong digit reads as 0, so one bad pair does not disturb the
// others; "BA" gives 11 x 16 + 10 = 186.
uint8_t HexPair(std::u16string_view text, size_t pos) {
  if (pos + 2 > text.size()) return 0;
  const int32_t hi = HexDigit(text[pos]), lo = HexDigit(text[pos + 1]);
  return hi < 0 || lo < 0 ? 0 : uint8_t(hi * 16 + lo);
}

std::u16string HexByte(uint8_t b) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  return std::u16string{digits[b >> 4], digits[b & 15]};
}

// A number of the comma form: text that is no finite number reads as -1.
double CommaNumber(const TCommaList& list, int32_t index) {
  return FiniteOr(list.GetByteString(index).ToFloatDef(-1), -1);
}

TButtonDescription MakeDefaultDescription() {
  TButtonDescription d;
  d.Radius = 0.1;
  d.Width = 0.05;
  d.BorderColor = CLA_GRAY;
  d.FillType = fctSingle;
  d.Color1 = CLA_GRAY;
  d.Color2 = CLA_GRAY;
  d.Color3 = CLA_GRAY;
  return d;
}

constexpr double kMaxButtonExtent = 4096;

// The state indexes Descriptions, so a value past the last one falls back to the normal state.
TBTNState ValidState(TBTNState state) {
  return state <= bsPressed ? state : bsNone;
}

}  // namespace

const TButtonDescription DEF_BTNDESCRIPTION = MakeDefaultDescription();

// The colours are in the order HexTextToColor reads, alpha, blue, green, red: FF0000FF is opaque
// red, and FF01BAFF has red 255, green 186 and blue 1. The three states are alike, so after
// loading none overrides the normal one.
const std::u16string DEF_BTNPRESET =
    u"{\"None\":{\"FillColor\":{\"FillType\":2,\"Color1\":\"FF0000FF\",\"Color2\":\"FF000067\","
    u"\"Color3\":\"FFA1A1FF\"},\"Border\":{\"Radius\":0.2,\"Width\":0.1,\"Color\":\"FF01BAFF\"}},"
    u"\"Hot\":{\"FillColor\":{\"FillType\":2,\"Color1\":\"FF0000FF\",\"Color2\":\"FF000067\","
    u"\"Color3\":\"FFA1A1FF\"},\"Border\":{\"Radius\":0.2,\"Width\":0.1,\"Color\":\"FF01BAFF\"}},"
    u"\"Pressed\":{\"FillColor\":{\"FillType\":2,\"Color1\":\"FF0000FF\",\"Color2\":\"FF000067\","
    u"\"Color3\":\"FFA1A1FF\"},\"Border\":{\"Radius\":0.2,\"Width\":0.1,\"Color\":\"FF01BAFF\"}}}";

// While this is null, CreateCenteredIconImage treats each icon as having no data.
TStrResFunc FindStrRes = nullptr;

// ---------------------------------------------------------------------------------------------
// Colour texts

std::u16string ColorToHexText(const TFColorA& color) {
  return HexByte(color.A) + HexByte(color.B) + HexByte(color.G) + HexByte(color.R);
}

// A short text loses its tail: "FF01" gives alpha 255, blue 1, and green and red 0.
TFColorA HexTextToColor(std::u16string_view text) {
  TFColorA c;
  c.A = HexPair(text, 0);
  c.B = HexPair(text, 2);
  c.G = HexPair(text, 4);
  c.R = HexPair(text, 6);
  return c;
}

// ---------------------------------------------------------------------------------------------
// TButtonDescription

bool operator==(const TButtonDescription& a, const TButtonDescription& b) {
  // The flags count as well: two descriptions that look alike but override different fields are
  // not equal.
  return a.Radius == b.Radius && a.Width == b.Width && a.BorderColor == b.BorderColor &&
         a.FillType == b.FillType && a.Color1 == b.Color1 && a.Color2 == b.Color2 && a.Color3 == b.Color3 &&
         a.Enables == b.Enables;
}

// A colour the object lacks gets the default given here, not its previous value. Enables is left
// as it was, so the caller has to bring it up to date.
void TButtonDescription::SetJSON(TJSONItem* obj) {
  TJSONItem* fill = TJSONItem::GetObject(obj, u"FillColor");
  TJSONItem* border = TJSONItem::GetObject(obj, u"Border");
  Radius = ReadJsonNumber(TJSONItem::Find(border, u"Radius"));
  Width = ReadJsonNumber(TJSONItem::Find(border, u"Width"));
  BorderColor = ReadJsonColor(TJSONItem::Find(border, u"Color"), CLA_TRANSPARENT);
  FillType = ReadJsonFillType(TJSONItem::Find(fill, u"FillType"));
  Color1 = ReadJsonColor(TJSONItem::Find(fill, u"Color1"), CLA_GRAY);
  Color2 = ReadJsonColor(TJSONItem::Find(fill, u"Color2"), CLA_GRAY);
  Color3 = ReadJsonColor(TJSONItem::Find(fill, u"Color3"), CLA_GRAY);
}

TRef<TJSONObject> TButtonDescription::GetJSON() const {
  TRef<TJSONObject> fill = JSONObject();
  fill->GetItems()->Add(u"FillType", JSONInt(FillType));
  fill->GetItems()->Add(u"Color1", JSONString(ColorToHexText(Color1)));
  fill->GetItems()->Add(u"Color2", JSONString(ColorToHexText(Color2)));
  fill->GetItems()->Add(u"Color3", JSONString(ColorToHexText(Color3)));
  TRef<TJSONObject> border = JSONObject();
  border->GetItems()->Add(u"Radius", JSONValue(FloatToByteString(Radius, 8), jit_Float));
  border->GetItems()->Add(u"Width", JSONValue(FloatToByteString(Width, 8), jit_Float));
  border->GetItems()->Add(u"Color", JSONString(ColorToHexText(BorderColor)));
  TRef<TJSONObject> result = JSONObject();
  result->GetItems()->Add(u"FillColor", std::move(fill));
  result->GetItems()->Add(u"Border", std::move(border));
  return result;
}

// Five parts joined by CDELIMITER, the last of them three colours joined by CDELIMITER2. The
// second delimiter keeps the count at the five SetData insists on. The flags are not written.
std::u16string TButtonDescription::GetData() const {
  std::u16string s = FloatToStr(Radius, 4);
  s += CDELIMITER;
  s += FloatToStr(Width, 4);
  s += CDELIMITER;
  s += ColorToHexText(BorderColor);
  s += CDELIMITER;
  s += IntToStr(FillType);
  s += CDELIMITER;
  s += ColorToHexText(Color1);
  s += CDELIMITER2;
  s += ColorToHexText(Color2);
  s += CDELIMITER2;
  s += ColorToHexText(Color3);
  return s;
}

bool TButtonDescription::SetData(const std::u16string& text) {
  const TCommaList items = StringToCommaList(text, uint8_t(CDELIMITER));
  // A wrong count is refused before anything is stored. Later refusals come after the fields read
  // so far have been replaced, so a caller that needs the old values should keep a copy.
  if (items.GetCount() != 5) return false;
  Radius = CommaNumber(items, 0);
  // Text that is no number arrives here as -1 and is refused together with real negative values.
  if (Radius < 0) return false;
  Width = CommaNumber(items, 1);
  if (Width < 0) return false;
  BorderColor = HexTextToColor(items.GetItem(2));
  const int32_t type = items.ToInt(3, -1);
  // A type out of range is refused here, whereas ReadJsonFillType turns it into a single colour.
  if (type < fctSingle || type > fctH3Gradient) return false;
  FillType = TBTNFillColorType(type);
  const TCommaList colors = StringToCommaList(items.GetItem(4), uint8_t(CDELIMITER2));
  Color1 = HexTextToColor(colors.GetItem(0));
  Color2 = HexTextToColor(colors.GetItem(1));
  Color3 = HexTextToColor(colors.GetItem(2));
  return true;
}

void TButtonDescription::UpdateEnables(const TButtonDescription& normal) {
  Enables[bdf_Radius] = Radius != normal.Radius;
  Enables[bdf_Width] = Width != normal.Width;
  Enables[bdf_BorderColor] = !IsEqualColorsA(BorderColor, normal.BorderColor, false);
  // The fill is one choice: type and colours are overridden together.
  const bool fill =
      !(FillType == normal.FillType && IsEqualColorsA(Color1, normal.Color1, false) &&
        IsEqualColorsA(Color2, normal.Color2, false) && IsEqualColorsA(Color3, normal.Color3, false));
  Enables[bdf_FillType] = fill;
  Enables[bdf_Color1] = fill;
  Enables[bdf_Color2] = fill;
  Enables[bdf_Color3] = fill;
}

// ---------------------------------------------------------------------------------------------
// TButtonGenerator

TButtonGenerator::TButtonGenerator() {
  Descriptions.fill(DEF_BTNDESCRIPTION);
}

void TButtonGenerator::SetData(const std::u16string& text) {
  TRef<TJSONItem> json = ParseJSON(StringToByteString(text));
  // Text that does not parse, or whose top item is no object, leaves the generator as it was.
  if (!json || !TJSONItem::IsObject(json.Get())) return;
  SetJSON(json.Get());
  Descriptions[bsHot].UpdateEnables(Descriptions[bsNone]);
  Descriptions[bsPressed].UpdateEnables(Descriptions[bsNone]);
}

std::u16string TButtonGenerator::GetData() const {
  TRef<TJSONObject> json = GetJSON();
  return JSONItemToText(json.Get(), 0).ToString();
}

void TButtonGenerator::SetJSON(TJSONItem* json) {
  // The name survives JSON without one, while the three descriptions are replaced in any case.
  if (TJSONItem* name = TJSONItem::Find(json, u"Name")) Name = TJSONItem::ToString(name);
  Descriptions[bsNone].SetJSON(TJSONItem::GetObject(json, u"None"));
  Descriptions[bsHot].SetJSON(TJSONItem::GetObject(json, u"Hot"));
  Descriptions[bsPressed].SetJSON(TJSONItem::GetObject(json, u"Pressed"));
}

TRef<TJSONObject> TButtonGenerator::GetJSON() const {
  TRef<TJSONObject> json = JSONObject();
  json->GetItems()->Add(u"Name", JSONString(Name));
  // What is written is how each state looks: fields a state does not override are not kept in the
  // text, so the normal state's value is what the reader must get back.
  json->GetItems()->Add(u"None", BtnDataEx(bsNone).GetJSON());
  // Flags are worked out again from the values on reading, so an override equal to the normal
  // value comes back as no override.
  json->GetItems()->Add(u"Hot", BtnDataEx(bsHot).GetJSON());
  json->GetItems()->Add(u"Pressed", BtnDataEx(bsPressed).GetJSON());
  return json;
}

TButtonDescription TButtonGenerator::BtnDataEx(TBTNState state) const {
  state = ValidState(state);
  const TButtonDescription& normal = Descriptions[bsNone];
  // The normal state is returned as it stands; its own flags are not consulted.
  if (state == bsNone) return normal;
  TButtonDescription d = Descriptions[state];
  if (!d.Enables[bdf_Radius]) d.Radius = normal.Radius;
  if (!d.Enables[bdf_Width]) d.Width = normal.Width;
  if (!d.Enables[bdf_BorderColor]) d.BorderColor = normal.BorderColor;
  // The fill flags are tested one by one, so they have to be set together, as UpdateEnables does,
  // or the type of one state would be mixed with the colours of the other.
  if (!d.Enables[bdf_FillType]) d.FillType = normal.FillType;
  if (!d.Enables[bdf_Color1]) d.Color1 = normal.Color1;
  if (!d.Enables[bdf_Color2]) d.Color2 = normal.Color2;
  if (!d.Enables[bdf_Color3]) d.Color3 = normal.Color3;
  return d;
}

TRef<TImage> TButtonGenerator::GetButton(TBTNState state) const {
  // An unknown state gives no picture here, although BtnDataEx and GetMargins would take it as the
  // normal one.
  if (state > bsPressed) return nullptr;
  return GenerateButtonBitmap(BtnDataEx(state));
}

TRef<TImage> TButtonGenerator::GenerateButtonBitmap(const TButtonDescription& description) {
  const TSize size = TButtonDescription::Size();
  const float w = float(size.cx), h = float(size.cy);
  // Radii and widths are kept within a few button sizes: beyond that a description is no button
  // anyway, and the rasterizer's work grows with the extent of the outline.
  const float r =
      float(std::clamp(FiniteOr(h * description.Radius * 0.5, 0), -kMaxButtonExtent, kMaxButtonExtent));
  // For a height of 100, a Radius of 0.2 gives corners of 10 pixels and a Width of 0.1 a border of
  // 2.5; a Radius of 1 is half the height.
  const float bw =
      float(std::clamp(FiniteOr(h * description.Width * 0.25, 0), -kMaxButtonExtent, kMaxButtonExtent));

  TRef<TRasterHelper> raster = New<TRasterHelper>();
  TFColorA background = description.BorderColor;
  // The empty canvas keeps the border's colour at zero alpha, so that softened edge pixels do not
  // pick up a foreign hue.
  background.A = 0;
  // The paths below are laid out for w by h, without the two extra pixels, and GetMargins counts
  // the bare size as well.
  raster->BeginPaintEx(size.cx + 2, size.cy + 2, background);

  TPath shape;
  if (r != 0) {
    // The outline is inset by half the border, so a stroke centred on it ends at the button's
    // edge: with a border of 4 the outline lies at 2 and the stroke covers 0 to 4.
    AddRoundedBox(shape, bw / 2, bw / 2, w - bw, h - bw, r);
  } else {
    // With square corners the border is a filled frame and the inner box is inset by its full
    // width, so the two meet without overlapping: a border of 4 leaves the fill from 4 to w - 4.
    TPath frame;
    AddFrame(frame, 0, 0, w, h, bw);
    raster->Color = description.BorderColor;
    raster->AddPath(frame, false);
    AddRect(shape, bw, bw, w - 2 * bw, h - 2 * bw);
  }

  TRef<TLinearGradient> gradient;
  switch (description.FillType) {
    case fctYGradient:
    case fctY3Gradient:
    case fctHGradient:
    case fctH3Gradient: {
      const bool vertical = description.FillType == fctYGradient || description.FillType == fctY3Gradient;
      const bool three = description.FillType == fctY3Gradient || description.FillType == fctH3Gradient;
      gradient = New<TLinearGradient>();
      gradient->AddColor(0, description.Color1);
      gradient->AddColor(1, description.Color2);
      // Color3 is the middle stop, not the last: the colours run Color1, Color3, Color2.
      if (three) gradient->AddColor(0.5f, description.Color3);
      // The gradient spans the whole button, not the inset shape, so with a height of 100 and a
      // square border of 10 the visible fill starts a tenth of the way along.
      gradient->SetPoints(TFloatPoint{0, 0}, vertical ? TFloatPoint{0, h} : TFloatPoint{w, 0});
      gradient->UpdateColors(1.0f);
      raster->Gradient = gradient.Get();
      break;
    }
    default:
      raster->Color = description.Color1;
      break;
  }
  raster->AddPath(shape, false);
  // The gradient is detached from the raster before its reference is dropped and before the border
  // is drawn, which takes the plain Color.
  raster->Gradient = nullptr;
  gradient = nullptr;

  // The rounded border is drawn after the fill because its inner half lies over the fill's edge.
  if (r != 0) {
    raster->Color = description.BorderColor;
    raster->AddContour(shape, bw, true);
  }
  TRef<TDirectBitmap> bitmap = raster->EndPaint();
  if (!bitmap || !AllocImageFromBitmap) return nullptr;
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(bitmap)), u"");
}

TRect TButtonGenerator::GetMargins(TBTNState state) const {
  const TSize size = TButtonDescription::Size();
  const TButtonDescription& d = Descriptions[ValidState(state)];
  // The corner radius and border width follow the formulas of GenerateButtonBitmap, so both places
  // must change together. For a height of 100, Radius 0.2 and Width 0.1 give 10 + 2.5 = 12.5,
  // which rounds to 12; the inner rectangle then runs from 12 to 88 vertically.
  const double m0 = double(size.cy) * d.Radius * 0.5 + double(size.cy) * d.Width * 0.25;
  // Rounded to nearest with halves to even; kept where the rectangle's arithmetic cannot overflow.
  const int32_t m = int32_t(std::nearbyint(std::clamp(FiniteOr(m0, 0), -1e6, 1e6)));
  return TRect{m, m, size.cx - m, size.cy - m};
}

// ---------------------------------------------------------------------------------------------
// Unit routines

std::u16string GetPresetName(TJSONItem* json) {
  TJSONItem* name = TJSONItem::Find(json, u"Name");
  // A name of another JSON type counts as no name here, while the generator's SetJSON converts
  // whatever item it finds.
  return TJSONItem::_GetTip(name) == jit_String ? TJSONItem::ToString(name) : std::u16string();
}

TRef<TImage> GenerateButtonImage(TJSONItem* json, TBTNState state) {
  TRef<TButtonGenerator> generator = New<TButtonGenerator>();
  generator->SetJSON(json);
  // A fresh generator overrides nothing, so without the flags every state would look normal.
  generator->Descriptions[bsHot].UpdateEnables(generator->Descriptions[bsNone]);
  generator->Descriptions[bsPressed].UpdateEnables(generator->Descriptions[bsNone]);
  return generator->GetButton(state);
}

TRef<TImage> CreateCenteredIconImage(int32_t w, int32_t h, const std::u16string& name) {
  if (!IsGeneratedSizeValid(w, h) || !AllocImageFromBitmap) return nullptr;
  TRef<TSysDirectWrapper> canvas = AllocDirectSysBitmap(w, h, PF_BGRA8);
  // Without a resource finder, or when no icon can be loaded, the canvas is still returned, just
  // without an icon on it.
  const TByteString data = FindStrRes ? FindStrRes(name) : TByteString();
  TRef<TImage> icon = data.IsEmpty() ? nullptr : LoadImageFromStrRes(data, name + u".bmp");
  // This plain pointer comes from the icon's store, so icon has to stay in scope until the pixels
  // are copied.
  TBitmap* bitmap = icon && icon->Store ? icon->Store->GetBitmap(0, PF_BGRA8, nullptr) : nullptr;
  if (bitmap) {
    // The added 1 rounds an odd remainder up: a height of 33 and an icon of 16 give (17 + 1) / 2 =
    // 9.
    const int32_t top = (h - bitmap->Height + 1) / 2;
    const int32_t left = top / 2;
    canvas->AssignPixels(TRect{left, top, left + bitmap->Width, top + bitmap->Height}, bitmap, TPoint{0, 0},
                         PremultiplyNone);
  }
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(canvas)), u"");
}

}  // namespace orv
