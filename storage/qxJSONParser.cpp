#include "storage/qxJSONParser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/SysObjBlocks.h"

namespace orv {

namespace {

// What the blocks of a tree are sized by (a tree takes a little more than this per byte of text).
constexpr int64_t kTreeBytesPerTextByte = 8;

// Strings up to this length are scanned byte by byte for their end (near the end of the text), or
// in two chunks of 16 bytes.
constexpr int32_t kShortString = 24;
constexpr int32_t kChunk = 16;

constexpr TCodeSet kIdentStart = [] {
  TCodeSet set{'$', '_'};
  set.IncludeRange('A', 'Z');
  set.IncludeRange('a', 'z');
  set.IncludeRange(128, 255);
  return set;
}();

constexpr TCodeSet kIdentChars = [] {
  TCodeSet set = kIdentStart;
  set.IncludeRange('0', '9');
  return set;
}();

// The byte a backslash and the byte after it stand for; "u" is resolved apart.
constexpr auto kEscapedBytes = [] {
  std::array<uint8_t, 256> table{};
  for (int32_t c = 0; c < 256; ++c) table[size_t(c)] = uint8_t(c);
  const std::pair<char, uint8_t> letters[] = {{'0', 0},  {'a', 7},  {'b', 8},  {'t', 9}, {'n', 10},
                                              {'v', 11}, {'f', 12}, {'r', 13}, {'e', 27}};
  for (const auto& [letter, byte] : letters) table[uint8_t(letter)] = byte;
  return table;
}();

// The messages that name the closing bracket of the container being read.
std::u16string Quoted(uint8_t c) {
  return std::u16string(u"\"") + char16_t(c) + u"\"";
}
std::u16string MissingComma(uint8_t closer) {
  return u"Wait for " + Quoted(',') + u" or " + Quoted(closer);
}
std::u16string MissingKey(uint8_t closer) {
  return u"Wait for Ident or " + Quoted(closer);
}
std::u16string MissingItem(uint8_t closer) {
  return u"Wait for Value or " + Quoted(closer);
}

// One UTF-16 code unit as 1, 2 or 3 bytes of UTF-8; a surrogate half is written on its own.
void AppendCodeUnit(TBytes& out, uint32_t unit) {
  if (unit < 0x80) {
    out.push_back(uint8_t(unit));
  } else if (unit < 0x800) {
    out.push_back(uint8_t(0xC0 | (unit >> 6)));
    out.push_back(uint8_t(0x80 | (unit & 0x3F)));
  } else {
    out.push_back(uint8_t(0xE0 | (unit >> 12)));
    out.push_back(uint8_t(0x80 | ((unit >> 6) & 0x3F)));
    out.push_back(uint8_t(0x80 | (unit & 0x3F)));
  }
}

// The string bytes [start, end) with their escapes resolved. The scan that found the end made sure
// that no backslash is the last byte of the range.
TByteString ResolveEscapes(std::span<const uint8_t> bytes, int32_t start, int32_t end) {
  TBytes out;
  out.reserve(size_t(end - start));
  int32_t i = start;
  while (i < end) {
    const uint8_t c = bytes[size_t(i)];
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    const uint8_t e = bytes[size_t(i + 1)];
    i += 2;
    if (e != 'u') {
      out.push_back(kEscapedBytes[e]);
      continue;
    }
    // With fewer than four bytes left the backslash and the "u" are dropped.
    if (end - i >= 4) {
      uint32_t unit = 0;
      // Any other byte than a hexadecimal digit counts as 0.
      for (int32_t k = 0; k < 4; ++k)
        unit = (unit << 4) | uint32_t(std::max(HexValue(bytes[size_t(i + k)]), 0));
      AppendCodeUnit(out, unit);
      i += 4;
    }
  }
  return ByteString(std::move(out));
}

bool IsWord(const TByteString& word, std::string_view literal) {
  return word.CompareBytesFoldCase({reinterpret_cast<const uint8_t*>(literal.data()), literal.size()}) == 0;
}

}  // namespace

const TByteString& JSONBoolText(bool b) {
  static const TByteString one("1");
  static const TByteString zero("0");
  return b ? one : zero;
}

bool IsJSONIdent(const TByteString& word) {
  const std::span<const uint8_t> bytes = word.Bytes();
  if (bytes.empty() || !kIdentStart.Contains(bytes[0])) return false;
  for (uint8_t c : bytes)
    if (!kIdentChars.Contains(c)) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Receivers

void TCustomJSONBuilder::NewStrValue(const TByteString& key, std::u16string_view text, TJSONValueTip tip) {
  NewValue(key, StringToByteString(text), tip);
}

std::string TJSONDebugBuilder::LineStart(const TByteString& key) const {
  std::string line = FIndent;
  if (!FStack.empty() && FStack[0] == 'O') {
    line += '"';
    line.append(reinterpret_cast<const char*>(key.Bytes().data()), key.Bytes().size());
    line += "\":";
  }
  return line;
}

std::string TJSONDebugBuilder::LineEnd() const {
  return FStack.empty() ? std::string() : std::string(",");
}

int32_t TJSONDebugBuilder::NewList(TByteString key, bool isObject) {
  WriteStdOutLine(LineStart(key) + (isObject ? "{" : "["));
  const int32_t before = int32_t(FStack.size());
  FStack.insert(FStack.begin(), isObject ? 'O' : 'A');
  FIndent += "  ";
  return before;
}

void TJSONDebugBuilder::EndList() {
  if (FStack.empty()) {
    ORV_ASSERT_FAIL("");
    return;
  }
  FIndent.resize(FIndent.size() - 2);
  std::string line = FIndent + (FStack[0] == 'O' ? "}" : "]");
  FStack.erase(FStack.begin());
  WriteStdOutLine(line + LineEnd());
}

void TJSONDebugBuilder::NewValue(TByteString key, TByteString text, TJSONValueTip tip) {
  std::string line = LineStart(key);
  switch (tip) {
    case jvt_Null:
      line += "null";
      break;
    case jvt_Bool:
      line += text.ToBoolDef(false) ? "true" : "false";
      break;
    case jvt_String:
      line += '"';
      line.append(reinterpret_cast<const char*>(text.Bytes().data()), text.Bytes().size());
      line += '"';
      break;
    case jvt_Int:
      line += std::to_string(text.ToInt64());
      break;
    case jvt_Float: {
      char buffer[32];
      const auto res = std::to_chars(buffer, buffer + sizeof buffer, text.ToFloat());
      line.append(buffer, res.ptr);
      break;
    }
    default:
      ORV_ASSERT_FAIL("");
      break;
  }
  WriteStdOutLine(line + LineEnd());
}

// ---------------------------------------------------------------------------------------------
// TJSONParser

void TJSONParser::SetText(const TByteString& text) {
  Text = text;
  Reset();
}

void TJSONParser::SetString(std::u16string_view s) {
  SetText(StringToByteString(s));
}

void TJSONParser::Reset() {
  Position = 0;
  End = Text.GetLen();
}

bool TJSONParser::SetError(std::u16string message) {
  Error = std::move(message);
  return true;
}

bool TJSONParser::Fail(std::u16string message) {
  SetError(std::move(message));
  return false;
}

bool TJSONParser::SkipSpaces() {
  if (Position >= End) return false;
  const uint8_t* bytes = Text.Data.data();
  while (bytes[size_t(Position)] < 33)
    if (++Position >= End) return false;
  return true;
}

bool TJSONParser::Parse(TCustomJSONBuilder* builder) {
  if (!builder) {
    ORV_ASSERT_FAIL("");
    return false;
  }
  TByteStringShare share(End - Position);
  // The items of the tree come and go together: they are taken from blocks of their own. A tree
  // takes about ten times the bytes of its text; the blocks are sized for that, and a tree of a
  // few hundred items, which the heap's kept pieces serve as fast, takes none.
  TObjectBlockScope blocks(int64_t(End - Position) * kTreeBytesPerTextByte);
  struct TBuilderScope {
    TJSONParser& Parser;
    ~TBuilderScope() {
      Parser.Builder = nullptr;
      Parser.FShare = nullptr;
    }
  } scope{*this};
  Builder = builder;
  FShare = &share;
  return ParseValue(TByteString());
}

TByteString TJSONParser::Piece(int32_t pos, int32_t len) {
  return FShare ? FShare->Get(Text, pos, len) : Text.Copy(pos, len);
}

bool TJSONParser::GetIdent(TByteString& word) {
  if (!SkipSpaces() || !kIdentStart.Contains(CurChar())) return Fail(u"Wait for Ident");
  const int32_t start = Position;
  const std::span<const uint8_t> bytes = Text.Bytes();
  while (Position < End && kIdentChars.Contains(bytes[size_t(Position)])) ++Position;
  word = Piece(start, Position - start);
  return true;
}

bool TJSONParser::GetString(TByteString& text) {
  if (!SkipSpaces() || CurChar() != '"') return Fail(u"Wait for String");
  return ReadString(text);
}

bool TJSONParser::ReadString(TByteString& text) {
  const std::span<const uint8_t> bytes = Text.Bytes();
  const uint8_t* base = bytes.data();
  const int32_t start = Position + 1;
  bool escapes = false;
  int32_t i = start;
  // Most strings of a text are names and short values: a look at their first bytes finds their end
  // sooner than the searches below, which take the rest.
#if defined(__SSE2__)
  if (int64_t(start) + 2 * kChunk <= End) {
    const __m128i quoteBytes = _mm_set1_epi8('"');
    const __m128i slashBytes = _mm_set1_epi8('\\');
    i = start + 2 * kChunk;  // unless a backslash comes first
    for (int32_t at = start; at < start + 2 * kChunk; at += kChunk) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
      const uint32_t hits = uint32_t(_mm_movemask_epi8(
          _mm_or_si128(_mm_cmpeq_epi8(chunk, quoteBytes), _mm_cmpeq_epi8(chunk, slashBytes))));
      if (hits == 0) continue;
      const int32_t first = at + std::countr_zero(hits);
      if (base[first] == '"') {
        text = Piece(start, first - start);
        Position = first + 1;
        return true;
      }
      i = first;  // a backslash: the searches below go on from it
      break;
    }
  } else
#endif
  {
    const uint8_t* p = base + start;
    const uint8_t* stop = base + std::min<int64_t>(End, int64_t(start) + kShortString);
    while (p < stop && *p != '"' && *p != '\\') ++p;
    if (p < stop && *p == '"') {
      text = Piece(start, int32_t(p - (base + start)));
      Position = int32_t(p - base) + 1;
      return true;
    }
    if (p == stop) i = int32_t(p - base);
  }
  // The closing quotation mark is the first one that no backslash takes: memchr finds the next
  // quotation mark and the next backslash before it; a backslash takes the byte after it. The
  // quotation mark found is kept until an escape passes it, so each byte is looked at a bounded
  // number of times however many escapes a string holds.
  const uint8_t* quote = nullptr;
  bool quoteSought = false;
  for (;;) {
    if (i >= End) {
      Position = End;
      return Fail(u"Unterminated String");
    }
    const uint8_t* from = base + i;
    if (!quoteSought || (quote && quote < from)) {
      quote = static_cast<const uint8_t*>(std::memchr(from, '"', size_t(End - i)));
      quoteSought = true;
    }
    const size_t span = quote ? size_t(quote - from) : size_t(End - i);
    const auto* slash = static_cast<const uint8_t*>(std::memchr(from, '\\', span));
    if (!slash) {
      if (!quote) {
        Position = End;
        return Fail(u"Unterminated String");
      }
      i += int32_t(span);
      break;
    }
    const int32_t at = int32_t(slash - base);
    if (at + 1 >= End) {
      Position = End;
      return Fail(u"Wait for Escaped Char");
    }
    escapes = true;
    i = at + 2;
  }
  text = escapes ? ResolveEscapes(bytes, start, i) : Piece(start, i - start);
  Position = i + 1;
  return true;
}

bool TJSONParser::GetNum(TByteString& text, bool& isFloat) {
  isFloat = false;
  if (!SkipSpaces()) return Fail(u"Wait for Number");
  return ReadNumber(text, isFloat);
}

bool TJSONParser::ReadNumber(TByteString& text, bool& isFloat) {
  isFloat = false;
  const std::span<const uint8_t> bytes = Text.Bytes();
  auto at = [&](int32_t i) -> uint8_t { return i < End ? bytes[size_t(i)] : 0; };
  const int32_t start = Position;
  int32_t i = start;
  if (at(i) == '+' || at(i) == '-') ++i;
  int32_t digits = 0;
  for (; IsDigit(at(i)); ++i) ++digits;
  if (at(i) == '.') {
    isFloat = true;
    for (++i; IsDigit(at(i)); ++i) ++digits;
  }
  if (digits == 0) return Fail(u"Wait for Number");
  if (at(i) == 'e' || at(i) == 'E') {
    ++i;
    if (at(i) == '+' || at(i) == '-') ++i;
    if (!IsDigit(at(i))) {
      Position = i;
      return Fail(u"Wait for Exponent");
    }
    while (IsDigit(at(i))) ++i;
    isFloat = true;
  }
  text = Piece(start, i - start);
  Position = i;
  return true;
}

bool TJSONParser::ReadItem(TByteString& key, std::string& closers) {
  // The key goes to the builder; the next item reads its own.
  if (!SkipSpaces()) return Fail(u"Wait for Value");
  const uint8_t c = Text.Data.data()[Position];
  if (c == '"') {
    TByteString text;
    if (!ReadString(text)) return false;
    Builder->NewValue(std::move(key), std::move(text), jvt_String);
    return true;
  }
  if (c == '+' || c == '-' || c == '.' || IsDigit(c)) {
    TByteString text;
    bool isFloat;
    if (!ReadNumber(text, isFloat)) return false;
    Builder->NewValue(std::move(key), std::move(text), isFloat ? jvt_Float : jvt_Int);
    return true;
  }
  if (c == '{' || c == '[') {
    if (int32_t(closers.size()) >= MaxJSONNestingDepth) return Fail(u"Nesting too deep");
    Builder->NewList(std::move(key), c == '{');
    closers.push_back(c == '{' ? '}' : ']');
    ++Position;
    return true;
  }
  TByteString word;
  if (!GetIdent(word)) return false;
  if (IsWord(word, "null"))
    Builder->NewValue(std::move(key), TByteString(), jvt_Null);
  else if (IsWord(word, "true"))
    Builder->NewValue(std::move(key), JSONBoolText(true), jvt_Bool);
  else if (IsWord(word, "false"))
    Builder->NewValue(std::move(key), JSONBoolText(false), jvt_Bool);
  else
    return Fail(u"Invaliv Value");
  return true;
}

bool TJSONParser::NextItem(std::string& closers, TByteString& key, bool afterItem, bool& done) {
  done = false;
  for (;;) {
    if (afterItem) {
      if (closers.empty()) {
        done = true;
        return true;
      }
      const uint8_t closer = uint8_t(closers.back());
      if (!SkipSpaces()) return Fail(MissingComma(closer));
      const uint8_t c = Text.Data.data()[Position];
      if (c == closer) {
        Builder->EndList();
        ++Position;
        closers.pop_back();
        continue;
      }
      if (c != ',') return Fail(MissingComma(closer));
      ++Position;
    }
    // Just past an opening bracket or a comma: the container may close here (which allows empty
    // containers and a comma before the closing bracket), or the next item starts.
    const uint8_t closer = uint8_t(closers.back());
    if (!SkipSpaces()) return Fail(closer == ']' ? MissingItem(closer) : MissingKey(closer));
    const uint8_t c = Text.Data.data()[Position];
    if (c == closer) {
      Builder->EndList();
      ++Position;
      closers.pop_back();
      afterItem = true;
      continue;
    }
    if (closer == ']') {
      key = TByteString();
      return true;
    }
    if (c == '"') {
      if (!ReadString(key)) return Fail(u"Wait Ident");
    } else if (!GetIdent(key)) {
      return false;
    }
    if (!SkipSpaces() || Text.Data.data()[Position] != ':') return Fail(u"Wait for " + Quoted(':'));
    ++Position;
    return true;
  }
}

bool TJSONParser::ParseValue(const TByteString& key) {
  // The closing byte of every open container, the innermost last. Containers are read in this loop
  // rather than by recursion, so the nesting of the text never reaches the machine stack.
  std::string closers;
  TByteString itemKey = key;
  for (;;) {
    const size_t open = closers.size();
    if (!ReadItem(itemKey, closers)) return false;
    bool done;
    if (!NextItem(closers, itemKey, closers.size() == open, done)) return false;
    if (done) return true;
  }
}

}  // namespace orv
