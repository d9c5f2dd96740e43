/*
 * Packs small shows in memory, writes them to a temporary folder and reads them back through
 * TZylUnpack. TPackItem lists and TPackOptions go into BuildPackedShow, the fixture stores the
 * bytes, and ReadAll turns extracted streams into strings to compare. Failure shows in three ways,
 * and the tests keep them apart: a reader that is not open and has an error text, a null item, or
 * an exception. The size bounds live in the global ZylUnpackSettings, so a test that lowers one
 * puts the default back before later code reads another show.
 */
#include "show/loading/qxZylUnpack.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxUTF8.h"
#include "foundation/wpZLib.h"
#include "testsupport/AllocationProbe.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::BuildPackedShow;
using test::TPackItem;
using test::TPackOptions;
using test::Wide;

// Rewinds first, so the result does not depend on where the stream stands, then reads pieces of up
// to 4096 bytes until a read returns nothing. A null stream gives an empty string, the same as an
// empty item; tests that must tell them apart check the pointer first.
std::string ReadAll(TStream* s) {
  std::string out;
  if (!s) return out;
  s->SetPosition(0);
  TBytes chunk(4096);
  for (;;) {
    const int32_t got = s->Read(chunk, 0, int32_t(chunk.size()));
    if (got <= 0) break;
    out.append(reinterpret_cast<const char*>(chunk.data()), size_t(got));
  }
  return out;
}

// Fixture with a temporary folder for each test. Write stores the bytes there and returns the path
// as UTF-16, the form the reader takes; calls that leave out the name go to the same path, so a
// loop over cases replaces its file.
class PackedShow : public ::testing::Test {
 protected:
  std::u16string Write(const std::string& bytes, const std::string& name = "show.orvandel") {
    const std::string path = FDir.File(name);
    test::WriteFileBytes(path, bytes);
    return Wide(path);
  }
  test::TTempDir FDir;
};

TEST(ContainerLocation, StandAloneAndAppendedTrailers) {
  // An executable of 1000 bytes, a container of 500 and its length.
  std::string file(1000, 'x');
  // 488 filler bytes, 8 zero bytes and the 4 of ".dne" make the 500 that the length after them
  // states.
  std::string container(488, 'c');
  container += std::string(8, '\0');
  container += ".dne";
  file += container;
  // Writes the length as 8 bytes, lowest first: 500 is 0x1F4, so F4, 01 and six zeros. The file is
  // then 1508 bytes long, the container ends at 1508 - 8 = 1500 and starts at 1500 - 500 = 1000.
  for (int i = 0; i < 8; ++i) file.push_back(char(uint8_t(uint64_t(500) >> (8 * i))));
  TRef<TStringStream> appended = New<TStringStream>(file);
  int64_t e = 0;
  int64_t s = 0;
  ASSERT_TRUE(IsZylShow(appended.Get(), e, s));
  EXPECT_EQ(s, 1000);
  EXPECT_EQ(e, 1500);

  // Ending in ".dne" wins even when N - 12 holds ".dne" as well.
  std::string both = std::string(4, 'a') + ".dne" + std::string(4, 'b') + ".dne";
  // The text is 16 bytes long, so N - 12 is 4, where the first ".dne" stands. Taken as an appended
  // trailer, the last 8 bytes would be read as a length; the expected answer is the whole file, 0
  // to 16.
  TRef<TStringStream> standAlone = New<TStringStream>(both);
  ASSERT_TRUE(IsZylShow(standAlone.Get(), e, s));
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, int64_t(both.size()));

  // Sizes 0, 3, 4 and 11 lie below the 12 bytes of an appended trailer, and none of the texts ends
  // in ".dne". The answer must be false, with no read before the start of the stream.
  for (const std::string& tiny :
       {std::string(), std::string("abc"), std::string("abcd"), std::string("12345678901")}) {
    TRef<TStringStream> st = New<TStringStream>(tiny);
    EXPECT_FALSE(IsZylShow(st.Get(), e, s)) << tiny.size();
  }
  // Four bytes are enough for the stand-alone form, which needs no length after the mark.
  TRef<TStringStream> four = New<TStringStream>(std::string(".dne"));
  EXPECT_TRUE(IsZylShow(four.Get(), e, s));
}

