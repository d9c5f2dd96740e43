/*
 * Serves an image level by level as system bitmaps, and turns whole levels by quarter or half
 * turns. GetMipLevel first asks the store's producer through GetOriginal and passes what it gets
 * through BitmapFilter; a level the producer lacks is halved from the one above, fetched with
 * GetBitmap. FHalved records the levels made that way, and GetLevelFormat reads it to choose a
 * format for requests that name none. The rotation filters and level helpers pass a
 * TMipLevelResult along, whose Owned flag decides whether its pixels may be changed in place.
 */
#include "imaging/SysImage.h"

#include "foundation/qxUnits.h"
#include "imaging/SysBitmapUtils.h"

namespace orv {

namespace {

// Runs while the base class is being constructed, before the wrapper store asserts its bitmap, so
// null must give 0 x 0 here instead of being dereferenced.
TSize StoreSize(const TRef<TSysBitmap>& bitmap) {
  return bitmap ? TSize{bitmap->Width, bitmap->Height} : TSize{0, 0};
}

// The format the rotations work in: straight BGRA with alpha, else BGR.
TPixelFormat* RotationFormat(const TMipLevelResult& res) {
  return res.Bitmap->PixelFormat && res.Bitmap->PixelFormat->HasAlpha ? PF_BGRA8 : PF_BGR8;
}

void Rotate180Filter(TBitmapStore* store, TMipLevelResult& res) {
  if (!res.Bitmap) return;
  TPixelFormat* f = RotationFormat(res);
  // A bitmap the result does not own belongs to its producer and must not be turned in place.
  if (!(res.Owned && CheckBitmapFormat(res.Bitmap.Get(), f, TSysBitmap::StaticClass())))
    ConvertBitmapInMipLevel(res, f, TSysBitmap::StaticClass(), store->OnProgress);
  // The conversion may have replaced the bitmap, so the pointer is taken only now. A null or
  // foreign result ends the filter without turning anything.
  auto* sys = dynamic_cast<TSysBitmap*>(res.Bitmap.Get());
  if (!sys) return;
  if (f == PF_BGRA8)
    Bmp32_Rotate180(sys);
  else
    Bmp24_Rotate180(sys);
}

// A quarter turn swaps width and height, so it writes into a second bitmap. The source is only
// read, which is why a bitmap the result does not own needs no copy here, unlike in
// Rotate180Filter.
void RotateQuarter(TBitmapStore* store, TMipLevelResult& res, bool clockwise) {
  if (!res.Bitmap) return;
  TPixelFormat* f = RotationFormat(res);
  if (!CheckBitmapFormat(res.Bitmap.Get(), f, TSysBitmap::StaticClass()))
    ConvertBitmapInMipLevel(res, f, TSysBitmap::StaticClass(), store->OnProgress);
  auto* sys = dynamic_cast<TSysBitmap*>(res.Bitmap.Get());
  if (!sys) return;
  // Height is passed as the width: a 640 x 480 level becomes 480 x 640.
  TRef<TSysBitmap> turned = AllocSysBitmap(sys->Height, sys->Width, f);
  if (!turned) return;
  turned->OnProgress = store->OnProgress;
  if (f == PF_BGRA8)
    (clockwise ? Bmp32_Rotate90CW : Bmp32_Rotate90CCW)(sys, turned.Get());
  else
    (clockwise ? Bmp24_Rotate90CW : Bmp24_Rotate90CCW)(sys, turned.Get());
  ReplaceBitmapInMipLevel(res, std::move(turned), true, store->OnProgress);
}

void Rotate90CWFilter(TBitmapStore* store, TMipLevelResult& res) {
  RotateQuarter(store, res, true);
}

void Rotate90CCWFilter(TBitmapStore* store, TMipLevelResult& res) {
  RotateQuarter(store, res, false);
}

void StartSysImage() {
  AllocImageFromBitmap = AllocImageWrapper;
  Rotate90CW = Rotate90CWFilter;
  Rotate90CCW = Rotate90CCWFilter;
  Rotate180 = Rotate180Filter;
}

// Clears the same four hooks StartSysImage sets; a hook added to one belongs in the other too.
void EndSysImage() {
  AllocImageFromBitmap = nullptr;
  Rotate90CW = nullptr;
  Rotate90CCW = nullptr;
  Rotate180 = nullptr;
}

TUnitRegistration SysImageUnit(uo_SysImage, "SysImage", StartSysImage, EndSysImage);

}  // namespace

// ---------------------------------------------------------------------------------------------
// TSysBitmapStore

TSysBitmapStore::TSysBitmapStore(const std::u16string& fileName, TSize size, TPixelFormat* format,
                                 const TLoadFilter& filter) {
  Params.FileName = fileName;
  Params.Size = size;
  Params.PixelFormat = format;
  // The filter sees Params already filled in and may alter them, so this has to stay after the
  // assignments above.
  if (filter) BitmapFilter = filter(Params);
}

TMipLevelResult TSysBitmapStore::GetMipLevel(int32_t level, TPixelFormat* format, TBitmapClass cls) {
  TMipLevelResult res;
  res.Level = level;
  if (level < 0) {
    ORV_ASSERT_FAIL("TSysBitmapStore.GetMipLevel - Index<0");
    return res;
  }
  res = GetOriginal(level);
  if (res.Bitmap) {
    res.Bitmap->OnProgress = OnProgress;
    // Only levels from the producer are filtered. A halved level comes from one that has already
    // been through the filter, and a second pass would turn a rotated image again. OnProgress is
    // set once more afterwards because the filter may have put another bitmap in the result.
    if (BitmapFilter) {
      BitmapFilter(this, res);
      if (res.Bitmap) res.Bitmap->OnProgress = OnProgress;
    }
    return res;
  }
  res = TMipLevelResult{nullptr, false, level};
  if (level == 0) return res;  // nothing above level 0 to halve
  const bool alpha = Params.PixelFormat && Params.PixelFormat->HasAlpha;
  // Halving mixes neighbouring pixels. In straight alpha, opaque white mixed with transparent
  // black would give grey at half alpha; premultiplied, it stays white at half alpha.
  TPixelFormat* working = alpha ? PF_PREMULBGRA8 : PF_BGR8;
  // Without alpha the result is BGR8 whatever was asked. With alpha, premultiplied pixels are
  // given only on explicit request, so a null format yields BGRA8, in agreement with
  // GetLevelFormat.
  TPixelFormat* resultFormat = !alpha ? PF_BGR8 : format == PF_PREMULBGRA8 ? PF_PREMULBGRA8 : PF_BGRA8;
  // The source: the level above in the working format; a temporary copy of level 0 only when it
  // must be premultiplied first.
  TSysBitmap* src = nullptr;
  // Declared at this scope because src may point into it until the halving is done.
  TRef<TSysBitmap> temporary;
  bool viaCache = true;
  if (level == 1) {
    // Null format and class take level 0 as it stands. If it is neither in the working format nor
    // in need of premultiplying, viaCache stays true and the request below asks for the
    // conversion.
    TBitmap* top = GetBitmap(0, nullptr, nullptr);
    if (top && CheckBitmapFormat(top, working, TSysBitmap::StaticClass())) {
      src = static_cast<TSysBitmap*>(top);
      viaCache = false;
    } else if (top && working == PF_PREMULBGRA8) {
      temporary = AllocSysBitmap(top->Width, top->Height, PF_PREMULBGRA8);
      if (temporary) temporary->Assign(top);
      src = temporary.Get();
      viaCache = false;
    }
  }
  if (viaCache) src = dynamic_cast<TSysBitmap*>(GetBitmap(level - 1, working, TSysBitmap::StaticClass()));
  if (!src) return res;
  // Rounds up, so 5 becomes 3 and a side of 1 stays 1 instead of vanishing.
  const int32_t w = (src->Width + 1) / 2;
  const int32_t h = (src->Height + 1) / 2;
  TRef<TSysBitmap> made;
  // The AllocBitmap hook is tried only when the caller's format matches the result and its class
  // is a TSysBitmap. If the hook returns anything else, AllocSysBitmap below takes over.
  if ((!format || format == resultFormat) && cls && InheritsFrom(cls, TSysBitmap::StaticClass()) &&
      AllocBitmap) {
    TRef<TBitmap> asked = AllocBitmap(w, h, resultFormat, cls, nullptr, nullptr);
    if (auto* sys = dynamic_cast<TSysBitmap*>(asked.Get())) made = TRef<TSysBitmap>(sys);
  }
  if (!made) made = AllocSysBitmap(w, h, resultFormat);
  if (!made) {
    ORV_ASSERT_FAIL("TSysBitmapStore.GetMipLevel - Bitmap not Allocated");
    return res;
  }
  made->OnProgress = OnProgress;
  if (working->BytesPerPixel == 3) {
    Bmp24_MakeMipLevel(src, made.Get());
  } else if (working->BytesPerPixel == 4) {
    if (resultFormat == working) {
      Bmp32_MakeMipLevel(src, made.Get());
    } else {
      // Straight pixels were asked for: the halving is done in a premultiplied scratch bitmap, and
      // Assign then converts it into the result.
      TRef<TSysBitmap> halved = AllocSysBitmap(w, h, working);
      if (halved) {
        Bmp32_MakeMipLevel(src, halved.Get());
        made->Assign(halved.Get());
      }
    }
  } else {
    ORV_ASSERT_FAIL("TSysBitmapStore.GetMipLevel - Invalid Pixel Size");
  }
  // Indexed by level, so marking level 3 needs four entries; the new ones in between are 0,
  // meaning not halved.
  if (int32_t(FHalved.size()) <= level) FHalved.resize(size_t(level) + 1);
  FHalved[size_t(level)] = 1;
  return TMipLevelResult{std::move(made), true, level};
}

// Null means no preference. With alpha, level 2 gives BGRA8 while it is not yet made or if it was
// halved, but null if the producer delivered it.
TPixelFormat* TSysBitmapStore::GetLevelFormat(int32_t level) {
  if (level < 1 || !Params.PixelFormat || !Params.PixelFormat->HasAlpha) return nullptr;
  // Level 0 comes as delivered (and filtered); a producer may also deliver deeper levels itself.
  const bool made = level < int32_t(Levels.size()) && !Levels[size_t(level)].Items.empty();
  const bool halved = level < int32_t(FHalved.size()) && FHalved[size_t(level)];
  return !made || halved ? PF_BGRA8 : nullptr;
}

TBitmap* TSysBitmapStore::GetContainBitmapIfAvailable(TBitmap* bitmap, TBitmapClass cls,
                                                      TPixelFormat* format) {
  if (auto* wrapper = dynamic_cast<TSysDirectWrapper*>(bitmap);
      wrapper && InheritsFrom(cls, TDirectBitmap::StaticClass())) {
    TDirectBitmap* direct = wrapper->Bitmap.Get();
    // The wrapped bitmap must match both the format, if one is given, and the requested class,
    // which may be narrower than TDirectBitmap. The pointer returned is borrowed from the wrapper.
    if (direct && (!format || format == direct->PixelFormat) && InheritsFrom(direct->ClassType(), cls))
      return direct;
  }
  return TBitmapStore::GetContainBitmapIfAvailable(bitmap, cls, format);
}

// ---------------------------------------------------------------------------------------------
// TWrapperBitmapStore

TWrapperBitmapStore::TWrapperBitmapStore(const std::u16string& fileName, TRef<TSysBitmap> bitmap,
                                         const TLoadFilter& filter)
    : TSysBitmapStore(fileName, StoreSize(bitmap), bitmap ? bitmap->PixelFormat : nullptr, filter),
      Bitmap(std::move(bitmap)) {
  // The base is initialised before the member, so size and format were read before the move
  // emptied the parameter. From here on only the member can be tested.
  ORV_ASSERT(Bitmap, "TWrapperBitmapStore.Create - Bitmap not Assigned");
}

void TWrapperBitmapStore::Dispose() {
  TSysBitmapStore::Dispose();
  Bitmap = nullptr;
}

TMipLevelResult TWrapperBitmapStore::GetOriginal(int32_t level) {
  // Not owned, since the store keeps this bitmap: Rotate180Filter therefore converts first instead
  // of turning the stored pixels. Deeper levels give none and are halved.
  if (level == 0 && Bitmap) return TMipLevelResult{TRef<TBitmap>(Bitmap), false, 0};
  return TMipLevelResult{nullptr, false, level};
}

// ---------------------------------------------------------------------------------------------
// Level results

void ConvertBitmapInMipLevel(TMipLevelResult& res, TPixelFormat* format, TBitmapClass cls,
                             const TOnBitmapProgress& onProgress) {
  if (!format) {
    ORV_ASSERT_FAIL("ConvertBitmapInMipLevel - Format not Assigned");
    return;
  }
  if (!res.Bitmap) return;
  ReplaceBitmapInMipLevel(res, ConvertBitmap(res.Bitmap.Get(), format, cls, onProgress), true, onProgress);
}

void ReplaceBitmapInMipLevel(TMipLevelResult& res, TRef<TBitmap> bitmap, bool owned,
                             const TOnBitmapProgress& onProgress) {
  // Drops the result's reference to the old bitmap, so raw pointers taken from it earlier must not
  // be used after this call.
  res.Bitmap = std::move(bitmap);
  res.Owned = owned;
  if (res.Bitmap) res.Bitmap->OnProgress = onProgress;
}

// ---------------------------------------------------------------------------------------------
// Images

TSysBitmap* GetImageSysBitmap(TImage* image, bool useAlpha, bool allowPremultiplied, bool premultiply) {
  if (!image || !image->Store) return nullptr;
  TPixelFormat* own = image->Params.PixelFormat;
  TPixelFormat* f = PF_BGR8;
  if (useAlpha && own && own->HasAlpha)
    f = premultiply || (allowPremultiplied && own->Premultiplied) ? PF_PREMULBGRA8 : PF_BGRA8;
  // The pointer is borrowed from the store, and is null when the store gives no system bitmap.
  return dynamic_cast<TSysBitmap*>(image->Store->GetBitmap(0, f, TSysBitmap::StaticClass()));
}

TRef<TImage> AllocImageWrapper(TRef<TBitmap> bitmap, const std::u16string& fileName) {
  if (!bitmap) return nullptr;
  TRef<TSysBitmap> sys;
  if (auto* direct = dynamic_cast<TDirectBitmap*>(bitmap.Get())) {
    // Wrapped and ready bitmaps share their pixels with the caller, so later changes show in the
    // image; only the last branch makes a separate copy.
    sys = New<TSysDirectWrapper>(TRef<TDirectBitmap>(direct));
  } else if (auto* ready = dynamic_cast<TSysBitmap*>(bitmap.Get())) {
    sys = TRef<TSysBitmap>(ready);
  } else {
    sys = AllocSysBitmap(bitmap->Width, bitmap->Height, bitmap->PixelFormat);
    if (!sys) return nullptr;
    sys->Assign(bitmap.Get());
  }
  TRef<TWrapperBitmapStore> store = New<TWrapperBitmapStore>(fileName, std::move(sys), nullptr);
  return New<TImage>(std::move(store));
}

}  // namespace orv
