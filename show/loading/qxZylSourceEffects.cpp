// The transition parameters of the show source: every slide's incoming transition as a record for
// the drawing side, the pool that "default" and "defowntime" draw from, and the random pick that
// narrows a pool entry to one variant.
//
// The option texts ("action", "direction") come from the show file and may be shorter than the
// family reads: a character past the end counts as off, so nothing outside a text is read.

#include <algorithm>
#include <numeric>

#include "foundation/RtlRandom.h"
#include "show/loading/ZylConversionUtils2.h"
#include "show/loading/qxZylSource2.h"

namespace orv {

namespace {

// Character I of an option text is "1"; past the end it is off.
bool On(std::u16string_view text, size_t i) {
  return i < text.size() && text[i] == u'1';
}

int32_t CountOn(const std::vector<bool>& flags, size_t first, size_t last) {
  int32_t count = 0;
  for (size_t i = first; i < last && i < flags.size(); ++i)
    if (flags[i]) ++count;
  return count;
}

double NumberOf(std::u16string_view text, double def) {
  return StringToByteString(text).ToFloatDef(def);
}

int32_t IntOf(TEffectProp* prop, std::u16string_view key, int32_t def) {
  return StringToByteString(prop->GetPropValue(key)).ToIntDef(def);
}

float FloatOf(TEffectProp* prop, std::u16string_view key, double def) {
  return float(NumberOf(prop->GetPropValue(key), def));
}

bool SwitchOf(TEffectProp* prop, std::u16string_view key) {
  return Str2Bool_(prop->GetPropValue(key));
}

// "checked" is read as the prop's own typed item, on unless it says "0".
bool CheckedOf(TEffectProp* prop) {
  TIniItem* item = prop->FindPropIdent(u"checked", false);
  return item ? item->ToBool(true) : true;
}

double SmoothLineOf(TEffectProp* prop, double def) {
  TIniItem* item = prop->FindPropIdent(u"smoothline", false);
  return item ? item->ToFloat(def) : def;
}

// A record that allows no variant is a hard cut.
TRef<TZylEffect> Offered(TRef<TZylEffect> effect) {
  if (effect->VariantCount < 1) return nullptr;
  return effect;
}

// N mod count for a positive count, never negative.
int32_t Modulo(int32_t n, int32_t count) {
  const int32_t m = n % count;
  return m < 0 ? m + count : m;
}

void ShuffleOrder(std::vector<int32_t>& order) {
  Randomize();
  const int32_t count = int32_t(order.size());
  for (int32_t i = 0; i + 1 < count; ++i) {
    const int32_t j = Random(count - i);
    if (j != i) std::swap(order[size_t(i)], order[size_t(j)]);
  }
}

TRef<TZylEffect> CloneEffect(TZylEffect* source) {
  TRef<TZylEffect> copy = New<TZylEffect>(source->Kind);
  copy->IntParams = source->IntParams;
  copy->FloatParams = source->FloatParams;
  copy->Flags = source->Flags;
  copy->SetSmooth(source->Smooth);
  copy->Section = source->Section;
  return copy;
}

int32_t RandomSeed24() {
  return Random(4096) * 4096 + Random(4096);
}

TRef<TZylEffect> ReadDissolve(TEffectProp* prop) {
  TRef<TZylEffect> r = New<TZylEffect>(KindDissolve);
  r->Flags = {CheckedOf(prop)};
  r->VariantCount = r->Flags[0] ? 1 : 0;
  return Offered(r);
}

// Two action characters, then Count direction characters.
void ReadActionsAndDirections(TEffectProp* prop, TZylEffect* r, size_t directions) {
  const std::u16string action = prop->GetPropValue(u"action");
  const std::u16string direction = prop->GetPropValue(u"direction");
  r->Flags.assign(2 + directions, false);
  r->Flags[0] = On(action, 0);
  r->Flags[1] = On(action, 1);
  for (size_t d = 0; d < directions; ++d) r->Flags[2 + d] = On(direction, d);
  r->VariantCount = CountOn(r->Flags, 0, 2) * CountOn(r->Flags, 2, 2 + directions);
}

TRef<TZylEffect> ReadHourhand(TEffectProp* prop) {
  TRef<TZylEffect> r = New<TZylEffect>(KindHourhand);
  ReadActionsAndDirections(prop, r.Get(), 9);
  r->FloatParams = {FloatOf(prop, u"offset", 0)};
  r->SetSmooth(SmoothLineOf(prop, 0.35));
  return Offered(r);
}

TRef<TZylEffect> ReadShapes(TEffectProp* prop) {
  TRef<TZylEffect> r = New<TZylEffect>(KindShapes);
  ReadActionsAndDirections(prop, r.Get(), 3);
  r->IntParams = {IntOf(prop, u"centerx", 50), IntOf(prop, u"centery", 50)};
  r->SetSmooth(SmoothLineOf(prop, 0));
  return Offered(r);
}

TRef<TZylEffect> ReadGates(TEffectProp* prop, int32_t kind) {
  TRef<TZylEffect> r = New<TZylEffect>(kind);
  const std::u16string direction = prop->GetPropValue(u"direction");
  r->Flags.assign(8, false);
  for (size_t d = 0; d < 8; ++d) r->Flags[d] = On(direction, d);
  r->VariantCount = CountOn(r->Flags, 0, 8);
  r->SetSmooth(SmoothLineOf(prop, 0));
  return Offered(r);
}

TRef<TZylEffect> ReadMosaic(TEffectProp* prop) {
  TRef<TZylEffect> r = New<TZylEffect>(KindMosaic);
  r->Flags = {CheckedOf(prop)};
  r->IntParams = {IntOf(prop, u"cols", 1), IntOf(prop, u"rows", 1), IntOf(prop, u"appearence", 0)};
  r->VariantCount = r->Flags[0] ? 1 : 0;
  return Offered(r);
}

// The four directions in the order the drawing side expects: character 1, 0, 2, 3.
void ReadFourDirections(TEffectProp* prop, TZylEffect* r) {
  const std::u16string direction = prop->GetPropValue(u"direction");
  r->Flags = {On(direction, 1), On(direction, 0), On(direction, 2), On(direction, 3)};
  r->VariantCount = CountOn(r->Flags, 0, 4);
}

TRef<TZylEffect> ReadPush(TEffectProp* prop, int32_t kind) {
  TRef<TZylEffect> r = New<TZylEffect>(kind);
  ReadFourDirections(prop, r.Get());
  return Offered(r);
}

TRef<TZylEffect> ReadCurling(TEffectProp* prop) {
  TRef<TZylEffect> r = New<TZylEffect>(KindCurling);
  const std::u16string action = prop->GetPropValue(u"action");
  // The directions are stored last to first.
  const TByteString direction = StringToByteString(prop->GetPropValue(u"direction"));
  r->Flags.assign(12, false);
  r->Flags[0] = On(action, 0);
  r->Flags[1] = On(action, 1);
  for (int32_t d = 0; d < 8; ++d) {
    const int32_t position = 7 - d;
    r->Flags[size_t(2 + d)] = position < direction.GetLen() && direction.Bytes()[size_t(position)] == '1';
  }
  r->Flags[10] = SwitchOf(prop, u"usecolor");
  r->Flags[11] = SwitchOf(prop, u"usevolume");
  const std::u16string colorText = prop->GetPropValue(u"color");
  TRef<TIniItem> colorItem = New<TIniItem>(TByteString(), StringToByteString(colorText));
  r->IntParams = {IntOf(prop, u"pipe", 1), FColorToInt(ReadRGB(colorItem.Get(), TFColor{0, 0, 0}))};
  r->FloatParams = {FloatOf(prop, u"radius", 0), FloatOf(prop, u"3dvolume", 0.125)};
  r->VariantCount = CountOn(r->Flags, 0, 2) * CountOn(r->Flags, 2, 10);
  return Offered(r);
}

TRef<TZylEffect> ReadFlip(TEffectProp* prop) {
  TRef<TZylEffect> r = New<TZylEffect>(KindFlip);
  ReadFourDirections(prop, r.Get());
  r->Flags.push_back(SwitchOf(prop, u"spin_center"));
  r->Flags.push_back(SwitchOf(prop, u"nonlinear_speed"));
  r->FloatParams = {FloatOf(prop, u"3dvolume", 0.5)};
  return Offered(r);
}

TRef<TZylEffect> ReadSwap(TEffectProp* prop) {
  TRef<TZylEffect> r = New<TZylEffect>(KindSwap);
  ReadFourDirections(prop, r.Get());
  r->FloatParams = {FloatOf(prop, u"depth", 4), FloatOf(prop, u"distance", 1), FloatOf(prop, u"angle", 60)};
  return Offered(r);
}

TRef<TZylEffect> LibraryRecord(TRef<TIniSection> section) {
  TRef<TZylEffect> r = New<TZylEffect>(KindLibrary);
  r->Flags = {true};
  r->VariantCount = 1;
  if (section) r->Section = TRef<TIniList>(section.Get());
  return r;
}

// The first allowed section of a library transition; -1 when none is allowed.
int32_t FirstAllowedSection(TEffectProp* prop) {
  const int32_t sections = std::min(prop->GetSectionsCount(), MaxLibrarySections);
  for (int32_t j = 0; j < sections; ++j)
    if (prop->IsBitsetChecked(j)) return j;
  return -1;
}

// A transition the families do not name: its first allowed section, if any, describes it.
TRef<TZylEffect> ReadLibrary(TEffectProp* prop) {
  const int32_t j = FirstAllowedSection(prop);
  return LibraryRecord(j >= 0 ? prop->GetEffectSection(j) : nullptr);
}

constexpr std::u16string_view FamilyWords[] = {u"default", u"defowntime", u"dissolve", u"quick",  u"hourhand",
                                               u"shapes",  u"gates",      u"page",     u"mosaic", u"push",
                                               u"slide",   u"curling",    u"flip",     u"swap"};

// The position of a transition identifier among the family words; -1 for a library transition.
std::ptrdiff_t FamilyOf(std::u16string_view id) {
  const auto word = std::find(std::begin(FamilyWords), std::end(FamilyWords), id);
  return word == std::end(FamilyWords) ? -1 : word - std::begin(FamilyWords);
}

// Leaves the flags of one variant on. Families with actions and directions pick one action and one
// direction; the row of an action that was off keeps every direction that was on.
void NarrowToVariant(TZylEffect* r, int32_t v) {
  std::vector<bool>& flags = r->Flags;
  int32_t k = 0;
  const auto pick = [&](size_t i) {
    if (!flags[i]) return;
    flags[i] = v == k;
    ++k;
  };
  size_t length = 0;
  switch (r->Kind) {
    case KindHourhand:
      length = 11;
      break;
    case KindShapes:
      length = 5;
      break;
    case KindCurling:
      length = 10;
      break;
    case KindFlip:
      for (size_t i = 0; i < 4 && i < flags.size(); ++i) pick(i);
      return;
    default:
      for (size_t i = 0; i < flags.size(); ++i) pick(i);
      return;
  }
  if (flags.size() < length) return;
  const std::vector<bool> directions(flags.begin() + 2, flags.begin() + std::ptrdiff_t(length));
  std::vector<bool> rows[2] = {directions, directions};
  for (size_t a = 0; a < 2; ++a) {
    if (!flags[a]) continue;
    flags[a] = false;
    for (size_t d = 0; d < directions.size(); ++d) {
      if (!directions[d]) continue;
      rows[a][d] = v == k;
      flags[a] = flags[a] || v == k;
      ++k;
    }
  }
  for (size_t d = 0; d < directions.size(); ++d) flags[2 + d] = rows[0][d] || rows[1][d];
}

}  // namespace

TRef<TZylEffect> TZylSource::ReadEffect(TEffectProp* prop, int32_t n) {
  if (!prop) return nullptr;
  switch (GetStdEffectNum(prop)) {
    case 0:
    case 1:
      return n >= 0 ? GetRandomEffNum(n) : nullptr;
    case 2:
      return ReadDissolve(prop);
    case 3:
      return nullptr;
    case 4:
      return ReadHourhand(prop);
    case 5:
      return ReadShapes(prop);
    case 6:
      return ReadGates(prop, KindGates);
    case 7:
      return ReadGates(prop, KindPage);
    case 8:
      return ReadMosaic(prop);
    case 9:
      return ReadPush(prop, KindPush);
    case 10:
      return ReadPush(prop, KindSlide);
    case 11:
      return ReadCurling(prop);
    case 12:
      return ReadFlip(prop);
    case 13:
      return ReadSwap(prop);
    default:
      return ReadLibrary(prop);
  }
}

void TZylSource::ReadGlobalEff() {
  RandomEffects.clear();
  DefaultEffectTime = NumberOf(EffectManager->GetEffectTime(), 0);
  const int32_t count = EffectManager->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    TEffectProp* effect = EffectManager->GetEffect(i);
    if (!effect || effect->GetChecked() == cbs_Unchecked) continue;
    if (GetEffType(effect).CompareStringFoldCase(u"custom") != 0) {
      if (TRef<TZylEffect> r = ReadEffect(effect, -1)) RandomEffects.push_back(std::move(r));
      continue;
    }
    const int32_t sections = std::min(effect->GetSectionsCount(), MaxLibrarySections);
    for (int32_t j = 0; j < sections; ++j)
      if (effect->IsBitsetChecked(j) && effect->GetSectionRef(j))
        RandomEffects.push_back(LibraryRecord(effect->GetEffectSection(j)));
  }
  RandomOrder.resize(RandomEffects.size());
  std::iota(RandomOrder.begin(), RandomOrder.end(), 0);
  ShuffleOrder(RandomOrder);
}

