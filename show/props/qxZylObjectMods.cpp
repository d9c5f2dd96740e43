/*
 * Compiles the text of a modifier block into calculator commands and runs them on an animated
 * value, and keeps the lists that hold modifier chains by index. Init_ reads the destination and
 * the expression and hands the parser FindFunc, which turns each name into a function, a getter or
 * a constant. ExecInt then puts the input into the shared value getter, runs the commands on the
 * modifier's own stack and returns the single value left there. The list functions chain modifiers
 * per index and track the range of used indices, so a caller can skip indices outside it.
 */
#include "show/props/qxZylObjectMods.h"

#include "foundation/qxByteStringLists.h"
#include "foundation/qxLocal.h"
#include "foundation/qxUnits.h"
#include "show/props/qxCalcSplines.h"

namespace orv {

namespace {

// Init_ refuses a longer expression text; one of exactly this length still compiles.
constexpr int32_t MaxFnLength = 256;

// FindFunc asks the math functions first, so the spline has to be registered before an expression
// that names it is compiled.
void StartMods() {
  AddQSplineToMath(u"QSplineGraph");
}

TUnitRegistration ModsUnit(uo_qxZylObjectMods, "qxZylObjectMods", StartMods, nullptr);

bool IsTimeLetter(uint8_t c) {
  return c == 'T' || c == 't';
}

// The group named by text[start, start + count), or -1.
int32_t FindGroup(const TByteString& text, int32_t start, int32_t count) {
  // The compare ignores case and takes the whole slice, so a mere prefix of a group name does not
  // match.
  for (int32_t g = 0; g < GROUPCOUNT; ++g)
    if (text.CompareSubStringFoldCase(start, count, GROUPNAMES[g]) == 0) return g;
  return -1;
}

std::u16string Localised(const std::u16string& text) {
  // "section#ident" is a text id; anything else is shown as it is.
  const size_t hash = text.find(u'#');
  // With "Objects#Sepia" the section is "Objects", and "Sepia" serves both as the ident and as the
  // last argument of Lang.
  if (hash == std::u16string::npos) return text;
  const std::u16string ident = text.substr(hash + 1);
  return Lang(text.substr(0, hash), ident, ident);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Getters

void TValueGetter::Exec(TCalcStack& stack) {
  stack.Push(Value);
}
// The fraction is read through the pointer at each evaluation, so a compiled expression follows it
// without being compiled again. The double must outlive the getter.
void TTimeGetter::Exec(TCalcStack& stack) {
  stack.Push(*K);
}
void TFieldGetter::Exec(TCalcStack& stack) {
  stack.Push(*Value);
}

// ---------------------------------------------------------------------------------------------
// Destinations and lists

bool ParseDst(const TByteString& dst, TModDst& result) {
  // The result is reset first, so nothing of an earlier parse survives a failure. Group may still
  // be set when false comes back for an unknown field.
  result = TModDst();
  const int32_t len = dst.GetLen();
  if (len < 1) return false;
  const int32_t d = DotPos(dst, 0, len);
  const int32_t g = FindGroup(dst, 0, d);
  if (g < 0) return false;
  result.Group = g;
  // With G for a group name, "G." names the whole group and "G.t" its time fraction. Without a dot
  // d equals len, which both tests exclude, and the text goes on to the field search.
  if (d < len && d == len - 1) return true;
  if (d < len && d == len - 2 && IsTimeLetter(dst.GetChar(len - 1))) {
    result.IsTime = true;
    return true;
  }
  // Only the fields of the named group are compared, each with the whole text including the group
  // part.
  const TByteRange r = GROUPRANGES[g];
  for (int32_t i = r.Lo; i < r.Hi; ++i)
    if (dst.CompareStringFoldCase(ANIFIELDS[i].CalcName) == 0) {
      result.Field = i;
      return true;
    }
  return false;
}

bool InByteRange(int32_t i, const TByteRange& range) {
  return range.Lo <= i && i < range.Hi;
}

int32_t DotPos(const TByteString& text, int32_t start, int32_t count) {
  if (count < 1) return Min(start, text.GetLen());
  // The search runs backwards, so in "a.b.c" with start 0 and count 5 it gives 3, not 1.
  for (int32_t i = start + count - 1; i >= start; --i)
    if (text.GetChar(i) == '.') return i;
  return start + count;
}

void UnionRange(TByteRange& range, const TByteRange& other) {
  // An empty range (Lo >= Hi) adds nothing on either side. The result is the hull: {2, 4} with {6,
  // 7} gives {2, 7}, so an index inside the range may still have no chain.
  if (range.Lo >= range.Hi) {
    range = other;
  } else if (other.Lo < other.Hi) {
    range.Lo = Min(range.Lo, other.Lo);
    range.Hi = Max(range.Hi, other.Hi);
  }
}

void ExpandRangeByList(TByteRange& range, const TModList& list) {
  if (!list.Items.empty()) UnionRange(range, list.Range);
}

void ModListClear(TModList& list) {
  // Range is reset together with the items, since ExpandRangeByList and ModListAdd rely on the two
  // agreeing.
  for (TRef<TObjectFilter>& chain : list.Items) FreeFilters(chain);
  list.Items.clear();
  list.Range = EMPTYRANGE;
}

TObjectFilter* ModListGet(const TModList& list, int32_t i) {
  if (i < 0 || i >= int32_t(list.Items.size())) return nullptr;
  return list.Items[size_t(i)].Get();
}

bool IsModAssigned(const TModList& list, int32_t i) {
  return ModListGet(list, i) != nullptr;
}

void ModListAdd(TModList& list, int32_t i, TRef<TZylObjectMod> mod) {
  // The range stores i + 1 in a byte, so 254 is the last index whose upper bound (255) still fits.
  if (i < 0 || i > 254) {
    ORV_ASSERT_FAIL("Modifier index out of range");
    return;
  }
  if (i >= int32_t(list.Items.size())) {
    // The storage doubles until i fits: index 9 in an empty list goes through 4 and 8 to 16. The
    // slots between hold nil chains, which is why readers test the result of ModListGet.
    size_t capacity = list.Items.empty() ? 4 : list.Items.size();
    while (capacity <= size_t(i)) capacity *= 2;
    list.Items.resize(capacity);
  }
  if (list.Range.Lo >= list.Range.Hi)
    list.Range = TByteRange{uint8_t(i), uint8_t(i + 1)};
  else
    UnionRange(list.Range, TByteRange{uint8_t(i), uint8_t(i + 1)});
  TRef<TObjectFilter>& slot = list.Items[size_t(i)];
  // The old chain moves behind the new modifier, so the newest one becomes the head.
  slot = BindTo(TRef<TObjectFilter>(std::move(mod)), std::move(slot));
}

// ---------------------------------------------------------------------------------------------
// TZylObjectMod

void TZylObjectMod::Dispose() {
  Cmds.Clear();
  ValueGetter = nullptr;
  TObjectFilter::Dispose();
}

bool TZylObjectMod::Init_() {
  // A group modifier without the time flag needs no expression here and counts as initialised at
  // once.
  if (IsGroupMod && !IsTime) return true;
  Cmds.Clear();
  Dst = GetData(Key(u"dst"));
  const TByteString fn = GetData(Key(u"fn"));
  if (Dst.IsEmpty() || fn.IsEmpty() || fn.GetLen() > MaxFnLength) return false;
  TExpressionParser parser;
  parser.Source = fn;
  const bool ok = parser.ParseEx(0, fn.GetLen(), TOnFindFunc::Of<&TZylObjectMod::FindFunc>(this));
  // The swap takes over the compiled commands without copying them and leaves the cleared list to
  // the parser.
  std::swap(Cmds.Items, parser.Cmds.Items);
  std::swap(Cmds.Count, parser.Cmds.Count);
  // The stack gets its room now, so that evaluation never allocates.
  const size_t room = size_t(Max(Cmds.MaxDepth(), 8));
  if (Stack.Items.size() < room) Stack.Items.resize(room);
  return ok;
}

TRef<TCalcFunc> TZylObjectMod::FindFunc(const TByteString& name, int32_t start, int32_t length) {
  // The order of the lookups decides which meaning wins: a math function hides a key of the block,
  // and a key hides an animated field of the same name.
  if (TRef<TCalcFunc> f = FindMathFuncEx(name, start, length)) return f;
  const uint8_t last = name.GetChar(start + length - 1);
  bool constantsOnly = false;
  if (length > 0 && IsTimeLetter(last)) {
    // A lone "T" means the fraction of the destination's own group; "G.t" below names group G
    // explicitly. A longer name that merely ends in T, such as "Amount", goes on to the keys and
    // fields.
    if (length == 1) return OnGetParam ? OnGetParam(Dst, 0, DotPos(Dst, 0, Dst.GetLen()), true) : nullptr;
    if (length >= 2 && name.GetChar(start + length - 2) == '.')
      return OnGetParam ? OnGetParam(name, start, length - 2, true) : nullptr;
    constantsOnly = true;
  }
  if (!constantsOnly && name.CompareSubStringFoldCase(start, length, u"value") == 0) {
    // One getter serves every "value" in the expression and is kept over a new Init_, so ExecInt
    // has a single place to write the input.
    if (!ValueGetter) {
      ValueGetter = New<TValueGetter>();
      ValueGetter->Name = TByteString("value");
    }
    return TRef<TCalcFunc>(ValueGetter);
  }
  // The key's number is baked in as a constant during compilation; a later edit of the key takes
  // effect when Init_ runs again.
  if (TIniItem* key = FindIdentEx(Src, name, start, length))
    return TRef<TCalcFunc>(AllocConst(name.Copy(start, length), key->ToFloat(0)));
  return OnGetParam ? OnGetParam(name, start, length, false) : nullptr;
}

TRef<TCalcFunc> TZylObjectMod::GetDstFunc() {
  // Resolves the destination as if it were a name in the expression, which gives a getter for the
  // value or fraction being modified.
  return FindFunc(Dst, 0, Dst.GetLen());
}

std::u16string TZylObjectMod::GetGroup() const {
  return Dst.ToString(0, DotPos(Dst, 0, Dst.GetLen()));
}

double TZylObjectMod::ExecInt(double value) {
  // The stack is a member, so two evaluations of one modifier must not overlap. An expression that
  // does not use "value" has no getter. Anything but exactly one value left on the stack yields 0.
  Stack.Count = 0;
  if (ValueGetter) ValueGetter->Value = value;
  if (Cmds.Exec(Stack) && Stack.Count == 1) return Stack.Top;
  return 0;
}

void TZylObjectMod::BuildParams() {
  // The list is built once per object; later changes to "pcount" or the "pinfo" items are not
  // picked up.
  if (ParamsInited) return;
  ParamsInited = true;
  ParamsInfo.clear();
  const int32_t count = ToInt(Key(u"pcount"), 0);
  TPListParser parser;
  parser.AddField(u"name", 0);
  parser.AddField(u"id", 1);
  parser.AddField(u"type", 2);
  parser.AddField(u"range", 3);
  // The "pinfo" items in order of appearance.
  std::vector<TIniItem*> infos;
  for (int32_t i = 0; Src && i < Src->Count(); ++i) {
    TIniItem* item = Src->GetItem(i);
    if (item->IsIdent() && item->Id().CompareStringFoldCase(u"pinfo") == 0) infos.push_back(item);
  }
  // The position in this table is cast to TFilterParamTyp, so the order must match that enum.
  static constexpr std::u16string_view TypeNames[] = {u"String", u"Int", u"Float", u"Color", u"Combo"};
  // A skipped item still uses up one of the "pcount" places: with a count of 3 and an unknown type
  // in the second item, two parameters remain.
  for (int32_t n = 0; n < count && n < int32_t(infos.size()); ++n) {
    TByteStringList fields;
    if (parser.Parse(fields, infos[size_t(n)]->Data, ':', ';') < 0) continue;
    const int32_t typ = infos[size_t(n)]->Data.IsEmpty() ? -1 : [&] {
      const TByteString t = fields.GetCount() > 2 ? fields.Items[2] : TByteString();
      for (int32_t k = 0; k < 5; ++k)
        if (t.CompareStringFoldCase(TypeNames[k]) == 0) return k;
      return -1;
    }();
    if (typ < 0) continue;
    TFilterParamInfo p;
    p.Name = fields.Items[1];
    const std::u16string caption = fields.Items[0].IsEmpty() ? p.Name.ToString() : fields.Items[0].ToString();
    p.Caption = Lang(u"Objects", u"filteropt_" + caption, caption);
    p.Typ = TFilterParamTyp(typ);
    if (p.Typ == fpt_Int || p.Typ == fpt_Float) {
      // The range reads as minimum, maximum and default: "0,10,5" gives 0, 10 and 5, while an
      // empty one gives 0, 100 and 0.
      const TCommaList range = CommaList(fields.GetCount() > 3 ? fields.Items[3] : TByteString(), ',');
      p.Min = range.ToFloat(0, 0);
      p.Max = range.ToFloat(1, 100);
      p.Def = range.ToFloat(2, 0);
    }
    ParamsInfo.push_back(std::move(p));
  }
  ParamsCount = int32_t(ParamsInfo.size());
}

int32_t TZylObjectMod::GetParamsCount() {
  BuildParams();
  return ParamsCount;
}

TFilterParamInfoArray TZylObjectMod::GetParamsInfo() {
  BuildParams();
  return ParamsInfo;
}

std::u16string TZylObjectMod::GetCaption() {
  // For a field modifier the part after the last dot is translated and put before the caption; a
  // destination without a dot is used whole.
  if (!IsGroupMod && !IsTime) {
    const int32_t d = DotPos(Dst, 0, Dst.GetLen());
    const std::u16string part = d < Dst.GetLen() ? Dst.ToString(d + 1) : Dst.ToString();
    return Lang(u"Objects", u"filter_" + part, part) + u": " + Caption;
  }
  const std::u16string preset = GetValue(Key(u"Preset"));
  if (preset.empty()) return Caption;
  return Caption + u": " + Localised(preset);
}

int32_t TZylObjectMod::SetParam(int32_t i, const std::u16string& text) {
  if (TObjectFilter::SetParam(i, text) == 0) return 0;
  if (TIniItem* preset = Key(u"Preset")) Delete(Src, preset->Index());
  return 2;
}

}  // namespace orv
