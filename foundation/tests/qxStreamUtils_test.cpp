/*
 * Checks the adapters that sit on another stream (a window, an XOR cipher, a read cache and a
 * bridge to the standard library's streams) and a memory stream built from blocks. The adapter
 * tests mostly run over a probe stream, which records the reads it gets and can cut transfers
 * short, and then compare bytes, positions and the probe's reference count. That count is the
 * ownership check: the test's own TRef makes it 1, a live adapter makes it 2, and it must be 1
 * again once the adapter is gone. An owning adapter takes over a detached reference, a borrowing
 * one adds its own. Bad arguments show up either as exceptions or as assertion text on standard
 * output, which the tests capture.
 */
#include "foundation/qxStreamUtils.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/tests/StreamTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::MessageOf;
using test::Pattern;
using test::ProbeWith;
using test::ReadText;
using test::TProbeStream;

// Counts the progress calls a stream makes and remembers who made them.
struct TProgressCounter {
  int Calls = 0;
  TStream* LastSender = nullptr;
  void OnProgress(TStream* Sender) {
    ++Calls;
    LastSender = Sender;
  }
  // Binds the counter's own address, so the counter must stay alive and in place as long as a
  // stream may still report to it.
  TProgressCallback Callback() { return TProgressCallback::Of<&TProgressCounter::OnProgress>(this); }
};

// ---------------------------------------------------------------------------------------------
// TPartialStream

TEST(PartialStream, RefusesWindowsOutsideTheSource) {
  struct TCase {
    int64_t Offset;
    int64_t Size;
  };
  // With 100 source bytes, 60+50 ends at 110 and 0+101 is one byte too long. An offset of 101 is
  // refused even for an empty window, and so is a negative offset or size.
  const TCase cases[] = {{60, 50}, {0, 101}, {101, 0}, {-1, 10}, {10, -1}};
  TRef<TProbeStream> source = ProbeWith(Pattern(100));
  for (const auto& c : cases) {
    // One source serves all ten constructions, so a reference leaked by one case would also upset
    // the counts of the cases after it.
    for (const bool owns : {false, true}) {
      SCOPED_TRACE(std::to_string(c.Offset) + " " + std::to_string(c.Size) + (owns ? " owned" : " borrowed"));
      // An owned source comes with a reference of its own, handed over to the window.
      TStream* given = owns ? TRef<TStream>(source).Detach() : source.Get();
      EXPECT_EQ(MessageOf<EStreamError>([&] { New<TPartialStream>(given, c.Offset, c.Size, owns); }),
                "Insufficient Source Size");
      // A refused window keeps no reference and releases the one it was given.
      EXPECT_EQ(source->RefCount(), 1);
    }
  }
}

TEST(PartialStream, WindowReadsItsRange) {
  const std::string data = Pattern(100);
  TRef<TProbeStream> source = ProbeWith(data);
  TRef<TPartialStream> w = New<TPartialStream>(source.Get(), 60, 40, false);
  EXPECT_EQ(w->GetPosition(), 0);
  // Creating the window already moves the source to the window's start, while the window itself
  // reports 0.
  EXPECT_EQ(source->GetPosition(), 60);
  EXPECT_EQ(w->GetSize(), 40);
  w->SetPosition(30);
  // Window position 30 is source position 90, so only 10 of the 100 bytes asked for lie inside the
  // window; the read is cut to them and does not raise.
  EXPECT_EQ(ReadText(*w, 100), data.substr(90, 10));
  EXPECT_EQ(w->GetPosition(), 40);
}

TEST(PartialStream, PositionAndSizeErrors) {
  TRef<TProbeStream> source = ProbeWith(Pattern(100));
  TRef<TPartialStream> w = New<TPartialStream>(source.Get(), 60, 40, false);
  // Valid positions run from 0 to the size, 40, inclusive. Anything else raises, whereas the
  // memory stream clamps and the block stream prints an assertion.
  for (int64_t p : {int64_t(-1), int64_t(41)}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(MessageOf<EStreamError>([&] { w->SetPosition(p); }), "Incorrect Position");
  }
  // The end itself is a legal position; a read there returns nothing and raises nothing.
  w->SetPosition(40);
  EXPECT_EQ(ReadText(*w, 10), "");
  EXPECT_EQ(MessageOf<EStreamError>([&] { w->SetSize(10); }), "Stream Cannot be resized");
}

