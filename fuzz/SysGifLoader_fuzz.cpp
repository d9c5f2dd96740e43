// Feeds arbitrary bytes to the GIF frame-atlas loader and, for the same bytes, to the first-frame
// loader, then reads level 0 and the tiles tag. A refused stream must keep its position; an atlas
// must be one row of cells of the tag's tile size. A crash, a hang, a leak or undefined behaviour is
// a finding.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "imaging/PixelBudget.h"
#include "imaging/SysGifLoader.h"
#include "imaging/qxImageTags.h"

extern "C" void FuzzTargetSetUp() {
  // Small enough that every accepted frame stays cheap to decode.
  orv::MaxImagePixels = 1 << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  using orv::fuzz::Check;
  if (size > 1 << 20) return 0;
  for (bool asAtlas : {true, false}) {
    TRef<TMemoryStream> stream = New<TMemoryStream>();
    stream->WriteBuffer(std::span<const uint8_t>(data, size));
    stream->SetPosition(0);
    const TRef<TStream> src(stream.Get());
    TRef<TBitmapStore> store = asAtlas ? LoadGifFramesAtlas(src, u"f.gif|framesatlas", false, nullptr)
                                       : LoadGifImage(src, u"f.gif", false, nullptr);
    if (!store) {
      Check(stream->GetPosition() == 0);
      continue;
    }
    TBitmap* level0 = store->GetBitmap(0, PF_BGRA8, nullptr);
    Check(level0 != nullptr);
    if (TTilesTag* tag = TBitmapStore::FindTag<TTilesTag>(store.Get())) {
      Check(asAtlas && tag->Count >= 1 && tag->Rows == 1);
      Check(level0->Width == tag->TileWidth * tag->Count && level0->Height == tag->TileHeight);
    }
    store->GetBitmap(1, PF_BGRA8, nullptr);
  }
  return 0;
}