TEST_F(PackedShow, PackMethodsAndNames) {
  // The secret item is ciphered with the same key the reader uses by default; with another key its
  // bytes would not come back as "ciphered!".
  const std::string key = ZylUnpackSettings.Key;
  const std::string text = "The quick brown fox, again and again and again.";
  std::vector<TPackItem> items = {
      {"images/a.jpg", "stored bytes", 0},
      {"deflated.txt", test::Deflated(text), 1},
      {"secret.bin", "", 2},
      {"odd.bin", "five bytes", 5},
      {"a<1>.jpg", "bracketed", -1},
      {"a#09b", "tabbed", 0},
  };
  // The cipher runs over file positions of the window, which start at the item's own position.
  items[2].Bytes = test::Ciphered("ciphered!", key);
  const std::u16string path = Write(BuildPackedShow(items, {}));
  TRef<TZylUnpack> reader = New<TZylUnpack>(path);
  ASSERT_TRUE(reader->GetOpend()) << std::string(reader->ErrorText().begin(), reader->ErrorText().end());

  struct Case {
    std::u16string Name;
    std::string Bytes;
  };
  // Lookup ignores case and takes the restored name: brackets for <1>, a real tab for #09. Methods
  // 5 and -1, which are none of 0, 1 and 2, hand the bytes out as stored.
  const Case cases[] = {
      {u"IMAGES/A.JPG", "stored bytes"}, {u"deflated.txt", text},    {u"secret.bin", "ciphered!"},
      {u"odd.bin", "five bytes"},        {u"a[1].jpg", "bracketed"}, {u"a\tb", "tabbed"},
  };
  for (const Case& c : cases) {
    TRef<TStream> item = reader->Extract(c.Name);
    ASSERT_TRUE(item) << std::string(c.Name.begin(), c.Name.end());
    EXPECT_EQ(ReadAll(item.Get()), c.Bytes);
  }
  EXPECT_FALSE(reader->Extract(u"missing.jpg"));

  // The list keeps the packing order and turns <1> back into [1], but leaves "a#09b" escaped,
  // although Extract finds that item by its tab.
  TRef<TStringList> names = reader->GetItemNames();
  ASSERT_TRUE(names);
  std::vector<std::u16string> listed;
  for (int32_t i = 0; i < names->GetCount(); ++i) listed.push_back(names->GetString(i));
  const std::vector<std::u16string> expected = {u"images/a.jpg", u"deflated.txt", u"secret.bin",
                                                u"odd.bin",      u"a[1].jpg",     u"a#09b"};
  EXPECT_EQ(listed, expected);

  EXPECT_TRUE(reader->ExtractFile(u"deflated.txt", Wide(FDir.File("out.txt"))));
  // A target that cannot be created gives false, as an unknown item does, and no exception.
  EXPECT_FALSE(reader->ExtractFile(u"deflated.txt", Wide(FDir.File("no/such/folder/out.txt"))));
  EXPECT_FALSE(reader->ExtractFile(u"missing", Wide(FDir.File("out2.txt"))));
}

TEST(PackedNames, StoreAndRestore) {
  EXPECT_EQ(StoreFileName(u"a[1].jpg"), u"a<1>.jpg");
  EXPECT_EQ(StoreFileName(u"a\tb"), u"a#09b");
  EXPECT_EQ(StoreFileName(std::u16string(u"x") + char16_t(0x1F)), u"x#1F");
  // Restoring undoes the brackets only. A name with a control character therefore does not survive
  // the round trip: "a\tb" is stored as "a#09b" and stays so.
  EXPECT_EQ(RestoreFileName_(u"a<1>.jpg"), u"a[1].jpg");
  EXPECT_EQ(RestoreFileName_(u"a#09b"), u"a#09b");
}

