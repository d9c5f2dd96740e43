/*
 * Tests the resource container from both ends: TQxResWriter builds one in a stream, and
 * TQxResSource opens it and serves its resources, from which TResIconGroup picks icon images. A
 * container is a six-byte magic, blocks of a 32-bit length and data, a directory in INI form that
 * maps names to block offsets, and the directory's length in the last four bytes. The helpers
 * write real containers or assemble broken ones by hand, so each test can compare exact bytes and
 * offsets. Later tests go from an icon location in text to the group it names, and then feed
 * damaged containers to the whole reading path. Reference counts are checked throughout, since
 * streams and sources are either shared or handed over by a flag.
 */
#include "storage/qxResUtils.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxFileUtils.h"
#include "foundation/qxUTF8.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Text;
using test::Utf8;
using test::Wide;

TBytes Bytes(std::string_view s) {
  return TBytes(s.begin(), s.end());
}
// Appends the lowest byte first and drops whatever does not fit: 1234 (0x04D2) in four bytes
// becomes D2 04 00 00.
void PutLE(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}
// Takes 64 bits so that tests can pass sizes and negative lengths alike; the low 32 bits are kept,
// so -1 becomes four FF bytes.
std::string LE32(int64_t value) {
  std::string out;
  PutLE(out, uint64_t(value), 4);
  return out;
}
// Goes from the highest byte down to the lowest, shifting as it goes. Reading past the end of s
// throws from at() rather than returning rubbish.
int32_t ReadLE32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s.at(at + size_t(i)));
  return int32_t(v);
}

// Six bytes long, which is why the first block of a container has offset 6 in the tests below.
const std::string Magic = "QXRES0";
const std::string BOM = "\xEF\xBB\xBF";
const std::string PngHead = "\x89PNG\r\n\x1A\n";

// One entry of an icon group.
struct TEntry {
  // A width or height of 0 stands for 256, since one byte ends at 255.
  uint8_t Width;
  uint8_t Height;
  uint16_t BitCount;
  uint16_t Id;
  // Comes last with a default so that most initialisers can leave it out.
  uint16_t Planes = 1;
};

// Builds a header of 6 bytes (zero, type, count) and 14 bytes for each entry, so one entry makes
// 20 bytes and two make 34. The count is at offset 4, where some tests overwrite it.
std::string GroupData(const std::vector<TEntry>& entries, uint16_t type = 1) {
  std::string out;
  PutLE(out, 0, 2);
  PutLE(out, type, 2);
  PutLE(out, entries.size(), 2);
  for (const TEntry& e : entries) {
    out += char(e.Width);
    out += char(e.Height);
    out += char(0);  // colours
    out += char(0);  // reserved
    PutLE(out, e.Planes, 2);
    PutLE(out, e.BitCount, 2);
    // The size of the image in bytes, here a fixed number unrelated to the image data; one test
    // reads it back as BytesInRes.
    PutLE(out, 1234, 4);
    PutLE(out, e.Id, 2);
  }
  return out;
}

// A memory source that the tests fill with text.
class TTableSource : public TMemoryResSource {
 public:
  void Put(const TResType& type, const std::u16string& name, const std::string& data) {
    TMemoryResSource::Put(type, name, Bytes(data));
  }
};

// The bytes of the stream from position 0.
std::string Contents(TStream* stream) {
  // The stream must not be null. Its position is left at the end, so a caller that reads on has to
  // set it again.
  std::string out(size_t(stream->GetSize()), '\0');
  stream->SetPosition(0);
  stream->ReadBuffer(ByteSpan(out));
  return out;
}

// The container that a writer makes of the given resources of source.
std::string WriteContainer(TResSource* source,
                           const std::vector<std::pair<TResType, std::u16string>>& items) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  // With false the writer holds a reference of its own and the caller keeps his.
  TRef<TQxResWriter> writer = New<TQxResWriter>(stream.Get(), false);
  for (const auto& [type, name] : items) EXPECT_TRUE(writer->Add(source, type, name, u"")) << Utf8(name);
  // The directory and its length are written here, so the bytes may be collected only afterwards.
  EXPECT_TRUE(writer->Finish());
  return Contents(stream.Get());
}

// A container source over the bytes, or nil when Open refuses them.
TRef<TQxResSource> OpenBytes(const std::string& bytes) {
  TRef<TQxResSource> source = New<TQxResSource>();
  // Detach gives up the only reference to the new stream and true hands it to Open, which releases
  // it even when it refuses the bytes.
  if (!source->Open(New<TMemStream>(Bytes(bytes)).Detach(), true)) return nullptr;
  return source;
}

// A container put together by hand: the magic, the body, a directory and its length (or another
// length when one is given).
std::string Frame(const std::string& body, const std::string& directory,
                  std::optional<int64_t> dirLength = std::nullopt) {
  // A length that differs from the real size moves the place where a reader looks for the start of
  // the directory; it does not change the bytes before it.
  return Magic + body + directory + LE32(dirLength.value_or(int64_t(directory.size())));
}

std::vector<std::string> SectionKeys(TIniFile* dir, std::u16string_view section) {
  std::vector<std::string> keys;
  // A section that does not exist gives null, and the loop condition turns that into an empty
  // result.
  TIniSection* s = dir->FindSection(section);
  for (int32_t i = 0; s && i < s->Count(); ++i) {
    const TByteString& id = s->GetItem(i)->Id();
    // Items without an id are skipped, so just real keys are compared.
    if (!id.IsEmpty()) keys.emplace_back(id.Bytes().begin(), id.Bytes().end());
  }
  return keys;
}

std::vector<std::u16string> Names(TResSource* source, const TResType& type) {
  std::vector<std::u16string> names;
  // A closed source gives no list at all, which ends up as an empty vector just like a list
  // without names.
  TRef<TResList> list = source->GetResList(type, 0);
  for (int32_t i = 0; list && i < list->Count(); ++i) names.push_back(list->GetItem(i));
  return names;
}

