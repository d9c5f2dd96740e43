/*
 * Checks the walk over JPEG segments, the reading of Photoshop resource blocks inside APP13
 * segments, and the writing of segments and blocks. Streams are built byte by byte, so the
 * expected offsets and sizes follow from the layout: two marker bytes, a two-byte length that
 * counts itself, then the data. A walk starts with JPEGHeader, which checks the start marker at
 * the current position; each MoveNext then makes the next wanted segment current or ends the walk.
 * Damaged input is used throughout to fix where a walk ends quietly and where it raises.
 */
#include "imaging/BRXExifJpegUtils.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/tests/JpegMetaTestUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::App13Payload;
using test::Append;
using test::Bytes;
using test::MemStream;
using test::ResourceBlock;
using test::Segment;
using test::Str;

TEST(JPEGSegmentWalk, RefusesStreamsWithoutStartMarker) {
  // The last case has a start marker, but two bytes too late: it must stand exactly at the stream
  // position. The error comes from JPEGHeader itself, before any MoveNext.
  const Bytes cases[] = {{}, {0xFF}, {0xD8, 0xFF, 0xE0}, Str("GIF89a"), {0xFF, 0xD9, 0xFF, 0xD8}};
  for (const Bytes& c : cases) {
    SCOPED_TRACE(c.size());
    TRef<TMemoryStream> s = MemStream(c);
    try {
      JPEGHeader(s.Get(), JPEGMarkers({0xED}), soReference);
      FAIL() << "no exception";
    } catch (const EInvalidJPEGHeader& e) {
      EXPECT_STREQ("JPEG header is not valid", e.what());
    }
  }
}

TEST(JPEGSegmentWalk, StartsAtTheStreamPosition) {
  Bytes b{9, 9, 9};
  Append(b, test::JpegWith({Segment(0xED, Str("x"))}));
  TRef<TMemoryStream> s = MemStream(b);
  // The three junk bytes are skipped by the caller. The start marker then takes 3 and 4, and the
  // segment is found at 5, because offsets count from the start of the stream and not of the
  // picture.
  s->SetPosition(3);
  IJPEGHeaderParser p = JPEGHeader(s.Get(), JPEGMarkers({0xED}), soReference);
  ASSERT_TRUE(p->MoveNext());
  EXPECT_EQ(5, p->GetCurrent()->GetOffset());
}

TEST(JPEGSegmentWalk, YieldsWantedSegmentsInOrderAndStopsAtSOS) {
  Bytes b{0xFF, 0xD8};
  Append(b, Segment(0xE0, Str("JFIF")));
  // The bytes so far are 2 for the start marker and 8 for the first segment. Three fill bytes
  // follow at 10 to 12, so the segment is expected at 13, the last 0xFF before the marker number.
  const size_t firstAt = b.size() + 3;
  Append(b, Bytes{0xFF, 0xFF, 0xFF});  // fill bytes before the marker
  Append(b, Segment(0xED, Str("one")));
  // Unwanted segments must be skipped by their length; a scan for 0xFF 0xED would stop inside this
  // one.
  Append(b, Segment(0xE1, Bytes{0xFF, 0xED, 0x00, 0x04, 1, 2}));  // a marker look-alike inside data
  const size_t secondAt = b.size();
  Append(b, Segment(0xED, Str("second")));
  // Picture data begin after this segment, so the walk ends here and the later 0xED segment must
  // not be reported.
  Append(b, Segment(0xDA, Bytes{1, 2, 3}));
  Append(b, Bytes{0x11, 0xFF, 0x00});
  Append(b, Segment(0xED, Str("after SOS")));
  Append(b, Bytes{0xFF, 0xD9});
  TRef<TMemoryStream> s = MemStream(b);

  IJPEGHeaderParser p = JPEGHeader(s.Get(), JPEGMarkers({0xED}), soReference);
  ASSERT_TRUE(p->MoveNext());
  IFoundJPEGSegment first = p->GetCurrent();
  EXPECT_EQ(0xED, first->GetMarkerNum());
  EXPECT_EQ(Str("one"), test::StreamBytes(first->GetData()));
  EXPECT_EQ(static_cast<int64_t>(firstAt), first->GetOffset());
  EXPECT_EQ(static_cast<int64_t>(firstAt) + 4, first->GetOffsetOfData());
  // Two marker bytes, two length bytes and three data bytes; the fill bytes are not counted.
  EXPECT_EQ(7, first->GetTotalSize());

  ASSERT_TRUE(p->MoveNext());
  EXPECT_EQ(Str("second"), test::StreamBytes(p->GetCurrent()->GetData()));
  EXPECT_EQ(static_cast<int64_t>(secondAt), p->GetCurrent()->GetOffset());

  EXPECT_FALSE(p->MoveNext());
  EXPECT_EQ(nullptr, p->GetCurrent());
  EXPECT_EQ(0xDA, p->LastMarker());
  // A finished walk stays finished when it is asked again.
  EXPECT_FALSE(p->MoveNext());
  // A found segment keeps its own copy of the data.
  s->Clear();
  EXPECT_EQ(Str("one"), test::StreamBytes(first->GetData()));
}