TEST(PartialStream, StepIsClamped) {
  struct TCase {
    int32_t Step;
    int32_t Stored;
  };
  // The step is held between 256 and 1048576: 10 is raised to the lower bound, 5000000 is cut to
  // the upper one, and 4096 passes unchanged.
  const TCase cases[] = {{10, 256}, {5000000, 1048576}, {4096, 4096}};
  TRef<TProbeStream> source = ProbeWith(Pattern(10));
  TRef<TPartialStream> w = New<TPartialStream>(source.Get(), 0, 10, false);
  EXPECT_EQ(w->Step(), 32768);
  TProgressCounter counter;
  for (const auto& c : cases) {
    w->SetProgressCallback(counter.Callback(), c.Step);
    EXPECT_EQ(w->Step(), c.Stored) << c.Step;
  }
  w->SetProgressCallback(nullptr, 100);  // back to the default callback
  // With a null callback the step argument is ignored: 100 becomes neither 100 nor the minimum of
  // 256, but the initial 32768.
  EXPECT_EQ(w->Step(), 32768);
  EXPECT_TRUE(w->Callback() == TProgressCallback::Of<&TPartialStream::DefCallback>(w.Get()));
}

TEST(PartialStream, ProgressPerStep) {
  const std::string data = Pattern(2000);
  TRef<TProbeStream> source = ProbeWith(data);
  TRef<TPartialStream> w = New<TPartialStream>(source.Get(), 0, 2000, false);
  TProgressCounter counter;
  w->SetProgressCallback(counter.Callback(), 256);
  EXPECT_EQ(ReadText(*w, 1000), data.substr(0, 1000));
  // A read of 1000 bytes at step 256 is split into 256, 256, 256 and 232 bytes, with one progress
  // call for each piece.
  EXPECT_EQ(counter.Calls, 4);
  EXPECT_EQ(counter.LastSender, w.Get());
  // The step also limits what the source is asked for at a time, so a large read never reaches it
  // as one request.
  for (const auto& call : source->ReadCalls) EXPECT_LE(call.Count, 256);
}

TEST(PartialStream, WriteStaysInsideTheWindow) {
  TRef<TProbeStream> source = ProbeWith(std::string(100, '.'));
  TRef<TPartialStream> w = New<TPartialStream>(source.Get(), 60, 40, false);
  w->SetPosition(30);
  const std::string text(50, 'w');
  // From position 30 there is room for 10 bytes before the window ends at 40. The write is cut to
  // that and reports it in its result, so a caller has to check the count.
  EXPECT_EQ(w->Write(ByteSpan(text), 0, 50), 10);
  EXPECT_EQ(source->Text(), std::string(90, '.') + std::string(10, 'w'));
}

TEST(PartialStream, CopyGoesIntoTheSource) {
  TRef<TProbeStream> source = ProbeWith(std::string(10, '.'));
  // The window covers source bytes 2 to 5. Copy starts at its first byte, so the two dots before
  // it survive and the source ends up 602 bytes long.
  TRef<TPartialStream> w = New<TPartialStream>(source.Get(), 2, 4, false);
  TProgressCounter counter;
  w->SetProgressCallback(counter.Callback(), 256);
  TRef<TProbeStream> from = ProbeWith(Pattern(600));
  // Not bounded by the window: the source grows.
  EXPECT_EQ(w->Copy(from.Get(), 600), 600);
  EXPECT_EQ(source->Text(), ".." + Pattern(600));
  EXPECT_EQ(counter.Calls, 6);  // two per chunk of 256, 256 and 88 bytes

  // The source now accepts 100 more bytes, less than the first chunk of 256, and Copy answers such
  // a short write with an exception. The source of the copy must be rewound first, or there would
  // be nothing left to write.
  source->WriteRoom = 100;
  from->SetPosition(0);
  EXPECT_THROW(w->Copy(from.Get(), 600), EStreamWriteError);
}

