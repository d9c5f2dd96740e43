#include "imaging/SysJpegLoader.h"

#include <cstring>

#include "foundation/qxStreamUtils.h"
#include "foundation/qxUnits.h"
#include "imaging/PixelBudget.h"
#include "imaging/qxJpegIccExtractor.h"

namespace orv {

namespace {

TPixelFormat* JpegStoreFormat(const TJpegLoader* loader) {
  if (!loader) return nullptr;
  switch (loader->PixelFormat) {
    case jf_24Bit:
      return PF_BGR8;
    case jf_8Bit:
      return PF_GRAY8;
  }
  ORV_ASSERT_FAIL("TJpegBitmapStore.Create - unknown PixelFormat");
  return nullptr;
}

TSize JpegStoreSize(const TJpegLoader* loader) {
  return loader ? loader->GetSize() : TSize{0, 0};
}

bool StartsWithSoi(TStream* src) {
  const int64_t p = src->GetPosition();
  uint8_t b[2] = {0, 0};
  const int32_t got = src->ReadFully(b, 0, 2);
  src->SetPosition(p);
  return got == 2 && b[0] == 0xFF && b[1] == 0xD8;
}

void StartSysJpegLoader() {
  RegisterImageLoader(LoadJpegImage, {u".jpg", u".jpeg", u".jpe", u".jfif"});
}

TUnitRegistration SysJpegLoaderUnit(uo_SysJpegLoader, "SysJpegLoader", StartSysJpegLoader, nullptr);

}  // namespace

TJpegBitmapStore::TJpegBitmapStore(const std::u16string& name, TRef<TJpegLoader> loader,
                                   const TLoadFilter& filter)
    : TSysBitmapStore(name, JpegStoreSize(loader.Get()), JpegStoreFormat(loader.Get()), filter),
      Loader(std::move(loader)) {
  ORV_ASSERT(Loader, "TJpegBitmapStore.Create - Loader not Assigned");
  if (Loader)
    Loader->OnProgress = [this](TRefObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                                const TRect& r, const std::string& msg) {
      JpegProgress(sender, stage, percentDone, redrawNow, r, msg);
    };
}

void TJpegBitmapStore::Dispose() {
  if (Loader) Loader->OnProgress = nullptr;
  Loader = nullptr;
  TSysBitmapStore::Dispose();
}

void TJpegBitmapStore::JpegProgress(TRefObject*, TProgressStage, uint8_t percentDone, bool, const TRect&,
                                    const std::string&) {
  if (!OnProgress || !Loader) return;
  // An 8-bit decode is followed by the spreading to 24 bits, which reports the second half.
  OnProgress(percentDone * (Loader->PixelFormat == jf_8Bit ? 0.005f : 0.01f));
}

TRef<TDibBitmap> TJpegBitmapStore::JpegImage2Bmp(TJpegScale scale) {
  if (!Loader || !Loader->Image) return nullptr;
  if (Loader->Image->UnsupportedColorSpace) {
    // CMYK, YCCK and unknown colour spaces are not decoded: every level is black at the full size.
    const TSize size = Loader->GetSize();
    TRef<TDibBitmap> black = AllocDIBBitmap(size.cx, size.cy, 24);
    if (black && black->DIB) ClearB(black->DIB.Get(), 0);
    return black;
  }
  TRef<TDibBitmap> bmp = Loader->GetBitmap(scale);
  if (!bmp || !bmp->DIB || bmp->DIB->Info.Header.Bpp != 8) return bmp;

  TFastDIB* src = bmp->DIB.Get();
  const int32_t w = src->Info.Header.Width;
  const int32_t h = src->AbsHeight;
  TRef<TDibBitmap> out = AllocDIBBitmap(w, h, 24);
  if (!out || !out->DIB) return nullptr;
  TFastDIB* dst = out->DIB.Get();
  const bool palette = Loader->PaletteCount > 0;
  for (int32_t y = 0; y < h; ++y) {
    if (OnProgress) OnProgress(0.5f + float(y) * (0.5f / float(h)));
    const uint8_t* s = src->Scanlines[size_t(y)];
    auto* d = reinterpret_cast<TFColor*>(dst->Scanlines[size_t(y)]);
    for (int32_t x = 0; x < w; ++x) d[x] = palette ? Loader->Palette[s[x]] : TFColor{s[x], s[x], s[x]};
  }
  return out;
}

TMipLevelResult TJpegBitmapStore::GetOriginal(int32_t level) {
  if (level < 0 || level > 3) return TMipLevelResult{nullptr, false, level};
  TRef<TDibBitmap> bmp;
  try {
    bmp = JpegImage2Bmp(TJpegScale(level));
  } catch (const Exception&) {
    // A decode the library or the pixel budget stops gives no bitmap, like an empty result.
    bmp = nullptr;
  }
  if (level == 0 && !bmp) {
    ORV_ASSERT_FAIL("Error Get Original JPEG Image");
    return TMipLevelResult{nullptr, false, level};
  }
  if (OnProgress) OnProgress(1.0f);
  return TMipLevelResult{TRef<TBitmap>(std::move(bmp)), true, level};
}

TRef<TBitmapStore> LoadJpegImage(const TRef<TStream>& src, const std::u16string& fileName,
                                 bool /*takeOwnership*/, const TLoadFilter& filter) {
  if (!src || !StartsWithSoi(src.Get())) return nullptr;
  const int64_t p = src->GetPosition();
  TRef<TJpegLoader> loader = New<TJpegLoader>();
  loader->Performance = BestQuality ? jp_BestQuality : jp_BestSpeed;
  try {
    loader->LoadFromStream(src.Get(), 2147483647);
    const TSize size = loader->GetSize();
    // A picture beyond the pixel budget could never be decoded: refused like a damaged file.
    // The decoded rows: three bytes a pixel, and for grey one more byte before they are spread.
    const int32_t decodedBytes = loader->PixelFormat == jf_8Bit ? 4 : 3;
    if (size.cx <= 0 || size.cy <= 0 || !WithinImageBudget(size.cx, size.cy, decodedBytes)) {
      src->SetPosition(p);
      return nullptr;
    }
    // The file's bits can code at most that share of the picture's blocks: a picture whose data
    // ends long before its size is refused before the library decodes and fills its rows.
    const int64_t dataBits = int64_t(loader->Image->Data->Size) * 8;
    const int64_t needed = loader->Image->LeastDataBits;
    const int64_t pictureBytes = int64_t(size.cx) * size.cy * 3;
    if (dataBits < needed &&
        !WithinDataBudget(pictureBytes, int64_t(double(pictureBytes) * double(dataBits) / double(needed)))) {
      src->SetPosition(p);
      return nullptr;
    }
    TRef<TJpegBitmapStore> store = New<TJpegBitmapStore>(fileName, std::move(loader), filter);
    // The profile is searched from the file's start; the stream then goes back to after the data.
    const int64_t after = src->GetPosition();
    src->SetPosition(p);
    store->ColorProfile = LoadJpegColorProfile(src.Get(), fileName);
    src->SetPosition(after);
    return store;
  } catch (...) {
    // A loader's answer: not read. The next loader may read the file; the caller that shows the error
    // picture says what none could.
    src->SetPosition(p);
    return nullptr;
  }
}

TRef<TColorProfile> LoadJpegColorProfile(TStream* stream, const std::u16string& fileName) {
  if (!stream) return nullptr;
  const int64_t start = stream->GetPosition();
  const int64_t size = stream->GetSize();
  if (start <= 0 || size < start) return ColorProfileData2ColorProfile(ExtractIcc(stream), fileName);
  // The segment search starts at the stream's beginning; a JPEG held further inside a stream (a
  // container, a resource) is searched through a window that begins where the JPEG does.
  TRef<TPartialStream> window = New<TPartialStream>(stream, start, size - start, false);
  return ColorProfileData2ColorProfile(ExtractIcc(window.Get()), fileName);
}

}  // namespace orv