// The "folder" group with its two images, as a table source.
TRef<TTableSource> FolderSource() {
  TRef<TTableSource> source = New<TTableSource>();
  // The last number of each entry is the image's id, and its decimal text is the name of the icon
  // resource: the 32x32 entry leads to "1", the 16x16 entry to "2". One image starts with the PNG
  // signature and the other does not, so both kinds are covered.
  source->Put(RESTYPE_ICONGROUP, u"folder", GroupData({{32, 32, 32, 1}, {16, 16, 32, 2}}));
  source->Put(RESTYPE_ICON, u"1", PngHead + "thirty-two");
  source->Put(RESTYPE_ICON, u"2", "sixteen");
  return source;
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(ResWriter, BlocksFollowTheMagicInOrderAndTheDirectoryEndsTheFile) {
  TRef<TTableSource> source = FolderSource();
  const std::string file = WriteContainer(source.Get(), {{RESTYPE_ICONGROUP, u"folder"}});

  ASSERT_GT(file.size(), 10u);
  EXPECT_EQ(file.substr(0, 6), Magic);
  // A reader starts at the end: the last four bytes give the length of the directory, and from
  // that follows where it starts.
  const int32_t dirLength = ReadLE32(file, file.size() - 4);
  ASSERT_GT(dirLength, 0);
  const size_t dirStart = file.size() - 4 - size_t(dirLength);
  const std::string dirText = file.substr(dirStart, size_t(dirLength));
  EXPECT_EQ(dirText.substr(0, 3), BOM);
  EXPECT_NE(dirText.find("\r\n"), std::string::npos);

  TRef<TIniFile> dir = New<TIniFile>();
  ASSERT_TRUE(dir->LoadFromStream(New<TMemStream>(Bytes(dirText)).Get()));
  EXPECT_EQ(SectionKeys(dir.Get(), u"icogrp"), std::vector<std::string>{"folder"});
  // Just the group was added by name; the writer followed its entries and stored both images as
  // well.
  EXPECT_EQ(SectionKeys(dir.Get(), u"icon"), (std::vector<std::string>{"_1", "_2"}));

  // Every line gives the offset of its block's length field; the blocks follow each other from
  // offset 6 in the order they were added, and the directory follows the last one.
  struct TBlock {
    std::u16string Section;
    std::u16string Key;
    std::string Data;
  };
  const std::vector<TBlock> blocks = {
      {u"icogrp", u"folder", GroupData({{32, 32, 32, 1}, {16, 16, 32, 2}})},
      {u"icon", u"_1", PngHead + "thirty-two"},
      {u"icon", u"_2", "sixteen"},
  };
  // Traced through: the group is at 6 with 34 bytes of data, so "_1" is at 6 + 4 + 34 = 44. Its 18
  // bytes put "_2" at 66, and the 7 bytes of that put the directory at 77.
  size_t expected = 6;
  for (const TBlock& b : blocks) {
    SCOPED_TRACE(Utf8(b.Key));
    const std::u16string text = dir->ReadString(b.Section, b.Key, u"");
    const int32_t offset = dir->ReadInteger(b.Section, b.Key, -1);
    // Comparing the text as well catches other spellings of the same number, such as leading
    // zeros.
    EXPECT_EQ(text, IntToStr(offset));  // plain decimal
    ASSERT_EQ(size_t(offset), expected);
    EXPECT_EQ(ReadLE32(file, expected), int32_t(b.Data.size()));
    EXPECT_EQ(file.substr(expected + 4, b.Data.size()), b.Data);
    expected += 4 + b.Data.size();
  }
  EXPECT_EQ(expected, dirStart);
}

TEST(ResWriter, NamesStartingWithDigitOrUnderscoreGetOneMoreUnderscore) {
  const TResType custom{rbt_Custom, u"data"};
  struct TCase {
    std::u16string Name;
    std::string Key;
  };
  // The extra underscore can be undone: a reader removes one from a key that starts with it.
  // Without the second one, "_x" would come back as "x". Just the first character matters, so "x_"
  // and "A3" stay as they are.
  const std::vector<TCase> cases = {
      {u"3", "_3"}, {u"_x", "__x"}, {u"x_", "x_"}, {u"A3", "A3"}, {u"__", "___"}, {u"7up", "_7up"},
  };
  TRef<TTableSource> source = New<TTableSource>();
  std::vector<std::pair<TResType, std::u16string>> items;
  std::vector<std::string> keys;
  std::vector<std::u16string> names;
  for (const TCase& c : cases) {
    source->Put(custom, c.Name, "data of " + Utf8(c.Name));
    items.push_back({custom, c.Name});
    keys.push_back(c.Key);
    names.push_back(c.Name);
  }
  TRef<TQxResSource> container = OpenBytes(WriteContainer(source.Get(), items));
  ASSERT_TRUE(container);
  EXPECT_EQ(SectionKeys(container->Directory(), u"data"), keys);
  // The names come back without the added underscore and in the order in which they were stored.
  EXPECT_EQ(Names(container.Get(), custom), names);
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf8(c.Name));
    EXPECT_EQ(Text(container->GetResData(custom, c.Name)), "data of " + Utf8(c.Name));
  }
}

TEST(ResWriter, StoresUnderTheNewNameWhenOneIsGiven) {
  TRef<TTableSource> source = FolderSource();
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  {
    // No call to Finish here; the end of the block releases the last reference to the writer, and
    // the stream is read only after that.
    TRef<TQxResWriter> writer = New<TQxResWriter>(stream.Get(), false);
    EXPECT_TRUE(writer->Add(source.Get(), RESTYPE_ICON, u"2", u"small"));
  }  // releasing the writer finishes the file
  TRef<TQxResSource> container = OpenBytes(Contents(stream.Get()));
  ASSERT_TRUE(container);
  EXPECT_EQ(Names(container.Get(), RESTYPE_ICON), std::vector<std::u16string>{u"small"});
  EXPECT_EQ(Text(container->GetResData(RESTYPE_ICON, u"SMALL")), "sixteen");  // keys ignore case
}

