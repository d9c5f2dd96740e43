/*
 * Spreads the in and out effects of a text over its glyphs and places the glyphs for a given time.
 * ReadEffectParams builds a chain of setters for each effect: the line, word and glyph rules that
 * are enabled, in that order, and last the transformer. Each rule divides the glyph range and time
 * span it receives among smaller units. AddItem records the glyphs, Finish or SetTimeRange sends
 * the effect's time span through the chain, and SetTime then fills Params. The setters capture
 * plain pointers, so rules and transformer must outlive them.
 */
#include "text/qxTextTransformer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "imaging/qxImage.h"

namespace orv {

// Glyphs enter one after another during the first 30 percent of the time. The ".eq" of the out
// effect borrows the style and rules of the in effect and mirrors the movement.
const char* const DEFTEXTANIMATION =
    "{mod:3,in:{ord:1,effstl:\"Linear_Dissolve\",dur:30,glstl:\"Fade\",gl:{g1:{dir:0,time:100}}},out:{"
    "effstl:\".eq\",dur:30}}";

namespace {

// Keeps a step's length above zero. A group with time 0 then switches its glyphs almost at once,
// whereas an empty range would count as no effect.
constexpr double MinAniTime = 1e-6;
// NaN equals nothing, itself included, so the comparison with CurTime in SetTime cannot skip the
// next update.
constexpr double NoTime = std::numeric_limits<double>::quiet_NaN();

TJSONItem* Key(TJSONItem* item, const char* key) {
  return TJSONItem::FindID(item, TByteString(key));
}

std::u16string Decimal(int32_t n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// The range limited to the glyphs 0 .. count - 1.
TRange ClampGlyphs(TRange r, int32_t count) {
  TRange all{0, count};
  r.Intersect(all);
  return r;
}

TRange Intersected(TRange a, const TRange& b) {
  a.Intersect(b);
  return a;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Time ranges and groups

TTimeRange TTimeRange::GetSubRange(int32_t i, int32_t n) const {
  if (n < 1) return *this;
  // Equal parts that adjoin: part 1 of 4 of the span 0 .. 1 is 0.25 .. 0.5.
  const double part = Len() / n;
  return TTimeRange{Start + i * part, Start + (i + 1) * part};
}

TTimeRange TTimeRange::GetSubRangeEx(int32_t i, int32_t n, double l) const {
  if (n < 2) return *this;
  // Spaces n windows of length l so that the first begins at Start and the last ends at Stop. For
  // 0 .. 1 with n = 3 and l = 0.5 they begin at 0, 0.25 and 0.5 and overlap. With a single window
  // the whole range is returned above, which also avoids dividing by zero.
  const double start = Start + i * (Len() - l) / (n - 1);
  return TTimeRange{start, start + l};
}

std::u16string TTimeRange::ToString() const {
  auto fixed2 = [](double x) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 2);
    return std::u16string(buf, res.ptr);
  };
  return fixed2(Start) + u":" + fixed2(Stop);
}

void TTimeRangeEx::Init(double a, double b) {
  Start = a;
  Stop = b;
  // An InvLen of 0 marks an empty or reversed range, and the glyph code tests it to see whether an
  // effect applies.
  InvLen = a < b ? 1 / (b - a) : 0;
}

bool TTimeRangeEx::SetPropTime(double t, double& phase) const {
  // Outside the range the phase is exactly 0 or 1, so it stops changing there and SetGlyphTime can
  // skip the glyph.
  const double p = t <= Start ? 0 : t >= Stop ? 1 : (t - Start) * InvLen;
  const bool changed = p != phase;
  phase = p;
  return changed;
}

// Counts the distinct steps for n units. The two centre directions move units in pairs, so both 5
// and 6 units take 3 steps; the default case moves them all in one.
int32_t TAnimateOrderParams::GetRangeSize(int32_t n) const {
  switch (Dir) {
    case ad_First2Last:
    case ad_Last2First:
      return n;
    case ad_Center2Sides:
    case ad_Sides2Cener:
      return (n + 1) / 2;
    default:
      return std::min(n, 1);
  }
}

double TAnimateOrderParams::GetAniTime(double total, int32_t steps) const {
  if (steps <= 0) return MinAniTime;
  // Time is measured in step widths. With 10 steps, Time 1 gives each step a tenth of the total,
  // so steps follow one another; Time 3 gives three tenths, so they overlap. The result is never
  // longer than the total.
  const double d = double(Time) / steps;
  const double duration = d > 1 ? total : d * total;
  return std::max(duration, MinAniTime);
}

int32_t TAnimateOrderParams::Num2Index(int32_t i, int32_t n) const {
  switch (Dir) {
    case ad_First2Last:
      return i;
    case ad_Last2First:
      return n - i - 1;
    case ad_Center2Sides:
    case ad_Sides2Cener: {
      // f is the distance from the middle. Five units give 2, 1, 0, 1, 2 and four give 1, 0, 0, 1;
      // for the opposite direction the steps are counted from the outside, so five units give 0,
      // 1, 2, 1, 0.
      const int32_t h = n / 2;
      int32_t f;
      if (n % 2 != 0)
        f = std::abs(i - h);
      else
        f = i - h < 0 ? -(i - h) - 1 : i - h;
      return Dir == ad_Center2Sides ? f : (n + 1) / 2 - f - 1;
    }
    default:
      return 0;
  }
}

void TGlyphRangeList::NeedRange(int32_t i) {
  if (i < 0) {
    ORV_ASSERT_FAIL("");
    return;
  }
  // Numbers that are skipped get an empty range, so a line or word without glyphs is passed over
  // by the rules.
  if (size_t(i) >= Items.size()) Items.resize(std::max<size_t>(4, size_t(i) * 2), TRange{0, 0});
  if (i >= Count) Count = i + 1;
}

TRange TGlyphRangeList::Get(int32_t i) const {
  return i >= 0 && i < Count ? Items[size_t(i)] : TRange{0, 0};
}

void TGlyphRangeList::Free() {
  Items.clear();
  Count = 0;
}

// ---------------------------------------------------------------------------------------------
// TGlyphTransform

void TGlyphTransform::SetLineNum(int32_t lineNum) {
  // Numbering continues from the previous glyph if it is on the same line, and the glyphs after
  // this one are renumbered to match. The transformer's Lines ranges are kept by AddItem, not
  // here.
  LineNum = lineNum;
  const TGlyphTransform* prev = Prev(this);
  IndexInLine = prev && prev->LineNum == lineNum ? prev->IndexInLine + 1 : 0;
  int32_t n = IndexInLine;
  for (TGlyphTransform* g = Next(this); g && g->LineNum == lineNum; g = Next(g)) g->IndexInLine = ++n;
}

void TGlyphTransform::SetGlyphTimeRange(int32_t effect, double start, double stop) {
  if (effect < 0 || effect > 1) {
    ORV_ASSERT_FAIL("");
    return;
  }
  TTimeRangeEx& r = Ranges[size_t(effect)];
  r.Init(start, stop);
  // A phase of -1 lies outside 0 .. 1, so the first SetPropTime always reports a change. Without a
  // range the phase is fixed at 1 for the in effect, already finished, and 0 for the out effect,
  // not yet begun.
  Phases[size_t(effect)] = r.InvLen > 0 ? -1.0 : double(1 - effect);
  // The glyph stays hidden until SetGlyphTime places it.
  if (Owner) TGlyphAnimator::SetDefParams(Owner->Params[size_t(Index)], Pos, 0);
}

TGlyphAnimator* TGlyphTransform::FindAnimator(int32_t effect) {
  // The pointer is borrowed from Effects and remembered, so the effects must not be read anew once
  // a glyph has looked one up. An out effect without an animator uses the one of the in effect.
  TGlyphAnimator*& a = Animators[size_t(effect)];
  if (!a && Owner) {
    a = Owner->Effects[size_t(effect)].Animator.Get();
    if (!a && effect == 1) a = Owner->Effects[0].Animator.Get();
  }
  return a;
}

void TGlyphTransform::SetGlyphTime(double t) {
  if (!Owner) return;
  bool changed = false;
  for (size_t i = 0; i < 2; ++i)
    if (Ranges[i].InvLen > 0 && Ranges[i].SetPropTime(t, Phases[i])) changed = true;
  // Params still holds the result for these phases, so a glyph that is waiting or has finished
  // costs nothing more.
  if (!changed) return;
  const double in = Phases[0], out = Phases[1];
  int32_t effect = 0;
  double value = 0;
  // The out effect runs its animator backwards, and whichever effect leaves the glyph less visible
  // wins. With in at 1 and out at 0.25 the out animator gets 0.75; with in at 1 and out at 0 the
  // value is 1 and the glyph is at rest.
  if (in > 0 && out < 1) {
    if (in > 1 - out) {
      effect = 1;
      value = 1 - out;
    } else {
      value = in;
    }
  }
  TGlyphDrawParams& params = Owner->Params[size_t(Index)];
  if (value <= 0) {
    TGlyphAnimator::SetDefParams(params, Pos, 0);
  } else if (value >= 1) {
    TGlyphAnimator::SetDefParams(params, Pos, 1);
  } else if (TGlyphAnimator* a = FindAnimator(effect)) {
    // Glyphs share the animator, and its state lasts only until the next glyph sets a time, so the
    // parameters are fetched right away.
    a->SetTime(value);
    a->GetGlyphParams(params, Pos, Size);
  } else {
    TGlyphAnimator::SetDefParams(params, Pos, float(value));
  }
}

float TGlyphTransform::GetOpacity(const TGlyphTransform* glyph) {
  return glyph && glyph->Owner ? glyph->Owner->Params[size_t(glyph->Index)].Opacity : 0;
}

TGlyphDrawParams TGlyphTransform::GetParams(const TGlyphTransform* glyph) {
  TGlyphDrawParams p;
  if (glyph && glyph->Owner) return glyph->Owner->Params[size_t(glyph->Index)];
  // A glyph without a transformer is given at rest and fully opaque here, although GetOpacity
  // returns 0 for it.
  TGlyphAnimator::SetDefParams(p, glyph ? glyph->Pos : TPoint{0, 0}, 1);
  return p;
}

TGlyphTransform* TGlyphTransform::Prev(const TGlyphTransform* glyph) {
  return glyph && glyph->Owner ? glyph->Owner->GetItem(glyph->Index - 1) : nullptr;
}

TGlyphTransform* TGlyphTransform::Next(const TGlyphTransform* glyph) {
  return glyph && glyph->Owner ? glyph->Owner->GetItem(glyph->Index + 1) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// TEffectParams

void TEffectParams::Clear() {
  Index = 0;
  StyleIndex = -1;
  Reverse = false;
  Duration = 0;
  Rules = nullptr;
  // The setter captures the outermost rule as a plain pointer, so it must not be kept once Rules
  // is released.
  Setter = nullptr;
  Animator = nullptr;
}

TRef<TJSONItem> TEffectParams::GetJSON() const {
  TRef<TJSONItem> root = JSONObject();
  // Duration is a fraction of the transformer's time span; the JSON holds percent.
  root->SetValue(u"dur", JSONFloat(Duration * 100, 8));
  const bool builtIn = StyleIndex >= 0 && StyleIndex < BuildInGlyphStyleCount;
  // A style that is not built in gets an empty name, and its animator is written out in full under
  // "ga" below.
  root->SetValue(u"glstl", JSONString(builtIn ? BUILDINGLYPHSTYLES[size_t(StyleIndex)] : u""));
  if (Index == 1 && Reverse) root->SetValue(u"glrev", JSONInt(1));
  int32_t ord = 0;
  for (TAnimateRule* r = Rules.Get(); r; r = r->Next.Get()) ord |= GetRangeMask(r->RangeType);
  root->SetValue(u"ord", JSONInt(ord));
  for (TAnimateRule* r = Rules.Get(); r; r = r->Next.Get())
    root->SetValue(RangeType2JSONPath(r->RangeType), r->GetJSON());
  if (StyleIndex == -1 && Animator) root->SetValue(u"ga", TGlyphAnimator::GetJSON(Animator.Get()));
  return root;
}

// ---------------------------------------------------------------------------------------------
// TAnimateRule

TAnimateRule::TAnimateRule(TTextTransformer* owner, bool fromIn, bool revOrder, TRangeType rangeType,
                           TJSONItem* json)
    : Owner(owner), RangeType(rangeType), SplitType(rangeType) {
  ORV_ASSERT(owner, "");
  TJSONItem* effect = Key(json, fromIn ? "in" : "out");
  const int32_t ord = TJSONItem::ToInt(Key(effect, "ord"), 0);
  // Each range type has its own bit in "ord"; a value above 7 switches off the rules of all types.
  // A disabled rule returns before making groups, and ReadEffectParams drops it.
  Enabled = ord <= 7 && ((ord >> int32_t(rangeType)) & 1) != 0;
  if (!Enabled) return;
  JSON = TJSONItem::GetObject(effect, RangeType2JSONPath(rangeType));
  // Below 1 there is nothing to divide the units among, and every group is an object in the
  // description, so the count is held to what a text can use.
  GroupCount = std::clamp(TJSONItem::ToInt(Key(JSON, "gcnt"), 1), 1, MaxAnimateGroups);
  if (GroupCount >= 2) {
    int32_t split = TJSONItem::ToInt(Key(JSON, "split"), 0) & 0xFF;
    if (split > rt_Line) split = rangeType;  // no range type: the rule's own
    // Groups can only be dealt out to units at least as large as the rule's own, so a smaller
    // split type is raised to it.
    SplitType = TRangeType(std::max<int32_t>(split, rangeType));
  }
  Groups.resize(size_t(GroupCount));
  for (int32_t k = 1; k <= GroupCount; ++k) {
    TJSONItem* g = TJSONItem::GetObject(JSON, u"g" + Decimal(k));
    int32_t dir = TJSONItem::ToInt(Key(g, "dir"), 0);
    if (dir < 0 || dir > as_AllInOne) dir = as_AllInOne;
    if (revOrder) {
      // Indexed by the direction that was read: the entries swap first-to-last with last-to-first
      // and the two centre directions, while all-in-one stays.
      static constexpr TAnimateDir turned[] = {ad_Last2First, ad_First2Last, ad_Sides2Cener, ad_Center2Sides,
                                               as_AllInOne};
      dir = turned[dir];
    }
    TAnimateOrderParams& group = Groups[size_t(k - 1)];
    group.Dir = TAnimateDir(dir);
    group.Time = float(TJSONItem::ToFloat(Key(g, "time"), 0) / 100);
  }
}

void TAnimateRule::Dispose() {
  // NextSetter captures a plain pointer to the rule that Next keeps alive, so it is dropped first.
  NextSetter = nullptr;
  Next = nullptr;
  TRefObject::Dispose();
}

void TAnimateRule::SetRangeTime(const TRange& glyphs, const TTimeRange& time, int32_t effect) {
  if (!Enabled || GroupCount < 1 || !Owner || !NextSetter) {
    ORV_ASSERT_FAIL("");
    return;
  }
  if (glyphs.IsEmpty()) return;
  // With equal types the groups take turns over the units themselves; otherwise they take turns
  // over larger units, and the units inside each of those are spread on their own.
  if (SplitType == RangeType)
    LinearSpread(glyphs, time, effect);
  else
    SplitSpread(glyphs, time, effect);
}

void TAnimateRule::LinearSpread(const TRange& glyphs, const TTimeRange& time, int32_t effect) {
  const TRange units = Owner->GetRangeByType(glyphs, RangeType);
  const int32_t n = units.Count;
  if (n < 1) return;
  const int32_t g = std::min(GroupCount, n);
  // The number of units per group, rounded up. Seven units in two groups give 4: group 0 takes
  // units 0, 2, 4, 6 and group 1 takes 1, 3, 5. Both use four steps over the same time span, so
  // they stay in step although one is shorter.
  const int32_t per = (n - 1) / g + 1;
  for (int32_t j = 0; j < g; ++j) {
    const TAnimateOrderParams& group = Groups[size_t(j % GroupCount)];
    const int32_t steps = group.GetRangeSize(per);
    const double len = group.GetAniTime(time.Len(), steps);
    int32_t i = 0;
    for (int32_t k = j; k < n; k += g, ++i) {
      // A unit can reach beyond the range passed in, for example a word that continues on another
      // line, and the intersection leaves those glyphs alone.
      const TRange part = Intersected(Owner->GetGlyphRange(units.First + k, RangeType), glyphs);
      if (!part.IsEmpty()) NextSetter(part, time.GetSubRangeEx(group.Num2Index(i, per), steps, len), effect);
    }
  }
}

void TAnimateRule::SetPartRangeTime(const TRange& part, const TAnimateOrderParams& group,
                                    const TTimeRange& time, int32_t effect) {
  const TRange units = Owner->GetRangeByType(part, RangeType);
  const int32_t m = units.Count;
  if (m < 1) return;
  // Steps come from this part's own unit count, so a word of two glyphs and one of nine both fill
  // the whole time span.
  const int32_t steps = group.GetRangeSize(m);
  const double len = group.GetAniTime(time.Len(), steps);
  for (int32_t i = 0; i < m; ++i) {
    const TRange glyphs = Intersected(Owner->GetGlyphRange(units.First + i, RangeType), part);
    if (!glyphs.IsEmpty()) NextSetter(glyphs, time.GetSubRangeEx(group.Num2Index(i, m), steps, len), effect);
  }
}

void TAnimateRule::SplitSpread(const TRange& glyphs, const TTimeRange& time, int32_t effect) {
  const TRange split = Owner->GetRangeByType(glyphs, SplitType);
  if (split.IsEmpty()) return;
  const int32_t g = std::min(GroupCount, split.Count);
  // The group follows from the absolute unit number, not the position in the range. With two
  // groups and a first unit of 3, units 3 and 5 use group 1 and unit 4 uses group 0, so the
  // alternation carries on from one line to the next.
  int64_t c = split.First;
  for (int32_t j = 0; j < g; ++j, ++c) {
    const TAnimateOrderParams& group = Groups[size_t(c % GroupCount)];
    for (int32_t e = j; e < split.Count; e += g) {
      const TRange part = Intersected(Owner->GetGlyphRange(split.First + e, SplitType), glyphs);
      if (!part.IsEmpty()) SetPartRangeTime(part, group, time, effect);
    }
  }
}

TRef<TJSONItem> TAnimateRule::GetJSON() const {
  TRef<TJSONItem> root = JSONObject();
  root->SetValue(u"gcnt", JSONInt(GroupCount));
  if (SplitType != RangeType) root->SetValue(u"split", JSONInt(int32_t(SplitType)));
  for (int32_t k = 0; k < GroupCount; ++k) {
    TRef<TJSONItem> g = JSONObject();
    g->SetValue(u"dir", JSONInt(int32_t(Groups[size_t(k)].Dir)));
    // Time is a float, so a percentage may come out slightly below its whole number; rounding
    // keeps it, where truncating would lose one.
    g->SetValue(u"time", JSONInt(int32_t(std::lround(double(Groups[size_t(k)].Time) * 100))));
    root->SetValue(u"g" + Decimal(k + 1), std::move(g));
  }
  return root;
}

// ---------------------------------------------------------------------------------------------
// TTextTransformer

TTextTransformer::TTextTransformer(TRef<TJSONItem> json) : JSON(std::move(json)), CurTime(NoTime) {
  // Anything but a JSON object is replaced by the default animation, so both effects are read from
  // a usable description.
  if (!TJSONItem::IsObject(JSON.Get())) JSON = ParseJSONStr(DEFTEXTANIMATION);
  Mod = TJSONItem::ToInt(Key(JSON.Get(), "mod"), 0);
  ReadEffectParams(this, JSON.Get(), 0);
  ReadEffectParams(this, JSON.Get(), 1);
  // There are no glyphs yet, so this only sets the default time span.
  SetTimeRange(0, 1);
}

void TTextTransformer::Dispose() {
  for (int32_t i = 0; i < Count; ++i) {
    // A glyph may be held elsewhere after this; its methods test Owner before they use the
    // transformer.
    Items[size_t(i)]->Owner = nullptr;
    Free(Items[size_t(i)]);
  }
  Items.clear();
  Count = 0;
  Lines.Free();
  Words.Free();
  for (TEffectParams& e : Effects) e.Clear();
  JSON = nullptr;
  TRefObject::Dispose();
}

TGlyphTransform* TTextTransformer::AddItem(TPoint pos, int32_t lineNum, int32_t wordNum, TFloatSize size) {
  if (lineNum < 0 || wordNum < 0) {
    ORV_ASSERT_FAIL("");
    lineNum = std::max(lineNum, 0);
    wordNum = std::max(wordNum, 0);
  }
  // Items and Params grow together, so a glyph's Index is valid in both. Growing moves the
  // entries, so references into Params do not outlast it.
  if (size_t(Count) >= Items.size()) {
    const size_t n = std::max<size_t>(16, size_t(Count) * 2);
    Items.resize(n, nullptr);
    Params.resize(n);
  }
  TRef<TGlyphTransform> g = New<TGlyphTransform>();
  g->Owner = this;
  g->Index = Count;
  g->Pos = pos;
  g->Size = size;
  g->WordNum = wordNum;
  const TGlyphTransform* prev = GetItem(Count - 1);
  // Only the glyph before is compared, so the glyphs of one word have to be added one after
  // another.
  g->IndexInWord = prev && prev->WordNum == wordNum ? prev->IndexInWord + 1 : 0;
  TGlyphTransform* glyph = g.Detach();
  Items[size_t(Count)] = glyph;
  TGlyphAnimator::SetDefParams(Params[size_t(Count)], pos, 0);
  ++Count;
  glyph->SetLineNum(lineNum);
  Lines.NeedRange(lineNum);
  Lines.Items[size_t(lineNum)].AddPoint(glyph->Index);
  Words.NeedRange(wordNum);
  Words.Items[size_t(wordNum)].AddPoint(glyph->Index);
  return glyph;
}

TGlyphTransform* TTextTransformer::GetItem(int32_t i) const {
  return i >= 0 && i < Count ? Items[size_t(i)] : nullptr;
}

// Call after the last AddItem: a glyph added later has no time ranges until the glyphs are
// scheduled again.
void TTextTransformer::Finish() {
  UpdateGlyphsRanges();
}

void TTextTransformer::SetTimeRange(double a, double b) {
  TimeStart = a;
  TimeEnd = b;
  InvLen = a < b ? 1 / (b - a) : 0;
  UpdateGlyphsRanges();
}

void TTextTransformer::UpdateGlyphsRanges() {
  if (Count == 0) return;
  // Every glyph is hidden again: the next SetTime must place them even at the time last shown.
  CurTime = NoTime;
  for (int32_t i = 0; i < 2; ++i) {
    const TEffectParams& e = Effects[size_t(i)];
    if (e.Setter && e.Duration > 0) {
      const double len = (TimeEnd - TimeStart) * e.Duration;
      // The in effect takes the front of the time span and the out effect its end. A span of 0 ..
      // 10 with a Duration of 0.3 for both gives 0 .. 3 and 7 .. 10.
      const TTimeRange range =
          i == 0 ? TTimeRange{TimeStart, TimeStart + len} : TTimeRange{TimeEnd - len, TimeEnd};
      e.Setter(TRange{0, Count}, range, i);
    } else {
      // An empty range replaces one left by an earlier pass and gives the effect its neutral
      // phase.
      for (int32_t k = 0; k < Count; ++k) Items[size_t(k)]->SetGlyphTimeRange(i, 0, 0);
    }
  }
}

void TTextTransformer::SetGlyphTimeRange(const TRange& glyphs, const TTimeRange& time, int32_t effect) {
  // Items has spare null entries past Count, so the range must be limited before it is used to
  // index.
  const TRange r = ClampGlyphs(glyphs, Count);
  for (int32_t k = r.First; k < r.First + r.Count; ++k)
    Items[size_t(k)]->SetGlyphTimeRange(effect, time.Start, time.Stop);
}

TRange TTextTransformer::GetGlyphRange(int32_t u, TRangeType type) const {
  switch (type) {
    case rt_Word:
      return Words.Get(u);
    case rt_Line:
      return Lines.Get(u);
    default:
      // The number is not checked against Count here; the rules intersect the result with the
      // glyphs they were given.
      return TRange{u, 1};
  }
}

TRange TTextTransformer::GetRangeByType(const TRange& glyphs, TRangeType type) const {
  const TRange r = ClampGlyphs(glyphs, Count);
  if (r.IsEmpty() || type == rt_Glyph) return r;
  // Only the first and last glyph are looked at, so line and word numbers must not decrease along
  // the text. Glyphs that start in word 1 and end in word 3 give the words 1 to 3.
  const TGlyphTransform* first = Items[size_t(r.First)];
  const TGlyphTransform* last = Items[size_t(r.Last())];
  TRange units{0, 0};
  if (type == rt_Word)
    units.SetRange(first->WordNum, last->WordNum);
  else
    units.SetRange(first->LineNum, last->LineNum);
  return units;
}

void TTextTransformer::SetTime(float t) {
  // NaN would pass both comparisons below unchanged, so it is replaced by the start first.
  double ct = std::isnan(t) ? TimeStart : double(t);
  if (ct < TimeStart) ct = TimeStart;
  if (ct > TimeEnd) ct = TimeEnd;
  if (ct == CurTime) return;
  CurTime = ct;
  for (int32_t i = 0; i < Count; ++i) Items[size_t(i)]->SetGlyphTime(ct);
}

// ---------------------------------------------------------------------------------------------
// Reading

bool ReadEffectParams(TTextTransformer* transformer, TJSONItem* json, int32_t index) {
  if (!transformer || index < 0 || index > 1) {
    ORV_ASSERT_FAIL("");
    return false;
  }
  TEffectParams& e = transformer->Effects[size_t(index)];
  // Cleared before any early return, so an effect that is off has no setter and no duration, which
  // UpdateGlyphsRanges takes as no effect.
  e.Clear();
  e.Index = index;
  if (!transformer->IsEffEnbl(index)) return false;
  // Style and rules are read from the effect named by source, while the duration comes from the
  // effect's own member.
  int32_t source = index;
  bool mirror = false, revOrder = false;
  TJSONItem* own = Key(json, index == 0 ? "in" : "out");
  if (index == 1) {
    const std::u16string style = TJSONItem::ToString(Key(own, "effstl"));
    // ".rev" keeps the path and turns the order of the units round, so glyphs leave the way they
    // came. ".eq" keeps the order and mirrors the path: with SlideUp a glyph enters from one side
    // and leaves on the opposite one.
    if (style == u".rev") {
      source = 0;
      revOrder = true;
    } else if (style == u".eq") {
      source = 0;
      mirror = true;
    } else {
      mirror = TJSONItem::ToInt(Key(own, "glrev"), 0) == 0;
    }
    if (source == 0 && !transformer->IsEffEnbl(0)) return false;
  }
  const double duration = TJSONItem::ToFloat(Key(own, "dur"), 0) / 100;
  // Written as a negation so that NaN is rejected too.
  if (!(duration > 0)) return false;
  e.Duration = duration;
  TJSONItem* src = Key(json, source == 0 ? "in" : "out");
  int32_t styleIndex = -1;
  TRef<TJSONItem> style = GetGlyphAnimationEx(TJSONItem::ToString(Key(src, "glstl")), mirror, styleIndex);
  TJSONItem* styleJSON = style.Get();
  // An unknown style name falls back to the style embedded under "ga"; if that is absent as well,
  // the animator's constructor supplies a fade.
  if (!style) {
    styleIndex = -1;
    styleJSON = Key(src, "ga");
  }
  e.StyleIndex = styleIndex;
  e.Animator = New<TGlyphAnimator>(styleJSON);
  e.Animator->Mirror = mirror;
  e.Reverse = index == 1 && !mirror;
  e.Setter = [transformer](const TRange& glyphs, const TTimeRange& time, int32_t effect) {
    transformer->SetGlyphTimeRange(glyphs, time, effect);
  };
  // Each enabled rule wraps the setter made so far, so the order here is from the inside out: a
  // line rule runs first and hands every line's time window to the word rule, and so on.
  for (TRangeType type : {rt_Glyph, rt_Word, rt_Line}) {
    TRef<TAnimateRule> rule = New<TAnimateRule>(transformer, source == 0, revOrder, type, json);
    if (!rule->Enabled) continue;
    // Must happen before e.Setter is replaced below, as the new rule passes its parts on to the
    // setter it wraps.
    rule->NextSetter = std::move(e.Setter);
    TAnimateRule* r = rule.Get();
    e.Setter = [r](const TRange& glyphs, const TTimeRange& time, int32_t effect) {
      r->SetRangeTime(glyphs, time, effect);
    };
    // Pushing at the front keeps each rule's Next equal to the rule its NextSetter calls, and
    // e.Rules keeps the captured pointers valid.
    rule->Next = std::move(e.Rules);
    e.Rules = std::move(rule);
  }
  return true;
}

void ScaleEffTimes(TJSONItem* json, double scale) {
  // A scale of zero or below, or NaN, changes nothing. Only durations that exist and are positive
  // are scaled: 30 with scale 0.5 becomes 15.
  if (!(scale > 0) || scale == 1) return;
  for (const char16_t* path : {u"in.dur", u"out.dur"}) {
    TJSONItem* dur = TJSONItem::Find(json, path);
    const double d = TJSONItem::ToFloat(dur, 0);
    if (d > 0) TJSONItem::SetValue(json, path, JSONFloat(d * scale, 8));
  }
}

TRef<TTextTransformer> AllocTextTransformer(const TByteString& text) {
  return New<TTextTransformer>(ParseJSON(text));
}

TRef<TTextTransformer> AllocTextTransformerEx(const TByteString& text, double scale) {
  TRef<TJSONItem> json = ParseJSON(text);
  // The constructor would also fall back to the default, but too late for the scaling; doing it
  // here scales the default durations as well.
  if (!TJSONItem::IsObject(json.Get())) json = ParseJSONStr(DEFTEXTANIMATION);
  ScaleEffTimes(json.Get(), scale);
  return New<TTextTransformer>(std::move(json));
}

// ---------------------------------------------------------------------------------------------
// Helpers

TFloatSize ImageFloatSize(TImage* image) {
  if (!image) return TFloatSize{0, 0};
  return TFloatSize{float(image->Params.Size.cx), float(image->Params.Size.cy)};
}

std::u16string Range2Name(TRangeType t) {
  switch (t) {
    case rt_Glyph:
      return u"Glyph";
    case rt_Word:
      return u"Word";
    case rt_Line:
      return u"Line";
    default:
      return u"unknown";
  }
}

std::u16string InOut2Prefix(bool in) {
  return in ? u"in" : u"out";
}

// These are the member names that both the rule constructor and TEffectParams::GetJSON use, so
// changing one makes stored rules of that type unreadable.
std::u16string RangeType2JSONPath(TRangeType t) {
  switch (t) {
    case rt_Glyph:
      return u"gl";
    case rt_Word:
      return u"wd";
    case rt_Line:
      return u"ln";
    default:
      return {};
  }
}

int32_t GetRangeMask(TRangeType t) {
  // The writer's counterpart to the bit test in the TAnimateRule constructor; an unknown type
  // contributes no bit.
  return t <= rt_Line ? 1 << int32_t(t) : 0;
}

}  // namespace orv
