#include "imaging/qxImage.h"

#include <algorithm>
#include <cmath>

namespace orv {

TBitmapFilter Rotate90CW = nullptr;
TBitmapFilter Rotate90CCW = nullptr;
TBitmapFilter Rotate180 = nullptr;

// ---------------------------------------------------------------------------------------------
// TBitmapStore

TBitmapStore::TBitmapStore() : TagLock(New<TCriticalSection>()), CacheLock(New<TCriticalSection>()) {}

void TBitmapStore::Dispose() {
  Levels.clear();
  if (Tags) Tags->FreeItems();
  Tags = nullptr;
  ColorProfile = nullptr;
  TagLock = nullptr;
  CacheLock = nullptr;
  TRefObject::Dispose();
}

TBitmap* TBitmapStore::GetBitmap(int32_t level, TPixelFormat* format, TBitmapClass cls) {
  if (level < 0) {
    ORV_ASSERT_FAIL(ClassName() + ".GetBitmap - Index<0");
    return nullptr;
  }
  CacheLock->Enter();
  struct TLeave {
    TCriticalSection* Lock;
    ~TLeave() { Lock->Leave(); }
  } leave{CacheLock.Get()};
  if (int32_t(Levels.size()) <= level) {
    size_t n = std::max<size_t>(Levels.size(), 4);
    while (n <= size_t(level)) n *= 2;
    Levels.resize(n);
  }
  if (!format) format = GetLevelFormat(level);
  for (const TRef<TBitmap>& item : Levels[size_t(level)].Items)
    if (TBitmap* found = GetContainBitmapIfAvailable(item.Get(), cls, format)) return found;
  TBitmap* base;
  if (!Levels[size_t(level)].Items.empty()) {
    base = Levels[size_t(level)].Items.front().Get();
  } else {
    TMipLevelResult res = GetMipLevel(level, format, cls);
    if (!res.Bitmap) {
      ORV_ASSERT_FAIL("\"" + ClassName() + ".GetMipLevel(" + std::to_string(level) + ")\" Not Assigned");
      return nullptr;
    }
    ORV_ASSERT(res.Level == level, "Incorrect MipLevelIndex");
    // The recursion of the halving path may have grown the table meanwhile: index it afresh.
    TLevelCache& cache = Levels[size_t(level)];
    cache.FirstOwned = res.Owned ? 0 : 1;
    base = res.Bitmap.Get();
    cache.Items.insert(cache.Items.begin(), std::move(res.Bitmap));
    if (TBitmap* found = GetContainBitmapIfAvailable(base, cls, format)) return found;
  }
  if (!format) format = base->PixelFormat;
  if (!format) {
    ORV_ASSERT_FAIL("qxBitmap.DefBitmapClass Not Assigned");
    return nullptr;
  }
  TRef<TBitmap> converted = ConvertBitmap(base, format, cls, OnProgress);
  if (!converted) {
    ORV_ASSERT_FAIL("Invalid Combination Of Bitmap Parameters");
    return nullptr;
  }
  TBitmap* result = converted.Get();
  Levels[size_t(level)].Items.push_back(std::move(converted));
  return result;
}

TPixelFormat* TBitmapStore::GetLevelFormat(int32_t) {
  return nullptr;
}

TBitmap* TBitmapStore::GetContainBitmapIfAvailable(TBitmap* bitmap, TBitmapClass cls, TPixelFormat* format) {
  return CheckBitmapFormat(bitmap, format, cls) ? bitmap : nullptr;
}

bool TBitmapStore::ReleaseBitmap(int32_t, TBitmap*) {
  return true;
}

TList* TBitmapStore::Lock(bool createTags) {
  TagLock->Enter();
  if (createTags && !Tags) Tags = New<TList>();
  return Tags.Get();
}

void TBitmapStore::Unlock() {
  TagLock->Leave();
}

TList* TBitmapStore::GetTags() {
  if (!Tags) Tags = New<TList>();
  return Tags.Get();
}

void TBitmapStore::AddTag(TRef<TRefObject> tag) {
  TList* tags = Lock(true);
  tags->Add(tag.Detach());
  Unlock();
}

TRefObject* TBitmapStore::FindTag(TBitmapStore* store, TClassMatch tagClass) {
  if (!store || !store->Tags) return nullptr;
  TList* tags = store->Lock(false);
  TRefObject* found = nullptr;
  int32_t index = 0;
  if (tags && tags->FindFirstClass(tagClass, index)) found = tags->GetItems(index);
  store->Unlock();
  return found;
}

TRef<TRefObject> TBitmapStore::RemoveTag(TRefObject* tag) {
  TList* tags = Lock(false);
  TRef<TRefObject> removed;
  if (tags && tag && tags->Remove(tag) >= 0) removed = TRef<TRefObject>::Adopt(tag);
  Unlock();
  return removed;
}

// ---------------------------------------------------------------------------------------------
// Level choice

int32_t GetMipLevelIndex(TSize size, int32_t w, int32_t h) {
  if (w < 1 || h < 1) {
    ORV_ASSERT_FAIL("GetMipLevelIndex - Invalid Size");
    return 0;
  }
  int32_t level = 0;
  int64_t cx = size.cx, cy = size.cy;
  while (true) {
    const int64_t nx = (cx + 1) / 2, ny = (cy + 1) / 2;
    if (nx <= w || ny <= h || (nx == cx && ny == cy)) break;
    cx = nx;
    cy = ny;
    ++level;
  }
  return level;
}

int32_t GetScaleFactorIndex(float scale, std::span<const int32_t> factors, int32_t count) {
  const int64_t v = std::llround(double(scale) * 100);
  const int32_t n = std::min<int32_t>(count, int32_t(factors.size()));
  for (int32_t i = 0; i < n; ++i)
    if (factors[size_t(i)] >= v) return i;
  return n - 1;
}

}  // namespace orv
