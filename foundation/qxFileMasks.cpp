/*
 * Parses mask text into linked chains and matches file names against them. The compound mask walks
 * the text with a 1-based position that it shares with the single-mask parser, which moves it on
 * to the separator that ends each mask. Matching is a recursion along the parts: each one checks
 * its own piece of the name and hands the next position and dot count to its successor, and the
 * last part decides whether the match may end there. All parts of one match share a TCheckParams,
 * so the lower-case name is made once and reused when "*" retries.
 */
#include "foundation/qxFileMasks.h"

#include <utility>

#include "foundation/vuZivuvoRadez.h"
#include "foundation/ziZevod.h"

namespace orv {

namespace {

// Appends a new part of kind T to the chain; the chain owns it.
template <class T>
T* AppendPart(TMaskPart*& first, TMaskPart*& last) {
  // The constructor links the part into the chain, so the reference is detached here and the
  // chain's raw pointer keeps the part alive.
  return New<T>(first, last).Detach();
}

[[noreturn]] void RaiseAtPos(std::u16string_view what, int32_t pos) {
  throw EFileMaskParsing(std::u16string(what) + u" at pos: " + IntToStr(pos));
}

// Frees a chain linked through Next one element at a time, so a long chain needs no deep recursion.
template <class T>
void FreeChain(T*& first) {
  T* item = std::exchange(first, nullptr);
  while (item) {
    // Next is cleared before the element is freed; otherwise its Dispose would free the rest of
    // the chain and the loop would go on with a dead pointer.
    T* next = std::exchange(item->Next, nullptr);
    Free(item);
    item = next;
  }
}

bool IsSeparator(char16_t c) {
  return c == u',' || c == u';' || c == u'|';
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parts

TMaskPart::TMaskPart(TMaskPart*& first, TMaskPart*& last) {
  if (!first) first = this;
  if (last) last->Next = this;
  last = this;
}

void TMaskPart::Dispose() {
  FreeChain(Next);
  TRefObject::Dispose();
}

void TEqualPart::SetModel(const std::u16string& model) {
  Model = model;
  ModelLength = static_cast<int32_t>(model.size());
}

bool TEqualPart::Check(std::u16string_view name, TCheckParams& params, int32_t pos, int32_t dotCount) {
  // Counts the characters left from pos on: a name of 5 at pos 3 has 3. A pos past the end gives
  // zero or less and fails here too.
  if (params.NameLength - pos + 1 < ModelLength) return false;
  if (!params.Prepared) {
    params.LowerName = WideLowerCase(name);
    params.LowerLength = static_cast<int32_t>(params.LowerName.size());
    params.Prepared = true;
  }
  // Lower-casing may change the length, so the bound is tested again on the text that is really
  // indexed below.
  if (params.LowerLength - pos + 1 < ModelLength) return false;
  for (int32_t i = 0; i < ModelLength; ++i) {
    const char16_t c = params.LowerName[static_cast<size_t>(pos - 1 + i)];
    if (c != Model[static_cast<size_t>(i)]) return false;
    if (c == u'.') ++dotCount;
  }
  const int32_t after = pos + ModelLength;
  if (Next) return Next->Check(name, params, after, dotCount);
  return after == params.LowerLength + 1;
}

bool TAnyChars::Check(std::u16string_view name, TCheckParams& params, int32_t pos, int32_t dotCount) {
  if (!Next) return true;
  // Runs one past the last character so that a following "." can match a missing extension. With
  // "*.*" and "readme" the dot fails at 1 to 6 and matches at 7.
  for (int32_t p = pos; p <= params.NameLength + 1; ++p) {
    if (Next->Check(name, params, p, dotCount)) return true;
    // Dots swallowed by the star are counted, so that "*." refuses "a.b": at position 4 the count
    // is already 1.
    if (p <= params.NameLength && name[static_cast<size_t>(p - 1)] == u'.') ++dotCount;
  }
  return false;
}

bool TSingleChar::Check(std::u16string_view name, TCheckParams& params, int32_t pos, int32_t dotCount) {
  if (pos < 1 || pos > params.NameLength) return false;
  if (name[static_cast<size_t>(pos - 1)] == u'.') ++dotCount;
  if (Next) return Next->Check(name, params, pos + 1, dotCount);
  return pos == params.NameLength;
}

bool TDotChar::Check(std::u16string_view name, TCheckParams& params, int32_t pos, int32_t dotCount) {
  if (pos == params.NameLength + 1) {
    // The dot stands for the missing extension of a name that is used up.
    if (DotIndex == 0) {
      // A name that already used up a dot has an extension, so its end can't stand for a missing
      // one.
      if (dotCount > 0) return false;
      if (!Next) return true;
    } else if (Next) {
      return false;
    } else {
      // A later dot that ends the mask: nothing is left to match after the missing extension.
      return true;
    }
    // Passing NameLength + 2 keeps the end from being used twice: "a.." doesn't match "a", because
    // the second dot finds neither a character nor the end.
    return Next->Check(name, params, pos + 1, dotCount + 1);
  }
  if (pos < 1 || pos > params.NameLength) return false;
  if (name[static_cast<size_t>(pos - 1)] != u'.') return false;
  if (Next) return Next->Check(name, params, pos + 1, dotCount + 1);
  return pos == params.NameLength;
}

// ---------------------------------------------------------------------------------------------
// TSingleFileMask

void TSingleFileMask::Dispose() {
  FreeChain(Parts);
  FreeChain(Next);
  TRefObject::Dispose();
}

void TSingleFileMask::SetMask(const std::u16string& mask) {
  if (mask == Mask) return;
  FreeChain(Parts);
  Mask = mask;
  int32_t pos = 1;
  SetMaskEx(Mask, pos);
  if (pos <= static_cast<int32_t>(Mask.size())) RaiseAtPos(u"Incorrect Single File Mask Format", pos);
}

void TSingleFileMask::SetMaskEx(std::u16string_view mask, int32_t& pos) {
  // Parsing appends to parts already present, so the last part and the number of dots are found
  // first and DotIndex goes on from there.
  TMaskPart*& first = Parts;
  TMaskPart* last = first;
  int32_t dots = 0;
  for (TMaskPart* p = first; p; p = p->Next) {
    last = p;
    if (dynamic_cast<TDotChar*>(p)) ++dots;
  }
  if (pos < 1) pos = 1;
  const int32_t len = static_cast<int32_t>(mask.size());
  bool quoting = false;
  std::u16string run;
  // Closes the run of literal characters; at the end of the mask its trailing blanks are dropped.
  auto closeRun = [&](bool trimBlanks) {
    if (trimBlanks) {
      while (!run.empty() && run.back() == u' ') run.pop_back();
    }
    if (run.empty()) return;
    // The model is lower-cased here because Check compares it with the lower-cased name.
    AppendPart<TEqualPart>(first, last)->SetModel(WideLowerCase(run));
    run.clear();
  };
  for (; pos <= len; ++pos) {
    const char16_t c = mask[static_cast<size_t>(pos - 1)];
    if (IsSeparator(c)) break;
    switch (c) {
      case u'"':
        // Closing the run at a quote without trimming puts quoted blanks into a part of their own,
        // out of reach of the trimming at the end of the mask.
        closeRun(false);
        quoting = !quoting;
        break;
      case u'*':
      case u'?':
      case u'.':
        if (quoting) throw EFileMaskParsing(" Incorrect File Mask: Brace hasn't been closed ");
        closeRun(false);
        if (c == u'*') {
          // Adjacent stars become one part: "a**b" matches the same names as "a*b" without nested
          // retries.
          if (!dynamic_cast<TAnyChars*>(last)) AppendPart<TAnyChars>(first, last);
        } else if (c == u'?') {
          AppendPart<TSingleChar>(first, last);
        } else {
          AppendPart<TDotChar>(first, last)->DotIndex = dots++;
        }
        break;
      default:
        run += c;
        break;
    }
  }
  closeRun(true);
}

bool TSingleFileMask::Check(std::u16string_view name) const {
  if (!Parts) return false;
  TCheckParams params;
  params.NameLength = static_cast<int32_t>(name.size());
  return Parts->Check(name, params, 1, 0);
}

// ---------------------------------------------------------------------------------------------
// TCompoundFileMask

void TCompoundFileMask::Dispose() {
  Clear();
  TRefObject::Dispose();
}

void TCompoundFileMask::Clear() {
  FreeChain(Includes);
  FreeChain(Excludes);
  Mask.clear();
}

void TCompoundFileMask::SetMask(const std::u16string& mask) {
  if (mask == Mask) return;
  Clear();
  Mask = mask;
  const int32_t len = static_cast<int32_t>(Mask.size());
  if (len == 0) return;

  TSingleFileMask** tail = &Includes;  // where the next mask of the current chain goes
  // These flags hold what may come next. At the start a mask or "|" may come but no separator, so
  // "|thumb*" is accepted and ";a" raises.
  bool excluding = false;
  bool maskAllowed = true;
  bool separatorAllowed = false;
  bool excludeAllowed = true;
  int32_t pos = 1;
  while (pos <= len) {
    const char16_t c = Mask[static_cast<size_t>(pos - 1)];
    if (c == u' ') {
      ++pos;
    } else if (c == u',' || c == u';') {
      if (!separatorAllowed) RaiseAtPos(u"Incorrect separator \"" + std::u16string(1, c) + u"\"", pos);
      while (pos <= len &&
             (Mask[static_cast<size_t>(pos - 1)] == u',' || Mask[static_cast<size_t>(pos - 1)] == u';'))
        ++pos;
      // A separator that ends the text asks for no further mask, so "a;" is accepted. A run such
      // as "a;;b" counts as one separator.
      maskAllowed = pos <= len;
      separatorAllowed = false;
      excludeAllowed = false;
    } else if (c == u'|') {
      if (!excludeAllowed) RaiseAtPos(u"Incorrect Exclude File Mask Prefix \"|\"", pos);
      if (excluding) RaiseAtPos(u"Duplicate Exclude File Mask Prefix \"|\"", pos);
      excluding = true;
      tail = &Excludes;
      ++pos;
      maskAllowed = pos <= len;
      separatorAllowed = false;
      excludeAllowed = false;
    } else {
      TSingleFileMask* single = New<TSingleFileMask>().Detach();
      *tail = single;
      // The mask is already linked into its chain before it is parsed, so if parsing raises, Clear
      // still finds and frees it.
      tail = &single->Next;
      single->SetMaskEx(Mask, pos);
      maskAllowed = false;
      separatorAllowed = true;
      excludeAllowed = true;
    }
  }
  // Reached with the flag still set when the text holds only blanks, for example.
  if (maskAllowed) throw EFileMaskParsing("File Mask Expected");
}

bool TCompoundFileMask::Check(std::u16string_view name) const {
  for (const TSingleFileMask* m = Excludes; m; m = m->Next)
    if (m->Check(name)) return false;
  // With only excluding masks, as in "|thumb*", each name that got past them is admitted.
  if (!Includes) return true;
  for (const TSingleFileMask* m = Includes; m; m = m->Next)
    if (m->Check(name)) return true;
  return false;
}

}  // namespace orv
