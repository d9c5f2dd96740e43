#pragma once
// Unicode case folding (the CaseFolding data of Unicode 6.1) without any platform service: a paged
// table of the simple folding of every code point, the full foldings that expand to several units,
// and folding, equality and order of UTF-16 strings under simple folding. File names, keys, idents
// and path variables compare this way, as UTF-16 here and as UTF-8 in the byte strings, which read
// the same table.
//
// The table is built by the unit's start and only read afterwards, so any thread may use it.
// UTF-16 ranges take a 1-based Start (below 1 counts as 1) and a Count cut to the units that remain;
// a high surrogate followed inside the range by a low surrogate is one code point, any other unit is
// its own.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/SysObj.h"

namespace orv {

// The folding of one block of 256 code points. Pages exist only for blocks in which some code point
// folds; all pages form one chain from the most recent, which owns them.
class TCharPage : public TRefObject {
 public:
  // Low 16 bits of the simple folding of each code point of the block (itself when it does not fold).
  std::array<uint16_t, 256> Table{};
  TCharPage* Next = nullptr;  // the page made before this one
  uint32_t PageIndex = 0;     // code point >> 8
  uint32_t PlaneBase = 0;     // code point & FF0000h: the folding of c is Table[c & FFh] + PlaneBase
  int32_t FirstFull = 0;      // the first code point of the block with a full folding
  int32_t FullCount = 0;      // full-folding slots in use (highest used slot + 1)
  // 256 - (FirstFull & FFh) slots; slot i holds the full folding of FirstFull + i, or is empty.
  std::vector<std::u16string> FullFolds;

  // Makes this page the page of code's block: fills Table with the block's own code points, enters
  // the page in CaseFoldingTables and at the head of the chain. Used while the table is built.
  void Init(uint32_t code);
  // Records the full folding of a code point of this page; an empty fold is ignored.
  void AddFill(uint32_t code, std::u16string_view fold);
  // Frees the rest of the chain and clears the page's slot in CaseFoldingTables.
  void Dispose() override;

  // The simple folding of code, called with the page of its block, which may be absent (nil): an
  // absent page gives code itself.
  static uint32_t GetFold(const TCharPage* page, uint32_t code);
  // Writes the full folding of code at buffer[pos] when all its units fit before
  // min(limit, buffer.size()) and returns their number, else writes nothing and returns 0. Without a
  // full folding, the simple one is written (a surrogate pair above FFFFh). page may be nil.
  static int32_t GetFoldFull(const TCharPage* page, uint32_t code, std::span<char16_t> buffer, int32_t pos,
                             int32_t limit);
};

// One entry per block of 256 code points up to U+10FFFF, indexed by code point >> 8; nil where no
// code point of the block folds.
extern std::array<TCharPage*, 0x1100> CaseFoldingTables;

// The page of code's block, or nil (also for values beyond U+10FFFF).
inline const TCharPage* CaseFoldingPage(uint32_t code) {
  return (code >> 8) < CaseFoldingTables.size() ? CaseFoldingTables[code >> 8] : nullptr;
}

// The simple folding of the range written into buffer from pos, never at or beyond
// min(limit, buffer.size()); stops before a character that does not fit, advances pos and returns
// the number of units of s consumed.
int32_t FoldCase2Buf(std::u16string_view s, int32_t start, int32_t count, std::span<char16_t> buffer,
                     int32_t& pos, int32_t limit);
// The simple folding of the range; as long as the range.
std::u16string FoldCase(std::u16string_view s, int32_t start, int32_t count);
// The same with full folding (one character may give up to three units).
int32_t FoldCaseFull2Buf(std::u16string_view s, int32_t start, int32_t count, std::span<char16_t> buffer,
                         int32_t& pos, int32_t limit);
std::u16string FoldCaseFull(std::u16string_view s, int32_t start, int32_t count);

// Same number of units and the same simple folding of every code point.
bool CompareFold(std::u16string_view s1, std::u16string_view s2);
// Order of the two ranges under simple folding: the difference of the first two folded code points
// that differ; when one range is a prefix of the other under folding, Count1 - Count2.
int32_t CompareFoldEx(std::u16string_view s1, std::u16string_view s2, int32_t start1, int32_t start2,
                      int32_t count1, int32_t count2);

}  // namespace orv
