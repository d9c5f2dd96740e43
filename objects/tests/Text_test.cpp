// Text objects: lines as read, macros, state colours, the rendering scale and its limits, button
// captions, and the factory row.

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/qxApplication.h"
#include "foundation/qxGuards.h"
#include "imaging/tests/JpegMetaTestUtils.h"
#include "objects/qxZylText.h"
#include "objects/tests/ObjectsTestSupport.h"
#include "render3d/tests/GraphicsStart.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::KeyPoint;
using test::LoadSlideText;
using test::SlideText;

// The text goes in as it is, so callers bring the quotes and escapes of the file format
// themselves. Extra keys stand before the key frame at time 0, which gives the text a scale unless
// the caller passes another frame.
std::string TextObject(const std::string& text, const std::string& keys = "",
                       const std::string& frame = "ScaleX=20\nScaleY=20\n") {
  return "object T:Text\nGUID=t\nText=" + text + "\nFontName=DejaVu Sans\n" + keys + KeyPoint(0, frame) +
         "end\n";
}

// Searches depth first, looking at an object before its children, so the first text in file order
// wins. A null root fails the cast and the loop condition and gives null.
TZylText* FirstText(TZylObject* root) {
  if (auto* t = dynamic_cast<TZylText*>(root)) return t;
  for (int32_t i = 0; root && i < root->GetCount(); ++i)
    if (TZylText* t = FirstText(root->GetItem(i))) return t;
  return nullptr;
}

// Narrows each 16-bit unit to one char, so the texts compared through it have to be ASCII.
std::string Utf8(const std::u16string& s) {
  return std::string(s.begin(), s.end());
}

TEST(TextLines, LinesAsReadAndEmptyTexts) {
  struct TCase {
    std::string Value;
    int32_t Count;
    std::string First;
  } cases[] = {
      {"\"\"", 0, ""},
      {"", 0, ""},
      {"\"One\"", 1, "One"},
      {"\"One\\nTwo\\nThree\"", 3, "One"},
      // A bad escape does not decode: no lines.
      {"\"One\\qTwo\"", 0, ""},
  };
  // A new host for each value keeps the cases independent. The escape \n inside the quotes
  // separates lines, so "One\nTwo\nThree" gives three.
  for (const TCase& c : cases) {
    test::TTestHost host;
    TRef<TZylSlide> slide = LoadSlideText(host.Host.Get(), SlideText(TextObject(c.Value)));
    TZylText* t = FirstText(slide.Get());
    ASSERT_NE(t, nullptr) << c.Value;
    EXPECT_EQ(t->GetLinesCount(), c.Count) << c.Value;
    EXPECT_EQ(Utf8(t->GetLine(0)), c.First) << c.Value;
    // An empty text reports no lines, yet its Lines list holds one blank. GetLine(0) hides that
    // blank and answers with an empty string, so code reading Lines directly must expect a string
    // that is not the text.
    if (c.Count == 0) {
      ASSERT_EQ(t->Lines->GetCount(), 1);
      EXPECT_EQ(Utf8(t->Lines->GetString(0)), " ");
    }
  }
}

TEST(TextLines, EditingLinesKeepsTheEmptyRule) {
  test::TTestHost host;
  TRef<TZylSlide> slide = LoadSlideText(host.Host.Get(), SlideText(TextObject("\"A\"")));
  TZylText* t = FirstText(slide.Get());
  ASSERT_NE(t, nullptr);
  t->SetLinesCount(2);
  t->SetLine(1, u"B");
  EXPECT_EQ(t->GetLinesCount(), 2);
  t->SetLinesCount(0);
  EXPECT_EQ(t->GetLinesCount(), 0);
  EXPECT_TRUE(t->EmptyText);
}

TEST(TextShadow, OnByDefaultForTextsOnlyForThem) {
  test::TTestHost host;
  // Neither object has a shadow key, so the difference comes from the object's type alone.
  TRef<TZylSlide> slide =
      LoadSlideText(host.Host.Get(), SlideText(TextObject("\"A\"") + "object I:Image\nGUID=i\nend\n"));
  ASSERT_EQ(slide->GetCount(), 2);
  EXPECT_TRUE(slide->GetItem(0)->ShadowEnable);
  EXPECT_FALSE(slide->GetItem(1)->ShadowEnable);
}

