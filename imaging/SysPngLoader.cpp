#include "imaging/SysPngLoader.h"

#include "foundation/qxUnits.h"
#include "imaging/SysBitmap.h"
#include "imaging/SysPngUtils.h"

namespace orv {

namespace {

TSize PngSize(const TPNGObject* png) {
  return png ? TSize{png->GetWidth(), png->GetHeight()} : TSize{0, 0};
}

TPixelFormat* PngFormat(TPNGObject* png) {
  return png ? GetDstPixelFormat(png, false) : nullptr;
}

void StartSysPngLoader() {
  RegisterImageLoader(LoadPngImage, {u".png"});
  RegisterColorProfileLoader(LoadPngColorProfile, {u".png"});
}

TUnitRegistration SysPngLoaderUnit(uo_SysPngLoader, "SysPngLoader", StartSysPngLoader, nullptr);

}  // namespace

TPngBitmapStore::TPngBitmapStore(const std::u16string& name, std::unique_ptr<TPNGObject> png,
                                 const TLoadFilter& filter)
    : TSysBitmapStore(name, PngSize(png.get()), PngFormat(png.get()), filter), Png(std::move(png)) {
  ORV_ASSERT(Png, "TPngBitmapStore.Create - Png not Assigned");
}

void TPngBitmapStore::Dispose() {
  Png.reset();
  TSysBitmapStore::Dispose();
}

TMipLevelResult TPngBitmapStore::GetOriginal(int32_t level) {
  if (level != 0 || !Png) return TMipLevelResult{nullptr, false, level};
  // Made before the decoded rows are taken: when memory runs out here, they stay for the next request.
  TRef<TSysBitmap> bmp =
      AllocSysBitmap(Png->GetWidth(), Png->GetHeight(), GetDstPixelFormat(Png.get(), false));
  std::unique_ptr<TPNGObject> png = std::move(Png);
  bool copied = false;
  try {
    copied = bmp && CopyPngToSysBitmap(png.get(), bmp.Get());
  } catch (...) {
    // Damaged data: what was copied stays, the rest of the level is filled below.
    copied = false;
  }
  png.reset();
  // A damaged image still gives a level 0 of the size and format the store promised.
  if (!copied) bmp = AllocSysBitmap(Params.Size, Params.PixelFormat);
  return TMipLevelResult{TRef<TBitmap>(std::move(bmp)), true, 0};
}

TRef<TBitmapStore> LoadPngImage(const TRef<TStream>& src, const std::u16string& fileName,
                                bool /*takeOwnership*/, const TLoadFilter& filter) {
  if (!src) return nullptr;
  const int64_t p = src->GetPosition();
  try {
    auto png = std::make_unique<TPNGObject>();
    png->LoadFromStream(src.Get());
    if (png->GetWidth() <= 0 || png->GetHeight() <= 0 || !GetDstPixelFormat(png.get(), false)) {
      src->SetPosition(p);
      return nullptr;
    }
    TRef<TPngBitmapStore> store = New<TPngBitmapStore>(fileName, std::move(png), filter);
    // The profile is searched from the file's start; the stream then goes back to after the data.
    const int64_t after = src->GetPosition();
    src->SetPosition(p);
    store->ColorProfile = LoadPngColorProfile(src.Get(), fileName);
    src->SetPosition(after);
    return store;
  } catch (...) {
    // A loader's answer: not read. The next loader may read the file; the caller that shows the error
    // picture says what none could.
    src->SetPosition(p);
    return nullptr;
  }
}

TRef<TColorProfile> LoadPngColorProfile(TStream* stream, const std::u16string& fileName) {
  if (!stream) return nullptr;
  return ColorProfileData2ColorProfile(GetPngIcc(stream), fileName);
}

}  // namespace orv
