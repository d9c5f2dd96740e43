/*
 * Checks reading, converting and appending text lines in files and streams. The conversion tests
 * write source bytes into a temporary folder, run ConvertText and compare both the destination's
 * bytes and the folder listing, so a leftover helper file is noticed as well as wrong content. The
 * list and scanner tests cover detection of the encoding and what remains after a line that cannot
 * be decoded. The append tests use a stream with a byte budget to cut writes at chosen places.
 */
#include "text/qxTextUtils.h"

#include <algorithm>
#include <string>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/qxStream.h"
#include "foundation/qxStrings.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"
#include "text/tests/TextTestUtils.h"

namespace orv {
namespace {

using namespace std::string_literals;
using test::FileContent;
using test::kUTF8Bom;
using test::MakeFile;
using test::U;
using test::UTF16;

std::vector<std::u16string> Strings(TStringList* list) {
  std::vector<std::u16string> strings;
  for (int32_t i = 0; i < list->GetCount(); ++i) strings.push_back(list->GetString(i));
  return strings;
}

// Lists a folder without its "." and ".." entries. The names are sorted because readdir promises
// no order; a folder that cannot be opened gives an empty list.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A memory stream that takes only so many bytes more; writes beyond come back short.
class TShortWriteStream : public TMemoryStream {
 public:
  using TStream::Write;
  explicit TShortWriteStream(int32_t budget) : FBudget(budget) {}
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    // Takes what the budget still allows and reports that smaller count. With 5 bytes, a 3-byte
    // mark leaves 2, and of "line" only "li" is stored.
    const int32_t n = std::min(count, FBudget);
    FBudget -= n;
    return TMemoryStream::Write(buffer, offset, n);
  }

 private:
  int32_t FBudget;
};

TEST(TextFiles, ConvertTextToUTF8WithBomAndCrLf) {
  const std::u16string text = u"a\r\nb\u00E4\n\n\u20ACz";
  // Each line ends in CR LF in the result, including the last one, which has no break in the
  // source text. The euro sign and the umlaut check sequences of three and two bytes.
  const std::string converted = kUTF8Bom + "a\r\nb\xC3\xA4\r\n\r\n\xE2\x82\xACz\r\n";
  struct TCase {
    const char* Name;
    std::string Source;
    std::string Dest;
  };
  const std::vector<TCase> cases = {
      {"UTF-16 LE", UTF16(text, false), converted},
      {"UTF-16 BE", UTF16(text, true), converted},
      {"8-bit", "a\r\nb\xE4\n\n\x80z", kUTF8Bom + "a\r\nb\xC3\xA4\r\n\r\n\xC2\x80z\r\n"},
      {"UTF-8", kUTF8Bom + "a\rb\xC3\xA4\n\r\n\xE2\x82\xACz\n", converted},
      {"final break", "x\n", kUTF8Bom + "x\r\n"},
      {"one empty line", "\r\n", kUTF8Bom + "\r\n"},
      {"empty", "", ""},
      {"UTF-8 mark only", kUTF8Bom, ""},
      {"UTF-16 mark only", "\xFF\xFE", ""},
  };
  test::TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeFile(dir.File("source"), c.Source);
    ASSERT_TRUE(ConvertText(U(dir.File("source")), U(dir.File("dest"))));
    EXPECT_EQ(FileContent(dir.File("dest")), c.Dest);
    // The destination of the previous case is still there and gets replaced; nothing but the two
    // files may remain.
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"dest", "source"}));
  }
}

TEST(TextFiles, ConvertTextFailures) {
  test::TTempDir dir;
  MakeFile(dir.File("good"), "one\ntwo\n");
  // A missing source makes no destination.
  EXPECT_FALSE(ConvertText(U(dir.File("missing")), U(dir.File("dest"))));
  EXPECT_FALSE(test::Exists(dir.File("dest")));
  EXPECT_FALSE(ConvertText(U(dir.Path()), U(dir.File("dest"))));
  EXPECT_FALSE(test::Exists(dir.File("dest")));
  // A destination that cannot be written.
  EXPECT_FALSE(ConvertText(U(dir.File("good")), U(dir.File("nofolder/dest"))));
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
  EXPECT_FALSE(ConvertText(U(dir.File("good")), U(dir.File("folder"))));
  // A folder as destination is refused, and nothing may be left inside it either.
  EXPECT_EQ(FolderEntries(dir.File("folder")), std::vector<std::string>{});

  // A line that does not convert leaves the old destination as it was, and no file beside it.
  MakeFile(dir.File("broken"), kUTF8Bom + "fine\n\xC3Z\nmore\n");
  MakeFile(dir.File("dest"), "old content");
  EXPECT_FALSE(ConvertText(U(dir.File("broken")), U(dir.File("dest"))));
  EXPECT_EQ(FileContent(dir.File("dest")), "old content");
  EXPECT_FALSE(ConvertText(U(dir.File("broken")), U(dir.File("new"))));
  EXPECT_FALSE(test::Exists(dir.File("new")));
  EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"broken", "dest", "folder", "good"}));

  // A destination without write permission is refused as writing it in place would be (the system
  // administrator may write anything, so this part needs an ordinary user).
  if (geteuid() != 0) {
    // On POSIX, renaming over a file asks only for write permission on its folder. The mode of the
    // file itself therefore has to be respected separately.
    ASSERT_EQ(chmod(dir.File("dest").c_str(), 0444), 0);
    EXPECT_FALSE(ConvertText(U(dir.File("good")), U(dir.File("dest"))));
    EXPECT_EQ(FileContent(dir.File("dest")), "old content");
  }
}