TEST(TextFactory, TypeSixMakesATextObject) {
  test::TTestHost host;
  TRef<TZylSlide> slide = New<TZylSlide>(host.Host.Get(), 0, nullptr);
  TRef<TZylObjectProps> props = New<TZylObjectProps>();
  // Goes straight through the default factory with a bare slide as owner and fresh properties; no
  // INI text is involved.
  TRef<TZylObject> obj = DefaultObjFunc(pot_Text, slide.Get(), props.Get());
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->ClassName(), "TZylText");
}

TEST(TextMacros, SlideNumberCountAndMissingMainPicture) {
  test::TTestHost host;
  // The count macro reads this host value, so it is set before the text is loaded and expanded.
  host.Host->SlidesCount = 7;
  TRef<TZylSlide> slide =
      LoadSlideText(host.Host.Get(),
                    SlideText(TextObject("\"<%SlideIndex%>/<%SlidesCount%>\\n[<%MainImg.PathNameExt%>]\"")));
  TZylText* t = FirstText(slide.Get());
  ASSERT_NE(t, nullptr);
  // Macros are expanded into ModifiedLines, which is what the checks read. Without a main picture
  // the path macro becomes nothing and the brackets around it stay: "[]".
  t->CreateModifiedLines();
  ASSERT_EQ(t->ModifiedLines->GetCount(), 2);
  EXPECT_EQ(Utf8(t->ModifiedLines->GetString(0)), "1/7");
  EXPECT_EQ(Utf8(t->ModifiedLines->GetString(1)), "[]");
}

