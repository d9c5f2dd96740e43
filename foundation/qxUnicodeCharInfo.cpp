/*
 * Builds a table with one record per 16-bit code point, holding its class, case mappings,
 * decomposition and compositions, from compact run lists. The work is done once at the unit's
 * start, in passes whose order matters, because later passes overwrite or read the fields that
 * earlier ones filled. The case and decomposition lists name no code points: they are matched by
 * position against the ascending list of marked ones. The unit's end frees the vectors inside the
 * records, and GetBaseWideChar follows the decompositions to a base character.
 */
#include "foundation/qxUnicodeCharInfo.h"

#include <span>

#include "foundation/qxUnicodeInfoConst.h"
#include "foundation/qxUnits.h"

namespace orv {

TWideCharTableInfo WideCharsInfo;

namespace {

constexpr uint32_t kChars = 65536;

// The code points UpperCaseInfo marks, ascending: those that carry case or decomposition data.
std::vector<char16_t> MarkCodePoints() {
  std::vector<bool> marked(kChars, false);
  for (const TUpperRec& run : UpperCaseInfo) {
    // The low seven bits of Flags are the run length and the top bit selects every second code
    // point: Flags 83h from 0100h marks 0100h, 0102h and 0104h.
    const uint32_t step = (run.Flags & 0x80) ? 2 : 1;
    for (uint32_t i = 0, c = run.Start; i < (run.Flags & 0x7Fu) && c < kChars; ++i, c += step) {
      marked[c] = true;
      WideCharsInfo[c].UpperCase = char16_t(c);
    }
  }
  std::vector<char16_t> out;
  // Reading the flags back in order gives an ascending list without duplicates, whatever the order
  // of the runs. The positional lists rely on that.
  for (uint32_t c = 0; c < kChars; ++c)
    if (marked[c]) out.push_back(char16_t(c));
  return out;
}

void ApplyLowerCaseInfo(const std::vector<char16_t>& marked) {
  size_t next = 0;
  for (const TLowerRec& rec : LowerCaseInfo) {
    // DeltaIndex is 1-based. A record covers the next Count marked code points, continuing where
    // the previous one stopped; with a delta of 32, 0041h gets the lower case 0061h.
    const int16_t delta = UpperDeltasInfo[size_t(rec.DeltaIndex - 1)];
    for (uint32_t k = 0; k < rec.Count && next < marked.size(); ++k) {
      TWideCharInfo& e = WideCharsInfo[marked[next++]];
      e.LowerCase = char16_t(e.UpperCase + delta);
      e.IsUpper = true;
      e.CharClass = cc_Letter;
    }
  }
}

// Mapping: alternately a count of marked code points to skip, a count n and n pairs of
// decomposition units; the last word is a final skip count.
void ApplyMapping(const std::vector<char16_t>& marked) {
  size_t next = 0;
  size_t w = 0;
  while (w < Mapping.size()) {
    // The words 2, 1, 0041h, 0300h, 5 skip two marked code points, give the third the pair 0041h
    // 0300h, then skip five and end.
    next += Mapping[w++];
    if (w >= Mapping.size()) break;
    const uint32_t n = Mapping[w++];
    for (uint32_t k = 0; k < n && w + 1 < Mapping.size() && next < marked.size(); ++k, w += 2)
      WideCharsInfo[marked[next++]].Decomposition = {char16_t(Mapping[w]), char16_t(Mapping[w + 1])};
  }
}

void ApplyTitleInfo() {
  for (const TTitleRec& rec : TitleInfo) {
    TWideCharInfo& e = WideCharsInfo[rec.Code];
    e.IsTitle = true;
    // Undoes the flag the lower-case pass may have set, as a title-case letter is neither upper
    // nor lower.
    e.IsUpper = false;
    e.CharClass = cc_Letter;
    e.UpperCase = rec.Upper;
    e.LowerCase = rec.Lower;
    if (rec.Decomposition[0] != 0) e.Decomposition = {rec.Decomposition[0], rec.Decomposition[1]};
    for (const char16_t partner : {rec.Upper, rec.Lower})
      if (partner != rec.Code) {
        WideCharsInfo[partner].TitleCase = {rec.Code};
        WideCharsInfo[partner].CharClass = cc_Letter;
      }
  }
}

void ApplyUnpairedInfo() {
  for (const TUnPairedRec& rec : UnpairedInfo) {
    TWideCharInfo& e = WideCharsInfo[rec.Code];
    e.LowerCase = rec.Code;
    e.UpperCase = rec.Upper;
    e.IsUpper = false;
    e.CharClass = cc_Letter;
  }
}

// A lower-case letter that nothing has filled yet takes the data of its upper- or title-case letter.
void FillLowerPartners() {
  for (uint32_t c = 0; c < kChars; ++c) {
    const TWideCharInfo& e = WideCharsInfo[c];
    if (!(e.IsUpper || e.IsTitle)) continue;
    TWideCharInfo& p = WideCharsInfo[e.LowerCase];
    // A nonzero UpperCase means an earlier pass, or a lower-numbered capital, has already filled
    // the entry, so its data stays.
    if (p.UpperCase != 0) continue;
    p.UpperCase = e.UpperCase;
    p.LowerCase = e.LowerCase;
    // Still the capital's pair at this point, with the capital base; step 10 changes that base to
    // lower case.
    p.Decomposition = e.Decomposition;
    p.TitleCase = e.TitleCase;
    p.Compositions = e.Compositions;
    p.IsComposingMark = e.IsComposingMark;
    p.IsCasePair = e.IsCasePair;
    p.IsDefined = e.IsDefined;
    p.CharClass = cc_Letter;
    p.IsUpper = false;
    p.IsTitle = false;
  }
}

void ApplyCategory(std::span<const TCategoryRec> runs, uint8_t charClass, int upper) {
  for (const TCategoryRec& run : runs)
    for (uint32_t c = run.Start; c < uint32_t(run.Start) + run.Count && c < kChars; ++c) {
      // A negative upper leaves IsUpper alone; 0 and 1 set it.
      WideCharsInfo[c].CharClass = charClass;
      if (upper >= 0) WideCharsInfo[c].IsUpper = upper != 0;
    }
}

void ApplyMarkInfo() {
  uint32_t c = 0;
  for (const TMarkRec& rec : MarkInfo)
    for (uint32_t k = 0; k < rec.Count; ++k, ++c) {
      while (c < kChars && !(WideCharsInfo[c].IsDefined && WideCharsInfo[c].CharClass == cc_Mark)) ++c;
      if (c >= kChars) return;
      WideCharsInfo[c].CombiningClass = rec.Class;
    }
}

void ClearTable() {
  // Compositions are appended to later, so a build has to start from empty records.
  for (TWideCharInfo& e : WideCharsInfo) e = TWideCharInfo();
}

void BuildCharInfo() {
  // 1.
  ClearTable();
  // 2.
  const std::vector<char16_t> marked = MarkCodePoints();
  ApplyLowerCaseInfo(marked);
  // 3.
  ApplyMapping(marked);
  // 4.
  ApplyTitleInfo();
  // 5.
  ApplyUnpairedInfo();
  // 6.
  FillLowerPartners();
  // 7. Later lists win; the letter lists also settle the upper-case flag.
  ApplyCategory(CategoryLl, cc_Letter, 0);
  ApplyCategory(CategoryLu, cc_Letter, 1);
  ApplyCategory(CategoryM, cc_Mark, -1);
  ApplyCategory(CategoryN, cc_Number, -1);
  ApplyCategory(CategoryZ, cc_Separator, -1);
  ApplyCategory(CategoryC, cc_Other, -1);
  ApplyCategory(CategoryP, cc_Punctuation, -1);
  ApplyCategory(CategoryS, cc_Symbol, -1);
  // 8.
  for (uint32_t c = 0; c < kChars; ++c) {
    TWideCharInfo& e = WideCharsInfo[c];
    e.IsDefined = e.CharClass != cc_NotListed;
    // Defined characters that no case pass touched map to themselves. Step 10 reads LowerCase of
    // the base and would otherwise turn such a base into 0.
    if (e.IsDefined && e.UpperCase == 0) e.UpperCase = e.LowerCase = char16_t(c);
  }
  // 9.
  ApplyMarkInfo();
  // 10. Decompositions were stored with the upper-case base of the letter they were copied from.
  for (TWideCharInfo& e : WideCharsInfo)
    if (!e.IsUpper && !e.IsTitle && e.Decomposition.size() == 2)
      e.Decomposition[0] = WideCharsInfo[e.Decomposition[0]].LowerCase;
  // 11.
  for (uint32_t c = 0; c < kChars; ++c) {
    const std::vector<char16_t>& d = WideCharsInfo[c].Decomposition;
    if (d.size() != 2) continue;
    TWideCharInfo& mark = WideCharsInfo[d[1]];
    mark.IsComposingMark = true;
    // Filed under the mark, as base and composed character. Coming after step 10, the lists hold
    // lower-case bases for lower-case letters.
    mark.Compositions.push_back(TCharMap{d[0], char16_t(c)});
  }
  // 12.
  for (TWideCharInfo& e : WideCharsInfo) {
    if (e.CharClass == cc_Letter) {
      // A pair must lead back both ways, so a letter whose capital has a different lower case is
      // not one.
      if (e.UpperCase != e.LowerCase && !e.IsTitle)
        e.IsCasePair = WideCharsInfo[e.LowerCase].UpperCase == e.UpperCase &&
                       WideCharsInfo[e.UpperCase].LowerCase == e.LowerCase;
    } else {
      e.IsUpper = false;
      e.IsCasePair = false;
    }
  }
  // 13.
  for (uint32_t c = 0; c < kChars; ++c) {
    TWideCharInfo& e = WideCharsInfo[c];
    // Last, because earlier steps use these fields as data; it makes case mapping leave marks and
    // undefined code points unchanged.
    if (!e.IsDefined || e.IsComposingMark) e.UpperCase = e.LowerCase = char16_t(c);
  }
}

void FinalizeCharInfo() {
  for (TWideCharInfo& e : WideCharsInfo) {
    // The swap frees the memory. The scalar fields stay, and GetBaseWideChar then returns its
    // argument.
    std::vector<char16_t>().swap(e.Decomposition);
    std::vector<char16_t>().swap(e.TitleCase);
    TMapInfo().swap(e.Compositions);
  }
}

TUnitRegistration UnicodeCharInfoUnit(uo_qxUnicodeCharInfo, "qxUnicodeCharInfo", BuildCharInfo,
                                      FinalizeCharInfo);

}  // namespace

// Takes the first unit of each decomposition in turn: if 1EA4h splits into 00C2h 0301h and 00C2h
// into 0041h 0302h, the result is 0041h. A character without a decomposition comes back as it is.
char16_t GetBaseWideChar(char16_t c) {
  // Decompositions never form a cycle; the bound only keeps a damaged table from hanging.
  for (int depth = 0; depth < 16 && !WideCharsInfo[c].Decomposition.empty(); ++depth)
    c = WideCharsInfo[c].Decomposition[0];
  return c;
}

}  // namespace orv
