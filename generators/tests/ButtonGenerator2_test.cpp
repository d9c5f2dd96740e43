#include "generators/ButtonGenerator2.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxGuards.h"
#include "foundation/qxStream.h"
#include "foundation/roDeroVidod.h"
#include "generators/qxBtnWizzard.h"
#include "generators/tests/GeneratorTestUtils.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::ImagePixel;
using test::ImageSize;
using test::Level0;
using test::MatchesFormula;
using test::MatchesReference;
using test::SamePixels;
using test::TTempDir;
using test::Utf8;
using test::Wide;

// The part picture of the skins: no two columns and no two rows alike.
TFColorA SkinPixel(int32_t x, int32_t y) {
  return FColorA(uint8_t(x * 2), uint8_t(y * 6), uint8_t((x * 7 + y * 13) & 255), 255);
}

// One section of a skin on a 120 x 40 picture with L 10, T 8, R 12, B 9.
std::string SkinSection(const std::string& section, const std::string& file) {
  return "[" + section + "]\n" + "LeftTop=" + file + ",0,0,10,8\n" + "Top=" + file + ",10,0,108,8\n" +
         "RightTop=" + file + ",108,0,120,8\n" + "Right=" + file + ",108,8,120,31\n" + "RightBottom=" + file +
         ",108,31,120,40\n" + "Bottom=" + file + ",10,31,108,40\n" + "LeftBottom=" + file + ",0,31,10,40\n" +
         "Left=" + file + ",0,8,10,31\n" + "Center=" + file + ",10,8,108,31\n";
}

std::string SkinIni() {
  return SkinSection("NormalState", "normal.png") + SkinSection("HoverState", "hover.png") +
         SkinSection("ClickState", "click.png") +
         "[TextParams]\nColor=10,20,30\nBtnOffset=12.5\nBtnMinWidth=80\nFiltering=bilinear\n";
}

// Replaces the value of one key of the normal section (an empty value removes the line).
std::string WithNormalKey(std::string ini, const std::string& key, const std::string& value) {
  const size_t pos = ini.find("\n" + key + "=") + 1;
  const size_t end = ini.find('\n', pos);
  ini.replace(pos, end - pos + 1, value.empty() ? "" : key + "=" + value + "\n");
  return ini;
}

// The slide host's part loader: the key (skin name, "/", file name) below a buttons folder.
class TSkinLoader {
 public:
  explicit TSkinLoader(std::string base) : Base(std::move(base)) {}

  TRef<TImage> Load(const std::u16string& key) {
    std::lock_guard guard(Lock);
    ++Calls[Utf8(key)];
    return LoadImageFromFile(Wide(Base + "/" + Utf8(key)));
  }
  int32_t CallsOf(const std::string& key) {
    std::lock_guard guard(Lock);
    return Calls[key];
  }
  TBtnLoadImageEvent Event() { return TBtnLoadImageEvent::Of<&TSkinLoader::Load>(this); }

  std::string Base;
  std::mutex Lock;
  std::map<std::string, int32_t> Calls;
};

// A buttons folder made by the test; each test uses skin names of its own, because the part cache
// lives as long as the process.
class ButtonSkin : public ::testing::Test {
 protected:
  void SetUp() override { test::UseTestFonts(); }

  // A skin folder with the description and its three part pictures of Size.
  void MakeSkin(const std::string& skin, const std::string& ini, TSize size = TSize{120, 40}) {
    ASSERT_TRUE(ForceCreateFolder(Wide(Dir.File(skin))));
    test::MakeFile(Dir.File(skin + "/btn.ini"), ini);
    TRef<TSysBitmap> picture = test::MakePicture(size.cx, size.cy, SkinPixel);
    for (const char* file : {"normal.png", "hover.png", "click.png"})
      ASSERT_TRUE(test::WritePngFile(picture.Get(), Dir.File(skin + "/" + file)));
  }

  TButtonProducer* Producer(const std::string& skin) {
    TButtonProducer* p = Host->GetProducer(Wide(skin));
    p->ReadFromFile(Wide(Dir.File(skin + "/btn.ini")), Wide(skin));
    return p;
  }

  TTempDir Dir;
  TSkinLoader Loader{Dir.Path()};
  TRef<TButtonProducerHost> Host = New<TButtonProducerHost>(Loader.Event());
};

