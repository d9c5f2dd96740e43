/*
 * Checks how an action's text becomes an action, an index and a parameter, by running a table of
 * inputs through String2ActionInfo and comparing the three results. Words match in any letter
 * case, but a leading blank makes a word unknown, and quotes around a parameter are stripped.
 */
#include "show/loading/ZylActionTypes.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(Actions, WordsAndPrefixes) {
  struct Case {
    std::u16string Text;
    TZylAction Action;
    // Stays 0 unless gotoslide has an opening parenthesis: "12" then gives 12, while "x" or
    // nothing at all gives -1.
    int32_t Index;
    std::u16string Param;
  };
  const Case cases[] = {
      {u"NextSlide", tpa_Next, 0, u""},
      {u"nextslide", tpa_Next, 0, u""},
      {u" nextslide", tpa_None, 0, u""},
      {u"", tpa_None, 0, u""},
      {u"EXIT", tpa_Exit, 0, u""},
      {u"gotofirstslide", tpa_GoToSlide, 0, u""},
      {u"changeprinter", tpa_ChangePrinter, 0, u""},
      {u"gotoslide(12)", tpa_GoToSlide, 12, u"12"},
      {u"gotoslide(x)", tpa_GoToSlide, -1, u"x"},
      {u"gotoslide(", tpa_GoToSlide, -1, u""},
      {u"runapp(\"Notes.TXT\")", tpa_RunApp, 0, u"Notes.TXT"},
      {u"RunAppAndExit('Tool')", tpa_RunAppAndExit, 0, u"Tool"},
      {u"openwebsite('a')", tpa_OpenWebPage, 0, u"a"},
      {u"writeemail(\"me@x.org\")", tpa_WriteEmail, 0, u"me@x.org"},
      {u"runpresentation(\"b.orvandel\")", tpa_RunPresentation, 0, u"b.orvandel"},
      {u"runpresentationandreturn(\"c\")", tpa_RunPresentationAndReturn, 0, u"c"},
      {u"opendialog(\"d1\")", tpa_OpenDialog, 0, u"d1"},
      {u"runapp(", tpa_RunApp, 0, u""},
      {u"jump", tpa_None, 0, u""},
  };
  for (const Case& c : cases) {
    const TZylActionInfo info = String2ActionInfo(c.Text);
    // Narrows each UTF-16 unit to a char for the failure message, which loses nothing because the
    // table is plain ASCII.
    const std::string label(c.Text.begin(), c.Text.end());
    EXPECT_EQ(info.Action, c.Action) << label;
    EXPECT_EQ(info.Index, c.Index) << label;
    EXPECT_EQ(info.Param, c.Param) << label;
  }
  const TZylActionInfo made = ActionInfo(tpa_SetPosition, 3, u"p");
  EXPECT_EQ(made.Action, tpa_SetPosition);
  EXPECT_EQ(made.Index, 3);
  EXPECT_EQ(made.Param, u"p");
}

}  // namespace
}  // namespace orv
