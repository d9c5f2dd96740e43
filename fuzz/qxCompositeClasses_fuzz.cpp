// Feeds arbitrary text to the composite track reader. A text that reads must write a text that reads
// back to the same description (writing it again gives the same text); the envelope text of an item
// takes the same bytes; and the mixer built from the text mixes a few blocks of whatever items it
// holds. Any crash, hang, leak or undefined behaviour is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/qxUTF8.h"
#include "fuzz/FuzzSupport.h"
#include "media/qxCompositeClasses.h"
#include "media/qxMusic.h"

namespace {

using namespace orv;
using orv::fuzz::Check;

// Half a second of silence that ends.
class TShortSilence : public TBlockAudioSource {
 public:
  explicit TShortSilence(double start) : TBlockAudioSource(DEFAUDIOFORMAT, 500, start), FBlock(4096, 0) {}
  int32_t NextBlock(uint8_t*& block) override {
    const int64_t left = GetSize() - FPosition;
    if (left <= 0) return 0;
    block = FBlock.data();
    return int32_t(std::min<int64_t>(left, int64_t(FBlock.size())));
  }

 private:
  std::vector<uint8_t> FBlock;
};

// A short sound for every name but those that start with "x".
TRef<TAudioSource> OpenItem(void*, const std::u16string& name, double start) {
  if (!name.empty() && name[0] == u'x') return nullptr;
  return New<TShortSilence>(start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::u16string text = DecodeUTF8Lenient(data, int32_t(size));
  TRef<TCompositeParams> params = New<TCompositeParams>();
  const bool read = params->SetParamStr(text);
  Check(read == (params->Duration >= 1 && params->GetCount() > 0));
  const std::u16string written = params->GetParamStr();
  Check(IsCompositeName(written));
  TRef<TCompositeParams> again = New<TCompositeParams>();
  again->SetParamStr(written);
  Check(again->GetCount() == params->GetCount());
  Check(again->Duration == params->Duration);
  Check(again->GetParamStr() == written);

  TRef<TCompositeItem> item = New<TCompositeItem>();
  item->Duration = 1000;
  item->AddStringVolumeParams(text, 0);
  if (item->Envelopes->GetCount() > 0) {
    const TVolumeParams* envelope = item->Envelopes->GetItem(0);
    for (int32_t i = 1; i < envelope->GetCount(); ++i) {
      Check(envelope->GetPoint(i)->Time > envelope->GetPoint(i - 1)->Time);
    }
  }

  if (read) {
    TRef<TAudioSource> mix =
        GetCompositeAudioSource(text, 44100, TOnGetAusioSource::FromProc(OpenItem, nullptr), 0);
    if (mix) {
      std::string block(65536, '\0');
      for (int i = 0; i < 3; ++i)
        Check(mix->GetData(reinterpret_cast<uint8_t*>(block.data()), 65536) == 65536);
    }
  }
  return 0;
}
