// Feeds arbitrary bytes, read as UTF-16 units, to the XML reader. Whatever the text, the parse must
// end without a crash, a leak or undefined behaviour, and a tree that reads must copy and resolve
// its values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "storage/qxDOM.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  if (size > 1 << 20) return 0;
  std::u16string text;
  text.reserve(size / 2);
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  TRef<TNamedXMLElement> root = New<TNamedXMLElement>(u"#document");
  TRef<TXMLTextAnalyzer> analyzer = New<TXMLTextAnalyzer>(text);
  if (analyzer->ParseDocument(root.Get())) {
    TRef<TXMLElement> copy = root->DuplicateXML();
    (void)copy->GetValue();
    (void)ExtractText(nullptr, text);
  }
  return 0;
}
