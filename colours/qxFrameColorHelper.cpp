/*
 * Keeps a list of colours, newest at index 0, and copies changes to a section of an INI-like tree
 * while one is bound. AddColor takes new slots through AllocItem and SetCount and shifts through
 * SetColor, so these setters do the writing to the section, while SetIniSec fills memory from it.
 * One shared instance sits in gColorCache, made on first request and released by the unit's end
 * routine.
 */
#include "colours/qxFrameColorHelper.h"

#include <algorithm>

#include "foundation/qxUnits.h"
#include "storage/qxIni.h"

namespace orv {

namespace {

constexpr int32_t kFirstCapacity = 16;

TRef<TColorCache> gColorCache;

void EndColorHelper() {
  gColorCache = nullptr;
}

TUnitRegistration ColorHelperUnit(uo_qxFrameColorHelper, "qxFrameColorHelper", nullptr, EndColorHelper);

}  // namespace

// ---------------------------------------------------------------------------------------------
// TColorCache

TColorCache::TColorCache() : FSection(New<TIniList>()) {}

void TColorCache::Dispose() {
  SetIniSec(nullptr);
  TRefObject::Dispose();
}

bool TColorCache::AddColor(const TFColorA& c, int32_t maxCount) {
  int32_t i = -1;
  for (int32_t k = 0; k < FCount; ++k) {
    if (IsEqualColorsA(FColors[size_t(k)], c, false)) {
      i = k;
      break;
    }
  }
  const bool isNew = i < 0;
  if (isNew) i = FCount < maxCount ? AllocItem() : FCount - 1;
  // A cache asked to hold no colour at all has no slot to put it in.
  if (i < 0) return isNew;
  // Shifts from the back, because a forward pass would copy one colour over the rest. With A, B, C
  // held and C added, i is 2 and the result is C, A, B. When the list is full, i is the last slot
  // and its old colour is overwritten.
  for (int32_t j = i; j >= 1; --j) SetColor(j, FColors[size_t(j - 1)]);
  SetColor(0, c);
  return isNew;
}

void TColorCache::SetIniSec(TIniList* section) {
  FSection = TRef<TIniList>(section);
  if (!section) return;
  TIniItem* countItem = section->FindIdent(u"Count");
  const int64_t stored = countItem ? countItem->ToInt64(0) : 0;
  const int32_t count = int32_t(std::clamp<int64_t>(stored, 0, kMaxColorCacheRead));
  if (Capacity() < count) FColors.resize(size_t(count));
  // Fills the slots directly and not through SetColor, so reading writes nothing back. A missing
  // entry reads as value 0.
  for (int32_t i = 0; i < count; ++i) {
    TIniItem* item = section->FindIdentNum(u"Color", i);
    TFColorA c;
    c.SetValue(uint32_t(item ? item->ToInt64(0) : 0));
    FColors[size_t(i)] = c;
  }
  std::fill(FColors.begin() + count, FColors.end(), CLA_TRANSPARENT);
  FCount = count;
}

TFColorA TColorCache::GetColor(int32_t index) const {
  if (index < 0 || index >= FCount) return CLA_TRANSPARENT;
  return FColors[size_t(index)];
}

void TColorCache::SetColor(int32_t index, const TFColorA& c) {
  if (index < 0 || index >= FCount) return;
  FColors[size_t(index)] = c;
  if (FSection) FSection->GetIdentNum(u"Color", index)->SetInt64(int64_t(c.Value()));
}

void TColorCache::SetCount(int32_t count) {
  count = std::max(count, 0);
  if (Capacity() < count) FColors.resize(size_t(count));
  while (FCount > count) {
    // FCount is lowered first, so it is the index of the slot being dropped and of its entry.
    --FCount;
    FColors[size_t(FCount)] = CLA_TRANSPARENT;
    if (!FSection) continue;
    if (TIniItem* item = FSection->FindIdentNum(u"Color", FCount)) FSection->Delete(item->Index());
  }
  if (!FSection) {
    FCount = count;
    return;
  }
  FSection->GetIdent(u"Count")->SetInt(count);
  while (FCount < count) {
    FSection->GetIdentNum(u"Color", FCount)->SetInt(0);
    ++FCount;
  }
}

int32_t TColorCache::AllocItem() {
  if (FCount >= Capacity()) FColors.resize(Capacity() == 0 ? kFirstCapacity : size_t(Capacity()) * 2);
  const int32_t index = FCount;
  SetCount(FCount + 1);
  return index;
}

// ---------------------------------------------------------------------------------------------
// The process's cache

TColorCache* ColorCache() {
  if (!gColorCache) gColorCache = New<TColorCache>();
  return gColorCache.Get();
}

void SetColorCache(TRef<TColorCache> cache) {
  gColorCache = std::move(cache);
}

}  // namespace orv