void WriteBytes(const std::string& path, const test::Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(TextMacros, MainPictureMetadata) {
  test::TTempDir dir;
  using namespace test;
  // The by-line (record 2, data set 80) appears twice and must come out joined by a comma and a
  // blank. The city (data set 90) has blanks around it that must be trimmed.
  const Bytes iptc = [] {
    Bytes b;
    Append(b, DataSet(2, 80, "Ann Author"));
    Append(b, DataSet(2, 80, "Bob Second"));
    Append(b, DataSet(2, 90, "  Oslo "));
    return b;
  }();
  const std::string jpeg = dir.File("photo.jpg");
  // The IPTC records are wrapped in a resource block inside an APP13 segment, which has the marker
  // 0xED.
  WriteBytes(jpeg, JpegWith({Segment(0xED, App13Payload({ResourceBlock(0x0404, "", iptc)}))}));
  const std::string png = dir.File("plain.png");
  // The content is neither JPEG nor PNG: metadata macros on such a file must expand to nothing and
  // not fail.
  WriteBytes(png, Str("not a jpeg at all"));
  struct TCase {
    std::string File, Macro, Want;
  } cases[] = {
      {jpeg, "<%MainImg.IPTC.AuthorByline%>", "Ann Author, Bob Second"},
      {jpeg, "<%MainImg.IPTC.City%>", "Oslo"},
      {jpeg, "<%MainImg.PathNameExt%>", jpeg},
      {png, "<%MainImg.IPTC.AuthorByline%>", ""},
      {png, "<%MainImg.Exif.Comment%>", ""},
  };
  for (const TCase& c : cases) {
    test::TTestHost host;
    // The first picture has no index; the second is the main picture.
    TRef<TZylSlide> slide =
        LoadSlideText(host.Host.Get(),
                      SlideText("object A:Image\nGUID=a\nend\nobject I:Image\nGUID=i\nImageName=" + c.File +
                                "\nImageIndex=0\nend\n" + TextObject("\"" + c.Macro + "\"")));
    TZylText* t = FirstText(slide.Get());
    ASSERT_NE(t, nullptr);
    t->CreateModifiedLines();
    // An empty expansion is a single blank.
    const std::string got = Utf8(t->ModifiedLines->GetString(0));
    // A lone blank is folded into an empty string to match Want, so this comparison can't tell an
    // empty expansion from one that is really a single blank.
    EXPECT_EQ(got == " " ? std::string() : got, c.Want) << c.Macro << " " << c.File;
  }
}

TEST(TextColour, EqualStateColoursRenderInTheColourOthersWhiteAndTinted) {
  test::TTestHost host;
  TRef<TZylSlide> plain =
      LoadSlideText(host.Host.Get(), SlideText(TextObject("\"A\"", "TextColor=255,0,0\n")));
  TZylText* a = FirstText(plain.Get());
  ASSERT_NE(a, nullptr);
  // CopyParams fills RenderParams, from which the letters are drawn. Just the normal colour is
  // given, so hover equals it and the letters can be drawn in red directly.
  a->CopyParams();
  EXPECT_EQ(a->RenderParams.Color.R, 255);
  EXPECT_EQ(a->RenderParams.Color.G, 0);
  EXPECT_TRUE(a->ColorHover.IsEqual(a->ColorNormal));

  TRef<TZylSlide> hover = LoadSlideText(
      host.Host.Get(), SlideText(TextObject("\"A\"", "TextColor=255,0,0\nTextColorHover=0,0,255\n")));
  TZylText* b = FirstText(hover.Get());
  ASSERT_NE(b, nullptr);
  // Once two state colours differ, the letters are rendered white and get their colour as a tint
  // when shown. A state change then picks another tint, here ColorHover, and the picture can stay.
  b->CopyParams();
  EXPECT_EQ(b->RenderParams.Color.R, 255);
  EXPECT_EQ(b->RenderParams.Color.G, 255);
  EXPECT_EQ(b->RenderParams.Color.B, 255);
  b->SetState(bs_Hover);
  EXPECT_TRUE(b->ProfiledColor().IsEqual(b->ColorHover));
  // A colour change between different state colours needs no new rendering.
  b->ParamsChanged = false;
  b->SetColorClick(TFColor{0, 255, 0});
  EXPECT_FALSE(b->ParamsChanged);
}

TEST(TextScale, RenderedAtTheLargestScaleWithinTheLimits) {
  // The first scale is modest, the second is far too large on both axes, and the third has a
  // negative height whose size, 900, must count.
  struct TCase {
    std::string Frames;
  } cases[] = {{"ScaleX=20\nScaleY=20\n"}, {"ScaleX=3000\nScaleY=3700\n"}, {"ScaleX=40\nScaleY=-900\n"}};
  for (const TCase& c : cases) {
    test::TTestHost host;
    TRef<TZylSlide> slide =
        LoadSlideText(host.Host.Get(),
                      SlideText("object T:Text\nGUID=t\nText=\"Wide text\"\nFontName=DejaVu Sans\n" +
                                KeyPoint(0, c.Frames) + KeyPoint(5000, "ScaleX=10\nScaleY=10\n") + "end\n"));
    slide->SetTime(0, false, true);
    slide->UpdateCoord(true);
    TZylText* t = FirstText(slide.Get());
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->Image) << c.Frames;
    const TFloatSize ds = t->DefaultSize;
    ASSERT_GT(ds.CY, 0);
    const double s = t->TextScale;
    // Three limits hold at once: height, width and area of the rendered text. A long line can meet
    // the side limits and still be too large in area.
    EXPECT_LE(s * ds.CY, MAXTEXTSIDE);
    EXPECT_LE(s * ds.CX, MAXTEXTSIDE);
    EXPECT_LE(s * s * ds.CX * ds.CY, MAXTEXTAREA);
    // The wanted height (largest scale of the key frames, of the parent's visual height), halved
    // only as often as the limits require.
    const double wanted = t->Parent->VisSize.CY;
    double m = 0;
    // Repeats the search for the largest scale over the key frames, on both axes and without sign.
    // The frame at 5000 with scale 10 must not reduce the result.
    for (int32_t i = 0; i < t->Props->KeyFrames.Count; ++i) {
      float v = 0;
      if (t->Props->KeyFrames.GetItem(i)->GetValue(af_ScaleY, v)) m = std::max(m, double(std::fabs(v)));
      if (t->Props->KeyFrames.GetItem(i)->GetValue(af_ScaleX, v)) m = std::max(m, double(std::fabs(v)));
    }
    // With m = 20 and a parent height of 1080 the text wants 216 units of height; dividing by its
    // default height turns that into a scale.
    const double full = m * wanted / 100 / ds.CY;
    // The scale may be reduced by halving alone, so the logarithm has to be a whole number: a full
    // scale of 8 rendered at 2 gives 2 halvings.
    const double halvings = std::log2(full / s);
    EXPECT_NEAR(halvings, std::round(halvings), 1e-6) << c.Frames;
    const double twice = s * 2;
    // If the scale was halved, doubling it once must break a limit, or one halving was too many.
    // The bound of 0.5 separates no halving from one despite rounding.
    if (halvings > 0.5) {
      EXPECT_TRUE(twice * ds.CY > MAXTEXTSIDE || twice * ds.CX > MAXTEXTSIDE ||
                  twice * twice * ds.CX * ds.CY > MAXTEXTAREA)
          << c.Frames;
    }
  }
}

