/*
 * Checks the base stream's typed and bulk transfers, the memory and string streams, and the
 * functions that move whole files through replaceable hooks. Output is mostly compared as a hex
 * dump of a fresh memory stream, while a probe stream plays sources and targets that deliver
 * slowly, run full or report a wrong size. Single Read and Write calls may transfer less than
 * asked and say so in their result; the typed and whole-buffer calls turn an incomplete transfer
 * into an exception. The file hooks are global variables, so tests that replace them must restore
 * them afterwards.
 */
#include "foundation/qxStream.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mman.h>

#include "foundation/tests/StreamTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::MessageOf;
using test::ProbeWith;
using test::TProbeStream;

// Formats bytes as two uppercase digits each, high half first, with a space between bytes but none
// at the ends: 10 and 255 give "0A FF", and no bytes give an empty string.
std::string Hex(std::span<const uint8_t> bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : bytes) {
    if (!s.empty()) s += ' ';
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Runs the writer on an empty memory stream and dumps everything stored, regardless of where the
// writer left the position.
template <class F>
std::string WrittenHex(F write) {
  TRef<TMemoryStream> s = New<TMemoryStream>();
  write(*s);
  return Hex(s->Bytes());
}

// Installs file hooks for one test and puts the previous ones back.
class THookGuard {
 public:
  // The initialiser list runs before the body, so the previous hooks are saved before they are
  // overwritten.
  THookGuard(TReadFileProc reader, TWriteFileProc writer) : FReader(ReadFile), FWriter(WriteFile) {
    ReadFile = reader;
    WriteFile = writer;
  }
  // Restoring in the destructor also covers a test that leaves early through a failed assertion,
  // so its hooks cannot leak into later tests.
  ~THookGuard() {
    ReadFile = FReader;
    WriteFile = FWriter;
  }

 private:
  TReadFileProc FReader;
  TWriteFileProc FWriter;
};

TEST(MemoryStream, CapacityGrowsInSteps) {
  struct TCase {
    int Bytes;
    int32_t Capacity;
  };
  // Capacity is the byte count rounded up to a multiple of 16: 40 gives 48, 100 gives 112, and an
  // exact 32 stays 32.
  const TCase cases[] = {{1, 16}, {32, 32}, {40, 48}, {100, 112}, {300, 304}, {600, 608}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes);
    TRef<TMemoryStream> s = New<TMemoryStream>();
    for (int i = 0; i < c.Bytes; ++i) s->WriteByte(static_cast<uint8_t>(i));
    EXPECT_EQ(s->Capacity(), c.Capacity);
    EXPECT_EQ(s->GetSize(), c.Bytes);
    EXPECT_EQ(s->GetPosition(), c.Bytes);
  }
}