TEST(ResWriter, RefusesWhatItCannotStore) {
  TRef<TTableSource> source = FolderSource();
  source->Put(RESTYPE_ICON, u"empty", "");
  // The middle entry refers to an image 9 that the source does not have, so there is one good
  // image before the gap and one after it.
  source->Put(RESTYPE_ICONGROUP, u"gap", GroupData({{48, 48, 32, 1}, {32, 32, 32, 9}, {16, 16, 32, 2}}));
  source->Put(RESTYPE_ICONGROUP, u"none", GroupData({}));
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  TRef<TQxResWriter> writer = New<TQxResWriter>(stream.Get(), false);

  EXPECT_FALSE(writer->Add(nullptr, RESTYPE_ICON, u"1", u""));
  EXPECT_FALSE(writer->Add(source.Get(), RESTYPE_ICON, u"missing", u""));
  // A resource without data is refused just like a missing one.
  EXPECT_FALSE(writer->Add(source.Get(), RESTYPE_ICON, u"empty", u""));
  // Image 9 is missing: the group is stored, image 1 before it too, image 2 after it is not.
  EXPECT_FALSE(writer->Add(source.Get(), RESTYPE_ICONGROUP, u"gap", u""));
  // A failed Add takes nothing back: what was stored before the gap keeps its directory lines.
  EXPECT_EQ(SectionKeys(writer->Directory(), u"icogrp"), std::vector<std::string>{"gap"});
  EXPECT_EQ(SectionKeys(writer->Directory(), u"icon"), std::vector<std::string>{"_1"});
  // A group that does not open still counts as stored.
  EXPECT_TRUE(writer->Add(source.Get(), RESTYPE_ICONGROUP, u"none", u""));

  EXPECT_TRUE(writer->Finish());
  // Finishing works once; after that the writer has no stream, so a second Finish and a late Add
  // both return false.
  EXPECT_FALSE(writer->Finish());
  EXPECT_FALSE(writer->Add(source.Get(), RESTYPE_ICON, u"1", u""));
  EXPECT_EQ(stream->RefCount(), 1);  // finishing let the stream go
  // The refusals before did not spoil the container.
  EXPECT_TRUE(OpenBytes(Contents(stream.Get())));
}

// A stream that only counts: its position and size may lie beyond what memory could hold.
class TCountingStream : public TStream {
 public:
  using TStream::Read;
  using TStream::Write;
  int64_t GetPosition() override { return FPosition; }
  void SetPosition(int64_t p) override { FPosition = p; }
  int64_t GetSize() override { return FSize; }
  void SetSize(int64_t s) override { FSize = s; }
  int32_t Read(std::span<uint8_t>, int32_t, int32_t) override { return 0; }
  // Moves the position and size on without storing the bytes, so an offset near 2 GB costs no
  // memory.
  int32_t Write(std::span<const uint8_t>, int32_t, int32_t count) override {
    FPosition += count;
    FSize = std::max(FSize, FPosition);
    return count;
  }

 private:
  int64_t FPosition = 0;
  int64_t FSize = 0;
};

TEST(ResWriter, RefusesABlockBeyondTheReachOfThirtyTwoBitOffsets) {
  TRef<TTableSource> source = FolderSource();
  TRef<TCountingStream> stream = New<TCountingStream>();
  TRef<TQxResWriter> writer = New<TQxResWriter>(stream.Get(), false);
  // Set after the writer was made, since the writer puts its magic into the stream first.
  stream->SetPosition(INT32_MAX);
  EXPECT_TRUE(writer->Add(source.Get(), RESTYPE_ICON, u"2", u""));  // the last offset a line can hold
  // The block took 4 + 7 bytes, so the position is now 2147483658. That is more than a signed
  // 32-bit offset can express, and the next Add has to fail.
  const int64_t end = stream->GetPosition();
  EXPECT_FALSE(writer->Add(source.Get(), RESTYPE_ICON, u"1", u""));
  // The refusal comes before anything is written: the position is unchanged and the directory has
  // no line for the block.
  EXPECT_EQ(stream->GetPosition(), end);
  EXPECT_EQ(SectionKeys(writer->Directory(), u"icon"), std::vector<std::string>{"_2"});
}

// A memory stream that takes no more than Limit bytes in all.
class TShortStream : public TMemoryStream {
 public:
  using TStream::Write;
  int64_t Limit = 0;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    // Cuts the count to the room that is left and reports the short count instead of throwing.
    // With a limit of 30 and the position at 17, a write of 20 bytes stores 13.
    count = int32_t(std::min<int64_t>(count, std::max<int64_t>(0, Limit - GetPosition())));
    return TMemoryStream::Write(buffer, offset, count);
  }
};

TEST(ResWriter, AFullDiskIsNoFinishedFile) {
  TRef<TTableSource> source = FolderSource();
  TRef<TShortStream> stream = New<TShortStream>();
  // Set before the writer exists, because the default of 0 would not even let the magic through.
  // The magic and the block take 6 + 4 + 7 = 17 bytes, which leaves 13 for a directory that needs
  // a byte order mark, a section line and a key line.
  stream->Limit = 30;  // the block fits, the directory does not
  TRef<TQxResWriter> writer = New<TQxResWriter>(stream.Get(), false);
  EXPECT_TRUE(writer->Add(source.Get(), RESTYPE_ICON, u"2", u""));
  bool finished = true;
  // The failure may show as a false result or as a write error; both are accepted, but success is
  // not.
  try {
    finished = writer->Finish();
  } catch (const EStreamWriteError&) {
    finished = false;
  }
  EXPECT_FALSE(finished);
  // The writer still exists here, so it was Finish that gave up the stream although it failed.
  EXPECT_EQ(stream->RefCount(), 1);
  EXPECT_FALSE(OpenBytes(Contents(stream.Get())));
}