TFColorA Stretched(int32_t x, int32_t y, int32_t w) {
  if (x < 10) return SkinPixel(x, y);
  if (x >= w - 12) return SkinPixel(108 + x - (w - 12), y);
  return SkinPixel(10, y);
}

TEST_F(ButtonSkin, StretchesTheEdgesAndTheCentreAcrossTheWidth) {
  MakeSkin("stretch", SkinIni());
  TButtonProducer* p = Producer("stretch");
  ASSERT_TRUE(p->Loaded);
  EXPECT_EQ(p->Ini.BtnSize, (TSize{120, 40}));
  TRef<TImage> image = p->GetBtnBitmap(bs_Normal, false, 300, 0, 0, 0);
  ASSERT_EQ(ImageSize(image.Get()), (TSize{300, 40}));
  // Corners unchanged, edges and centre one source column repeated over x = 10 .. 287, right parts
  // at 288 .. 299; no tint changes nothing.
  EXPECT_TRUE(MatchesFormula(
      Level0(image.Get()), [](int32_t x, int32_t y) { return Stretched(x, y, 300); }, "skin-stretch"));
  EXPECT_EQ(image->Params.FileName, u"Button: 0:300:0:0:0:stretch");
  // Each part picture is loaded once for the whole skin.
  p->GetBtnBitmap(bs_Normal, false, 200, 0, 0, 0);
  EXPECT_EQ(Loader.CallsOf("stretch/normal.png"), 1);
  EXPECT_EQ(Loader.CallsOf("stretch/hover.png"), 0);
}

TEST_F(ButtonSkin, TintIsAppliedAndEachTintIsItsOwnPicture) {
  MakeSkin("tint", SkinIni());
  TButtonProducer* p = Producer("tint");
  TRef<TImage> plain = p->GetBtnBitmap(bs_Hover, false, 150, 0, 0, 0);
  TRef<TImage> shifted = p->GetBtnBitmap(bs_Hover, false, 150, 120, 0, 0);
  TRef<TImage> shifted2 = p->GetBtnBitmap(bs_Hover, false, 150, 240, 0, 0);
  EXPECT_EQ(shifted->Params.FileName, u"Button: 1:150:120:0:0:tint");
  EXPECT_EQ(shifted2->Params.FileName, u"Button: 1:150:240:0:0:tint");
  EXPECT_NE(shifted.Get(), shifted2.Get());
  // A third of the hue circle moves red to green: the red channel of the plain picture reappears in
  // the green channel (within the integer HSL's rounding), alpha stays.
  const TFColorA a = ImagePixel(plain.Get(), 140, 20), b = ImagePixel(shifted.Get(), 140, 20);
  EXPECT_NEAR(b.G, a.R, 3);
  EXPECT_NEAR(b.B, a.G, 3);
  EXPECT_EQ(b.A, 255);
  TRef<TImage> darker = p->GetBtnBitmap(bs_Hover, false, 150, 0, 0, -100);
  EXPECT_EQ(ImagePixel(darker.Get(), 140, 20), FColorA(0, 0, 0, 255));
}

TEST_F(ButtonSkin, TextParamsAndFilteringModes) {
  MakeSkin("params", SkinIni());
  TButtonProducer* p = Producer("params");
  EXPECT_EQ(p->Ini.Color, (TFColor{30, 20, 10}));
  EXPECT_EQ(p->Ini.BtnOffset, 12.5f);
  EXPECT_EQ(p->Ini.BtnMinWidth, 80.0f);
  EXPECT_EQ(p->Ini.Parts[bs_Click][bip_Right].Name, u"click.png");
  EXPECT_EQ(p->Ini.Parts[bs_Click][bip_Right].Rect, (TRect{108, 8, 120, 31}));

  const std::pair<const char*, TFilteringMode> cases[] = {
      {"Nearest", fm_Nearest}, {"bilinear", fm_Bilinear}, {"DEFAULT", fm_Default},
      {"Linear", fm_Default},  {"", fm_Default},
  };
  for (const auto& [text, mode] : cases) {
    TRef<TButtonProducer> q = New<TButtonProducer>();
    TRef<TStringStream> s = New<TStringStream>(std::string("[TextParams]\nFiltering=") + text + "\n");
    EXPECT_TRUE(q->ReadFromStream(s.Get(), u"f"));
    EXPECT_EQ(q->Ini.Filtering, mode) << text;
    EXPECT_EQ(q->Ini.Color, (TFColor{0, 0, 0})) << text;
    EXPECT_EQ(q->Name, u"f");
  }
  // A part value: name, four integers (a bad one reads 0), further items ignored.
  TRef<TButtonProducer> q = New<TButtonProducer>();
  TRef<TStringStream> s = New<TStringStream>(std::string("[HoverState]\nTop=a b.png,1,x,3,4,5,6\n"));
  q->ReadFromStream(s.Get(), u"g");
  EXPECT_EQ(q->Ini.Parts[bs_Hover][bip_Top].Name, u"a b.png");
  EXPECT_EQ(q->Ini.Parts[bs_Hover][bip_Top].Rect, (TRect{1, 0, 3, 4}));
  EXPECT_EQ(q->Ini.Parts[bs_Hover][bip_Left].Name, u"");
}

