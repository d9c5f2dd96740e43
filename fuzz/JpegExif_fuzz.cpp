// Feeds arbitrary bytes to the EXIF reader. It must never raise: a crash, a hang, a leak or undefined
// behaviour is a finding, and so is a reader left behind after the read.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "imaging/JpegExif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  if (size > 1 << 20) return 0;
  TRef<TMemoryStream> stream = orv::fuzz::StreamOf(std::span<const uint8_t>(data, size));
  TExif exif;
  exif.ReadFromStream(stream.Get());
  fuzz::Check(exif.Reader == nullptr);
  exif.GetISOSpeedRating();
  return 0;
}