TEST(ResWriter, CopyOfAContainerServesTheSameGroup) {
  TRef<TTableSource> table = FolderSource();
  TRef<TQxResSource> first = OpenBytes(WriteContainer(table.Get(), {{RESTYPE_ICONGROUP, u"folder"}}));
  ASSERT_TRUE(first);
  // Here the source is itself a container, so the names "1" and "2" have to be found under "_1"
  // and "_2" and then be stored that way again.
  TRef<TQxResSource> copy = OpenBytes(WriteContainer(first.Get(), {{RESTYPE_ICONGROUP, u"folder"}}));
  ASSERT_TRUE(copy);
  TRef<TResIconGroup> group = New<TResIconGroup>(copy.Get(), false);
  ASSERT_TRUE(group->OpenGroup(u"FOLDER"));
  ASSERT_EQ(group->Count(), 2);
  EXPECT_EQ(Contents(group->GetImageStream(0).Get()), PngHead + "thirty-two");
  EXPECT_EQ(Contents(group->GetImageStream(1).Get()), "sixteen");
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST(ResSource, RefusesContainersWithABrokenFrame) {
  // The byte order mark and the section line make 11 bytes, so Frame("", dir) is 6 + 11 + 4 = 21
  // bytes long.
  const std::string dir = BOM + "[icon]\r\n";
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool Opens;
  };
  // The 13-byte case fails for its size alone, since a directory of length 0 is accepted further
  // down. One byte too many puts the start at 21 - 4 - 12 = 5, inside the magic. Two bytes too few
  // put it at 8, in the middle of the byte order mark, and that still opens: the frame decides,
  // not the text of the directory.
  const std::vector<TCase> cases = {
      {"empty", "", false},
      {"13 bytes", Magic + "abc" + LE32(0), false},
      {"14 bytes", Magic + "abcd" + LE32(4), true},
      {"wrong magic", "QXRES1" + dir + LE32(int64_t(dir.size())), false},
      {"magic in lower case", "qxres0" + dir + LE32(int64_t(dir.size())), false},
      {"directory reaching into the magic", Frame("", dir, int64_t(dir.size()) + 1), false},
      {"directory reaching before the file", Frame("", dir, 1000), false},
      {"largest length", Frame("", dir, INT32_MAX), false},
      {"negative length", Frame("", dir, -1), false},
      {"most negative length", Frame("", dir, INT32_MIN), false},
      {"directory right after the magic", Frame("", dir), true},
      {"empty directory after a block", Frame(LE32(4) + "data", ""), true},
      {"directory shorter than it is", Frame("", dir, int64_t(dir.size()) - 2), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TQxResSource> source = New<TQxResSource>();
    TRef<TMemStream> stream = New<TMemStream>(Bytes(c.Bytes));
    EXPECT_EQ(source->Open(stream.Get(), false), c.Opens);
    EXPECT_EQ(source->IsOpen(), c.Opens);
    // Open takes its own reference when it succeeds and keeps none when it refuses.
    EXPECT_EQ(stream->RefCount(), c.Opens ? 2 : 1);
    EXPECT_EQ(source->Directory() != nullptr, c.Opens);
  }
  TRef<TQxResSource> source = New<TQxResSource>();
  EXPECT_FALSE(source->Open(nullptr, true));
}

TEST(ResSource, ReadsOnlyBlocksThatLieBetweenMagicAndDirectory) {
  // Blocks by hand; the directory names each by its offset.
  std::string body;
  std::map<std::string, int64_t> offsets;
  // Records the offset of the length field, not of the data. The length written is whatever the
  // caller claims, independent of the data that follows.
  auto block = [&](const std::string& name, int64_t length, const std::string& data) {
    offsets[name] = 6 + int64_t(body.size());
    body += LE32(length) + data;
  };
  block("good", 3, "abc");
  block("negative", -1, "");
  block("largest", INT32_MAX, "");  // its end overflows 32 bits
  block("zero", 0, "");
  // The length field is at 25 and the data at 29. Eight bytes would end at 37, but the directory
  // starts at 32.
  block("runs into directory", 8, "xyz");
  std::string dir = BOM + "[icon]\r\n";
  // The map sorts the lines by name, which does no harm because every line carries its own offset.
  for (const auto& [name, offset] : offsets) dir += name + "=" + std::to_string(offset) + "\r\n";
  // These lines point to places where no block can start. Offsets 0 and 2 would take bytes of the
  // magic for a length, and 12a must not be read as 12.
  dir += "at zero=0\r\nnegative offset=-4\r\nin magic=2\r\nnot a number=12a\r\n";
  // Adding the four bytes of the length field to 2147483647 already exceeds 32 bits, so the bounds
  // need wider arithmetic.
  dir += "past the file=99999\r\nhuge=2147483647\r\n";
  const int64_t dirStart = 6 + int64_t(body.size());
  // The directory's first byte is the first position that no longer belongs to the blocks.
  dir += "at directory=" + std::to_string(dirStart) + "\r\n";
  dir += "in directory=" + std::to_string(dirStart + 3) + "\r\n";

  TRef<TQxResSource> source = OpenBytes(Frame(body, dir));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->DirectoryStart(), dirStart);
  EXPECT_EQ(Text(source->GetResData(RESTYPE_ICON, u"good")), "abc");
  for (const char* name :
       {"negative", "largest", "zero", "runs into directory", "at zero", "negative offset", "in magic",
        "not a number", "past the file", "huge", "at directory", "in directory", "not listed"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(source->GetResData(RESTYPE_ICON, Wide(name)).empty());
    // A refused resource gives no stream at all, not an empty one; this includes the block whose
    // length is 0.
    EXPECT_FALSE(source->GetResStream(RESTYPE_ICON, Wide(name)));
  }
  EXPECT_TRUE(source->GetResData(RESTYPE_ICONGROUP, u"good").empty());  // another section
}

TEST(ResSource, StreamOfAResourceIsItsDataAtPositionZero) {
  TRef<TTableSource> table = FolderSource();
  TRef<TQxResSource> source = OpenBytes(WriteContainer(table.Get(), {{RESTYPE_ICON, u"2"}}));
  ASSERT_TRUE(source);
  TRef<TStream> stream = source->GetResStream(RESTYPE_ICON, u"2");
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->GetPosition(), 0);
  // Just the seven bytes of the resource, without the length field or the rest of the container.
  EXPECT_EQ(stream->GetSize(), 7);
  EXPECT_EQ(Contents(stream.Get()), "sixteen");
}

TEST(ResSource, ListsNamesInDirectoryOrderAndFindsThemByPosition) {
  // The section also holds a comment, a blank line and a nested object, none of which is a name.
  // They must not take up positions either: "a" is the fourth name and therefore at 3. All keys
  // share the one block at offset 6, since just the names matter here.
  const std::string dir =
      BOM + "[icogrp]\r\n; comment\r\nb=6\r\n\r\n_7=6\r\n__x=6\r\nobject o:t\r\nend\r\na=6\r\n";
  TRef<TQxResSource> source = OpenBytes(Frame(LE32(1) + "z", dir));
  ASSERT_TRUE(source);
  EXPECT_EQ(Names(source.Get(), RESTYPE_ICONGROUP), (std::vector<std::u16string>{u"b", u"7", u"_x", u"a"}));
  EXPECT_EQ(source->GetResID(RESTYPE_ICONGROUP, 1), u"7");
  EXPECT_EQ(source->GetResID(RESTYPE_ICONGROUP, 3), u"a");
  EXPECT_EQ(source->GetResID(RESTYPE_ICONGROUP, 4), u"");
  EXPECT_EQ(source->GetResID(RESTYPE_ICONGROUP, -1), u"");
  EXPECT_EQ(source->GetResID(RESTYPE_ICONGROUP, INT32_MAX), u"");
  // An open container without such a section gives an empty list of the requested type; after
  // Close the result is null instead.
  TRef<TResList> icons = source->GetResList(RESTYPE_ICON, 10);
  ASSERT_TRUE(icons);
  EXPECT_EQ(icons->Count(), 0);
  EXPECT_EQ(icons->Type().BaseType, rbt_Icon);

  source->Close();
  EXPECT_FALSE(source->GetResList(RESTYPE_ICONGROUP, 1));
  EXPECT_TRUE(source->GetResData(RESTYPE_ICONGROUP, u"b").empty());
  EXPECT_EQ(source->GetResID(RESTYPE_ICONGROUP, 0), u"");
}

