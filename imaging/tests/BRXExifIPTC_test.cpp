/*
 * Checks how IPTC data sets are read from JPEG files and raw streams, turned into typed values and
 * edited in their sections. Most tests build data sets as bytes, wrap them in a Photoshop resource
 * block inside an APP13 segment and load that through Loaded; the stream tests pass the bare data
 * sets to LoadFromStream or AddFromStream. The two routes treat bad data differently: loading from
 * a JPEG swallows the error and ends empty, while AddFromStream raises and keeps the tags read so
 * far. The section tests run as one sequence of edits, so each expected ID list depends on the
 * steps before it.
 */
#include "imaging/BRXExifIPTC.h"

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
using test::DataSet;
using test::MemStream;
using test::ResourceBlock;
using test::Segment;
using test::Str;

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes b;
  for (const Bytes& p : parts) Append(b, p);
  return b;
}

// A JPEG whose APP13 segment carries the given IPTC stream in a 0x0404 block.
Bytes JpegWithIptc(const Bytes& iptc) {
  return test::JpegWith({Segment(0xED, App13Payload({ResourceBlock(0x0404, "", iptc)}))});
}

// The memory stream is a temporary that lasts only until the load call returns, so the result must
// not need the stream afterwards.
TRef<TIPTCData> Loaded(const Bytes& jpeg) {
  TRef<TIPTCData> data = New<TIPTCData>();
  data->LoadFromJPEG(MemStream(jpeg).Get());
  return data;
}

std::vector<std::u16string> Lines(TStrings* list) {
  std::vector<std::u16string> lines;
  for (int32_t i = 0; i < list->GetCount(); ++i) lines.push_back(list->GetString(i));
  return lines;
}

// The keywords are mixed with other data sets to show that gathering them goes by ID, not by
// neighbourhood. Keywords returns the text with its blanks and tab, while GetIPTCMultiString gives
// the first entry trimmed.
TEST(IPTCReading, RepeatableDataSetsKeepFileOrder) {
  Bytes iptc = Concat({DataSet(2, 25, "  first keyword\t "), DataSet(2, 5, "Title"), DataSet(2, 25, "second"),
                       DataSet(2, 80, "Ann"), DataSet(2, 25, "third"), DataSet(2, 80, "Bob"),
                       DataSet(2, 85, "Editor")});
  TRef<TIPTCData> data = Loaded(JpegWithIptc(iptc));
  TStringDynArray keywords = data->Keywords();
  ASSERT_EQ(3u, keywords.size());
  EXPECT_EQ(u"  first keyword\t ", keywords[0]);
  EXPECT_EQ(u"second", keywords[1]);
  EXPECT_EQ(u"third", keywords[2]);
  EXPECT_EQ(u"first keyword", GetIPTCMultiString(keywords));
  EXPECT_EQ(u"", GetIPTCMultiString({}));
  EXPECT_EQ(u"Title", data->ObjectName());

  TRef<TStrings> list = New<TStrings>();
  // The old entry must go: the count after GetKeywords is 3, not 4. The content location call
  // below empties the list even though it finds no values.
  list->Add(u"stale");
  data->GetKeywords(list.Get());
  EXPECT_EQ(3, list->GetCount());
  data->GetBylineValues(list.Get());
  // Names and titles are paired by position. There are two bylines but one title, so the second
  // name gets an empty value.
  EXPECT_EQ((std::vector<std::u16string>{u"Ann=Editor", u"Bob="}), Lines(list.Get()));
  data->GetContentLocationValues(list.Get());
  EXPECT_EQ(0, list->GetCount());
}

TEST(IPTCReading, FindsTheFirstBlockHoldingIPTCData) {
  // Each decoy fails one condition: this block has the right type but no marker byte in front, the
  // next has proper data under type 0x0405. The last block is valid but comes after the first
  // match, so it must be ignored.
  Bytes notIptc = ResourceBlock(0x0404, "", Str("plain text, no marker"));
  Bytes other = ResourceBlock(0x0405, "", DataSet(2, 5, "wrong type"));
  Bytes good = ResourceBlock(0x0404, "name", DataSet(2, 5, "right"));
  Bytes later = ResourceBlock(0x0404, "", DataSet(2, 5, "later"));
  Bytes jpeg = test::JpegWith({Segment(0xED, Str("not a resource segment at all")),
                               Segment(0xED, App13Payload({notIptc, other, good, later}))});
  EXPECT_EQ(u"right", Loaded(jpeg)->ObjectName());
}