TEST(TextFiles, ConvertTextReplacesTheDestination) {
  test::TTempDir dir;
  MakeFile(dir.File("source"), "one\ntwo");
  MakeFile(dir.File("dest"), "a much longer old content than the new one");
  // The permissions of the old destination must carry over to the new content; 0640 differs from
  // the usual modes of a new file.
  ASSERT_EQ(chmod(dir.File("dest").c_str(), 0640), 0);
  ASSERT_TRUE(ConvertText(U(dir.File("source")), U(dir.File("dest"))));
  EXPECT_EQ(FileContent(dir.File("dest")), kUTF8Bom + "one\r\ntwo\r\n");
  EXPECT_EQ(test::ModeOf(dir.File("dest")), 0640u);

  // Through a symbolic link the target is replaced and the link stays.
  ASSERT_EQ(symlink("dest", dir.File("link").c_str()), 0);
  MakeFile(dir.File("source"), "three");
  ASSERT_TRUE(ConvertText(U(dir.File("source")), U(dir.File("link"))));
  struct stat st;
  // lstat looks at the link itself, whereas stat would follow it and could not show that the link
  // survived.
  ASSERT_EQ(lstat(dir.File("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(FileContent(dir.File("dest")), kUTF8Bom + "three\r\n");

  // A file converted onto itself.
  MakeFile(dir.File("self"), UTF16(u"x\u00E4\ny", true));
  // Source and destination are the same file, so the destination must not be emptied before the
  // source has been read.
  ASSERT_TRUE(ConvertText(U(dir.File("self")), U(dir.File("self"))));
  EXPECT_EQ(FileContent(dir.File("self")), kUTF8Bom + "x\xC3\xA4\r\ny\r\n");
  EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"dest", "link", "self", "source"}));
}

TEST(TextFiles, ReadStringList) {
  TRef<TStringList> list = New<TStringList>();
  list->Add(u"kept");
  TRef<TStream> stream = New<TStringStream>(UTF16(u"a\r\n\u00E4\n\nb", false));
  // The position in the middle of the text must not matter: reading starts at the beginning, where
  // the mark tells the encoding. The lines are added behind those already in the list.
  stream->SetPosition(5);
  ASSERT_TRUE(ReadStringList(stream.Get(), list.Get()));
  EXPECT_EQ(Strings(list.Get()), (std::vector<std::u16string>{u"kept", u"a", u"\u00E4", u"", u"b"}));
  // The stream stays the caller's.
  EXPECT_EQ(stream->RefCount(), 1);
  stream->SetPosition(0);
  EXPECT_EQ(stream->ReadWord(), 0xFEFF);

  TRef<TStringList> empty = New<TStringList>();
  TRef<TStream> nothing = New<TStringStream>(""s);
  // An empty stream is a success with no lines; only a missing stream or list gives false.
  EXPECT_TRUE(ReadStringList(nothing.Get(), empty.Get()));
  EXPECT_EQ(empty->GetCount(), 0);
  EXPECT_FALSE(ReadStringList(nullptr, empty.Get()));
  EXPECT_FALSE(ReadStringList(stream.Get(), nullptr));

  // A line that does not convert stops the reading; the lines before it stay.
  TRef<TStringList> partial = New<TStringList>();
  TRef<TStream> broken = New<TStringStream>(kUTF8Bom + "one\n\xE2\x82\ntwo");
  EXPECT_FALSE(ReadStringList(broken.Get(), partial.Get()));
  EXPECT_EQ(Strings(partial.Get()), std::vector<std::u16string>{u"one"});
}

TEST(TextFiles, ReadStringListFromFile) {
  test::TTempDir dir;
  TRef<TStringList> list = New<TStringList>();
  list->Add(u"before");
  EXPECT_FALSE(ReadStringListFromFile(U(dir.File("missing")), list.Get()));
  EXPECT_FALSE(ReadStringListFromFile(U(dir.Path()), list.Get()));
  // Neither a missing file nor a folder may change the list.
  EXPECT_EQ(Strings(list.Get()), std::vector<std::u16string>{u"before"});

  MakeFile(dir.File("lines"), kUTF8Bom + "x\r\ny\xC3\xA4\r\n");
  ASSERT_TRUE(ReadStringListFromFile(U(dir.File("lines")), list.Get()));
  EXPECT_EQ(Strings(list.Get()), (std::vector<std::u16string>{u"before", u"x", u"y\u00E4"}));
}