TEST_F(PackedShow, RelocationRecord) {
  // Items are written into a file whose container begins after 1000 bytes: the directory is at
  // H = 1000 + items. "_ps" values are written 500 low, as if the container had been packed at 500.
  struct Case {
    std::string Protection;
    std::u16string Error;  // empty: opens
    bool Shifted;
  };
  const std::string prefix(1000, 'x');
  std::vector<TPackItem> items = {{"a.txt", "hello", 0, -500}};
  // 1000 bytes of prefix and the 5 of "hello" put the directory at 1005.
  const int64_t h = 1000 + 5;
  // The shift is the real directory position less the recorded one: 1005 - 505 = 500, accepted
  // with allowmodify=1. Without that line the same difference means a modified file. A recorded
  // 1006 lies behind the real directory and 12x is no number, so both count as damage. With no
  // strucpos line there is nothing to compare, and the shift stays 0.
  const Case cases[] = {
      {"", u"", false},
      {"strucpos=" + std::to_string(h) + "\r\n", u"", false},
      {"strucpos=" + std::to_string(h - 500) + "\r\nallowmodify=1\r\n", u"", true},
      {"strucpos=" + std::to_string(h + 1) + "\r\nallowmodify=1\r\n", u"Slide-show File Damaged", false},
      {"strucpos=12x\r\nallowmodify=1\r\n", u"Slide-show File Damaged", false},
      {"strucpos=" + std::to_string(h - 500) + "\r\n", u"Slide-show File Modified", false},
  };
  for (const Case& c : cases) {
    TPackOptions options;
    options.Prefix = prefix;
    options.Appended = true;
    options.Protection = c.Protection + "zylversion=9.1\r\n";
    TRef<TZylUnpack> reader = New<TZylUnpack>(Write(BuildPackedShow(items, options)));
    EXPECT_EQ(reader->ErrorText(), c.Error) << c.Protection;
    EXPECT_EQ(reader->GetOpend(), c.Error.empty()) << c.Protection;
    // Version, shift and items are checked just for the cases that open.
    if (!reader->GetOpend()) continue;
    EXPECT_EQ(reader->Version(), u"9.1");
    EXPECT_EQ(reader->Shift(), c.Shifted ? 500 : 0);
    // The item's recorded position is 1000 - 500 = 500. Adding the shift of 500 leads back to
    // "hello"; with no shift the read lands in the prefix.
    TRef<TStream> item = reader->Extract(u"a.txt");
    if (c.Shifted)
      EXPECT_EQ(ReadAll(item.Get()), "hello");
    else  // read from 500 bytes too early: the executable's bytes
      EXPECT_EQ(ReadAll(item.Get()), "xxxxx");
  }
}

TEST_F(PackedShow, OpenErrorsAndVersion) {
  TRef<TZylUnpack> missing = New<TZylUnpack>(Wide(FDir.File("nothing.orvandel")));
  EXPECT_FALSE(missing->GetOpend());
  EXPECT_EQ(missing->ErrorText(), u"Slideshow File not Found");

  // A file that exists but holds no container stays closed with an empty error text, which tells
  // it apart from a missing or damaged show.
  TRef<TZylUnpack> plain = New<TZylUnpack>(Write("just some text, no container", "plain.bin"));
  EXPECT_FALSE(plain->GetOpend());
  EXPECT_EQ(plain->ErrorText(), u"");

  TPackOptions options;
  options.Protection = "zylversion=12.5\r\n";
  std::u16string version;
  // A show without items is enough, as the version comes from the protection lines.
  EXPECT_TRUE(GetZylExeFileVersion(Write(BuildPackedShow({}, options)), version));
  EXPECT_EQ(version, u"12.5");
  EXPECT_FALSE(GetZylExeFileVersion(Wide(FDir.File("nothing")), version));
}

