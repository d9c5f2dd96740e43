/*
 * Checks how a style sheet becomes colours and states, and how artwork is recoloured to suit it.
 * Colour texts resolve through the palette to a hex value or a point between its min and max;
 * section and state names resolve through aliases and defaults to an object, which then holds one
 * state per scale. Most tests build a private store from the built-in sheet or a short text. The
 * shared stores are made once per process, so their tests start the program again and read what
 * the child prints.
 */
#include "toolkit/qxControlStyles.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/qxUTF8.h"
#include "foundation/roDeroVidod.h"
#include "resources/qxControlStylesRes.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "toolkit/tests/ToolkitTestSupport.h"

namespace orv {
namespace {

using test::Px;

// The flag names the palette section to read, nothing more; whether the store counts as dark is
// worked out from the palette's own colours.
TRef<TStylesStore> SheetStore(const std::string& text, bool dark) {
  TRef<TStringStream> s = New<TStringStream>(text);
  return New<TStylesStore>(s.Get(), dark ? u"darkcolors" : u"lightcolors");
}

TRef<TStylesStore> BuiltIn(bool dark) {
  const std::span<const uint8_t> b = GetBytes(STYLES_TXT);
  return SheetStore(std::string(b.begin(), b.end()), dark);
}

TFColorA Grey(uint8_t v) {
  return FColorA(v, v, v, 255);
}

// Translucent and close to black, unlike the palette colours used here, so a fallback cannot pass
// for a resolved colour.
const TFColorA kDefault = FColorA(1, 2, 3, 4);

TEST(StyleSheetColours, TextsResolveAgainstThePalette) {
  struct TCase {
    bool Dark;
    std::string Text;
    TFColorA Expected;
  };
  // A number is a position from min (0) to max (1), and may lie outside that range. Dark runs from
  // 56 to 240, so 0.5 gives 56 + 0.5 × 184 = 148 and -0.05 gives 46.8, rounded to 47. Light runs
  // from 240 down to 16, so 0.2 gives 240 - 44.8 = 195 and -0.1 gives 262, clamped to 255.
  const TCase cases[] = {
      {true, "0.5", Grey(148)},
      {false, "0.5", Grey(128)},
      {false, "0.2", Grey(195)},
      {true, "-0.05", Grey(47)},
      {false, "-0.05", Grey(251)},
      {false, "-0.1", Grey(255)},  // clamped
      {true, "1.3", Grey(255)},    // beyond the ink, clamped
      {true, "0", Grey(0x38)},     // the background
      {false, "1", Grey(0x10)},    // the ink
      {true, "0.5px", Grey(148)},  // trailing text is ignored
      {false, "#1080C0", FColorA(16, 128, 192, 255)},
      {true, "selfone", FColorA(0, 0x78, 0xD7, 255)},
      {false, "SELFONE", FColorA(0x10, 0x80, 0xC0, 255)},  // keys match without regard to case
      {true, "nosuchkey", kDefault},
      {true, "-", kDefault},
      {true, "", kDefault},
  };
  // Light at index 0 and dark at index 1, matching the lookup in the loop.
  TRef<TStylesStore> stores[2] = {BuiltIn(false), BuiltIn(true)};
  for (const TCase& c : cases) {
    TStylesStore* store = stores[c.Dark ? 1 : 0].Get();
    EXPECT_EQ(store->GetColorInt(TByteString(c.Text), kDefault), c.Expected)
        << c.Text << (c.Dark ? " dark" : " light");
  }
}

TEST(StyleSheetColours, PaletteKeysResolveThroughTheirValues) {
  TRef<TStylesStore> dark = BuiltIn(true);
  // "ScrollDef" is the text "0.3" in the dark palette, a range colour in turn.
  EXPECT_EQ(dark->GetColor(u"ScrollDef", kDefault), dark->GetRangeColor(0.3f));
  EXPECT_EQ(dark->GetColor(u"0.3", kDefault), dark->GetRangeColor(0.3f));
  EXPECT_EQ(dark->GetColor(u"", kDefault), kDefault);
  EXPECT_EQ(dark->GetColor(u"unknown", kDefault), kDefault);
  EXPECT_EQ(dark->Min, Grey(0x38));
  EXPECT_EQ(dark->Max, Grey(0xF0));
  // The ramp holds 256 steps from min to max, where step i is the range colour at i / 255.
  EXPECT_EQ(dark->Ramp[0], dark->Min);
  EXPECT_EQ(dark->Ramp[255], dark->Max);
  EXPECT_EQ(dark->Ramp[128], dark->GetRangeColor(128 / 255.0f));
}

TEST(StyleSheetColours, PaletteKeysInACycleGiveTheDefault) {
  TRef<TStylesStore> s = SheetStore(
      "[darkcolors]\r\nmin=#000000\r\nmax=#FFFFFF\r\nping=pong\r\npong=ping\r\nself=self\r\nlong=l1\r\n"
      "l1=l2\r\nl2=l3\r\nl3=0.5\r\n",
      true);
  // Following ping leads to pong and back without ever meeting a colour, so the lookup has to give
  // up rather than go on for ever.
  EXPECT_EQ(s->GetColor(u"ping", kDefault), kDefault);
  EXPECT_EQ(s->GetColorInt(TByteString("self"), kDefault), kDefault);
  // A chain that ends does resolve.
  EXPECT_EQ(s->GetColor(u"long", kDefault), s->GetRangeColor(0.5f));
}

TEST(StyleSheetColours, APaletteWithoutRangeTakesWhiteAndBlack) {
  TRef<TStylesStore> s = SheetStore("[lightcolors]\r\nselfone=#FF0000\r\n", false);
  // With neither end given, the range runs from white to black, which counts as light.
  EXPECT_EQ(s->Min, CLA_WHITE);
  EXPECT_EQ(s->Max, CLA_BLACK);
  EXPECT_FALSE(s->Dark);
  // -127.5 rounds half to even: -128.
  EXPECT_EQ(s->GetColorInt(TByteString("0.5"), kDefault), Grey(127));
  // A sheet without the palette at all gets it added empty.
  TRef<TStylesStore> none = SheetStore("just text\r\n", true);
  ASSERT_NE(none->Palette, nullptr);
  EXPECT_EQ(none->Min, CLA_WHITE);
  EXPECT_FALSE(none->Dark);  // the palette, not the name asked for, decides
}

TEST(StyleSheetStates, AliasesLeadToTheirObjects) {
  TRef<TStylesStore> dark = BuiltIn(true);
  TStyleState* press = dark->GetState(u"radiobtn", u"press", 1);
  TStyleState* hot = dark->GetState(u"radiobtn", u"hot", 1);
  // A state belongs to the object an alias ends at, not to the name asked for, so both names give
  // one pointer and its Id reads "hot".
  EXPECT_EQ(press, hot);
  EXPECT_EQ(test::Utf8(press->Obj->Id().ToString()), "hot");
  EXPECT_EQ(press->Obj->Owner(), dark->Ini->FindSection(u"radiobtn"));

  TStyleState* spd = dark->GetState(u"light_spdbtn", u"def", 1);
  // An alias may also lead into another section: the speed button's "def" is the very object of
  // "light_btn".
  EXPECT_EQ(spd->Obj, dark->Ini->FindSection(u"light_btn")->FindObject(u"def"));
  EXPECT_EQ(spd->Fone, FColorA(0xE1, 0xE1, 0xE1, 255));

  // Neither "btn" nor "default" has "hittest": the default "def" answers.
  TStyleState* hit = dark->GetState(u"btn", u"hittest", 1);
  EXPECT_EQ(hit->Obj, dark->DefObject);
  // An unknown section falls back to "default", an unknown state of a section to "default"'s.
  EXPECT_EQ(dark->GetState(u"nosuchkind", u"hot", 1)->Obj, dark->Defaults->FindObject(u"hot"));
  EXPECT_EQ(dark->GetState(u"txt", u"disabled", 1)->Obj, dark->Defaults->FindObject(u"disabled"));
}

TEST(StyleSheetStates, TheLightStoreStylesButtonsFromTheirLightSections) {
  TRef<TStylesStore> light = BuiltIn(false);
  TRef<TStylesStore> dark = BuiltIn(true);
  EXPECT_FALSE(light->Dark);
  EXPECT_TRUE(dark->Dark);
  // Each store parses its own sheet, so a section is compared with the one found in the same
  // store's Ini.
  EXPECT_EQ(light->GetStyle(u"btn")->Section, light->Ini->FindSection(u"light_btn"));
  EXPECT_EQ(light->GetStyle(u"spdbtn")->Section, light->Ini->FindSection(u"light_spdbtn"));
  EXPECT_EQ(dark->GetStyle(u"btn")->Section, dark->Ini->FindSection(u"btn"));
  // "txt" keeps its plain section in the light store too; the switch to a "light_" section shows
  // only for the two button kinds.
  EXPECT_EQ(light->GetStyle(u"txt")->Section, light->Ini->FindSection(u"txt"));
  EXPECT_EQ(light->GetStyle(u"nosuch")->Section, light->Defaults);
  // Items are made once, found without regard to case.
  EXPECT_EQ(light->GetStyle(u"BTN"), light->GetStyle(u"btn"));
  TStyleItem* btn = light->GetStyle(u"btn");
  // The item keeps the name it was asked for, although its section is "light_btn".
  EXPECT_EQ(test::Utf8(btn->Name.ToString()), "btn");
  EXPECT_EQ(btn->GetState(u"def", 1)->Fone, FColorA(0xE1, 0xE1, 0xE1, 255));
  // "def" of the light speed button is "def" of the light button.
  EXPECT_EQ(light->GetState(u"spdbtn", u"def", 1), light->GetState(u"btn", u"def", 1));
  // Asking without an item gives null; asking an item twice gives the same tags.
  EXPECT_EQ(TStyleItem::GetTags(nullptr), nullptr);
  EXPECT_EQ(btn->GetTags(), btn->GetTags());
}

TEST(StyleSheetStates, AStateIsMadeOncePerObjectAndScale) {
  TRef<TStylesStore> s = BuiltIn(true);
  // Scale 0 means not known yet: the state exists for its colours but has no generator, so it
  // cannot give views.
  TStyleState* zero = s->GetState(u"default", u"def", 0);
  EXPECT_EQ(zero->Generator.Get(), nullptr);
  TStyleState* big = s->GetState(u"default", u"def", 1.5f);
  // The first real scale is filled into the waiting state instead of making a second one, so
  // pointers taken at scale 0 stay good.
  EXPECT_EQ(big, zero);
  EXPECT_FLOAT_EQ(big->Scale, 1.5f);
  EXPECT_NE(big->Generator.Get(), nullptr);
  // The object remembers its states in hidden idents, one per scale: the suffix is the scale times
  // 100, so 1.5 gives "%idx150", and scale 1 has no suffix.
  EXPECT_NE(FindIdent(big->Obj, u"%idx0"), nullptr);
  EXPECT_NE(FindIdent(big->Obj, u"%idx150"), nullptr);
  TStyleState* two = s->GetState(u"default", u"def", 2);
  // The state made at scale 0 is already bound to 1.5, so another scale needs a state of its own.
  EXPECT_NE(two, big);
  EXPECT_FLOAT_EQ(two->Scale, 2);
  EXPECT_EQ(s->GetState(u"default", u"def", 2), two);
  EXPECT_EQ(s->GetState(u"default", u"def", 0), big);  // "%idx0" stays with the first
  TStyleState* one = s->GetState(u"default", u"def", 1);
  EXPECT_NE(FindIdent(one->Obj, u"%idx"), nullptr);
  // Five different requests have left three states, for 1.5, 2 and 1.
  EXPECT_EQ(s->States->Count(), 3);
  // A state made first at a scale also answers for scale 0.
  TStyleState* hot = s->GetState(u"default", u"hot", 1);
  EXPECT_EQ(s->GetState(u"default", u"hot", 0), hot);
}

TEST(StyleSheetStates, AnIdentOfTheSheetNamedLikeTheHiddenOnesIsNotTrusted) {
  TRef<TStylesStore> s = SheetStore(
      "[darkcolors]\r\nmin=#000000\r\nmax=#FFFFFF\r\n[default]\r\nobject def\r\n  fone=0.5\r\nend\r\n"
      "object hot\r\n  %idx=0\r\n  fone=1\r\nend\r\n",
      true);
  // "def" must come first: it then holds the first state, the one that the sheet's own "%idx=0" in
  // "hot" would point to. Were that ident believed, "hot" would come back as "def".
  TStyleState* def = s->GetState(u"default", u"def", 1);
  TStyleState* hot = s->GetState(u"default", u"hot", 1);
  EXPECT_NE(hot, def);
  EXPECT_EQ(hot->Fone, CLA_WHITE);
}

TEST(StyleSheetStates, ColoursFontAndFrameColourOfAState) {
  TRef<TStylesStore> light = BuiltIn(false);
  TStyleState* txt = light->GetState(u"txt", u"def", 1);
  // "framecolor" takes the frame; the font keeps the ink.
  EXPECT_EQ(txt->Color, light->GetRangeColor(0.8f));
  EXPECT_EQ(txt->Font.Colors.Text, light->Max.Color());
  EXPECT_EQ(txt->Fone, Grey(255));  // -0.1 clamps
  // Only the ink is drawn; the fill stays as the background of a box.
  EXPECT_EQ(txt->Font.Colors.Back, Grey(255).Color());
  EXPECT_TRUE(txt->Font.Colors.Transparent);
  EXPECT_EQ(txt->Typ, st_Box);
  // Missing colours come from the default object: its "color" and "fone".
  TStyleState* checkbox = light->GetState(u"checkbox", u"def", 1);
  EXPECT_EQ(checkbox->Color, light->DefColor);
  EXPECT_EQ(checkbox->Fone, light->DefFone);
  // "color" of "hot" holds a palette key, so the lookup goes on from the object into the palette.
  EXPECT_EQ(light->GetStateColor(u"default", u"hot", u"color", kDefault),
            light->GetColor(u"selfone", kDefault));
  EXPECT_EQ(checkbox->GetColor(u"nosuch", kDefault), kDefault);
}

TEST(StyleSheetStates, AStateWithoutAPictureDrawsNothing) {
  TRef<TStylesStore> s = SheetStore(
      "[darkcolors]\r\nmin=#000000\r\nmax=#FFFFFF\r\n[patch]\r\nobject def\r\n  typ=9Patch\r\n  "
      "fone=0.5\r\nend\r\n",
      true);
  TStyleState* patch = s->GetState(u"patch", u"def", 1);
  EXPECT_EQ(patch->Typ, st_NinePatch);
  test::TStdOutCapture out;
  // A type without a generator yields a null view and an assertion line, not a crash, so callers
  // of GetView must be ready for null.
  EXPECT_EQ(patch->GetView(20, 20).Get(), nullptr);
  EXPECT_TRUE(out.Contains("Assertion: ")) << out.Text();

  // Without this the earlier assertion would still be in the captured text when the next one is
  // checked.
  out.Clear();
  // The sheet has no "default" section, yet a state still comes back; it is the scale of 0 that
  // stops it from giving a view.
  TStyleState* zero = s->GetState(u"default", u"def", 0);
  EXPECT_EQ(zero->GetView(20, 20).Get(), nullptr);
  EXPECT_TRUE(out.Contains("Assertion: TStyleState.Scale=0")) << out.Text();
}

TEST(StyleSheetStates, UpdateViewSwapsOnlyWhenTheViewChanges) {
  TRef<TStylesStore> s = BuiltIn(true);
  TStyleState* def = s->GetState(u"default", u"def", 1);
  TStyleState* hot = s->GetState(u"default", u"hot", 1);
  TRef<TStageView> view;
  // The result says whether the reference was replaced. It turns true for a new size or state, and
  // for a null state while a view is still held.
  EXPECT_TRUE(TStyleState::UpdateView(def, view, 30, 20));
  TStageView* first = view.Get();
  EXPECT_EQ(first->RefCount(), 1);
  EXPECT_FALSE(TStyleState::UpdateView(def, view, 30, 20));
  EXPECT_EQ(view.Get(), first);
  // An unchanged call must not leave an extra count behind, or the view would outlive its user.
  EXPECT_EQ(first->RefCount(), 1);
  EXPECT_TRUE(TStyleState::UpdateView(hot, view, 30, 20));
  // The old view has been let go by now, so only its address is compared and nothing is read
  // through it.
  EXPECT_NE(view.Get(), first);
  EXPECT_TRUE(TStyleState::UpdateView(nullptr, view, 30, 20));
  EXPECT_EQ(view.Get(), nullptr);
  // The reference is already empty, so clearing it again is no change.
  EXPECT_FALSE(TStyleState::UpdateView(nullptr, view, 30, 20));
  view = def->GetView(5, 5);
  FreeView(view);
  EXPECT_EQ(view.Get(), nullptr);
}

// Builds a picture two pixels wide and one high. The format decides which row array is valid:
// PF_BGR8 has 24-bit rows and drops the alpha, while other formats passed here must have 32-bit
// rows. The bitmap is moved into the image.
TRef<TImage> TwoPixels(TFColorA a, TFColorA b, TPixelFormat* format) {
  TRef<TDirectBitmap> bmp = New<TDirectBitmap>(2, 1, format);
  if (format == PF_BGR8) {
    bmp->Rows24[0][0] = a.Color();
    bmp->Rows24[0][1] = b.Color();
  } else {
    bmp->Rows32[0][0] = a;
    bmp->Rows32[0][1] = b;
  }
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(bmp)), u"art");
}