TEST(PartialStream, OwnershipOfTheSource) {
  TRef<TProbeStream> source = ProbeWith(Pattern(10));
  // Owned: the window takes over the reference it is given and releases it with itself.
  TRef<TPartialStream> owning = New<TPartialStream>(TRef<TStream>(source).Detach(), 0, 10, true);
  // The temporary TRef adds a second reference and Detach hands it out without releasing it, which
  // leaves one for the test and one for the window.
  EXPECT_EQ(source->RefCount(), 2);
  owning = nullptr;
  EXPECT_EQ(source->RefCount(), 1);

  owning = New<TPartialStream>(TRef<TStream>(source).Detach(), 0, 10, true);
  // ReleaseSource moves the window's reference to the caller, so destroying the window afterwards
  // must not lower the count.
  TRef<TStream> released = owning->ReleaseSource();
  EXPECT_EQ(released.Get(), source.Get());
  owning = nullptr;
  EXPECT_EQ(source->RefCount(), 2);  // the caller now holds the window's reference
  // Dropping the released reference brings the count back to 1, the starting point the borrowing
  // checks below rely on.
  released = nullptr;

  // Borrowed: the window adds a reference of its own and gives it up with itself; the source stays
  // with its creator, usable.
  TRef<TPartialStream> borrowing = New<TPartialStream>(source.Get(), 0, 10, false);
  EXPECT_EQ(source->RefCount(), 2);
  borrowing = nullptr;
  EXPECT_EQ(source->RefCount(), 1);
  source->SetPosition(3);
  EXPECT_EQ(ReadText(*source, 3), Pattern(10).substr(3, 3));

  borrowing = New<TPartialStream>(source.Get(), 0, 10, false);
  // A borrowing window can give its reference away too: the count stays at 2 after the window is
  // gone, because `released` now holds what the window had added.
  released = borrowing->ReleaseSource();
  borrowing = nullptr;
  EXPECT_EQ(source->RefCount(), 2);
}

// ---------------------------------------------------------------------------------------------
// TCryptStream

TEST(CryptStream, KeyIndexFollowsSourcePosition) {
  // XOR with zero bytes gives the key bytes themselves, so the text read shows directly which key
  // byte was used at which position.
  TRef<TProbeStream> source = ProbeWith(std::string(10, '\0'));
  source->SetPosition(4);
  TRef<TCryptStream> c = New<TCryptStream>(source.Get(), false, std::string("\x11\x22\x33"));
  EXPECT_EQ(c->GetPosition(), 4);
  // The cipher keeps the source's position 4 and does not rewind. With a key of three bytes the
  // first index is 4 % 3 = 1, giving the second and third key byte, then the first and second.
  EXPECT_EQ(ReadText(*c, 4), "\x22\x33\x11\x22");
  EXPECT_EQ(c->GetSize(), 10);
}

TEST(CryptStream, WriteThenReadGivesPlainBytes) {
  // As packed items use it: the cipher over a window counts key positions from the window's start.
  const std::string key = "k3y!";
  const std::string plain = Pattern(300);
  TRef<TMemoryStream> source = New<TMemoryStream>();
  // The 300 bytes behind the four-byte header must exist before the window is made, because a
  // window reaching past its source is refused.
  source->WriteAnsiString("head" + std::string(300, '\0'));
  TRef<TPartialStream> window = New<TPartialStream>(source.Get(), 4, 300, false);
  TRef<TCryptStream> writer = New<TCryptStream>(window.Get(), false, key);
  TBytes buffer(plain.begin(), plain.end());
  EXPECT_EQ(writer->Write(buffer, 0, 300), 300);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), plain);  // caller's buffer untouched

  const std::span<const uint8_t> stored = source->Bytes();
  // Byte i of the window is stored as plain byte i XOR key byte i % 4, so byte 0 uses the first
  // key byte and byte 5 the second.
  for (size_t i = 0; i < plain.size(); ++i)
    ASSERT_EQ(stored[4 + i], static_cast<uint8_t>(plain[i] ^ key[i % key.size()])) << i;

  // A chain of owned adapters: the reader owns its window, the window a reference to the source.
  writer = nullptr;
  // The writer and its window have to go before the counts below are taken; a window still alive
  // would hold another reference to the source.
  window = nullptr;
  TRef<TCryptStream> reader = New<TCryptStream>(
      New<TPartialStream>(TRef<TStream>(source).Detach(), 4, 300, true).Detach(), true, key);
  EXPECT_EQ(ReadText(*reader, 300), plain);
  EXPECT_EQ(source->RefCount(), 2);
  // Releasing the reader takes the whole chain with it: the reader drops the window, and the
  // window drops its reference to the source.
  reader = nullptr;
  EXPECT_EQ(source->RefCount(), 1);
}