TEST_F(PackedShow, HostileContainersGiveErrorsOrMissingItems) {
  // Lowered so that the 5000 bytes of bomb.bin exceed it. The setting is global, hence the reset
  // further down, before other containers are opened.
  ZylUnpackSettings.MaxItemSize = 1000;
  const std::string big(5000, 'z');
  // The fourth value moves the recorded position and the fifth replaces the recorded size; the
  // bytes themselves are packed as given. The show still opens, because a bad entry matters only
  // when its item is asked for.
  std::vector<TPackItem> items = {
      {"past.bin", "abc", 0, 0, "999999"},
      {"negative.bin", "abc", 0, -100000},
      {"negsize.bin", "abc", 0, 0, "-5"},
      {"corrupt.bin", "\xff\xfe\xfd\xfc garbage", 1},
      {"truncated.bin", test::Deflated(std::string(3000, 'q') + "tail").substr(0, 10), 1},
      {"bomb.bin", test::Deflated(big), 1},
      {"../../x.txt", "inside", 0},
      {"/etc/passwd", "not the real one", 0},
  };
  TRef<TZylUnpack> reader = New<TZylUnpack>(Write(BuildPackedShow(items, {})));
  ASSERT_TRUE(reader->GetOpend());
  // A size that runs past the end of the file raises a stream error, while a negative position or
  // size gives a null item.
  EXPECT_THROW(reader->Extract(u"past.bin"), EStreamError);
  EXPECT_FALSE(reader->Extract(u"negative.bin"));
  EXPECT_FALSE(reader->Extract(u"negsize.bin"));
  EXPECT_THROW(reader->Extract(u"corrupt.bin"), EZLibError);
  // Cut deflate data never yields the whole item.
  try {
    TRef<TStream> cut = reader->Extract(u"truncated.bin");
    EXPECT_NE(ReadAll(cut.Get()), std::string(3000, 'q') + "tail");
  } catch (const Exception&) {
  }
  try {
    reader->Extract(u"bomb.bin");
    ADD_FAILURE() << "an item inflating past its bound was handed out";
  } catch (const EZylUnpackError& e) {
    EXPECT_NE(std::string(e.what()).find("bomb.bin"), std::string::npos);
  }
  // Names serve as keys into the packed directory. A name that looks like a path returns the bytes
  // stored under it, not those of a file on disk.
  EXPECT_EQ(ReadAll(reader->Extract(u"../../x.txt").Get()), "inside");
  EXPECT_EQ(ReadAll(reader->Extract(u"/etc/passwd").Get()), "not the real one");
  ZylUnpackSettings.MaxItemSize = TZylUnpackSettings{}.MaxItemSize;

  // Directory offsets outside the container.
  for (int64_t delta : {int64_t(-100000), int64_t(100000)}) {
    TPackOptions options;
    options.DirOffsetDelta = delta;
    TRef<TZylUnpack> bad = New<TZylUnpack>(Write(BuildPackedShow({}, options), "bad.bin"));
    EXPECT_FALSE(bad->GetOpend());
    EXPECT_EQ(bad->ErrorText(), u"Slide-show File Damaged");
  }
  // A directory that is no deflate data, and one that inflates past its bound.
  TPackOptions garbage;
  garbage.RawDirectory = "\xff\xff\xff\xff not deflate";
  // Both of these directories make the constructor throw, unlike the wrong offsets above, which
  // leave a closed reader with an error text.
  EXPECT_THROW(New<TZylUnpack>(Write(BuildPackedShow({}, garbage), "g.bin")), EZLibError);
  ZylUnpackSettings.MaxDirectorySize = 100;
  TPackOptions long_;
  long_.ExtraDirectory = "pad=" + std::string(500, 'p') + "\r\n";
  EXPECT_THROW(New<TZylUnpack>(Write(BuildPackedShow({}, long_), "l.bin")), EZylUnpackError);
  ZylUnpackSettings.MaxDirectorySize = TZylUnpackSettings{}.MaxDirectorySize;
}

