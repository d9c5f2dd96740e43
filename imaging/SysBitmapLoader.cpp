#include "imaging/SysBitmapLoader.h"

#include "foundation/qxUnits.h"
#include "imaging/SysBitmap.h"
#include "imaging/SysImage.h"
#include "imaging/qxBitmapLoader.h"

namespace orv {

namespace {

void StartSysBitmapLoader() {
  RegisterImageLoader(LoadBmpImage, {u".bmp", u".dib"});
}

TUnitRegistration SysBitmapLoaderUnit(uo_SysBitmapLoader, "SysBitmapLoader", StartSysBitmapLoader, nullptr);

}  // namespace

TRef<TBitmapStore> LoadBmpImage(const TRef<TStream>& src, const std::u16string& fileName,
                                bool /*takeOwnership*/, const TLoadFilter& filter) {
  if (!src) return nullptr;
  const int64_t p = src->GetPosition();
  try {
    TRef<TDirectBitmap> bmp = LoadBitmap(src.Get(), true);
    if (!bmp) return nullptr;
    TRef<TSysBitmap> wrapper = New<TSysDirectWrapper>(std::move(bmp));
    return New<TWrapperBitmapStore>(fileName, std::move(wrapper), filter);
  } catch (...) {
    // A loader's answer: not read. The next loader may read the file; the caller that shows the error
    // picture says what none could.
    src->SetPosition(p);
    return nullptr;
  }
}

}  // namespace orv
