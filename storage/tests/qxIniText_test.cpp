#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/SysObjBlocks.h"
#include "foundation/qxUTF8.h"
#include "foundation/roDeroVidod.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/zuVed.h"
#include "storage/qxIni.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Text;
using test::Wide;

TByteString B(std::string_view s) {
  return TByteString(s);
}
const std::string BOM = "\xEF\xBB\xBF";

TRef<TMemoryStream> MemStream(std::string_view bytes) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteBuffer(ByteSpan(bytes));
  stream->SetPosition(0);
  return stream;
}

TRef<TIniFile> Load(std::string_view text) {
  TRef<TIniFile> root = New<TIniFile>();
  TRef<TMemoryStream> stream = MemStream(text);
  EXPECT_TRUE(root->LoadFromStream(stream.Get()));
  return root;
}

std::string Save(TIniFile* root, bool prefix = false) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  EXPECT_TRUE(root->SaveToStream(stream.Get(), prefix));
  const std::span<const uint8_t> bytes = stream->Bytes();
  return std::string(bytes.begin(), bytes.end());
}

std::string RoundTrip(std::string_view text) {
  return Save(Load(text).Get());
}

// The items of a list as SaveIniList writes them.
std::string ItemsText(TIniList* list) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  EXPECT_TRUE(SaveIniList(stream.Get(), list));
  return std::string(stream->Bytes().begin(), stream->Bytes().end());
}

// Written bytes of any writer.
std::string WriteOut(TTextWriter* writer) {
  TRef<TBytesTextSaver> saver = New<TBytesTextSaver>();
  saver->Assign(writer);
  return Text(saver->ExtractBytes());
}

// A writer of a fixed text, standing for writers that are no INI lists.
class TFixedWriter : public TTextWriter {
 public:
  explicit TFixedWriter(std::string text) : FText(std::move(text)) {}
  void Write(TTextSaver* saver) override { saver->WriteBytes(ByteSpan(FText), 0, int32_t(FText.size())); }

 private:
  std::string FText;
};

// A stream that takes Limit bytes and then refuses more.
class TFullStream : public TMemoryStream {
 public:
  using TStream::Write;
  explicit TFullStream(int32_t limit) : FLimit(limit) {}
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    const int32_t room = std::max(0, FLimit - int32_t(GetSize()));
    return TMemoryStream::Write(buffer, offset, std::min(count, room));
  }

 private:
  int32_t FLimit;
};

// ---------------------------------------------------------------------------------------------
// Line classifier