TEST(CryptStream, BadArgumentsAreReportedAndSafe) {
  // These errors are printed as assertions, not thrown, so the output has to be captured before
  // the faulty stream is created.
  test::TStdOutCapture out;
  TRef<TProbeStream> source = ProbeWith("abc");
  TRef<TCryptStream> noKey = New<TCryptStream>(source.Get(), false, std::string());
  EXPECT_TRUE(out.Contains("Assertion:  at qxStreamUtils.cpp"));
  // After the report the stream still works: without key bytes it passes the data through
  // unchanged.
  EXPECT_EQ(ReadText(*noKey, 3), "abc");
  TBytes empty;
  EXPECT_EQ(noKey->Read(empty, 0, 1), 0);

  out.Clear();
  TRef<TCryptStream> noSource = New<TCryptStream>(nullptr, false, "k");
  // Clearing the capture first makes this count cover the missing source alone: exactly one
  // report, after which the stream acts as an empty one.
  EXPECT_EQ(out.Lines().size(), 1u);
  EXPECT_EQ(noSource->GetSize(), 0);
}

// ---------------------------------------------------------------------------------------------
// TMemBlockStream

TEST(MemBlockStream, BlockSizeIsAPowerOfTwoInRange) {
  struct TCase {
    int32_t Asked;
    int32_t Used;
  };
  // Sizes are rounded up to the next power of two and held between 256 and 1048576: 300 becomes
  // 512, 1025 becomes 2048, 10 becomes 256, and 256 stays as it is.
  const TCase cases[] = {{300, 512}, {10, 256}, {256, 256}, {5000000, 1048576}, {1025, 2048}};
  for (const auto& c : cases) {
    TRef<TMemBlockStream> s = New<TMemBlockStream>(c.Asked);
    EXPECT_EQ(s->BlockSize(), c.Used) << c.Asked;
  }
}

TEST(MemBlockStream, SparseBlocks) {
  TRef<TMemBlockStream> s = New<TMemBlockStream>(300);
  s->SetSize(1001);
  // The request for 300 gives blocks of 512 bytes, so 1001 bytes need two. SetSize only provides
  // for them; storage comes with the first write into a block.
  EXPECT_EQ(s->BlocksCount(), 2);
  s->SetPosition(1000);
  s->WriteByte(0x5A);
  EXPECT_FALSE(s->IsBlockAllocated(0));
  // Position 1000 lies in block 1 (1000 / 512), so writing there leaves block 0 without storage.
  EXPECT_TRUE(s->IsBlockAllocated(1));
  EXPECT_EQ(s->GetSize(), 1001);
  s->SetPosition(0);
  // The buffer is filled with 0xEE beforehand, so the zeros found later must have been written by
  // Read for the block that has no storage.
  TBytes bytes(1001, 0xEE);
  EXPECT_EQ(s->Read(bytes, 0, 1001), 1001);
  EXPECT_EQ(TBytes(bytes.begin(), bytes.begin() + 1000), TBytes(1000, 0));
  EXPECT_EQ(bytes[1000], 0x5A);
  EXPECT_FALSE(s->IsBlockAllocated(0));  // reading does not allocate

  s->SetSize(0);
  // Asking for a block index beyond the current count is allowed and answers false.
  EXPECT_FALSE(s->IsBlockAllocated(1));
  EXPECT_EQ(s->BlocksCount(), 0);
}

TEST(MemBlockStream, PositionOutOfRangeIsReported) {
  test::TStdOutCapture out;
  TRef<TMemBlockStream> s = New<TMemBlockStream>(256);
  // The stream is empty, so 5 lies past its end. The position stays at 0 and the mistake is
  // printed, not thrown.
  s->SetPosition(5);
  EXPECT_EQ(s->GetPosition(), 0);
  EXPECT_TRUE(out.Contains("Assertion: TMemBlockStream.SetPosition: Invalid Pos Value at "));
}

