#include "foundation/qxByteStringUtils.h"

#include <charconv>
#include <cstring>

#include "foundation/qxCaseFolding.h"
#include "foundation/qxUTF8.h"

namespace orv {

namespace {

// What a character that cannot be read counts as in comparisons; it sorts before every character.
constexpr int32_t kInvalid = -1;

// The byte range cut to the array; an inverted range reads as empty.
inline void CutEnds(size_t size, int32_t& start, int32_t& end) {
  if (start < 0) start = 0;
  if (int64_t(end) > int64_t(size)) end = int32_t(size);
}

// Reads one sequence at p[pos] (pos < end) without joining surrogates and moves pos behind it.
// Returns its value (overlong forms count as their value), or kInvalid for a byte that cannot start
// a character (taken together with the continuation bytes after it), for a sequence cut by the end
// of the range and for one broken by a byte that continues nothing (reading goes on at that byte).
inline int32_t ReadSequence(const uint8_t* p, int32_t& pos, int32_t end) {
  const uint8_t lead = p[pos];
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  if (lead < 0xC0 || lead >= 0xFE) {
    ++pos;
    while (pos < end && (p[pos] & 0xC0) == 0x80) ++pos;
    return kInvalid;
  }
  const int32_t len = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
  if (len > end - pos) {
    pos = end;  // the claimed end lies beyond the range, so nothing more is read
    return kInvalid;
  }
  uint32_t value = lead & (0x7Fu >> len);
  for (int32_t k = 1; k < len; ++k) {
    const uint8_t c = p[pos + k];
    if ((c & 0xC0) != 0x80) {
      pos += k;
      return kInvalid;
    }
    value = (value << 6) | (c & 0x3F);
  }
  pos += len;
  return int32_t(value);  // at most 31 bits
}

// Reads one character: a high surrogate sequence followed by a complete low surrogate sequence is
// joined into its code point. Values beyond U+10FFFF are kInvalid.
inline int32_t ReadCode(const uint8_t* p, int32_t& pos, int32_t end) {
  const int32_t c = ReadSequence(p, pos, end);
  if (c >= 0xD800 && c <= 0xDBFF) {
    if (pos < end && p[pos] >= 0xE0) {
      int32_t next = pos;
      const int32_t low = ReadSequence(p, next, end);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        pos = next;
        return ((c - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
      }
    }
    return c;
  }
  return c > 0x10FFFF ? kInvalid : c;
}

// One code point of a UTF-16 range: a high surrogate followed inside the range by a low one is
// joined, any other unit is its own value.
inline int32_t ReadUnits(const char16_t* s, int32_t& i, int32_t end) {
  const int32_t u = s[i++];
  if (u >= 0xD800 && u <= 0xDBFF && i < end && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
    return ((u - 0xD800) << 10) + (s[i++] - 0xDC00) + 0x10000;
  return u;
}

inline int32_t FoldAscii(int32_t c) {
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

inline int32_t FoldTable(int32_t c) {
  return int32_t(TCharPage::GetFold(CaseFoldingPage(uint32_t(c)), uint32_t(c)));
}

// The UTF-8 side of a folding comparison: ASCII by itself, other valid code points by the table.
inline int32_t FoldCode(int32_t c) {
  if (c < 0) return c;
  return c < 0x80 ? FoldAscii(c) : FoldTable(c);
}

// The next character of a UTF-8 range, folded when Fold is set; ASCII bytes are taken directly.
template <bool Fold>
inline int32_t NextCode(const uint8_t* p, int32_t& pos, int32_t end) {
  const uint8_t b = p[pos];
  if (b < 0x80) {
    ++pos;
    return Fold ? FoldAscii(b) : b;
  }
  const int32_t c = ReadCode(p, pos, end);
  return Fold ? FoldCode(c) : c;
}

template <bool Fold>
int32_t CompareRanges(const uint8_t* a, int32_t ia, int32_t endA, const uint8_t* b, int32_t ib,
                      int32_t endB) {
  for (;;) {
    if (ia >= endA) return ib >= endB ? 0 : -1;
    if (ib >= endB) return 1;
    const int32_t ca = NextCode<Fold>(a, ia, endA);
    const int32_t cb = NextCode<Fold>(b, ib, endB);
    if (ca != cb) return ca - cb;
  }
}

template <bool Fold>
int32_t CompareWithUnits(const uint8_t* a, int32_t ia, int32_t endA, const char16_t* s, int32_t is,
                         int32_t endS) {
  for (;;) {
    if (ia >= endA) return is >= endS ? 0 : -1;
    if (is >= endS) return 1;
    const int32_t ca = NextCode<Fold>(a, ia, endA);
    int32_t cs = ReadUnits(s, is, endS);
    if (Fold) cs = FoldTable(cs);
    if (ca != cs) return ca - cs;
  }
}

// The steps of the code point's UTF-8 form, a code point above U+FFFF written as its two surrogates
// (so a UTF-16 pair unit by unit feeds the same steps). Values beyond U+10FFFF change nothing.
inline uint32_t HashCode(uint32_t h, uint32_t c) {
  if (c <= 0x7F) return HashStep(h, c);
  if (c <= 0x7FF) return HashStep(HashStep(h, 0xC0 | (c >> 6)), 0x80 | (c & 0x3F));
  if (c <= 0xFFFF)
    return HashStep(HashStep(HashStep(h, 0xE0 | (c >> 12)), 0x80 | ((c >> 6) & 0x3F)), 0x80 | (c & 0x3F));
  if (c <= 0x10FFFF) {
    h = HashCode(h, 0xD800 | ((c - 0x10000) >> 10));
    return HashCode(h, 0xDC00 | (c & 0x3FF));
  }
  return h;
}

template <bool Fold>
uint32_t HashBytes(std::span<const uint8_t> bytes, int32_t start, int32_t end) {
  CutEnds(bytes.size(), start, end);
  const uint8_t* p = bytes.data();
  uint32_t h = 0;
  while (start < end) {
    const int32_t c = NextCode<Fold>(p, start, end);
    if (c >= 0) h = HashCode(h, uint32_t(c));
  }
  return h;
}

}  // namespace

int32_t Num2TextBytes(int32_t value, std::span<uint8_t> bytes, int32_t start, int32_t end) {
  char text[12];
  const int32_t n = int32_t(std::to_chars(text, text + sizeof text, value).ptr - text);
  if (start < 0) start = 0;
  if (int64_t(end) > int64_t(bytes.size())) end = int32_t(bytes.size());
  if (int64_t(start) + n > end) return -n;
  std::memcpy(bytes.data() + start, text, size_t(n));
  return n;
}

int32_t CompareUTF8Bytes(std::span<const uint8_t> a, std::span<const uint8_t> b, int32_t startA, int32_t endA,
                         int32_t startB, int32_t endB) {
  CutEnds(a.size(), startA, endA);
  CutEnds(b.size(), startB, endB);
  return CompareRanges<false>(a.data(), startA, endA, b.data(), startB, endB);
}

int32_t CompareUTF8BytesFoldCase(std::span<const uint8_t> a, std::span<const uint8_t> b, int32_t startA,
                                 int32_t endA, int32_t startB, int32_t endB) {
  CutEnds(a.size(), startA, endA);
  CutEnds(b.size(), startB, endB);
  return CompareRanges<true>(a.data(), startA, endA, b.data(), startB, endB);
}

int32_t CompareUTF8BytesWithString(std::span<const uint8_t> a, int32_t startA, int32_t endA,
                                   std::u16string_view s, int32_t sStart, int32_t sCount) {
  CutEnds(a.size(), startA, endA);
  const int32_t first = CutStringRange(s.size(), sStart, sCount);
  return CompareWithUnits<false>(a.data(), startA, endA, s.data(), first, first + sCount);
}

int32_t CompareUTF8BytesWithStringFoldCase(std::span<const uint8_t> a, int32_t startA, int32_t endA,
                                           std::u16string_view s, int32_t sStart, int32_t sCount) {
  CutEnds(a.size(), startA, endA);
  const int32_t first = CutStringRange(s.size(), sStart, sCount);
  return CompareWithUnits<true>(a.data(), startA, endA, s.data(), first, first + sCount);
}

uint32_t AddHash(uint32_t hash, std::span<const uint8_t> bytes, int32_t start, int32_t end) {
  CutEnds(bytes.size(), start, end);
  for (int32_t i = start; i < end; ++i) hash = HashStep(hash, bytes[size_t(i)]);
  return hash;
}

uint32_t GetHash(std::span<const uint8_t> bytes, int32_t start, int32_t end) {
  return AddHash(0, bytes, start, end);
}

uint32_t GetNumHash(int32_t n) {
  uint8_t text[12];
  const int32_t len = Num2TextBytes(n, text, 0, int32_t(sizeof text));
  return AddHash(0, text, 0, len);
}

uint32_t GetUTF8Hash(std::span<const uint8_t> bytes, int32_t start, int32_t end) {
  return HashBytes<false>(bytes, start, end);
}

uint32_t GetUTF8HashFoldCase(std::span<const uint8_t> bytes, int32_t start, int32_t end) {
  return HashBytes<true>(bytes, start, end);
}

uint32_t GetStringHash(std::u16string_view s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  uint32_t h = 0;
  for (int32_t i = first; i < first + count; ++i) h = HashCode(h, s[size_t(i)]);
  return h;
}

uint32_t GetStringHashFoldCase(std::u16string_view s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  const int32_t end = first + count;
  uint32_t h = 0;
  for (int32_t i = first; i < end;) {
    const int32_t c = ReadUnits(s.data(), i, end);
    h = HashCode(h, uint32_t(c < 0x80 ? FoldAscii(c) : FoldTable(c)));
  }
  return h;
}

}  // namespace orv
