#include "storage/qxEffectUtils.h"

#include <string>

namespace orv {

namespace {

// The first ":" of the text in [from, end), or end.
int32_t FindColon(const TByteString& text, int32_t from, int32_t end) {
  while (from < end && text.GetChar(from) != ':') ++from;
  return from;
}

}  // namespace

TByteString BuildEffectParam(std::u16string_view id, std::u16string_view type, std::u16string_view params) {
  std::u16string s;
  s.reserve(id.size() + type.size() + params.size() + 10);
  s.append(u"id:").append(id).append(u";type:").append(type).append(u";").append(params);
  return StringToByteString(s);
}

TByteString GetCommaEffectParam(const TCommaList& list, const TByteString& name) {
  const TByteString& text = list.Text;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    int32_t start, len;
    list.GetItemPos(i, start, len);
    const int32_t end = start + len;
    // The item split at ":": the name before the first one, the value up to the next.
    const int32_t nameEnd = FindColon(text, start, end);
    if (name.CompareBytesFoldCase(text.Bytes(), start, nameEnd - start) != 0) continue;
    if (nameEnd == end) return EmptyStr;
    return text.Copy(nameEnd + 1, FindColon(text, nameEnd + 1, end) - nameEnd - 1);
  }
  return EmptyStr;
}

}  // namespace orv
