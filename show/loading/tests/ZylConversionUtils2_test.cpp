#include "show/loading/ZylConversionUtils2.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "testsupport/TestStrings.h"
#include "testsupport/ZylTestShows.h"
#include "text/ft/ftFontLibrary.h"

namespace orv {
namespace {

using test::Project;

using test::Utf8;

// The item "v" of section [S] with the given value; nil when value is null.
struct TValue {
  TRef<TIniFile> Ini;
  TIniItem* Item = nullptr;
};
TValue Value(const char* value) {
  TValue v;
  v.Ini = Project(value ? std::string("[S]\nv=") + value + "\n" : std::string("[S]\n"));
  v.Item = FindIdent(v.Ini->FindSection(u"S"), u"v");
  return v;
}

TEST(ValueReaders, BooleansAndNumbersText) {
  EXPECT_EQ(Bool2Str_(true), u"1");
  EXPECT_EQ(Bool2Str_(false), u"0");
  for (auto [text, expected] :
       {std::pair{u"1", true}, {u"0", false}, {u"true", false}, {u" 1", false}, {u"", false}})
    EXPECT_EQ(Str2Bool_(text), expected) << Utf8(text);

  EXPECT_EQ(Float2Str_(2.5), u"2.5");
  EXPECT_EQ(Float2Str_(3.0), u"3");
  EXPECT_EQ(Float2Str_(1.0 / 3), u"0.333333");
  EXPECT_EQ(Float2Str_(-0.1234567), u"-0.123457");

  struct {
    std::u16string_view In;
    float Out;
  } cases[] = {
      {u"3,14159", 3.141f},  // a decimal comma, cut after three decimals
      {u"3.14159", 3.141f}, {u"2,5", 2.5f}, {u"-1,25", -1.25f}, {u"42", 42},
      {u"1,234.5", 1.234f},  // the first separator decides; the rest is cut away
      {u"1.5e3", 1500},     {u"", 0},       {u"abc", 0},        {u"1,2x", 0},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(Str2Float_(c.In), c.Out) << Utf8(c.In);
}

TEST(ValueReaders, SizesAndPointsNeedExactlyTwoParts) {
  const TSize def{7, 9};
  struct {
    const char* Value;
    TSize Size;
  } cases[] = {
      {"640,480", {640, 480}}, {"640", def},         {"640,480,3", def}, {"", def},
      {nullptr, def},          {"x,480", {7, 480}},  // a part that is no number keeps its default
      {"640,", {640, 9}},      {"-5, 12", {-5, 12}},
  };
  for (const auto& c : cases) {
    const TValue v = Value(c.Value);
    EXPECT_EQ(ReadSize(v.Item, def), c.Size) << (c.Value ? c.Value : "(missing)");
    const TPoint p = ReadPoint(v.Ini->FindSection(u"S"), u"v", TPoint{def.cx, def.cy});
    EXPECT_EQ(p, (TPoint{c.Size.cx, c.Size.cy})) << (c.Value ? c.Value : "(missing)");
  }
  EXPECT_EQ(ReadSize(nullptr, def), def);
  EXPECT_EQ(ReadPoint(nullptr, u"v", TPoint{1, 2}), (TPoint{1, 2}));
}

TEST(ValueReaders, FloatRecordsByPartCount) {
  const TFloatRect defRect{1, 2, 3, 4};
  const T3DPoint def3D{5, 6, 7};
  const TFloatPoint defPoint{8, 9};
  struct {
    const char* Value;
    int32_t Parts;  // which of the three readers takes it
  } cases[] = {{"1.5,-2", 2}, {"0.25,0.5,0.75", 3}, {"10,20,30.5,40", 4},
               {"", 0},       {nullptr, 0},         {"1,2,3,4,5", 0}};
  for (const auto& c : cases) {
    const TValue v = Value(c.Value);
    const TFloatRect r = ReadFloatRect(v.Item, defRect);
    const T3DPoint p3 = Read3DPoint(v.Item, def3D);
    const TFloatPoint p = ReadFloatPoint(v.Ini->FindSection(u"S"), u"v", defPoint);
    const std::string what = c.Value ? c.Value : "(missing)";
    if (c.Parts == 4) {
      EXPECT_EQ(r.Left, 10);
      EXPECT_EQ(r.Top, 20);
      EXPECT_EQ(r.Right, 30.5);
      EXPECT_EQ(r.Bottom, 40);
    } else {
      EXPECT_EQ(r.Left, defRect.Left) << what;
      EXPECT_EQ(r.Bottom, defRect.Bottom) << what;
    }
    if (c.Parts == 3) {
      EXPECT_EQ(p3.X, 0.25f);
      EXPECT_EQ(p3.Y, 0.5f);
      EXPECT_EQ(p3.Z, 0.75f);
    } else {
      EXPECT_EQ(p3.X, def3D.X) << what;
      EXPECT_EQ(p3.Z, def3D.Z) << what;
    }
    if (c.Parts == 2) {
      EXPECT_EQ(p.X, 1.5f);
      EXPECT_EQ(p.Y, -2);
    } else {
      EXPECT_EQ(p.X, defPoint.X) << what;
      EXPECT_EQ(p.Y, defPoint.Y) << what;
    }
  }
  // A part that is no number keeps the default's component; the others are read.
  const TFloatRect mixed = ReadFloatRect(Value("1,x,3,").Item, defRect);
  EXPECT_EQ(mixed.Left, 1);
  EXPECT_EQ(mixed.Top, 2);
  EXPECT_EQ(mixed.Right, 3);
  EXPECT_EQ(mixed.Bottom, 4);
  // Numbers beyond the single range become infinities, not undefined conversions.
  const TFloatRect huge = ReadFloatRect(Value("1e300,-1e300,0,0").Item, defRect);
  EXPECT_EQ(huge.Left, std::numeric_limits<float>::infinity());
  EXPECT_EQ(huge.Top, -std::numeric_limits<float>::infinity());
}

TEST(ValueReaders, Colours) {
  const TFColor def = FColor(1, 2, 3);
  EXPECT_EQ(ReadRGB(nullptr, def), def);
  EXPECT_EQ(ReadRGB(Value(nullptr).Item, def), def);
  EXPECT_EQ(ReadRGB(Value("255,128,0").Item, def), FColor(255, 128, 0));
  EXPECT_EQ(ReadRGB(Value("#00FF10").Item, def), FColor(0, 255, 16));
  EXPECT_EQ(ReadRGB(Value("255,128,0,20").Item, def), FColor(255, 128, 0));  // alpha dropped
  EXPECT_EQ(ReadRGB(Value("1,2,3,4,5").Item, def), def);

  const TFColorA defA = FColorA(9, 8, 7, 6);
  EXPECT_EQ(ReadRGBA(nullptr, defA), defA);
  EXPECT_EQ(ReadRGBA(Value("255,128,0,20").Item, defA), FColorA(255, 128, 0, 20));
  EXPECT_EQ(ReadRGBA(Value("#0000FF").Item, defA), FColorA(0, 0, 255, 255));

  EXPECT_EQ(IntToColor(0x00332211), FColor(0x11, 0x22, 0x33));
  EXPECT_EQ(IntToColor(-1), FColor(255, 255, 255));
}

TEST(ValueReaders, FontStylesReadExactWordsOnly) {
  const TFontStyleSet bold{fs_Bold};
  struct {
    const char* Value;
    TFontStyleSet Styles;
  } cases[] = {
      {"Bold,Italic", {fs_Bold, fs_Italic}},
      {"bold", {}},  // letter case matters
      {"Underline,StrikeOut,Bogus", {fs_Underline, fs_StrikeOut}},
      {"Bold, Italic", {fs_Bold}},  // items are not trimmed
      {"", {}},
      {nullptr, {}},  // the default plays no part
  };
  for (const auto& c : cases) {
    const TValue v = Value(c.Value);
    EXPECT_EQ(ReadFontStyle(v.Item, bold), c.Styles) << (c.Value ? c.Value : "(missing)");
  }
  const TRef<TIniFile> ini = Project("[S]\nold=fsBold,fsStrikeOut,Italic\nnew=Bold\n");
  TIniSection* s = ini->FindSection(u"S");
  EXPECT_EQ(ReadOldFontStyle(s, u"old", {}), (TFontStyleSet{fs_Bold, fs_StrikeOut}));
  EXPECT_EQ(ReadOldFontStyle(s, u"new", bold), TFontStyleSet{});
  EXPECT_EQ(ReadOldFontStyle(s, u"missing", bold), TFontStyleSet{});
  EXPECT_EQ(ReadOldFontStyle(nullptr, u"old", bold), TFontStyleSet{});
}

TEST(ValueReaders, VerticalLineLists) {
  TRef<TStringList> list = New<TStringList>();
  list->Add(u"stale");
  EXPECT_EQ(ReadVertLineList(u"a||b|", list.Get()), 2);
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetString(0), u"a");
  EXPECT_EQ(list->GetString(1), u"b");

  EXPECT_EQ(ReadVertLineList(u"", list.Get()), 0);
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(ReadVertLineList(u"|one two|", list.Get()), 1);
  EXPECT_EQ(list->GetString(0), u"one two");
  EXPECT_EQ(ReadVertLineList(u"x|y|z", nullptr), 3);

  struct {
    std::u16string_view Value, Text;
    int32_t Index;
  } cases[] = {{u"b", u"a||b|", 1}, {u"a", u"a|a", 0},  {u"", u"a||b", -1},
               {u"B", u"a|b", -1},  {u"c", u"a|b", -1}, {u"x", u"", -1}};
  for (const auto& c : cases) EXPECT_EQ(GetPosInVertLineList(c.Value, c.Text), c.Index) << Utf8(c.Text);
}

TEST(ValueReaders, IntsToStringDropsTrailingRepeats) {
  struct {
    std::vector<int32_t> In;
    std::u16string_view Out;
  } cases[] = {{{1, 2, 2, 2}, u"1,2"}, {{3, 3}, u"3"},       {{}, u""}, {{5}, u"5"}, {{1, 2, 1}, u"1,2,1"},
               {{2, 2, 1}, u"2,2,1"},  {{-4, 7, 7}, u"-4,7"}};
  for (const auto& c : cases) EXPECT_EQ(IntsToString(c.In), c.Out);
}

TEST(ValueReaders, TextWithSize) {
  TSize size{-1, -1};
  EXPECT_EQ(String2TextAndSize(u"TextWithSize:100:50:Hello: World", size), u"Hello: World");
  EXPECT_EQ(size, (TSize{100, 50}));

  EXPECT_EQ(String2TextAndSize(u"TextWithSize: 30: 40:", size), u"");
  EXPECT_EQ(size, (TSize{30, 40}));
  EXPECT_EQ(String2TextAndSize(u"TextWithSize:w:h:x", size), u"x");
  EXPECT_EQ(size, (TSize{0, 0}));

  // Missing fields leave their parts of the size alone.
  size = TSize{-1, -1};
  EXPECT_EQ(String2TextAndSize(u"TextWithSize:12", size), u"");
  EXPECT_EQ(size, (TSize{-1, -1}));
  EXPECT_EQ(String2TextAndSize(u"TextWithSize:12:34", size), u"");
  EXPECT_EQ(size, (TSize{12, -1}));
  size = TSize{-1, -1};
  EXPECT_EQ(String2TextAndSize(u"Text", size), u"");
  EXPECT_EQ(size, (TSize{-1, -1}));

  const std::u16string written = TextAndSize2String(u"a:b", TSize{640, 480});
  EXPECT_EQ(written, u"TextWithSize:640:480:a:b");
  EXPECT_EQ(String2TextAndSize(written, size), u"a:b");
  EXPECT_EQ(size, (TSize{640, 480}));
}

// A text object's description with key points; the values the tests read back.
const char* const TEXT_OBJECT =
    "[S]\n"
    "object T:Text\n"
    "FontName=DejaVu Sans\n"
    "%s"
    "  object K1:KeyPoint\n"
    "  ScaleX=50\n"
    "  end\n"
    "  object K2:keypoint\n"
    "  end\n"
    "  object O:Other\n"
    "  ScaleX=50\n"
    "  end\n"
    "end\n";

// The text tests' own font set (DejaVu and Liberation only), so the measures do not depend on the
// fonts of the machine.
void UseTestFonts() {
  static const bool loaded = [] {
    std::string root = ORV_TEST_DATA_DIR;
    root.resize(root.size() - std::string_view("show/loading/tests/data").size());
    return FtUseFontConfigFile(root + "text/tests/data/fonts.conf");
  }();
  ASSERT_TRUE(loaded);
}

TRef<TIniFile> TextObject(const std::string& items) {
  UseTestFonts();
  std::string text = TEXT_OBJECT;
  text.replace(text.find("%s"), 2, items);
  return Project(text);
}

TIniObject* Obj(TIniFile* ini, std::u16string_view path) {
  TIniList* list = ini->FindSection(u"S");
  size_t start = 0;
  while (list && start <= path.size()) {
    size_t end = path.find(u':', start);
    if (end == std::u16string_view::npos) end = path.size();
    list = list->FindObject(path.substr(start, end - start));
    start = end + 1;
  }
  return static_cast<TIniObject*>(list);
}

double Scale(TIniFile* ini, std::u16string_view path, std::u16string_view ident) {
  return ToFloat(FindIdent(Obj(ini, path), ident), -1);
}

TRef<TStringList> Lines(std::initializer_list<std::u16string_view> lines) {
  TRef<TStringList> r = New<TStringList>();
  for (auto l : lines) r->Add(l);
  return r;
}

TEST(TextKeyPoints, ScaleWithTheTextHeight) {
  // The same single line: nothing changes, and missing scales are written as 100.
  TRef<TIniFile> same = TextObject("Text=Hello\n");
  ScaleTextComment(Obj(same.Get(), u"T"), Lines({u"Hello"}).Get());
  EXPECT_DOUBLE_EQ(Scale(same.Get(), u"T:K1", u"ScaleX"), 50);
  EXPECT_DOUBLE_EQ(Scale(same.Get(), u"T:K1", u"ScaleY"), 100);
  EXPECT_DOUBLE_EQ(Scale(same.Get(), u"T:K2", u"ScaleX"), 100);

  // One line grows to two: about twice the height; key points of any letter case scale alike,
  // other objects stay.
  TRef<TIniFile> grow = TextObject("Text=Hello\n");
  ScaleTextComment(Obj(grow.Get(), u"T"), Lines({u"Hello", u"World"}).Get());
  const double f = Scale(grow.Get(), u"T:K2", u"ScaleX") / 100;
  EXPECT_GT(f, 1.9);
  EXPECT_LT(f, 2.0);
  EXPECT_DOUBLE_EQ(Scale(grow.Get(), u"T:K2", u"ScaleY"), f * 100);
  EXPECT_DOUBLE_EQ(Scale(grow.Get(), u"T:K1", u"ScaleX"), f * 50);
  EXPECT_DOUBLE_EQ(Scale(grow.Get(), u"T:O", u"ScaleX"), 50);
  EXPECT_EQ(FindIdent(Obj(grow.Get(), u"T:O"), u"ScaleY"), nullptr);

  // The stored text is decoded from its escapes: two stored lines shrink to one.
  TRef<TIniFile> shrink = TextObject("Text=Hello\\nWorld\n");
  ScaleTextComment(Obj(shrink.Get(), u"T"), Lines({u"Hello"}).Get());
  EXPECT_NEAR(Scale(shrink.Get(), u"T:K2", u"ScaleX") / 100, 1 / f, 1e-9);

  // The line spacing of the description widens the gap between the lines.
  TRef<TIniFile> spaced = TextObject("Text=Hello\nLineSpacing=100\n");
  ScaleTextComment(Obj(spaced.Get(), u"T"), Lines({u"Hello", u"World"}).Get());
  const double g = Scale(spaced.Get(), u"T:K2", u"ScaleX") / 100;
  EXPECT_GT(g, 2.4);
  EXPECT_LT(g, 2.5);
}

TEST(TextKeyPoints, ScaleBetweenTwoDescriptions) {
  TRef<TIniFile> oldObj = TextObject("Text=Hello\nFontStyle=Bold\n");
  TRef<TIniFile> newObj = TextObject("Text=Hello\nFontStyle=Bold\n");
  ScaleTextCommentEx(Obj(oldObj.Get(), u"T"), Obj(newObj.Get(), u"T"));
  EXPECT_DOUBLE_EQ(Scale(newObj.Get(), u"T:K1", u"ScaleX"), 50);

  // The raw values are compared: an escaped line break is no line break here, so both texts are
  // one line of the same font and nothing scales.
  TRef<TIniFile> escaped = TextObject("Text=Hello\\nWorld\n");
  TRef<TIniFile> plain = TextObject("Text=Hello\n");
  ScaleTextCommentEx(Obj(plain.Get(), u"T"), Obj(escaped.Get(), u"T"));
  EXPECT_DOUBLE_EQ(Scale(escaped.Get(), u"T:K2", u"ScaleX"), 100);
  // The old description's key points are left alone.
  EXPECT_EQ(FindIdent(Obj(plain.Get(), u"T:K2"), u"ScaleX"), nullptr);

  // Each side is measured in its own font: the factor one way undoes the factor the other way.
  const auto factor = [](const std::string& oldFont, const std::string& newFont) {
    TRef<TIniFile> a = TextObject("Text=Hello\nFontName=" + oldFont + "\n");
    TRef<TIniFile> b = TextObject("Text=Hello\nFontName=" + newFont + "\n");
    ScaleTextCommentEx(Obj(a.Get(), u"T"), Obj(b.Get(), u"T"));
    return Scale(b.Get(), u"T:K2", u"ScaleX") / 100;
  };
  const double there = factor("DejaVu Sans", "Liberation Serif");
  const double back = factor("Liberation Serif", "DejaVu Sans");
  EXPECT_GT(std::fabs(there - 1), 0.01);
  EXPECT_NEAR(there * back, 1, 1e-9);
}

TEST(TextKeyPoints, EmptyTextsChangeNothing) {
  ScaleTextComment(nullptr, nullptr);
  ScaleTextCommentEx(nullptr, nullptr);
  // An empty text on either side gives no ratio to scale by.
  TRef<TIniFile> obj = TextObject("Text=Hello\n");
  ScaleTextCommentEx(nullptr, Obj(obj.Get(), u"T"));
  EXPECT_DOUBLE_EQ(Scale(obj.Get(), u"T:K1", u"ScaleX"), 50);
  EXPECT_EQ(FindIdent(Obj(obj.Get(), u"T:K2"), u"ScaleX"), nullptr);
  ScaleTextComment(Obj(obj.Get(), u"T"), Lines({}).Get());
  EXPECT_DOUBLE_EQ(Scale(obj.Get(), u"T:K1", u"ScaleX"), 50);
  TRef<TIniFile> empty = TextObject("Text=\n");
  ScaleTextComment(Obj(empty.Get(), u"T"), Lines({u"Hello"}).Get());
  EXPECT_DOUBLE_EQ(Scale(empty.Get(), u"T:K1", u"ScaleX"), 50);
}

}  // namespace
}  // namespace orv