// A button stand-in: the first child text becomes its caption.
class TCaptionButton : public TZylImage, public TZylCaptionOwner {
 public:
  using TZylImage::TZylImage;
  // Keeps a plain pointer for the test to compare; the caption remains a child in the button's
  // item list.
  void SetCaption(TZylText* caption) override { Caption = caption; }
  std::u16string GetDirectory() override { return u"none"; }
  TZylText* Caption = nullptr;
};

// Replaces the object factory for as long as it lives and puts the former one back, also when an
// ASSERT leaves the test. Previous is static because Make is a plain function, so one hook at a
// time may exist: a nested one would store Make as its own predecessor and recurse without end.
struct TCaptionHook {
  TCaptionHook() {
    Previous = OBJFUNC;
    OBJFUNC = &Make;
  }
  ~TCaptionHook() { OBJFUNC = Previous; }
  static TRef<TZylObject> Make(TZylObjectType t, TZylObject* owner, TZylObjectProps* props) {
    // Just buttons are replaced; the other types go to the former factory, or give null if there
    // was none.
    if (t == pot_Button) return New<TCaptionButton>(owner, props);
    return Previous ? Previous(t, owner, props) : nullptr;
  }
  static inline TCreateObjFunc Previous = nullptr;
};

TEST(TextCaption, FirstChildOfAButtonKeepsOneLine) {
  // Must be in place before the slide is loaded, since loading is what creates the button.
  TCaptionHook hook;
  test::TTestHost host;
  TRef<TZylSlide> slide = LoadSlideText(
      host.Host.Get(), SlideText("object B:Button\nGUID=b\n" + KeyPoint(0, "Opacity=50\n") +
                                 TextObject("\"One\\nTwo\\nThree\"") + TextObject("\"X\\nY\"") + "end\n"));
  auto* b = dynamic_cast<TCaptionButton*>(slide->GetItem(0));
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetCount(), 2);
  auto* caption = dynamic_cast<TZylText*>(b->GetItem(0));
  auto* other = dynamic_cast<TZylText*>(b->GetItem(1));
  ASSERT_NE(caption, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(b->Caption, caption);
  EXPECT_TRUE(caption->InButton());
  EXPECT_FALSE(other->InButton());
  // The caption drops "Two" and "Three", while the second text in the same button keeps its two
  // lines: the rule concerns the caption and not texts in buttons generally.
  EXPECT_EQ(caption->GetLinesCount(), 1);
  EXPECT_EQ(other->GetLinesCount(), 2);
  EXPECT_FALSE(caption->ShadowEnable);
  EXPECT_TRUE(caption->TranspForClick);
  // Opacities come from the key frames and need an evaluation first. The button's 50 is the factor
  // 0.5 below.
  slide->SetTime(0, false, true);
  // The caption's opacity is multiplied by the button's object opacity.
  EXPECT_NEAR(caption->GetImageOpacity(), caption->GetOpacity() * 0.5f, 1e-3);
}

// Where a point of the object's rectangle (in fractions of its width and height) lies on the slide.
TFloatPoint OnSlide(TZylObject* o, float fx, float fy) {
  // Works in the object's own plane, then lets Basis place the point. With OriginShift.X = -100
  // and a width of 200, the fraction 0.2 lies at -60; a fraction of 1.2 falls beyond the far edge.
  const T3DPoint at = _3DPointAtBasis(
      o->Basis, T3DPoint{o->OriginShift.X + fx * o->Size.CX, o->OriginShift.Y + fy * o->Size.CY, 0});
  return TFloatPoint{at.X, at.Y};
}

TEST(TextHitTest, LettersHitGapsBetweenAndBesideLinesPassThrough) {
  // Two centred lines half a line apart; the second is one letter, so most of its row is empty.
  test::TTestHost host;
  TRef<TZylSlide> slide = LoadSlideText(
      host.Host.Get(),
      SlideText(TextObject("\"Wide text\\nX\"", "LineSpacing=100\n", "ScaleX=40\nScaleY=40\n")));
  // The time gives the scale and UpdateCoord the place and the picture, and the hit test needs
  // both.
  slide->SetTime(0, false, true);
  slide->UpdateCoord(true);
  TZylText* t = FirstText(slide.Get());
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->Image);
  ASSERT_GT(t->Size.CY, 0);
  // In line heights the text is 1 + 0.5 + 1 = 2.5 high. The first line therefore covers about 0 to
  // 0.4 of the height, the gap 0.4 to 0.6 and the second line the rest, so 0.2, 0.5 and 0.8 fall
  // in the middle of each.
  struct TCase {
    float FX, FY;
    bool Hit;
    const char* What;
  } cases[] = {
      // The first line is as wide as the ink box, whose left column is the bitmap's second.
      {0.0005f, 0.2f, true, "on the first line's left edge"},
      {0.2f, 0.2f, true, "on the first line"},
      {0.8f, 0.2f, true, "on the first line's end"},
      {0.5f, 0.8f, true, "on the X"},
      {0.5f, 0.5f, false, "between the lines"},
      {0.2f, 0.5f, false, "between the lines, left"},
      {0.15f, 0.8f, false, "beside the X, left"},
      {0.85f, 0.8f, false, "beside the X, right"},
      {1.2f, 0.2f, false, "outside the text"},
  };
  for (const TCase& c : cases) {
    const TFloatPoint at = OnSlide(t, c.FX, c.FY);
    TFloatPoint p;
    // Whatever else the slide returns, null or another object, counts as a miss for the text.
    EXPECT_EQ(slide->HitTest(at.X, at.Y, p, true) == t, c.Hit) << c.What;
  }
}

