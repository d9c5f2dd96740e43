#include "foundation/wpZLib.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "foundation/qxStreamUtils.h"
#include "foundation/tests/StreamTestSupport.h"
#include "foundation/wpZLibPack.h"
#include "foundation/wpZLibUnpack.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::MessageOf;
using test::Pattern;
using test::ProbeWith;
using test::ReadText;
using test::TProbeStream;

std::string Text(const TMemoryStream& s) {
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

// Text that compresses well but is not one repeated byte.
std::string Prose(size_t n) {
  static const std::string words = "the quick brown fox jumps over the lazy dog; ";
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += words.substr(i % 7) + std::to_string(i % 13);
  s.resize(n);
  return s;
}

// Data through a compression stream of the given kind into a new memory stream, torn down.
template <class TCompressor>
std::string CompressThroughStream(const std::string& data, TZCompressionLevel level = zcDefault) {
  TRef<TMemoryStream> out = New<TMemoryStream>();
  {
    TRef<TCompressor> z = New<TCompressor>(out.Get(), level);
    z->WriteAnsiString(data);
  }
  return Text(*out);
}

// n lower-case letters from a fixed generator: text deflate cannot shorten much.
std::string RandomLetters(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>('a' + (x >> 16) % 26);
  }
  return s;
}

// One final raw-deflate block with the fixed codes, written code by code, so that a test can say
// exactly which codes the data ends with.
class TFixedBlock {
 public:
  TFixedBlock() { Bits(0b011, 3); }  // last block, fixed codes
  TFixedBlock& Literal(uint8_t byte) {
    if (byte < 144)
      Code(0x30 + byte, 8);
    else
      Code(0x190 + byte - 144, 9);
    return *this;
  }
  // A match of 3 to 10 bytes (the length codes without extra bits) at a distance of 1 to 32768.
  TFixedBlock& Match(int length, int distance) {
    Code(static_cast<uint32_t>(length - 2), 7);
    uint32_t code = 0;
    int base = 1;
    int extra = 0;
    while (base + (1 << extra) <= distance) {
      base += 1 << extra;
      ++code;
      extra = code < 4 ? 0 : static_cast<int>(code / 2 - 1);
    }
    Code(code, 5);
    Bits(static_cast<uint32_t>(distance - base), extra);
    return *this;
  }
  TFixedBlock& End() {
    Code(0, 7);
    return *this;
  }
  std::string Data() const { return FBits ? FData + char(FHeld) : FData; }

 private:
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      FHeld |= ((value >> i) & 1u) << FBits;
      if (++FBits == 8) {
        FData += char(FHeld);
        FHeld = 0;
        FBits = 0;
      }
    }
  }
  // Huffman codes go most significant bit first.
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bits(code >> i, 1);
  }

  std::string FData;
  uint32_t FHeld = 0;
  int FBits = 0;
};

// Reads a stream in reads of readSize bytes until one gives nothing, collecting what they gave in got
// (which keeps what came before an exception).
void ReadAllIn(TStream& s, int32_t readSize, std::string& got) {
  std::string chunk(static_cast<size_t>(readSize), '\0');
  for (;;) {
    const int32_t n = s.Read(ByteSpan(chunk), readSize);
    if (n <= 0) return;
    got.append(chunk, 0, static_cast<size_t>(n));
  }
}

// The two decompression streams, each over data packed in its own format.
enum class TZFormat { Zlib, Raw };

std::string Pack(TZFormat format, const std::string& data, TZCompressionLevel level = zcDefault) {
  return format == TZFormat::Zlib ? ZCompressStr(data, level) : DeflateStr(data, level);
}

// What zlib's own inflate makes of the whole input in one go, up to the end or to where it fails.
std::string ZlibOutput(TZFormat format, const std::string& packed) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, format == TZFormat::Zlib ? MAX_WBITS : -MAX_WBITS), Z_OK);
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  while (inflate(&z, Z_NO_FLUSH) == Z_OK && z.avail_out > 0) {
  }
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TRef<TZDecompressionStream> OpenUnpacker(TZFormat format, TStream* source) {
  if (format == TZFormat::Zlib) return New<TZDecompressionStream>(source);
  return New<TInflateStream>(source, -1);
}

struct TCounter {
  int Calls = 0;
  void OnStream(TStream*) { ++Calls; }
  void OnInflator(TInflator*) { ++Calls; }
};

