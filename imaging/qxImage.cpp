/*
 * Holds decoded pictures in per-level bitmap caches and finds the loader that can decode a stream.
 * A load request runs through LoadStore, which tries the registered loaders in order, and the
 * first store returned is wrapped in a TImage. Bitmap requests are then answered from the store's
 * cache, filled on a miss by the virtual GetMipLevel or by converting a bitmap already there.
 * CacheLock covers the levels and TagLock the tag list, so tag work need not wait for decoding.
 * Registration has to be finished before other threads load, because the registry has no lock.
 */
#include "imaging/qxImage.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "foundation/vuZivuvoRadez.h"

namespace orv {

TBitmapFilter Rotate90CW = nullptr;
TBitmapFilter Rotate90CCW = nullptr;
TBitmapFilter Rotate180 = nullptr;
TAllocImageFromBitmapFunc AllocImageFromBitmap = nullptr;
TLoadFilter DefLoadFilter;

namespace {

// Appended during start-up on the main thread and read afterwards without a lock.
std::vector<TImageLoader> Loaders;

void EndImage() {
  Loaders.clear();
  // A std::function can hold captured objects; clearing it here destroys them at the unit's end,
  // not during static destruction.
  DefLoadFilter = nullptr;
}

TUnitRegistration ImageUnit(uo_qxImage, "qxImage", nullptr, EndImage);

// The extension must carry its leading dot, as the stored ones do after NormalizeLoaderExt.
bool LoaderHasExt(const TImageLoader& loader, const std::u16string& ext) {
  for (const std::u16string& e : loader.Exts)
    if (CompareString(e, ext, true) == 0) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TBitmapStore

TBitmapStore::TBitmapStore() : TagLock(New<TCriticalSection>()), CacheLock(New<TCriticalSection>()) {}

// The list holds detached references, so FreeItems must give them up before the list itself goes.
// The locks go too, so no other thread may still be using the store.
void TBitmapStore::Dispose() {
  Levels.clear();
  if (Tags) Tags->FreeItems();
  Tags = nullptr;
  ColorProfile = nullptr;
  TagLock = nullptr;
  CacheLock = nullptr;
  TRefObject::Dispose();
}

// Searches the level's cache, then asks the producer, then converts. CacheLock is held throughout,
// so two threads wanting the same bitmap get one object. The producer may call back into this
// method on the same thread for the level above, which needs a lock that can be entered again.
TBitmap* TBitmapStore::GetBitmap(int32_t level, TPixelFormat* format, TBitmapClass cls) {
  if (level < 0) {
    ORV_ASSERT_FAIL(ClassName() + ".GetBitmap - Index<0");
    return nullptr;
  }
  TLockGuard guard(CacheLock.Get());
  if (int32_t(Levels.size()) <= level) {
    // Doubling from at least 4: the first request for level 9 goes 4, 8, 16 and makes 16 entries.
    size_t n = std::max<size_t>(Levels.size(), 4);
    while (n <= size_t(level)) n *= 2;
    Levels.resize(n);
  }
  // The format may still be nil after this; then the first cached bitmap of a fitting class
  // answers the request.
  if (!format) format = GetLevelFormat(level);
  for (const TRef<TBitmap>& item : Levels[size_t(level)].Items)
    if (TBitmap* found = GetContainBitmapIfAvailable(item.Get(), cls, format)) return found;
  TBitmap* base;
  if (!Levels[size_t(level)].Items.empty()) {
    // Conversions start from the producer's bitmap, so the loss of one conversion is not carried
    // into another.
    base = Levels[size_t(level)].Items.front().Get();
  } else {
    // Memory running out makes no level, like any other failure of the producer: the request
    // answers nil and a later one tries again.
    TMipLevelResult res;
    try {
      res = GetMipLevel(level, format, cls);
    } catch (const std::bad_alloc&) {
      res = TMipLevelResult{nullptr, false, level};
    }
    if (!res.Bitmap) {
      std::string message = "\"";
      message.append(ClassName())
          .append(".GetMipLevel(")
          .append(std::to_string(level))
          .append(")\" Not Assigned");
      ORV_ASSERT_FAIL(message);
      return nullptr;
    }
    ORV_ASSERT(res.Level == level, "Incorrect MipLevelIndex");
    // The recursion of the halving path may have grown the table meanwhile: index it afresh.
    TLevelCache& cache = Levels[size_t(level)];
    cache.FirstOwned = res.Owned ? 0 : 1;
    // Read before the move below empties the result; the cache's reference then keeps the pointer
    // valid.
    base = res.Bitmap.Get();
    cache.Items.insert(cache.Items.begin(), std::move(res.Bitmap));
    if (TBitmap* found = GetContainBitmapIfAvailable(base, cls, format)) return found;
  }
  // Without a format only the class can have failed to match, so the conversion keeps the pixel
  // format of the base.
  if (!format) format = base->PixelFormat;
  if (!format) {
    ORV_ASSERT_FAIL("qxBitmap.DefBitmapClass Not Assigned");
    return nullptr;
  }
  TRef<TBitmap> converted;
  try {
    converted = ConvertBitmap(base, format, cls, OnProgress);
  } catch (const std::bad_alloc&) {
    converted = nullptr;
  }
  // Nothing is added to the cache on failure; the base stays, and a later request tries the
  // conversion again.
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

// The lock is entered even when the answer is nil, so each call needs its Unlock.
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
  // The list takes over the reference; RemoveTag or the FreeItems in Dispose gives it up.
  tags->Add(tag.Detach());
  Unlock();
}

TRefObject* TBitmapStore::FindTag(TBitmapStore* store, TClassMatch tagClass) {
  if (!store || !store->Tags) return nullptr;
  TList* tags = store->Lock(false);
  TRefObject* found = nullptr;
  int32_t index = 0;
  // A borrowed pointer without an added reference, usable only while the tag stays in the store.
  if (tags && tags->FindFirstClass(tagClass, index)) found = tags->GetItems(index);
  store->Unlock();
  return found;
}

TRef<TRefObject> TBitmapStore::RemoveTag(TRefObject* tag) {
  TList* tags = Lock(false);
  TRef<TRefObject> removed;
  // Adopt takes over the reference the list held without adding one. An ordinary TRef would leave
  // the count one too high and the tag would never be freed.
  if (tags && tag && tags->Remove(tag) >= 0) removed = TRef<TRefObject>::Adopt(tag);
  Unlock();
  return removed;
}

// ---------------------------------------------------------------------------------------------
// TImage

TImage::TImage(TRef<TBitmapStore> store) : Store(std::move(store)) {
  ORV_ASSERT(Store, "TImage.Create - Store not Assigned");
  if (Store) Params = Store->Params;
}

void TImage::Dispose() {
  // If this was the last reference, the store goes with its cache, and bitmaps obtained through
  // the image must no longer be used.
  Store = nullptr;
  if (Tags) Tags->FreeItems();
  Tags = nullptr;
  TRefObject::Dispose();
}

TRef<TImage> TImage::Duplicate() {
  return New<TImage>(Store);
}

TList* TImage::GetTags() {
  if (!Tags) Tags = New<TList>();
  return Tags.Get();
}

TBitmap* TImage::GetOriginalBitmap() {
  return Store ? Store->GetBitmap(0, nullptr, nullptr) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Loader registry

std::u16string NormalizeLoaderExt(std::u16string_view ext) {
  // Examples: " *.png" and "png" both become ".png", and "*" becomes empty.
  size_t i = 0;
  while (i < ext.size() && ext[i] < 33) ++i;
  if (i < ext.size() && ext[i] == u'*') ++i;
  std::u16string rest(ext.substr(i));
  if (rest.empty() || rest[0] == u'.') return rest;
  return u"." + rest;
}

void RegisterImageLoader(TImageLoadFunc func, std::initializer_list<std::u16string_view> exts) {
  RegisterImageLoader(func, std::vector<std::u16string>(exts.begin(), exts.end()));
}

void RegisterImageLoader(TImageLoadFunc func, const std::vector<std::u16string>& exts) {
  TImageLoader entry;
  entry.Func = func;
  for (const std::u16string& e : exts) entry.Exts.push_back(NormalizeLoaderExt(e));
  Loaders.push_back(std::move(entry));
}

const std::vector<TImageLoader>& ImageLoaders() {
  return Loaders;
}

bool IsPngStream(TStream* stream) {
  static constexpr uint8_t Signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (!stream) return false;
  const int64_t pos = stream->GetPosition();
  uint8_t head[8];
  const int32_t got = stream->ReadFully(head, 0, 8);
  stream->SetPosition(pos);
  // The length is tested first, so a stream with fewer than 8 bytes left answers false without
  // comparing unread bytes.
  return got == 8 && std::equal(head, head + 8, Signature);
}

TRef<TBitmapStore> LoadStore(const TRef<TStream>& src, const std::u16string& fileName, bool takeOwnership,
                             const TLoadFilter& filter) {
  std::u16string ext = fileName.empty() ? std::u16string() : ExtractFileExt(fileName);
  // A PNG file saved under a .bmp name: only the lower-case name is checked, as files of the
  // authoring program name them.
  if (src && ext == u".bmp" && IsPngStream(src.Get())) ext = u".png";
  // The loaders only read the registry; the reference of the call keeps the stream alive throughout.
  const TRef<TStream> hold = src;
  for (const TImageLoader& loader : Loaders) {
    // An empty extension switches the filter off, and the content alone decides which loader
    // accepts the stream.
    if (!ext.empty() && !LoaderHasExt(loader, ext)) continue;
    try {
      // The next loader starts where this one leaves the stream, so a loader answering nil must
      // have restored the position.
      if (TRef<TBitmapStore> store = loader.Func(hold, fileName, takeOwnership, filter)) return store;
    } catch (const std::bad_alloc&) {
      // Out of memory for this picture: no store, and the thread that asked goes on.
      return nullptr;
    }
  }
  return nullptr;
}

TRef<TImage> LoadImageEx(const TRef<TStream>& src, const std::u16string& fileName, bool takeOwnership) {
  TRef<TBitmapStore> store = LoadStore(src, fileName, takeOwnership, DefLoadFilter);
  if (!store) return nullptr;
  return New<TImage>(std::move(store));
}

TRef<TImage> LoadImage(TStream* src, const std::u16string& fileName) {
  // The stream remains the caller's: the reference added here lasts for the call, and false
  // forbids the loaders to keep it.
  return LoadImageEx(TRef<TStream>(src), fileName, false);
}

TRef<TImage> LoadImageFromFile(const std::u16string& fileName) {
  try {
    TRef<TStream> stream = ReadFile ? ReadFile(fileName) : nullptr;
    if (!stream) return nullptr;
    // Nothing else here uses the stream, so a store may keep it and read from it later.
    return LoadImageEx(std::move(stream), fileName, true);
  } catch (...) {
    // The answer: no picture, for the caller to report as it must.
    return nullptr;
  }
}

TRef<TImage> LoadImageFromStrRes(const TByteString& data, const std::u16string& fileName) {
  try {
    const std::span<const uint8_t> bytes = data.Bytes();
    // The bytes are copied, so a store that goes on reading the stream does not depend on the
    // caller's data.
    TRef<TStream> stream = New<TStringStream>(std::string(bytes.begin(), bytes.end()));
    return LoadImageEx(std::move(stream), fileName, true);
  } catch (...) {
    // The answer: no picture, for the caller to report as it must.
    return nullptr;
  }
}

bool FreeImage(TRef<TImage>& image) {
  if (!image) return false;
  // Only this reference goes; the image lives on while others hold it.
  image = nullptr;
  return true;
}

int32_t FreeImages(std::span<TRef<TImage>> images, int32_t count) {
  // With 3 images, a count of 10 gives 3 and a count of -2 gives 0. The smaller value is chosen in
  // 64 bits, before narrowing.
  const int32_t n = std::max<int32_t>(0, std::min<int64_t>(count, int64_t(images.size())));
  for (int32_t i = 0; i < n; ++i) FreeImage(images[size_t(i)]);
  return n;
}

TDirectBitmap* GetDirectBitmap(TImage* image) {
  if (!image || !image->Store) return nullptr;
  TPixelFormat* f = image->Params.PixelFormat && image->Params.PixelFormat->HasAlpha ? PF_BGRA8 : PF_BGR8;
  // The cast passes nil through when no bitmap could be made. The result belongs to the store, so
  // the image must be kept while it is in use.
  return dynamic_cast<TDirectBitmap*>(image->Store->GetBitmap(0, f, TDirectBitmap::StaticClass()));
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
    // Halves round up, so 5 becomes 3. For 1000 x 600 and a wanted 200 x 150, level 1 is 500 x
    // 300; the next, 250 x 150, is no longer higher than 150, so the answer is 1.
    const int64_t nx = (cx + 1) / 2, ny = (cy + 1) / 2;
    if (nx <= w || ny <= h || (nx == cx && ny == cy)) break;
    cx = nx;
    cy = ny;
    ++level;
  }
  return level;
}

int32_t GetScaleFactorIndex(float scale, std::span<const int32_t> factors, int32_t count) {
  // Rounding absorbs float error: 1.1f times 100 lies slightly above 110 and would otherwise pass
  // over a factor of 110.
  const int64_t v = std::llround(double(scale) * 100);
  const int32_t n = std::min<int32_t>(count, int32_t(factors.size()));
  for (int32_t i = 0; i < n; ++i)
    if (factors[size_t(i)] >= v) return i;
  // With factors 100, 125, 150, a scale of 1.25 gives index 1, and 2.0 ends here with 2. Without
  // factors the result is -1.
  return n - 1;
}

}  // namespace orv