TEST(StyleArtwork, AdaptImageRecoloursOnlyForADarkPalette) {
  TRef<TStylesStore> light = BuiltIn(false);
  TRef<TImage> art = TwoPixels(CLA_WHITE, CLA_BLACK, PF_BGR8);
  // Taken before the move empties art; the equal pointer shows that a light palette hands the
  // artwork back without a copy.
  TImage* raw = art.Get();
  EXPECT_EQ(AdaptImage(light.Get(), std::move(art)).Get(), raw);

  TRef<TStylesStore> dark = BuiltIn(true);
  TRef<TImage> adapted = AdaptImage(dark.Get(), TwoPixels(CLA_WHITE, CLA_BLACK, PF_BGR8));
  TRef<TDirectBitmap> px = test::StraightPixels(adapted.Get());
  EXPECT_EQ(Px(px.Get(), 0, 0), dark->Min);  // white becomes the background
  EXPECT_EQ(Px(px.Get(), 1, 0), dark->Max);  // black becomes the ink
  // Recolouring adds no alpha channel to artwork that had none.
  EXPECT_FALSE(adapted->GetOriginalBitmap()->PixelFormat->HasAlpha);

  TRef<TImage> withAlpha =
      AdaptImage(dark.Get(), TwoPixels(FColorA(255, 255, 255, 100), FColorA(0, 0, 0, 7), PF_BGRA8));
  px = test::StraightPixels(withAlpha.Get());
  EXPECT_EQ(Px(px.Get(), 0, 0), ChangeAlpha(dark->Min, 100));
  EXPECT_EQ(Px(px.Get(), 1, 0).A, 7);
  // Each channel looks up the ramp on its own at 255 minus its value: red 255 reads step 0, green
  // 0 reads step 255 and blue 128 reads step 127. Alpha passes through.
  EXPECT_EQ(AdaptColor(FColorA(255, 0, 128, 9), dark->Ramp),
            FColorA(dark->Min.R, dark->Max.G, dark->Ramp[127].B, 9));
}

