#pragma once
// What the toolkit needs of the Unicode bidirectional algorithm, in its form before isolates: a
// class per UTF-16 code unit from a small table of the scripts the program meets (Latin, Cyrillic,
// Hebrew, Arabic, the explicit codes), the base direction of a string (P2, P3), the splitting of a
// text into runs of one class, the resolution of embedding levels over those runs (X1 to X9, W1 to
// W7, N1 and N2, I1 and I2) and their visual order (L2). Every rule treats a run as one character
// of its class, so the work grows with the number of runs, not of characters. Paragraph splitting,
// isolates, the reset of trailing white space and display-time mirroring are not done.
//
// Captions take only the base direction; the multi-line editor builds its text elements from runs,
// levels, the visual order and the direction each run must be forced into.
//
// Pure functions of their arguments; any thread.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/qxBiDiTypes.h"

namespace orv {

// Embedding levels stop below this one: a code that would need it opens no embedding.
constexpr int32_t BIDI_LEVEL_LIMIT = 63;

// The class of every UTF-16 code unit: ON except the letters, digits, separators, marks and explicit
// codes of the table in the unit. Surrogates (and so every character above U+FFFF) are ON.
extern const std::array<TBiDiType, 65536> WCharBiDiTypes;

// The level is odd.
inline bool IsR2L(int32_t level) {
  return (level & 1) != 0;
}

// The paragraph level of S[Start .. Start + Count - 1] (1-based): 0 when its first strong letter is
// L or there is none, 1 when it is R or AL.
int32_t GetStringBaseLevel(const std::u16string& s, int32_t start, int32_t count);

// Splits S[Start .. Start + Count - 1] into runs of one class (level 0), reported in order; a
// non-spacing mark joins the run before it (a leading one joins a first run of class L). The range
// is cut to the string. The number of code units split; 0 without OnRun.
int32_t Text2Run(const std::u16string& s, int32_t start, int32_t count, const TOnRun& onRun);
// The same over UTF-8 text, one code point at a time; Start and Count are 1-based byte positions
// and counts, code points above U+FFFF are ON. The bytes consumed: the last character may end
// beyond Start + Count.
int32_t Text2RunU(std::string_view s, int32_t start, int32_t count, const TOnRun& onRun);
// The same with each run's start and length in its record. Without KeepNSM a non-spacing mark joins
// the current run and a run that begins with marks takes the class of the first character after
// them; with it marks form runs of their own. A Start below 1 counts as 1; the range is cut to the
// string. The number of code units split.
int32_t Text2RunEx(const std::u16string& s, int32_t start, int32_t count, const TOnRunEx& onRunEx,
                   bool keepNSM);

// Resolves the embedding levels and classes of Runs[APos .. APos + Count - 1] in place, the base
// level and any override taken from Override. Count, or 0 when the range lies outside the array.
int32_t ResolveRuns(std::span<TRun> runs, int32_t aPos, int32_t count, TRunDirectionOverride override);
// Order[k] receives the index of the run shown k-th from the left, for the Count runs from APos;
// Order needs Count entries. Count, or 0 when the range or Order does not fit.
int32_t Reorder(std::span<const TRun> runs, int32_t aPos, int32_t count, std::span<int32_t> order);
// The direction a resolved run must be laid out in: rdoL2R for a right-to-left letter resolved to
// L, rdoR2L for anything else resolved to R, else rdoNone.
TRunDirectionOverride GetRunDirectionOverride(const TRun& run);

}  // namespace orv
