// Feeds arbitrary bytes to the JPEG loader (header and a decode at two scales) and to the ICC
// extractor. EJPEGError is the expected answer to bad data; a crash, a hang, a leak or undefined
// behaviour is a finding.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "imaging/PixelBudget.h"
#include "imaging/qxJpegIccExtractor.h"
#include "imaging/qxJpegPas.h"

extern "C" void FuzzTargetSetUp() {
  orv::AssertErrorProc = orv::fuzz::QuietAssert;
  orv::MaxImagePixels = 1 << 22;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  if (size > 1 << 20) return 0;
  TRef<TMemoryStream> stream = orv::fuzz::StreamOf(std::span<const uint8_t>(data, size));
  ExtractIcc(stream.Get());
  stream->SetPosition(0);
  TRef<TJpegLoader> loader = New<TJpegLoader>();
  try {
    loader->LoadFromStream(stream.Get(), 2147483647);
    if (loader->Image->UnsupportedColorSpace || loader->GetSize().cx == 0) return 0;
    loader->GetBitmap(js_Eighth);
    loader->PixelFormat = jf_8Bit;
    loader->GetBitmap(js_Quarter);
  } catch (const EJPEGError&) {
  }
  return 0;
}
