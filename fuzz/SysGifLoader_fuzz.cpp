// Feeds arbitrary bytes to the GIF frame-atlas loader and, for the same bytes, to the first-frame
// loader, then reads level 0 and the tiles tag, and last skips through the frames. A refused stream
// must keep its position; an atlas must be one row of cells of the tag's tile size; every skipped
// frame must move the stream forward. A crash, a hang, a leak or undefined behaviour is a finding.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "imaging/PixelBudget.h"
#include "imaging/SysGifLoader.h"
#include "imaging/qxImageTags.h"

extern "C" void FuzzTargetSetUp() {
  // Small enough that every accepted frame stays cheap to decode.
  orv::MaxImagePixels = 1 << 18;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  using orv::fuzz::Check;
  if (size > 1 << 20) return 0;
  for (bool asAtlas : {true, false}) {
    TRef<TMemoryStream> stream = orv::fuzz::StreamOf(std::span<const uint8_t>(data, size));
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
  // Frame skipping: every call moves forward until the trailer or the end of the data.
  TRef<TMemoryStream> stream = orv::fuzz::StreamOf(std::span<const uint8_t>(data, size));
  TRef<TFPReaderGif> reader = New<TFPReaderGif>();
  if (reader->InternalCheck(stream.Get())) {
    TRef<TDirectBitmap> first;
    reader->InternalRead(stream.Get(), first);
    int64_t last = stream->GetPosition();
    while (reader->InternalReadNext2(stream.Get())) {
      Check(stream->GetPosition() > last);
      last = stream->GetPosition();
    }
  }
  return 0;
}
