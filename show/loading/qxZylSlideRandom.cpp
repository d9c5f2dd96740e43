/*
 * Translates a slide number into the project section that holds it, through an order table cached
 * per project path. GetSlideRandomList builds a table on first request, and the other lookups
 * fetch it from there before taking the lock themselves to read or change it. RandomizePairsList
 * is separate: it shuffles an array of the caller and uses neither cache nor lock.
 */
#include "show/loading/qxZylSlideRandom.h"

#include <memory>
#include <mutex>
#include <unordered_map>

#include "foundation/RtlRandom.h"
#include "foundation/qxUnits.h"
#include "foundation/ziZevod.h"
#include "show/loading/qxZylTypes2.h"

namespace orv {

namespace {

// Guards the cache and every growth and read of a table.
std::recursive_mutex& SlideLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::unordered_map<std::u16string, TRef<TSlideRandomList>>& OrderCache() {
  static std::unordered_map<std::u16string, TRef<TSlideRandomList>> cache;
  return cache;
}

void FinalizeSlideRandom() {
  std::lock_guard guard(SlideLock());
  OrderCache().clear();
}

const TUnitRegistration kUnit(uo_qxZylSlideRandom, "qxZylSlideRandom", nullptr, &FinalizeSlideRandom);

}  // namespace

TSlideRandomList::TSlideRandomList(TIniFile* ini) {
  ORV_ASSERT(ini && ini->FindSection(u"Main"), "");
  const int32_t count = ReadSlidesCount(ini ? ini->FindSection(u"Times") : nullptr);
  for (int32_t i = 0; i < count; ++i) Pairs.push_back(TPair{i, 0});
}

TSlideRandomList* GetSlideRandomList(TIniFile* ini) {
  if (!ini) return nullptr;
  const std::u16string path = ini->ReadString(u"Main", u"ProjectFilePath", u"");
  if (path.empty()) return nullptr;
  std::lock_guard guard(SlideLock());
  // The first source with this path determines the starting table; later ones share it as it
  // stands. The cache keeps the reference, so the returned raw pointer is valid until
  // FinalizeSlideRandom clears it.
  TRef<TSlideRandomList>& entry = OrderCache()[path];
  if (!entry) entry = New<TSlideRandomList>(ini);
  return entry.Get();
}

TIniSection* GetSlideSection(TIniFile* ini, int32_t n) {
  ORV_ASSERT(ini, "");
  if (!ini || n < 0) return nullptr;
  int32_t section = n;
  // A slide past the end grows the table with entries that map to themselves. Sections are
  // numbered from 1: if Pairs[2].Index is 0, slide 2 is read from "Slide1". Without a table the
  // slide number is used directly.
  if (TSlideRandomList* table = GetSlideRandomList(ini)) {
    std::lock_guard guard(SlideLock());
    while (int32_t(table->Pairs.size()) <= n) table->Pairs.push_back(TPair{int32_t(table->Pairs.size()), 0});
    section = table->Pairs[size_t(n)].Index;
  }
  return ini->FindSection(u"Slide" + IntToStr(section + 1));
}

void RestoreSlideIndex(TIniFile* ini, int32_t n) {
  ORV_ASSERT(ini, "");
  TSlideRandomList* table = GetSlideRandomList(ini);
  if (!table || n < 0) return;
  std::lock_guard guard(SlideLock());
  const int32_t count = int32_t(table->Pairs.size());
  for (int32_t i = 0; i < count; ++i) {
    if (table->Pairs[size_t(i)].Index != n) continue;
    // Swapping keeps each section in the table once: with indexes {2, 0, 1} and n = 0, the result
    // is {0, 2, 1}.
    if (i != n && n < count) {
      table->Pairs[size_t(i)].Index = table->Pairs[size_t(n)].Index;
      table->Pairs[size_t(n)].Index = n;
    }
    return;
  }
}

void RandomizePairsList(TPair* pairs, int32_t count) {
  Randomize();
  for (int32_t i = 0; i < count; ++i) pairs[i].Key = Random(1000000);
  // Selection sort, moving the largest remaining key to the end each round. Keys 5, 9, 3 become 5,
  // 3, 9 and then 3, 5, 9. Whole pairs move, so the caller must fill Index beforehand.
  for (int32_t c = count; c > 1;) {
    int32_t m = 0;
    for (int32_t k = c - 1; k >= 1; --k)
      if (pairs[k].Key > pairs[m].Key) m = k;
    --c;
    if (m != c) std::swap(pairs[m], pairs[c]);
  }
}

}  // namespace orv
