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
  const std::string packed = ZCompressStr(Prose(5000));
  TRef<TProbeStream> truncated = ProbeWith(packed.substr(0, packed.size() / 2));
  TRef<TZDecompressionStream> z = New<TZDecompressionStream>(truncated.Get());
  // A source that ends early gives what could be produced.
  const std::string got = ReadText(*z, 10000);
  EXPECT_GT(got.size(), 0u);
  EXPECT_LT(got.size(), 5000u);
  EXPECT_EQ(got, Prose(5000).substr(0, got.size()));
  TRef<TProbeStream> corrupt = ProbeWith(std::string("\x78\x9C\xFF\xFF\xFF\xFF", 6));
  z = New<TZDecompressionStream>(corrupt.Get());
  EXPECT_EQ(MessageOf<EZDecompressionError>([&] { ReadText(*z, 100); }), "data error");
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
