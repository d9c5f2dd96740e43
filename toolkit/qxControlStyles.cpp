/*
 * Turns the style sheet into at most one store per palette and answers requests for colours,
 * states, style items and icons from it. GetStyles builds a store on first request; its
 * constructor resolves the palette's two end colours, which number colours are computed from, and
 * the ramp that AdaptImage uses. A state request goes from section to state object to a
 * TStyleState, whose list index is written back into the parsed tree as a cache. States and style
 * items hold plain pointers to the store and its tree, so they must not be used after the store is
 * disposed. The last functions recolour or tint bitmaps.
 */
#include "toolkit/qxControlStyles.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

#include "foundation/qxByteStringLists.h"
#include "foundation/qxCaseFolding.h"
#include "foundation/qxFileUtils.h"
#include "foundation/qxUnits.h"
#include "foundation/ziZevod.h"
#include "resources/qxControlStylesRes.h"
#include "text/qxTextServices.h"

namespace orv {

bool DarkMode = true;
TOnGetCustomStyle OnGetCustomStyle = nullptr;

namespace {

// A palette whose keys refer to one another in a cycle ends here with the caller's default.
constexpr int32_t kMaxPaletteDepth = 16;

std::u16string FoldName(const std::u16string& name) {
  return FoldCase(name, 1, int32_t(name.size()));
}

// Index 0 is the light store, 1 the dark one. Tried tells a load that failed from one not yet
// attempted, since Store is null in both cases.
struct TSharedStores {
  TRef<TStylesStore> Store[2];
  bool Tried[2] = {false, false};
};

TSharedStores& Shared() {
  static TSharedStores stores;
  return stores;
}

// Dark stores get no redirection. When a light sheet has no such section, the nil result makes
// GetStyleSection go on to the section called name itself.
TIniList* DefGetCustomStyle(TStylesStore* store, const std::u16string& name) {
  if (!store || store->Dark || !store->Ini) return nullptr;
  if (CompareFold(name, u"btn")) return store->Ini->FindSection(u"light_btn");
  if (CompareFold(name, u"spdbtn")) return store->Ini->FindSection(u"light_spdbtn");
  return nullptr;
}

// This overwrites the hook, so a custom one has to be installed after this has run.
void StartControlStyles() {
  OnGetCustomStyle = DefGetCustomStyle;
}

// Tried is cleared together with Store; otherwise a later GetStyles would take the empty slot for
// a failed load and return nil.
void EndControlStyles() {
  for (int i = 0; i < 2; ++i) {
    Shared().Store[i] = nullptr;
    Shared().Tried[i] = false;
  }
}

TUnitRegistration ControlStylesUnit(uo_qxControlStyles, "qxControlStyles", StartControlStyles,
                                    EndControlStyles);

uint8_t ClampByte(int64_t v) {
  return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// The number at the start of a colour text: its first character, the digits after it, and "."
// with further digits; trailing text is ignored.
bool ReadLeadingNumber(const TByteString& text, float& x) {
  const std::span<const uint8_t> b = text.Bytes();
  // The scan starts at 1 because the first character may be a minus sign; the text must not be
  // empty. Only the scanned range is parsed, so "0.25abc" gives 0.25 and "1e5" gives 1, while a
  // lone "-" fails.
  size_t end = 1;
  while (end < b.size() && b[end] >= '0' && b[end] <= '9') ++end;
  if (end < b.size() && b[end] == '.') {
    ++end;
    while (end < b.size() && b[end] >= '0' && b[end] <= '9') ++end;
  }
  const char* first = reinterpret_cast<const char*>(b.data());
  double v = 0;
  const auto r = std::from_chars(first, first + end, v);
  if (r.ec != std::errc() || r.ptr == first) return false;
  x = static_cast<float>(v);
  return true;
}

TFontParams PlatformDefFont() {
  TFontParams font;
  if (FONTUTILS)
    FONTUTILS->GetDefFont(font);
  else
    font = FontParams(u"Arial", 9, {}, CL_BLACK, CL_WHITE, true);
  return font;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TStyleItem

void TStyleItem::Dispose() {
  ForceFreeItems(Tags);
  Tags = nullptr;
  TRefObject::Dispose();
}

TStyleState* TStyleItem::GetState(const std::u16string& state, float scale) {
  return Store ? Store->GetStateInt(Section, state, scale) : nullptr;
}

TList* TStyleItem::GetTags() {
  if (!Tags) Tags = New<TList>();
  return Tags.Get();
}

// ---------------------------------------------------------------------------------------------
// TStyleState

void TStyleState::Dispose() {
  Generator = nullptr;
  TRefObject::Dispose();
}

void TStyleState::Init() {
  // An empty colour text yields the store's default, so DefColor and DefFone must be set before
  // any state is made.
  Color = Store->GetColorInt(GetData(FindIdent(Obj, u"color")), Store->DefColor);
  Fone = Store->GetColorInt(GetData(FindIdent(Obj, u"fone")), Store->DefFone);
  Font = Store->Font;
  Font.Colors.Text = Color.Color();
  Font.Colors.Back = Fone.Color();
  // Texts in a state's font lie on whatever the control paints under them (a button face, a
  // picture, a menu over the window's colour): only their ink is drawn. The fill stays in the font
  // for a control that puts its text on a box of its own by clearing the flag.
  Font.Colors.Transparent = true;
  // The frame may differ from the ink; the font keeps the ink.
  if (TIniItem* frameColor = FindIdent(Obj, u"framecolor"))
    Color = Store->GetColorInt(frameColor->Data, Color);
  static constexpr std::u16string_view kTypes[] = {u"box", u"9patch"};
  // Index 1 in kTypes is "9patch"; any other result makes the state a box.
  Typ = Select(FindIdent(Obj, u"typ"), kTypes, true, 0) == 1 ? st_NinePatch : st_Box;
}

void TStyleState::Update() {
  // Written as a negation so that a NaN scale is refused as well as zero and negative ones.
  if (!(Scale > 0)) {
    ORV_ASSERT_FAIL("TStyleState.Scale=0");
    return;
  }
  if (Typ != st_Box) {
    ORV_ASSERT_FAIL("TStyleState: 9patch states have no picture");
    return;
  }
  // Frame and Round are passed unscaled; the generator multiplies them by Scale when it paints.
  // Colours are copied, so a later change to Fone or Color shows only after another Update.
  TRef<TBoxGenerator> box = New<TBoxGenerator>(Scale);
  box->Fone = Fone;
  box->Color = Color;
  box->Frame = float(ToFloat(FindIdent(Obj, u"frame"), 0));
  box->Round = float(ToFloat(FindIdent(Obj, u"round"), 0));
  Generator = std::move(box);
}

TFColorA TStyleState::GetColor(const std::u16string& key, const TFColorA& def) {
  return Store->GetColorInt(GetData(FindIdent(Obj, key)), def);
}

TRef<TStageView> TStyleState::GetView(int32_t w, int32_t h) {
  // A state made at scale 0 has no generator, and Update cannot give it one until GetStateInt has
  // assigned a real scale.
  if (!Generator) Update();
  if (!Generator) return nullptr;
  return Generator->GetView(w, h);
}

bool TStyleState::UpdateView(TStyleState* state, TRef<TStageView>& view, int32_t w, int32_t h) {
  if (!state) {
    if (!view) return false;
    view = nullptr;
    return true;
  }
  TRef<TStageView> r = state->GetView(w, h);
  // The generator returns the same view object for the same size while that view is alive, so
  // comparing pointers is enough to see that nothing changed.
  if (r == view) return false;
  view = std::move(r);
  return true;
}

// ---------------------------------------------------------------------------------------------
// TStylesStore

TStylesStore::TStylesStore(TStream* stream, const std::u16string& paletteName) {
  Ini = New<TIniFile>();
  if (stream) Ini->LoadFromStream(stream);
  Palette = Ini->GetSection(paletteName);
  Defaults = Ini->GetSection(u"default");
  DefObject = Defaults->FindObject(u"def");
  // GetStateInt falls back to DefObject last and uses it unchecked, so one is created when the
  // sheet has none.
  if (!DefObject) DefObject = TIniObject::Create(Defaults, u"def", u"").Get();
  Font = PlatformDefFont();
  // Min and Max come before the other colours because a number is resolved between them. While
  // "min" itself is resolved, the range is still the initial white to black.
  Min = GetColor(u"min", CLA_WHITE);
  Max = GetColor(u"max", CLA_BLACK);
  DefFone = GetColorInt(GetData(DefObject->FindIdent(u"fone")), Min);
  DefColor = GetColorInt(GetData(DefObject->FindIdent(u"color")), Max);
  // The background decides whether the store is dark, not the palette's name: a Min of 30, 30, 30
  // averages 30 and is dark, white averages 255 and is light.
  Dark = (int32_t(Min.B) + Min.G + Min.R) / 3 < 128;
  // The factor is 1/255, so entry 0 is Min and entry 255 is Max.
  for (int32_t i = 0; i < 256; ++i) Ramp[size_t(i)] = GetRangeColor(float(i * 0.00392156862745098));
  States = New<TList>();
}

void TStylesStore::Dispose() {
  Icon = nullptr;
  // The states point to objects inside the sheet, so they go before Ini does.
  if (States) States->FreeItems();
  States = nullptr;
  for (TStyleItem* item = std::exchange(ItemChain, nullptr); item;) {
    // Next is read first because the item may be gone after Free.
    TStyleItem* next = item->Next;
    Free(item);
    item = next;
  }
  Items.clear();
  Ini = nullptr;
  TRefObject::Dispose();
}

TFColorA TStylesStore::GetColor(const std::u16string& name, const TFColorA& def) {
  if (name.empty()) return def;
  // Depth starts at 1 here because this lookup has already used one palette key.
  if (TIniItem* key = FindIdent(Palette, name)) return ResolveColor(key->Data, def, 1);
  return ResolveColor(StringToByteString(name), def, 0);
}

TFColorA TStylesStore::GetColorInt(const TByteString& text, const TFColorA& def) {
  return ResolveColor(text, def, 0);
}

// The first character selects the form: "#" a literal, a digit or "-" a range number, anything
// else a palette key. A key whose name begins with one of those characters is therefore not
// reachable through a colour text.
TFColorA TStylesStore::ResolveColor(const TByteString& text, const TFColorA& def, int32_t depth) {
  if (text.IsEmpty()) return def;
  const uint8_t first = text.GetChar(0);
  if (first == '#') return ByteStrToFColorA(text, def);
  if (first == '-' || (first >= '0' && first <= '9')) {
    float x = 0;
    return ReadLeadingNumber(text, x) ? GetRangeColor(x) : def;
  }
  // The limit applies to key lookups only, so a literal or number reached at depth 16 still
  // resolves. With a=b and b=a the chain stops here and gives def.
  if (depth >= kMaxPaletteDepth) return def;
  TIniItem* key = FindIdent(Palette, text.ToString());
  return key ? ResolveColor(key->Data, def, depth + 1) : def;
}

// Alpha is interpolated like the other channels. From 255 to 0, x = 0.2 gives -51 + 255 = 204; x =
// 2 gives -255, which is clamped to 0.
TFColorA TStylesStore::GetRangeColor(float x) const {
  TFColorA c{};
  for (int32_t i = 0; i < 4; ++i)
    c[i] = ClampByte(RoundEven((long double)(int32_t(Max[i]) - int32_t(Min[i])) * x) + Min[i]);
  return c;
}

TIniList* TStylesStore::GetStyleSection(const std::u16string& name) {
  if (OnGetCustomStyle)
    if (TIniList* custom = OnGetCustomStyle(this, name)) return custom;
  if (!name.empty())
    if (TIniSection* s = Ini->FindSection(name)) return s;
  return Defaults;
}

TStyleItem* TStylesStore::GetStyle(const std::u16string& name) {
  // Names differing only in case share one item, which keeps the spelling of the first request.
  const std::u16string key = FoldName(name);
  if (auto it = Items.find(key); it != Items.end()) return it->second;
  // Detach leaves the reference with the store, which releases it through ItemChain in Dispose;
  // the map holds plain pointers only.
  TStyleItem* item = New<TStyleItem>().Detach();
  item->Store = this;
  // The section is chosen once per item, so changing OnGetCustomStyle later does not affect items
  // already made.
  item->Section = GetStyleSection(name);
  item->Name = StringToByteString(name);
  item->Next = ItemChain;
  ItemChain = item;
  Items.emplace(key, item);
  return item;
}

// A path without a dot names an object of "default". "btn.hot" means object hot in section btn,
// and further parts descend into nested objects. An empty part or a missing step gives nil.
TIniObject* TStylesStore::ResolveAlias(const TByteString& path) {
  const std::u16string text = path.ToString();
  if (text.find(u'.') == std::u16string::npos) return FindObject(Defaults, text);
  const TCommaList parts = CommaList(path, '.');
  TIniList* list = Ini->FindSection(parts.GetItem(0));
  if (parts.GetItem(0).empty()) list = nullptr;
  for (int32_t i = 1; list && i < parts.GetCount(); ++i) {
    const std::u16string name = parts.GetItem(i);
    list = name.empty() ? nullptr : list->FindObject(name);
  }
  return list && list->IsInstance(ic_Object) ? static_cast<TIniObject*>(list) : nullptr;
}

TIniObject* TStylesStore::FindStateObject(TIniList* section, const std::u16string& state) {
  if (!section) return nullptr;
  // An ident takes precedence over an object of the same name. An alias that leads nowhere gives
  // nil without trying that object, and GetStateInt then looks in "default".
  if (TIniItem* alias = section->FindIdent(state)) return ResolveAlias(alias->Data);
  return section->FindObject(state);
}

// The cache ident holds an index into States: "%idx" for scale 1, "%idx125" for 1.25, "%idx0" for
// scale 0. Scales that round to the same hundredth, such as 1.25 and 1.251, share one state.
// Because indexes are stored in the tree, entries of States must not be removed or reordered while
// the store lives.
TStyleState* TStylesStore::GetStateInt(TIniList* section, const std::u16string& state, float scale) {
  TIniObject* o = FindStateObject(section, state);
  if (!o) o = FindStateObject(Defaults, state);
  if (!o) o = DefObject;

  // The states of an object are remembered in it, by scale.
  const std::u16string key =
      scale == 1.0f ? u"%idx" : u"%idx" + IntToStr(int32_t(RoundEven(double(scale) * 100)));
  auto stateAt = [&](const std::u16string& k, int32_t& index) -> TStyleState* {
    TIniItem* item = o->FindIdent(k);
    if (!item || item->Data.IsEmpty()) return nullptr;
    index = item->ToInt(-1);
    // A sheet may carry such an ident of its own: only a state made from this object counts.
    auto* s = static_cast<TStyleState*>(States->GetItems(index));
    return s && s->Obj == o ? s : nullptr;
  };
  int32_t index = -1;
  if (TStyleState* s = stateAt(key, index)) return s;
  int32_t zeroIndex = -1;
  TStyleState* zero = stateAt(u"%idx0", zeroIndex);
  // A state first requested at scale 0, for its colours alone, is given the first real scale asked
  // for instead of a second state being made. Its index is then recorded under both keys.
  if (scale > 0 && zero && zero->Scale == 0) {
    zero->Scale = scale;
    zero->Update();
    o->GetIdent(key)->SetInt(zeroIndex);
    return zero;
  }
  TRef<TStyleState> made = New<TStyleState>(this, scale, o);
  // Init must precede Update, which reads Typ and copies the colours into the generator.
  made->Init();
  if (scale > 0) made->Update();
  TStyleState* result = made.Get();
  index = States->Add(made.Detach());
  o->GetIdent(key)->SetInt(index);
  // The first scaled state also serves later requests at scale 0, since its colours do not depend
  // on scale.
  if (scale > 0 && !zero) o->GetIdent(u"%idx0")->SetInt(index);
  return result;
}

TStyleState* TStylesStore::GetState(const std::u16string& section, const std::u16string& state, float scale) {
  return GetStateInt(GetStyleSection(section), state, scale);
}

TFColorA TStylesStore::GetStateColor(const std::u16string& section, const std::u16string& state,
                                     const std::u16string& key, const TFColorA& def) {
  // Scale 0 avoids building a picture generator just to read a colour. The result needs no nil
  // check because GetStateInt ends at DefObject.
  return GetState(section, state, 0)->GetColor(key, def);
}

TRef<TImage> TStylesStore::LoadIcon(const std::u16string& name, int32_t w, int32_t h, const TFColorA& color,
                                    int32_t angle) {
  TIniObject* obj = FindObject(Ini->FindSection(u"icons"), name);
  if (!obj) return nullptr;
  // One icon object is kept for all icons of the store. Its colour callback is bound to this
  // store, so colour names in an icon resolve against this palette.
  if (!Icon) {
    Icon = New<TVectorIcon>();
    Icon->OnGetColor = TIconColorFunc::Of<&TStylesStore::GetColor>(this);
  }
  if (!Icon->ParseIconObj(obj)) return nullptr;
  return Icon->GetImage(w, h, color, angle);
}

// ---------------------------------------------------------------------------------------------
// Unit routines

TStylesStore* GetStyles(bool dark) {
  TSharedStores& shared = Shared();
  const int i = dark ? 1 : 0;
  if (shared.Store[i]) return shared.Store[i].Get();
  if (shared.Tried[i]) return nullptr;
  // A sheet beside the program replaces the built-in one whole; a missing or unreadable one is
  // passed over silently.
  TRef<TStream> stream;
  TBytes bytes;
  if (ReadBytesFromFile(RestorePath(u"styles.txt"), bytes))
    stream = New<TStringStream>(std::string(bytes.begin(), bytes.end()));
  else
    stream = New<TStringStream>(std::string(GetBytes(STYLES_TXT).begin(), GetBytes(STYLES_TXT).end()));
  try {
    shared.Store[i] = New<TStylesStore>(stream.Get(), dark ? u"darkcolors" : u"lightcolors");
  } catch (const std::exception&) {
    shared.Store[i] = nullptr;
  }
  // Set before the failure is reported, so that a failed load is neither repeated nor reported
  // again by later calls.
  shared.Tried[i] = true;
  if (!shared.Store[i]) ORV_ASSERT_FAIL("styles.txt not found!");
  return shared.Store[i].Get();
}

// With a store's Ramp, white (255) picks entry 0, the background, and black (0) picks entry 255,
// the ink.
TFColorA AdaptColor(const TFColorA& c, const TFColorPalette& p) {
  TFColorA r = c;
  r.B = p[size_t(255 - c.B)].B;
  r.G = p[size_t(255 - c.G)].G;
  r.R = p[size_t(255 - c.R)].R;
  return r;
}

TRef<TImage> AdaptImage(TStylesStore* store, TRef<TImage> image) {
  if (!store || !store->Dark || !image) return image;
  TBitmap* original = image->GetOriginalBitmap();
  if (!original) return image;
  // The format noted in the image's parameters wins over the bitmap's own; it decides whether
  // alpha is carried into the copy.
  TPixelFormat* imageFormat = image->Params.PixelFormat ? image->Params.PixelFormat : original->PixelFormat;
  const bool alpha = imageFormat && imageFormat->HasAlpha;
  TRef<TBitmap> converted = ConvertBitmap(original, alpha ? PF_BGRA8 : PF_BGR8, ClassOf<TDirectBitmap>());
  auto* direct = dynamic_cast<TDirectBitmap*>(converted.Get());
  if (!direct) return image;
  // The name is copied out before the next line gives up the reference to the image.
  const std::u16string name = image->Params.FileName;
  image = nullptr;
  if (alpha) {
    for (TFColorALine& row : direct->Rows32)
      for (TFColorA& px : row) px = AdaptColor(px, store->Ramp);
  } else {
    for (TFColorLine& row : direct->Rows24)
      for (TFColor& px : row) px = AdaptColor(FColorToFColorA(px, 255), store->Ramp).Color();
  }
  return AllocImageFromBitmap(std::move(converted), name);
}

// Works in two passes: the first finds each pixel's grey level and its distance from grey, the
// second blends from grey towards color by that distance relative to the image's largest. Alpha is
// left alone.
TRef<TDirectBitmap> GetColorizedBitmap(TImage* image, const TFColor& color) {
  if (!image) return nullptr;
  TBitmap* original = image->GetOriginalBitmap();
  if (!original) return nullptr;
  TRef<TBitmap> converted = ConvertBitmap(original, PF_BGRA8, ClassOf<TDirectBitmap>());
  TRef<TDirectBitmap> b(dynamic_cast<TDirectBitmap*>(converted.Get()));
  if (!b) return nullptr;
  const size_t w = size_t(b->Width), h = size_t(b->Height);
  std::vector<uint8_t> grey(w * h), chroma(w * h);
  int32_t most = 0;
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      const TFColorA& p = b->Rows32[y][x];
      // Green counts double: pure red (R 255) gives g = 63 and a distance of 192.
      const int32_t g = (2 * p.G + p.B + p.R) >> 2;
      const int32_t c = std::max({std::abs(g - p.B), std::abs(p.G - g), std::abs(p.R - g)});
      grey[y * w + x] = uint8_t(g);
      chroma[y * w + x] = uint8_t(c);
      most = std::max(most, c);
    }
  // A wholly grey image has most = 0; skipping it avoids a division by zero and leaves its pixels
  // unchanged.
  if (most > 0) {
    // Stretches the distances so the largest lands near 255. With most = 192, s is 341, so 192
    // becomes 255 and 96 becomes 127. With most = 1 the product reaches 256, hence the min.
    const int32_t s = 65536 / most;
    for (uint8_t& c : chroma) c = uint8_t(std::min(255, s * c / 256));
  }
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      TFColorA& p = b->Rows32[y][x];
      const int32_t g = grey[y * w + x], c = chroma[y * w + x];
      p.B = uint8_t(g + c * (color.B - g) / 256);
      p.G = uint8_t(g + c * (color.G - g) / 256);
      p.R = uint8_t(g + c * (color.R - g) / 256);
    }
  return b;
}

void FreeView(TRef<TStageView>& view) {
  view = nullptr;
}

}  // namespace orv