// A stream whose reads fail the way a broken file does.
class TFailingStream : public TMemoryStream {
 public:
  using TStream::Read;
  int32_t Read(std::span<uint8_t>, int32_t, int32_t) override { throw EStreamReadError(u"device gone"); }
};

TEST(ZLibChecks, CodesAndTexts) {
  EXPECT_EQ(ZCompressCheck(1), 1);
  EXPECT_EQ(ZDecompressCheck(0), 0);
  struct TCase {
    int32_t Code;
    const char* Text;
  };
  const TCase cases[] = {{-1, "file error"},          {-2, "stream error"}, {-3, "data error"},
                         {-4, "insufficient memory"}, {-5, "buffer error"}, {-6, "incompatible version"},
                         {-9, "zlib error -9"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(MessageOf<EZCompressionError>([&] { ZCompressCheck(c.Code); }), c.Text);
    EXPECT_EQ(MessageOf<EZDecompressionError>([&] { ZDecompressCheck(c.Code); }), c.Text);
  }
  // Both families share the zlib base.
  EXPECT_THROW(ZDecompressCheck(-3), EZLibError);
}

TEST(ZLibChecks, VersionAndCopy) {
  EXPECT_EQ(ZLibVersion(), "1.2.3");
  const char* first = ZLib_Version();
  EXPECT_STREQ(first, "1.2.3");
  EXPECT_EQ(ZLib_Version(), first);  // the same lasting text
  char dest[4] = {'x', 'x', 'x', 'x'};
  MoveI32("abc", dest, 3);
  MoveI32("zzz", dest, 0);
  EXPECT_EQ(std::string(dest, 4), "abcx");
}

TEST(ZCompressionStream, OutputOnlyAtTeardown) {
  TRef<TMemoryStream> out = New<TMemoryStream>();
  TRef<TZCompressionStream> z = New<TZCompressionStream>(out.Get(), zcDefault);
  z->WriteAnsiString("abc");
  EXPECT_EQ(out->GetSize(), 0);
  EXPECT_EQ(z->GetPosition(), 3);
  EXPECT_EQ(z->GetSize(), -1);
  z = nullptr;
  const std::string packed = Text(*out);
  ASSERT_GE(packed.size(), 2u);
  EXPECT_EQ(static_cast<uint8_t>(packed[0]), 0x78);  // zlib header
  EXPECT_EQ(ZDecompressStr(packed), "abc");
}

TEST(ZCompressionStream, WrongDirectionAndPositioning) {
  TRef<TMemoryStream> out = New<TMemoryStream>();
  TRef<TZCompressionStream> z = New<TZCompressionStream>(out.Get(), zcFastest);
  TBytes buf(4);
  EXPECT_EQ(MessageOf<EZCompressionError>([&] { z->Read(buf, 0, 4); }), "Invalid ZStream operation!");
  EXPECT_EQ(MessageOf<EZCompressionError>([&] { z->SetSize(0); }), "Invalid ZStream operation!");
  z->WriteAnsiString("12345");
  EXPECT_NO_THROW(z->SetPosition(5));
  EXPECT_EQ(MessageOf<EZCompressionError>([&] { z->SetPosition(0); }), "Invalid ZStream operation!");
}

TEST(ZCompressionStream, LargeDataFlushesWithProgressAndRate) {
  const std::string data = Prose(400000);
  TRef<TMemoryStream> out = New<TMemoryStream>();
  TCounter counter;
  TRef<TZCompressionStream> z = New<TZCompressionStream>(out.Get(), zcMax);
  z->SetOnProgress(TZProgressEvent::Of<&TCounter::OnStream>(&counter));
  EXPECT_EQ(z->GetCompressionRate(), 0.0f);
  z->WriteAnsiString(data);
  EXPECT_GT(z->GetCompressionRate(), 50.0f);
  z = nullptr;
  EXPECT_EQ(counter.Calls, static_cast<int>(out->GetSize() / TCustomZStream::BufferSize));
  EXPECT_EQ(ZDecompressStr(Text(*out)), data);
}

TEST(ZCompressionStream, ShortWriteAtTeardownRaises) {
  const test::TChildResult child = test::RunInChild([] {
    TRef<TProbeStream> out = New<TProbeStream>();
    out->WriteRoom = 1;
    TZCompressionStream* z = New<TZCompressionStream>(out.Get(), zcDefault).Detach();
    z->WriteAnsiString("abc");
    try {
      Free(z);
      WriteStdOutLine("no error");
    } catch (const EStreamWriteError& e) {
      WriteStdOutLine("raised " + e.Message());
    }
  });
  EXPECT_NE(child.Output.find("raised EStreamWriteError"), std::string::npos) << child.Output;
}

TEST(DeflateStream, RawDataReadBackEveryWay) {
  const std::string data = Prose(100000);
  const std::string packed = CompressThroughStream<TDeflateStream>(data);
  ASSERT_FALSE(packed.empty());
  EXPECT_NE(static_cast<uint8_t>(packed[0]), 0x78);
  EXPECT_EQ(InflateStr(packed), data);
  EXPECT_THROW(ZDecompressStr(packed), EZDecompressionError);  // no zlib header

  TRef<TProbeStream> source = ProbeWith(packed);
  TRef<TInflateStream> in = New<TInflateStream>(source.Get(), -1);
  TRef<TMemoryStream> back = New<TMemoryStream>();
  back->Assign(in.Get());
  EXPECT_EQ(Text(*back), data);
}

TEST(ZCompressionStream, EveryLevelRoundTrips) {
  const std::string data = Prose(5000);
  for (TZCompressionLevel level : {zcNone, zcFastest, zcDefault, zcMax}) {
    SCOPED_TRACE(static_cast<int>(level));
    const std::string packed = CompressThroughStream<TZCompressionStream>(data, level);
    EXPECT_EQ(ZDecompressStr(packed), data);
    if (level == zcNone)
      EXPECT_GT(packed.size(), data.size());
    else
      EXPECT_LT(packed.size(), data.size() / 2);
  }
}

TEST(ZDecompressionStream, ReadsSeeksAndRefusesWrites) {
  const std::string data = Prose(50000);
  TRef<TProbeStream> source = ProbeWith("prefix" + ZCompressStr(data));
  source->SetPosition(6);
  TRef<TZDecompressionStream> z = New<TZDecompressionStream>(source.Get());
  EXPECT_EQ(z->GetSize(), -1);
  EXPECT_EQ(ReadText(*z, 10), data.substr(0, 10));
  EXPECT_EQ(z->GetPosition(), 10);

  z->SetPosition(5);  // backward: stays
  EXPECT_EQ(z->GetPosition(), 10);
  z->SetPosition(10);  // where it is: nothing to do
  EXPECT_EQ(z->GetPosition(), 10);
  z->SetPosition(20000);  // forward: skipped by reading
  EXPECT_EQ(ReadText(*z, 5), data.substr(20000, 5));
  EXPECT_EQ(z->Seek(100, 1), 20105);

  EXPECT_EQ(z->Seek(0, 0), 0);  // rewinds to where the source stood at creation
  source->SetPosition(0);       // the stream puts its source back where it needs it
  EXPECT_EQ(ReadText(*z, 10), data.substr(0, 10));

  EXPECT_EQ(z->Seek(0, 2), static_cast<int64_t>(data.size()));
  EXPECT_EQ(ReadText(*z, 10), "");
  z->SetSize(7);  // ignored
  TBytes buf(4);
  EXPECT_EQ(MessageOf<EZDecompressionError>([&] { z->Write(buf, 0, 4); }), "Invalid ZStream operation!");
  EXPECT_EQ(MessageOf<EZDecompressionError>([&] { z->Seek(-1, 1); }), "Invalid ZStream operation!");
  EXPECT_EQ(MessageOf<EZDecompressionError>([&] { z->Seek(5, 2); }), "Invalid ZStream operation!");
  z->Seek(0, 0);
  EXPECT_THROW(z->Seek(60000, 0), EStreamReadError);  // past the end of the data
}

TEST(ZDecompressionStream, ProgressPerSourceChunk) {
  const std::string data = Pattern(300000);  // compresses poorly: several 64 KB source chunks
  const std::string packed = ZCompressStr(data, zcFastest);
  TRef<TProbeStream> source = ProbeWith(packed);
  TRef<TZDecompressionStream> z = New<TZDecompressionStream>(source.Get());
  TCounter counter;
  z->SetOnProgress(TZProgressEvent::Of<&TCounter::OnStream>(&counter));
  TRef<TMemoryStream> back = New<TMemoryStream>();
  back->Assign(z.Get());
  EXPECT_EQ(Text(*back), data);
  EXPECT_EQ(counter.Calls, static_cast<int>((packed.size() + 65535) / 65536));
}

TEST(ZDecompressionStream, CorruptAndTruncatedInput) {
  const std::string data = Prose(5000);
  const std::string packed = ZCompressStr(data);
  TRef<TProbeStream> truncated = ProbeWith(packed.substr(0, packed.size() / 2));
  TRef<TZDecompressionStream> z = New<TZDecompressionStream>(truncated.Get());
  // What the data that is there holds can be read; reading past it is an error, not a short read.
  EXPECT_EQ(ReadText(*z, 100), data.substr(0, 100));
  EXPECT_EQ(MessageOf<EZDecompressionError>([&] { ReadText(*z, 10000); }), "buffer error");
  TRef<TProbeStream> corrupt = ProbeWith(std::string("\x78\x9C\xFF\xFF\xFF\xFF", 6));
  z = New<TZDecompressionStream>(corrupt.Get());
  EXPECT_EQ(MessageOf<EZDecompressionError>([&] { ReadText(*z, 100); }), "data error");
}

// zlib may still hold output after it has taken the last input byte (a match still being copied, the
// last codes in its bit buffer); the streams must go on inflating once the source has nothing more.
TEST(ZDecompressionStream, EveryReadSizeGivesTheWholeData) {
  const std::string zeros(5000, '\0');
  const std::string letters = RandomLetters(32765) + "zzzzzz";
  const std::string prose = Prose(200000);
  const std::string pattern = Pattern(150000);  // several 64 KB source chunks
  const std::string* const datas[] = {&zeros, &letters, &prose, &pattern};
  const int32_t readSizes[] = {1, 2, 7, 13, 258, 4096, 32767, 32768, 65536, 65537, 1 << 20};
  for (TZFormat format : {TZFormat::Zlib, TZFormat::Raw}) {
    for (TZCompressionLevel level : {zcFastest, zcDefault, zcMax}) {
      for (const std::string* data : datas) {
        const std::string packed = Pack(format, *data, level);
        for (int32_t sourceLimit : {0, 1}) {  // whole source reads, or one byte per source read
          if (sourceLimit == 1 && data->size() > 50000) continue;
          for (int32_t readSize : readSizes) {
            SCOPED_TRACE(testing::Message()
                         << "format " << int(format) << ", level " << int(level) << ", " << data->size()
                         << " bytes, source limit " << sourceLimit << ", reads of " << readSize);
            TRef<TProbeStream> source = ProbeWith(packed);
            source->ReadLimit = sourceLimit;
            TRef<TZDecompressionStream> z = OpenUnpacker(format, source.Get());
            std::string got;
            ReadAllIn(*z, readSize, got);
            EXPECT_TRUE(got == *data) << got.size() << " bytes";
            EXPECT_EQ(ReadText(*z, 10), "");  // the end stays the end
          }
        }
      }
    }
  }
}

TEST(InflateStream, AssignCopiesUpToTheLastByte) {
  const std::string data = RandomLetters(32765) + "zzzzzz";
  TRef<TProbeStream> source = ProbeWith(DeflateStr(data, zcFastest));
  TRef<TInflateStream> in = New<TInflateStream>(source.Get(), -1);
  TRef<TMemoryStream> copy = New<TMemoryStream>();
  copy->Assign(in.Get());
  EXPECT_EQ(copy->GetSize(), 32771);
  EXPECT_TRUE(Text(*copy) == data);
}

// A source that ends before the end of the compressed data raises, at every read size, after giving
// what the data that is there holds.
TEST(ZDecompressionStream, SourceEndingEarlyRaises) {
  const std::string data = RandomLetters(3000) + std::string(5000, 'z');
  for (TZFormat format : {TZFormat::Zlib, TZFormat::Raw}) {
    const std::string packed = Pack(format, data);
    for (size_t cut : {size_t(1), size_t(2), packed.size() / 2, packed.size() - 1}) {
      for (int32_t readSize : {1, 7, 4096, 1 << 20}) {
        SCOPED_TRACE(testing::Message() << "format " << int(format) << ", " << cut << " of " << packed.size()
                                        << " bytes, reads of " << readSize);
        TRef<TProbeStream> source = ProbeWith(packed.substr(0, cut));
        TRef<TZDecompressionStream> z = OpenUnpacker(format, source.Get());
        std::string got;
        EXPECT_EQ(MessageOf<EZDecompressionError>([&] { ReadAllIn(*z, readSize, got); }), "buffer error");
        // The reads before the one that raises give what zlib makes of the data that is there, less at
        // most what that last read had made.
        const std::string whole = ZlibOutput(format, packed.substr(0, cut));
        EXPECT_TRUE(got == whole.substr(0, got.size()));
        EXPECT_LE(whole.size() - got.size(), static_cast<size_t>(readSize));
      }
    }
  }
}

// A distance that reaches before the first output byte is zlib's data error wherever the stream
// meets it, even as the last code, when all the input is already taken.
TEST(InflateStream, DistanceBeforeTheStartRaises) {
  struct TCase {
    std::string Packed;
    std::string Good;  // the bytes before the bad code
  };
  const TCase cases[] = {
      {TFixedBlock().Literal('a').Match(3, 2).Data(), "a"},  // the data ends with the bad code
      {TFixedBlock().Literal('a').Match(3, 2).End().Data(), "a"},
      {TFixedBlock().Literal('a').Literal('b').Match(5, 2).Match(3, 100).Data(), "abababa"},
      {TFixedBlock().Literal('a').Literal('b').Match(5, 2).Match(3, 8).End().Data(), "abababa"},
  };
  for (const TCase& c : cases) {
    ASSERT_EQ(MessageOf<EZDecompressionError>([&] { InflateStr(c.Packed); }), "data error");
    for (int32_t readSize : {1, 2, 3, 7, 8, 9, 4096}) {
      SCOPED_TRACE(testing::Message() << c.Good << ", reads of " << readSize);
      TRef<TProbeStream> source = ProbeWith(c.Packed);
      TRef<TInflateStream> in = New<TInflateStream>(source.Get(), -1);
      std::string got;
      EXPECT_EQ(MessageOf<EZDecompressionError>([&] { ReadAllIn(*in, readSize, got); }), "data error");
      // The reads before the one that raises give what came before the bad code, less at most what
      // that last read had made.
      EXPECT_EQ(got, c.Good.substr(0, got.size()));
      EXPECT_LE(c.Good.size() - got.size(), static_cast<size_t>(readSize));
    }
  }
  // The same codes within reach are read.
  EXPECT_EQ(InflateStr(TFixedBlock().Literal('a').Literal('b').Match(5, 2).Match(3, 7).End().Data()),
            "abababaaba");
  EXPECT_EQ(
      InflateStr(TFixedBlock().Literal('x').Match(10, 1).Match(3, 1).Literal('y').Match(4, 12).End().Data()),
      "xxxxxxxxxxxxxxyxxxx");
}

TEST(InflateStream, PositionIsTheOneLastSet) {
  const std::string data = Prose(1000);
  TRef<TProbeStream> source = ProbeWith(DeflateStr(data));
  TRef<TInflateStream> in = New<TInflateStream>(source.Get(), -1);
  EXPECT_EQ(in->GetSize(), -1);
  EXPECT_EQ(in->GetPosition(), 0);
  EXPECT_EQ(ReadText(*in, 10), data.substr(0, 10));
  EXPECT_EQ(in->GetPosition(), 0);
  in->SetPosition(0);  // equal to the stored position: no rewind
  EXPECT_EQ(ReadText(*in, 10), data.substr(10, 10));
  in->SetPosition(500);
  EXPECT_EQ(in->GetPosition(), 500);
  EXPECT_EQ(ReadText(*in, 10), data.substr(500, 10));
  EXPECT_EQ(MessageOf<EZDecompressionError>([&] { in->SetSize(5); }), "Invalid ZStream operation!");

  TRef<TInflateStream> sized = New<TInflateStream>(source.Get(), 1000);
  EXPECT_EQ(sized->GetSize(), 1000);
}

TEST(InflateStream, PackedItemPipeline) {
  // An item deflated at an offset inside a container, with other data after it, is read back through
  // a window of the container, inflated with an unknown size, into a memory stream.
  const std::string data = Prose(150000);
  TRef<TMemoryStream> container = New<TMemoryStream>();
  container->WriteAnsiString("CONTAINER HEADER");
  const int64_t offset = container->GetPosition();
  {
    TRef<TDeflateStream> z = New<TDeflateStream>(container.Get(), zcDefault);
    z->WriteAnsiString(data);
  }
  const int64_t length = container->GetPosition() - offset;
  container->WriteAnsiString("NEXT ITEM AND DIRECTORY");

  for (int64_t knownSize : {int64_t(-1), static_cast<int64_t>(data.size())}) {
    SCOPED_TRACE(knownSize);
    TRef<TPartialStream> window = New<TPartialStream>(container.Get(), offset, length, false);
    TRef<TInflateStream> in = New<TInflateStream>(window.Get(), knownSize);
    TRef<TMemoryStream> item = New<TMemoryStream>();
    item->Assign(in.Get());
    EXPECT_EQ(Text(*item), data);
  }
}

TEST(ZLibBuffers, RoundTrips) {
  TBytes out;
  int32_t outBytes = -1;
  ZCompress(nullptr, 0, out, outBytes);
  EXPECT_EQ(outBytes, static_cast<int32_t>(out.size()));
  TBytes back;
  int32_t backBytes = -1;
  ZDecompress(out.data(), outBytes, back, backBytes);
  EXPECT_EQ(backBytes, 0);

  const std::string data = Prose(1000);
  ZCompress(data.data(), 1000, out, outBytes, zcMax);
  ZDecompress(out.data(), outBytes, back, backBytes);
  EXPECT_EQ(std::string(back.begin(), back.end()), data);
  ZDecompress(out.data(), outBytes, back, backBytes, 7);  // a small estimate grows
  EXPECT_EQ(backBytes, 1000);

  // A tiny input that inflates to far more than its first buffer.
  const std::string zeros(100000, '\0');
  ZCompress(zeros.data(), 100000, out, outBytes);
  ASSERT_LT(outBytes, 256);
  ZDecompress(out.data(), outBytes, back, backBytes);
  EXPECT_EQ(back, TBytes(100000, 0));

  DeflateBuf(data.data(), 1000, out, outBytes, zcFastest);
  InflateBuf(out.data(), outBytes, back, backBytes);
  EXPECT_EQ(std::string(back.begin(), back.end()), data);
  EXPECT_THROW(ZDecompress(out.data(), outBytes, back, backBytes), EZDecompressionError);
}

// A limit bounds what a small input can make the program allocate; output up to the limit passes.
TEST(ZLibBuffers, OutputLimit) {
  const std::string zeros(100000, '\0');
  TBytes packed;
  int32_t packedBytes = 0;
  ZCompress(zeros.data(), 100000, packed, packedBytes);
  TBytes back;
  int32_t backBytes = -1;
  ZDecompress(packed.data(), packedBytes, back, backBytes, 0, 100000);
  EXPECT_EQ(backBytes, 100000);
  EXPECT_EQ(MessageOf<EZDecompressionError>(
                [&] { ZDecompress(packed.data(), packedBytes, back, backBytes, 0, 99999); }),
            "output too large");
  EXPECT_TRUE(back.empty());
  // A large first estimate is cut to the limit as well.
  EXPECT_THROW(ZDecompress(packed.data(), packedBytes, back, backBytes, 1 << 20, 50000),
               EZDecompressionError);
}

TEST(ZLibBuffers, EveryZlibLevel) {
  const std::string data = Prose(2000);
  size_t stored = 0, best = 0;
  for (const int32_t level : {-3, 0, 1, 6, 9, 12}) {
    TBytes packed;
    int32_t packedBytes = 0;
    ZCompressAtLevel(data.data(), int32_t(data.size()), packed, packedBytes, level);
    TBytes back;
    int32_t backBytes = 0;
    ZDecompress(packed.data(), packedBytes, back, backBytes);
    EXPECT_EQ(std::string(back.begin(), back.end()), data) << level;
    if (level == -3) stored = packed.size();  // cut to 0: stored
    if (level == 12) best = packed.size();    // cut to 9
  }
  EXPECT_GT(stored, data.size());
  EXPECT_LT(best, data.size() / 2);
  EXPECT_EQ(ZLibErrorText(Z_DATA_ERROR), "data error");
  EXPECT_EQ(ZLibErrorText(-77), "zlib error -77");
}

TEST(ZLibBuffers, Strings) {
  const std::string data = Prose(3000);
  std::string s = data;
  ZFastCompressString(s);
  EXPECT_EQ(s, ZCompressStr(data));
  ZFastDecompressString(s);
  EXPECT_EQ(s, data);
  EXPECT_EQ(InflateStr(DeflateStr(data, zcNone)), data);
  s = data;
  ZSendToBrowser(s);
  EXPECT_LT(s.size(), data.size());
  EXPECT_EQ(InflateStr(s), data);
}

TEST(ZLibBuffers, BadInput) {
  struct TCase {
    std::string Input;
    const char* Message;
  };
  const std::string packed = ZCompressStr(Prose(2000));
  const TCase cases[] = {
      {packed.substr(0, packed.size() - 10), "buffer error"},
      {"", "buffer error"},
      {std::string("\x78\x9C\xFF\xFF\xFF\xFF", 6), "data error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Input.size());
    EXPECT_EQ(MessageOf<EZDecompressionError>([&] { ZDecompressStr(c.Input); }), c.Message);
  }
}

TEST(ZLibBuffers, PresetDictionaryIsRefusedNotAwaited) {
  const std::string data = "dictionary words dictionary words";
  const std::string dict = "dictionary words";
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 6), Z_OK);
  ASSERT_EQ(
      deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dict.data()), static_cast<uInt>(dict.size())),
      Z_OK);
  std::string packed(256, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = 256;
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  packed.resize(z.total_out);
  deflateEnd(&z);
  EXPECT_EQ(MessageOf<EZDecompressionError>([&] { ZDecompressStr(packed); }), "need dictionary");
  TRef<TProbeStream> source = ProbeWith(packed);
  TRef<TZDecompressionStream> in = New<TZDecompressionStream>(source.Get());
  EXPECT_EQ(MessageOf<EZDecompressionError>([&] { ReadText(*in, 10); }), "need dictionary");
}

