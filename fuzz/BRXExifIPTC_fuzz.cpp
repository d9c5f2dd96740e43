// Feeds arbitrary bytes to the JPEG segment walk (every marker wanted, the resource blocks of each
// segment enumerated) and to the IPTC reader, which walks the same segments. Stream errors of a cut
// segment are the expected answer of the walk; LoadFromJPEG must never raise. A crash, a hang, a
// leak, undefined behaviour or a payload larger than the input is a finding.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "imaging/BRXExifIPTC.h"
#include "imaging/BRXExifJpegUtils.h"

extern "C" void FuzzTargetSetUp() {
  orv::AssertErrorProc = orv::fuzz::QuietAssert;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  if (size > 1 << 20) return 0;
  TRef<TMemoryStream> stream = orv::fuzz::StreamOf(std::span<const uint8_t>(data, size));
  try {
    TJPEGMarkers all;
    all.set();
    IJPEGHeaderParser parser = JPEGHeader(stream.Get(), all, soReference);
    while (parser->MoveNext()) {
      const IFoundJPEGSegment& seg = parser->GetCurrent();
      fuzz::Check(seg->GetData()->GetSize() <= static_cast<int64_t>(size));
      TAdobeApp13Enumerator blocks = seg->GetEnumerator();
      while (blocks.MoveNext()) {
        fuzz::Check(blocks.Current()->GetData()->GetSize() <= static_cast<int64_t>(size));
        blocks.Current()->HasIPTCData();
      }
    }
  } catch (const EInvalidJPEGHeader&) {
  } catch (const EStreamError&) {
  }
  stream->SetPosition(0);
  TRef<TIPTCData> iptc = New<TIPTCData>();
  iptc->LoadFromJPEG(stream.Get());
  for (TIPTCSectionID id = 1; id <= 9; ++id) {
    TIPTCSection* section = iptc->GetSection(id);
    for (int32_t i = 0; i < section->GetTagCount(); ++i) section->GetTag(i)->GetAsString();
  }
  iptc->DateCreated();
  iptc->ActionAdvised();
  GetIPTCMultiString(iptc->Keywords());
  return 0;
}
