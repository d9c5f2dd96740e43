/*
 * Builds a paged folding table at unit start and answers folding, equality and order of UTF-16
 * text from it afterwards. Packed pair lists are decoded into pages, which are found through
 * CaseFoldingTables and owned through Chain. The folding functions walk their text by code points,
 * look up the page of each block and write the result into a bounded buffer. Before
 * InitCaseFolding and after FinalizeCaseFolding the slots are nil, and each code point then folds
 * to itself.
 */
#include "foundation/qxCaseFolding.h"

#include <cstdlib>

#include "foundation/qxCaseFoldingRes.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/ziZevod.h"

namespace orv {

std::array<TCharPage*, 0x1100> CaseFoldingTables{};

namespace {

TCharPage* Chain = nullptr;  // the most recent page; each page owns the one made before it

// Must hold at least the longest full folding, or FoldWhole would stop at that character and drop
// the rest.
constexpr int32_t kFoldBufferSize = 1024;

inline bool IsHigh(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
inline bool IsLow(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// The code point at s[i]: a high surrogate followed before end by a low one joins it. Returns the
// number of units taken.
inline int32_t NextCode(const char16_t* s, int32_t i, int32_t end, uint32_t& code) {
  const char16_t u = s[i];
  if (IsHigh(u) && i + 1 < end && IsLow(s[i + 1])) {
    code = 0x10000 + ((uint32_t(u - 0xD800) << 10) | uint32_t(s[i + 1] - 0xDC00));
    return 2;
  }
  code = u;
  return 1;
}

inline uint32_t Fold(uint32_t code) {
  return TCharPage::GetFold(CaseFoldingPage(code), code);
}

// Writes a code point as one unit or a surrogate pair at buffer[pos] when it fits before limit.
int32_t PutCode(uint32_t code, char16_t* buffer, int32_t pos, int32_t limit) {
  if (code > 0x10FFFF) {
    ORV_ASSERT_FAIL("Illegal char range for surrogates");
    code = 0xFFFD;
  }
  if (code < 0x10000) {
    if (pos >= limit) return 0;
    buffer[pos] = char16_t(code);
    return 1;
  }
  if (limit - pos < 2) return 0;
  buffer[pos] = char16_t(0xD800 | ((code - 0x10000) >> 10));
  // The low half needs no subtraction because 10000h is a multiple of 400h: 10428h gives D801h
  // DC28h.
  buffer[pos + 1] = char16_t(0xDC00 | (code & 0x3FF));
  return 2;
}

using TFoldWriter = int32_t (*)(uint32_t code, std::span<char16_t> buffer, int32_t pos, int32_t limit);

int32_t WriteSimple(uint32_t code, std::span<char16_t> buffer, int32_t pos, int32_t limit) {
  return PutCode(Fold(code), buffer.data(), pos, limit);
}

int32_t WriteFull(uint32_t code, std::span<char16_t> buffer, int32_t pos, int32_t limit) {
  return TCharPage::GetFoldFull(CaseFoldingPage(code), code, buffer, pos, limit);
}

// Counts units read and units written apart, since a full folding may be longer than its source. A
// result of 0 means an empty range, a negative pos or no room.
int32_t Fold2Buf(TFoldWriter write, std::u16string_view s, int32_t start, int32_t count,
                 std::span<char16_t> buffer, int32_t& pos, int32_t limit) {
  const int32_t first = CutStringRange(s.size(), start, count);
  if (pos < 0) return 0;
  if (int64_t(limit) > int64_t(buffer.size())) limit = int32_t(buffer.size());
  const char16_t* p = s.data() + first;
  int32_t i = 0;
  while (i < count) {
    uint32_t code;
    const int32_t units = NextCode(p, i, count, code);
    const int32_t written = write(code, buffer, pos, limit);
    if (written == 0) break;  // the next call starts with this character
    pos += written;
    i += units;
  }
  return i;
}

std::u16string FoldWhole(TFoldWriter write, std::u16string_view s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  std::u16string out;
  out.reserve(size_t(count));
  char16_t buffer[kFoldBufferSize];
  int32_t next = first + 1;
  while (count > 0) {
    int32_t pos = 0;
    // The whole remaining count is passed, so a surrogate pair is never cut between two rounds.
    const int32_t used = Fold2Buf(write, s, next, count, buffer, pos, kFoldBufferSize);
    out += Words2WideString(buffer, 0, pos);
    if (used == 0) break;
    next += used;
    count -= used;
  }
  return out;
}

// Order of two runs of n units under simple folding.
int32_t CompareFoldRange(const char16_t* a, const char16_t* b, int32_t n) {
  int32_t k = 0;
  while (k < n && a[k] == b[k]) ++k;
  if (k == n) return 0;
  // The first difference may be the low half of a pair whose high half matched.
  if (k > 0 && IsHigh(a[k - 1])) --k;
  // D801h DC00h against D801h DC28h first differs at unit 1; starting from unit 0 compares 10400h
  // with 10428h instead of two lone low halves.
  int32_t i = k;
  int32_t j = k;
  while (i < n && j < n) {
    uint32_t ca, cb;
    i += NextCode(a, i, n, ca);
    j += NextCode(b, j, n, cb);
    const uint32_t fa = Fold(ca);
    const uint32_t fb = Fold(cb);
    // A single unit folds below 10000h and a pair at or above it, so i and j stay in step while
    // the foldings agree.
    if (fa != fb) return int32_t(fa) - int32_t(fb);
  }
  return 0;
}

// The page of code's block, made when it does not exist yet; nil for a code point beyond the table.
TCharPage* PageFor(uint32_t code) {
  if (TCharPage* page = code <= 0x10FFFF ? CaseFoldingTables[code >> 8] : nullptr) return page;
  TRef<TCharPage> page = New<TCharPage>();
  page->Init(code);
  if (code > 0x10FFFF) return nullptr;  // Init refused it; the page goes with its holder
  return page.Detach();                 // the chain holds it from now on
}

// Expands runs: code carries on from entry to entry within one list, so their order matters, and
// Step is added before each mapping. From code 64, an entry with Step 1, Count 26 and Delta 32
// maps 65..90 to 97..122; a negative Count subtracts Delta instead.
void DecodeCasePairs(std::span<const TPackedCasePair> list) {
  uint32_t code = 0;
  for (const TPackedCasePair& pair : list) {
    const int32_t count = std::abs(int32_t(pair.Count));
    for (int32_t k = 0; k < count; ++k) {
      code += pair.Step;
      const uint32_t low = pair.Count > 0 ? code + pair.Delta : code - pair.Delta;
      const uint32_t fold = (code & 0xFF0000) | (low & 0xFFFF);
      if (TCharPage* page = PageFor(code)) page->Table[code & 0xFF] = uint16_t(fold);
    }
  }
}

void InitCaseFolding() {
  DecodeCasePairs(CommonCaseFolding);
  DecodeCasePairs(SimpleCaseFolding);
  // The first entry of a block must be its lowest code point, because AddFill fixes FirstFull from
  // it and refuses anything below.
  for (const TFullCasePair& pair : FullCaseFolding)
    if (TCharPage* page = PageFor(pair.Code)) page->AddFill(pair.Code, pair.Fold);
}

void FinalizeCaseFolding() {
  TCharPage* head = Chain;
  Chain = nullptr;
  Free(head);
}

TUnitRegistration CaseFoldingUnit(uo_qxCaseFolding, "qxCaseFolding", InitCaseFolding, FinalizeCaseFolding);

}  // namespace

void TCharPage::Init(uint32_t code) {
  if (code > 0x10FFFF) {
    ORV_ASSERT_FAIL("");
    return;
  }
  PageIndex = code >> 8;
  PlaneBase = code & 0xFF0000;
  // The plane is cut off here and put back by GetFold: for 10428h the entry is 0428h and PlaneBase
  // is 10000h.
  for (uint32_t i = 0; i < 256; ++i) Table[i] = uint16_t(PageIndex * 256 + i);
  CaseFoldingTables[PageIndex] = this;
  Next = Chain;
  Chain = this;
}

void TCharPage::AddFill(uint32_t code, std::u16string_view fold) {
  if (fold.empty()) return;
  if (FullFolds.empty()) {
    FirstFull = int32_t(code);
    // Slots reach from the first code point to the end of the block: DFh gives 256 - 223 = 33
    // slots.
    FullFolds.resize(256 - (code & 0xFF));
  }
  const int64_t slot = int64_t(code) - FirstFull;
  if (slot < 0 || slot >= int64_t(FullFolds.size())) {
    ORV_ASSERT_FAIL("");
    return;
  }
  FullFolds[size_t(slot)] = std::u16string(fold);
  if (FullCount < slot + 1) FullCount = int32_t(slot + 1);
}

void TCharPage::Dispose() {
  FreeAndNil(Next);
  // A page that Init refused has PageIndex 0 without holding that slot; the check keeps it from
  // clearing the page of block 0.
  if (CaseFoldingTables[PageIndex] == this) CaseFoldingTables[PageIndex] = nullptr;
  FullFolds.clear();
  TRefObject::Dispose();
}

// The result stays in the plane of code, so simple folding keeps the number of UTF-16 units, on
// which CompareFold relies to refuse different lengths unread.
uint32_t TCharPage::GetFold(const TCharPage* page, uint32_t code) {
  if (!page) return code;
  return page->Table[code & 0xFF] + page->PlaneBase;
}

int32_t TCharPage::GetFoldFull(const TCharPage* page, uint32_t code, std::span<char16_t> buffer, int32_t pos,
                               int32_t limit) {
  if (pos < 0) return 0;
  if (int64_t(limit) > int64_t(buffer.size())) limit = int32_t(buffer.size());
  if (page) {
    // A code below FirstFull wraps to a huge slot, so one comparison rejects both sides: 41h - DFh
    // gives FFFFFF62h.
    const uint32_t slot = code - uint32_t(page->FirstFull);
    if (slot < uint32_t(page->FullCount) && !page->FullFolds[slot].empty()) {
      const std::u16string& fold = page->FullFolds[slot];
      const int32_t n = int32_t(fold.size());
      if (limit - pos < n) return 0;
      fold.copy(buffer.data() + pos, fold.size());
      return n;
    }
  }
  return PutCode(GetFold(page, code), buffer.data(), pos, limit);
}

int32_t FoldCase2Buf(std::u16string_view s, int32_t start, int32_t count, std::span<char16_t> buffer,
                     int32_t& pos, int32_t limit) {
  return Fold2Buf(WriteSimple, s, start, count, buffer, pos, limit);
}

std::u16string FoldCase(std::u16string_view s, int32_t start, int32_t count) {
  return FoldWhole(WriteSimple, s, start, count);
}

int32_t FoldCaseFull2Buf(std::u16string_view s, int32_t start, int32_t count, std::span<char16_t> buffer,
                         int32_t& pos, int32_t limit) {
  return Fold2Buf(WriteFull, s, start, count, buffer, pos, limit);
}

std::u16string FoldCaseFull(std::u16string_view s, int32_t start, int32_t count) {
  return FoldWhole(WriteFull, s, start, count);
}

bool CompareFold(std::u16string_view s1, std::u16string_view s2) {
  if (s1.size() != s2.size()) return false;
  return CompareFoldRange(s1.data(), s2.data(), int32_t(s1.size())) == 0;
}

int32_t CompareFoldEx(std::u16string_view s1, std::u16string_view s2, int32_t start1, int32_t start2,
                      int32_t count1, int32_t count2) {
  const int32_t first1 = CutStringRange(s1.size(), start1, count1);
  const int32_t first2 = CutStringRange(s2.size(), start2, count2);
  const int32_t n = count1 < count2 ? count1 : count2;
  const int32_t order = CompareFoldRange(s1.data() + first1, s2.data() + first2, n);
  // The shared length decides first: "abc" against "ABCD" gives 0 over three units, then 3 - 4 =
  // -1.
  if (order != 0 || count1 == count2) return order;
  return count1 - count2;
}

}  // namespace orv