TEST(MemBlockStream, DataAcrossBlocksWithProgress) {
  const std::string data = Pattern(1000);
  TRef<TMemBlockStream> s = New<TMemBlockStream>(256);
  TProgressCounter counter;
  s->SetProgressCallback(counter.Callback());
  s->SetPosition(0);
  s->WriteAnsiString(data.substr(0, 10));
  EXPECT_EQ(counter.Calls, 1);
  counter.Calls = 0;
  s->WriteAnsiString(data.substr(10));  // blocks 0 .. 3
  // Progress is reported once per block touched. The 990 bytes starting at position 10 cover the
  // rest of block 0, all of blocks 1 and 2, and part of block 3.
  EXPECT_EQ(counter.Calls, 4);
  EXPECT_EQ(s->GetSize(), 1000);
  s->SetPosition(100);
  EXPECT_EQ(ReadText(*s, 800), data.substr(100, 800));

  TRef<TMemoryStream> copy = New<TMemoryStream>();
  // The stream stands at 900 after the read, yet Assign copies it from its beginning.
  copy->Assign(s.Get());
  EXPECT_EQ(std::string(copy->Bytes().begin(), copy->Bytes().end()), data);

  // Shrinking keeps the bytes below the new size.
  s->SetSize(300);
  EXPECT_EQ(s->GetPosition(), 300);
  // Size 300 ends inside block 1 (bytes 256 to 511), so block 2 is released and the position drops
  // to the new end.
  EXPECT_FALSE(s->IsBlockAllocated(2));
  s->SetPosition(0);
  EXPECT_EQ(ReadText(*s, 1000), data.substr(0, 300));
}

TEST(MemBlockStream, BadBufferRangeIsReportedAndSafe) {
  test::TStdOutCapture out;
  TRef<TMemBlockStream> s = New<TMemBlockStream>(256);
  s->WriteAnsiString("abcdef");
  s->SetPosition(0);
  TBytes small(4, 0);
  // Offset 2 leaves two places in a buffer of four. Even this partly successful call is reported,
  // which together with the two refused calls below makes three lines.
  EXPECT_EQ(s->Read(small, 2, 6), 2);  // cut to the buffer
  EXPECT_EQ(s->Read(small, -1, 2), 0);
  EXPECT_EQ(s->Write(small, 5, 1), 0);
  EXPECT_EQ(out.Lines().size(), 3u);
}

TEST(MemBlockStream, ChangingBlockSizeEmptiesTheStream) {
  TRef<TMemBlockStream> s = New<TMemBlockStream>(256);
  s->WriteAnsiString("abc");
  s->SetBlockSize(256);
  // Setting the size already in use changes nothing; a different block size discards the content.
  EXPECT_EQ(s->GetSize(), 3);
  s->SetBlockSize(4096);
  EXPECT_EQ(s->GetSize(), 0);
  EXPECT_EQ(s->BlockSize(), 4096);
}

// ---------------------------------------------------------------------------------------------
// TCachedReadStream

TEST(CachedReadStream, FillsOnlyTheBlocksItNeeds) {
  const std::string data = Pattern(1000);
  TRef<TProbeStream> source = ProbeWith(data);
  TRef<TCachedReadStream> c = New<TCachedReadStream>(source.Get(), false, 16);
  // The requested 16 is raised to 64, so block n covers source bytes 64n to 64n + 63.
  EXPECT_EQ(c->BlockSize(), 64);
  c->SetPosition(100);
  EXPECT_EQ(ReadText(*c, 10), data.substr(100, 10));
  // Position 100 lies in block 1. The cache extends to the end of that block, 128, but only block
  // 1 is fetched, as the single read of 64 bytes at 64 shows.
  EXPECT_EQ(c->CacheSize(), 128);
  ASSERT_EQ(source->ReadCalls.size(), 1u);
  EXPECT_EQ(source->ReadCalls[0].Position, 64);
  EXPECT_EQ(source->ReadCalls[0].Count, 64);

  // Within a filled block the source is not asked again; a read across blocks fills the missing ones.
  c->SetPosition(70);
  EXPECT_EQ(ReadText(*c, 50), data.substr(70, 50));
  EXPECT_EQ(source->ReadCalls.size(), 1u);
  c->SetPosition(20);
  EXPECT_EQ(ReadText(*c, 200), data.substr(20, 200));
  // Bytes 20 to 219 touch blocks 0 to 3. Block 1 is already cached, so three reads join the first
  // one.
  EXPECT_EQ(source->ReadCalls.size(), 4u);  // blocks 0, 2, 3
  EXPECT_EQ(c->CacheSize(), 256);
}

