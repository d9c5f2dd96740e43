// Feeds arbitrary bytes to the parameter-string parser and checks what must hold for every input:
// it answers without reading outside the text, every value it hands on is a non-empty piece of the
// input without ";" and without blanks at either end, every id handed on belongs to a listed name,
// and a text of blanks alone answers true. The first byte picks how many names the list holds (the
// lists of six names and more are searched through their hash table) and whether the receiver
// refuses the third value; the rest is the text, parsed as bytes and again as UTF-16.

#include <cstdint>
#include <cstring>
#include <string>

#include "dialogs/qxParamList.h"
#include "foundation/qxStrings.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace orv;
using orv::fuzz::Check;

constexpr size_t kMaxInput = size_t(1) << 20;
const char16_t* const kNames[] = {u"Min",           u"Max", u"Step", u"Value", u"Name",
                                  u"\u00C9t\u00E9", u"x",   u"Page", u"Mode"};
constexpr int32_t kNameCount = int32_t(sizeof(kNames) / sizeof(kNames[0]));

struct TReceiver {
  const uint8_t* Text = nullptr;
  size_t Size = 0;
  int32_t Names = 0;
  int32_t Calls = 0;
  bool RefuseThird = false;

  bool Take(int32_t id, const TByteString& value) {
    ++Calls;
    Check(id >= 100 && id < 100 + Names);
    const std::span<const uint8_t> v = value.Bytes();
    Check(!v.empty());
    Check(v.front() > 0x20 && v.back() > 0x20);
    Check(std::memchr(v.data(), ';', v.size()) == nullptr);
    if (Text) {
      // A piece of the input, byte for byte.
      bool found = false;
      for (size_t i = 0; !found && i + v.size() <= Size; ++i)
        found = std::memcmp(Text + i, v.data(), v.size()) == 0;
      Check(found);
    }
    return !(RefuseThird && Calls == 3);
  }
};

bool AllBlank(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (data[i] > 0x20) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  TParamInfoList list;
  const int32_t names = 1 + data[0] % kNameCount;
  for (int32_t i = 0; i < names; ++i) AddParamInfo(list, kNames[i], 100 + i);
  const uint8_t* text = data + 1;
  const size_t n = size - 1;

  TReceiver bytes{text, n, names, 0, (data[0] & 0x80) != 0};
  const bool ok =
      list.ParseParamStringEx(Data2ByteString(text, int32_t(n)), TSetParamFunc::Of<&TReceiver::Take>(&bytes));
  if (AllBlank(text, n)) Check(ok && bytes.Calls == 0);
  if (bytes.RefuseThird && bytes.Calls >= 3) Check(!ok);

  // The same bytes as UTF-16 units (two bytes each): values then need not be pieces of the bytes.
  std::u16string wide(n / 2, u'\0');
  if (!wide.empty()) std::memcpy(wide.data(), text, wide.size() * 2);
  TReceiver units{nullptr, 0, names, 0, false};
  list.ParseParamString(wide, TSetParamFunc::Of<&TReceiver::Take>(&units));

  // Look-ups over any range of the text answer an index or -1.
  const TByteString all = Data2ByteString(text, int32_t(n));
  const int32_t found = list.IndexOfEx(all, int32_t(n / 3), int32_t(n - n / 3));
  Check(found >= -1 && found < names);
  Check(list.IndexOfEx(all, int32_t(n), 1) == -1);
  return 0;
}