// Recognises a picture by the identification kept in its text store and not by its pixels. No
// image, no store or a store of another kind gives false.
bool Shows(TZylText* t, const std::u16string& word) {
  auto* store =
      t->Image && t->Image->Store ? dynamic_cast<TTextBitmapStore*>(t->Image->Store.Get()) : nullptr;
  return store && store->Store.Ident.find(word) != std::u16string::npos;
}

// Pumps the application's messages until Done or a bounded wait ends; Seen is asked after each.
template <class TDone, class TSeen>
bool PumpUntil(TDone done, TSeen seen) {
  // A steady clock, so that changes of the system time can neither cut the wait short nor stretch
  // it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < end) {
    App->ProcessMessages();
    seen();
    std::this_thread::yield();
  }
  // Asks once more, so a result that came with the last messages counts even if the time is up.
  return done();
}

TEST(TextWorker, OldPictureStaysUntilTheNewOneArrives) {
  test::StartGraphics();
  if (!App) GTEST_SKIP() << "no application";
  test::TTestHost host;
  TRef<TZylSlide> slide = LoadSlideText(host.Host.Get(), SlideText(TextObject("\"alpha\"")));
  slide->SetTime(0, false, true);
  TZylText* t = FirstText(slide.Get());
  ASSERT_NE(t, nullptr);
  // No producer is set yet, so the first picture is there right after SetTime, without any
  // messages being pumped.
  ASSERT_TRUE(Shows(t, u"alpha"));
  host.Host->AsyncTextProducer = New<TAsynTextProducer>(host.Accessor.Get());
  // Closes the producer on every way out of the test, including a failed ASSERT. Being declared
  // after the slide and the host, the guard runs before either is destroyed.
  const auto close = MakeScopeGuard([&] { host.Host->AsyncTextProducer->Close(); });

  // A new line: the worker renders it while the old picture stays on screen.
  TImage* old = t->Image.Get();
  t->SetLine(0, u"beta");
  t->UpdateCoord(false);
  // UpdateCoord has passed the request on and returned. The new picture is taken over while
  // messages are processed, so until the pump runs the old pointer must still be there.
  EXPECT_EQ(t->Image.Get(), old);
  TShadow* oldShadow = t->Shadow.Get();
  // Cleared so that the check after the pump shows that the arriving picture raised it. The shadow
  // has to be replaced together with the picture it belongs to.
  t->ModifiedFlag1 = false;
  ASSERT_TRUE(PumpUntil([&] { return Shows(t, u"beta"); }, [] {}));
  EXPECT_NE(t->Shadow.Get(), oldShadow);
  EXPECT_TRUE(t->ModifiedFlag1);

  // A request dropped by a reload never replaces the newer text: the worker answers in order, so
  // the dropped one would have come before the last.
  t->SetLine(0, u"gamma");
  t->UpdateCoord(false);
  // The reload comes between the request for "gamma" and its answer, so that answer is out of date
  // when it arrives.
  t->LoadParams(t->Props, true);
  t->SetLine(0, u"delta");
  t->UpdateCoord(false);
  bool sawDropped = false;
  // Looks after each round of messages and keeps a sighting once made, so even a brief appearance
  // of "gamma" fails the test.
  ASSERT_TRUE(PumpUntil([&] { return Shows(t, u"delta"); }, [&] { sawDropped |= Shows(t, u"gamma"); }));
  EXPECT_FALSE(sawDropped);
}
}  // namespace
}  // namespace orv