TEST_F(ButtonSkin, MissingKeysCopyNothing) {
  // No Left key: that part copies nothing, and the left border is 0 pixels wide, so the centre
  // starts at x = 0. A Center without a rectangle repeats column 0.
  std::string ini = WithNormalKey(SkinIni(), "Left", "");
  ini = WithNormalKey(ini, "Center", "normal.png");
  MakeSkin("missing", ini);
  TButtonProducer* p = Producer("missing");
  EXPECT_EQ(p->Ini.Parts[bs_Normal][bip_Left].Name, u"");
  EXPECT_EQ(p->Ini.Parts[bs_Normal][bip_Left].Rect, (TRect{0, 0, 0, 0}));
  TRef<TImage> image = p->GetBtnBitmap(bs_Normal, false, 200, 0, 0, 0);
  EXPECT_TRUE(MatchesFormula(
      Level0(image.Get()),
      [](int32_t x, int32_t y) {
        if (y >= 8 && y < 31 && x < 188) return SkinPixel(0, y);
        return Stretched(x, y, 200);
      },
      "skin-missing-keys"));
  // With no Center at all there is no name to find the part picture by.
  MakeSkin("nocenter", WithNormalKey(SkinIni(), "Center", ""));
  TRef<TImage> error = Producer("nocenter")->GetBtnBitmap(bs_Normal, false, 200, 0, 0, 0);
  EXPECT_TRUE(SamePixels(error.Get(), p->GetErrTxtBitmap(u"Incorrect Image: ").Get()));
}

TEST_F(ButtonSkin, WrongSizedPartGivesTheErrorPicture) {
  MakeSkin("wrongsize", SkinIni(), TSize{100, 40});
  TButtonProducer* p = Producer("wrongsize");
  TRef<TImage> image = p->GetBtnBitmap(bs_Normal, false, 300, 0, 0, 0);
  ASSERT_TRUE(image);
  EXPECT_TRUE(MatchesReference(Level0(image.Get()), "error_incorrect_image.png", {2, 0}));
  // Yellow text on blue.
  EXPECT_EQ(ImagePixel(image.Get(), 0, 0), FColorA(0, 0, 255, 255));
}

TEST_F(ButtonSkin, WithoutTheImageCacheEveryButtonIsAnError) {
  MakeSkin("nocache", SkinIni());
  TButtonProducer* p = Producer("nocache");
  TRef<THashBitmaps> saved;
  {
    TLockGuard guard(ButtonLock.Get());
    saved = std::move(HashBitmaps);
  }
  auto restore = MakeScopeGuard([&saved] {
    TLockGuard guard(ButtonLock.Get());
    HashBitmaps = std::move(saved);
  });
  TRef<TImage> image = p->GetBtnBitmap(bs_Normal, false, 300, 0, 0, 0);
  EXPECT_TRUE(MatchesReference(Level0(image.Get()), "error_file_open.png", {2, 0}));
  EXPECT_EQ(Loader.CallsOf("nocache/normal.png"), 0);
}