TEST(StyleArtwork, TintingKeepsGreyAndColoursTheSaturated) {
  TRef<TImage> greys = TwoPixels(Grey(30), Grey(200), PF_BGR8);
  // The tint is weighted by how saturated a pixel is. Greys have no saturation and stay exactly as
  // they were, though the result is always 32-bit.
  TRef<TDirectBitmap> g = GetColorizedBitmap(greys.Get(), FColor(0, 0, 255));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->PixelFormat, PF_BGRA8);
  EXPECT_EQ(Px(g.Get(), 0, 0), Grey(30));
  EXPECT_EQ(Px(g.Get(), 1, 0), Grey(200));

  TRef<TImage> mixed = TwoPixels(FColorA(255, 0, 0, 200), Grey(90), PF_BGRA8);
  // With integer division the red pixel works out as 63 - 62 = 1 for red and green and 63 + 191 =
  // 254 for blue, and its alpha of 200 is kept.
  TRef<TDirectBitmap> m = GetColorizedBitmap(mixed.Get(), FColor(0, 0, 255));
  // Red: grey (0 + 0 + 255) / 4 = 63, the most saturated pixel: weight 255 of 256 toward blue.
  EXPECT_EQ(Px(m.Get(), 0, 0),
            FColorA(63 + 255 * (0 - 63) / 256, 63 + 255 * (0 - 63) / 256, 63 + 255 * (255 - 63) / 256, 200));
  EXPECT_EQ(Px(m.Get(), 1, 0), Grey(90));
  EXPECT_EQ(GetColorizedBitmap(nullptr, FColor(1, 2, 3)).Get(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The shared stores. Each case runs in a new process of its own: the stores are made once per
// process, and a process that has shown windows already holds them.

// The child's half, run only when a case starts the program again for it.
TEST(SharedStylesChild, Report) {
  // The variable is set by ChildReport alone, so an ordinary run of all tests skips this one.
  const char* folder = std::getenv("ORV_STYLES_CHILD_DIR");
  if (!folder) GTEST_SKIP() << "runs only as the child of the shared-store tests";
  // Must precede the first GetStyles call: the store is made then, looks for its file in this
  // folder, and is not made again.
  PROGRAMSTARTPATH = test::Wide(folder);
  TStylesStore* dark = GetStyles(true);
  TStylesStore* again = GetStyles(true);
  TStylesStore* light = GetStyles(false);
  // Flags print as 1 or 0 after a key, which the parent searches for as plain text.
  WriteStdOutLine("same=" + std::to_string(dark == again));
  WriteStdOutLine("differ=" + std::to_string(dark != light));
  WriteStdOutLine("min=" + test::Utf8(dark->Min.ToHex()));
  WriteStdOutLine("btn=" + std::to_string(dark->Ini->FindSection(u"btn") != nullptr));
}

// Runs the program again for that one test, passing the folder through the environment, and
// returns all it printed. The check is an EXPECT because a fatal ASSERT cannot be used in a
// function that returns a value.
std::string ChildReport(const std::string& folder) {
  std::string output;
  EXPECT_TRUE(test::RunSelf("SharedStylesChild.Report", {"ORV_STYLES_CHILD_DIR"},
                            {"ORV_STYLES_CHILD_DIR=" + folder}, output))
      << output;
  return output;
}

TEST(SharedStyles, TheBuiltInSheetWithoutAFileBesideTheProgram) {
  test::TTempDir dir;
  const std::string out = ChildReport(dir.Path());
  EXPECT_NE(out.find("same=1"), std::string::npos) << out;
  EXPECT_NE(out.find("differ=1"), std::string::npos) << out;
  // Min is printed with alpha first: opaque, then 38 three times, the grey of the built-in dark
  // palette.
  EXPECT_NE(out.find("min=FF383838"), std::string::npos) << out;
  EXPECT_NE(out.find("btn=1"), std::string::npos) << out;
}

TEST(SharedStyles, AStylesFileBesideTheProgramReplacesTheSheetWhole) {
  test::TTempDir dir;
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // child starts.
  std::ofstream(dir.File("styles.txt"), std::ios::binary) << "[darkcolors]\r\nmin=#102030\r\nmax=#FFFFFF\r\n";
  const std::string out = ChildReport(dir.Path());
  EXPECT_NE(out.find("min=FF102030"), std::string::npos) << out;
  EXPECT_NE(out.find("btn=0"), std::string::npos) << out;  // nothing merged from the built-in sheet
}

TEST(SharedStyles, AnUnreadableStylesFileFallsBackToTheBuiltInSheet) {
  test::TTempDir dir;
  // A directory of that name exists but cannot be read as a file. Unlike a file without read
  // permission, it also fails for a root user.
  ASSERT_EQ(mkdir(dir.File("styles.txt").c_str(), 0700), 0);
  const std::string out = ChildReport(dir.Path());
  EXPECT_NE(out.find("min=FF383838"), std::string::npos) << out;
  // The fallback must be quiet: an assertion line in the child's output would count as a failure.
  EXPECT_EQ(out.find("Assertion"), std::string::npos) << out;
}

TEST(SharedStyles, WindowsStartDark) {
  // Reads the global as it stands, so it holds only while no earlier test in the same process has
  // switched the mode.
  EXPECT_TRUE(DarkMode);
}

}  // namespace
}  // namespace orv
