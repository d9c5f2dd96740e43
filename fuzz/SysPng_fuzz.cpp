// Feeds arbitrary bytes to the PNG reader and, when they load, copies the pixels into a bitmap of
// the chosen format and reads the embedded profile. Exceptions of the codec and the stream are the
// expected answers to bad data; a crash, a hang, a leak or undefined behaviour is a finding.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz/FuzzSupport.h"
#include "imaging/PixelBudget.h"
#include "imaging/SysPng.h"
#include "imaging/SysPngUtils.h"

extern "C" void FuzzTargetSetUp() {
  // Small enough that every accepted header stays cheap to decode.
  orv::MaxImagePixels = 1 << 22;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  if (size > 1 << 20) return 0;
  TRef<TMemoryStream> stream = orv::fuzz::StreamOf(std::span<const uint8_t>(data, size));
  TPNGObject png;
  try {
    png.LoadFromStream(stream.Get());
  } catch (const std::exception&) {
    return 0;
  }
  for (bool want32 : {false, true}) {
    TPixelFormat* format = GetDstPixelFormat(&png, want32);
    if (!format) continue;
    TRef<TSysBitmap> bmp = AllocSysBitmap(png.GetWidth(), png.GetHeight(), format);
    CopyPngToSysBitmap(&png, bmp.Get());
  }
  stream->SetPosition(0);
  try {
    GetPngIcc(stream.Get());
  } catch (const EStreamReadError&) {
  }
  return 0;
}
