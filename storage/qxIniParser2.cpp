#include "storage/qxIniParser2.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include "storage/qxText.h"

namespace orv {

namespace {

inline bool IsIdentChar(uint8_t b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
}

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighs = 0x8080808080808080u;

// The high bit of every byte of w that equals b, and possibly of bytes after the first such byte:
// so the lowest bit set marks the first equal byte.
constexpr uint64_t EqualBytes(uint64_t w, uint8_t b) {
  const uint64_t x = w ^ (kOnes * b);
  return (x - kOnes) & ~x & kHighs;
}

// The first position from i whose byte is a, b or c, or len. The bytes are taken eight at a time
// (a line of a large text is mostly longer than a few bytes), never past len.
int32_t FindFirstOf(const uint8_t* p, int32_t i, int32_t len, uint8_t a, uint8_t b, uint8_t c) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= len; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, sizeof w);
      const uint64_t found = EqualBytes(w, a) | EqualBytes(w, b) | EqualBytes(w, c);
      if (found) return i + std::countr_zero(found) / 8;
    }
  }
  while (i < len && p[i] != a && p[i] != b && p[i] != c) ++i;
  return i;
}

// One line of the text as raw bytes; every scan stops at the text's length.
struct TLineScan {
  const uint8_t* P;
  int32_t Len;

  int32_t SkipBlanks(int32_t i) const {
    while (i < Len && IsBlankInLine(P[i])) ++i;
    return i;
  }
  int32_t ToLineEnd(int32_t i) const { return FindFirstOf(P, i, Len, kCR, kLF, kLF); }
  // The first line end or stop byte from i, or Len.
  int32_t ToLineEndOr(int32_t i, uint8_t stop) const { return FindFirstOf(P, i, Len, kCR, kLF, stop); }
  // One past the last non-blank byte before end, never below from.
  int32_t TrimBack(int32_t from, int32_t end) const {
    while (end > from && IsBlankInLine(P[end - 1])) --end;
    return end;
  }
  // The keyword (lower-case letters) at i: not followed by an identifier character, nor, after
  // blanks, by "=".
  bool IsKeyword(int32_t i, std::string_view keyword) const {
    const int32_t n = int32_t(keyword.size());
    if (Len - i < n) return false;
    for (int32_t k = 0; k < n; ++k)
      if ((P[i + k] | 0x20) != uint8_t(keyword[size_t(k)])) return false;
    int32_t j = i + n;
    if (j >= Len) return true;
    if (IsIdentChar(P[j])) return false;
    j = SkipBlanks(j);
    return j >= Len || P[j] != '=';
  }
};

}  // namespace

void TIniParserParams::Init(const TByteString& text) {
  Text = text;
  Pos = 0;
  EndPos = text.GetLen();
}

TByteString TIniParserParams::GetId() const {
  return Text.Copy(IdPos, IdLen);
}

std::u16string TIniParserParams::GetIdString() const {
  return Text.ToString(IdPos, IdLen);
}

uint32_t TIniParserParams::GetIdHash() const {
  return Text.GetUTF8HashFoldCase(IdPos, IdLen);
}

TByteString TIniParserParams::GetData() const {
  return DataLen > 0 ? Text.Copy(DataPos, DataLen) : TByteString();
}

std::u16string TIniParserParams::GetDataString() const {
  return DataLen > 0 ? Text.ToString(DataPos, DataLen) : std::u16string();
}

TIniLineType ParseIniLine(TIniParserParams& params) {
  const TLineScan s{params.Text.Bytes().data(), params.Text.GetLen()};
  const int32_t endPos = std::min(params.EndPos, s.Len);
  const int32_t start = std::clamp(params.Pos, 0, s.Len);
  params.LineStart = start;
  params.IdPos = 0;
  params.IdLen = 0;
  params.DataPos = 0;
  params.DataLen = 0;
  const int32_t i = s.SkipBlanks(start);
  params.Indent = i - start;

  TIniLineType type = ilt_Text;
  int32_t e = i;  // the line end reached
  // A text line from i to the last non-blank byte of the line.
  auto textLine = [&](int32_t from) {
    e = s.ToLineEnd(from);
    params.DataPos = i;
    params.DataLen = s.TrimBack(i, e) - i;
  };

  if (i >= endPos || IsLineEnd(s.P[i])) {
    // empty text
  } else if (s.P[i] == ';' || s.P[i] == '=') {
    textLine(i + 1);
  } else if (s.P[i] == '[') {
    const int32_t j = s.SkipBlanks(i + 1);
    const int32_t k = s.ToLineEndOr(j, ']');
    if (k >= s.Len || s.P[k] != ']') {
      textLine(k);
    } else {
      params.IdPos = j;
      params.IdLen = s.TrimBack(j, k) - j;
      e = s.ToLineEnd(k + 1);
      type = ilt_Section;
    }
  } else if (s.IsKeyword(i, "object")) {
    const int32_t j = s.SkipBlanks(i + 6);
    e = s.ToLineEnd(j);
    // The type follows the last ":" of the line.
    int32_t colon = -1;
    for (int32_t k = e; k > j && colon < 0; --k)
      if (s.P[k - 1] == ':') colon = k - 1;
    params.IdPos = j;
    params.IdLen = s.TrimBack(j, colon >= 0 ? colon : e) - j;
    if (colon >= 0) {
      const int32_t d = std::min(s.SkipBlanks(colon + 1), e);
      params.DataPos = d;
      params.DataLen = s.TrimBack(d, e) - d;
    }
    type = ilt_Object;
  } else if (s.IsKeyword(i, "end")) {
    e = s.ToLineEnd(i + 3);
    type = ilt_ObjectEnd;
  } else {
    const int32_t k = s.ToLineEndOr(i + 1, '=');
    if (k < s.Len && s.P[k] == '=') {
      params.IdPos = i;
      params.IdLen = s.TrimBack(i, k) - i;
      ORV_ASSERT(params.IdLen > 0, "");
      const int32_t d = s.SkipBlanks(k + 1);
      e = s.ToLineEnd(d);
      params.DataPos = d;
      params.DataLen = s.TrimBack(d, e) - d;
      type = ilt_Ident;
    } else {
      textLine(k);
    }
  }

  params.LineTerm = lt_Eof;
  if (e < endPos) {
    const uint8_t b = s.P[e];
    ORV_ASSERT(IsLineEnd(b), "");
    const bool pair = e + 1 < s.Len && IsLineEnd(s.P[e + 1]) && s.P[e + 1] != b;
    if (b == kCR)
      params.LineTerm = pair ? lt_0D0A : lt_0D;
    else
      params.LineTerm = pair ? lt_0A0D : lt_0A;
    e += pair ? 2 : 1;
  }
  params.Pos = e;
  return type;
}

bool LoadTextFromStream(TStream* stream, bool freeStream, TByteString& text) {
  const TRef<TStream> held = TRef<TStream>::Hold(stream, freeStream);
  text = TByteString();
  if (!stream) return false;
  TBytes bytes;
  const bool ok = ReadTextData(bytes, stream, DefTextCodePage) != rtr_ReadError;
  if (ok) text = ByteString(std::move(bytes));
  return ok;
}

bool LoadTextFromFile(const std::u16string& fileName, TByteString& text) {
  TRef<TStream> stream = ReadFile(fileName);
  if (!stream) {
    text = TByteString();
    return false;
  }
  return LoadTextFromStream(stream.Get(), false, text);
}

}  // namespace orv
