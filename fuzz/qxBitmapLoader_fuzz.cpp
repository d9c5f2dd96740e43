// Feeds arbitrary bytes to the BMP reader and, through the first byte, to the icon image reader. Both
// must answer a bitmap or nil, or raise the stream's read error for data cut short; either way the
// position goes back to where it was unless a bitmap came out. A loaded bitmap has the size and format
// the header promised, and every row is read back.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "imaging/PixelBudget.h"
#include "imaging/qxBitmapLoader.h"
#include "imaging/qxPixelFormat.h"

extern "C" void FuzzTargetSetUp() {
  orv::AssertErrorProc = orv::fuzz::QuietAssert;
  orv::MaxImagePixels = 1 << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  if (size < 1 || size > 1 << 20) return 0;
  const bool icon = data[0] & 1;
  TRef<TMemoryStream> stream = orv::fuzz::StreamOf(std::span<const uint8_t>(data + 1, size - 1));
  TRef<TDirectBitmap> bmp;
  try {
    bmp = icon ? LoadIcoBitmap(stream.Get()) : LoadBitmap(stream.Get(), (data[0] & 2) != 0);
  } catch (const EStreamError&) {
    fuzz::Check(stream->GetPosition() == 0);
    return 0;
  }
  if (!bmp) {
    fuzz::Check(stream->GetPosition() == 0);
    return 0;
  }
  fuzz::Check(bmp->Width > 0 && bmp->Height > 0 && WithinPixelBudget(bmp->Width, bmp->Height));
  fuzz::Check(bmp->PixelFormat != nullptr);
  if (icon) fuzz::Check(bmp->PixelFormat == PF_BGRA8);
  std::vector<uint8_t> row(size_t(bmp->Width) * size_t(bmp->PixelFormat->BytesPerPixel));
  for (int32_t y = 0; y < bmp->Height; ++y)
    fuzz::Check(bmp->GetPixels(row, 0, 0, y, bmp->Width) == int32_t(row.size()));
  return 0;
}