TEST(IPTCReading, FailuresLeaveTheDataEmptyWithoutRaising) {
  TRef<TIPTCData> data = Loaded(JpegWithIptc(DataSet(2, 5, "before")));
  ASSERT_FALSE(data->GetEmpty());
  Bytes recordZero = Concat({DataSet(0, 5, "x"), DataSet(2, 5, "y")});
  // The valid title comes before the bad record number, so this case shows that a failed JPEG load
  // also drops what it had already read.
  Bytes badAfterGood = Concat({DataSet(2, 5, "good"), DataSet(10, 5, "x")});
  const Bytes cases[] = {Str("no JPEG at all"), JpegWithIptc(recordZero), JpegWithIptc(badAfterGood),
                         test::JpegWith({Segment(0xE1, Str("Exif"))}), Bytes{}};
  for (const Bytes& c : cases) {
    // Data is loaded again before each case, so that an empty result proves the failing load
    // cleared it and not an earlier one.
    data->LoadFromJPEG(MemStream(JpegWithIptc(DataSet(2, 5, "before"))).Get());
    ASSERT_FALSE(data->GetEmpty());
    EXPECT_NO_THROW(data->LoadFromJPEG(MemStream(c).Get()));
    EXPECT_TRUE(data->GetEmpty());
  }
  test::TTempDir dir;
  data->LoadFromJPEG(MemStream(JpegWithIptc(DataSet(2, 5, "before"))).Get());
  EXPECT_NO_THROW(data->LoadFromJPEG(test::Wide(dir.File("missing.jpg"))));
  EXPECT_TRUE(data->GetEmpty());
  const std::string file = dir.File("pic.jpg");
  ASSERT_TRUE(WriteBytesToFile(test::Wide(file), JpegWithIptc(DataSet(2, 90, "Lyon"))));
  data->LoadFromJPEG(test::Wide(file));
  EXPECT_EQ(u"Lyon", data->City());
}

