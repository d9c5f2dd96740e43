#pragma once
// Images as the rest of the program holds them. A bitmap store keeps one picture at every mip level
// it was asked for and, per level, in every pixel format and bitmap class asked for; each is made
// once, under the store's own lock, and kept until the store goes. Level 0 comes from the store's
// producer, deeper levels are halved from the level above. TImage is the shared handle on a store;
// the loader registry turns a stream or a file into one through the load functions registered for
// its extension, in registration order.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "foundation/qxLists.h"
#include "foundation/qxStream.h"
#include "foundation/vuViziriv2.h"
#include "foundation/ziZevod.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxColorProfile.h"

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
  // any). It belongs to the store and stays valid while the store lives. Any thread. Nil, with the
  // store's message, when the level cannot be made, also when memory runs out.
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
  TRef<TColorProfile> ColorProfile;
  TOnBitmapProgress OnProgress;
};

// A counted handle on a store with its own copy of the store's parameters and its own tags.
class TImage : public TRefObject {
 public:
  // Holds a reference on Store (a nil store is reported) and copies its parameters.
  explicit TImage(TRef<TBitmapStore> store);
  void Dispose() override;
  // A new image on the same store: a fresh copy of its parameters, no tags.
  virtual TRef<TImage> Duplicate();
  // The tag list, made on first use (no lock).
  TList* GetTags();
  // Level 0 as its producer delivered it; the store keeps it.
  TBitmap* GetOriginalBitmap();

  TRef<TBitmapStore> Store;
  TImageParams Params;
  TRef<TList> Tags;
};

// A load function: a new store for data of its kind, else nil, leaving the stream's position as it
// found it. It may keep the stream (by copying the reference) only when TakeOwnership is set; it
// hands Filter to the store it creates.
using TImageLoadFunc = TRef<TBitmapStore> (*)(const TRef<TStream>& src, const std::u16string& fileName,
                                              bool takeOwnership, const TLoadFilter& filter);

// A registry entry: the function and its normalised extensions.
struct TImageLoader {
  TImageLoadFunc Func = nullptr;
  std::vector<std::u16string> Exts;
};

// Wraps a ready bitmap into an image; nil until SysImage starts.
using TAllocImageFromBitmapFunc = TRef<TImage> (*)(TRef<TBitmap> bitmap, const std::u16string& fileName);
extern TAllocImageFromBitmapFunc AllocImageFromBitmap;
// The filter LoadImage and LoadImageEx pass; none by default.
extern TLoadFilter DefLoadFilter;

// Blanks and control characters dropped from the front, then one "*"; "." put in front of what
// remains unless it is empty or starts with one. Letter case is kept.
std::u16string NormalizeLoaderExt(std::u16string_view ext);
// Appends an entry; the same extension may belong to several entries.
void RegisterImageLoader(TImageLoadFunc func, std::initializer_list<std::u16string_view> exts);
void RegisterImageLoader(TImageLoadFunc func, const std::vector<std::u16string>& exts);
// The registered entries in registration order.
const std::vector<TImageLoader>& ImageLoaders();
// True when the stream's next 8 bytes are the PNG signature; the position is put back.
bool IsPngStream(TStream* stream);
// Offers the stream to the entries whose extensions hold the extension of FileName (every entry for
// an empty name) until one returns a store. A nil stream is offered as it is. Exceptions of a load
// function reach the caller, except running out of memory, which answers nil.
TRef<TBitmapStore> LoadStore(const TRef<TStream>& src, const std::u16string& fileName, bool takeOwnership,
                             const TLoadFilter& filter);
TRef<TImage> LoadImageEx(const TRef<TStream>& src, const std::u16string& fileName, bool takeOwnership);
TRef<TImage> LoadImage(TStream* src, const std::u16string& fileName);
// Nil for a file that cannot be opened or loaded; never raises.
TRef<TImage> LoadImageFromFile(const std::u16string& fileName);
// An image from bytes in memory; the name chooses the loaders and names the store. Never raises.
TRef<TImage> LoadImageFromStrRes(const TByteString& data, const std::u16string& fileName);
// Gives up the reference and clears Image; true when there was one.
bool FreeImage(TRef<TImage>& image);
// FreeImage on the first min(length, Count) entries (none for a negative Count); returns that number.
int32_t FreeImages(std::span<TRef<TImage>> images, int32_t count);
// Level 0 as a direct bitmap, in PF_BGRA8 when the image has alpha, else PF_BGR8; nil for nil.
TDirectBitmap* GetDirectBitmap(TImage* image);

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