// A directory that inflates to far more than any directory holds is refused before it is parsed, with
// the reason, holding no more than its bound and one piece of inflated bytes in memory; the directory
// of a show of 100,000 files with long names still opens.
TEST_F(PackedShow, DirectoriesFarLargerThanADirectoryHoldsAreRefused) {
  const std::string project = "[Main]\r\nminorversion=34\r\n";
  const std::string directory =
      "[Project.zyl]\r\n_ps=0\r\n_sz=" + std::to_string(project.size()) + "\r\n[$protection$]\r\n";
  // Builds a block of at least 64 KiB of differing lines, which is repeated to fill the second
  // case.
  std::string lines;
  for (int i = 0; lines.size() < 65536; ++i)
    lines += "line" + std::to_string(i) + "=some text of the line\r\n";
  struct TCase {
    const char* Kind;
    std::string Stored;  // the directory as stored
  };
  // 16384 blocks of 65536 zeros make 1 GiB. The count of text blocks is 64 MiB divided by the
  // block size, rounded down. Both start with valid directory lines, so the refusal must come from
  // the size and not from the first lines.
  const TCase cases[] = {
      {"1 GiB of zeros", test::DeflatedRepeat(directory, std::string(65536, '\0'), 16384)},
      {"64 MiB of text lines",
       test::DeflatedRepeat(directory, lines, (int64_t(64) << 20) / int64_t(lines.size()))},
  };
  const int64_t bound = ZylUnpackSettings.MaxDirectorySize;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    TPackOptions options;
    options.RawDirectory = c.Stored;
    const std::u16string file = Write(BuildPackedShow({TPackItem{"Project.zyl", project}}, options));
    // Created after the file has been built and written, just before the reader that is to be
    // measured.
    test::TAllocationProbe probe;
    try {
      New<TZylUnpack>(file);
      ADD_FAILURE() << "the directory was read";
    } catch (const EZylUnpackError& e) {
      EXPECT_EQ(std::string(e.what()), "the directory inflates past " + std::to_string(bound) + " bytes");
    }
    // Leaves 1 MiB above the bound for the piece being inflated and other small allocations.
    EXPECT_LE(probe.PeakBytes(), bound + (int64_t(1) << 20));
  }

  std::vector<TPackItem> items;
  // A name has up to 9 + 100 + 1 + 5 + 4 = 119 characters, so the names alone take almost 12
  // million bytes. Fetching number 99999 shows that the directory was read to its last item.
  for (int i = 0; i < 100000; ++i)
    items.emplace_back("pictures/" + std::string(100, 'p') + "/" + std::to_string(i) + ".jpg", "x", 0);
  TRef<TZylUnpack> big = New<TZylUnpack>(Write(BuildPackedShow(items, {}), "big.orvandel"));
  ASSERT_TRUE(big->GetOpend());
  EXPECT_EQ(ReadAll(big->Extract(u"pictures/" + test::Wide(std::string(100, 'p')) + u"/99999.jpg").Get()),
            "x");
}

TEST_F(PackedShow, TwoThreadsReadDifferentItemsThroughTheirOwnHandles) {
  std::string a(200000, 'a');
  std::string b;
  // Repeating digits make a read from a wrong place visible, which a run of one letter would hide.
  for (int i = 0; i < 200000; ++i) b.push_back(char('0' + i % 10));
  const std::u16string path = Write(BuildPackedShow({{"a.bin", a, 0}, {"b.bin", test::Deflated(b), 1}}, {}));
  TRef<TZylUnpack> reader = New<TZylUnpack>(path);
  ASSERT_TRUE(reader->GetOpend());
  std::string gotA;
  std::string gotB;
  // The shared reader is asked for the entry, a duplicate handle and the key; the bytes are read
  // through the thread's own handle, so the threads do not move each other's file position. An
  // unknown name leaves the output empty, and the comparison after the joins then fails.
  auto read = [&](const char16_t* name, std::string& out) {
    int64_t pos = 0;
    int64_t size = 0;
    TPackMethod method = pm_Store;
    if (!reader->GetFileInfo(name, pos, size, method)) return;
    TRef<TFileStream> handle = reader->GetSrcDup();
    TRef<TStream> item = UnpackStream(handle.Detach(), pos, size, method, true, reader->Key());
    out = ReadAll(item.Get());
  };
  // std::thread copies its arguments, so std::ref is needed for the thread to write into the
  // caller's string.
  std::thread t1(read, u"a.bin", std::ref(gotA));
  std::thread t2(read, u"b.bin", std::ref(gotB));
  // Both joins must come before the comparisons, as the threads write these strings until they
  // end.
  t1.join();
  t2.join();
  EXPECT_EQ(gotA, a);
  EXPECT_EQ(gotB, b);

  // A reader built from an open one must be able to open and extract for itself.
  TRef<TZylUnpack> second = New<TZylUnpack>(reader.Get());
  EXPECT_TRUE(second->GetOpend());
  EXPECT_EQ(ReadAll(second->Extract(u"a.bin").Get()), a);
}

}  // namespace
}  // namespace orv