TEST(JPEGSegmentWalk, FindsEOIAfterTheEntropyCodedData) {
  // An embedded thumbnail's EOI inside a skipped segment must not count as the picture's end.
  Bytes b{0xFF, 0xD8};
  Append(b, Segment(0xE1, Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
  Append(b, Segment(0xDA, Bytes{1, 2, 3}));
  // Inside picture data 0xFF 0x00 stands for a plain 0xFF byte, so the search for the end has to
  // pass over it.
  Append(b, Bytes{0x12, 0xFF, 0x00, 0x34});
  const size_t eoiAt = b.size();
  Append(b, Bytes{0xFF, 0xD9, 0xAA, 0xBB});
  for (bool plainStream : {false, true}) {
    SCOPED_TRACE(plainStream);
    TRef<TStream> s;
    // The same bytes are run through two stream classes, which must give equal results.
    if (plainStream) {
      s = MemStream(b);
    } else {
      TRef<TMemoryStream2> m = New<TMemoryStream2>();
      m->WriteBuffer(b);
      m->SetPosition(0);
      s = m;
    }
    IJPEGHeaderParser p = JPEGHeader(s.Get(), JPEGMarkers({0xD9}), soReference);
    ASSERT_TRUE(p->MoveNext());
    EXPECT_EQ(0xD9, p->GetCurrent()->GetMarkerNum());
    EXPECT_EQ(static_cast<int64_t>(eoiAt), p->GetCurrent()->GetOffset());
    // The end marker has no length field, so its size is just the marker.
    EXPECT_EQ(2, p->GetCurrent()->GetTotalSize());
    // The end marker stands at 2 + 8 + 7 + 4 = 21, so the stream is left at 23 and the two
    // trailing bytes stay unread.
    EXPECT_EQ(static_cast<int64_t>(eoiAt) + 2, s->GetPosition());
    EXPECT_FALSE(p->MoveNext());
    EXPECT_EQ(static_cast<int64_t>(eoiAt) + 2, GetJPEGDataSize(MemStream(b).Get()));
  }
}

TEST(JPEGSegmentWalk, DamagedSegmentsEndOrRaiseButNeverLoop) {
  // A length below 2 is taken as no data; the walk goes on to the next marker.
  Bytes tiny{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00};
  Append(tiny, Segment(0xED, Str("ok")));
  // Detach gives up the caller's hold on the stream, which goes with soOwned: the parser is now
  // responsible for freeing it.
  IJPEGHeaderParser p = JPEGHeader(MemStream(tiny).Detach(), JPEGMarkers({0xED}), soOwned);
  ASSERT_TRUE(p->MoveNext());
  EXPECT_EQ(Str("ok"), test::StreamBytes(p->GetCurrent()->GetData()));
  EXPECT_FALSE(p->MoveNext());

  // A declared length past the end keeps the bytes that are there.
  Bytes cut{0xFF, 0xD8, 0xFF, 0xED, 0xFF, 0xF0, 'a', 'b'};
  p = JPEGHeader(MemStream(cut).Get(), JPEGMarkers({0xED}), soReference);
  ASSERT_TRUE(p->MoveNext());
  EXPECT_EQ(Str("ab"), test::StreamBytes(p->GetCurrent()->GetData()));
  EXPECT_FALSE(p->MoveNext());

  // A length field cut short is a stream error for the caller.
  Bytes noLength{0xFF, 0xD8, 0xFF, 0xED, 0x01};
  // Only one of the two length bytes is there. Unlike data cut short, this leaves no size to work
  // with, so it raises.
  p = JPEGHeader(MemStream(noLength).Get(), JPEGMarkers({0xED}), soReference);
  EXPECT_THROW(p->MoveNext(), EStreamReadError);

  // Only fill bytes up to the end.
  p = JPEGHeader(MemStream(Bytes{0xFF, 0xD8, 0xFF, 0xFF}).Get(), JPEGMarkers({0xED}), soReference);
  EXPECT_FALSE(p->MoveNext());
}

TEST(JPEGSegmentWalk, HasJPEGHeaderKeepsThePosition) {
  struct Case {
    Bytes bytes;
    int64_t pos;
    bool expected;
  };
  // Two bytes are enough for a positive answer, and the position is kept for matches, mismatches
  // and an empty stream alike.
  const Case cases[] = {{{0xFF, 0xD8, 0xFF}, 0, true},
                        {{0, 0xFF, 0xD8}, 1, true},
                        {{0xFF, 0xD9}, 0, false},
                        {{0xFF}, 0, false},
                        {{}, 0, false}};
  for (const Case& c : cases) {
    TRef<TMemoryStream> s = MemStream(c.bytes);
    s->SetPosition(c.pos);
    EXPECT_EQ(c.expected, HasJPEGHeader(s.Get()));
    EXPECT_EQ(c.pos, s->GetPosition());
  }
}

TEST(JPEGSegmentWalk, DataSizeEndsAtEOI) {
  TRef<TMemoryStream> noEoi = MemStream(Bytes{1, 2, 3, 4, 5});
  noEoi->SetPosition(1);
  // Without an end marker the size is all that is left from the current position: 5 bytes less the
  // 1 already passed.
  EXPECT_EQ(4, GetJPEGDataSize(noEoi.Get()));
  EXPECT_EQ(1, noEoi->GetPosition());
  // No start marker is needed; the size runs up to and including the end marker, here 3 bytes.
  TRef<TMemoryStream> raw = MemStream(Bytes{1, 0xFF, 0xD9, 7});
  EXPECT_EQ(3, GetJPEGDataSize(raw.Get()));
  EXPECT_EQ(0, raw->GetPosition());
  // A pair that straddles two blocks of the search.
  Bytes straddle(65535, 0);
  Append(straddle, Bytes{0xFF, 0xD9, 0, 0});
  EXPECT_EQ(65537, GetJPEGDataSize(MemStream(straddle).Get()));
}

TEST(AdobeApp13, RecognisesBothHeaders) {
  struct Case {
    uint8_t marker;
    Bytes payload;
    bool expected;
    int32_t headerSize;
  };
  // The current header is 13 characters and a zero byte, 14 in all. The payload must still have at
  // least 20 bytes, which is why the version cut to 19 is refused.
  Bytes current = Str("Photoshop 3.0");
  current.push_back(0);
  Bytes current20 = current;
  current20.resize(20, 'x');
  Bytes current19 = current;
  current19.resize(19, 'x');
  // The older header has 19 characters and no zero byte; the extra letter brings the payload to
  // the required 20.
  Bytes old20 = Str("Adobe_Photoshop2.5:x");
  // At 21 bytes this is long enough, so it is refused for the missing zero byte alone.
  Bytes noZero = Str("Photoshop 3.0xxxxxxxx");
  const Case cases[] = {{0xED, current20, true, 14},
                        {0xED, current19, false, 0},
                        {0xED, old20, true, 19},
                        {0xEC, current20, false, 0},
                        {0xED, noZero, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.size());
    TRef<TMemoryStream> s = MemStream(test::JpegWith({Segment(c.marker, c.payload)}));
    IJPEGHeaderParser p = JPEGHeader(s.Get(), JPEGMarkers({c.marker}), soReference);
    ASSERT_TRUE(p->MoveNext());
    EXPECT_EQ(c.expected, p->GetCurrent()->IsAdobeApp13());
    EXPECT_EQ(c.headerSize, p->GetCurrent()->AdobeHeaderSize());
  }
}

TEST(AdobeApp13, EnumeratesResourceBlocks) {
  Bytes bigDecl = ResourceBlock(0x0405, "", Str("abcd"));
  // With an empty name the size field fills bytes 8 to 11, high byte first. Index 9 is its second
  // byte, so the field reads 0x007F0004, or 8323076, against four bytes of data.
  bigDecl[9] = 0x7F;  // size field 0x7F000004: far more than the segment holds
  Bytes negative = ResourceBlock(0x0406, "", Str(""));
  negative[8] = 0xFF;  // size field 0xFF000000: negative, counts as 0
  Bytes payload = App13Payload({ResourceBlock(0x0404, "", Str("odd")), ResourceBlock(0x03ED, "AB", Str("12")),
                                ResourceBlock(0x0400, "ABC", Str("xy"), "MeSa"), negative, bigDecl});
  TRef<TUserJPEGSegment> seg = New<TUserJPEGSegment>(0xED);
  seg->GetData()->WriteBuffer(payload);
  TAdobeApp13Enumerator e = seg->GetEnumerator();
  // Before the first MoveNext the position is already behind the 14-byte header.
  EXPECT_EQ(14, e.NextPos());

  struct Want {
    std::string signature;
    uint16_t type;
    std::string name;
    Bytes data;
    int64_t nextPos;  // an empty name takes 2 bytes, "AB" 4, "ABC" 4; odd data are padded
  };
  // Each sum is the start of the block, then signature, type, name, size field and data. A name
  // takes a length byte plus its characters, rounded up to even: "AB" needs 3 and takes 4. The
  // last block advances by the 4 bytes present, not by its declared size, and ends at 90.
  const Want wants[] = {{"8BIM", 0x0404, "", Str("odd"), 14 + 4 + 2 + 2 + 4 + 4},
                        {"8BIM", 0x03ED, "AB", Str("12"), 30 + 4 + 2 + 4 + 4 + 2},
                        {"MeSa", 0x0400, "ABC", Str("xy"), 46 + 4 + 2 + 4 + 4 + 2},
                        {"8BIM", 0x0406, "", Bytes{}, 62 + 12},
                        {"8BIM", 0x0405, "", Str("abcd"), 74 + 16}};
  for (const Want& w : wants) {
    SCOPED_TRACE(w.name);
    ASSERT_TRUE(e.MoveNext());
    const IAdobeBlock& b = e.Current();
    EXPECT_EQ(w.signature, b->GetSignature());
    EXPECT_EQ(w.type, b->GetTypeID());
    EXPECT_EQ(w.name, b->GetName());
    EXPECT_EQ(w.data, test::StreamBytes(b->GetData()));
    EXPECT_EQ(w.nextPos, e.NextPos());
  }
  EXPECT_FALSE(e.MoveNext());
  EXPECT_EQ(nullptr, e.Current());

  TRef<TUserJPEGSegment> other = New<TUserJPEGSegment>(0xE1);
  other->GetData()->WriteBuffer(payload);
  // The payload is the same, but the marker is not APP13. The position then starts at the largest
  // 32-bit value, so the first MoveNext already fails.
  TAdobeApp13Enumerator none = other->GetEnumerator();
  EXPECT_EQ(2147483647, none.NextPos());
  EXPECT_FALSE(none.MoveNext());
}

TEST(AdobeApp13, HasIPTCDataNeedsTypeSizeAndMarker) {
  struct Case {
    uint16_t type;
    Bytes data;
    bool expected;
  };
  // Five bytes are the least that can hold a data set header. Each later row breaks one condition:
  // length, marker byte, block type.
  const Case cases[] = {{0x0404, Bytes{0x1C, 2, 5, 0, 0}, true},
                        {0x0404, Bytes{0x1C, 2, 5, 0}, false},
                        {0x0404, Bytes{0x1D, 2, 5, 0, 0}, false},
                        {0x0405, Bytes{0x1C, 2, 5, 0, 0}, false}};
  for (const Case& c : cases) {
    TRef<TMemoryStream> s = MemStream(ResourceBlock(c.type, "", c.data));
    IAdobeBlock b = New<TAdobeBlock>(s.Get());
    // The check must look at the start of the data wherever the stream stands, and put the
    // position back.
    b->GetData()->SetPosition(3);
    EXPECT_EQ(c.expected, b->HasIPTCData());
    EXPECT_EQ(3, b->GetData()->GetPosition());
  }
}

// A source with fixed bytes for the block writers. Saving writes all of them, and loading does
// nothing, since only the saving side is needed here.
class TBytesSource : public IStreamPersist {
 public:
  explicit TBytesSource(Bytes b) : FBytes(std::move(b)) {}
  void LoadFromStream(TStream*) override {}
  void SaveToStream(TStream* stream) override { stream->WriteBuffer(FBytes); }

 private:
  Bytes FBytes;
};

TEST(AdobeBlockWriting, SignaturesAreCutToFourBytes) {
  struct Case {
    std::string in, out;
  };
  // Longer text is cut to four bytes. Shorter text gets one zero byte and then spaces, and an
  // embedded zero ends the text early. The explicit lengths are needed because a plain literal
  // would stop at its first zero.
  const Case cases[] = {{"8BIM", "8BIM"},
                        {"8BIMX", "8BIM"},
                        {"AB", std::string("AB\0 ", 4)},
                        {"ABC", std::string("ABC\0", 4)},
                        {"", std::string("\0   ", 4)},
                        {std::string("A\0BCD", 5), std::string("A\0  ", 4)}};
  for (const Case& c : cases) {
    IAdobeBlock b = CreateAdobeBlock();
    b->SetSignature(c.in);
    EXPECT_EQ(c.out, b->GetSignature());
  }
  TBytesSource src(Str("data"));
  IAdobeBlock made = CreateAdobeBlock(0x0404, "nm", &src);
  EXPECT_EQ("8BIM", made->GetSignature());
  EXPECT_EQ(0x0404, made->GetTypeID());
  EXPECT_EQ("nm", made->GetName());
  EXPECT_EQ(Str("data"), test::StreamBytes(made->GetData()));
  // Without a source the block is created with empty data.
  IAdobeBlock four = CreateAdobeBlock("AdBeX", 7, "", nullptr);
  EXPECT_EQ("AdBe", four->GetSignature());
  EXPECT_EQ(0, four->GetData()->GetSize());
}

TEST(AdobeBlockWriting, UnsupportedWritersReportAndChangeNothing) {
  test::TStdOutCapture out;
  TBytesSource src(Str("data"));
  IAdobeBlock block = CreateAdobeBlock(0x0404, "", &src);
  TRef<TMemoryStream> s = New<TMemoryStream>();
  block->SaveToStream(s.Get());
  EXPECT_EQ(0, s->GetSize());
  EXPECT_TRUE(out.Contains("Assertion: "));
  out.Clear();

  std::vector<IAdobeBlock> blocks{block, block};
  IJPEGSegment seg = CreateAdobeApp13Segment(blocks);
  EXPECT_EQ(0xED, seg->GetMarkerNum());
  EXPECT_EQ(Str("Photoshop 3.0"), test::StreamBytes(seg->GetData()));
  // One line is reported for each of the two blocks, and the segment holds only the header text.
  EXPECT_EQ(2u, out.Lines().size());
  out.Clear();

  test::TTempDir dir;
  const std::string file = dir.Path() + "/pic.jpg";
  const Bytes content = test::JpegWith({Segment(0xED, Str("keep"))});
  ASSERT_TRUE(WriteBytesToFile(test::Wide(file), content));
  RemoveJPEGSegments(test::Wide(file), JPEGMarkers({0xED}));
  TRef<TMemoryStream> ms = MemStream(content);
  RemoveJPEGSegments(ms.Get(), JPEGMarkers({0xED}));
  // The file form and the stream form each report once. Both contents are then compared byte for
  // byte to show that nothing was removed.
  EXPECT_EQ(2u, out.Lines().size());
  TBytes after;
  ASSERT_TRUE(ReadBytesFromFile(test::Wide(file), after));
  EXPECT_EQ(content, after);
  EXPECT_EQ(content, test::StreamBytes(ms.Get()));
}

TEST(JPEGSegmentWriting, WritesHeadersAndSegments) {
  TRef<TMemoryStream> out = New<TMemoryStream>();
  WriteJPEGFileHeaderToStream(out.Get());
  const Bytes data = Str("abc");
  WriteJPEGSegmentToStream(out.Get(), 0xE1, data, 3);
  TRef<TMemoryStream> src = MemStream(Str("wxyz"));
  // The position is moved near the end on purpose: size 0 must rewind and write all four bytes,
  // not just the last.
  src->SetPosition(3);
  WriteJPEGSegmentToStream(out.Get(), 0xE2, src.Get(), 0);  // size 0: the whole source
  // With a size given, writing starts at the current position, so 1 and 2 select "xy".
  src->SetPosition(1);
  WriteJPEGSegmentToStream(out.Get(), 0xE3, src.Get(), 2);
  TRef<TMemoryStream> empty = New<TMemoryStream>();
  WriteJPEGSegmentToStream(out.Get(), 0xE4, empty.Get(), 0);
  IJPEGSegment seg = New<TUserJPEGSegment>(0xED);
  seg->GetData()->WriteBuffer(Str("P"));
  WriteJPEGSegmentToStream(out.Get(), seg.Get());

  Bytes want{0xFF, 0xD8};
  Append(want, Segment(0xE1, Str("abc")));
  Append(want, Segment(0xE2, Str("wxyz")));
  Append(want, Segment(0xE3, Str("xy")));
  // An empty segment still has a length of 2, because the length field counts itself.
  Append(want, Bytes{0xFF, 0xE4, 0x00, 0x02});
  Append(want, Segment(0xED, Str("P")));
  EXPECT_EQ(want, test::StreamBytes(out.Get()));

  // A payload the length field cannot describe is refused before anything is written.
  const Bytes big(65534, 0);
  const int64_t before = out->GetSize();
  EXPECT_THROW(WriteJPEGSegmentToStream(out.Get(), 0xE1, big, 65534), EStreamWriteError);
  // Asking for 4 bytes out of 3 is refused too, before the marker is written.
  EXPECT_THROW(WriteJPEGSegmentToStream(out.Get(), 0xE1, data, 4), EStreamWriteError);
  EXPECT_EQ(before, out->GetSize());
  // The largest allowed payload adds 65533 data bytes and 4 bytes of marker and length.
  WriteJPEGSegmentToStream(out.Get(), 0xE1, big, 65533);
  EXPECT_EQ(before + 65537, out->GetSize());
}

}  // namespace
}  // namespace orv
