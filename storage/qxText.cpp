#include "storage/qxText.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <span>
#include <typeinfo>
#include <utility>

#include "foundation/qxByteStringUtils.h"
#include "foundation/qxUTF8.h"
#include "foundation/vuZivuvoRadez.h"

namespace orv {

namespace {

// The text range as the array range it selects in len bytes, cut by the common rule; never inverted.
inline void RangeIn(const TTextRange& range, size_t len, int32_t& first, int32_t& last) {
  int32_t count = int32_t(std::clamp<int64_t>(int64_t(range.Last) - std::max(range.First, 0), 0, INT32_MAX));
  first = CutArrayRange(len, range.First, count);
  last = first + count;
}

inline bool IsContinuation(uint8_t b) {
  return (b & 0xC0) == 0x80;
}

// True when decoding the bytes the lenient way and writing them again unit by unit gives the same
// bytes: only ASCII and well-formed, shortest 2- and 3-byte sequences. Most texts pass, and then need
// no conversion at all. ASCII runs, most of any such text, are passed 32 bytes at a time.
bool KeepsItsForm(const uint8_t* p, size_t n) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  size_t i = 0;
  while (i < n) {
    if (n - i >= 32) {
      uint64_t w[4];
      std::memcpy(w, p + i, 32);
      if (((w[0] | w[1] | w[2] | w[3]) & kHighBits) == 0) {
        i += 32;
        continue;
      }
    }
    if (n - i >= 8) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & kHighBits) == 0) {
        i += 8;
        continue;
      }
    }
    const uint8_t b = p[i];
    if (b < 0x80) {
      ++i;
    } else if (b >= 0xC2 && b <= 0xDF) {
      if (n - i < 2 || !IsContinuation(p[i + 1])) return false;
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (n - i < 3 || !IsContinuation(p[i + 1]) || !IsContinuation(p[i + 2])) return false;
      if (b == 0xE0 && p[i + 1] < 0xA0) return false;  // overlong
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

// The bytes of a plain memory or string stream; false for any other stream, a class derived from
// them included (it may read differently).
bool StreamBytes(TStream* stream, std::span<const uint8_t>& bytes) {
  const std::type_info& type = typeid(*stream);
  if (type == typeid(TMemoryStream))
    bytes = static_cast<TMemoryStream*>(stream)->Bytes();
  else if (type == typeid(TStringStream))
    bytes = static_cast<TStringStream*>(stream)->Bytes();
  else
    return false;
  return true;
}

// Reads count bytes from the stream's position into data, which is empty; the count read, fewer when
// the stream ends first. The bytes go straight into place: data is not first filled with zeros (for
// a large text that was a pass over all its memory of its own). A plain memory stream's bytes are
// taken where they lie; any other stream is read piece by piece.
int32_t ReadInto(TBytes& data, TStream* stream, int32_t count) {
  if (count <= 0) return 0;
  std::span<const uint8_t> inMemory;
  if (StreamBytes(stream, inMemory)) {
    const int64_t position = stream->GetPosition();
    const int64_t available = std::max<int64_t>(int64_t(inMemory.size()) - position, 0);
    const int32_t n = int32_t(std::min<int64_t>(count, available));
    if (n > 0) {
      data.assign(inMemory.begin() + position, inMemory.begin() + position + n);
      stream->SetPosition(position + n);
    }
    return n;
  }
  constexpr int32_t kPiece = 256 * 1024;
  data.reserve(size_t(count));
  TBytes piece(size_t(std::min(count, kPiece)));
  int32_t done = 0;
  while (done < count) {
    const int32_t want = std::min(count - done, kPiece);
    const int32_t got = stream->ReadFully(piece, 0, want);
    data.insert(data.end(), piece.begin(), piece.begin() + std::max(got, 0));
    if (got <= 0) break;
    done += got;
    if (got < want) break;
  }
  return done;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TText

uint8_t TText::GetChar(int32_t position) const {
  return position >= 0 && position < Len && position < int32_t(Bytes().size()) ? Bytes()[size_t(position)]
                                                                               : 0;
}

TByteString TText::GetText(const TTextRange& range) const {
  int32_t first, last;
  RangeIn(range, Bytes().size(), first, last);
  return ByteStringCopy(Bytes(), first, last - first);
}

std::u16string TText::GetString(const TTextRange& range) const {
  int32_t first, last;
  RangeIn(range, Bytes().size(), first, last);
  return UTF8ToWideStringB(Bytes(), first, last - first);
}

void TText::Clear() {
  Data = nullptr;
  Pos = 0;
  Len = 0;
}

void TText::SetPos(int32_t position) {
  Pos = std::clamp(position, 0, Len);
}

void TText::Init(TSharedBytes bytes, int32_t position, int32_t length) {
  Data = std::move(bytes);
  const int32_t size = int32_t(Data.size());
  Len = length < 1 ? 0 : std::min(length, size);
  SetPos(position);
}

void TText::Init(TBytes bytes, int32_t position, int32_t length) {
  Init(TSharedBytes::Adopt(std::move(bytes)), position, length);
}

void TText::SetByteString(const TByteString& s, int32_t start, int32_t count) {
  const TByteString text = start > 0 || count < s.GetLen() ? s.Copy(start, count) : s;
  Data = text.Data;
  Len = text.GetLen();
  Pos = 0;
}

void TText::SetString(std::u16string_view text, int32_t start, int32_t count) {
  TBytes bytes = StringToUTF8(text, start, count);
  const int32_t len = int32_t(bytes.size());
  Init(std::move(bytes), 0, len);
}

bool TText::NextLine(TTextRange& range) {
  range.First = Pos;
  if (Pos >= Len) {
    range.Last = Pos;
    return false;
  }
  const std::span<const uint8_t> bytes = Bytes();
  int32_t p = Pos;
  while (p < Len && !IsLineEnd(bytes[size_t(p)])) ++p;
  range.Last = p;
  if (Len - p >= 2 && IsLineEnd(bytes[size_t(p + 1)]) && bytes[size_t(p)] != bytes[size_t(p + 1)])
    p += 2;
  else if (p < Len)
    ++p;
  Pos = p;
  return true;
}

TPoint TText::CarretPos() const {
  TPoint result{0, -1};
  TText walk = *this;
  walk.Pos = 0;
  TTextRange line;
  while (walk.Pos <= Pos && walk.NextLine(line)) {
    result.X = Pos - line.First;
    ++result.Y;
  }
  return result;
}

bool TText::ScanWhile(const TCodeSet& set) {
  const std::span<const uint8_t> bytes = Bytes();
  while (Pos < Len && set.Contains(bytes[size_t(Pos)])) ++Pos;
  return Pos < Len;
}

bool TText::ScanTo(const TCodeSet& set) {
  const std::span<const uint8_t> bytes = Bytes();
  while (Pos < Len && !set.Contains(bytes[size_t(Pos)])) ++Pos;
  return Pos < Len;
}

int32_t TText::CmpString(const TTextRange& range, std::u16string_view text, bool foldCase) const {
  int32_t first, last;
  RangeIn(range, Bytes().size(), first, last);
  const int32_t count = int32_t(text.size());
  return foldCase ? CompareUTF8BytesWithStringFoldCase(Bytes(), first, last, text, 1, count)
                  : CompareUTF8BytesWithString(Bytes(), first, last, text, 1, count);
}

void TText::InDel(const TTextRange& range, const TByteString& bytes) {
  const std::span<const uint8_t> old = Bytes();
  int32_t first, last;
  RangeIn(range, old.size(), first, last);
  const int32_t delta = bytes.GetLen() - (last - first);
  // The array may be shared with copies of this text or with the byte string it came from: the
  // edited text always gets an array of its own.
  const size_t size = old.size() + size_t(int64_t(bytes.GetLen()) - (last - first));
  uint8_t* to;
  TSharedBytes edited = TSharedBytes::Allocate(size, to);
  if (size > 0) {
    to = std::copy(old.begin(), old.begin() + first, to);
    to = std::copy(bytes.Bytes().begin(), bytes.Bytes().end(), to);
    std::copy(old.begin() + last, old.end(), to);
  }
  Data = std::move(edited);
  if (Pos >= last) Pos += delta;
  if (Len >= last) Len += delta;
  Len = std::clamp(Len, 0, int32_t(Data.size()));
  Pos = std::clamp(Pos, 0, Len);
}

void TText::InDelString(const TTextRange& range, std::u16string_view text) {
  InDel(range, StringToByteString(text));
}

// ---------------------------------------------------------------------------------------------
// Reading

TReadTextResult ReadTextData(TBytes& data, TStream* stream, uint32_t codePage) {
  data.clear();
  TReadTextResult result = rtr_ReadError;
  if (!stream) return result;
  try {
    const int64_t start = stream->GetPosition();
    const int64_t rest = stream->GetSize() - start;
    if (rest < 0 || rest > MaxTextDataSize) return result;
    int32_t size = int32_t(rest);

    uint8_t prefix[3] = {0, 0, 0};
    if (size >= 2) stream->ReadFully(prefix, 0, 3);

    if (prefix[0] == 0xEF && prefix[1] == 0xBB && prefix[2] == 0xBF) {
      size -= 3;
      if (ReadInto(data, stream, size) == size) result = rtr_UTF8Pref;
      return result;
    }

    if (prefix[0] == 0xFF && prefix[1] == 0xFE) {
      stream->SetPosition(start + 2);
      const int32_t units = (size - 2) / 2;
      std::u16string text(size_t(units), u'\0');
      if (stream->ReadWideChars(text, 1, units) == units) {
        data = StringToUTF8(text, 1, units);
        result = rtr_UTF16Pref;
      }
      return result;
    }

    stream->SetPosition(start);
    if (ReadInto(data, stream, size) != size) {
      data.clear();
      return result;
    }
    result = rtr_DefaultCodePage;
    if (codePage != uint32_t(CP_UTF8) && !KeepsItsForm(data.data(), data.size())) {
      const std::u16string text = DecodeString(data, 0, size, int32_t(codePage));
      data = StringToUTF8(text, 1, int32_t(text.size()));
    }
  } catch (const std::exception&) {
    data.clear();
  }
  return result;
}

bool TextInMemory(TStream* stream, uint32_t codePage, std::span<const uint8_t>& text) {
  std::span<const uint8_t> bytes;
  if (!stream || !StreamBytes(stream, bytes)) return false;
  const int64_t start = stream->GetPosition();
  const int64_t rest = int64_t(bytes.size()) - start;
  if (start < 0 || rest < 0 || rest > MaxTextDataSize) return false;
  std::span<const uint8_t> found = bytes.subspan(size_t(start));
  // The marks as ReadTextData sees them: a UTF-16 text is converted, a UTF-8 one taken after its mark.
  if (found.size() >= 2 && found[0] == 0xFF && found[1] == 0xFE) return false;
  if (found.size() >= 3 && found[0] == 0xEF && found[1] == 0xBB && found[2] == 0xBF)
    found = found.subspan(3);
  else if (codePage != uint32_t(CP_UTF8) && !KeepsItsForm(found.data(), found.size()))
    return false;
  stream->SetPosition(start + rest);
  text = found;
  return true;
}

bool ReadText(TText& text, TStream* stream, bool freeStream) {
  const TRef<TStream> held = TRef<TStream>::Hold(stream, freeStream);
  TBytes bytes;
  const bool ok = ReadTextData(bytes, stream, DefTextCodePage) != rtr_ReadError;
  if (ok) {
    const int32_t len = int32_t(bytes.size());
    text.Init(std::move(bytes), 0, len);
  } else {
    text.Clear();
  }
  return ok;
}

bool ReadTextFromFile(TText& text, const std::u16string& fileName) {
  TRef<TStream> stream = ReadFile(fileName);
  if (!stream) {
    text.Clear();
    return false;
  }
  return ReadText(text, stream.Get(), false);
}

}  // namespace orv
