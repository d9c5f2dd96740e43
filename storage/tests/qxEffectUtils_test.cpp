#include "storage/qxEffectUtils.h"

#include <string>

#include <gtest/gtest.h>

#include "testsupport/TestStrings.h"

namespace orv {
namespace {

using test::Text;

std::string Param(const char* text, const char* name) {
  return Text(GetCommaEffectParam(CommaList(TByteString(text), ';'), TByteString(name)));
}

TEST(EffectParams, BuildJoinsIdTypeAndParameters) {
  EXPECT_EQ(Text(BuildEffectParam(u"a1", u"Fade", u"dur:500")), "id:a1;type:Fade;dur:500");
  EXPECT_EQ(Text(BuildEffectParam(u"a1", u"Fade", u"")), "id:a1;type:Fade;");
  EXPECT_EQ(Text(BuildEffectParam(u"\u00E4", u"", u"x:1;y:2")), "id:\xC3\xA4;type:;x:1;y:2");
  // Nothing is escaped: a separator in the id becomes structure.
  const TByteString s = BuildEffectParam(u"a;type:Wipe", u"Fade", u"");
  EXPECT_EQ(Text(GetCommaEffectParam(CommaList(s, ';'), TByteString("type"))), "Wipe");
}

TEST(EffectParams, BuiltStringReadsBack) {
  const TByteString s = BuildEffectParam(u"a1", u"Fade", u"dur:500");
  const TCommaList list = CommaList(s, ';');
  EXPECT_EQ(Text(GetCommaEffectParam(list, TByteString("TYPE"))), "Fade");
  EXPECT_EQ(Text(GetCommaEffectParam(list, TByteString("id"))), "a1");
  EXPECT_EQ(Text(GetCommaEffectParam(list, TByteString("Dur"))), "500");
}

TEST(EffectParams, GetFindsTheFirstMatchingPair) {
  const struct {
    const char* Text;
    const char* Name;
    const char* Expected;
  } cases[] = {
      {"id:a1;type:Fade;dur:500", "missing", ""},
      {"id:a1;type:Fade;dur:500", "", ""},
      {"id:a1;type:Fade;dur:500", "ty", ""},  // whole names only
      {"url:http://x;b:2", "url", "http"},    // the value ends at a further ":"
      {"a:1;b:2;a:3", "A", "1"},              // the first pair wins
      {"a:;b:2", "a", ""},
      {"flag;x:1", "FLAG", ""},      // a pair without ":" has an empty value
      {"id:a1;type:Fade;", "", ""},  // the last empty item matches only the empty name
      {"id:a1;type:Fade;", "type", "Fade"},
      {":v;x:1", "", "v"},
      {"x:1;;y:2", "y", "2"},
      {"\xC3\x84RGER:1;\xE2\x84\xAA"
       "elvin:2",
       "\xC3\xA4rger", "1"},  // Unicode case folding
      {"\xC3\x84RGER:1;\xE2\x84\xAA"
       "elvin:2",
       "KELVIN", "2"},
      {"", "", ""},
      {"", "a", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " / " + c.Name);
    EXPECT_EQ(Param(c.Text, c.Name), c.Expected);
  }
}

}  // namespace
}  // namespace orv