TEST(ResSource, NameListGrowsByDoubling) {
  TRef<TResList> list = New<TResList>(RESTYPE_ICON);
  EXPECT_EQ(list->Capacity(), 16);
  for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(list->AddItem(IntToStr(i)), i);
  // From 16 the capacity doubles to 32 at the 17th name and to 64 at the 33rd, which is enough for
  // 40.
  EXPECT_EQ(list->Capacity(), 64);
  EXPECT_EQ(list->GetItem(39), u"39");
  EXPECT_EQ(list->GetItem(40), u"");
  EXPECT_EQ(list->GetItem(-1), u"");
}

// A memory stream that claims more bytes than it holds, so reads near its claimed end fail.
class TClaimingStream : public TMemoryStream {
 public:
  int64_t GetSize() override { return TMemoryStream::GetSize() + 100; }
};

TEST(ResSource, ReadErrorsOfOpenPassOnAfterClosing) {
  TRef<TClaimingStream> stream = New<TClaimingStream>();
  const std::string bytes = Frame("", BOM + "[icon]\r\n");
  stream->WriteBuffer(ByteSpan(bytes));
  TRef<TQxResSource> source = New<TQxResSource>();
  // The container has 21 bytes but claims 121, so the directory length is looked for where there
  // is nothing to read. This is an error of the stream, not a refusal, and therefore an exception
  // instead of false.
  EXPECT_THROW(source->Open(stream.Get(), false), EStreamReadError);
  EXPECT_FALSE(source->IsOpen());
  // The reference that Open took has been released again, although the call ended with an
  // exception.
  EXPECT_EQ(stream->RefCount(), 1);
}

