/*
 * Turns a HEIC stream into a bitmap store through the two HEIF hooks. The start routine registers
 * LoadHeicImage for the extension; that function has HeicToBitmap read, test, decode and copy the
 * pixels, then wraps the bitmap and attaches the colour profile. A failed load has to leave the
 * stream where it was, because another loader may try it next.
 */
#include "imaging/macHeicLoader.h"

#include <cstring>

#include "foundation/qxUnits.h"
#include "imaging/ImagingPorting.h"
#include "imaging/SysImage.h"

namespace orv {

namespace {

// Larger files are not read into memory: a 32-bit read count bounds them.
constexpr int64_t MaxHeicFileSize = int64_t(1) << 30;

void StartMacHeicLoader() {
  RegisterImageLoader(LoadHeicImage, {u".heic"});
}

TUnitRegistration MacHeicLoaderUnit(uo_macHeicLoader, "macHeicLoader", StartMacHeicLoader, nullptr);

}  // namespace

TRef<TSysBitmap> HeicToBitmap(TStream* stream, TBytes* icc) {
  if (!stream) return nullptr;
  const int64_t p = stream->GetPosition();
  const int64_t count = stream->GetCount();
  if (count < 12 || count > MaxHeicFileSize) return nullptr;
  TBytes data(static_cast<size_t>(count));
  // The size limit above keeps the count within int32_t. A short read shrinks the buffer, so the
  // hooks see only bytes that were really read.
  const int32_t got = stream->ReadFully(data, 0, int32_t(count));
  data.resize(size_t(got));
  if (!IsHeifDataHook || !DecodeHeifHook || !IsHeifDataHook(data)) {
    stream->SetPosition(p);
    return nullptr;
  }
  THeifPixels pixels;
  std::string error;
  if (!DecodeHeifHook(data, pixels, error)) {
    stream->SetPosition(p);
    return nullptr;
  }
  TPixelFormat* format = !pixels.HasAlpha       ? GetPixelFormat(u"X8B8G8R8")
                         : pixels.Premultiplied ? GetPixelFormat(u"A8b8g8r8")
                                                : GetPixelFormat(u"A8B8G8R8");
  if (!format || format->BytesPerPixel != 4) return nullptr;
  TRef<TSysBitmap> bmp = AllocSysBitmap(pixels.Width, pixels.Height, format);
  if (!bmp || int32_t(bmp->ScanLines.size()) != pixels.Height) return nullptr;
  // The decoded rows follow one another without padding: at width 100 a row is 400 bytes and row 2
  // starts at byte 800.
  const size_t row = size_t(pixels.Width) * 4;
  for (int32_t y = 0; y < pixels.Height; ++y)
    std::memcpy(bmp->ScanLines[size_t(y)], pixels.Rgba.data() + row * size_t(y), row);
  // Moved out only on success; after a nil answer the caller's bytes are unchanged.
  if (icc) *icc = std::move(pixels.Icc);
  return bmp;
}

TRef<TBitmapStore> LoadHeicImage(const TRef<TStream>& src, const std::u16string& fileName,
                                 bool /*takeOwnership*/, const TLoadFilter& filter) {
  if (!src) return nullptr;
  const int64_t p = src->GetPosition();
  try {
    TBytes icc;
    TRef<TSysBitmap> bmp = HeicToBitmap(src.Get(), &icc);
    if (!bmp) {
      // Needed even though HeicToBitmap restores the position itself in some cases: its nil
      // answers after decoding leave the stream where reading stopped.
      src->SetPosition(p);
      return nullptr;
    }
    TRef<TWrapperBitmapStore> store = New<TWrapperBitmapStore>(fileName, std::move(bmp), filter);
    store->ColorProfile = ColorProfileData2ColorProfile(std::move(icc), fileName);
    return store;
  } catch (...) {
    // A loader's answer: not read. The next loader may read the file; the caller that shows the error
    // picture says what none could.
    src->SetPosition(p);
    return nullptr;
  }
}

}  // namespace orv
