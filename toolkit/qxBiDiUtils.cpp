/*
 * Splits text into runs of one bidirectional class, resolves their embedding levels and gives
 * their display order. Text2Run, Text2RunU and Text2RunEx look characters up in one class table
 * and report each run at level 0 through a callback. ResolveRuns then rewrites the collected runs
 * in place in four passes, explicit codes, weak types, neutrals and implicit levels, each relying
 * on the classes the pass before it leaves. Reorder needs the final levels, and
 * GetRunDirectionOverride compares a run's final class with the OrgType that the passes leave
 * alone.
 */
#include "toolkit/qxBiDiUtils.h"

#include <algorithm>
#include <exception>

#include "foundation/qxUTF8.h"
#include "foundation/wpExceptions.h"

namespace orv {

namespace {

using enum TBiDiType;

// The table is indexed by UTF-16 code unit. A unit outside the ranges below keeps the zero value,
// which is ON, and that includes both halves of a surrogate pair, so a pair is never split between
// two runs.
constexpr std::array<TBiDiType, 65536> MakeClassTable() {
  std::array<TBiDiType, 65536> t{};
  auto set = [&t](uint32_t first, uint32_t last, TBiDiType c) {
    for (uint32_t i = first; i <= last; ++i) t[i] = c;
  };
  set(0x0041, 0x005A, L);
  set(0x0061, 0x007A, L);
  set(0x00C0, 0x00F6, L);
  set(0x00F9, 0x02A8, L);
  set(0x0401, 0x044F, L);
  set(0x0451, 0x045C, L);
  set(0x0020, 0x0020, WS);
  set(0x002C, 0x002C, CS);
  set(0x002E, 0x002F, CS);
  set(0x0030, 0x0039, EN);
  set(0x0300, 0x037F, NSM);
  set(0x0591, 0x05F4, R);
  set(0x0621, 0x064A, AL);
  set(0x066E, 0x06D3, AL);
  set(0x064B, 0x0652, NSM);
  set(0x0660, 0x0669, AN);
  set(0x06F0, 0x06F9, AN);
  set(0x202A, 0x202A, LRE);
  set(0x202B, 0x202B, RLE);
  set(0x202C, 0x202C, PDF);
  set(0x202D, 0x202D, LRO);
  set(0x202E, 0x202E, RLO);
  set(0x202F, 0x202F, CS);
  return t;
}

// Code points beyond the table are ON, the class their surrogate halves have in it, so UTF-8 and
// UTF-16 text agree.
TBiDiType ClassOf(uint32_t codePoint) {
  return codePoint < 65536 ? WCharBiDiTypes[codePoint] : ON;
}

// ---------------------------------------------------------------------------------------------
// The state machines of the weak and neutral passes, as in the reference implementation of the
// algorithm. An action names the class given to the pending runs (the deferred runs immediately
// before this one), whether this run joins them, and the class given to this run.

constexpr uint8_t kNone = 0xFF;

// kNone in Pending leaves the waiting runs waiting, and in Own it leaves this run's class as it
// is.
struct TAction {
  uint8_t Pending = kNone;  // a class, kNone, or kEmbedding (neutral pass: the level's direction)
  bool Add = false;
  uint8_t Own = kNone;
};

struct TCell {
  uint8_t Next;
  TAction Action;
};

// Like kNone this lies outside the TBiDiType values, so it must be turned into L or R before it is
// stored in a run; pendingClass in ResolveNeutral does that.
constexpr uint8_t kEmbedding = 0xFE;

constexpr uint8_t ActionClass(char c) {
  switch (c) {
    case 'N':
      return uint8_t(ON);
    case 'L':
      return uint8_t(L);
    case 'R':
      return uint8_t(R);
    case 'A':
      return uint8_t(AN);
    case 'E':
      return uint8_t(EN);
    case 'e':
      return kEmbedding;
    default:
      return kNone;
  }
}

// "xx", "xA", "Nx", "x+x", "ExE", "N+x": the pending class, an optional "+" or "x" for joining, and
// this run's class.
constexpr TAction ParseAction(const char* a) {
  // For example "ExE" makes the waiting runs EN and this run EN without joining it, while "x+x"
  // settles nothing and only adds this run to those waiting. The letter x falls to the default of
  // ActionClass and gives kNone.
  TAction r;
  r.Pending = ActionClass(a[0]);
  if (a[2] == 0) {
    r.Own = ActionClass(a[1]);
  } else {
    r.Add = a[1] == '+';
    r.Own = ActionClass(a[2]);
  }
  return r;
}

// Weak states.
enum : uint8_t { xa, xr, xl, ao, ro, lo, rt, lt, cn, ra, re, la, le, ac, rc, rs, lc, ls, ret, let };
constexpr int kWeakStates = 20;
constexpr int kWeakClasses = 10;  // ON .. ET

// A row is found by the value of its state and a column by the value of the TBiDiType, so
// reordering either enumeration means reordering the rows or columns with it. For example "1,2"
// after right-to-left text goes from xr to re, then to rs where the comma waits, and the second
// number's "ExE" makes the comma EN. After Latin text the same path through le and ls turns all
// three runs into L.
struct TWeakRow {
  uint8_t Next[kWeakClasses];
  const char* Action[kWeakClasses];
};

// Columns: ON, L, R, AN, EN, AL, NSM, CS, ES, ET.
constexpr TWeakRow kWeakRows[kWeakStates] = {
    /* xa */ {{ao, xl, xr, cn, cn, xa, xa, ao, ao, ao},
              {"xx", "xx", "xx", "xx", "xA", "xR", "xR", "xN", "xN", "xN"}},
    /* xr */
    {{ro, xl, xr, ra, re, xa, xr, ro, ro, rt}, {"xx", "xx", "xx", "xx", "xE", "xR", "xR", "xN", "xN", "x+x"}},
    /* xl */
    {{lo, xl, xr, la, le, xa, xl, lo, lo, lt}, {"xx", "xx", "xx", "xx", "xL", "xR", "xL", "xN", "xN", "x+x"}},
    /* ao */
    {{ao, xl, xr, cn, cn, xa, ao, ao, ao, ao}, {"xx", "xx", "xx", "xx", "xA", "xR", "xN", "xN", "xN", "xN"}},
    /* ro */
    {{ro, xl, xr, ra, re, xa, ro, ro, ro, rt}, {"xx", "xx", "xx", "xx", "xE", "xR", "xN", "xN", "xN", "x+x"}},
    /* lo */
    {{lo, xl, xr, la, le, xa, lo, lo, lo, lt}, {"xx", "xx", "xx", "xx", "xL", "xR", "xN", "xN", "xN", "x+x"}},
    /* rt */
    {{ro, xl, xr, ra, re, xa, rt, ro, ro, rt},
     {"Nx", "Nx", "Nx", "Nx", "ExE", "NxR", "x+x", "NxN", "NxN", "x+x"}},
    /* lt */
    {{lo, xl, xr, la, le, xa, lt, lo, lo, lt},
     {"Nx", "Nx", "Nx", "Nx", "LxL", "NxR", "x+x", "NxN", "NxN", "x+x"}},
    /* cn */
    {{ao, xl, xr, cn, cn, xa, cn, ac, ao, ao}, {"xx", "xx", "xx", "xx", "xA", "xR", "xA", "x+x", "xN", "xN"}},
    /* ra */
    {{ro, xl, xr, ra, re, xa, ra, rc, ro, rt},
     {"xx", "xx", "xx", "xx", "xE", "xR", "xA", "x+x", "xN", "x+x"}},
    /* re */
    {{ro, xl, xr, ra, re, xa, re, rs, rs, ret},
     {"xx", "xx", "xx", "xx", "xE", "xR", "xE", "x+x", "x+x", "xE"}},
    /* la */
    {{lo, xl, xr, la, le, xa, la, lc, lo, lt},
     {"xx", "xx", "xx", "xx", "xL", "xR", "xA", "x+x", "xN", "x+x"}},
    /* le */
    {{lo, xl, xr, la, le, xa, le, ls, ls, let},
     {"xx", "xx", "xx", "xx", "xL", "xR", "xL", "x+x", "x+x", "xL"}},
    /* ac */
    {{ao, xl, xr, cn, cn, xa, ao, ao, ao, ao},
     {"Nx", "Nx", "Nx", "Ax", "AxA", "NxR", "NxN", "NxN", "NxN", "NxN"}},
    /* rc */
    {{ro, xl, xr, ra, re, xa, ro, ro, ro, rt},
     {"Nx", "Nx", "Nx", "Ax", "NxE", "NxR", "NxN", "NxN", "NxN", "N+x"}},
    /* rs */
    {{ro, xl, xr, ra, re, xa, ro, ro, ro, rt},
     {"Nx", "Nx", "Nx", "Nx", "ExE", "NxR", "NxN", "NxN", "NxN", "N+x"}},
    /* lc */
    {{lo, xl, xr, la, le, xa, lo, lo, lo, lt},
     {"Nx", "Nx", "Nx", "Ax", "NxL", "NxR", "NxN", "NxN", "NxN", "N+x"}},
    /* ls */
    {{lo, xl, xr, la, le, xa, lo, lo, lo, lt},
     {"Nx", "Nx", "Nx", "Nx", "LxL", "NxR", "NxN", "NxN", "NxN", "N+x"}},
    /* ret */
    {{ro, xl, xr, ra, re, xa, ret, ro, ro, ret},
     {"xx", "xx", "xx", "xx", "xE", "xR", "xE", "xN", "xN", "xE"}},
    /* let */
    {{lo, xl, xr, la, le, xa, let, lo, lo, let},
     {"xx", "xx", "xx", "xx", "xL", "xR", "xL", "xN", "xN", "xL"}},
};

// Neutral states.
enum : uint8_t { nr, nl, nrn, nln, na, nna };
constexpr int kNeutralStates = 6;
constexpr int kNeutralClasses = 5;  // ON, L, R, AN, EN

// Five columns are enough because the weak pass leaves only ON, L, R, AN and EN, besides the BN
// that ResolveNeutral steps over. A neutral between two R runs ends as R through "Rx"; between L
// and R it meets "ex" and takes the direction of its level.
struct TNeutralRow {
  uint8_t Next[kNeutralClasses];
  const char* Action[kNeutralClasses];
};

constexpr TNeutralRow kNeutralRows[kNeutralStates] = {
    /* r */ {{nrn, nl, nr, nr, nr}, {"x+x", "xx", "xx", "xx", "xx"}},
    /* l */ {{nln, nl, nr, na, nl}, {"x+x", "xx", "xx", "xx", "xL"}},
    /* rn */ {{nrn, nl, nr, nr, nr}, {"x+x", "ex", "Rx", "Rx", "Rx"}},
    /* ln */ {{nln, nl, nr, na, nl}, {"x+x", "Lx", "ex", "ex", "LxL"}},
    /* a */ {{nna, nl, nr, na, nl}, {"x+x", "xx", "xx", "xx", "xL"}},
    /* na */ {{nna, nl, nr, na, nl}, {"x+x", "ex", "Rx", "Rx", "ex"}},
};

struct TTables {
  TCell Weak[kWeakStates][kWeakClasses];
  TCell Neutral[kNeutralStates][kNeutralClasses];
};

// The action strings are parsed here at compile time, so the passes read finished cells and never
// the text.
constexpr TTables MakeTables() {
  TTables t{};
  for (int s = 0; s < kWeakStates; ++s)
    for (int c = 0; c < kWeakClasses; ++c)
      t.Weak[s][c] = TCell{kWeakRows[s].Next[c], ParseAction(kWeakRows[s].Action[c])};
  for (int s = 0; s < kNeutralStates; ++s)
    for (int c = 0; c < kNeutralClasses; ++c)
      t.Neutral[s][c] = TCell{kNeutralRows[s].Next[c], ParseAction(kNeutralRows[s].Action[c])};
  return t;
}

constexpr TTables kTables = MakeTables();

TBiDiType LevelDirection(int32_t level) {
  return IsR2L(level) ? R : L;
}

// The Count runs before End take Cls.
void SetPending(TRun* runs, int32_t end, int32_t count, TBiDiType cls) {
  for (int32_t i = end - count; i < end; ++i) runs[i].BiDiType = cls;
}

// ---------------------------------------------------------------------------------------------
// Explicit levels. Nest counts every embedding code met, Valid those that opened an embedding, so
// a PDF first closes the codes that overflowed the level limit before it ends a real embedding.
// The runs consumed from Pos, a closing PDF included.

int32_t ResolveExplicit(TRun* runs, int32_t pos, int32_t end, int32_t level, TBiDiType override,
                        int32_t nest) {
  // The nesting count at entry belongs to this call's own embedding. While nest is above it, codes
  // that hit the level limit are still open, and a PDF pays for one of those first.
  const int32_t valid = nest;
  int32_t i = pos;
  for (; i < end; ++i) {
    TRun& run = runs[i];
    const TBiDiType cls = run.BiDiType;
    bool closes = false;
    switch (cls) {
      case RLE:
      case RLO:
      case LRE:
      case LRO: {
        // From level 0 a right-to-left code leads to 1 and a left-to-right one to 2; from level 1
        // they lead to 3 and 2.
        const bool rtl = cls == RLE || cls == RLO;
        // The next odd level for a right-to-left code, the next even one for a left-to-right one.
        const int32_t next =
            rtl ? (IsR2L(level) ? level + 2 : level + 1) : (IsR2L(level) ? level + 1 : level + 2);
        ++nest;
        run.BiDiType = BN;
        if (next < BIDI_LEVEL_LIMIT) {
          run.Level = uint16_t(next);
          // A plain embedding passes ON, so an override in force outside it does not reach the
          // runs inside.
          const TBiDiType inner = cls == RLO ? R : cls == LRO ? L : ON;
          // The inner call returns how many runs it consumed, its closing PDF included. Adding
          // that leaves i on the last of them, and the loop's increment moves to the first run
          // after the embedding.
          i += ResolveExplicit(runs, i + 1, end, next, inner, nest);
          --nest;
          continue;
        }
        break;
      }
      case PDF:
        run.BiDiType = BN;
        // With nothing open the PDF has no partner: it becomes BN and changes no level.
        if (nest > 0) {
          if (valid < nest)
            --nest;
          else
            closes = true;
        }
        break;
      default:
        break;
    }
    run.Level = uint16_t(level);
    if (override != ON && run.BiDiType != BN) run.BiDiType = override;
    // The closing PDF has already been given the inner level; the caller goes on after it at its
    // own level.
    if (closes) return i + 1 - pos;
  }
  return i - pos;
}

// ---------------------------------------------------------------------------------------------
// Weak types.

void ResolveWeak(TRun* runs, int32_t count, int32_t baseLevel) {
  // The start of the range acts as a strong run in the base direction, so a number at the very
  // start is kept EN at an odd level and becomes L at an even one.
  uint8_t state = IsR2L(baseLevel) ? xr : xl;
  int32_t pending = 0;
  for (int32_t i = 0; i < count; ++i) {
    TRun& run = runs[i];
    // Separators and white space have no column of their own in the weak table, so they enter it
    // as neutrals.
    if (run.BiDiType == S || run.BiDiType == WS || run.BiDiType == B) run.BiDiType = ON;
    if (run.BiDiType == BN) {
      // A boundary before a change of level acts as the start of the new level's run.
      const TRun* next = i + 1 < count ? &runs[i + 1] : nullptr;
      if (next && next->BiDiType != BN && next->Level != baseLevel) {
        if (next->Level > baseLevel) run.Level = next->Level;
        // The boundary now goes through the table as a strong run. After Latin text at level 0, an
        // RLE followed by a number at level 1 becomes R, so the number stays EN instead of turning
        // into L.
        run.BiDiType = LevelDirection(next->Level);
      } else {
        // SetPending counts back from the current run without gaps, so a boundary amid waiting
        // runs must be counted too; otherwise the earliest waiting run would miss its class.
        if (pending > 0) ++pending;
        continue;
      }
    }
    const uint8_t cls = uint8_t(run.BiDiType);
    // ResolveExplicit has turned the embedding codes and PDFs into BN, and BN is dealt with above,
    // so classes of the enumeration do not get here after that pass.
    if (cls >= kWeakClasses) {
      ORV_ASSERT_FAIL(" Invalid charecter state");
      state = IsR2L(baseLevel) ? xr : xl;
      continue;
    }
    const TCell& cell = kTables.Weak[state][cls];
    // The waiting runs are settled before this run may join, because an action such as "N+x" ends
    // one wait and starts another with this run.
    if (cell.Action.Pending != kNone) {
      SetPending(runs, i, pending, TBiDiType(cell.Action.Pending));
      pending = 0;
    }
    if (cell.Action.Own != kNone) run.BiDiType = TBiDiType(cell.Action.Own);
    if (cell.Action.Add) ++pending;
    state = cell.Next;
  }
  // Separators and terminators still waiting at the end have no number after them.
  SetPending(runs, count, pending, ON);
}

// ---------------------------------------------------------------------------------------------
// Neutral types.

void ResolveNeutral(TRun* runs, int32_t count, int32_t baseLevel) {
  uint8_t state = IsR2L(baseLevel) ? nr : nl;
  int32_t pending = 0;
  int32_t level = baseLevel;
  auto pendingClass = [&level](uint8_t c) { return c == kEmbedding ? LevelDirection(level) : TBiDiType(c); };
  for (int32_t i = 0; i < count; ++i) {
    TRun& run = runs[i];
    if (run.BiDiType == BN) {
      // As in the weak pass, a boundary among waiting neutrals is counted so that the waiting
      // stretch stays unbroken.
      if (pending > 0) ++pending;
      continue;
    }
    const uint8_t cls = uint8_t(run.BiDiType);
    if (cls >= kNeutralClasses) {
      ORV_ASSERT_FAIL("Value of Runs[APos + i].BiDiType is Incorect " + std::to_string(i));
      continue;
    }
    const TCell& cell = kTables.Neutral[state][cls];
    if (cell.Action.Pending != kNone) {
      SetPending(runs, i, pending, pendingClass(cell.Action.Pending));
      pending = 0;
    }
    if (cell.Action.Own != kNone) run.BiDiType = TBiDiType(cell.Action.Own);
    if (cell.Action.Add) ++pending;
    state = cell.Next;
    // Set only after the cell's action, so "e" takes the direction of the waiting neutrals' level
    // and not that of the run that settles them.
    level = run.Level;
  }
  // The end of the range acts as a run in the direction of the last level.
  const TCell& last = kTables.Neutral[state][uint8_t(LevelDirection(level))];
  if (last.Action.Pending != kNone) SetPending(runs, count, pending, pendingClass(last.Action.Pending));
}

// ---------------------------------------------------------------------------------------------
// Implicit levels.

void ResolveImplicit(TRun* runs, int32_t count) {
  // A strong run against its level's direction rises by one: R at level 0 goes to 1, L at level 1
  // to 2. Numbers always end on an even level above the current one, 0 and 1 both giving 2, so
  // their digits read left to right. Runs still BN keep their level.
  for (int32_t i = 0; i < count; ++i) {
    TRun& run = runs[i];
    const bool odd = IsR2L(run.Level);
    switch (run.BiDiType) {
      case L:
        if (odd) ++run.Level;
        break;
      case R:
        if (!odd) ++run.Level;
        break;
      case AN:
      case EN:
        run.Level = uint16_t(run.Level + (odd ? 1 : 2));
        break;
      default:
        break;
    }
  }
}

}  // namespace

const std::array<TBiDiType, 65536> WCharBiDiTypes = MakeClassTable();

// The first strong character decides: digits, spaces and marks are passed over, so "12" followed
// by Hebrew gives 1. Text without a strong character gives 0.
int32_t GetStringBaseLevel(const std::u16string& s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  for (int32_t i = first; i < first + count; ++i) {
    const TBiDiType c = WCharBiDiTypes[s[size_t(i)]];
    if (c == L) return 0;
    if (c == R || c == AL) return 1;
  }
  return 0;
}

int32_t Text2Run(const std::u16string& s, int32_t start, int32_t count, const TOnRun& onRun) {
  if (!onRun) return 0;
  const int32_t first = CutStringRange(s.size(), start, count);
  // Starting from L means that marks at the very beginning are reported as an L run, whatever
  // follows them; Text2RunEx gives them the class of the next character instead.
  TBiDiType current = L;
  int32_t runStart = first;
  for (int32_t i = first; i < first + count; ++i) {
    const TBiDiType c = WCharBiDiTypes[s[size_t(i)]];
    if (c == NSM || c == current) continue;
    // Nothing is reported when the first character already differs from L, as the run before it
    // would be empty.
    if (i > runStart) onRun(runStart + 1, i - runStart, TRun{0, current, current});
    runStart = i;
    current = c;
  }
  if (first + count > runStart) onRun(runStart + 1, first + count - runStart, TRun{0, current, current});
  return count;
}

int32_t Text2RunU(std::string_view s, int32_t start, int32_t count, const TOnRun& onRun) {
  if (!onRun) return 0;
  const int32_t first = CutStringRange(s.size(), start, count) + 1;  // 1-based
  const int32_t limit = first + count;
  TBiDiType current = L;
  int32_t runStart = first;
  int32_t pos = first;
  while (pos < limit) {
    // UCharOrd moves pos past the character it reads, so the start of the character is kept for
    // the run boundary.
    const int32_t at = pos;
    const TBiDiType c = ClassOf(UCharOrd(s, pos));
    if (c == NSM || c == current) continue;
    if (at > runStart) onRun(runStart, at - runStart, TRun{0, current, current});
    runStart = at;
    current = c;
  }
  // The last run ends where decoding stopped, and the result is the number of bytes read, not of
  // characters.
  if (pos > runStart) onRun(runStart, pos - runStart, TRun{0, current, current});
  return pos - first;
}

int32_t Text2RunEx(const std::u16string& s, int32_t start, int32_t count, const TOnRunEx& onRunEx,
                   bool keepNSM) {
  if (!onRunEx) return 0;
  const int32_t first = CutStringRange(s.size(), start, count);
  // An empty range must leave here, since the first character is read below before any loop test.
  if (count < 1) return 0;
  const int32_t end = first + count;
  auto report = [&](int32_t from, int32_t to, TBiDiType cls) {
    TRunEx r;
    r.Run = TRun{0, cls, cls};
    r.Start = from + 1;
    r.Count = to - from;
    onRunEx(s, r);
  };
  int32_t i = first;
  TBiDiType current = WCharBiDiTypes[s[size_t(i)]];
  // A combining mark followed by a Hebrew letter gives one R run of two characters. If the range
  // holds nothing but marks, the run is L. With keepNSM marks form runs of class NSM.
  if (current == NSM && !keepNSM) {
    // Leading marks take the class of the first character after them.
    current = L;
    for (int32_t k = i; k < end; ++k)
      if (const TBiDiType c = WCharBiDiTypes[s[size_t(k)]]; c != NSM) {
        current = c;
        break;
      }
  }
  int32_t runStart = i;
  for (++i; i < end; ++i) {
    const TBiDiType c = WCharBiDiTypes[s[size_t(i)]];
    if (c == current || (c == NSM && !keepNSM)) continue;
    report(runStart, i, current);
    runStart = i;
    current = c;
  }
  report(runStart, end, current);
  return count;
}

// Changes the runs from aPos on in place and returns count. A range outside the span, an empty
// range and an exception all return 0, and after an exception the runs may be left partly
// resolved.
int32_t ResolveRuns(std::span<TRun> runs, int32_t aPos, int32_t count, TRunDirectionOverride override) {
  if (aPos < 0 || count < 0 || size_t(aPos) + size_t(count) > runs.size()) return 0;
  if (count == 0) return 0;
  TRun* r = runs.data() + aPos;
  int32_t level = 0;
  TBiDiType forced = ON;
  switch (override) {
    case rdoNone:
      // Without a given direction the first L, R or AL run sets the base level, as
      // GetStringBaseLevel does for characters; with none it stays 0.
      for (int32_t i = 0; i < count; ++i) {
        if (r[i].BiDiType == L) break;
        if (r[i].BiDiType == R || r[i].BiDiType == AL) {
          level = 1;
          break;
        }
      }
      break;
    case rdeL2R:
      // A left-to-right embedding starts at 2, the next even level above 0, so right-to-left runs
      // inside it end at 3.
      level = 2;
      break;
    case rdeR2L:
      level = 1;
      break;
    case rdoL2R:
      level = 2;
      forced = L;
      break;
    case rdoR2L:
      level = 1;
      forced = R;
      break;
  }
  try {
    // The order is fixed: the weak table has no columns for explicit codes, the neutral table none
    // for marks, separators or AL, and the implicit pass expects the neutrals to have a direction.
    ResolveExplicit(r, 0, count, level, forced, 0);
    ResolveWeak(r, count, level);
    ResolveNeutral(r, count, level);
    ResolveImplicit(r, count);
  } catch (const std::exception&) {
    return 0;
  }
  return count;
}

// Fills order with indices into runs, counted from the start of the span and not from aPos, so
// that order[k] is the run shown at place k from the left. Levels 1, 2, 2 from aPos 0 give 0, 2, 1
// after level 2 and 1, 2, 0 after level 1.
int32_t Reorder(std::span<const TRun> runs, int32_t aPos, int32_t count, std::span<int32_t> order) {
  if (aPos < 0 || count < 0 || size_t(aPos) + size_t(count) > runs.size() || order.size() < size_t(count))
    return 0;
  int32_t highest = 0;
  for (int32_t k = 0; k < count; ++k) {
    order[size_t(k)] = aPos + k;
    highest = std::max<int32_t>(highest, runs[size_t(aPos + k)].Level);
  }
  // From the highest level down, each stretch at that level or above turns round.
  for (int32_t level = highest; level >= 1; --level) {
    int32_t k = 0;
    while (k < count) {
      // The level is looked up through order, because earlier turns at higher levels have already
      // moved the runs.
      if (runs[size_t(order[size_t(k)])].Level < level) {
        ++k;
        continue;
      }
      int32_t e = k;
      while (e < count && runs[size_t(order[size_t(e)])].Level >= level) ++e;
      std::reverse(order.begin() + k, order.begin() + e);
      k = e;
    }
  }
  return count;
}

// Meant for runs that ResolveRuns has finished. A space between Hebrew words was WS and is now R,
// so it needs rdoR2L; Hebrew made L by an override needs rdoL2R. Numbers that stay EN or AN, and
// letters that keep their own direction, need none.
TRunDirectionOverride GetRunDirectionOverride(const TRun& run) {
  const bool rtlOrigin = run.OrgType == R || run.OrgType == AL;
  if (rtlOrigin && run.BiDiType == L) return rdoL2R;
  if (!rtlOrigin && run.BiDiType == R) return rdoR2L;
  return rdoNone;
}

}  // namespace orv