TEST(IniLine, Classification) {
  struct TCase {
    const char* Line;
    TIniLineType Type;
    const char* Id;
    const char* Data;
    int32_t Indent;
  };
  const TCase cases[] = {
      {"", ilt_Text, "", "", 0},
      {"   ", ilt_Text, "", "", 3},
      {"  key  =  v a l  ", ilt_Ident, "key", "v a l", 2},
      {"k=", ilt_Ident, "k", "", 0},
      {"k =   ", ilt_Ident, "k", "", 0},
      {"a=b=c", ilt_Ident, "a", "b=c", 0},
      {"\tx\t=\ty", ilt_Ident, "x", "y", 1},
      {"=value", ilt_Text, "", "=value", 0},
      {" ; comment  ", ilt_Text, "", "; comment", 1},
      {"plain text ", ilt_Text, "", "plain text", 0},
      {"[ A ] junk", ilt_Section, "A", "", 0},
      {"[]", ilt_Section, "", "", 0},
      {"[ ]", ilt_Section, "", "", 0},
      {"[broken  ", ilt_Text, "", "[broken", 0},
      {"[", ilt_Text, "", "[", 0},
      {"OBJECT  x:y : T", ilt_Object, "x:y", "T", 0},
      {"object a:b:c", ilt_Object, "a:b", "c", 0},
      {"object :T", ilt_Object, "", "T", 0},
      {"object", ilt_Object, "", "", 0},
      {"object   ", ilt_Object, "", "", 0},
      {"object name", ilt_Object, "name", "", 0},
      {"object name:", ilt_Object, "name", "", 0},
      {"object;x", ilt_Object, ";x", "", 0},
      {"Object.pos", ilt_Object, ".pos", "", 0},
      {"objects=1", ilt_Ident, "objects", "1", 0},
      {"object = 1", ilt_Ident, "object", "1", 0},
      {"object=1", ilt_Ident, "object", "1", 0},
      {"objects", ilt_Text, "", "objects", 0},
      {"  END", ilt_ObjectEnd, "", "", 2},
      {"end.", ilt_ObjectEnd, "", "", 0},
      {"end; done", ilt_ObjectEnd, "", "", 0},
      {"endless", ilt_Text, "", "endless", 0},
      {"end_", ilt_Text, "", "end_", 0},
      {"end = 3", ilt_Ident, "end", "3", 0},
      {"\xC3\xA9l\xC3\xA9ment = \xE2\x82\xAC", ilt_Ident, "\xC3\xA9l\xC3\xA9ment", "\xE2\x82\xAC", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    TIniParserParams params;
    params.Init(B(c.Line));
    EXPECT_EQ(ParseIniLine(params), c.Type);
    EXPECT_EQ(Text(params.GetId()), c.Id);
    EXPECT_EQ(Text(params.GetData()), c.Data);
    EXPECT_EQ(params.Indent, c.Indent);
    EXPECT_EQ(params.LineTerm, lt_Eof);
    EXPECT_EQ(params.Pos, params.EndPos);
  }
}

TEST(IniLine, LineEnds) {
  TIniParserParams params;
  params.Init(B("a\r\nb\n\rc\rd\ne\r\r\n"));
  const std::pair<const char*, TLineTerm> want[] = {{"a", lt_0D0A}, {"b", lt_0A0D}, {"c", lt_0D},
                                                    {"d", lt_0A},   {"e", lt_0D},   {"", lt_0D0A}};
  for (const auto& [text, term] : want) {
    SCOPED_TRACE(text);
    ASSERT_LT(params.Pos, params.EndPos);
    ParseIniLine(params);
    EXPECT_EQ(Text(params.GetData()), text);
    EXPECT_EQ(params.LineTerm, term);
  }
  EXPECT_EQ(params.Pos, params.EndPos);

  params.Init(B("k = v\r\nnext"));
  ParseIniLine(params);
  EXPECT_EQ(params.LineStart, 0);
  EXPECT_EQ(params.Pos, 7);
  EXPECT_EQ(params.GetIdString(), u"k");
  EXPECT_EQ(params.GetDataString(), u"v");
  EXPECT_EQ(params.GetIdHash(), TByteString("K").GetUTF8HashFoldCase());
}

// The line scans take eight bytes at a time: the byte that ends a name, a value or a line is found
// wherever it falls in such a word and in the bytes after the last whole word, also among bytes that
// differ from it only in the high bit.
TEST(IniLine, StopBytesAtEveryOffset) {
  const std::string filler =
      "a\x8D\xBD"
      "b\xDD\x8A\xBA"
      "c\x80";  // no blank, "=", "]", ":" or line end
  const auto fill = [&](size_t n) {
    std::string out;
    while (out.size() < n) out += filler;
    return out.substr(0, n);
  };
  for (size_t n = 0; n <= 20; ++n) {
    SCOPED_TRACE(n);
    const std::string name = "k" + fill(n);
    const std::string value = fill(n);
    struct TCase {
      std::string Line;
      TIniLineType Type;
      std::string Id;
      std::string Data;
    };
    const TCase cases[] = {
        {name + "=" + value, ilt_Ident, name, value},
        {"[" + name + "]" + value, ilt_Section, name, ""},
        {"object " + name + ":" + value, ilt_Object, name, value},
        {"object " + name + ":x:" + value, ilt_Object, name + ":x", value},
        {"x" + value, ilt_Text, "", "x" + value},
        {"[" + name, ilt_Text, "", "[" + name},
    };
    for (const TCase& c : cases) {
      for (const char* end : {"", "\r\n", "\n"}) {
        SCOPED_TRACE(c.Line + end);
        // A line that ends the text is scanned up to the text's end; another one up to its line end.
        const std::string line = c.Line + end;
        TIniParserParams params;
        params.Init(B(*end == 0 ? line : line + "next"));
        EXPECT_EQ(ParseIniLine(params), c.Type);
        EXPECT_EQ(Text(params.GetId()), c.Id);
        EXPECT_EQ(Text(params.GetData()), c.Data);
        EXPECT_EQ(params.Pos, int32_t(line.size()));
        EXPECT_EQ(params.LineTerm, *end == 0 ? lt_Eof : *end == '\r' ? lt_0D0A : lt_0A);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Reading and writing

TEST(IniText, GoldenRoundTrip) {
  const std::string input =
      "; comment\n\r"
      "  key  =  v a l  \r"
      "[ A ] junk\r\n"
      "first=1\r\n"
      "OBJECT  x:y : T\r\n"
      "      inner =  2\n"
      "  END  \r\n"
      "end\r\n"
      "[B]\r\n"
      "b=1\r\n"
      "[a]\r\n"
      "second=2\r\n"
      "[broken";
  const std::string golden = BOM +
                             "; comment\r\n"
                             "key=v a l\r\n"
                             "[A]\r\n"
                             "first=1\r\n"
                             "object x:y:T\r\n"
                             "  inner=2\r\n"
                             "end\r\n"
                             "end\r\n"
                             "second=2\r\n"
                             "[broken\r\n"
                             "[B]\r\n"
                             "b=1\r\n";
  TRef<TIniFile> root = Load(input);
  EXPECT_EQ(root->Sections()->GetCount(), 2);
  EXPECT_EQ(root->ReadString(u"a", u"second", u"-"), u"2");
  EXPECT_EQ(root->ReadString(u"", u"key", u"-"), u"v a l");
  TIniObject* object = root->FindSection(u"A")->FindObject(u"X:Y");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(Text(object->Data), "T");
  EXPECT_EQ(object->GetString(u"inner", u"-"), u"2");

  const std::string saved = Save(root.Get(), true);
  EXPECT_EQ(saved, golden);
  TRef<TIniFile> again = New<TIniFile>();
  TRef<TMemoryStream> stream = MemStream(saved);
  ASSERT_TRUE(again->LoadFromStream(stream.Get()));
  EXPECT_EQ(Save(again.Get(), true), golden);
}

TEST(IniText, ReadingAndNormalising) {
  struct TCase {
    const char* Name;
    std::string In;
    std::string Out;
  };
  const TCase cases[] = {
      {"empty", "", ""},
      {"three line ends", "a\n\rb\rc", "a\r\nb\r\nc\r\n"},
      {"blank lines", "  \r\n\t\r\n", "\r\n\r\n"},
      {"unnamed sections stay apart", "[]\r\nx=1\r\n[ ]\r\ny=2", "[]\r\nx=1\r\n[]\r\ny=2\r\n"},
      {"nested objects", "object a\nobject b :T\n  k=v\nend\nEnd\n",
       "object a\r\n  object b:T\r\n    k=v\r\n  end\r\nend\r\n"},
      {"unnamed typed object", "OBJECT : Box\nEND", "object :Box\r\nend\r\n"},
      {"object without end", "[S]\nobject o\nk=v\nlast", "[S]\r\nobject o\r\n  k=v\r\n  last\r\nend\r\n"},
      {"stray end in a section", "[S]\nend\n", "[S]\r\nend\r\n"},
      {"byte order mark read", BOM + "k=v", "k=v\r\n"},
      {"UTF-16 read",
       std::string("\xFF\xFE"
                   "k\0=\0\xE9\0",
                   8),
       "k=\xC3\xA9\r\n"},
      {"section inside an unfinished object", "[S]\nobject o\na=1\n[T]\nb=2\nend\n",
       "[S]\r\nobject o\r\n  a=1\r\nend\r\n[T]\r\nb=2\r\nend\r\n"},
      {"repeated header in other case", "[Main]\na=1\n[x]\n[MAIN]\nb=2", "[Main]\r\na=1\r\nb=2\r\n[x]\r\n"},
      {"keyword look-alikes", "objects=1\nendless\nend_x\n", "objects=1\r\nendless\r\nend_x\r\n"},
      // A name with a ":" keeps the ":" of its empty type, or it would read back split in two.
      {"object names holding a colon", "object x::\nend\nobject a:b:\nend\nobject a:b:c\nend",
       "object x::\r\nend\r\nobject a:b:\r\nend\r\nobject a:b:c\r\nend\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string once = RoundTrip(c.In);
    EXPECT_EQ(once, c.Out);
    EXPECT_EQ(RoundTrip(once), once);
  }
}

// A header continues the last section of its name that the root holds, whether the root had it
// before the parse or the parse made it; a header without a name always begins a new section.
TEST(IniText, HeadersContinueTheLastSectionOfTheirName) {
  TRef<TIniFile> root = New<TIniFile>();
  TIniSection* first = root->GetSection(u"A");
  TRef<TIniSection> second = New<TIniSection>();
  second->SetName(u"a");
  ASSERT_GE(root->Add(second), 0);
  TIniSection* b = root->GetSection(u"B");
  TIniParserParams params;
  params.Init(B("[a]\nx=1\n[b]\ny=2\n[C]\nz=3\n[A]\nx2=4\n[c]\nw=5\n[]\nq=6\n[ ]\nr=7\n"));
  root->Parse(params, root.Get());
  EXPECT_EQ(first->FindIdent(u"x"), nullptr);
  EXPECT_EQ(GetString(second.Get(), u"x", u""), u"1");
  EXPECT_EQ(GetString(second.Get(), u"x2", u""), u"4");
  EXPECT_EQ(GetString(b, u"y", u""), u"2");
  TIniSection* c = root->FindSection(u"c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(GetString(c, u"z", u""), u"3");
  EXPECT_EQ(GetString(c, u"w", u""), u"5");
  ASSERT_EQ(root->Sections()->GetCount(), 6);
  EXPECT_EQ(GetString(root->Sections()->GetItem(4), u"q", u""), u"6");
  EXPECT_EQ(GetString(root->Sections()->GetItem(5), u"r", u""), u"7");

  // Many headers, each name coming back: every section gathers the lines of all its headers.
  std::string text;
  constexpr int32_t kNames = 3000;
  for (int32_t i = 0; i < 3 * kNames; ++i)
    text += "[S" + std::to_string(i % kNames) + "]\nk" + std::to_string(i / kNames) + "=" +
            std::to_string(i) + "\n";
  TRef<TIniFile> many = Load(text);
  ASSERT_EQ(many->Sections()->GetCount(), kNames);
  for (int32_t n = 0; n < kNames; n += 97) {
    TIniSection* section = many->FindSection(Wide("s" + std::to_string(n)));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(Text(section->Id()), "S" + std::to_string(n));
    EXPECT_EQ(ItemsText(section), "k0=" + std::to_string(n) + "\r\nk1=" + std::to_string(n + kNames) +
                                      "\r\nk2=" + std::to_string(n + 2 * kNames) + "\r\n");
  }
}

TEST(IniText, Structure) {
  TRef<TIniFile> root = Load("top=0\n[S]\nobject o\nk=v\nend\nafter=1\n[T]\nobject p:Q\n");
  EXPECT_EQ(root->Count(), 3);
  TIniSection* s = root->FindSection(u"s");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Count(), 2);
  EXPECT_EQ(s->IdentEnd(), 2);
  EXPECT_EQ(root->ParsePath(u"S:o:k")->GetValue(), u"v");
  EXPECT_EQ(root->FindSection(u"T")->FindObjectByType(u"q")->GetName(), u"p");
  // New idents of a read section go after its last ident, before any later text.
  TRef<TIniFile> read = Load("[S]\na=1\n; note\n\nobject o\nend\n");
  TIniSection* section = read->FindSection(u"S");
  section->GetIdent(u"b");
  EXPECT_EQ(Save(read.Get()), "[S]\r\na=1\r\nb=\r\n; note\r\n\r\nobject o\r\nend\r\n");
}

TEST(IniText, NewTreeSavesAsExpected) {
  TRef<TIniFile> root = New<TIniFile>();
  ASSERT_NE(ParseIniPath(root.Get(), u"Main:Obj:Key", u':', true), nullptr);
  root->WriteString(u"Main", u"Title", u"Show");
  root->WriteInteger(u"Other", u"n", 5);
  EXPECT_EQ(Save(root.Get()),
            "[Main]\r\nTitle=Show\r\nobject Obj\r\n  Key=\r\nend\r\n\r\n"
            "[Other]\r\nn=5\r\n\r\n");
  EXPECT_EQ(Save(New<TIniFile>().Get(), true), BOM);
  EXPECT_EQ(Save(New<TIniFile>().Get(), false), "");
  TRef<TIniObject> bare = New<TIniObject>();
  EXPECT_EQ(WriteOut(bare.Get()), "object\r\nend\r\n");
  TRef<TIniList> list = New<TIniList>();
  list->SetName(u"n");
  list->Data = B("d");
  list->GetIdent(u"inside");
  EXPECT_EQ(WriteOut(list.Get()), "n=d\r\n");  // a bare list writes as one item line
}

// A large show repeats its names and short values on every slide; each item keeps its own text
// however many lines spell it the same, and a changed item changes no other.
TEST(IniText, RepeatedNamesAndValuesStayApart) {
  std::string text;
  for (int32_t s = 0; s < 3000; ++s) {
    text += "[slide" + std::to_string(s) + "]\r\nopacity=1\r\nfile=p" + std::to_string(s) + ".jpg\r\nKey" +
            std::to_string(s % 7) + "=v" + std::to_string(s % 5) + "\r\n";
    text += "object Photo:image\r\n  opacity=1\r\n  " + std::string(50, 'n') + std::to_string(s % 3) + "=" +
            std::string(60, 'x') + "\r\nend\r\n";
  }
  TRef<TIniFile> root = Load(text);
  ASSERT_EQ(root->Sections()->GetCount(), 3000);
  for (int32_t s = 0; s < 3000; ++s) {
    TIniSection* section = root->FindSectionNum(u"slide", s);
    ASSERT_NE(section, nullptr) << s;
    EXPECT_EQ(GetValue(section->FindIdent(u"file")), u"p" + Wide(std::to_string(s)) + u".jpg") << s;
    EXPECT_EQ(GetValue(section->FindIdentNum(u"key", s % 7)), u"v" + Wide(std::to_string(s % 5))) << s;
    TIniObject* photo = section->FindObject(u"photo");
    ASSERT_NE(photo, nullptr) << s;
    EXPECT_EQ(photo->GetItem(1)->GetName(), Wide(std::string(50, 'n') + std::to_string(s % 3))) << s;
  }
  root->FindSectionNum(u"slide", 7)->FindIdent(u"opacity")->SetInt(0);
  root->FindSectionNum(u"slide", 8)->FindObject(u"photo")->FindIdent(u"opacity")->SetName(u"alpha");
  EXPECT_EQ(root->ReadInteger(u"slide7", u"opacity", -1), 0);
  EXPECT_EQ(root->ReadInteger(u"slide8", u"opacity", -1), 1);
  EXPECT_EQ(root->ParsePath(u"slide7:photo:opacity")->GetValue(), u"1");
  EXPECT_EQ(root->ParsePath(u"slide9:photo:opacity")->GetName(), u"opacity");

  // Written back in the stream saver's pieces, the text is the one read (as changed).
  std::string want = text;
  const std::string slide7 = "[slide7]\r\nopacity=1";
  want.replace(want.find(slide7), slide7.size(), "[slide7]\r\nopacity=0");
  const size_t slide8 = want.find("[slide8]");
  want.replace(want.find("  opacity=1", slide8), 11, "  alpha=1");
  EXPECT_EQ(Save(root.Get()), want);
}

TEST(IniText, NestingPastTheLimitStaysText) {
  std::string text;
  const int32_t depth = MaxIniNestingDepth + 3;
  for (int32_t i = 0; i < depth; ++i) text += "object o" + std::to_string(i) + "\n";
  text += "k=v\n";
  for (int32_t i = 0; i < depth; ++i) text += "end\n";
  text += "after=1\n";
  TRef<TIniFile> root = Load(text);
  int32_t levels = 0;
  TIniList* list = root.Get();
  while (TIniObject* next = list->FindFirstObject()) {
    list = next;
    ++levels;
  }
  EXPECT_EQ(levels, MaxIniNestingDepth);
  EXPECT_EQ(list->Count(), 7);  // three headers, k=v, three ends
  EXPECT_EQ(Text(list->GetItem(0)->Data), "object o512");
  EXPECT_EQ(Text(list->GetItem(6)->Data), "end");
  EXPECT_EQ(root->GetString(u"after", u"-"), u"1");  // the outer ends still close their objects
  const std::string saved = Save(root.Get());
  EXPECT_EQ(RoundTrip(saved), saved);
}

// Headers past the limit that the text leaves open: each save must read back as itself, with an
// "end" line for every header, however the innermost object ends.
TEST(IniText, OpenHeadersPastTheLimitSaveStably) {
  std::string headers;
  for (int32_t i = 0; i < MaxIniNestingDepth + 3; ++i) headers += "object o" + std::to_string(i) + "\n";
  const auto count = [](const std::string& text, std::string_view line) {
    int32_t n = 0;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      size_t first = at;
      while (first < end && text[first] == ' ') ++first;
      if (text.compare(first, line.size(), line) == 0) ++n;
      at = end + 2;
    }
    return n;
  };
  struct TCase {
    const char* Name;
    std::string In;
  };
  const TCase cases[] = {
      {"end of the text", headers + "k=v"},
      {"one of them closed", headers + "end\nk=v\n"},
      {"all of them closed", headers + "end\nend\nend\nk=v\n"},
      {"a section header", headers + "k=v\n[S]\nobject p\n"},
      {"repeated runs", headers + "[S]\n" + headers + "end\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string once = RoundTrip(c.In);
    EXPECT_EQ(count(once, "end"), count(once, "object"));
    EXPECT_EQ(RoundTrip(once), once);
  }

  // A list read without a root stops at the section header; its open headers get their ends too.
  TRef<TIniList> list = New<TIniList>();
  ASSERT_TRUE(LoadIniListEx(list.Get(), TByteString(headers + "[S]\nk=v\n"), 0, 1 << 20));
  const std::string items = ItemsText(list.Get());
  EXPECT_EQ(count(items, "end"), count(items, "object"));
  ASSERT_TRUE(LoadIniListEx(list.Get(), TByteString(items), 0, 1 << 20));
  EXPECT_EQ(ItemsText(list.Get()), items);
}

TEST(IniText, VeryDeepInputNeedsNoDeepStack) {
  constexpr int32_t kDepth = 300000;
  std::string text;
  text.reserve(kDepth * 9 + 4);
  for (int32_t i = 0; i < kDepth; ++i) text += "object o\n";
  text += "k=v\n";
  TRef<TIniFile> root = Load(text);
  TRef<TIniItem> copy = root->Dup();
  TIniList* list = static_cast<TIniList*>(copy.Get());
  int32_t levels = 0;
  while (TIniObject* next = list->FindFirstObject()) {
    list = next;
    ++levels;
  }
  EXPECT_EQ(levels, MaxIniNestingDepth);
  // The headers past the limit, k=v, and the "end" that each of those headers lacked.
  EXPECT_EQ(list->Count(), 2 * (kDepth - MaxIniNestingDepth) + 1);
  EXPECT_EQ(list->GetString(u"k", u"-"), u"v");
  EXPECT_EQ(Text(list->GetItem(list->Count() - 1)->Data), "end");
}

TEST(IniText, AssignFromWriters) {
  TRef<TIniList> list = New<TIniList>();
  TRef<TIniItem> ident = New<TIniItem>(B("k"), B("v"));
  list->Assign(ident.Get());
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->GetString(u"k", u"-"), u"v");
  EXPECT_NE(list->GetItem(0), ident.Get());
  TRef<TIniItem> text = New<TIniItem>(TByteString(), B("; just text"));
  list->Assign(text.Get());
  EXPECT_EQ(list->Count(), 0);

  struct TCase {
    const char* Name;
    const char* Text;
    const char* Items;
  };
  const TCase cases[] = {
      {"section contents up to the next section", "; lead\n[S]\na=1\nobject o\nend\n[T]\nb=2",
       "a=1\r\nobject o\r\nend\r\n"},
      {"object contents up to its end", "object o:T\n  a=1\nend\nb=2", "a=1\r\n"},
      {"from the first ident", "\n; c\nx=1\ny=2\n[S]\nz=3", "x=1\r\ny=2\r\n"},
      {"end first", "end\nx=1", ""},
      {"only text", "; a\n; b", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TFixedWriter> writer = New<TFixedWriter>(c.Text);
    list->Assign(writer.Get());
    EXPECT_EQ(ItemsText(list.Get()), c.Items);
  }

  // A root reads another writer's text whole.
  TRef<TIniFile> root = New<TIniFile>();
  TRef<TFixedWriter> writer = New<TFixedWriter>("t=0\n[S]\na=1\n[s]\nb=2");
  root->Assign(writer.Get());
  EXPECT_EQ(Save(root.Get()), "t=0\r\n[S]\r\na=1\r\nb=2\r\n");
  root->Assign(root.Get());
  EXPECT_EQ(Save(root.Get()), "t=0\r\n[S]\r\na=1\r\nb=2\r\n");
  root->Assign(nullptr);
  EXPECT_EQ(root->Count(), 0);

  // A list assigned from one of its own blocks.
  TRef<TIniFile> tree = Load("[S]\nobject o\nk=v\nend\n");
  TIniSection* s = tree->FindSection(u"S");
  s->Assign(s->FindObject(u"o"));
  EXPECT_EQ(Save(tree.Get()), "[S]\r\nk=v\r\n");
}

// ---------------------------------------------------------------------------------------------
// Lists from streams and byte ranges

TEST(IniText, LoadIniList) {
  TRef<TIniList> list = New<TIniList>();
  TRef<TMemoryStream> stream = MemStream("skip\na=1\nb=2\n[S]\nc=3\n");
  stream->SetPosition(5);
  ASSERT_TRUE(LoadIniList(list.Get(), stream.Get(), 1000));
  EXPECT_EQ(ItemsText(list.Get()), "a=1\r\nb=2\r\n");

  stream->SetPosition(5);
  ASSERT_TRUE(LoadIniList(list.Get(), stream.Get(), 4));
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(list->GetString(u"a", u"-"), u"1");

  // Bytes are taken as they are: a byte order mark is text.
  TRef<TMemoryStream> marked = MemStream(BOM + "k=v");
  ASSERT_TRUE(LoadIniList(list.Get(), marked.Get(), 100));
  EXPECT_EQ(list->FindIdent(u"k"), nullptr);
  EXPECT_FALSE(LoadIniList(list.Get(), nullptr, 10));
  EXPECT_FALSE(LoadIniList(nullptr, marked.Get(), 10));
}

TEST(IniText, LoadIniListEx) {
  TRef<TIniList> list = New<TIniList>();
  const TByteString text("x=0\na=1\nb=2\n");
  ASSERT_TRUE(LoadIniListEx(list.Get(), text, 4, 4));
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(list->GetString(u"a", u"-"), u"1");
  // A range that ends inside a line still reads that line to its end.
  ASSERT_TRUE(LoadIniListEx(list.Get(), text, -3, 6));
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->GetString(u"a", u"-"), u"1");
  EXPECT_FALSE(LoadIniListEx(list.Get(), text, 12, 5));
  EXPECT_FALSE(LoadIniListEx(list.Get(), text, 0, 0));
  EXPECT_EQ(list->Count(), 0);
}

// ---------------------------------------------------------------------------------------------
// Escaped single-value form

TEST(IniValue, Escapes) {
  struct TCase {
    std::u16string Text;
    std::string Value;
  };
  const TCase cases[] = {
      {u"a\\b\r\nc", "a\\\\b\\nc"},
      {u"x\n\ry\rz\n", "x\\ny\\nz\\n"},
      {u"\r\r\n\n", "\\n\\n\\n"},
      {u"tab\tbell\a end", "tabbell end"},
      {u"\u00E9\U0001F600", "\xC3\xA9\xED\xA0\xBD\xED\xB8\x80"},
      {u"", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(Text(Text2IniValue(c.Text)), c.Value);
  }
  EXPECT_EQ(IniValue2Text(B("a\\\\b\\nc")), u"a\\b\r\nc");
  EXPECT_EQ(Text(IniValue2Text2(B("xxa\\nb"), 2, 4)), "a\r\nb");
  for (const char* bad : {"a\\xb", "end\\", "\\", "\\N"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(IniValue2Text(B(bad)), u"");
  }
  // The escaped form survives as a value in a saved tree.
  TRef<TIniFile> root = New<TIniFile>();
  const std::u16string memo = u"line 1\r\nline \\2\r\n";
  TIniItem* item = root->GetSection(u"S")->GetIdent(u"memo");
  item->Data = Text2IniValue(memo);
  TRef<TIniFile> again = Load(Save(root.Get()));
  EXPECT_EQ(IniValue2Text(again->FindSection(u"S")->FindIdent(u"memo")->Data), memo);
}

TEST(IniValue, WholeTree) {
  TRef<TIniFile> root = Load("t=a\\b\n[S]\nobject o:T\n  k=v\nend\n; c\n");
  TByteString value;
  ASSERT_TRUE(root->SaveToValueString(value));
  EXPECT_EQ(Text(value), "t=a\\\\b\\n[S]\\nobject o:T\\n  k=v\\nend\\n; c\\n");
  TRef<TIniFile> back = New<TIniFile>();
  ASSERT_TRUE(back->LoadFromValueString(value));
  EXPECT_EQ(Save(back.Get()), Save(root.Get()));
  EXPECT_FALSE(back->LoadFromValueString(B("k=v\\nbad\\q")));
  EXPECT_EQ(back->Count(), 0);
  EXPECT_TRUE(back->LoadFromValueString(TByteString()));
  EXPECT_EQ(back->Count(), 0);
}

// ---------------------------------------------------------------------------------------------
// Savers

TEST(IniSaver, StreamSaverPieces) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  TRef<TStreamTextSaver> saver = New<TStreamTextSaver>(stream.Get(), false);
  EXPECT_EQ(saver->Capacity(), 32768);
  const std::string fill(32767, 'x');
  saver->WriteBytes(ByteSpan(fill), 0, int32_t(fill.size()));
  saver->WriteString(u"\u00E9\u20AC", 1, 2);  // a two-byte character does not fit in the last byte
  EXPECT_EQ(stream->GetSize(), 32767);
  saver->WriteLF();
  saver->WriteSpaces(200);
  saver->WriteLine(u"end");
  saver->WriteBytes(ByteSpan(std::string_view("abc")), -5, 2);
  saver->Close();
  const std::string want = fill + "\xC3\xA9\xE2\x82\xAC\r\n" + std::string(200, ' ') + "end\r\nab";
  EXPECT_EQ(std::string(stream->Bytes().begin(), stream->Bytes().end()), want);
  EXPECT_EQ(saver->Stream(), nullptr);
  saver->Close();  // nothing more
}

TEST(IniSaver, OwnedStreamIsReleasedOnClose) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  _AddRef(stream.Get());
  TRef<TStreamTextSaver> saver = New<TStreamTextSaver>(stream.Get(), true);
  EXPECT_EQ(stream->RefCount(), 2);  // the reference handed over, not one more
  saver->WriteLine(u"x");
  saver.Reset();
  EXPECT_EQ(stream->RefCount(), 1);
  EXPECT_EQ(stream->GetSize(), 3);

  // Borrowed: the saver's own reference goes on Close; the stream stays usable.
  saver = New<TStreamTextSaver>(stream.Get(), false);
  EXPECT_EQ(stream->RefCount(), 2);
  saver->WriteLine(u"y");
  saver->Close();
  EXPECT_EQ(stream->RefCount(), 1);
  EXPECT_EQ(stream->GetSize(), 6);

  // Nothing to own without a stream, and nothing to close.
  saver = New<TStreamTextSaver>(nullptr, true);
  EXPECT_EQ(saver->Stream(), nullptr);
  EXPECT_NO_THROW(saver->Close());
}

TEST(IniSaver, ShortWritesRaise) {
  TRef<TFullStream> stream = New<TFullStream>(10);
  TRef<TStreamTextSaver> saver = New<TStreamTextSaver>(stream.Get(), false);
  saver->WriteLine(u"more than ten bytes");
  EXPECT_THROW(saver->Close(), EStreamWriteError);

  // A small tree is written by the last flush, whose error reaches the caller.
  TRef<TIniFile> small = Load("a=1\nb=2\n");
  TRef<TFullStream> full = New<TFullStream>(5);
  EXPECT_THROW(small->SaveToStream(full.Get(), true), EStreamWriteError);
  // A large one fails while writing: false.
  std::string big;
  for (int32_t i = 0; i < 5000; ++i) big += "key" + std::to_string(i) + "=value\n";
  TRef<TIniFile> large = Load(big);
  TRef<TFullStream> partial = New<TFullStream>(40000);
  EXPECT_FALSE(large->SaveToStream(partial.Get(), false));
  EXPECT_EQ(partial->GetSize(), 40000);  // what the stream took stays in it
  TRef<TFullStream> roomy = New<TFullStream>(1 << 20);
  EXPECT_TRUE(large->SaveToStream(roomy.Get(), false));
  EXPECT_FALSE(large->SaveToStream(nullptr, false));
  EXPECT_FALSE(SaveIniList(New<TFullStream>(40000).Get(), large.Get()));
}

// A saver whose NeedSpace makes no room must not loop for ever.
class TStuckSaver : public TTextSaver {
 public:
  void NeedSpace() override {}
};

TEST(IniSaver, NoRoomIsReported) {
  TRef<TStuckSaver> saver = New<TStuckSaver>();
  test::TStdOutCapture capture;
  saver->WriteString(u"abc", 1, 3);
  saver->WriteBytes(ByteSpan(std::string_view("abc")), 0, 3);
  saver->WriteLF();
  EXPECT_EQ(capture.Lines().size(), 3u);
  EXPECT_TRUE(capture.Contains("Assertion: "));
  EXPECT_EQ(saver->Used(), 0);
}

TEST(IniSaver, BytesAndValueSavers) {
  TRef<TBytesTextSaver> bytes = New<TBytesTextSaver>();
  EXPECT_EQ(bytes->Capacity(), 0);
  const std::string chunk(5000, 'a');
  bytes->WriteBytes(ByteSpan(chunk), 0, 5000);
  EXPECT_EQ(bytes->Capacity(), 8192);
  bytes->WriteString(u"\u00E9", 1, 1);
  bytes->Close();
  EXPECT_EQ(bytes->Buffer().size(), 5002u);
  EXPECT_EQ(bytes->Used(), 0);

  TRef<TValueTextSaver> value = New<TValueTextSaver>();
  value->WriteString(u"x\\y\\", 1, 4);
  value->WriteLF();
  value->WriteBytes(ByteSpan(std::string_view("\\\\z")), 0, 3);
  value->WriteSpaces(2);
  value->WriteBytesOld(ByteSpan(std::string_view("\\")), 0, 1);
  value->WritePrefix();
  EXPECT_EQ(Text(value->ExtractBytes()), "x\\\\y\\\\\\n\\\\\\\\z  \\" + BOM);
}

// ---------------------------------------------------------------------------------------------
// Files

TEST(IniFile, LoadAndSave) {
  test::TTempDir dir;
  const std::u16string name = Wide(dir.File("show.zyl"));
  EXPECT_EQ(OpenIni(name).Get(), nullptr);
  TRef<TIniFile> root = Load("[Main]\nk=v");
  root->GetSection(u"Extra");
  EXPECT_FALSE(root->LoadFromFile(name));
  EXPECT_EQ(root->Count(), 0);

  const std::string old(5000, '#');
  ASSERT_TRUE(WriteBytesToFile(name, ByteSpan(old)));
  chmod(dir.File("show.zyl").c_str(), 0640);
  root = Load("[Main]\nk=v");
  ASSERT_TRUE(root->SaveToFile(name));
  TBytes bytes;
  ASSERT_TRUE(ReadBytesFromFile(name, bytes));
  EXPECT_EQ(Text(bytes), BOM + "[Main]\r\nk=v\r\n");
  struct stat st {};
  ASSERT_EQ(stat(dir.File("show.zyl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  TRef<TIniFile> opened = OpenIni(name);
  ASSERT_NE(opened.Get(), nullptr);
  EXPECT_EQ(opened->ReadString(u"main", u"K", u"-"), u"v");
  TByteString text;
  ASSERT_TRUE(LoadTextFromFile(name, text));
  EXPECT_EQ(Text(text), "[Main]\r\nk=v\r\n");
  EXPECT_FALSE(LoadTextFromFile(Wide(dir.File("missing")), text));
  EXPECT_TRUE(text.IsEmpty());

  // Only the saved file is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"show.zyl"});
}

TEST(IniFile, SaveThroughALinkKeepsTheLink) {
  test::TTempDir dir;
  const std::u16string real = Wide(dir.File("real.zyl"));
  ASSERT_TRUE(WriteBytesToFile(real, ByteSpan(std::string_view("old"))));
  ASSERT_EQ(symlink("real.zyl", dir.File("link.zyl").c_str()), 0);
  TRef<TIniFile> root = Load("k=v");
  ASSERT_TRUE(root->SaveToFile(Wide(dir.File("link.zyl"))));
  struct stat st {};
  ASSERT_EQ(lstat(dir.File("link.zyl").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  TBytes bytes;
  ASSERT_TRUE(ReadBytesFromFile(real, bytes));
  EXPECT_EQ(Text(bytes), BOM + "k=v\r\n");
}

// The WriteFile hook stands for the file system here: its streams fill up after a few bytes.
TRef<TStream> FullDiskWriteFile(const std::u16string& fileName, bool recreate) {
  TRef<TStream> file = veVuvaZedada::WriteFile(fileName, recreate);
  if (!file) return nullptr;
  class TFullFile : public TStream {
   public:
    using TStream::Read;
    using TStream::Write;
    explicit TFullFile(TRef<TStream> file) : FFile(std::move(file)) {}
    int64_t GetPosition() override { return FFile->GetPosition(); }
    void SetPosition(int64_t p) override { FFile->SetPosition(p); }
    int64_t GetSize() override { return FFile->GetSize(); }
    void SetSize(int64_t s) override { FFile->SetSize(s); }
    int32_t Read(std::span<uint8_t> b, int32_t o, int32_t c) override { return FFile->Read(b, o, c); }
    int32_t Write(std::span<const uint8_t> b, int32_t o, int32_t c) override {
      return FFile->Write(b, o, std::min<int64_t>(c, std::max<int64_t>(0, 8 - FFile->GetSize())));
    }

   private:
    TRef<TStream> FFile;
  };
  return New<TFullFile>(std::move(file));
}

TEST(IniFile, FailedSaveKeepsTheOldFile) {
  test::TTempDir dir;
  const std::u16string name = Wide(dir.File("show.zyl"));
  ASSERT_TRUE(WriteBytesToFile(name, ByteSpan(std::string_view("old content"))));
  TRef<TIniFile> root = Load("[Main]\nk=a value longer than the room left\n");
  const TWriteFileProc saved = WriteFile;
  WriteFile = FullDiskWriteFile;
  const bool ok = root->SaveToFile(name);
  WriteFile = saved;
  EXPECT_FALSE(ok);
  TBytes bytes;
  ASSERT_TRUE(ReadBytesFromFile(name, bytes));
  EXPECT_EQ(Text(bytes), "old content");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"show.zyl"});

  EXPECT_FALSE(root->SaveToFile(Wide(dir.File("missing/show.zyl"))));
}

// Deep nesting indents every line, so a small text can save far bigger than what loading reads; such
// a save is refused before anything is written. The limit is lowered to the size of a small tree.
TEST(IniFile, SaveThatWouldNotLoadAgainIsRefused) {
  std::string text;
  for (int32_t i = 0; i < 40; ++i) text += "object o\n";
  for (int32_t i = 0; i < 20; ++i) text += "k=v\n";
  TRef<TIniFile> root = Load(text);
  const std::string saved = Save(root.Get(), true);
  ASSERT_GT(saved.size(), 2 * text.size());

  struct TLimit {
    explicit TLimit(int64_t limit) : Old(IniSaveSizeLimit) { IniSaveSizeLimit = limit; }
    ~TLimit() {
      IniSaveSizeLimit = Old;
      ResetLog();
    }
    int64_t Old;
  };
  test::TTempDir dir;
  const std::u16string name = Wide(dir.File("show.zyl"));
  ASSERT_TRUE(WriteBytesToFile(name, ByteSpan(std::string_view("old content"))));
  {
    TLimit limit(int64_t(saved.size()));
    ASSERT_TRUE(root->SaveToFile(name));
    TRef<TIniFile> opened = OpenIni(name);
    ASSERT_NE(opened.Get(), nullptr);
    EXPECT_EQ(Save(opened.Get(), true), saved);
  }
  {
    TLimit limit(int64_t(saved.size()) - 1);
    test::TStdOutCapture capture;
    SetLog(New<TStdLog>().Detach());
    ASSERT_TRUE(WriteBytesToFile(name, ByteSpan(std::string_view("old content"))));
    EXPECT_FALSE(root->SaveToFile(name));
    TBytes bytes;
    ASSERT_TRUE(ReadBytesFromFile(name, bytes));
    EXPECT_EQ(Text(bytes), "old content");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"show.zyl"});

    // Without the byte order mark the same text fits; a stream that is refused gets nothing.
    TRef<TMemoryStream> stream = New<TMemoryStream>();
    EXPECT_FALSE(root->SaveToStream(stream.Get(), true));
    EXPECT_EQ(stream->GetSize(), 0);
    EXPECT_TRUE(root->SaveToStream(stream.Get(), false));
    EXPECT_EQ(stream->GetSize(), int64_t(saved.size()) - 3);

    const std::string message = "INI text not saved: it would take " + std::to_string(saved.size()) +
                                " bytes, more than the " + std::to_string(saved.size() - 1) +
                                " bytes that can be loaded again";
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{message, message}));
  }
}

// A text of many stream pieces is kept whole up to the limit and dropped past it: at its own size it
// is written exactly, one byte less leaves the stream empty.
TEST(IniFile, SaveLimitOverManyPieces) {
  std::string text;
  for (int32_t i = 0; i < 9000; ++i)
    text += "[s" + std::to_string(i) + "]\r\nkey=value " + std::to_string(i) + "\r\n";
  ASSERT_GT(text.size(), 4u * size_t(TStreamTextSaver::StreamSaverBufferSize));
  TRef<TIniFile> root = Load(text);
  const int64_t old = IniSaveSizeLimit;
  for (const int64_t limit : {int64_t(text.size()), int64_t(text.size()) - 1}) {
    IniSaveSizeLimit = limit;
    test::TStdOutCapture capture;
    SetLog(New<TStdLog>().Detach());
    TRef<TMemoryStream> stream = New<TMemoryStream>();
    const bool saved = root->SaveToStream(stream.Get(), false);
    IniSaveSizeLimit = old;
    ResetLog();
    if (limit == int64_t(text.size())) {
      EXPECT_TRUE(saved);
      EXPECT_EQ(std::string(stream->Bytes().begin(), stream->Bytes().end()), text);
      EXPECT_TRUE(capture.Lines().empty());
    } else {
      EXPECT_FALSE(saved);
      EXPECT_EQ(stream->GetSize(), 0);
      EXPECT_EQ(capture.Lines().size(), 1u);
    }
  }
}

// A text of show size builds its tree in blocks of its own: the tree reads and writes as any other,
// an object taken out of it outlives the rest, and every block goes when the last of its items does.
// A stream that is no plain memory stream: its text is read whole into an array of its own, as a
// file's is.
class TReadingStream : public TMemoryStream {};

// A text that lies in a memory stream is read in parts; the tree is the one the whole text gives,
// whatever lines stand where the parts end (every kind of line end and pair of them, lines longer
// than a part, open objects, headers past the nesting limit), and none of its strings refers to the
// stream's memory.
TEST(IniText, TextInMemoryReadsAsAWhole) {
  const char* const ends[] = {"\r\n", "\n\r", "\r", "\n", "\r\n\r\n", "\n\n"};
  std::string text = "top=1";
  for (int32_t i = 0; text.size() < 1500 * 1000; ++i) {
    const std::string n = std::to_string(i);
    text += ends[i % 6];
    switch (i % 7) {
      case 0:
        text += "[S" + std::to_string(i % 50) + "]";
        break;
      case 1:
        text += "object o" + n + ":T";
        break;
      case 2:
        text += "  end";
        break;
      case 3:
        text += "; a note " + n;
        break;
      case 4:
        text += "k" + n + " = v" + n;
        break;
      case 5:
        text += i % 5000 == 5 ? std::string(300 * 1000, 'x') : "  ";
        break;
      default:
        text += "key=" + n;
        break;
    }
  }
  std::string deep;
  for (int32_t i = 0; i < MaxIniNestingDepth + 2; ++i) deep += "object d" + std::to_string(i) + "\n";
  text += "\n[Deep]\n" + deep + "v=1\nend\nend\n[Last]\nlast=1";

  TRef<TIniFile> whole = New<TIniFile>();
  TRef<TReadingStream> reading = New<TReadingStream>();
  reading->WriteBuffer(ByteSpan(text));
  reading->SetPosition(0);
  ASSERT_TRUE(whole->LoadFromStream(reading.Get()));
  const std::string expected = Save(whole.Get());

  for (const std::string& mark : {std::string(), BOM}) {
    SCOPED_TRACE(mark.empty() ? "no mark" : "UTF-8 mark");
    TRef<TMemoryStream> stream = MemStream(mark + text);
    TRef<TIniFile> root = New<TIniFile>();
    ASSERT_TRUE(root->LoadFromStream(stream.Get()));
    EXPECT_EQ(stream->GetPosition(), stream->GetSize());
    stream->Clear();
    const std::string zeros(mark.size() + text.size(), '\0');
    stream->WriteBuffer(ByteSpan(zeros));
    EXPECT_EQ(Save(root.Get()), expected);
    EXPECT_EQ(root->Sections()->GetCount(), whole->Sections()->GetCount());
    EXPECT_EQ(root->ReadString(u"Last", u"last", u""), u"1");
  }

  // A text of one line without a line end is one item, whatever the stream.
  TRef<TIniFile> single = Load("just one line");
  EXPECT_EQ(Save(single.Get()), "just one line\r\n");
}

TEST(IniText, LargeTextTreeLivesInBlocks) {
  std::string text;
  for (int s = 0; s < 400; ++s) {
    text += "; slide " + std::to_string(s) + "\r\n[slide" + std::to_string(s) +
            "]\r\nduration=" + std::to_string(4000 + s) + "\r\n";
    for (int o = 0; o < 3; ++o)
      text += "object Photo" + std::to_string(o) + ":image\r\n  file=p" + std::to_string(s) + "_" +
              std::to_string(o) + ".jpg\r\n  object Frame:border\r\n    width=" + std::to_string(o) +
              "\r\n  end\r\nend\r\n";
    text += "\r\n";
  }
  ASSERT_GT(text.size(), 16u * 1024);
  const int64_t before = ObjectBlocksInUse();
  TRef<TIniFile> root = Load(text);
  EXPECT_GT(ObjectBlocksInUse(), before);
  EXPECT_EQ(Save(root.Get(), true), BOM + text);
  EXPECT_EQ(root->ReadInteger(u"slide399", u"duration", 0), 4399);

  TIniSection* section = root->FindSection(u"slide123");
  ASSERT_NE(section, nullptr);
  TIniObject* found = section->FindObject(u"Photo1");
  ASSERT_NE(found, nullptr);
  TRef<TIniItem> kept = section->Delete(found->Index());
  root.Reset();
  EXPECT_GT(ObjectBlocksInUse(), before);
  auto* object = static_cast<TIniObject*>(kept.Get());
  object->SetString(u"opacity", u"0.5");
  EXPECT_EQ(object->GetString(u"file", u"-"), u"p123_1.jpg");
  EXPECT_EQ(object->FindObject(u"Frame")->GetString(u"width", u"-"), u"1");
  kept.Reset();
  EXPECT_EQ(ObjectBlocksInUse(), before);
}

}  // namespace
}  // namespace orv
