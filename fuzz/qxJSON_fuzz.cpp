// Feeds arbitrary bytes to the JSON reader. A text that reads must write, read back and write again
// to the same text in every layout, and a copy of its tree must write the same; any difference, a
// crash, a leak or undefined behaviour is a finding.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "storage/qxJSON.h"

namespace {

using orv::fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  if (size > 1 << 20) return 0;
  TRef<TJSONItem> tree = ParseJSON(Data2ByteString(data, int32_t(size)));
  if (!tree) return 0;
  for (TJSONWriteOptions options = 0; options < 4; ++options) {
    const TByteString text = JSONItemToText(tree.Get(), options);
    Check(!text.IsEmpty());
    TRef<TJSONItem> again = ParseJSON(text);
    Check(bool(again));
    Check(JSONItemToText(again.Get(), options).IsEqual(text));
  }
  TRef<TJSONItem> copy = tree->Clone();
  Check(JSONItemToText(copy.Get(), 0).IsEqual(JSONItemToText(tree.Get(), 0)));
  return 0;
}
