/*
 * Reads dialog filter strings and converts save paths to and from file URLs. A filter is cut by
 * one tokenizer at two levels: first at "|" into a name and a pattern list, then at ";" into
 * single patterns, with a 1-based position carried from call to call. The two URL functions form a
 * pair: the encoder escapes only "%", the one character the decoder treats specially. Nothing here
 * keeps state between calls except the back end's hook pointer.
 */
#include "app/qxDialogRequests.h"

#include <algorithm>

#include "app/AppPorting.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"

namespace orv {

TRunDialogRequestProc RunDialogRequest = nullptr;

namespace {

const TPortingHook RunDialogRequestFilled("RunDialogRequest", [] { return RunDialogRequest != nullptr; });

std::string ToUtf8(std::u16string_view s) {
  const TBytes b = StringToUTF8(s, 0, int32_t(s.size()));
  return std::string(b.begin(), b.end());
}

// A character of an escape that is no hexadecimal digit counts as 0.
int EscapeDigit(uint8_t c) {
  return std::max(HexValue(c), 0);
}

}  // namespace

// In "Text | *.txt" from position 1 the delimiter is at 6, so the token is "Text" and pos becomes
// 7; the next call gives "*.txt" and leaves pos at 14. A pos beyond the text gives an empty token.
void NextFilterToken(std::u16string& token, const std::u16string& text, int32_t& pos, char16_t delimiter,
                     bool trim) {
  const int32_t len = int32_t(text.size());
  if (pos < 1) pos = 1;
  if (trim)
    while (pos <= len && text[size_t(pos - 1)] <= 32) ++pos;
  int32_t end = pos;  // the delimiter's position, or len + 1
  while (end <= len && text[size_t(end - 1)] != delimiter) ++end;
  int32_t last = end - 1;
  if (trim)
    while (last > pos && text[size_t(last - 1)] <= 32) --last;
  token = pos <= last ? text.substr(size_t(pos - 1), size_t(last - pos + 1)) : std::u16string();
  pos = end + 1;
}

void ParseFilterItem(TFilterItem& item, const std::u16string& filter, int32_t& pos) {
  item = TFilterItem();
  std::u16string patterns;
  NextFilterToken(item.Name, filter, pos, u'|', true);
  NextFilterToken(patterns, filter, pos, u'|', true);
  int32_t p = 1;
  // The pattern list has its own position p, so pos stays just behind the pair, ready for the next
  // entry.
  while (p <= int32_t(patterns.size())) {
    std::u16string t;
    NextFilterToken(t, patterns, p, u';', true);
    if (!t.empty() && t[0] == u'*') t.erase(0, 1);
    if (!t.empty() && t[0] == u'.') t.erase(0, 1);
    // "*.*" becomes "*" and is kept, but a bare "*" becomes empty and ends the list:
    // "*.txt;*;*.doc" yields only "txt".
    if (t.empty()) break;
    item.Extensions.push_back(t);
  }
  item.Count = int32_t(item.Extensions.size());
}

std::u16string PathToSaveURL(const std::u16string& path) {
  std::u16string url = u"file://";
  for (char16_t c : path) {
    if (c == u'%')
      url += u"%25";
    else
      url += c;
  }
  return url;
}

std::u16string DecodeSaveURL(const std::u16string& url, const std::u16string& defaultExt) {
  std::u16string s = url;
  if (s.compare(0, 7, u"file://") == 0) s.erase(0, 7);
  if (ExtractFileExt(ExtractFileName(s)).empty() && !defaultExt.empty()) s = ChangeFileExt(s, defaultExt);
  // Escapes stand for bytes, not characters: "%C3%A9" must become two bytes side by side before
  // the UTF-8 conversion can read them as one letter.
  const std::string bytes = ToUtf8(s);
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t c = uint8_t(bytes[i]);
    if (c != '%') {
      out += char(c);
      ++i;
      continue;
    }
    if (i + 2 >= bytes.size()) {
      // Too short to be an escape: the rest stays as it is.
      out.append(bytes, i, std::string::npos);
      break;
    }
    // "%25" gives 2 * 16 + 5 = 37, a "%", which is output and not read again; "%0A" gives 10,
    // below 32, so "0A" remains.
    const int value = EscapeDigit(uint8_t(bytes[i + 1])) * 16 + EscapeDigit(uint8_t(bytes[i + 2]));
    if (value >= 32) {
      out += char(value);
      i += 3;
    } else {
      // Only the "%" goes; the two characters are kept and not read again as part of an escape.
      out.append(bytes, i + 1, 2);
      i += 3;
    }
  }
  return UTF8ToWideString(out);
}

}  // namespace orv
