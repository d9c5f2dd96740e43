#pragma once
// A memory stream with knobs for the stream tests: it can hide or misreport its size, deliver short
// reads and short writes, refuse writes beyond a budget, and it records every read it serves.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/qxStream.h"

namespace orv::test {

class TProbeStream : public TMemoryStream {
 public:
  using TStream::Read;
  using TStream::Write;

  struct TReadCall {
    int64_t Position;
    int32_t Count;
  };

  int64_t GetSize() override { return FakeSize ? *FakeSize : TMemoryStream::GetSize(); }

  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override {
    ReadCalls.push_back({GetPosition(), count});
    if (ReadLimit > 0) count = std::min(count, ReadLimit);
    return TMemoryStream::Read(buffer, offset, count);
  }

  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    if (WriteLimit > 0) count = std::min(count, WriteLimit);
    if (WriteRoom >= 0) {
      count = static_cast<int32_t>(std::min<int64_t>(count, WriteRoom));
      if (count <= 0) return 0;
      WriteRoom -= count;
    }
    return TMemoryStream::Write(buffer, offset, count);
  }

  // The byte-by-byte copy of the base class instead of the memory stream's direct one.
  int64_t Copy(TStream* source, int64_t count) override {
    return BaseCopy ? TStream::Copy(source, count) : TMemoryStream::Copy(source, count);
  }

  std::string Text() const { return std::string(Bytes().begin(), Bytes().end()); }

  std::optional<int64_t> FakeSize;  // the size to report instead of the real one
  int32_t ReadLimit = 0;            // the most one read delivers; 0 = no limit
  int32_t WriteLimit = 0;           // the most one write takes; 0 = no limit
  int64_t WriteRoom = -1;           // bytes still accepted; -1 = no limit
  bool BaseCopy = false;
  std::vector<TReadCall> ReadCalls;
};

// A probe stream holding the given bytes, at position 0.
inline TRef<TProbeStream> ProbeWith(const std::string& bytes) {
  TRef<TProbeStream> s = New<TProbeStream>();
  s->WriteAnsiString(bytes);
  s->SetPosition(0);
  s->ReadCalls.clear();
  return s;
}

// n bytes of a repeating pattern that is not all one value.
inline std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

// Reads up to count bytes as text.
inline std::string ReadText(TStream& s, int32_t count) {
  std::string text(static_cast<size_t>(count), '\0');
  text.resize(static_cast<size_t>(s.Read(ByteSpan(text), count)));
  return text;
}

// The message of the exception of class E that f raises.
template <class E, class F>
std::string MessageOf(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

}  // namespace orv::test