TEST(MemoryStream, AllocDataRefusesBeyondLimit) {
  TRef<TMemoryStream> s = New<TMemoryStream>();
  // A refused allocation returns false and leaves both capacity and size at 0, without raising.
  EXPECT_FALSE(s->AllocData(536870911));
  EXPECT_EQ(s->Capacity(), 0);
  EXPECT_EQ(s->GetSize(), 0);
  // A write that would need that much returns 0 and changes nothing. The source buffer is address space
  // only: the write must fail before touching it.
  const size_t big = 536870911;
  void* mem = mmap(nullptr, big, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // A hard assertion, because going on with a failed mapping would build a span on an invalid
  // pointer.
  ASSERT_NE(mem, MAP_FAILED);
  const std::span<const uint8_t> huge(static_cast<const uint8_t*>(mem), big);
  EXPECT_EQ(s->Write(huge, 0, static_cast<int32_t>(big)), 0);
  EXPECT_EQ(s->GetSize(), 0);
  // The typed writers turn the refusal into an exception.
  s->WriteByte(1);
  EXPECT_THROW(s->WriteBuffer(huge), EStreamWriteError);
  // The span refers to this mapping, so it may be released only after the last write that uses it.
  munmap(mem, big);
}

TEST(MemoryStream, SetSizeKeepsCapacityAndLowersPosition) {
  TRef<TMemoryStream> s = New<TMemoryStream>();
  s->WriteAnsiString(std::string(100, 'x'));
  s->SetPosition(50);
  // At this point 100 bytes occupy a capacity of 112; shrinking to 10 must leave that value alone
  // and pull the position back from 50 to 10.
  const int32_t capacity = s->Capacity();
  s->SetSize(10);
  EXPECT_EQ(s->GetSize(), 10);
  EXPECT_EQ(s->GetPosition(), 10);
  EXPECT_EQ(s->Capacity(), capacity);
  // Size 0 releases the storage; growing again gives zeros.
  s->SetSize(0);
  EXPECT_EQ(s->Capacity(), 0);
  s->SetSize(20);
  EXPECT_EQ(Hex(s->Bytes().subspan(0, 2)), "00 00");
  // Growing the stream does not move the position, so the next write would start at the front and
  // not at the new end.
  EXPECT_EQ(s->GetPosition(), 0);
}

TEST(MemoryStream, PositionIsClamped) {
  TRef<TMemoryStream> s = New<TMemoryStream>();
  s->WriteAnsiString("abcdef");
  // Out-of-range positions are moved to the nearest end without an error: -5 becomes 0, and 11
  // becomes 6, the size.
  s->SetPosition(-5);
  EXPECT_EQ(s->GetPosition(), 0);
  s->SetPosition(6 + 5);
  EXPECT_EQ(s->GetPosition(), 6);
}

TEST(MemoryStream, ReadBounds) {
  TRef<TMemoryStream> s = New<TMemoryStream>();
  s->WriteAnsiString("abcdef");
  s->SetPosition(1);
  TBytes buf(4, 0);
  EXPECT_EQ(s->Read(buf, 4, 2), 0);  // offset at the end of the buffer
  EXPECT_EQ(s->GetPosition(), 1);
  // Offset 2 leaves two places in the buffer, so "b" and "c" are read and the first two bytes stay
  // untouched.
  EXPECT_EQ(s->Read(buf, 2, 10), 2);  // cut to the room in the buffer
  EXPECT_EQ(Hex(buf), "00 00 62 63");
  EXPECT_EQ(s->Read(buf, -3, 100), 3);  // negative offset counts as 0; cut to what is left
  // Three bytes were left, "def". They land at the front of the buffer, and the last byte still
  // holds 63 from the read before.
  EXPECT_EQ(Hex(buf), "64 65 66 63");
  EXPECT_EQ(s->Read(buf, 0, 4), 0);
}

TEST(MemoryStream, WriteStaysInsideCallersBuffer) {
  TRef<TMemoryStream> s = New<TMemoryStream>();
  const TBytes src = {1, 2, 3};
  // Offset 1 in a buffer of three leaves two bytes, so the count of 10 is cut to 2. An offset at
  // the buffer's end or a negative count writes nothing.
  EXPECT_EQ(s->Write(src, 1, 10), 2);
  EXPECT_EQ(Hex(s->Bytes()), "02 03");
  EXPECT_EQ(s->Write(src, 3, 1), 0);
  EXPECT_EQ(s->Write(src, 0, -1), 0);
  // Overwriting inside keeps the size.
  s->SetPosition(0);
  // In this short form the second argument is the count, not an offset: one byte is taken from the
  // front of the buffer.
  EXPECT_EQ(s->Write(src, 1), 1);
  EXPECT_EQ(Hex(s->Bytes()), "01 03");
}

TEST(Stream, TypedWritersAreLittleEndian) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    void (*Write)(TStream&);
  };
  // The lowest byte comes first, so 0x1234 is stored as 34 12 and -2 as FE FF. These bytes are the
  // stored format; changing one makes existing data unreadable.
  const TCase cases[] = {
      {"Byte", "FF", [](TStream& s) { s.WriteByte(0xFF); }},
      {"AnsiChar", "41", [](TStream& s) { s.WriteAnsiChar('A'); }},
      {"Boolean", "01 00", [](TStream& s) { s.WriteBoolean(true), s.WriteBoolean(false); }},
      {"WideChar", "AC 20", [](TStream& s) { s.WriteWideChar(u'\u20AC'); }},
      {"Word", "34 12", [](TStream& s) { s.WriteWord(0x1234); }},
      {"SmallInt", "FE FF", [](TStream& s) { s.WriteSmallInt(-2); }},
      {"DWord", "44 33 22 11", [](TStream& s) { s.WriteDWord(0x11223344); }},
      {"Integer", "FF FF FF FF", [](TStream& s) { s.WriteInteger(-1); }},
      {"Int64", "08 07 06 05 04 03 02 01", [](TStream& s) { s.WriteInt64(0x0102030405060708); }},
      {"Single", "00 00 80 3F", [](TStream& s) { s.WriteSingle(1.0f); }},
      {"Double", "00 00 00 00 00 00 F0 3F", [](TStream& s) { s.WriteDouble(1.0); }},
      {"GUID", "04 03 02 01 06 05 08 07 A0 A1 A2 A3 A4 A5 A6 A7",
       [](TStream& s) {
         // The three integer fields are stored with the low byte first, as separate numbers, while
         // the eight trailing bytes keep their order.
         s.WriteGUID(TGUID{0x01020304, 0x0506, 0x0708, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(WrittenHex(c.Write), c.Bytes);
  }
}

TEST(Stream, TypedReadersAndByteOrder) {
  TRef<TProbeStream> s = ProbeWith("\x12\x34");
  EXPECT_EQ(s->ReadWordBE(), 0x1234);
  s->SetPosition(0);
  EXPECT_EQ(s->ReadWord(), 0x3412);

  s = ProbeWith(std::string("\xFF\xFE\x01\x02\x03\x04\x02", 7));
  // The first two bytes, FF FE, are -2 with the high byte first. Read the other way round they are
  // 0xFEFF, which is -257, as the last check of this block shows.
  EXPECT_EQ(s->ReadSmallIntBE(), -2);
  EXPECT_EQ(s->ReadDWordBE(), 0x01020304u);
  EXPECT_TRUE(s->ReadBoolean());  // any byte but 0 reads as true
  s->SetPosition(0);
  EXPECT_EQ(s->ReadSmallInt(), -257);

  // Values round-trip through their writers.
  TRef<TMemoryStream> m = New<TMemoryStream>();
  const TGUID g{0xDEADBEEF, 0x1234, 0xABCD, {1, 2, 3, 4, 5, 6, 7, 8}};
  // The stream stores no type information, so the reads below have to follow exactly the order of
  // these writes.
  m->WriteGUID(g);
  m->WriteDouble(-2.5);
  m->WriteSingle(0.25f);
  // This value does not fit in 32 bits, so losing the upper half of the number would be noticed.
  m->WriteInt64(-9000000000);
  m->WriteWideChar(u'Z');
  m->WriteAnsiChar('q');
  m->SetPosition(0);
  EXPECT_TRUE(m->ReadGUID() == g);
  EXPECT_EQ(m->ReadDouble(), -2.5);
  EXPECT_EQ(m->ReadSingle(), 0.25f);
  EXPECT_EQ(m->ReadInt64(), -9000000000);
  EXPECT_EQ(m->ReadWideChar(), u'Z');
  EXPECT_EQ(m->ReadAnsiChar(), 'q');
}

TEST(Stream, ShortTypedReadRaisesAndConsumes) {
  TRef<TProbeStream> s = ProbeWith("\x07");
  EXPECT_EQ(MessageOf<EStreamReadError>([&] { s->ReadWord(); }), "EStreamReadError");
  // The one available byte is gone although the read failed; a caller who wants to retry has to
  // restore the position itself.
  EXPECT_EQ(s->GetPosition(), 1);
  EXPECT_THROW(s->ReadByte(), EStreamReadError);
}

TEST(Stream, ShortTypedWriteRaises) {
  TRef<TProbeStream> s = New<TProbeStream>();
  s->WriteRoom = 3;
  // Three bytes of room are too few for the four of a DWord. The exception carries its class name
  // as its message.
  EXPECT_EQ(MessageOf<EStreamWriteError>([&] { s->WriteDWord(1); }), "EStreamWriteError");
  s->WriteRoom = 0;
  EXPECT_THROW(s->WriteAnsiString("x"), EStreamWriteError);
  EXPECT_NO_THROW(s->WriteAnsiString(""));  // nothing to write, nothing refused
}

TEST(Stream, StringWriters) {
  EXPECT_EQ(WrittenHex([](TStream& s) { s.WriteAnsiString(""); }), "");
  EXPECT_EQ(WrittenHex([](TStream& s) { s.WriteWideString(u"AB"); }), "41 00 42 00");
  struct TCase {
    int32_t Start;
    int32_t Count;
    const char* Ansi;
    const char* Wide;
  };
  // Start counts from 1: start 4 in "hello" gives "lo", with the count of 10 cut to what is there.
  // Starts below 1 are treated as 1, so 0 and -7 both begin at "h", and 6 lies past the end and
  // writes nothing.
  const TCase cases[] = {
      {0, 3, "68 65 6C", "68 00 65 00 6C 00"},
      {4, 10, "6C 6F", "6C 00 6F 00"},
      {6, 1, "", ""},
      {2, 0, "", ""},
      {-7, 1, "68", "68 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Start);
    EXPECT_EQ(WrittenHex([&](TStream& s) { s.WriteAnsiStringEx("hello", c.Start, c.Count); }), c.Ansi);
    EXPECT_EQ(WrittenHex([&](TStream& s) { s.WriteWideStringEx(u"hello", c.Start, c.Count); }), c.Wide);
  }
}

TEST(Stream, LongStringsGoOutInChunks) {
  const std::string text = test::Pattern(5000);
  std::u16string wide(3000, u'\0');
  // Neighbouring units differ and have a high byte other than zero, so a lost chunk or a dropped
  // byte half cannot go unnoticed.
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<char16_t>(0x100 + i);
  TRef<TMemoryStream> s = New<TMemoryStream>();
  s->WriteAnsiString(text);
  s->WriteWideString(wide);
  EXPECT_EQ(s->GetSize(), 5000 + 6000);
  s->SetPosition(0);
  std::string back(5000, '\0');
  // The string must already have its full length, since the read fills existing characters and
  // does not extend it. Index 1 is the first character.
  EXPECT_EQ(s->ReadAnsiChars(back, 1, 5000), 5000);
  EXPECT_EQ(back, text);
  std::u16string wideBack(3000, u'\0');
  EXPECT_EQ(s->ReadWideChars(wideBack, 1, 3000), 3000);
  EXPECT_EQ(wideBack, wide);
}

TEST(Stream, ReadCharsStayInsideTheString) {
  TRef<TProbeStream> s = ProbeWith("ABCDEFGH");
  std::string target = "12345";
  // Writing from index 3 leaves room for three of the five characters, so only three bytes are
  // taken from the stream and the rest stay available.
  EXPECT_EQ(s->ReadAnsiChars(target, 3, 10), 3);
  EXPECT_EQ(target, "12ABC");
  EXPECT_EQ(s->GetPosition(), 3);
  EXPECT_EQ(s->ReadAnsiChars(target, 6, 1), 0);

  // Three bytes left: one code unit stored, the odd byte consumed and dropped.
  s = ProbeWith(std::string("\x41\x00\x42", 3));
  std::u16string wide = u"xyz";
  // Three units would need six bytes. The characters behind the one that was read keep their old
  // values.
  EXPECT_EQ(s->ReadWideChars(wide, 1, 3), 1);
  EXPECT_EQ(wide, u"Ayz");
  EXPECT_EQ(s->GetPosition(), 3);
}

TEST(Stream, ReadCharsStopAfterShortChunk) {
  TRef<TProbeStream> s = ProbeWith(test::Pattern(5000));
  s->ReadLimit = 100;
  std::string target(5000, '\0');
  // The first chunk brings 100 bytes, and anything short of a full chunk ends the call. The result
  // therefore need not mean the source is exhausted, unlike with ReadFully.
  EXPECT_EQ(s->ReadAnsiChars(target, 1, 5000), 100);
  EXPECT_EQ(s->ReadCalls.size(), 1u);
}

TEST(Stream, AssignCopiesWholeSourceAndRestoresPositions) {
  TRef<TProbeStream> src = ProbeWith("0123456789");
  src->SetPosition(7);
  TRef<TMemoryStream> dst = New<TMemoryStream>();
  dst->WriteAnsiString("old content that is longer");
  dst->Assign(src.Get());
  // The copy starts at the source's beginning although it stood at 7, and the longer old content
  // leaves no remainder behind.
  EXPECT_EQ(std::string(dst->Bytes().begin(), dst->Bytes().end()), "0123456789");
  EXPECT_EQ(dst->GetPosition(), 0);
  EXPECT_EQ(src->GetPosition(), 7);

  // Assigning a stream to itself keeps its content.
  dst->SetPosition(4);
  dst->Assign(dst.Get());
  EXPECT_EQ(dst->GetSize(), 10);
  EXPECT_EQ(dst->GetPosition(), 0);
}

TEST(Stream, AssignFromSourceOfUnknownSize) {
  const std::string data = test::Pattern(70000);  // more than two copy buffers
  TRef<TProbeStream> src = ProbeWith(data);
  // With a size of -1 Assign cannot know the length in advance and has to read until the source
  // returns nothing more.
  src->FakeSize = -1;
  src->SetPosition(5);
  TRef<TStringStream> dst = New<TStringStream>();
  dst->Assign(src.Get());
  EXPECT_EQ(dst->DataString(), data);
  EXPECT_EQ(dst->GetPosition(), 0);
  EXPECT_EQ(src->GetPosition(), 5);
}

TEST(Stream, AssignShortSourceRaisesAndRestores) {
  TRef<TProbeStream> src = ProbeWith("abc");
  src->FakeSize = 10;  // claims more than it holds
  src->SetPosition(2);
  TRef<TProbeStream> dst = New<TProbeStream>();
  dst->BaseCopy = true;  // the memory stream's own Copy would refuse the short read itself
  EXPECT_EQ(MessageOf<EStreamError>([&] { dst->Assign(src.Get()); }), "EStreamError");
  // Positions are restored on the failing path too: the source returns to 2, and the target stands
  // at 0.
  EXPECT_EQ(src->GetPosition(), 2);
  EXPECT_EQ(dst->GetPosition(), 0);
}

TEST(Stream, CopyRaisesOnShortWrite) {
  TRef<TProbeStream> src = ProbeWith(test::Pattern(40000));
  src->FakeSize = -1;
  TRef<TProbeStream> dst = New<TProbeStream>();
  dst->WriteRoom = 1000;
  EXPECT_THROW(dst->Copy(src.Get(), 40000), EStreamWriteError);
  // What was written before the failure stays in the target; Copy does not roll back.
  EXPECT_EQ(dst->GetSize(), 1000);
}

TEST(Stream, BaseCopyStopsAtCountOrEnd) {
  TRef<TProbeStream> src = ProbeWith(test::Pattern(100));
  src->FakeSize = -1;
  TRef<TProbeStream> dst = New<TProbeStream>();
  EXPECT_EQ(dst->Copy(src.Get(), 30), 30);
  // The second copy continues at source position 30 and finds 70 bytes. When the size is unknown,
  // reaching the end early is a normal result and not an error.
  EXPECT_EQ(dst->Copy(src.Get(), 1000), 70);
  EXPECT_EQ(dst->Text(), test::Pattern(100));
}

TEST(MemoryStream, CopyReadsStraightIntoStorage) {
  TRef<TProbeStream> src = ProbeWith("0123456789");
  src->SetPosition(4);
  TRef<TMemoryStream> dst = New<TMemoryStream>();
  dst->WriteAnsiString("ab");
  // From position 4 the source holds 6 more bytes, so the request for 100 is cut to 6 and they are
  // stored behind "ab".
  EXPECT_EQ(dst->Copy(src.Get(), 100), 6);
  EXPECT_EQ(std::string(dst->Bytes().begin(), dst->Bytes().end()), "ab456789");
  EXPECT_EQ(dst->GetPosition(), 8);
  // One read for the whole amount shows that no intermediate buffer is filled in turns.
  EXPECT_EQ(src->ReadCalls.size(), 1u);

  // A source that delivers less than it promised.
  src = ProbeWith("0123456789");
  src->ReadLimit = 3;
  // The source's size promises enough for all 5 bytes, but its one read brings 3, and this Copy
  // raises instead of asking again.
  EXPECT_THROW(dst->Copy(src.Get(), 5), EStreamReadError);
}

TEST(StringStream, SharesNothingWithCallersString) {
  std::string original = "hello";
  TRef<TStringStream> s = New<TStringStream>(original);
  EXPECT_EQ(s->GetSize(), 5);
  EXPECT_EQ(s->GetPosition(), 0);
  // A stream created from a string starts at position 0, so this replaces the "h" and does not
  // append.
  s->WriteAnsiString("J");
  EXPECT_EQ(original, "hello");
  EXPECT_EQ(s->DataString(), "Jello");
  s->SetPosition(5);
  s->WriteAnsiString("!!");
  EXPECT_EQ(s->DataString(), "Jello!!");
  EXPECT_THROW(s->ReadAnsiChar(), EStreamReadError);
}

TEST(StringStream, BehavesAsMemoryStream) {
  TRef<TStringStream> s = New<TStringStream>();
  for (int i = 0; i < 40; ++i) s->WriteByte('a');
  // Storage grows as in the memory stream: 40 bytes round up to 48, the next multiple of 16.
  EXPECT_EQ(s->Capacity(), 48);
  EXPECT_FALSE(s->AllocData(536870911));
  s->SetPosition(20);
  s->SetSize(10);
  EXPECT_EQ(s->GetPosition(), 10);
  EXPECT_EQ(s->DataString(), std::string(10, 'a'));

  TRef<TProbeStream> src = ProbeWith(test::Pattern(5000));
  src->SetPosition(1000);
  // The source has 4000 bytes left after position 1000. They go in at position 10, where shrinking
  // the stream had put it, and so follow the ten letters.
  EXPECT_EQ(s->Copy(src.Get(), 100000), 4000);
  EXPECT_EQ(s->DataString(), std::string(10, 'a') + test::Pattern(5000).substr(1000));

  s->Clear();
  EXPECT_EQ(s->GetSize(), 0);
  EXPECT_EQ(s->Capacity(), 0);
}

// Reader hook whose file name picks the behaviour: no stream at all, a size of 5 over three bytes
// of content, a size just above the permitted maximum, or reads of at most four bytes.
TRef<TStream> ReadFromProbe(const std::u16string& name) {
  if (name == u"missing") return nullptr;
  TRef<TProbeStream> s = ProbeWith(name == u"short" ? "abc" : "file content");
  if (name == u"short") s->FakeSize = 5;
  if (name == u"huge") s->FakeSize = MaxBytesFromFile + 1;
  if (name == u"slow") s->ReadLimit = 4;
  return s;
}

// Keeps the last stream handed out by the writer hook alive, so a test can inspect its content
// after WriteBytesToFile has finished with it.
TRef<TStream> Written;
TRef<TStream> WriteToProbe(const std::u16string& name, bool recreate) {
  // A call without `recreate` is refused as well, so a successful write also proves that
  // WriteBytesToFile asks for the file to be recreated.
  if (!recreate || name == u"readonly") return nullptr;
  TRef<TProbeStream> s = New<TProbeStream>();
  // Room for two bytes makes the payload of four fail halfway, after the stream was opened
  // successfully.
  if (name == u"full") s->WriteRoom = 2;
  Written = s;
  return s;
}

TEST(FileHooks, DefaultsReportAndFail) {
  // Installs the defaults explicitly, so the result does not depend on hooks that other code may
  // have set.
  THookGuard hooks(DefaultReadFile, DefaultWriteFile);
  test::TStdOutCapture out;
  TBytes bytes = {9};
  EXPECT_FALSE(ReadBytesFromFile(u"/tmp/some file", bytes));
  EXPECT_TRUE(out.Contains("Assertion: qxStream.ReadFile: no file reader installed (unit veVuvaZedada"));
  // A failed read leaves the caller's buffer as it was.
  EXPECT_EQ(bytes, TBytes{9});
  out.Clear();
  EXPECT_FALSE(WriteBytesToFile(u"/tmp/some file", bytes));
  EXPECT_TRUE(out.Contains("Assertion: qxStream.WriteFile: no file writer installed"));
}

TEST(FileHooks, WholeFileThroughHooks) {
  THookGuard hooks(ReadFromProbe, WriteToProbe);
  struct TCase {
    const char16_t* Name;
    bool Ok;
    const char* Content;
  };
  const TCase cases[] = {
      {u"plain", true, "file content"},
      {u"slow", true, "file content"},  // several short reads make up the whole
      {u"missing", false, ""},
      {u"short", false, ""},
      {u"huge", false, ""},  // refused before any allocation
  };
  for (const auto& c : cases) {
    // Copying the 16-bit characters one by one into a narrow string is enough here because the
    // test names are plain ASCII.
    SCOPED_TRACE(std::string(c.Name, c.Name + std::char_traits<char16_t>::length(c.Name)));
    TBytes bytes;
    EXPECT_EQ(ReadBytesFromFile(c.Name, bytes), c.Ok);
    // Content is compared for successful reads only; these cases fix nothing about the buffer
    // after a failure.
    if (c.Ok) {
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.Content);
    }
  }

  const TBytes payload = {1, 2, 3, 4};
  EXPECT_TRUE(WriteBytesToFile(u"out", payload));
  // The cast is valid because WriteToProbe stores nothing but probe streams in Written.
  EXPECT_EQ(static_cast<TProbeStream*>(Written.Get())->Text(), "\x01\x02\x03\x04");
  EXPECT_FALSE(WriteBytesToFile(u"full", payload));
  EXPECT_FALSE(WriteBytesToFile(u"readonly", payload));
  // Written is global, so without this the last probe would live on until the program ends.
  Written = nullptr;
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(Stream, ReadFullyCollectsShortReadsAndStopsAtTheEnd) {
  TRef<test::TProbeStream> s = test::ProbeWith("abcdefghij");
  s->ReadLimit = 3;  // every read delivers at most three bytes
  uint8_t buffer[16] = {};
  // The limit of three turns this into reads of 3, 3 and 2 bytes, stored from offset 2 onwards.
  EXPECT_EQ(s->ReadFully(buffer, 2, 8), 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer) + 2, 8), "abcdefgh");
  // Reaching the end is not an error here: the call returns the bytes it got, and 0 once nothing
  // is left.
  EXPECT_EQ(s->ReadFully(buffer, 0, 8), 2);  // only two bytes are left
  EXPECT_EQ(s->ReadFully(buffer, 0, 8), 0);
}

TEST(Stream, WriteFullyCollectsShortWritesAndStopsWhenFull) {
  TRef<test::TProbeStream> s = New<test::TProbeStream>();
  s->WriteLimit = 3;  // every write takes at most three bytes
  s->WriteRoom = 10;
  const std::string text = "abcdefghijkl";
  // Offset 2 skips "ab", and the eight bytes go out as 3, 3 and 2. They use up eight of the ten
  // bytes of room.
  EXPECT_EQ(s->WriteFully(ByteSpan(text), 2, 8), 8);
  EXPECT_EQ(s->Text(), "cdefghij");
  EXPECT_EQ(s->WriteFully(ByteSpan(text), 0, 8), 2);  // only two bytes of room are left
  // With no room left the call returns 0 instead of trying forever, so a full target cannot hang
  // the loop.
  EXPECT_EQ(s->WriteFully(ByteSpan(text), 0, 8), 0);
  EXPECT_EQ(s->Text(), "cdefghijab");
}

// The whole-buffer calls accept a stream that moves its bytes in several calls, and raise only when
// the stream ends or is full.
TEST(Stream, BufferCallsCompleteOverShortTransfers) {
  TRef<test::TProbeStream> s = New<test::TProbeStream>();
  s->WriteLimit = 3;
  s->WriteInt64(0x0102030405060708);
  s->WriteAnsiString("long enough text");
  // Eight bytes of the integer and sixteen of the text; a writer that stopped after its first
  // short write would leave far fewer.
  EXPECT_EQ(s->GetSize(), 24);
  s->SetPosition(0);
  s->ReadLimit = 3;
  EXPECT_EQ(s->ReadInt64(), 0x0102030405060708);
  uint8_t rest[16];
  s->ReadBuffer(rest);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), 16), "long enough text");
  EXPECT_THROW(s->ReadByte(), EStreamReadError);
  s->WriteRoom = 2;
  // Two bytes of room can never hold eight, so here the repeated writes stop making progress and
  // the call raises.
  EXPECT_THROW(s->WriteInt64(1), EStreamWriteError);
}

}  // namespace
}  // namespace orv