TEST_F(ButtonSkin, MissingPartFileIsAskedForOnce) {
  MakeSkin("nofile", WithNormalKey(SkinIni(), "Center", "absent.png,10,8,108,31"));
  TButtonProducer* p = Producer("nofile");
  TRef<TImage> first = p->GetBtnBitmap(bs_Normal, false, 300, 0, 0, 0);
  TRef<TImage> second = p->GetBtnBitmap(bs_Normal, false, 300, 0, 0, 0);
  EXPECT_TRUE(SamePixels(first.Get(), p->GetErrTxtBitmap(u"Incorrect Image: absent.png").Get()));
  EXPECT_TRUE(SamePixels(second.Get(), first.Get()));
  EXPECT_EQ(Loader.CallsOf("nofile/absent.png"), 1);
}

TEST_F(ButtonSkin, CancelEndsThePartAndTheNextPartBegins) {
  MakeSkin("cancel", SkinIni());
  TButtonProducer* p = Producer("cancel");
  int32_t calls = 0;
  p->OnProgress = TProgressCallBack::FromProc(
      [](void* data, TRefObject* sender, bool& cancel) {
        EXPECT_NE(sender, nullptr);
        ++*static_cast<int32_t*>(data);
        cancel = true;
      },
      &calls);
  TRef<TImage> image = p->GetBtnBitmap(bs_Normal, false, 300, 0, 0, 0);
  // Every part writes its first row only: rows 0 (top parts), 8 (centre, left, right), 31 (bottom
  // parts).
  EXPECT_EQ(calls, 9);
  EXPECT_TRUE(MatchesFormula(
      Level0(image.Get()),
      [](int32_t x, int32_t y) {
        return y == 0 || y == 8 || y == 31 ? Stretched(x, y, 300) : CLA_TRANSPARENT;
      },
      "skin-cancel"));
}

TEST_F(ButtonSkin, NarrowButtonsDrawTheRightPartsFromWidthMinusRight) {
  MakeSkin("narrow", SkinIni());
  TButtonProducer* p = Producer("narrow");
  // W = 15 < L + R = 22: no middle; the right parts start at 3 and the parts are drawn in their
  // order, so the left-bottom corner comes last.
  TRef<TImage> image = p->GetBtnBitmap(bs_Normal, false, 15, 0, 0, 0);
  EXPECT_TRUE(MatchesFormula(
      Level0(image.Get()),
      [](int32_t x, int32_t y) {
        if (y >= 31 && x < 10) return SkinPixel(x, y);
        return x >= 3 ? SkinPixel(108 + x - 3, y) : SkinPixel(x, y);
      },
      "skin-narrow"));
  TRef<TImage> one = p->GetBtnBitmap(bs_Normal, false, 1, 0, 0, 0);
  EXPECT_EQ(ImageSize(one.Get()), (TSize{1, 40}));
}

TEST_F(ButtonSkin, RectanglesOutsideThePicturesAreClipped) {
  std::string ini = WithNormalKey(SkinIni(), "LeftTop", "normal.png,-50,-50,500,500");
  ini = WithNormalKey(ini, "Top", "normal.png,-5,0,108,8");
  ini = WithNormalKey(ini, "RightTop", "normal.png,100000,-2000000000,2000000000,8");
  MakeSkin("outside", ini);
  TButtonProducer* p = Producer("outside");
  TRef<TImage> image = p->GetBtnBitmap(bs_Normal, false, 300, 0, 0, 0);
  // The big corner copies the whole picture where it lands (x < 120); the top edge repeats a column
  // outside the picture, so nothing; the right-top corner's columns lie outside the picture.
  EXPECT_TRUE(MatchesFormula(
      Level0(image.Get()),
      [](int32_t x, int32_t y) {
        if (x < 120) return SkinPixel(x, y);
        if (y < 8) return CLA_TRANSPARENT;
        return Stretched(x, y, 300);
      },
      "skin-outside"));
  // A skin whose bottom lies two billion pixels down asks for no canvas at all.
  MakeSkin("tall", WithNormalKey(SkinIni(), "Bottom", "normal.png,10,31,108,2000000000"));
  EXPECT_FALSE(Producer("tall")->GetBtnBitmap(bs_Normal, false, 300, 0, 0, 0));
}