TEST(ZLibStreams, WholeStreamRoundTrips) {
  const std::string data = Pattern(200000);  // several 32 KB chunks each way
  TRef<TProbeStream> in = ProbeWith("skip" + data);
  in->SetPosition(4);
  TRef<TMemoryStream> packed = New<TMemoryStream>();
  ZCompressStream(in.Get(), packed.Get(), zcFastest);
  EXPECT_EQ(ZDecompressStr(Text(*packed)), data);
  packed->SetPosition(0);
  TRef<TMemoryStream> back = New<TMemoryStream>();
  ZDecompressStream(packed.Get(), back.Get());
  EXPECT_EQ(Text(*back), data);

  in->SetPosition(4);
  packed->Clear();
  DeflateStream(in.Get(), packed.Get(), zcDefault);
  EXPECT_EQ(InflateStr(Text(*packed)), data);
}

TEST(ZLibStreams, InflateStopsAtEndOfCompressedData) {
  const std::string data = Prose(100000);
  TRef<TProbeStream> in = ProbeWith(DeflateStr(data) + Pattern(100000));
  TRef<TMemoryStream> out = New<TMemoryStream>();
  InflateStream(in.Get(), out.Get());
  EXPECT_EQ(Text(*out), data);
}

TEST(ZLibStreams, ErrorsOfTheWholeStreamFunctions) {
  const std::string data = Prose(100000);
  TRef<TProbeStream> in = ProbeWith(data);
  TRef<TProbeStream> refusing = New<TProbeStream>();
  refusing->WriteRoom = 10;
  EXPECT_THROW(ZCompressStream(in.Get(), refusing.Get(), zcDefault), EStreamWriteError);

  const std::string packed = ZCompressStr(data);
  in = ProbeWith(packed);
  refusing->WriteRoom = 10;
  EXPECT_THROW(ZDecompressStream(in.Get(), refusing.Get()), EStreamWriteError);

  in = ProbeWith(packed.substr(0, packed.size() / 2));
  TRef<TMemoryStream> out = New<TMemoryStream>();
  EXPECT_EQ(MessageOf<EZDecompressionError>([&] { ZDecompressStream(in.Get(), out.Get()); }), "buffer error");
}