void TZylSource::PrepareLibrarySections() {
  for (int32_t k = 0; k < SlidesCount; ++k) {
    TEffectProp* e = EffectManager->GetSlideEffect(0, k);
    if (!e || FamilyOf(GetEffID(e)) >= 0) continue;
    const int32_t j = FirstAllowedSection(e);
    if (j >= 0) e->GetResource(j, true);
  }
}

TRef<TZylEffect> TZylSource::GetRandomEffNum(int32_t n) {
  const int32_t count = int32_t(RandomEffects.size());
  if (count == 0) return nullptr;
  int32_t p = 0;
  if (FixedRandom) {
    p = Modulo(n, count);
  } else {
    p = Modulo(RandomCounter, count);
    RandomCounter = int32_t(uint32_t(RandomCounter) + 1);
    if (p == 0) ShuffleOrder(RandomOrder);
  }
  TZylEffect* entry = RandomEffects[size_t(RandomOrder[size_t(p)])].Get();
  const int32_t variants = entry->VariantCount;
  ORV_ASSERT(variants >= 1, "");
  if (variants < 1) return nullptr;

  int32_t v = 0;
  int32_t wanted = 0;  // 1: odd
  if (FixedRandom) {
    v = Modulo(n, variants);
    wanted = (n & 1) ^ (RandomParity ? 1 : 0);
  } else {
    v = Random(variants);
    wanted = RandomParity ? 0 : 1;
    RandomParity = !RandomParity;
  }
  if ((v & 1) != wanted) {
    ++v;
    if (v == variants) v = 0;
  }

  TRef<TZylEffect> result = CloneEffect(entry);
  NarrowToVariant(result.Get(), v);
  return result;
}