TEST(TextFiles, OpenTextFile) {
  test::TTempDir dir;
  EXPECT_FALSE(OpenTextFile(U(dir.File("missing"))));
  EXPECT_FALSE(OpenTextFile(U(dir.Path())));
  MakeFile(dir.File("wide"), UTF16(u"hi\nthere", true));
  TRef<TTextScanner> scanner = OpenTextFile(U(dir.File("wide")));
  ASSERT_TRUE(scanner);
  EXPECT_EQ(scanner->ClassName(), "TUTF16Scanner");
  EXPECT_EQ(scanner->Stream->RefCount(), 1);  // the scanner owns the stream: it holds the only reference
  // Reset comes before the first line is fetched. GetTextLine then moves on one line per call and
  // returns its place in pos and len, from which GetText decodes the characters, without the
  // break.
  ASSERT_TRUE(scanner->Reset());
  int64_t pos = 0;
  int32_t len = 0;
  std::u16string s;
  ASSERT_TRUE(GetTextLine(scanner.Get(), pos, len));
  ASSERT_TRUE(GetTextLine(scanner.Get(), pos, len));
  ASSERT_TRUE(scanner->GetText(pos, len, s));
  EXPECT_EQ(s, u"there");
}

TEST(TextFiles, AppendLinesToFiles) {
  test::TTempDir dir;
  // The mark goes only into a new, empty file.
  ASSERT_TRUE(AppedTextLineToFile(U(dir.File("log")), u"one \u00E4"));
  ASSERT_TRUE(AppedTextLineToFile(U(dir.File("log")), u""));
  ASSERT_TRUE(AppedTextLineToFile(U(dir.File("log")), u"two"));
  EXPECT_EQ(FileContent(dir.File("log")), kUTF8Bom + "one \xC3\xA4\r\n\r\ntwo\r\n");

  MakeFile(dir.File("existing"), "x");
  // No break is put before the new line, so it continues an unfinished last line. The file already
  // has content and thus gets no mark.
  ASSERT_TRUE(AppedTextLineToFile(U(dir.File("existing")), u"y"));
  EXPECT_EQ(FileContent(dir.File("existing")), "xy\r\n");

  ASSERT_TRUE(AppedTextLineToFileEx(U(dir.File("plain")), u"z", false));
  EXPECT_EQ(FileContent(dir.File("plain")), "z\r\n");

  EXPECT_FALSE(AppedTextLineToFile(U(dir.File("nofolder/log")), u"lost"));
  EXPECT_FALSE(AppedTextLineToFile(U(dir.Path()), u"lost"));
}

TEST(TextFiles, AppendLineToStream) {
  // At the stream's position, not at its end.
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  ASSERT_TRUE(AppedTextLineToStream(stream.Get(), u"abc", true));
  // The stream holds the 3-byte mark, "abc" and a break, 8 bytes in all. Writing "X" and its break
  // at position 3 covers just "abc", and the old break stays behind as an empty line.
  stream->SetPosition(3);
  ASSERT_TRUE(AppedTextLineToStream(stream.Get(), u"X", true));
  const auto bytes = stream->Bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kUTF8Bom + "X\r\n\r\n");

  EXPECT_FALSE(AppedTextLineToStream(nullptr, u"x", true));

  struct TCase {
    const char* Name;
    int32_t Budget;
    std::string Written;
  };
  // "line" and its break after the mark: short writes of the text or of the break give false.
  const std::vector<TCase> cases = {
      {"text cut", 5, kUTF8Bom + "li"},
      {"break cut", 8, kUTF8Bom + "line\r"},
      {"break missing", 7, kUTF8Bom + "line"},
      {"all", 9, kUTF8Bom + "line\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TShortWriteStream> s = New<TShortWriteStream>(c.Budget);
    EXPECT_EQ(AppedTextLineToStream(s.Get(), u"line", true), c.Budget == 9);
    const auto written = s->Bytes();
    EXPECT_EQ(std::string(written.begin(), written.end()), c.Written);
  }
  // A failure while writing the mark is not caught.
  TRef<TShortWriteStream> full = New<TShortWriteStream>(2);
  EXPECT_THROW(AppedTextLineToStream(full.Get(), u"line", true), EStreamWriteError);
  TRef<TShortWriteStream> noMark = New<TShortWriteStream>(0);
  EXPECT_FALSE(AppedTextLineToStream(noMark.Get(), u"line", false));
}

}  // namespace
}  // namespace orv
