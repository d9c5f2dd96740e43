#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "show/loading/qxZylUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::Project;

// The idents of a section as "name=value", in order; "<none>" for a missing section.
std::vector<std::string> Idents(TIniFile* ini, std::u16string_view section) {
  TIniSection* s = ini->FindSection(section);
  if (!s) return {"<none>"};
  std::vector<std::string> lines;
  for (int32_t i = 0; i < s->Count(); ++i) {
    TIniItem* item = s->GetItem(i);
    if (item && item->IsIdent() && !item->Id().IsEmpty())
      lines.push_back(test::Utf8(item->GetName()) + "=" + test::Utf8(item->GetValue()));
  }
  return lines;
}

// The values of item1, item2, ... as a later reader sees them: up to the first missing number.
std::vector<std::string> Items(TIniFile* ini, std::u16string_view section) {
  std::vector<std::string> values;
  TIniSection* s = ini->FindSection(section);
  for (int32_t n = 1; s; ++n) {
    TIniItem* item = s->FindIdentNum(u"item", n);
    if (!item) break;
    values.push_back(test::Utf8(item->GetValue()));
  }
  return values;
}

const std::string Defaults =
    "[top-left]\nitem1=open:1\nitem2=save:1\nitem3=print:1\n"
    "[top-right]\nitem1=help:0\n"
    "[bottom-left]\nitem1=play:0\nitem2=stop:0\n"
    "[statusbar-left]\nitem1=zoom:0\n";

TEST(ToolbarMerge, OldLayoutIsCarriedIntoTheDefaults) {
  struct Case {
    const char* Name;
    std::string Old;
    std::vector<std::string> TopLeft;
    std::vector<std::string> BottomLeft;
  };
  const Case cases[] = {
      // Every default and nothing else, suffixes aside: the defaults as they are.
      {"same entries",
       "[top-left]\nitem1=print:7\nitem2=open:7\nitem3=save:7\n[top-right]\nitem1=help:7\n"
       "[bottom-left]\nitem1=stop:0\nitem2=play:0\n[statusbar-left]\nitem1=zoom:0\n",
       {"open:1", "save:1", "print:1"},
       {"play:0", "stop:0"}},
      // One extra entry goes after the defaults of its section, with its own suffix.
      {"extra entry",
       "[top-left]\nitem1=open:1\nitem2=save:1\nitem3=print:1\nitem4=mail:5\n[top-right]\nitem1=help:0\n"
       "[bottom-left]\nitem1=play:0\nitem2=stop:0\n[statusbar-left]\nitem1=zoom:0\n",
       {"open:1", "save:1", "print:1", "mail:5"},
       {"play:0", "stop:0"}},
      // A default the user had removed is dropped; the entries after it close up, appended ones
      // included, so a reader that stops at the first missing number still sees them all.
      {"removed default",
       "[top-left]\nitem1=open:1\nitem2=print:1\nitem3=mail:5\n[top-right]\nitem1=help:0\n"
       "[bottom-left]\nitem1=stop:0\n[statusbar-left]\nitem1=zoom:0\n",
       {"open:1", "print:1", "mail:5"},
       {"stop:0"}},
  };
  TRef<TIniFile> defaults = Project(Defaults);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TIniFile> old = Project(c.Old);
    TRef<TIniFile> merged = ImportToolbarIni(defaults.Get(), old.Get());
    ASSERT_TRUE(merged);
    EXPECT_NE(merged.Get(), defaults.Get());
    EXPECT_EQ(Items(merged.Get(), u"top-left"), c.TopLeft);
    EXPECT_EQ(Items(merged.Get(), u"bottom-left"), c.BottomLeft);
    EXPECT_EQ(Items(merged.Get(), u"top-right"), std::vector<std::string>{"help:0"});
    EXPECT_EQ(Items(merged.Get(), u"statusbar-left"), std::vector<std::string>{"zoom:0"});
    // No item beyond the ones read.
    EXPECT_EQ(Idents(merged.Get(), u"top-left").size(), c.TopLeft.size());
  }
  // The defaults themselves are never touched.
  EXPECT_EQ(Items(defaults.Get(), u"top-left"), (std::vector<std::string>{"open:1", "save:1", "print:1"}));
}

TEST(ToolbarMerge, MissingSectionsAndLayouts) {
  TRef<TIniFile> defaults = Project("[top-left]\nitem1=open:1\n");
  // An old section the defaults lack is made; old entries without a section are never read.
  TRef<TIniFile> old =
      Project("[top-left]\nitem1=open:1\n[top-right]\nitem1=x:1\nitem3=y:1\n[other]\nitem1=z:1\n");
  TRef<TIniFile> merged = ImportToolbarIni(defaults.Get(), old.Get());
  EXPECT_EQ(Items(merged.Get(), u"top-left"), std::vector<std::string>{"open:1"});
  EXPECT_EQ(Items(merged.Get(), u"top-right"), std::vector<std::string>{"x:1"});
  EXPECT_EQ(Idents(merged.Get(), u"other"), std::vector<std::string>{"<none>"});

  // No earlier layout: the defaults.
  merged = ImportToolbarIni(defaults.Get(), nullptr);
  EXPECT_EQ(Items(merged.Get(), u"top-left"), std::vector<std::string>{"open:1"});
  // No defaults: the old layout's entries, suffixes kept; an entry shorter than its suffix too.
  TRef<TIniFile> shortOld = Project("[top-left]\nitem1=a\nitem2=open:1\n");
  merged = ImportToolbarIni(nullptr, shortOld.Get());
  EXPECT_EQ(Items(merged.Get(), u"top-left"), (std::vector<std::string>{"a", "open:1"}));
}

TEST(LanguageMerge, ItemsEqualToTheBaseAreRemoved) {
  TRef<TIniFile> ini = Project(
      "; translated\n"
      "[Menu]\nOpen=Open\nSave=Sichern\nclose=Close\nExtra=Mehr\n"
      "[Same]\nA=1\nB=2\n"
      "[OnlyHere]\nA=1\n");
  TRef<TIniFile> base = Project(
      "[Menu]\nOpen=Open\nSave=Save\nClose=Close\n"
      "[same]\nA=1\nB=2\nC=3\n");
  SubstractLngIni(ini.Get(), base.Get());
  EXPECT_EQ(Idents(ini.Get(), u"Menu"), (std::vector<std::string>{"Save=Sichern", "Extra=Mehr"}));
  // Every item equal: the section stays, empty.
  EXPECT_EQ(Idents(ini.Get(), u"Same"), std::vector<std::string>{});
  EXPECT_EQ(Idents(ini.Get(), u"OnlyHere"), std::vector<std::string>{"A=1"});
  // Values compare exactly.
  TRef<TIniFile> cased = Project("[Menu]\nOpen=open\n");
  SubstractLngIni(cased.Get(), base.Get());
  EXPECT_EQ(Idents(cased.Get(), u"Menu"), std::vector<std::string>{"Open=open"});
  SubstractLngIni(nullptr, base.Get());
  SubstractLngIni(cased.Get(), nullptr);
  EXPECT_EQ(Idents(cased.Get(), u"Menu"), std::vector<std::string>{"Open=open"});
  // The base is left as it was.
  EXPECT_EQ(Idents(base.Get(), u"same"), (std::vector<std::string>{"A=1", "B=2", "C=3"}));
}

}  // namespace
}  // namespace orv