TEST_F(ButtonSkin, CanvasSizesOutsideTheLimitsGiveNoPicture) {
  MakeSkin("limits", SkinIni());
  TButtonProducer* p = Producer("limits");
  for (int32_t w : {0, -5, 16385, 2147483647})
    EXPECT_FALSE(p->GetBtnBitmap(bs_Normal, false, w, 0, 0, 0)) << w;
  EXPECT_EQ(ImageSize(p->GetBtnBitmap(bs_Normal, false, 16384, 0, 0, 0).Get()), (TSize{16384, 40}));
}

TEST_F(ButtonSkin, ButtonsOfSeveralShowsAreMadeAtOnce) {
  for (int32_t i = 0; i < 4; ++i) MakeSkin("thread" + std::to_string(i), SkinIni());
  std::vector<TButtonProducer*> producers;
  for (int32_t i = 0; i < 4; ++i) producers.push_back(Producer("thread" + std::to_string(i)));
  std::atomic<int32_t> good{0};
  std::vector<std::thread> threads;
  for (int32_t i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      for (int32_t k = 0; k < 5; ++k) {
        const int32_t w = 100 + 10 * k + i;
        TRef<TImage> image = producers[size_t(i)]->GetBtnBitmap(TButtonState(k % 3), false, w, 0, 0, 0);
        if (image && ImagePixel(image.Get(), w - 1, 39) == Stretched(w - 1, 39, w) &&
            ImagePixel(image.Get(), w / 2, 20) == SkinPixel(10, 20))
          ++good;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good.load(), 20);
}

// ---------------------------------------------------------------------------------------------
// Names and producers

TEST(ButtonNames, SkinButtonNamesRoundTrip) {
  std::u16string skin;
  TButtonState state;
  int32_t w, hue, sat, light;
  StringToBtnParams(u"Button: 1:300:0:0:0:skin:x", skin, state, w, hue, sat, light);
  EXPECT_EQ(skin, u"skin:x");
  EXPECT_EQ(state, bs_Hover);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(hue + sat + light, 0);
  EXPECT_EQ(BtnParamsToString(skin, state, w, hue, sat, light), u"Button: 1:300:0:0:0:skin:x");

  StringToBtnParams(BtnParamsToString(u"Aqua", bs_Click, 90, -30, 25, -100), skin, state, w, hue, sat, light);
  EXPECT_EQ(skin, u"Aqua");
  EXPECT_EQ(state, bs_Click);
  EXPECT_EQ(w, 90);
  EXPECT_EQ(hue, -30);
  EXPECT_EQ(sat, 25);
  EXPECT_EQ(light, -100);

  // The first eight characters are skipped unchecked; bad numbers read 0, a state beyond the three
  // reads normal; a short text leaves an empty skin.
  StringToBtnParams(u"XXXXXXXX2:w:$10: 5:7:s", skin, state, w, hue, sat, light);
  EXPECT_EQ(state, bs_Click);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(hue, 0);
  EXPECT_EQ(sat, 5);
  EXPECT_EQ(skin, u"s");
  StringToBtnParams(u"Button: 9:12", skin, state, w, hue, sat, light);
  EXPECT_EQ(state, bs_Normal);
  EXPECT_EQ(w, 12);
  EXPECT_EQ(skin, u"");
  StringToBtnParams(u"Butt", skin, state, w, hue, sat, light);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(skin, u"");
}

TEST(ButtonNames, GeneratedStateNames) {
  TButtonState state;
  std::u16string data;
  StringToBtnPresParams(u"CustomBtn:2:{\"Name\":\"a:b\",\"None\":{}}", state, data);
  EXPECT_EQ(state, bs_Click);
  EXPECT_EQ(data, u"{\"Name\":\"a:b\",\"None\":{}}");
  StringToBtnPresParams(u"CustomBtn:x:{}", state, data);
  EXPECT_EQ(state, bs_Normal);
  EXPECT_EQ(data, u"{}");
  StringToBtnPresParams(u"CustomBtn", state, data);
  EXPECT_EQ(data, u"");
}

TEST(ButtonProducers, FoundByExactNameNewestFirst) {
  TRef<TButtonProducerHost> host = New<TButtonProducerHost>();
  TButtonProducer* a = host->GetProducer(u"Aqua");
  EXPECT_FALSE(a->Loaded);
  EXPECT_EQ(host->GetProducer(u"Aqua"), a);
  TButtonProducer* lower = host->GetProducer(u"aqua");
  EXPECT_NE(lower, a);
  // Of two producers with one name the newest answers.
  lower->Name = u"Aqua";
  EXPECT_EQ(host->GetProducer(u"Aqua"), lower);
  EXPECT_EQ(host->Producers->Count(), 2);
}

// ---------------------------------------------------------------------------------------------
// Generated skins through the file accessor

// The slide host's answer to "CustomBtn:" names: the state picture of the description.
class TGeneratedButtons {
 public:
  TRef<TImage> Answer(TFileSource*, const std::u16string& name) {
    if (name.rfind(u"CustomBtn:", 0) != 0 || Refuse) return nullptr;
    TButtonState state;
    std::u16string data;
    StringToBtnPresParams(name, state, data);
    Generator->SetData(data);
    return Generator->GetButton(TBTNState(state));
  }

  bool Refuse = false;
  TRef<TButtonGenerator> Generator = New<TButtonGenerator>();
};

const std::u16string kGeneratedLook =
    u"{\"Name\":\"g\","
    u"\"None\":{\"FillColor\":{\"FillType\":0,\"Color1\":\"FF0000FF\"},"
    u"\"Border\":{\"Radius\":0.1,\"Width\":0.05,\"Color\":\"FF000000\"}},"
    u"\"Hot\":{\"FillColor\":{\"FillType\":0,\"Color1\":\"FF00FF00\"},"
    u"\"Border\":{\"Radius\":0.1,\"Width\":0.05,\"Color\":\"FF000000\"}},"
    u"\"Pressed\":{\"FillColor\":{\"FillType\":0,\"Color1\":\"FFFF0000\"},"
    u"\"Border\":{\"Radius\":0.1,\"Width\":0.05,\"Color\":\"FF000000\"}}}";

class GeneratedSkin : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseTestFonts();
    Handle = Source->RegisterLoadCallback(TLoadCallback::Of<&TGeneratedButtons::Answer>(&Buttons));
  }

  TGeneratedButtons Buttons;
  TRef<TFileSource> Source = New<TRealFileSource>();
  TRef<TFileAccessor> Accessor = New<TFileAccessor>(Source.Get());
  TRef<TCallbackHandle> Handle;
  TRef<TButtonProducerHost> Host = New<TButtonProducerHost>();
};