TRef<TZylEffect> TZylSource::GetEffParams(int32_t n, double& time, float& smooth) {
  if (n >= SlidesCount) {
    if (SlidesCount < 1) {
      ORV_ASSERT_FAIL("");
      return nullptr;
    }
    n %= SlidesCount;
  }
  TEffectProp* e = n >= 0 ? EffectManager->GetSlideEffect(0, n) : nullptr;
  if (!e) {
    // No slide section: nothing describes a transition, so the slide cuts in.
    time = 0;
    smooth = 0;
    return nullptr;
  }
  // The length is the one the slide table was timed with (the slide's own time, the show-wide time
  // for "default"), not a time inherited from the effect the slide refers to: the table decides
  // when the transition starts and ends, so the drawing must last exactly as long.
  time = e->GetTime();
  smooth = float(NumberOf(e->GetPropValue(u"smoothline"), 0));

  TRef<TZylEffect> result;
  switch (FamilyOf(GetEffID(e))) {
    case 0:
      result = GetRandomEffNum(n);
      smooth = result ? float(result->Smooth) : 0;
      break;
    case 1:
      result = GetRandomEffNum(n);
      smooth = result ? float(result->Smooth) : 0;
      break;
    case 2:
      result = ReadDissolve(e);
      break;
    case 3:
      break;
    case 4:
      result = ReadHourhand(e);
      break;
    case 5:
      result = ReadShapes(e);
      break;
    case 6:
      result = ReadGates(e, KindGates);
      break;
    case 7:
      result = ReadGates(e, KindPage);
      break;
    case 8:
      result = ReadMosaic(e);
      break;
    case 9:
      result = ReadPush(e, KindPush);
      break;
    case 10:
      result = ReadPush(e, KindSlide);
      break;
    case 11:
      result = ReadCurling(e);
      break;
    case 12:
      result = ReadFlip(e);
      break;
    case 13:
      result = ReadSwap(e);
      break;
    default:
      result = ReadLibrary(e);
      break;
  }

  if (!result) {
    time = 0;
    return nullptr;
  }
  if (result->Kind == KindMosaic) {
    if (result->IntParams.size() < 4) result->IntParams.resize(4);
    result->IntParams[3] = FixedRandom ? n : RandomSeed24();
  }
  if (time == 0) return nullptr;
  return result;
}

}  // namespace orv