TEST(IPTCStream, InvalidDataSetsRaiseAndKeepWhatWasRead) {
  struct Case {
    Bytes bytes;
    std::string message;
  };
  // After the marker byte come record, data set and a two-byte size field. With the top bit set,
  // the low bits tell how many length bytes follow: 0x8003 announces three and 0x8000 none, and
  // both are refused.
  const Case cases[] = {
      {Concat({DataSet(2, 5, "kept"), Bytes{0x1C, 0, 5, 0, 1, 'x'}}), "Invalid IPTC record number (0)"},
      {Concat({DataSet(2, 5, "kept"), Bytes{0x1C, 10, 5, 0, 1, 'x'}}), "Invalid IPTC record number (10)"},
      {Concat({DataSet(2, 5, "kept"), Bytes{0x1C, 2, 5, 0x80, 0x03, 0, 0, 1, 'x'}}),
       "Invalid IPTC tag size field (3)"},
      {Concat({DataSet(2, 5, "kept"), Bytes{0x1C, 2, 5, 0x80, 0x00, 'x'}}),
       "Invalid IPTC tag size field (0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TRef<TIPTCData> data = New<TIPTCData>();
    try {
      data->AddFromStream(MemStream(c.bytes).Get());
      FAIL() << "no exception";
    } catch (const EInvalidIPTCData& e) {
      EXPECT_EQ(c.message, e.what());
    }
    EXPECT_EQ(u"kept", data->ObjectName());
    // The refused data set must leave no half-made tag behind, so only the title is counted.
    EXPECT_EQ(1, data->GetSection(2)->GetTagCount());
  }
}

TEST(IPTCStream, ExtendedLengthsAndShortData) {
  struct Case {
    Bytes head;  // size field and extended length
    size_t dataBytes;
    int32_t expected;
  };
  // A size field below 0x8000 is the length itself. Otherwise it gives the width of the length
  // that follows: 0x8002 then 0x0005 means two length bytes holding 5. The row with 0xFFFFFFF0
  // would be negative as a signed 32-bit number, and still has to yield the seven bytes present.
  const Case cases[] = {
      {{0x00, 0x03}, 3, 3},
      {{0x80, 0x01, 0x04}, 4, 4},
      {{0x80, 0x02, 0x00, 0x05}, 5, 5},
      {{0x80, 0x04, 0x00, 0x00, 0x00, 0x06}, 6, 6},
      // A declared length far past the end gets the bytes that are there.
      {{0x80, 0x04, 0xFF, 0xFF, 0xFF, 0xF0}, 7, 7},
      {{0x7F, 0xFF}, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Bytes b{0x1C, 2, 120};
    Append(b, c.head);
    Append(b, Bytes(c.dataBytes, 'a'));
    TRef<TIPTCData> data = New<TIPTCData>();
    data->LoadFromStream(MemStream(b).Get());
    TIPTCTag* tag = nullptr;
    ASSERT_TRUE(data->GetSection(2)->Find(120, tag));
    EXPECT_EQ(c.expected, tag->DataSize());
    EXPECT_EQ(std::u16string(static_cast<size_t>(c.expected), u'a'), data->CaptionOrAbstract());
  }
}

TEST(IPTCStream, StopsAtTheFirstByteThatIsNoMarker) {
  TRef<TMemoryStream> s = MemStream(Concat({DataSet(2, 5, "a"), Str("garbage"), DataSet(2, 90, "b")}));
  TRef<TIPTCData> data = New<TIPTCData>();
  data->LoadFromStream(s.Get());
  EXPECT_EQ(u"a", data->ObjectName());
  EXPECT_EQ(u"", data->City());
  // The first data set takes 5 header bytes and 1 data byte. Position 6 means the byte that was no
  // marker is left unread for the caller.
  EXPECT_EQ(6, s->GetPosition());
}

TEST(IPTCStream, EscapeSequenceDeclaresUTF8) {
  Bytes utf8 = Str("Z\xC3\xBCrich");
  struct Case {
    bool escape;
    bool assume;
    bool expected;
  };
  // Either the escape data set or the caller's setting is enough to turn the flag on; with
  // neither, loaded data end with it off.
  const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
  for (const Case& c : cases) {
    Bytes iptc = DataSet(2, 90, utf8);
    // The three bytes are the ISO 2022 escape that selects UTF-8. The data set is placed after the
    // city, so it has to be recognised without coming first.
    if (c.escape) Append(iptc, DataSet(1, 90, Bytes{0x1B, '%', 'G'}));
    TRef<TIPTCData> data = New<TIPTCData>();
    data->SetAlwaysAssumeUTF8Encoding(c.assume);
    data->LoadFromJPEG(MemStream(JpegWithIptc(iptc)).Get());
    EXPECT_EQ(c.expected, data->UTF8Encoded());
    // The default 8-bit code page of this system reads UTF-8 too.
    EXPECT_EQ(u"Z\u00FCrich", data->City());
  }
  // Nothing read: the flag stays what it was.
  TRef<TIPTCData> data = New<TIPTCData>();
  data->LoadFromStream(MemStream(Str("none")).Get());
  // A new object reports true here, because the text does not begin with a marker byte and so no
  // data set is read.
  EXPECT_TRUE(data->UTF8Encoded());
  EXPECT_TRUE(data->GetEmpty());
}

TEST(IPTCValues, DatesAsDayCounts) {
  struct Case {
    std::string text;
    double expected;
  };
  // Day 0 is 30 December 1899, so 1 March 1900 is 2 for 1 January plus 59 days, 61. Invalid dates
  // give 0 as well, which makes 18991230 indistinguishable from a missing date. 21000229 fails
  // because a century year is a leap year only when divisible by 400.
  const Case cases[] = {{"20240229", 45351},  {"20230229", 0},     {"18991230", 0}, {"18991231", 1},
                        {"19000301", 61},     {"20000229", 36585}, {"21000229", 0}, {"20231301", 0},
                        {"20230100", 0},      {"2024022", 0},      {"2024a229", 0}, {"00000101", 0},
                        {"99991231", 2958465}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TRef<TIPTCData> data = Loaded(JpegWithIptc(Concat({DataSet(2, 55, c.text), DataSet(1, 70, c.text)})));
    EXPECT_EQ(c.expected, data->DateCreated());
    EXPECT_EQ(c.expected, data->DateSent());
    // The generic look-up by record and data set must agree with the named property.
    EXPECT_EQ(c.expected, data->GetDate(TIPTCData::DateIndex(2, 55)));
  }
  TRef<TIPTCData> empty = New<TIPTCData>();
  EXPECT_EQ(0, empty->ReleaseDate());
  // Record 12 lies outside the sections 1 to 9 and has to give 0 rather than fail.
  EXPECT_EQ(0, empty->GetDate(TIPTCData::DateIndex(12, 55)));
}

TEST(IPTCValues, EnumerationsFromSingleBytes) {
  struct Case {
    std::string urgency;
    TIPTCPriority priority;
  };
  // The value must be exactly one digit: "11" consists of digits and still counts as missing. 0
  // and 9 have values of their own instead of being treated as errors.
  const Case priorities[] = {{"1", ipHighest},     {"5", ipNormal},   {"8", ipLowest},
                             {"9", ipUserDefined}, {"0", ipReserved}, {"x", ipTagMissing},
                             {"11", ipTagMissing}};
  for (const Case& c : priorities) {
    TRef<TIPTCData> data =
        Loaded(JpegWithIptc(Concat({DataSet(2, 10, c.urgency), DataSet(1, 60, c.urgency)})));
    EXPECT_EQ(c.priority, data->Urgency());
    EXPECT_EQ(c.priority, data->EnvelopePriority());
  }
  struct ActionCase {
    std::string text;
    TIPTCActionAdvised expected;
  };
  // One or two digits are accepted, so "01" and "4" both work while "100" does not. 99 has no
  // named constant here and is passed through as its number.
  const ActionCase actions[] = {{"01", iaObjectKill}, {"4", iaObjectReference},
                                {"0", iaTagMissing},  {"100", iaTagMissing},
                                {"ab", iaTagMissing}, {"99", TIPTCActionAdvised(99)}};
  for (const ActionCase& c : actions)
    EXPECT_EQ(c.expected, Loaded(JpegWithIptc(DataSet(2, 42, c.text)))->ActionAdvised()) << c.text;
  struct OrientationCase {
    std::string text;
    TIPTCImageOrientation expected;
  };
  // Letters match in either case, but the text must be a single letter.
  const OrientationCase orientations[] = {
      {"p", ioPortrait}, {"L", ioLandscape}, {"s", ioSquare}, {"LP", ioTagMissing}};
  for (const OrientationCase& c : orientations)
    EXPECT_EQ(c.expected, Loaded(JpegWithIptc(DataSet(2, 131, c.text)))->ImageOrientation()) << c.text;
  EXPECT_EQ(ioTagMissing, New<TIPTCData>()->ImageOrientation());
}

TEST(IPTCValues, BinaryNumberDataSets) {
  // Numbers are stored high byte first: 0x01 0x02 is 1 * 256 + 2 = 258. Four bytes are read as
  // signed, so 0xFFFFFFFE becomes -2, while the single byte 200 stays positive.
  Bytes iptc = Concat({DataSet(1, 0, Bytes{0x01, 0x02}), DataSet(1, 20, Bytes{0xFF, 0xFF, 0xFF, 0xFE}),
                       DataSet(1, 22, Bytes{200}), DataSet(2, 0, Bytes{0, 4}), DataSet(1, 122, Str("abc")),
                       DataSet(2, 12, Bytes{'4', '2'})});
  TRef<TIPTCData> data = Loaded(JpegWithIptc(iptc));
  TIPTCSection* envelope = data->GetSection(1);
  EXPECT_EQ(u"258", envelope->GetTag(0)->GetAsString());
  EXPECT_EQ(u"-2", envelope->GetTag(1)->GetAsString());
  EXPECT_EQ(u"200", envelope->GetTag(2)->GetAsString());
  EXPECT_EQ(u"abc", envelope->GetTag(3)->GetAsString());  // three bytes: text
  EXPECT_EQ(TStringDynArray{u"4"}, data->GetApplicationStrings(0));
  // Two bytes alone do not make a number. Read as binary, '4' '2' would be 0x3432 = 13362, so the
  // data set decides how its bytes are read.
  EXPECT_EQ(TStringDynArray{u"42"}, data->SubjectRefs());
  const uint8_t bytes[] = {0x00, 0xAB, 0x1F};
  EXPECT_EQ(u"00AB1F", BinToHexStr(bytes, 3));
}

std::vector<int> Ids(TIPTCSection* s) {
  std::vector<int> ids;
  TEnumerator1 e = s->GetEnumerator();
  while (e.MoveNext()) ids.push_back(e.GetCurrent()->ID());
  return ids;
}

TEST(IPTCSections, EditingKeepsOrderAndFlags) {
  TRef<TIPTCData> data = New<TIPTCData>();
  data->LoadFromStream(
      MemStream(Concat({DataSet(2, 5, "a"), DataSet(2, 25, "k"), DataSet(2, 90, "c")})).Get());
  TIPTCSection* s = data->GetSection(2);
  EXPECT_TRUE(s->Sorted());
  EXPECT_FALSE(data->GetModified());

  // From 5, 25, 90 the first call puts 20 between 5 and 25, and the second puts a new empty 25 in
  // front of the loaded one.
  s->Add(20);
  s->Add(25);
  s->Add(0);
  EXPECT_EQ((std::vector<int>{5, 20, 25, 25, 90, 0}), Ids(s));
  EXPECT_FALSE(s->Sorted());  // 0 at the end breaks the order
  EXPECT_TRUE(data->GetModified());
  EXPECT_EQ(3, s->GetTag(3)->GetIndex());

  s->Sort();
  EXPECT_EQ((std::vector<int>{0, 5, 20, 25, 25, 90}), Ids(s));
  EXPECT_TRUE(s->Sorted());
  // Add puts a new tag before the tags with an equal ID; sorting keeps that order.
  EXPECT_EQ(u"", s->GetStringValue(25));
  EXPECT_EQ(u"k", s->GetTag(4)->ReadString());

  // An append that breaks the order makes the section unsorted, so look-ups still find every tag.
  s->Append(7)->UpdateData(1, reinterpret_cast<const uint8_t*>("z"));
  // Had the section still counted as sorted, a search for 7 could stop at 20 and miss the tag at
  // the end.
  EXPECT_FALSE(s->Sorted());
  EXPECT_EQ(u"z", s->GetStringValue(7));

  TIPTCTagIDs ids;
  ids.set(25);
  ids.set(0);
  // The result is an index, not a count: three tags go (0 and both 25s), and the first of them
  // stood at 0. When nothing matches, as in the call for 99, the result is -1.
  EXPECT_EQ(0, s->Remove(ids));
  EXPECT_EQ((std::vector<int>{5, 20, 90, 7}), Ids(s));
  EXPECT_EQ(-1, s->Remove(99));
  s->Move(3, 0);
  EXPECT_EQ((std::vector<int>{7, 5, 20, 90}), Ids(s));

  // A tag 90 already exists at index 3, so it is updated in place and no second one is added.
  TIPTCTag* tag = s->AddOrUpdate(90, 3, reinterpret_cast<const uint8_t*>("new"));
  EXPECT_EQ(u"new", data->City());
  EXPECT_EQ(3, tag->GetIndex());
  // The second argument is the least data size wanted: "new" has 3 bytes, so 3 passes and 4 does
  // not.
  EXPECT_TRUE(s->TagExists(90, 3));
  EXPECT_FALSE(s->TagExists(90, 4));
  EXPECT_FALSE(s->TagExists(91));

  test::TStdOutCapture out;
  // The section has four tags, so position 9 is out of range; the call reports it and returns nil.
  EXPECT_EQ(nullptr, s->Insert(9, 1));
  EXPECT_TRUE(out.Contains("Assertion: "));

  s->Delete(0);
  s->Delete(0);
  s->Delete(0);
  EXPECT_TRUE(s->Sorted());  // one tag left
  s->Clear();
  EXPECT_EQ(0, s->GetTagCount());
  EXPECT_TRUE(data->GetEmpty());
}

TEST(IPTCSections, SortedSectionsStopSearchingAtLargerIDs) {
  TRef<TIPTCData> data = New<TIPTCData>();
  // The larger ID comes first on purpose. A search that stopped at 90 would never reach 5, so
  // stopping early is allowed only while the section is sorted.
  data->LoadFromStream(MemStream(Concat({DataSet(2, 90, "late"), DataSet(2, 5, "early")})).Get());
  TIPTCSection* s = data->GetSection(2);
  EXPECT_FALSE(s->Sorted());
  EXPECT_EQ(u"early", s->GetStringValue(5));
  TIPTCTag* tag = nullptr;
  EXPECT_TRUE(s->Find(5, tag));
  EXPECT_EQ(1, tag->GetIndex());
  s->Sort();
  EXPECT_EQ(u"early", s->GetStringValue(5));
  EXPECT_EQ(u"late", s->GetStringValue(90));
}

TEST(IPTCSections, EnumeratorsAndSegments) {
  TRef<TIPTCData> data = New<TIPTCData>();
  std::vector<int> ids;
  TEnumerator2 e = data->GetEnumerator();
  while (e.MoveNext()) ids.push_back(e.GetCurrent()->ID());
  // All nine sections are visited even though no data were loaded.
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}), ids);

  test::TStdOutCapture out;
  EXPECT_EQ(nullptr, data->GetSection(0));
  IJPEGSegment seg = data->CreateIPTCSegment();
  EXPECT_EQ(0xED, seg->GetMarkerNum());
  EXPECT_EQ(Str("Photoshop 3.0"), test::StreamBytes(seg->GetData()));
}

}  // namespace
}  // namespace orv