TEST_F(GeneratedSkin, PartsAreLaidOutOnTheMargins) {
  TButtonProducer* p = Host->GetProducer(u"CustomBtn:" + kGeneratedLook);
  p->ReadFromString(kGeneratedLook, Accessor.Get());
  EXPECT_TRUE(p->Loaded);
  EXPECT_EQ(p->Name, u"CustomBtn:" + kGeneratedLook);
  const TRect expected[9] = {{0, 0, 25, 25},        {25, 0, 1175, 25},      {1175, 0, 1202, 25},
                             {1175, 25, 1202, 375}, {1175, 375, 1202, 402}, {25, 375, 1175, 402},
                             {0, 375, 25, 402},     {0, 25, 25, 375},       {25, 25, 1175, 375}};
  const char16_t* names[3] = {u"preset_normal", u"preset_hover", u"preset_click"};
  for (int32_t s = 0; s < 3; ++s)
    for (int32_t i = 0; i < 9; ++i) {
      EXPECT_EQ(p->Ini.Parts[s][i].Rect, expected[i]) << s << " " << i;
      EXPECT_EQ(p->Ini.Parts[s][i].Name, names[s]);
    }
  EXPECT_EQ(p->Ini.Color, (TFColor{0, 0, 0}));
  EXPECT_EQ(p->Ini.BtnOffset, 50.0f);
  EXPECT_EQ(p->Ini.BtnMinWidth, 100.0f);
  EXPECT_EQ(p->Ini.Filtering, fm_Default);
  EXPECT_EQ(p->Ini.BtnSize, (TSize{1202, 402}));
  for (const TRef<TImage>& image : p->StateImages) EXPECT_EQ(ImageSize(image.Get()), (TSize{1202, 402}));
}