TEST(Inflator, InflatesThroughCallbacks) {
  const std::string data = Prose(200000);
  TRef<TProbeStream> source = ProbeWith(DeflateStr(data));
  TRef<TMemoryStream> dest = New<TMemoryStream>();
  TRef<TInflator> inflator = New<TInflator>();
  TCounter counter;
  inflator->SetOnProgress(TInflatorProgressEvent::Of<&TCounter::OnInflator>(&counter));
  inflator->Perform(source.Get(), dest.Get());
  EXPECT_EQ(Text(*dest), data);
  EXPECT_GE(counter.Calls, static_cast<int>(data.size() / TInflator::BufferSize));
}

// The last output, still held by zlib when the source has given its last byte, reaches the
// destination, however the source delivers.
TEST(Inflator, InflatesToTheLastByte) {
  const std::string datas[] = {"", std::string(5000, '\0'), RandomLetters(32765) + "zzzzzz", Pattern(100000)};
  TRef<TInflator> inflator = New<TInflator>();
  for (const std::string& data : datas) {
    for (TZCompressionLevel level : {zcFastest, zcMax}) {
      for (int32_t sourceLimit : {0, 1, 7}) {
        SCOPED_TRACE(testing::Message()
                     << data.size() << " bytes, level " << int(level) << ", source limit " << sourceLimit);
        TRef<TProbeStream> source = ProbeWith(DeflateStr(data, level) + "trailing bytes");
        source->ReadLimit = sourceLimit;
        TRef<TMemoryStream> dest = New<TMemoryStream>();
        inflator->Perform(source.Get(), dest.Get());
        EXPECT_TRUE(Text(*dest) == data) << dest->GetSize() << " bytes";
      }
    }
  }
}