TEST(CachedReadStream, EndOfSource) {
  const std::string data = Pattern(1000);
  TRef<TProbeStream> source = ProbeWith(data);
  TRef<TCachedReadStream> c = New<TCachedReadStream>(source.Get(), false, 64);
  EXPECT_EQ(c->GetSize(), 1000);
  c->SetPosition(5000);
  // A position past the end is silently clamped to the source's size.
  EXPECT_EQ(c->GetPosition(), 1000);
  EXPECT_EQ(ReadText(*c, 10), "");
  c->SetPosition(990);
  EXPECT_EQ(ReadText(*c, 100), data.substr(990));  // the last block is short
  // Position 990 is in block 15, which ends at 1024. The cache size counts whole blocks, although
  // the source has only 40 bytes for this last one.
  EXPECT_EQ(c->CacheSize(), 1024);
  EXPECT_EQ(c->GetCount(), 0);
}

TEST(CachedReadStream, ClearForgetsTheCache) {
  const std::string data = Pattern(300);
  TRef<TProbeStream> source = ProbeWith(data);
  TRef<TCachedReadStream> c = New<TCachedReadStream>(TRef<TStream>(source).Detach(), true, 64);
  EXPECT_EQ(ReadText(*c, 100), data.substr(0, 100));
  c->Clear();
  EXPECT_EQ(c->CacheSize(), 0);
  c->SetPosition(50);
  EXPECT_EQ(ReadText(*c, 100), data.substr(50, 100));
  // Clear drops the cached data but keeps the source, so the adapter still holds its reference and
  // can fill the cache again.
  EXPECT_EQ(source->RefCount(), 2);
  c = nullptr;
  EXPECT_EQ(source->RefCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// The adapters' hold on their source

TEST(StreamAdapters, OwnedSourceGoesWithTheAdapterBorrowedOneStays) {
  using TMake = TRef<TStream> (*)(TStream * source, bool owns);
  struct TCase {
    const char* Name;
    // Plain function pointers are enough here because the lambdas below capture nothing; a factory
    // that needs captured state would not convert.
    TMake Make;
    uint8_t Mask;  // what the adapter does to the bytes it reads
  };
  const TCase cases[] = {
      {"cached", [](TStream* s, bool owns) -> TRef<TStream> { return New<TCachedReadStream>(s, owns, 64); },
       0},
      {"partial", [](TStream* s, bool owns) -> TRef<TStream> { return New<TPartialStream>(s, 0, 10, owns); },
       0},
      {"crypt", [](TStream* s, bool owns) -> TRef<TStream> { return New<TCryptStream>(s, owns, "\x01"); }, 1},
  };
  const std::string data = Pattern(10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TProbeStream> source = ProbeWith(data);
    TRef<TStream> adapter = c.Make(TRef<TStream>(source).Detach(), true);
    EXPECT_EQ(source->RefCount(), 2);
    adapter = nullptr;
    EXPECT_EQ(source->RefCount(), 1);  // the handed-over reference went with the adapter

    adapter = c.Make(source.Get(), false);
    EXPECT_EQ(source->RefCount(), 2);  // the adapter's own reference
    adapter->SetPosition(2);
    // The mask undoes the cipher: its one-byte key changes each byte by XOR 1, while the other two
    // adapters return the bytes as they are.
    EXPECT_EQ(adapter->ReadByte(), static_cast<uint8_t>(data[2] ^ c.Mask));
    adapter = nullptr;
    EXPECT_EQ(source->RefCount(), 1);
    source->SetPosition(4);
    EXPECT_EQ(ReadText(*source, 6), data.substr(4));  // still alive and usable by its creator
  }
}

// ---------------------------------------------------------------------------------------------
// TRtlStreamAdapter

TEST(RtlStreamAdapter, ServesStandardStreams) {
  TRef<TProbeStream> source = ProbeWith("first line\nsecond\n");
  {
    // The adapter is a plain local object, so leaving this inner scope is what releases its
    // reference before the final count.
    TRtlStreamAdapter adapter(source.Get());
    EXPECT_EQ(source->RefCount(), 2);
    std::istream in(&adapter);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "first line");
    // The newline is consumed by getline but not returned: ten characters plus one give position
    // 11.
    EXPECT_EQ(static_cast<int64_t>(in.tellg()), 11);
    EXPECT_EQ(in.peek(), 's');
    EXPECT_EQ(adapter.GetPosition(), 11);  // a peeked character is not yet consumed
    char buf[3];
    EXPECT_EQ(adapter.Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "sec");
    // The text is 18 bytes long, so this seeks to 15, the "n" of "second". It also shows that
    // seeking works after the adapter was read directly, past the standard stream.
    in.seekg(-3, std::ios_base::end);
    std::getline(in, line);
    EXPECT_EQ(line, "nd");

    std::ostream out(&adapter);
    // Reading has left the position at the end, so without this seek the text would be appended
    // instead of replacing the first word.
    out.seekp(0);
    out << "FIRST";
    out.flush();
    EXPECT_EQ(source->Text(), "FIRST line\nsecond\n");
  }
  EXPECT_EQ(source->RefCount(), 1);
}

TEST(RtlStreamAdapter, RunTimeLibraryInterface) {
  TRef<TProbeStream> source = ProbeWith("0123456789");
  TRtlStreamAdapter adapter(source.Get());
  EXPECT_EQ(adapter.GetSize(), 10);
  EXPECT_EQ(adapter.Seek(-2, soEnd), 8);
  // Relative seeks build on the result of the previous one: 8 - 3 = 5.
  EXPECT_EQ(adapter.Seek(-3, soCurrent), 5);
  EXPECT_EQ(adapter.Seek(1, soBeginning), 1);
  EXPECT_EQ(adapter.Write("ab", 2), 2);
  EXPECT_EQ(adapter.GetPosition(), 3);
  // After "ab" replaced bytes 1 and 2, cutting the size to 4 leaves "0ab3", so the read of 10
  // below returns 4.
  adapter.SetSize(4);
  adapter.SetPosition(0);
  char buf[10];
  EXPECT_EQ(adapter.Read(buf, 10), 4);
  EXPECT_EQ(std::string(buf, 4), "0ab3");
}

// A source that moves three bytes a call still serves whole reads and writes, through the adapter
// and through the cipher.
TEST(StreamAdapters, ShortTransfersOfTheSourceAreCompleted) {
  TRef<TProbeStream> source = ProbeWith("0123456789");
  source->ReadLimit = 3;
  source->WriteLimit = 3;
  {
    TRtlStreamAdapter adapter(source.Get());
    char buf[10];
    EXPECT_EQ(adapter.Read(buf, 10), 10);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    adapter.SetPosition(0);
    std::ostream out(&adapter);
    out.write("abcdefgh", 8);
    // A standard stream goes bad when its buffer accepts fewer characters than offered, so the
    // adapter has to repeat the three-byte writes until all eight are stored.
    EXPECT_TRUE(out.good());
    EXPECT_EQ(source->Text(), "abcdefgh89");
  }
  const std::string key = "k3y";
  source->SetPosition(0);
  TRef<TCryptStream> writer = New<TCryptStream>(source.Get(), false, key);
  writer->WriteAnsiString("plain text");
  // The ten bytes go out in pieces of at most three, and the key index has to carry on across them
  // for the text to decrypt correctly below.
  EXPECT_EQ(writer->GetPosition(), 10);
  source->SetPosition(0);
  TRef<TCryptStream> reader = New<TCryptStream>(source.Get(), false, key);
  EXPECT_EQ(ReadText(*reader, 10), "pla");  // one read is one read of the source
  reader->SetPosition(0);
  uint8_t all[10];
  // Unlike a plain read, ReadBuffer repeats until the array is full, so it gets all ten bytes
  // despite the limit of three.
  reader->ReadBuffer(all);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(all), 10), "plain text");
}

}  // namespace
}  // namespace orv