TEST_F(GeneratedSkin, StatesAreDrawnAsNinePatches) {
  TButtonProducer* p = Host->GetProducer(u"CustomBtn:" + kGeneratedLook);
  p->ReadFromString(kGeneratedLook, Accessor.Get());
  TRef<TImage> state = Buttons.Generator->GetButton(bsNone);
  TRef<TImage> image = p->GetBtnBitmap(bs_Normal, true, 600, 0, 0, 0);
  ASSERT_EQ(ImageSize(image.Get()), (TSize{600, 402}));
  EXPECT_EQ(image->Params.FileName, u"Button: 0:600:0:0:0:CustomBtn:" + kGeneratedLook);
  // The corners are copied (the right ones 27 pixels wide), the centre is the fill.
  for (int32_t y : {0, 12, 24, 377, 401})
    for (int32_t x : {0, 13, 24}) {
      EXPECT_EQ(ImagePixel(image.Get(), x, y), ImagePixel(state.Get(), x, y)) << x << "," << y;
      EXPECT_EQ(ImagePixel(image.Get(), 599 - x, y), ImagePixel(state.Get(), 1201 - x, y)) << x << "," << y;
    }
  EXPECT_EQ(ImagePixel(image.Get(), 300, 200), FColorA(255, 0, 0, 255));
  TRef<TImage> hover = p->GetBtnBitmap(bs_Hover, true, 600, 0, 0, 0);
  EXPECT_EQ(ImagePixel(hover.Get(), 300, 200), FColorA(0, 255, 0, 255));
  TRef<TImage> click = p->GetBtnBitmap(bs_Click, true, 600, 0, 0, 0);
  EXPECT_EQ(ImagePixel(click.Get(), 300, 200), FColorA(0, 0, 255, 255));
}

TEST_F(GeneratedSkin, StatePicturesTheAccessorDoesNotGiveShowTheErrorPicture) {
  Buttons.Refuse = true;
  const std::u16string look = u"{\"Name\":\"refused\"}";
  TButtonProducer* p = Host->GetProducer(u"CustomBtn:" + look);
  p->ReadFromString(look, Accessor.Get());
  // The accessor answers with its grey picture of a missing file, which is no state picture.
  EXPECT_EQ(p->Ini.BtnSize, (TSize{1202, 402}));
  EXPECT_EQ(p->Ini.Parts[bs_Normal][bip_Center].Rect, (TRect{0, 0, 1200, 400}));
  TRef<TImage> image = p->GetBtnBitmap(bs_Normal, true, 300, 0, 0, 0);
  EXPECT_TRUE(SamePixels(image.Get(), p->GetErrTxtBitmap(u"Incorrect Image: preset_normal").Get()));

  // Without an accessor at all the same layout is made.
  TRef<TButtonProducer> q = New<TButtonProducer>();
  q->ReadFromString(look, nullptr);
  EXPECT_EQ(q->Ini.BtnSize, (TSize{1202, 402}));
  EXPECT_FALSE(q->StateImages[0]);
}

TEST_F(GeneratedSkin, CacheMissOfAGeneratedButtonLoadsNothing) {
  // A skin producer becomes the cache's loader...
  TTempDir dir;
  TSkinLoader loader(dir.Path());
  TRef<TButtonProducerHost> skins = New<TButtonProducerHost>(loader.Event());
  TButtonProducer* skin = skins->GetProducer(u"cachemiss");
  TRef<TStringStream> ini = New<TStringStream>(SkinIni());
  skin->ReadFromStream(ini.Get(), u"cachemiss");
  skin->GetBtnBitmap(bs_Normal, false, 100, 0, 0, 0);
  EXPECT_EQ(loader.CallsOf("cachemiss/normal.png"), 1);
  // ...but a generated button without its state picture does not ask it.
  TRef<TButtonProducer> custom = New<TButtonProducer>();
  TRef<TStringStream> generated =
      New<TStringStream>(WithNormalKey(SkinIni(), "Center", "preset_normal,10,8,108,31"));
  custom->ReadFromStream(generated.Get(), u"CustomBtn:{}");
  TRef<TImage> image = custom->GetBtnBitmap(bs_Normal, true, 100, 0, 0, 0);
  EXPECT_TRUE(SamePixels(image.Get(), custom->GetErrTxtBitmap(u"Incorrect Image: preset_normal").Get()));
  EXPECT_EQ(loader.CallsOf("CustomBtn:{}/preset_normal"), 0);
}

}  // namespace
}  // namespace orv