// Corrupt data is an error, not bytes made up from an empty window: a distance that reaches before the
// first output byte is refused as zlib's own inflate refuses it.
TEST(Inflator, DistanceBeforeTheStartRaises) {
  TFixedBlock farAfterOne;  // one byte, then 4,000 bytes copied from before it
  farAfterOne.Literal('a');
  for (int i = 0; i < 400; ++i) farAfterOne.Match(10, 2);
  TFixedBlock oneTooFar;  // 1,001 bytes, then a distance of 1,002
  oneTooFar.Literal('a');
  for (int i = 0; i < 100; ++i) oneTooFar.Match(10, 1);
  oneTooFar.Match(3, 1002);
  for (int i = 0; i < 100; ++i) oneTooFar.Literal('b');
  const std::string cases[] = {
      farAfterOne.End().Data(),
      oneTooFar.End().Data(),
      TFixedBlock().Literal('a').Match(3, 2).Data(),
      TFixedBlock().Literal('a').Literal('b').Match(5, 2).Match(3, 8).End().Data(),
  };
  TRef<TInflator> inflator = New<TInflator>();
  for (const std::string& packed : cases) {
    SCOPED_TRACE(packed.size());
    ASSERT_EQ(MessageOf<EZDecompressionError>([&] { InflateStr(packed); }), "data error");
    TRef<TProbeStream> source = ProbeWith(packed);
    TRef<TMemoryStream> dest = New<TMemoryStream>();
    EXPECT_EQ(MessageOf<EZDecompressionError>([&] { inflator->Perform(source.Get(), dest.Get()); }),
              "data error");
  }
  // The same codes within reach inflate.
  TRef<TProbeStream> source =
      ProbeWith(TFixedBlock().Literal('a').Literal('b').Match(5, 2).Match(3, 7).End().Data());
  TRef<TMemoryStream> dest = New<TMemoryStream>();
  inflator->Perform(source.Get(), dest.Get());
  EXPECT_EQ(Text(*dest), "abababaaba");
}

