/*
 * Feeds texts with <%...%> macros to the parser and checks both the text that comes back and the
 * questions the parser puts to its callback. TMacroOwner stands behind that callback: a test fills
 * Values, calls Parse, then looks in Asked for the macro names and numbers that arrived. The log
 * grows from call to call, so a test that counts questions clears it or takes a new owner first.
 */
#include "text/Zyl_MacrosToTextParser.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A parser whose owner answers from a map of (macro, number) to value and records every question.
struct TMacroOwner {
  std::map<std::pair<std::u16string, int32_t>, std::u16string> Values;
  std::vector<std::pair<std::u16string, int32_t>> Asked;
  TRef<TMTParser> Parser = New<TMTParser>();

  TMacroOwner() {
    // The callback holds a bare this, so a copied or moved owner would leave its parser answering
    // from the old object. The value must arrive empty because a miss leaves it as it is; a
    // leftover from the previous macro would otherwise pass for an answer.
    Parser->OnGetValue = [this](const std::u16string& macro, int32_t num, std::u16string& value) {
      EXPECT_TRUE(value.empty());
      Asked.emplace_back(macro, num);
      auto it = Values.find({macro, num});
      if (it != Values.end()) value = it->second;
    };
  }
  std::u16string Parse(const std::u16string& text) { return Parser->Parse(text); }
};

TEST(TextMacros, SlideMacrosInAnyCase) {
  TMacroOwner owner;
  owner.Values[{u"<%SlideIndex%>", 1}] = u"3";
  owner.Values[{u"<%SlidesCount%>", 1}] = u"12";
  EXPECT_EQ(owner.Parse(u"Slide <%slideindex%> of <%SLIDESCOUNT%>, again <%SlideIndex%>"),
            u"Slide 3 of 12, again 3");
  // The order shows that the parser works macro by macro and not from left to right: both
  // SlideIndex places are asked for before SlidesCount, which stands between them. A repeated
  // macro is asked for again, and its name arrives in one spelling whatever the text used.
  const std::vector<std::pair<std::u16string, int32_t>> asked = {
      {u"<%SlideIndex%>", 1}, {u"<%SlideIndex%>", 1}, {u"<%SlidesCount%>", 1}};
  EXPECT_EQ(owner.Asked, asked);
}

TEST(TextMacros, EmptyResultsBecomeOneSpace) {
  TMacroOwner owner;
  EXPECT_EQ(owner.Parse(u""), u" ");
  EXPECT_EQ(owner.Parse(u"<%SlideIndex%>"), u" ");
  EXPECT_EQ(owner.Parse(u"<%MainImg1.Width%>"), u" ");
  EXPECT_EQ(owner.Parse(u"plain"), u"plain");
}

TEST(TextMacros, ImageMacrosDeriveFromTheFullPath) {
  const struct {
    const char16_t *Path, *Macro, *Expected;
  } cases[] = {
      {u"/photos/2019/trip.final.jpg", u"PathNameExt", u"/photos/2019/trip.final.jpg"},
      {u"/photos/2019/trip.final.jpg", u"FileNameExt", u"trip.final.jpg"},
      {u"/photos/2019/trip.final.jpg", u"PathName", u"/photos/2019/trip.final"},
      {u"/photos/2019/trip.final.jpg", u"FileName", u"trip.final"},
      {u"/photos/2019/trip.final.jpg", u"FolderPath", u"/photos/2019/"},
      {u"/photos/2019/trip.final.jpg", u"FolderName", u"2019"},
      {u"/a/b/c.jpg", u"FolderName", u"b"},
      {u"C:\\show\\pics\\x.jpg", u"FolderName", u"pics"},
      {u"C:\\show\\pics\\x.jpg", u"FileNameExt", u"x.jpg"},
      {u"C:\\show\\pics\\x.jpg", u"FolderPath", u"C:\\show\\pics\\"},
      {u"c.jpg", u"FolderName", u""},
      {u"c.jpg", u"FolderPath", u""},
      {u"b/c.jpg", u"FolderName", u""},
  };
  for (const auto& c : cases) {
    TMacroOwner owner;
    owner.Values[{u".PathNameExt%>", 2}] = c.Path;
    // The brackets keep the result from being empty, so a missing folder shows as [] and not as
    // the single space. FolderName needs a separator on both sides of the name: /a/b/c.jpg gives
    // b, while b/c.jpg gives nothing.
    const std::u16string text = u"[<%MainImg2." + std::u16string(c.Macro) + u"%>]";
    EXPECT_EQ(owner.Parse(text), u"[" + std::u16string(c.Expected) + u"]")
        << test::Utf8(text) << " of " << test::Utf8(c.Path);
    // Every path part is asked for as the full path of the same image.
    ASSERT_EQ(owner.Asked.size(), 1u);
    EXPECT_EQ(owner.Asked[0], std::pair(std::u16string(u".PathNameExt%>"), 2));
  }
}

TEST(TextMacros, ExifDateAndTimeSplitAtTheFirstSpace) {
  TMacroOwner owner;
  // Both names are answered with the same full stamp and the parser cuts its part out: the date is
  // what precedes the space, the time what follows it. Without a space the whole value is the date
  // and the time is empty.
  owner.Values[{u".Exif.Date%>", 1}] = u"2019:05:01 12:30:00";
  owner.Values[{u".Exif.Time%>", 1}] = u"2019:05:01 12:30:00";
  owner.Values[{u".Exif.Date%>", 4}] = u"2019:05:01";
  owner.Values[{u".Exif.Time%>", 4}] = u"2019:05:01";
  EXPECT_EQ(owner.Parse(u"<%MainImg1.Exif.Time%>|<%mainimg1.exif.date%>"), u"12:30:00|2019:05:01");
  EXPECT_EQ(owner.Parse(u"<%MainImg4.Exif.Date%>|<%MainImg4.Exif.Time%>|"), u"2019:05:01||");
}

