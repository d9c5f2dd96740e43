// Feeds arbitrary bytes to the two glyph stream readers (the first byte picks one): the vector text
// of a show text and the glyph cache of a font. What reads must write back to exactly the bytes it
// read; a crash, a leak, an allocation the bytes cannot justify or undefined behaviour is a finding.
#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/qxStream.h"
#include "fuzz/FuzzSupport.h"
#include "text/qxGlyphCache.h"

namespace {

using orv::fuzz::Check;

bool SameBytes(orv::TMemoryStream* written, std::span<const uint8_t> read) {
  const auto w = written->Bytes();
  return w.size() == read.size() && std::equal(w.begin(), w.end(), read.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  if (size < 1 || size > 1 << 20) return 0;
  TRef<TMemoryStream> in = orv::fuzz::StreamOf(std::span<const uint8_t>(data + 1, size - 1));
  TRef<TMemoryStream> out = New<TMemoryStream>();
  try {
    if (data[0] & 1) {
      TRef<TVectorText> text;
      ReadFromStream(text, in.Get(), nullptr);
      WriteToStream(text.Get(), out.Get());
    } else {
      TRef<TGlyphCache> cache = New<TGlyphCache>();
      ReadCacheFromStream(cache.Get(), in.Get());
      WriteCacheToStream(cache.Get(), out.Get());
    }
  } catch (const EStreamReadError&) {
    return 0;
  }
  Check(SameBytes(out.Get(), std::span<const uint8_t>(data + 1, size_t(in->GetPosition()))));
  return 0;
}