TEST(Inflator, Failures) {
  const std::string packed = DeflateStr(Prose(100000));
  TRef<TInflator> inflator = New<TInflator>();

  TRef<TProbeStream> source = ProbeWith(packed);
  TRef<TProbeStream> refusing = New<TProbeStream>();
  refusing->WriteRoom = 0;
  EXPECT_EQ(MessageOf<EZDecompressionError>([&] { inflator->Perform(source.Get(), refusing.Get()); }),
            "buffer error");

  TRef<TMemoryStream> dest = New<TMemoryStream>();
  source = ProbeWith(packed.substr(0, packed.size() / 2));
  EXPECT_EQ(MessageOf<EZDecompressionError>([&] { inflator->Perform(source.Get(), dest.Get()); }),
            "buffer error");
  source = ProbeWith("\xFF\xFF\xFF\xFF");
  EXPECT_EQ(MessageOf<EZDecompressionError>([&] { inflator->Perform(source.Get(), dest.Get()); }),
            "data error");

  // An error of the source reaches the caller as it was raised.
  TRef<TFailingStream> failing = New<TFailingStream>();
  EXPECT_EQ(MessageOf<EStreamReadError>([&] { inflator->Perform(failing.Get(), dest.Get()); }),
            "device gone");

  // The inflater is usable again afterwards.
  source = ProbeWith(DeflateStr("again"));
  dest->Clear();
  inflator->Perform(source.Get(), dest.Get());
  EXPECT_EQ(Text(*dest), "again");
}

}  // namespace
}  // namespace orv