TEST(ResSource, HoldsOneReferenceOfItsStream) {
  TRef<TMemStream> stream = New<TMemStream>(Bytes(Frame("", BOM + "[icon]\r\n")));
  TRef<TQxResSource> source = New<TQxResSource>();
  ASSERT_TRUE(source->Open(stream.Get(), false));
  EXPECT_EQ(stream->RefCount(), 2);
  // Taking the same stream again must neither add a second reference nor lose the first.
  ASSERT_TRUE(source->Open(stream.Get(), false));  // reopening the stream it holds
  EXPECT_EQ(stream->RefCount(), 2);
  // The copy of the TRef adds a reference and Detach passes it on. The source drops the one it
  // held before, so the total stays at 2.
  ASSERT_TRUE(source->Open(TRef<TMemStream>(stream).Detach(), true));  // handed over
  EXPECT_EQ(stream->RefCount(), 2);
  source.Reset();
  EXPECT_EQ(stream->RefCount(), 1);

  // A stream handed over is released also when it is refused.
  TRef<TMemStream> junk = New<TMemStream>(Bytes("not a container"));
  source = New<TQxResSource>();
  EXPECT_FALSE(source->Open(TRef<TMemStream>(junk).Detach(), true));
  EXPECT_EQ(junk->RefCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// Icon groups

TEST(ResIconGroup, OpensOnlyWellFormedGroups) {
  struct TCase {
    const char* Name;
    std::string Data;
    bool Opens;
  };
  const std::string one = GroupData({{32, 32, 32, 1}});
  const std::vector<TCase> cases = {
      {"one entry", one, true},
      {"a byte after the last entry", one + "x", false},
      {"type 2", GroupData({{32, 32, 32, 1}}, 2), false},
      {"type 0", GroupData({{32, 32, 32, 1}}, 0), false},
      {"count 0", GroupData({}), false},
      {"five bytes", one.substr(0, 5), false},
      {"header only", one.substr(0, 6), false},
      {"entry cut short", one.substr(0, one.size() - 1), false},
      {"count above the entries", GroupData({{32, 32, 32, 1}, {16, 16, 32, 2}}).replace(4, 1, "\x03"), false},
      {"count below the entries", GroupData({{32, 32, 32, 1}, {16, 16, 32, 2}}).replace(4, 1, "\x01"), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TTableSource> source = New<TTableSource>();
    source->Put(RESTYPE_ICONGROUP, u"g", c.Data);
    TRef<TResIconGroup> group = New<TResIconGroup>(source.Get(), false);
    EXPECT_EQ(group->OpenGroup(u"g"), c.Opens);
    EXPECT_EQ(group->Count(), c.Opens ? 1 : 0);
    EXPECT_EQ(group->Name(), c.Opens ? u"g" : u"");
  }
  TRef<TTableSource> source = FolderSource();
  TRef<TResIconGroup> group = New<TResIconGroup>(source.Get(), false);
  EXPECT_FALSE(group->OpenGroup(u""));
  EXPECT_FALSE(group->OpenGroup(u"missing"));
  ASSERT_TRUE(group->OpenGroup(u"folder"));
  // The group "folder" was open until now; a failed open does not fall back to it.
  EXPECT_FALSE(group->OpenGroup(u"missing"));  // a failed open leaves the group closed
  EXPECT_EQ(group->Count(), 0);
  EXPECT_EQ(group->GetNearestIndex(32, 32), -1);
}

TEST(ResIconGroup, EntriesReadZeroAsTheirDefaults) {
  TRef<TTableSource> source = New<TTableSource>();
  // The first entry has zeros for width, height and planes, which are read as 256, 256 and 1, and
  // the highest id that 16 bits can hold. The second has values of its own that must come through
  // unchanged.
  source->Put(RESTYPE_ICONGROUP, u"g", GroupData({{0, 0, 32, 65535, 0}, {16, 24, 4, 7, 3}}));
  TRef<TResIconGroup> group = New<TResIconGroup>(source.Get(), false);
  ASSERT_TRUE(group->OpenGroup(u"g"));
  ASSERT_EQ(group->Count(), 2);
  const TIconDirEntry* big = group->GetEntry(0);
  EXPECT_EQ(big->GetSize(), (TSize{256, 256}));
  EXPECT_EQ(big->Planes, 1);
  EXPECT_EQ(big->ID, 65535);
  EXPECT_EQ(big->BytesInRes, 1234u);
  const TIconDirEntry* small = group->GetEntry(1);
  EXPECT_EQ(small->GetSize(), (TSize{16, 24}));
  EXPECT_EQ(small->Planes, 3);
  EXPECT_EQ(small->BitCount, 4);
  EXPECT_EQ(group->GetEntry(2), nullptr);
  EXPECT_EQ(group->GetEntry(-1), nullptr);

  TRef<TIconDirEntry> entry = New<TIconDirEntry>();
  // An entry takes 14 bytes, so 13 are one too few.
  EXPECT_FALSE(entry->Load(New<TMemStream>(Bytes(std::string(13, '\0'))).Get()));
}

TEST(ResIconGroup, ChoosesTheNearestEntry) {
  struct TCase {
    const char* Name;
    std::vector<TEntry> Entries;
    int32_t WantWidth;
    int32_t WantHeight;
    int32_t Expected;
  };
  const std::vector<TEntry> sizes = {{48, 48, 32, 1}, {32, 32, 32, 2}, {16, 16, 32, 3}};
  // An entry must reach the wanted size in both directions, and the smallest such entry wins: for
  // 20x20 that is 32x32, though 16x16 is closer. For 16x40 just 48x48 is tall enough. When none is
  // large enough the largest is taken, and equal sizes are decided by the higher bit count. In the
  // last case a width of 0 read literally would make 48x48 the largest and give 1.
  const std::vector<TCase> cases = {
      {"exact", sizes, 32, 32, 1},
      {"next larger", sizes, 20, 20, 1},
      {"largest when none is large enough", sizes, 64, 64, 0},
      {"smallest", sizes, 16, 16, 2},
      {"below every size", sizes, 1, 1, 2},
      {"too tall for all but the first", sizes, 16, 40, 0},
      {"single entry", {{16, 16, 32, 1}}, 64, 64, 0},
      {"deeper of equal sizes",
       {{48, 48, 32, 1}, {32, 32, 8, 2}, {32, 32, 32, 3}, {16, 16, 32, 4}},
       32,
       32,
       2},
      {"deeper when none is large enough", {{16, 16, 8, 1}, {16, 16, 32, 2}}, 64, 64, 1},
      {"256 stored as 0", {{0, 0, 32, 1}, {48, 48, 32, 2}}, 100, 100, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TTableSource> source = New<TTableSource>();
    source->Put(RESTYPE_ICONGROUP, u"g", GroupData(c.Entries));
    TRef<TResIconGroup> group = New<TResIconGroup>(source.Get(), false);
    ASSERT_TRUE(group->OpenGroup(u"g"));
    EXPECT_EQ(group->GetNearestIndex(c.WantWidth, c.WantHeight), c.Expected);
  }
}

TEST(ResIconGroup, ImageStreamIsTheDataOfTheEntrysImage) {
  TRef<TTableSource> source = FolderSource();
  // The group itself is well formed and opens; that its image is missing shows only when the image
  // is asked for.
  source->Put(RESTYPE_ICONGROUP, u"lost", GroupData({{16, 16, 8, 5}}));
  TRef<TResIconGroup> group = New<TResIconGroup>(source.Get(), false);
  ASSERT_TRUE(group->OpenGroup(u"folder"));
  TRef<TStream> png = group->GetImageStream(0);
  ASSERT_TRUE(png);
  EXPECT_EQ(Contents(png.Get()), PngHead + "thirty-two");
  TRef<TStream> dib = group->GetImageStream(1);
  ASSERT_TRUE(dib);
  EXPECT_FALSE(HasPngSignature(dib.Get()));
  EXPECT_FALSE(group->GetImageStream(2));
  ASSERT_TRUE(group->OpenGroup(u"lost"));
  EXPECT_FALSE(group->GetImageStream(0));  // image 5 does not exist
}

TEST(ResIconGroup, PngIsKnownByItsSignatureAlone) {
  // The entry claims an 8-bit bitmap; the data's signature decides.
  TRef<TTableSource> source = New<TTableSource>();
  // The 8 is the bit count. HasPngSignature gets just the stream, so the entry has no influence on
  // its answer.
  source->Put(RESTYPE_ICONGROUP, u"g", GroupData({{16, 16, 8, 1}}));
  source->Put(RESTYPE_ICON, u"1", PngHead);
  TRef<TResIconGroup> group = New<TResIconGroup>(source.Get(), false);
  ASSERT_TRUE(group->OpenGroup(u"g"));
  EXPECT_TRUE(HasPngSignature(group->GetImageStream(0).Get()));

  struct TCase {
    std::string Bytes;
    int64_t Position;
    bool Png;
  };
  // The signature is eight bytes long and is looked for at the current position, not at the start
  // of the stream. Seven of its bytes, or eight with a wrong last one, are not enough.
  const std::vector<TCase> cases = {
      {PngHead, 0, true},
      {"xyz" + PngHead + "rest", 3, true},
      {PngHead.substr(0, 7), 0, false},
      {"\x89PNG\r\n\x1A\r", 0, false},
      {PngHead, 1, false},
      {"", 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bytes.size());
    TRef<TMemStream> stream = New<TMemStream>(Bytes(c.Bytes));
    stream->SetPosition(c.Position);
    EXPECT_EQ(HasPngSignature(stream.Get()), c.Png);
    // The position is put back, so the caller can go on to decode the image from where it was.
    EXPECT_EQ(stream->GetPosition(), c.Position);
  }
  EXPECT_FALSE(HasPngSignature(nullptr));
}

TEST(ResIconGroup, OwnedSourceGoesWithTheGroup) {
  TRef<TTableSource> source = FolderSource();
  TRef<TResIconGroup> borrowing = New<TResIconGroup>(source.Get(), false);
  EXPECT_EQ(source->RefCount(), 2);  // the group's own reference
  // The temporary TRef adds a reference and Detach passes it to the group, which makes three: the
  // test's, the borrowing group's and this one.
  TRef<TResIconGroup> owning = New<TResIconGroup>(TRef<TTableSource>(source).Detach(), true);
  EXPECT_EQ(source->RefCount(), 3);  // the reference handed over, not one more
  owning.Reset();
  EXPECT_EQ(source->RefCount(), 2);
  borrowing.Reset();
  EXPECT_EQ(source->RefCount(), 1);
  // The borrowed source outlives the group and still serves.
  EXPECT_FALSE(source->GetResData(RESTYPE_ICONGROUP, u"folder").empty());
}

// ---------------------------------------------------------------------------------------------
// Icon locations

TEST(IconLocation, SplitsAtTheLastComma) {
  struct TCase {
    std::u16string ID;
    std::u16string File;
    int32_t Index;
  };
  // Whatever follows the last comma is cut off even when it is no valid number, and the index is
  // then 0; 99999999999 does not fit 32 bits and counts as invalid too. Backslashes become
  // slashes, and a bare file name is completed by RestorePath.
  const std::vector<TCase> cases = {
      {u"/a/b.qxres,3", u"/a/b.qxres", 3},
      {u"/a/b.qxres,-101", u"/a/b.qxres", -101},
      {u"/a,b/c.qxres,2", u"/a,b/c.qxres", 2},
      {u"/a/b.qxres", u"/a/b.qxres", 0},
      {u"/a/b.qxres,", u"/a/b.qxres", 0},
      {u"/a/b.qxres,x", u"/a/b.qxres", 0},
      {u"/a/b.qxres,$10", u"/a/b.qxres", 0},  // decimal only
      {u"/a/b.qxres,99999999999", u"/a/b.qxres", 0},
      {u",5", u"", 5},
      {u"", u"", 0},
      {u"\\a\\b.qxres,1", u"/a/b.qxres", 1},
      {u"icons.qxres,1", RestorePath(u"icons.qxres"), 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf8(c.ID));
    // A value that no case expects, so an index left unset would show.
    int32_t index = 12345;
    EXPECT_EQ(SplitIconID(c.ID, index), c.File);
    EXPECT_EQ(index, c.Index);
  }
}

// A container file with three groups: "first", "101" and "third", listed in that order.
class ResIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    TRef<TTableSource> table = New<TTableSource>();
    table->Put(RESTYPE_ICONGROUP, u"first", GroupData({{16, 16, 32, 1}}));
    table->Put(RESTYPE_ICONGROUP, u"101", GroupData({{48, 48, 32, 2}, {32, 32, 32, 3}, {16, 16, 32, 4}}));
    table->Put(RESTYPE_ICONGROUP, u"third", GroupData({{24, 24, 32, 5}}));
    // The text of each image carries its number, so a test can tell from the data which image it
    // got.
    for (int i = 1; i <= 5; ++i) table->Put(RESTYPE_ICON, IntToStr(i), "image " + std::to_string(i));
    const std::string bytes = WriteContainer(
        table.Get(),
        {{RESTYPE_ICONGROUP, u"first"}, {RESTYPE_ICONGROUP, u"101"}, {RESTYPE_ICONGROUP, u"third"}});
    FFile = Wide(FDir.File("icons.qxres"));
    // A fatal failure in SetUp keeps the test body from running, so no test meets a missing file.
    ASSERT_TRUE(WriteBytesToFile(FFile, ByteSpan(bytes)));
  }

  test::TTempDir FDir;
  std::u16string FFile;
};

TEST_F(ResIcons, LocationChoosesTheGroup) {
  struct TCase {
    std::u16string Suffix;
    std::u16string Group;  // empty: none opens
  };
  // A negative index names the group by its number, so -101 opens "101"; zero and above count
  // positions in the directory, so 2 opens "third". An invalid index counts as 0. The last case is
  // the one 32-bit value whose sign cannot be reversed.
  const std::vector<TCase> cases = {
      {u",-101", u"101"}, {u",2", u"third"}, {u"", u"first"}, {u",0", u"first"},      {u",1", u"101"},
      {u",x", u"first"},  {u",3", u""},      {u",-5", u""},   {u",-2147483648", u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf8(c.Suffix));
    TRef<TResIconGroup> group = OpenIconGroup(FFile + c.Suffix);
    EXPECT_EQ(group ? group->Name() : u"", c.Group);
    if (group) {
      EXPECT_EQ(group->Source()->RefCount(), 1);  // the group owns the source: the only reference
    }
  }
}

TEST_F(ResIcons, NearestImageOfALocatedGroupComesWithItsData) {
  TRef<TResIconGroup> group = OpenIconGroup(FFile + u",-101");
  ASSERT_TRUE(group);
  struct TCase {
    int32_t Want;
    int32_t Index;
    std::string Data;
  };
  // In the group "101" the sizes 48, 32 and 16 have the images 2, 3 and 4. A wish of 20 goes up to
  // 32 and so to image 3; for 64 nothing is large enough, and the largest, image 2, is taken.
  for (const TCase& c : std::vector<TCase>{{32, 1, "image 3"}, {20, 1, "image 3"}, {64, 0, "image 2"}}) {
    SCOPED_TRACE(c.Want);
    const int32_t index = group->GetNearestIndex(c.Want, c.Want);
    EXPECT_EQ(index, c.Index);
    TRef<TStream> stream = group->GetImageStream(index);
    ASSERT_TRUE(stream);
    EXPECT_EQ(Contents(stream.Get()), c.Data);
  }
}

TEST_F(ResIcons, OpenResTakesContainersByExtension) {
  // The function below captures nothing, so what it records and what it answers are kept in static
  // variables. The list is cleared because it would survive a repeated run of the test.
  static std::vector<std::u16string> asked;
  asked.clear();
  const TOpenResFunc saved = OpenResFunc;
  TRef<TResSource> other = New<TTableSource>();
  static TResSource* answer = nullptr;
  // A plain pointer; the reference in other keeps the object alive while it is used.
  answer = other.Get();
  OpenResFunc = [](const std::u16string& fileName) {
    asked.push_back(fileName);
    return TRef<TResSource>(answer);
  };

  const std::u16string upper = Wide(FDir.File("ICONS.QXRES"));
  ASSERT_TRUE(WriteBytesToFile(upper, ByteSpan(Frame("", BOM + "[icon]\r\n"))));
  const std::u16string junk = Wide(FDir.File("junk.qxres"));
  ASSERT_TRUE(WriteBytesToFile(junk, ByteSpan("not a container")));

  TRef<TResSource> container = OpenRes(FFile);
  // Any other object than the prepared answer must be a container that OpenRes opened itself.
  EXPECT_TRUE(container && container.Get() != answer);
  TRef<TResSource> upperCase = OpenRes(upper);
  EXPECT_TRUE(upperCase && upperCase.Get() != answer);
  EXPECT_EQ(OpenRes(u"/x/icons.res"), other);
  // The extension alone does not settle it: a .qxres file that is refused or missing is passed on
  // to OpenResFunc too.
  EXPECT_EQ(OpenRes(junk), other);
  EXPECT_EQ(OpenRes(FFile + u".missing.qxres"), other);
  // The two real containers are absent from the list, so the function was not asked about them.
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"/x/icons.res", junk, FFile + u".missing.qxres"}));

  OpenResFunc = nullptr;
  EXPECT_FALSE(OpenRes(u"/x/icons.res"));
  EXPECT_FALSE(OpenRes(junk));
  EXPECT_FALSE(OpenRes(FFile + u".missing.qxres"));
  EXPECT_FALSE(OpenIconGroup(FFile + u".missing.qxres,0"));
  // OpenResFunc is shared by the whole program, so its former value is put back for the tests that
  // follow.
  OpenResFunc = saved;
}

