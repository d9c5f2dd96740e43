/*
 * Turns INI blocks into colour filters that rewrite the rows of a 32-bit bitmap or adjust single
 * values. GetObjectFilter picks the kind by the block's name, and UpdateSrc binds the block and
 * runs Init_, which prepares the numbers that Generate later applies. Filters are chained through
 * Next and run from the tail to the head, each on the result of the one behind it. An edit writes
 * to the block and raises Rev; it takes effect when UpdateSrc next runs Init_.
 */
#include "show/props/qxZylObjectFilters.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <numbers>

#include "foundation/Zyl_HSL_RGBUnit.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxLocal.h"
#include "foundation/qxUnits.h"

namespace orv {

namespace {

class TFilterInfo : public TRefObject {
 public:
  TFilterInfo* Next = nullptr;
  std::u16string Name;
  std::u16string Caption;
  TFilterClass FilterClass = nullptr;
};

// Head of the list. Each entry's reference was detached into it by RegisterFilter, so EndFilters
// has to free the entries by hand.
TFilterInfo* Registry = nullptr;

// A kind's parameter infos, built once and again after the interface language changed.
struct TParamCache {
  std::mutex Lock;
  bool Built = false;
  std::u16string Language;
  TFilterParamInfoArray Infos;
};

// Returns a copy made while the lock is held, so a rebuild for another language can't disturb the
// caller's array. The build also runs under the lock and must not ask for the same cache again.
TFilterParamInfoArray Cached(TParamCache& cache, const std::function<TFilterParamInfoArray()>& build) {
  std::lock_guard<std::mutex> guard(cache.Lock);
  if (!cache.Built || cache.Language != FULLLANGUAGENAME) {
    cache.Infos = build();
    cache.Language = FULLLANGUAGENAME;
    cache.Built = true;
  }
  return cache.Infos;
}

// Without a caption the name takes its place. "Bright" passes "Brightness", so its text key is
// "filteropt_Brightness" while its INI key stays "Bright".
TFilterParamInfo Param(const char16_t* name, const char16_t* caption, TFilterParamTyp typ, double lo,
                       double hi, double def) {
  TFilterParamInfo p;
  p.Name = StringToByteString(name);
  const std::u16string cap = caption ? caption : name;
  p.Caption = Lang(u"Objects", u"filteropt_" + cap, cap);
  p.Typ = typ;
  p.Min = lo;
  p.Max = hi;
  p.Def = def;
  return p;
}

// The rows a generator may touch: a 32-bit bitmap, the counts cut to its size.
bool CheckLut(TSysBitmap* bitmap, int32_t& width, int32_t& rows) {
  if (!bitmap) return false;
  if (bitmap->PixelSize() != 4) {
    ORV_ASSERT_FAIL("Filter bitmap must have 32-bit pixels");
    return false;
  }
  // Both counts are references, so the caller's loops run with the cut values. A negative count
  // becomes 0 and the generator then does nothing.
  width = MinMax(width, 0, bitmap->Width);
  rows = MinMax(rows, 0, bitmap->Height);
  return width > 0 && rows > 0;
}

TFColorA* Row(TSysBitmap* bitmap, int32_t y) {
  return reinterpret_cast<TFColorA*>(bitmap->ScanLines[size_t(y)]);
}

// A one-row ramp fills the whole bitmap: row 0 goes over every row below the processed ones.
void CopyFirstRow(TSysBitmap* bitmap, int32_t width, int32_t rows) {
  // Starting at 1 or later keeps memcpy from copying row 0 onto itself.
  for (int32_t y = Max(rows, 1); y < bitmap->Height; ++y)
    std::memcpy(Row(bitmap, y), Row(bitmap, 0), size_t(width) * 4);
}

uint8_t ClampByte(double v) {
  // Written as a negated test so that NaN also ends as 0 and never reaches the integer conversion.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return uint8_t(int32_t(v));
}

template <class T>
TRef<TObjectFilter> Make() {
  return TRef<TObjectFilter>(New<T>());
}

struct TColorPreset {
  const char16_t* Name;
  const char* Value;
};
// A null Value marks a preset that keeps the colour already set.
constexpr TColorPreset ColorPresets[] = {
    {u"GrayScale", "#808080"}, {u"Sepia", "155,130,99"}, {u"Cyan", "#6B7E92"}, {u"Custom", nullptr}};

// The names are matched against INI block names, so renaming one stops existing blocks from
// finding their filter.
void StartFilters() {
  RegisterFilter(&Make<TInvertColor>, u"Invert", nullptr);
  RegisterFilter(&Make<TDoubleColorMultiply>, u"Colorisation3", nullptr);
  RegisterFilter(&Make<TColorMultiply>, u"Colorisation2", nullptr);
  RegisterFilter(&Make<THSLGenerator>, u"HSL", nullptr);
  RegisterFilter(&Make<TBrightContrastGenerator>, u"BrightContrast", nullptr);
  RegisterFilter(&Make<TColorizationGenerator>, u"Colorization", nullptr);
  RegisterFilter(&Make<TLevelsGenerator>, u"Levels", nullptr);
}

void EndFilters() {
  while (Registry) {
    TFilterInfo* next = Registry->Next;
    Free(Registry);
    Registry = next;
  }
}

TUnitRegistration FiltersUnit(uo_qxZylObjectFilters, "qxZylObjectFilters", StartFilters, EndFilters);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registry and chains

void RegisterFilter(TFilterClass cls, const std::u16string& name, const std::u16string* caption) {
  // New entries go to the head and a look-up stops at the first match, so a later registration
  // hides an earlier one of the same name.
  TRef<TFilterInfo> info = New<TFilterInfo>();
  info->Name = name;
  info->Caption = caption ? *caption : name;
  info->FilterClass = cls;
  info->Next = Registry;
  Registry = info.Detach();
}

// Returns nil for a nil block or an unknown name. The look-up can change the block: a block
// without an id gets a new one from UpdateSrc.
TRef<TObjectFilter> GetObjectFilter(TIniList* block) {
  if (!block) return nullptr;
  const std::u16string name = block->GetName();
  for (TFilterInfo* info = Registry; info; info = info->Next) {
    if (StringToByteString(info->Name).CompareStringFoldCase(name) != 0) continue;
    TRef<TObjectFilter> f = info->FilterClass();
    // Set before UpdateSrc, which would otherwise fill the empty caption with the block's name.
    f->Caption = Lang(u"Objects", u"filter_" + info->Name, info->Caption);
    UpdateSrc(f.Get(), block);
    return f;
  }
  return nullptr;
}

// Puts other behind filter, so other runs first. A tail that filter already had is replaced, not
// extended.
TRef<TObjectFilter> BindTo(TRef<TObjectFilter> filter, TRef<TObjectFilter> other) {
  if (!filter) return other;
  filter->Next = std::move(other);
  return filter;
}

// A filter that has an Id accepts only a block with the same id and $rev; otherwise it returns
// false with the filter unchanged. A filter without an Id adopts the block, together with its id
// and revision.
bool UpdateSrc(TObjectFilter* f, TIniList* block) {
  if (!f) return false;
  bool result;
  if (!f->Id.IsEmpty()) {
    TIniItem* id = FindIdent(block, u"id");
    if (!id || !id->Data.IsEqual(f->Id) || ToInt64(FindIdent(block, u"$rev"), 0) != f->Rev) return false;
    f->Src = block;
    result = true;
  } else if (block) {
    if (f->Caption.empty()) f->Caption = block->GetName();
    TIniItem* id = block->GetIdent(u"id");
    if (id->Data.IsEmpty()) id->Data = GuidToByteString(CreateGUID());
    f->Src = block;
    f->Id = id->Data;
    f->Rev = ToInt64(block->FindIdent(u"$rev"), 0);
    result = true;
  } else {
    result = false;
  }
  // Read on each successful match, so switching a filter on or off needs no new revision.
  f->Disabled = ToBool(FindIdent(f->Src, u"Disable"), false);
  // InitedRev holds Rev + 1, so Init_ runs once per revision. With Rev 4 initialised it is 5; an
  // edit makes Rev 5, 5 + 1 differs from 5, and Init_ runs again. A failed Init_ is not retried
  // until the revision changes.
  if (f->Rev + 1 != f->InitedRev) {
    f->InitedRev = f->Rev + 1;
    f->NotReady = !f->Init_();
  }
  return result;
}

// Recurses to the tail before generating, so the head works on the finished output of the others.
// A disabled filter is passed over, but the filters behind it still run.
void Transform(TObjectFilter* chain, TSysBitmap* bitmap, int32_t width, int32_t rows) {
  if (!chain) return;
  Transform(chain->Next.Get(), bitmap, width, rows);
  if (!chain->Disabled) chain->Generate(bitmap, width, rows);
}

void Exec(TObjectFilter* chain, double& value) {
  if (!chain) return;
  Exec(chain->Next.Get(), value);
  if (!chain->Disabled && chain->AppliesToValue) value = chain->ExecInt(value);
}

void ExecFloat(TObjectFilter* chain, float& value) {
  if (!chain) return;
  ExecFloat(chain->Next.Get(), value);
  // Narrows to single after each applied filter, so a long chain can differ slightly from Exec,
  // which stays in double.
  if (!chain->Disabled && chain->AppliesToValue) value = float(chain->ExecInt(value));
}

double ExecGroup(TObjectFilter* chain, int32_t keyFrameIndex, double value) {
  if (!chain) return value;
  value = ExecGroup(chain->Next.Get(), keyFrameIndex, value);
  // ExecGroupInt changes value in place through the reference; the result is handed up to the
  // filter in front.
  if (!chain->Disabled && chain->IsGroupMod) chain->ExecGroupInt(keyFrameIndex, value);
  return value;
}

// Gives the highest type among the enabled filters, or ft_None if there are none. It compares the
// enum values, so their order matters. The walk ends at ft_Cube.
TFilterType GetFilterType(TObjectFilter* chain) {
  TFilterType result = ft_None;
  for (TObjectFilter* f = chain; f; f = f->Next.Get()) {
    if (f->Disabled) continue;
    const TFilterType t = f->GetTypeInt();
    if (t > result) {
      if (result == ft_Value) ORV_ASSERT_FAIL("Error: Value filters can`t be combined");
      result = t;
    }
    if (result == ft_Cube) break;
  }
  return result;
}

// Disabled filters count too. Revisions 2 and 3 give "5"; a chain whose sum is 0 gives an empty
// string.
TByteString GetFilterListRevision(TObjectFilter* chain) {
  int64_t sum = 0;
  for (TObjectFilter* f = chain; f; f = f->Next.Get()) sum += f->Rev;
  return sum < 1 ? TByteString() : Int64ToByteString(sum);
}

// Keeps uid equal to the head's Id directly followed by its Rev, and returns true when uid had to
// change. A nil chain clears uid and reports a change only if there was something to clear.
bool UpdUID(TObjectFilter* chain, TByteString& uid) {
  if (!chain) {
    if (uid.IsEmpty()) return false;
    uid = TByteString();
    return true;
  }
  const int32_t idLen = chain->Id.GetLen();
  const bool startsWithId = uid.GetLen() >= idLen && chain->Id.IsEqualBytes(uid.Bytes(), 0, idLen);
  // The number is parsed from just behind the Id. The default of -1 keeps an unreadable tail from
  // matching a revision of 0 or more.
  if (startsWithId && uid.GetLen() > idLen && uid.ToInt64Def(-1, idLen) == chain->Rev) return false;
  TByteStringBuilder b;
  b.Insert(-1, chain->Id);
  b.InsertInt64(-1, chain->Rev);
  uid = b.Close();
  return true;
}

// Moves each link in turn to the front of the result, so A, B, C becomes C, B, A without creating
// filters.
TRef<TObjectFilter> InvertFiltersList(TRef<TObjectFilter> chain) {
  TRef<TObjectFilter> result;
  while (chain) {
    // Next must be taken out first, because the following line overwrites it.
    TRef<TObjectFilter> next = std::move(chain->Next);
    chain->Next = std::move(result);
    result = std::move(chain);
    chain = std::move(next);
  }
  return result;
}

// Leaves filter standing alone and hands the tail to the caller, who drops it by ignoring the
// result.
TRef<TObjectFilter> CutTail(TObjectFilter* filter) {
  if (!filter) return nullptr;
  return std::move(filter->Next);
}

void FreeFilters(TRef<TObjectFilter>& chain) {
  // Link by link, so a long chain never nests its teardowns.
  while (chain) {
    // Next is moved out before the link is released, so its Dispose finds no tail. A filter still
    // referenced elsewhere loses its Next as well.
    TRef<TObjectFilter> next = std::move(chain->Next);
    chain = std::move(next);
  }
}

// ---------------------------------------------------------------------------------------------
// TObjectFilter

void TObjectFilter::Dispose() {
  // Takes the tail apart in a loop; leaving it to the release of Next would nest one Dispose per
  // link.
  FreeFilters(Next);
  TRefObject::Dispose();
}

// The base versions change nothing, so a kind overrides only the operations it takes part in.
void TObjectFilter::Generate(TSysBitmap*, int32_t, int32_t) {}
double TObjectFilter::ExecInt(double value) {
  return value;
}
void TObjectFilter::ExecGroupInt(int32_t, double&) {}
TFilterType TObjectFilter::GetTypeInt() {
  return ft_Linear;
}
int32_t TObjectFilter::GetParamsCount() {
  return 0;
}
TFilterParamInfoArray TObjectFilter::GetParamsInfo() {
  return {};
}
std::u16string TObjectFilter::GetCaption() {
  return Caption;
}

TIniItem* TObjectFilter::Key(std::u16string_view name) const {
  return FindIdent(Src, name);
}

// The limits apply to whatever the block holds: a Hue of 500 is read as 180.
int32_t TObjectFilter::KeyInt(std::u16string_view name, int32_t def, int32_t lo, int32_t hi) const {
  return MinMax(ToInt(Key(name), def), lo, hi);
}

// A combo stores the value but shows the caption at the same position. A stored value that isn't
// in the list reads as empty.
std::u16string TObjectFilter::GetParam(int32_t i) {
  const TFilterParamInfoArray infos = GetParamsInfo();
  if (i < 0 || i >= int32_t(infos.size())) return {};
  const TFilterParamInfo& p = infos[size_t(i)];
  const std::u16string value = GetValue(Key(p.Name.ToString()));
  if (p.Typ != fpt_Combo) return value;
  for (size_t j = 0; j < p.Values.size(); ++j)
    if (p.Values[j] == value) return j < p.Captions.size() ? p.Captions[j] : std::u16string();
  return {};
}

// Returns 0 when nothing changed and 1 after a change; an override may return other non-zero
// codes.
int32_t TObjectFilter::SetParam(int32_t i, const std::u16string& text) {
  const TFilterParamInfoArray infos = GetParamsInfo();
  if (!Src || i < 0 || i >= int32_t(infos.size())) return 0;
  const TFilterParamInfo& p = infos[size_t(i)];
  std::u16string value = text;
  if (p.Typ == fpt_Combo) {
    // Searches from the end, so of two equal captions the last one decides the value.
    int32_t j = int32_t(p.Captions.size()) - 1;
    while (j >= 0 && p.Captions[size_t(j)] != text) --j;
    if (j < 0 || j >= int32_t(p.Values.size())) return 0;
    value = p.Values[size_t(j)];
  }
  TIniItem* item = Src->GetIdent(p.Name.ToString());
  // Writing the same value again must not raise the revision, or Init_ would run for nothing.
  if (!item || item->GetValue() == value) return 0;
  item->SetValue(value);
  PreformChange();
  return 1;
}

// Rev and $rev have to rise together: UpdateSrc refuses a bound filter whose revision differs from
// the block's.
void TObjectFilter::PreformChange() {
  if (!Src) return;
  ++Rev;
  Src->GetIdent(u"$rev")->SetInt64(Rev);
}

bool TObjectFilter::GetExpanded() {
  return ToInt(Key(u"state"), 1) == 1;
}

// Written without PreformChange, so folding the filter in or out leaves the revision alone.
void TObjectFilter::SetExpanded(bool on) {
  if (Src) Src->GetIdent(u"state")->SetInt(on ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Kinds

bool TLinearGenerator::Init_() {
  const float k = float(ToFloat(Key(u"k"), 1));
  // The offset is stored as a fraction of full scale: 0.1 adds 25.5 levels.
  const float d = float(ToFloat(Key(u"d"), 0) * 255);
  for (int32_t c = 0; c < 3; ++c) {
    K[c] = k;
    D[c] = d;
  }
  return true;
}

void TLinearGenerator::Generate(TSysBitmap* bitmap, int32_t width, int32_t rows) {
  if (!CheckLut(bitmap, width, rows)) return;
  // One 256-entry table per channel reduces the work per pixel to look-ups. Index 0 is blue, 1
  // green, 2 red. With K -1 and D 255, level 10 becomes 245.
  uint8_t table[3][256];
  for (int32_t c = 0; c < 3; ++c)
    for (int32_t v = 0; v < 256; ++v) table[c][v] = ClampByte(std::trunc(double(v * K[c] + D[c])));
  for (int32_t y = 0; y < rows; ++y) {
    TFColorA* p = Row(bitmap, y);
    for (int32_t x = 0; x < width; ++x) {
      p[x].B = table[0][p[x].B];
      p[x].G = table[1][p[x].G];
      p[x].R = table[2][p[x].R];
      p[x].A = 255;
    }
  }
  CopyFirstRow(bitmap, width, rows);
}

bool TLevelsGenerator::Init_() {
  const int32_t m = KeyInt(u"Min", 0, 0, 255);
  const int32_t med = KeyInt(u"Med", 0, -100, 100);
  const int32_t M = KeyInt(u"Max", 255, 0, 255);
  // Equal limits would divide by zero. With scale 1 they act as a threshold: for Min and Max 100,
  // level 100 gives 0 and level 101 gives 255.
  const long double scale = m == M ? 1.0L : 1.0L / (long double)(M - m);
  // Med 0 gives gamma 1, 50 gives 50 / 150 = 0.33 (brighter), -50 gives 150 / 50 = 3 (darker).
  // -100 would divide by zero and takes the upper limit directly; 100 gives 0, which the clamp
  // raises to 0.1.
  float gamma = med == -100 ? 10.0f : float(double(100 - med) / double(med + 100));
  gamma = MinMax(gamma, 0.1f, 10.0f);
  const long double lo = 0, hi = 255;
  for (int32_t c = 0; c < 256; ++c) {
    // Levels below Min count as 0. With Min 50, Max 150 and Med 0, level 100 gives x 0.5, then
    // 127.5, stored as 127.
    const long double x = MinMax(c - m, 0, 255) * scale;
    const long double v = std::trunc(std::pow(x, (long double)gamma) * (hi - lo) + lo);
    // A Max below Min makes x negative and the power NaN: such a channel reads as lo.
    Table[c] = !(v >= lo) ? uint8_t(lo) : uint8_t(v > hi ? hi : v);
  }
  return true;
}

void TLevelsGenerator::Generate(TSysBitmap* bitmap, int32_t width, int32_t rows) {
  if (!CheckLut(bitmap, width, rows)) return;
  for (int32_t y = 0; y < rows; ++y) {
    TFColorA* p = Row(bitmap, y);
    // All three channels share one table. The initialiser's order is blue, green, red, alpha.
    for (int32_t x = 0; x < width; ++x) p[x] = TFColorA{Table[p[x].B], Table[p[x].G], Table[p[x].R], 255};
  }
  CopyFirstRow(bitmap, width, rows);
}

// The position in this array is the index that GetParam and SetParam take, so the order and
// GetParamsCount must change together with it.
TFilterParamInfoArray TLevelsGenerator::GetParamsInfo() {
  static TParamCache cache;
  return Cached(cache, [] {
    return TFilterParamInfoArray{Param(u"Min", nullptr, fpt_Int, 0, 255, 0),
                                 Param(u"Med", nullptr, fpt_Int, -100, 100, 0),
                                 Param(u"Max", nullptr, fpt_Int, 0, 255, 255)};
  });
}
int32_t TLevelsGenerator::GetParamsCount() {
  return 3;
}

bool TBrightContrastGenerator::Init_() {
  const int32_t b = KeyInt(u"bright", 0, -100, 100);
  const int32_t t = KeyInt(u"contrast", 0, -100, 100);
  // The angle stays in double: in single precision pi/4 lies above the true value, its cotangent
  // falls one step below 1, and contrast 0 would darken half the ramp by one level.
  const double a = (100 - t) * std::numbers::pi * 0.0025;
  float k;
  // Contrast 100 makes the angle 0, where the cotangent has no finite value. Contrast 0 gives pi/4
  // and k 1, and contrast 50 gives pi/8 and k of about 2.41.
  if (std::fabs(a) <= 0.001)
    k = 10000;
  else
    k = MinMax(float(1.0 / std::tan(a)), 0.0f, 10000.0f);
  // The second term keeps mid-grey fixed when contrast changes: for b 0 and k 2, d is -127.5, and
  // 127.5 * 2 - 127.5 is 127.5 again. Brightness is scaled by k, so b 20 at k 1 adds 20 levels.
  const float d = float((double(b) / 255 * k + (1 - k) * 0.5) * 255);
  for (int32_t c = 0; c < 3; ++c) {
    K[c] = k;
    D[c] = d;
  }
  return true;
}

TFilterParamInfoArray TBrightContrastGenerator::GetParamsInfo() {
  static TParamCache cache;
  return Cached(cache, [] {
    return TFilterParamInfoArray{Param(u"Bright", u"Brightness", fpt_Int, -100, 100, 0),
                                 Param(u"Contrast", nullptr, fpt_Int, -100, 100, 0)};
  });
}
int32_t TBrightContrastGenerator::GetParamsCount() {
  return 2;
}

bool TInvertColor::Init_() {
  for (int32_t c = 0; c < 3; ++c) {
    K[c] = -1;
    D[c] = 255;
  }
  return true;
}

bool TColorizationGenerator::Init_() {
  Amount = KeyInt(u"Amount", 100, 0, 100) * 0.01;
  const TFColorA color = ByteStrToFColorA(GetData(Key(u"Color")), TFColorA{0, 0, 0, 255});
  Cb = color.B;
  Cg = color.G;
  Cr = color.R;
  return true;
}

// A colour channel of 128 gives t = lum, so 128 in all three turns the pixel grey. The cap comes
// after blending: c 100, t 398 and r 128 give 249.
int32_t TColorizationGenerator::Mix(int32_t c, int32_t C, int32_t lum, int32_t r) const {
  const int32_t t = (C * lum) >> 7;
  return Min(c + (t - c) * r / 256, 255);
}

int32_t TColorMultiply::Mix(int32_t c, int32_t C, int32_t, int32_t r) const {
  const int32_t t = (C * c) >> 8;
  // C is at most 255, so t never exceeds c and this kind can't brighten. The shift rounds a
  // negative step down where division would round towards zero: c 101, t 50 and r 128 give 75, not
  // 76.
  return Min(c + ((r * (t - c)) >> 8), 255);
}

int32_t TDoubleColorMultiply::Mix(int32_t c, int32_t C, int32_t, int32_t r) const {
  // Here t is capped before blending: C 255 and c 200 give 398, cut to 255, and r 128 then yields
  // 227.
  const int32_t t = Min((C * c) >> 7, 255);
  return Min(c + (t - c) * r / 256, 255);
}

void TColorizationGenerator::Generate(TSysBitmap* bitmap, int32_t width, int32_t rows) {
  if (!CheckLut(bitmap, width, rows)) return;
  // The share of the new colour in 256ths: Amount 0.5 gives 128, and 1 gives 256, which replaces
  // the old value fully.
  const int32_t r = int32_t(std::nearbyint(Amount * 256));
  for (int32_t y = 0; y < rows; ++y) {
    TFColorA* p = Row(bitmap, y);
    for (int32_t x = 0; x < width; ++x) {
      // Taken before the channels are overwritten, as all three mixes need the brightness of the
      // original pixel.
      const int32_t lum = (p[x].R * 13933 + p[x].G * 46871 + p[x].B * 7471) >> 16;
      p[x].B = uint8_t(Max(Mix(p[x].B, Cb, lum, r), 0));
      p[x].G = uint8_t(Max(Mix(p[x].G, Cg, lum, r), 0));
      p[x].R = uint8_t(Max(Mix(p[x].R, Cr, lum, r), 0));
      p[x].A = 255;
    }
  }
}

TFilterType TColorizationGenerator::GetTypeInt() {
  // GetFilterType skips disabled filters, so the first branch matters only to a direct caller, who
  // gets the type of the rest of the chain.
  return Disabled ? GetFilterType(Next.Get()) : ft_Cube;
}

TFilterParamInfoArray TColorizationGenerator::GetParamsInfo() {
  static TParamCache cache;
  return Cached(cache, [] {
    return TFilterParamInfoArray{Param(u"Color", nullptr, fpt_Color, 0, 0, 0),
                                 Param(u"Amount", nullptr, fpt_Int, 0, 100, 100)};
  });
}
int32_t TColorizationGenerator::GetParamsCount() {
  return 2;
}

std::u16string TColorizationGenerator::GetCaption() {
  const std::u16string preset = GetValue(Key(u"Preset"));
  if (preset.empty()) return Caption;
  return Caption + u": " + Lang(u"ColorCorrect", preset, preset);
}

int32_t TColorizationGenerator::SetParam(int32_t i, const std::u16string& text) {
  if (TObjectFilter::SetParam(i, text) == 0) return 0;
  // A value set by hand no longer matches the preset, so its name is removed and GetCaption stops
  // showing it. The base call comes first so that an unchanged value keeps the preset.
  Delete(Src, Key(u"Preset") ? Key(u"Preset")->Index() : -1);
  return 2;
}

int32_t TColorizationGenerator::GetPresetCount() {
  return int32_t(std::size(ColorPresets));
}

std::u16string TColorizationGenerator::GetPresetCaption(int32_t i) {
  if (i < 0 || i >= GetPresetCount()) return {};
  return Lang(u"ColorCorrect", ColorPresets[i].Name, ColorPresets[i].Name);
}

// Writes Color directly, because SetParam would remove the Preset key. One PreformChange covers
// both writes, and it runs even if the same preset is applied again.
bool TColorizationGenerator::ApplyPreset(int32_t i) {
  if (!Src || i < 0 || i >= GetPresetCount()) return false;
  if (ColorPresets[i].Value) Src->GetIdent(u"Color")->Data = TByteString(ColorPresets[i].Value);
  Src->GetIdent(u"Preset")->SetValue(ColorPresets[i].Name);
  PreformChange();
  return true;
}

bool THSLGenerator::Init_() {
  const int32_t h = KeyInt(u"Hue", 0, -180, 180);
  const int32_t s = KeyInt(u"Saturation", 0, -100, 100);
  const int32_t l = KeyInt(u"Lightness", 0, -100, 100);
  // Hue is counted in 256 steps per turn: 90 degrees become 64, and -180 become -128. The other
  // two map 100 to 256.
  HueShift = int32_t(std::nearbyint(h / 360.0 * 256));
  SatShift = int32_t(std::nearbyint(s * 2.56));
  LightShift = int32_t(std::nearbyint(l * 2.56));
  return true;
}

void THSLGenerator::Generate(TSysBitmap* bitmap, int32_t width, int32_t rows) {
  if (!CheckLut(bitmap, width, rows)) return;
  // Saturation 0 gives factor 1, 50 (SatShift 128) about 2.07, and -100 gives a = -1 and factor 0,
  // which is grey. SatShift is never below -256, so the base a + 1 can't turn negative.
  double a = std::pow(std::abs(SatShift) / 256.0, 1.5);
  if (SatShift < 0) a = -a;
  const float factor = float(std::pow(a + 1, 2.4));
  for (int32_t y = 0; y < rows; ++y) {
    TFColorA* p = Row(bitmap, y);
    for (int32_t x = 0; x < width; ++x) {
      // The three variables are converted in place: they enter as red, green and blue, hold hue,
      // saturation and lightness in between, and are red, green and blue again after HSLToRGBInt.
      int32_t h = p[x].R, s = p[x].G, l = p[x].B;
      RGBToHSLInt(h, s, l);
      h += HueShift;
      // Hue wraps round instead of being clamped. The shift is at most 128 either way, so one
      // correction is enough: 200 + 128 = 328 becomes 72.
      if (h < 0) h += 256;
      if (h > 255) h -= 256;
      s = MinMax(int32_t(std::nearbyint(s * double(factor))), 0, 255);
      l = MinMax(l + LightShift, 0, 255);
      HSLToRGBInt(h, s, l);
      p[x] = TFColorA{uint8_t(l), uint8_t(s), uint8_t(h), 255};
    }
  }
}

TFilterType THSLGenerator::GetTypeInt() {
  return Disabled ? GetFilterType(Next.Get()) : ft_Cube;
}

TFilterParamInfoArray THSLGenerator::GetParamsInfo() {
  static TParamCache cache;
  return Cached(cache, [] {
    return TFilterParamInfoArray{Param(u"Hue", nullptr, fpt_Int, -180, 180, 0),
                                 Param(u"Saturation", nullptr, fpt_Int, -100, 100, 0),
                                 Param(u"Lightness", nullptr, fpt_Int, -100, 100, 0)};
  });
}
int32_t THSLGenerator::GetParamsCount() {
  return 3;
}

}  // namespace orv
