#pragma once
// Images as the rest of the program holds them. A bitmap store keeps one picture at every mip level
// it was asked for and, per level, in every pixel format and bitmap class asked for; each is made
// once, under the store's own lock, and kept until the store goes. Level 0 comes from the store's
// producer, deeper levels are halved from the level above.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxLists.h"
#include "foundation/vuViziriv2.h"
#include "foundation/ziZevod.h"
#include "imaging/qxBitmap.h"

namespace orv {

class TBitmapStore;

// The name an image was loaded under, the size of its level 0 and the format of its decoded pixels.
struct TImageParams {
  std::u16string FileName;
  TSize Size{0, 0};
  TPixelFormat* PixelFormat = nullptr;
};

// A bitmap made for a level. Owned: the bitmap is private to the result, so it may be changed in
// place; otherwise it belongs to its producer, and the reference here is an added one.
struct TMipLevelResult {
  TRef<TBitmap> Bitmap;
  bool Owned = false;
  int32_t Level = 0;
};

// The bitmaps of one level; item 0 is the one its producer delivered, the others were converted
// from it. FirstOwned is 1 when item 0 belongs to its producer.
struct TLevelCache {
  std::vector<TRef<TBitmap>> Items;
  int32_t FirstOwned = 0;
  int32_t Count() const { return int32_t(Items.size()); }
};

// May replace or change the bitmap of a level freshly delivered by its producer (rotation).
using TBitmapFilter = void (*)(TBitmapStore* store, TMipLevelResult& res);
// Chooses a filter from an image's parameters, which it may change (a quarter turn exchanges the
// width and the height); the store keeps what the filter leaves in them.
using TLoadFilter = std::function<TBitmapFilter(TImageParams& params)>;

class TBitmapStore : public TRefObject {
 public:
  TBitmapStore();
  void Dispose() override;

  // The bitmap of Level in Format (nil: the level's own) and of a class inheriting from Cls (nil:
  // any). It belongs to the store and stays valid while the store lives. Any thread.
  TBitmap* GetBitmap(int32_t level, TPixelFormat* format, TBitmapClass cls);
  // Produces the bitmap of a level.
  virtual TMipLevelResult GetMipLevel(int32_t level, TPixelFormat* format, TBitmapClass cls) = 0;
  // The format a request without one stands for at Level; nil: the level's first bitmap, whatever
  // its format.
  virtual TPixelFormat* GetLevelFormat(int32_t level);
  // Bitmap itself when it is of Format and Cls (nil meaning any); else nil.
  virtual TBitmap* GetContainBitmapIfAvailable(TBitmap* bitmap, TBitmapClass cls, TPixelFormat* format);
  // Cached bitmaps stay until the store goes: nothing to do.
  bool ReleaseBitmap(int32_t level, TBitmap* bitmap);

  // Enters the tag lock; the tag list, made first when CreateTags is set (otherwise possibly nil).
  TList* Lock(bool createTags);
  void Unlock();
  // The tag list, made on first use, without the lock.
  TList* GetTags();
  // The store keeps the tag from then on.
  void AddTag(TRef<TRefObject> tag);
  // The first tag matching TagClass; nil for a nil store or when there are no tags.
  static TRefObject* FindTag(TBitmapStore* store, TClassMatch tagClass);
  template <class T>
  static T* FindTag(TBitmapStore* store) {
    return static_cast<T*>(FindTag(store, &IsInstanceOf<T>));
  }
  // Takes the tag out; its reference goes to the caller (nil when it was not there).
  TRef<TRefObject> RemoveTag(TRefObject* tag);

  TRef<TCriticalSection> TagLock;
  TRef<TCriticalSection> CacheLock;
  std::vector<TLevelCache> Levels;
  TRef<TList> Tags;
  TImageParams Params;
  // The colour profile embedded in the image file, set by the loader; nil when none.
  TRef<TRefObject> ColorProfile;
  TOnBitmapProgress OnProgress;
};

// Quarter and half turns, filled at start-up; a load filter answers one of them for turned images.
extern TBitmapFilter Rotate90CW;
extern TBitmapFilter Rotate90CCW;
extern TBitmapFilter Rotate180;

// The deepest level whose width is larger than W and whose height is larger than H; 0 when level 0
// itself is not larger in both directions.
int32_t GetMipLevelIndex(TSize size, int32_t w, int32_t h);
// The index of the first of the first Count factors at least Scale x 100 (rounded), else the last.
int32_t GetScaleFactorIndex(float scale, std::span<const int32_t> factors, int32_t count);

}  // namespace orv