// ---------------------------------------------------------------------------------------------
// Assertions and damaged input

TEST(ResUtils, NilArgumentsAndEmptyNamesReportAssertions) {
  struct TCase {
    const char* Name;
    void (*Run)();
  };
  const std::vector<TCase> cases = {
      {"writer without stream",
       [] {
         // The constructor, Add and Finish all meet the missing stream, yet exactly one assertion
         // may be printed for the three together.
         TRef<TQxResWriter> writer = New<TQxResWriter>(nullptr, false);
         TRef<TTableSource> source = FolderSource();
         EXPECT_FALSE(writer->Add(source.Get(), RESTYPE_ICON, u"1", u""));
         EXPECT_FALSE(writer->Finish());
       }},
      {"group without source",
       [] {
         TRef<TResIconGroup> group = New<TResIconGroup>(nullptr, true);
         EXPECT_FALSE(group->OpenGroup(u"g"));
       }},
      {"empty resource name",
       [] {
         TRef<TQxResSource> source = OpenBytes(Frame("", BOM + "[icon]\r\n"));
         ASSERT_TRUE(source);
         EXPECT_TRUE(source->GetResData(RESTYPE_ICON, u"").empty());
       }},
      {"empty name to store",
       [] {
         TRef<TTableSource> source = New<TTableSource>();
         // The table accepts the empty name, so the data exists and it is the writer that has to
         // turn the name down.
         source->Put(RESTYPE_ICON, u"", "data");
         TRef<TMemoryStream> stream = New<TMemoryStream>();
         TRef<TQxResWriter> writer = New<TQxResWriter>(stream.Get(), false);
         EXPECT_FALSE(writer->Add(source.Get(), RESTYPE_ICON, u"", u""));
         // The stream holds the magic and nothing of the refused block.
         EXPECT_EQ(stream->GetSize(), 6);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TStdOutCapture capture;
    c.Run();
    const std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // Searching from position 0 only tests the beginning of the text, which leaves the line number
    // open.
    EXPECT_EQ(lines[0].rfind("Assertion:  at qxResUtils.cpp line:", 0), 0u) << lines[0];
  }
}

// Everything a reader of a container may ask; whatever the bytes, nothing may crash or raise.
void ReadEverything(const std::string& bytes) {
  TRef<TQxResSource> source = OpenBytes(bytes);
  // Refusing damaged bytes is a good result, so there is nothing more to check.
  if (!source) return;
  for (const TResType& type : {RESTYPE_ICONGROUP, RESTYPE_ICON, TResType{rbt_Custom, u"data"}}) {
    for (const std::u16string& name : Names(source.Get(), type)) {
      const TBytes data = source->GetResData(type, name);
      // Blocks lie before the directory, so no resource can be longer than the offset at which it
      // starts.
      EXPECT_LE(int64_t(data.size()), source->DirectoryStart());
    }
  }
  for (const std::u16string& name : Names(source.Get(), RESTYPE_ICONGROUP)) {
    TRef<TResIconGroup> group = New<TResIconGroup>(source.Get(), false);
    if (!group->OpenGroup(name)) continue;
    for (int32_t want : {1, 16, 32, 300}) {
      const int32_t index = group->GetNearestIndex(want, want);
      // A group that opened has at least one entry, so some index must come back for any wish; 300
      // is above the largest possible size of 256.
      EXPECT_TRUE(index >= 0 && index < group->Count());
      // Damage may leave an entry without its image, so the stream can be null. The answer is
      // ignored; the call is there to read from the stream.
      if (TRef<TStream> stream = group->GetImageStream(index)) HasPngSignature(stream.Get());
    }
  }
}

TEST(ResUtils, DamagedContainersNeverCrash) {
  TRef<TTableSource> table = FolderSource();
  table->Put(TResType{rbt_Custom, u"data"}, u"_x", "custom");
  const std::string good =
      WriteContainer(table.Get(), {{RESTYPE_ICONGROUP, u"folder"}, {TResType{rbt_Custom, u"data"}, u"_x"}});
  ASSERT_TRUE(OpenBytes(good));

  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE("cut to " + std::to_string(n));
    EXPECT_NO_THROW(ReadEverything(good.substr(0, n)));
  }
  for (size_t at = 0; at < good.size(); ++at) {
    // FF and 80 cannot stand alone in UTF-8, 00 may cut text or numbers short, and 7 turns one
    // digit into another, which gives offsets that look valid but are wrong.
    for (char garble : {'\xFF', '\x80', '\x00', '7'}) {
      // The cast makes FF appear as 255 rather than as a negative number where char is signed.
      SCOPED_TRACE("byte " + std::to_string(at) + " set to " + std::to_string(uint8_t(garble)));
      std::string bad = good;
      bad[at] = garble;
      EXPECT_NO_THROW(ReadEverything(bad));
    }
  }
  // Lengths that claim the rest of the file or more, at every block.
  for (size_t at = 6; at + 4 <= good.size(); ++at) {
    // The loop tries each byte offset after the magic, so it hits the real length fields, the
    // directory text and the directory's own length at the end. The casts give the values one
    // common type, which the braced list needs.
    for (int64_t length : {int64_t(-1), int64_t(INT32_MIN), int64_t(INT32_MAX), int64_t(good.size())}) {
      std::string bad = good;
      // Four bytes replace four bytes, so the file keeps its size and just the claimed lengths
      // become wrong.
      bad.replace(at, 4, LE32(length));
      EXPECT_NO_THROW(ReadEverything(bad));
    }
  }
}

}  // namespace
}  // namespace orv
