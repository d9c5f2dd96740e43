// Feeds arbitrary bytes to the BMP reader of TFastDIB and, when they load, reads every pixel and
// writes the bitmap back. LoadFromStream must never raise; a crash, a leak or undefined behaviour
// is a finding.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "imaging/FastDIB.h"
#include "imaging/PixelBudget.h"

extern "C" void FuzzTargetSetUp() {
  orv::AssertErrorProc = orv::fuzz::QuietAssert;
  orv::MaxImagePixels = 1 << 22;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  if (size > 1 << 20) return 0;
  TRef<TMemoryStream> stream = orv::fuzz::StreamOf(std::span<const uint8_t>(data, size));
  TRef<TFastDIB> dib = New<TFastDIB>();
  if (!dib->LoadFromStream(stream.Get(), true)) return 0;
  const int32_t bpp = dib->Info.Header.Bpp;
  if (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)
    for (int32_t y = 0; y < dib->AbsHeight; ++y)
      for (int32_t x = 0; x < dib->Info.Header.Width; ++x) dib->GetPixel(y, x);
  // Writing raises the stream's error when the memory stream cannot grow; that is an answer too.
  TRef<TMemoryStream> out = New<TMemoryStream>();
  try {
    dib->SaveToStream(out.Get());
  } catch (const EStreamError&) {
  }
  return 0;
}