TEST(TextMacros, EveryImageSuffixIsAskedByItsOwnNameWithTheNumber) {
  const char16_t* own[] = {u".Width%>",
                           u".Height%>",
                           u".Exif.Comment%>",
                           u".Exif.Description%>",
                           u".IPTC.DocumentTitle%>",
                           u".IPTC.SpecialInstructions%>",
                           u".IPTC.AuthorByline%>",
                           u".IPTC.AuthorTitle%>",
                           u".IPTC.City%>",
                           u".IPTC.Sublocation%>",
                           u".IPTC.ProvinceState%>",
                           u".IPTC.Country%>",
                           u".IPTC.OTR%>",
                           u".IPTC.Headline%>",
                           u".IPTC.Credits%>",
                           u".IPTC.Source%>",
                           u".IPTC.Copyright%>",
                           u".IPTC.CaptionDescription%>",
                           u".IPTC.CaptionWriter%>"};
  TMacroOwner owner;
  // The 19 names above, the six path parts and the Exif date and time make 27, so adding a suffix
  // to the parser means changing this number too.
  EXPECT_EQ(owner.Parser->Suffixes->GetCount(), 27);
  for (const char16_t* suffix : own) {
    owner.Asked.clear();
    owner.Values[{suffix, 7}] = u"v";
    std::u16string upper = test::Wide(test::Utf8(suffix));
    for (char16_t& ch : upper)
      if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
    EXPECT_EQ(owner.Parse(u"<%MAINIMG7" + upper), u"v") << test::Utf8(suffix);
    ASSERT_EQ(owner.Asked.size(), 1u);
    EXPECT_EQ(owner.Asked[0], std::pair(std::u16string(suffix), 7));
  }
}

TEST(TextMacros, ImageNumbersAndUnknownSuffixes) {
  TMacroOwner owner;
  owner.Values[{u".Width%>", -1}] = u"640";
  owner.Values[{u".Width%>", 12}] = u"800";
  // A Num of -1 stands for no usable number: digits missing, mixed with letters, or beyond the
  // int32_t limit of 2147483647 as in 99999999999. The macro is still expanded, with the value
  // stored under -1.
  const struct {
    const char16_t *Text, *Expected;
    int32_t Num;
  } cases[] = {
      {u"w=<%MainImg.Width%>", u"w=640", -1},    {u"w=<%MainImg12.Width%>", u"w=800", 12},
      {u"w=<%MainImgx.Width%>", u"w=640", -1},   {u"w=<%MainImg99999999999.Width%>", u"w=640", -1},
      {u"w=<%MainImg-0x.Width%>", u"w=640", -1},
  };
  for (const auto& c : cases) {
    owner.Asked.clear();
    EXPECT_EQ(owner.Parse(c.Text), c.Expected) << test::Utf8(c.Text);
    ASSERT_EQ(owner.Asked.size(), 1u);
    EXPECT_EQ(owner.Asked[0].second, c.Num);
  }
  owner.Asked.clear();
  // With no suffix after it only the 9-character prefix goes.
  EXPECT_EQ(owner.Parse(u"<%MainImgX rest%> and <%MainImg"), u"X rest%> and ");
  EXPECT_TRUE(owner.Asked.empty());
  // The nearest suffix wins, whatever row it has.
  owner.Values[{u".Height%>", 3}] = u"480";
  EXPECT_EQ(owner.Parse(u"<%MainImg3.Height%><%MainImg12.Width%>"), u"480800");
}

TEST(TextMacros, ValuesHoldingTheirOwnMacroEnd) {
  TMacroOwner owner;
  // Values go in as plain text and are not scanned again. Otherwise <%slideindex%>! would bring
  // back the same macro with each replacement and the parsing would never end.
  owner.Values[{u"<%SlideIndex%>", 1}] = u"<%slideindex%>!";
  owner.Values[{u".IPTC.Headline%>", 1}] = u"see <%MainImg1.IPTC.Headline%>";
  owner.Values[{u".PathNameExt%>", 1}] = u"/x/<%MainImg1.FolderName%>/y.png";
  EXPECT_EQ(owner.Parse(u"<%SlideIndex%><%SlideIndex%>"), u"<%slideindex%>!<%slideindex%>!");
  EXPECT_EQ(owner.Parse(u"<%MainImg1.IPTC.Headline%>."), u"see <%MainImg1.IPTC.Headline%>.");
  EXPECT_EQ(owner.Parse(u"<%MainImg1.FolderName%>"), u"<%MainImg1.FolderName%>");
}

TEST(TextMacros, WithoutACallbackMacrosExpandToNothing) {
  TRef<TMTParser> parser = New<TMTParser>();
  // The capture has to exist before Parse runs, because the assertion about the missing callback
  // is printed during that call.
  test::TStdOutCapture out;
  EXPECT_EQ(parser->Parse(u"a<%SlideIndex%>b<%MainImg1.Width%>c"), u"abc");
  EXPECT_TRUE(out.Contains("Assertion"));
}

}  // namespace
}  // namespace orv
