// Feeds arbitrary bytes to the container-image loader under a ".png" and a ".bmp" name and asks for
// level 0 and level 1. A stream error out of a header cut short is the one expected exception; a
// refused stream must keep its position, and a decoded level 0 must have the fields' size. A crash,
// a hang, a leak or undefined behaviour is a finding.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "imaging/PixelBudget.h"
#include "imaging/SysGfxLoader.h"

extern "C" void FuzzTargetSetUp() {
  // Small enough that every accepted header stays cheap to decode.
  orv::MaxImagePixels = 1 << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  using orv::fuzz::Check;
  if (size > 1 << 20) return 0;
  for (const char16_t* name : {u"f.png", u"f.bmp"}) {
    TRef<TMemoryStream> stream = orv::fuzz::StreamOf(std::span<const uint8_t>(data, size));
    TRef<TBitmapStore> store;
    try {
      store = LoadGfxImage(TRef<TStream>(stream.Get()), name, false, nullptr);
    } catch (const EStreamReadError&) {
      Check(stream->GetPosition() == 0);
      continue;
    }
    if (!store) {
      Check(stream->GetPosition() == 0);
      continue;
    }
    Check(store->ColorProfile != nullptr);
    if (TBitmap* level0 = store->GetBitmap(0, PF_BGRA8, nullptr)) {
      Check(level0->Width == store->Params.Size.cx && level0->Height == store->Params.Size.cy);
      store->GetBitmap(1, nullptr, nullptr);
    }
  }
  return 0;
}
