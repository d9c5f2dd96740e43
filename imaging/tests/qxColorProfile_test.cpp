#include "imaging/qxColorProfile.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "imaging/qxPixelFormat.h"
#include "resources/qxColorProfilesRes.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A pixel rule applied by the test transforms to every pixel of the table.
using TPixelRule = TFColor (*)(TFColor);

TFColor Invert(TFColor c) {
  return TFColor{uint8_t(255 - c.B), uint8_t(255 - c.G), uint8_t(255 - c.R)};
}
TFColor SwapRedBlue(TFColor c) {
  return TFColor{c.R, c.G, c.B};
}
TFColor Unchanged(TFColor c) {
  return c;
}

class TRuleTransform : public TColorTransform {
 public:
  TRuleTransform(TColorProfile* src, TColorProfile* dst, TPixelRule rule)
      : TColorTransform(src, dst), FRule(rule) {}
  void ApplyProfile(TSysBitmap* bitmap) override {
    for (int32_t y = 0; y < bitmap->Height; ++y)
      for (int32_t x = 0; x < bitmap->Width; ++x) bitmap->Pixels24[y][x] = FRule(bitmap->Pixels24[y][x]);
  }
  void ApplyProfileEx(TSysBitmap*, TSysBitmap*) override {}

 private:
  TPixelRule FRule;
};

// What the test hooks saw and answer; reset by every fixture.
struct THookState {
  std::atomic<int32_t> Calls{0};
  TColorProfile* LastSrc = nullptr;
  TColorProfile* LastDst = nullptr;
  TPixelRule Rule = Unchanged;
  bool AnswerEmpty = false;
};
THookState Hook;

TRef<TColorTransform> TestHook(TColorProfile* src, TColorProfile* dst) {
  ++Hook.Calls;
  Hook.LastSrc = src;
  Hook.LastDst = dst;
  if (Hook.AnswerEmpty) return GetEmptyColorTransform();
  return New<TRuleTransform>(src, dst, Hook.Rule);
}

// Installs the test hook and clears the default profile; puts both back afterwards.
class ColorProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSavedHook = ColorTransformFunc;
    ColorTransformFunc = TestHook;
    Hook.Calls = 0;
    Hook.LastSrc = Hook.LastDst = nullptr;
    Hook.Rule = Unchanged;
    Hook.AnswerEmpty = false;
    SetDefColorProfile(nullptr);
  }
  void TearDown() override {
    ColorTransformFunc = FSavedHook;
    SetDefColorProfile(nullptr);
  }
  TRef<TColorProfile> NewProfile(const char16_t* name) {
    return New<TColorProfile>(TSharedBytes::Adopt(TBytes{1, 2, 3}), name);
  }

 private:
  TGetColorTransformFunc FSavedHook = nullptr;
};

TBytes WithMarkerAt(size_t pos, size_t size) {
  TBytes data(size, 'x');
  std::memcpy(data.data() + pos, "sRGB IEC61966-2.1", 17);
  return data;
}

TEST(ColorProfileRecognition, MarkerOnlyWithinTheFirst512Bytes) {
  struct TCase {
    size_t Pos, Size;
    bool Shared;
  };
  const TCase cases[] = {
      {0, 17, true},      // the marker alone
      {495, 600, true},   // ends exactly at byte 512
      {496, 600, false},  // would end at byte 513
      {483, 500, true},   // ends exactly at the end of short data
      {100, 116, false},  // cut short by the data's end
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "marker at " << c.Pos << " in " << c.Size);
    TBytes data = c.Pos + 17 <= c.Size ? WithMarkerAt(c.Pos, c.Size) : TBytes(c.Size, 'x');
    if (c.Pos + 17 > c.Size) std::memcpy(data.data() + c.Pos, "sRGB IEC61966-2.1", c.Size - c.Pos);
    const int32_t before = sRGB->RefCount();
    TRef<TColorProfile> p = ColorProfileData2ColorProfile(std::move(data), u"file.jpg");
    ASSERT_TRUE(p);
    if (c.Shared) {
      EXPECT_EQ(p.Get(), sRGB.Get());
      EXPECT_EQ(sRGB->RefCount(), before + 1);
    } else {
      EXPECT_NE(p.Get(), sRGB.Get());
      EXPECT_EQ(p->Name, u"file.jpg");
    }
  }
}

TEST(ColorProfileRecognition, EmptyDataGivesNilAndOtherDataIsShared) {
  EXPECT_FALSE(ColorProfileData2ColorProfile(TBytes{}, u"a"));
  EXPECT_FALSE(ColorProfileData2ColorProfile(TSharedBytes(), u"a"));
  EXPECT_FALSE(ColorProfileData2ColorProfile(TByteString(), u"a"));

  // The Adobe RGB bytes the program carries make a new object, sharing the caller's array.
  TByteString adobe = ADOBERGB1998_ICC;
  TRef<TColorProfile> p = ColorProfileData2ColorProfile(adobe, u"adobe.icc");
  ASSERT_TRUE(p);
  EXPECT_NE(p.Get(), AdobeRGB.Get());
  EXPECT_TRUE(p->Data == adobe.Data);
  EXPECT_TRUE(IsNeedTransform(sRGB.Get(), p.Get()));
  // The carried sRGB bytes are recognised.
  EXPECT_EQ(ColorProfileData2ColorProfile(SRGB_ICM, u"x").Get(), sRGB.Get());
}

TEST(ColorProfileBuiltIns, NamesAndData) {
  struct TCase {
    TColorProfile* Profile;
    const char16_t* Name;
    const TByteString* Bytes;
  };
  const TCase cases[] = {
      {sRGB.Get(), u"sRGB", &SRGB_ICM},
      {YUVsRGB.Get(), u"YUVsRGB", &SRGB_ICM},
      {AdobeRGB.Get(), u"AdobeRGB", &ADOBERGB1998_ICC},
      {BT2020.Get(), u"BT2020", &REC2020_V4_ICC},
      {BT2020_G24.Get(), u"BT2020_G24", &REC2020_G24_V4_ICC},
      {FunkyRGB.Get(), u"FunkyRGB", &FUNKY_ICC},
  };
  for (const TCase& c : cases) {
    ASSERT_NE(c.Profile, nullptr);
    EXPECT_EQ(c.Profile->Name, c.Name);
    ASSERT_TRUE(c.Profile->Data);
    EXPECT_EQ(test::Text(c.Profile->Data.Bytes()), test::Text(*c.Bytes));
    // Each profile holds an array of its own, not the carried string's.
    EXPECT_FALSE(c.Profile->Data == c.Bytes->Data);
  }
  EXPECT_FALSE(sRGB->Data == YUVsRGB->Data);
}

TEST_F(ColorProfileTest, WhichPairsNeedATransform) {
  EXPECT_TRUE(IsNeedTransform(YUVsRGB.Get(), sRGB.Get()));
  EXPECT_FALSE(IsNeedTransform(sRGB.Get(), sRGB.Get()));
  EXPECT_FALSE(IsNeedTransform(nullptr, nullptr));
  EXPECT_FALSE(IsNeedTransform(nullptr, sRGB.Get()));
  EXPECT_FALSE(IsNeedTransform(sRGB.Get(), nullptr));
  EXPECT_TRUE(IsNeedTransform(AdobeRGB.Get(), nullptr));

  SetDefColorProfile(AdobeRGB.Get());
  EXPECT_TRUE(IsNeedTransform(nullptr, nullptr));
  EXPECT_FALSE(IsNeedTransform(AdobeRGB.Get(), nullptr));
  EXPECT_EQ(DefColorProfile(), AdobeRGB.Get());
  SetDefColorProfile(nullptr);
  EXPECT_EQ(DefColorProfile(), sRGB.Get());
}

TEST_F(ColorProfileTest, DefaultProfileReferences) {
  TRef<TColorProfile> p = NewProfile(u"display");
  SetDefColorProfile(p.Get());
  EXPECT_EQ(p->RefCount(), 2);
  // A handed-over reference becomes the unit's; the previous default is released.
  TRef<TColorProfile> q = NewProfile(u"other");
  SetDefColorProfile(q.Get(), true);
  EXPECT_EQ(p->RefCount(), 1);
  EXPECT_EQ(DefColorProfile(), q.Get());
  q.Detach();
  SetDefColorProfile(nullptr);
  EXPECT_EQ(DefColorProfile(), sRGB.Get());
}

TEST_F(ColorProfileTest, GetColorTransformResolvesThePairAndDropsEmptyAnswers) {
  SetDefColorProfile(AdobeRGB.Get());
  TRef<TColorTransform> t = GetColorTransform(nullptr, nullptr);
  ASSERT_TRUE(t);
  EXPECT_EQ(Hook.LastSrc, sRGB.Get());
  EXPECT_EQ(Hook.LastDst, AdobeRGB.Get());
  EXPECT_EQ(t->SourceProfile.Get(), sRGB.Get());
  EXPECT_EQ(t->GetInfo(true), u"");

  // No transform needed: the hook is not asked.
  Hook.Calls = 0;
  EXPECT_FALSE(GetColorTransform(AdobeRGB.Get(), nullptr));
  EXPECT_EQ(Hook.Calls, 0);

  // A hook answering the empty transform: nil, and the empty object's reference is given back.
  Hook.AnswerEmpty = true;
  TRef<TEmptyColorTransform> shared = GetEmptyColorTransform();
  const int32_t refs = shared->RefCount();
  EXPECT_FALSE(GetColorTransform(sRGB.Get(), FunkyRGB.Get()));
  EXPECT_EQ(Hook.Calls, 1);
  EXPECT_EQ(shared->RefCount(), refs);

  // Without a hook nothing is made.
  ColorTransformFunc = nullptr;
  EXPECT_FALSE(GetColorTransform(sRGB.Get(), FunkyRGB.Get()));
}

TEST_F(ColorProfileTest, EmptyTransformIsSharedAndHoldsNoProfiles) {
  TRef<TEmptyColorTransform> a = GetEmptyColorTransform();
  TRef<TEmptyColorTransform> b = GetEmptyColorTransform();
  ASSERT_TRUE(a);
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_FALSE(a->SourceProfile);
  EXPECT_FALSE(a->DestProfile);
  TRef<TSysBitmap> bmp = AllocSysBitmap(2, 1, PF_BGR8);
  bmp->Pixels24[0][0] = TFColor{1, 2, 3};
  a->ApplyProfile(bmp.Get());
  EXPECT_EQ(bmp->Pixels24[0][0], (TFColor{1, 2, 3}));
}

TEST_F(ColorProfileTest, TransformHoldsItsProfiles) {
  TRef<TColorProfile> p = NewProfile(u"p");
  {
    TRef<TColorTransform> t = GetColorTransform(nullptr, p.Get());
    ASSERT_TRUE(t);
    EXPECT_EQ(p->RefCount(), 2);
  }
  EXPECT_EQ(p->RefCount(), 1);
}

TEST_F(ColorProfileTest, NoTableWhereNothingIsConverted) {
  const TFColor colors[] = {{0, 0, 0}, {255, 255, 255}, {10, 200, 77}};
  TRef<TColorProfile> p = NewProfile(u"p");
  // sRGB itself, and a nil profile with no default: unchanged, no table, no hook call.
  for (const TFColor& c : colors) {
    EXPECT_EQ(TColorProfile::SRGB2ProfileColor(sRGB.Get(), c), c);
    EXPECT_EQ(TColorProfile::SRGB2ProfileColor(nullptr, c), c);
  }
  EXPECT_TRUE(sRGB->LookupBuilt);
  EXPECT_FALSE(sRGB->Lookup);
  EXPECT_EQ(Hook.Calls, 0);
  // Without a hook a profile's table is attempted once and stays nil.
  ColorTransformFunc = nullptr;
  EXPECT_EQ(TColorProfile::SRGB2ProfileColor(p.Get(), colors[2]), colors[2]);
  EXPECT_TRUE(p->LookupBuilt);
  EXPECT_FALSE(p->Lookup);
  // A table never built maps nothing.
  EXPECT_EQ(p->MapColor(colors[2]), colors[2]);
}

TEST(ColorProfileGrid, LevelsAndIdentityLayout) {
  const uint8_t expected[] = {0,   8,   16,  24,  33,  41,  49,  57,  66,  74,  82,  90,  99,  107, 115, 123,
                              132, 140, 148, 156, 165, 173, 181, 189, 198, 206, 214, 222, 231, 239, 247, 255};
  for (int32_t n = 0; n < 32; ++n) EXPECT_EQ(ProfileGridLevel(n), expected[n]) << n;
  TRef<TSysBitmap> grid = AllocSysBitmap(32, 1024, PF_BGR8);
  FillProfileIdentityGrid(grid.Get());
  EXPECT_EQ(grid->Pixels24[0][0], (TFColor{0, 0, 0}));
  EXPECT_EQ(grid->Pixels24[1023][31], (TFColor{255, 255, 255}));
  // Row 37 = blue index 1, green index 5; column 4 is red index 4.
  EXPECT_EQ(grid->Pixels24[37][4], (TFColor{8, 41, 33}));
}

TEST_F(ColorProfileTest, MapColorInterpolatesTheTable) {
  struct TCase {
    TPixelRule Rule;
    const char* Name;
  };
  const TCase cases[] = {{Unchanged, "identity"}, {Invert, "invert"}, {SwapRedBlue, "swap"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Hook.Rule = c.Rule;
    TRef<TColorProfile> p = NewProfile(u"p");
    EXPECT_EQ(TColorProfile::SRGB2ProfileColor(p.Get(), TFColor{0, 0, 0}), c.Rule(TFColor{0, 0, 0}));
    ASSERT_TRUE(p->Lookup);
    const PPixels24& t = p->Lookup->Pixels24;
    EXPECT_EQ(p->MapColor(TFColor{255, 255, 255}), t[1023][31]);
    EXPECT_EQ(p->MapColor(TFColor{0, 0, 0}), t[0][0]);
    // Every grid point maps onto its table entry within the rounding of the interpolation.
    for (int32_t b = 0; b < 32; b += 5)
      for (int32_t g = 0; g < 32; g += 3)
        for (int32_t r = 0; r < 32; r += 7) {
          const TFColor grid{ProfileGridLevel(b), ProfileGridLevel(g), ProfileGridLevel(r)};
          const TFColor got = p->MapColor(grid);
          const TFColor want = c.Rule(grid);
          for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 2) << b << " " << g << " " << r;
        }
    // Between grid points the three axes interpolate independently: each channel follows its rule
    // within the table's rounding (two steps on a falling slope, where the division truncates toward
    // zero).
    for (int32_t v = 0; v < 256; v += 3) {
      const TFColor in{uint8_t(v), uint8_t(255 - v), uint8_t((v * 7) & 255)};
      const TFColor got = p->MapColor(in);
      const TFColor want = c.Rule(in);
      for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 2) << v << " channel " << i;
    }
  }
}

TEST_F(ColorProfileTest, NilProfileAsksTheDefault) {
  Hook.Rule = Invert;
  TRef<TColorProfile> display = NewProfile(u"display");
  SetDefColorProfile(display.Get());
  EXPECT_EQ(TColorProfile::SRGB2ProfileColor(nullptr, TFColor{0, 0, 0}), (TFColor{255, 255, 255}));
  EXPECT_TRUE(display->Lookup);
  EXPECT_EQ(Hook.LastSrc, sRGB.Get());
  EXPECT_EQ(Hook.LastDst, display.Get());
}

// The hook holds the first caller until the second thread is on its way into the same profile's
// first colour; the wait is bounded so a broken lock fails instead of hanging.
std::mutex GateMutex;
std::condition_variable Gate;
bool SecondStarted = false;

TRef<TColorTransform> SlowHook(TColorProfile* src, TColorProfile* dst) {
  ++Hook.Calls;
  std::unique_lock<std::mutex> lock(GateMutex);
  Gate.wait_for(lock, std::chrono::seconds(10), [] { return SecondStarted; });
  return New<TRuleTransform>(src, dst, Invert);
}

TEST_F(ColorProfileTest, TwoThreadsBuildTheTableOnce) {
  ColorTransformFunc = SlowHook;
  SecondStarted = false;
  TRef<TColorProfile> p = NewProfile(u"p");
  TFColor first{}, second{};
  std::thread a([&] { first = TColorProfile::SRGB2ProfileColor(p.Get(), TFColor{0, 0, 0}); });
  // Wait until the first thread is inside the hook.
  while (Hook.Calls == 0) std::this_thread::yield();
  std::thread b([&] {
    {
      std::lock_guard<std::mutex> lock(GateMutex);
      SecondStarted = true;
    }
    Gate.notify_all();
    second = TColorProfile::SRGB2ProfileColor(p.Get(), TFColor{255, 255, 255});
  });
  a.join();
  b.join();
  EXPECT_EQ(Hook.Calls, 1);
  EXPECT_EQ(first, (TFColor{255, 255, 255}));
  EXPECT_EQ(second, (TFColor{0, 0, 0}));
}

// Profile readers. Each test registers its readers and takes them out again.
std::vector<std::u16string> Offered;

TRef<TColorProfile> RefusingLoader(TStream* src, const std::u16string& fn) {
  Offered.push_back(u"refuse:" + fn);
  uint8_t buf[3];
  src->Read(std::span<uint8_t>(buf), 3);  // moves the stream before refusing
  return nullptr;
}

TRef<TColorProfile> AcceptingLoader(TStream* src, const std::u16string& fn) {
  Offered.push_back(u"accept:" + fn);
  TBytes data(size_t(src->GetSize() - src->GetPosition()));
  if (!data.empty()) src->Read(std::span<uint8_t>(data), int32_t(data.size()));
  return New<TColorProfile>(TSharedBytes::Adopt(std::move(data)), u"");
}

TRef<TColorProfile> ThrowingLoader(TStream*, const std::u16string&) {
  throw EStreamError("bad profile");
}

class ColorProfileLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { Offered.clear(); }
  void TearDown() override {
    UnregisterColorProfileLoader(RefusingLoader);
    UnregisterColorProfileLoader(AcceptingLoader);
    UnregisterColorProfileLoader(ThrowingLoader);
  }
};

TEST_F(ColorProfileLoaderTest, ExtensionsMatchUnderCaseFolding) {
  EXPECT_FALSE(LoadColorProfileFromStream(nullptr, u"none.png"));  // no reader registered
  RegisterColorProfileLoader(RefusingLoader, {u".png"});
  RegisterColorProfileLoader(AcceptingLoader, {u"icc", u".png"});
  TRef<TStream> s = New<TStringStream>(std::string("..ICCDATA"));
  s->SetPosition(2);
  TRef<TColorProfile> p = LoadColorProfileFromStream(s.Get(), u"A.PNG");
  ASSERT_TRUE(p);
  // The refusing reader moved the stream; the next one found it where the caller left it.
  EXPECT_EQ(test::Text(p->Data.Bytes()), "ICCDATA");
  EXPECT_EQ(p->Name, u"A.PNG");
  EXPECT_EQ(Offered, (std::vector<std::u16string>{u"refuse:A.PNG", u"accept:A.PNG"}));

  // ".ICC" matches the extension registered without its dot; ".jpg" matches nothing, and the
  // stream stays where it was.
  Offered.clear();
  s->SetPosition(2);
  EXPECT_TRUE(LoadColorProfileFromStream(s.Get(), u"b.ICC"));
  EXPECT_EQ(Offered, (std::vector<std::u16string>{u"accept:b.ICC"}));
  Offered.clear();
  s->SetPosition(4);
  EXPECT_FALSE(LoadColorProfileFromStream(s.Get(), u"c.jpg"));
  EXPECT_TRUE(Offered.empty());
  EXPECT_EQ(s->GetPosition(), 4);

  // A name without an extension is offered to every reader; a refusal gives the position back.
  Offered.clear();
  UnregisterColorProfileLoader(AcceptingLoader);
  s->SetPosition(1);
  EXPECT_FALSE(LoadColorProfileFromStream(s.Get(), u"dir.d/noext"));
  EXPECT_EQ(Offered, (std::vector<std::u16string>{u"refuse:dir.d/noext"}));
  EXPECT_EQ(s->GetPosition(), 1);
}

TEST_F(ColorProfileLoaderTest, FilesAreOpenedByName) {
  test::TTempDir dir;
  test::MakeFile(dir.File("display.icc"), "PROFILE");
  RegisterColorProfileLoader(RefusingLoader, {});
  RegisterColorProfileLoader(AcceptingLoader, {u".icc"});
  const std::u16string fn = test::U(dir.File("display.icc"));
  TRef<TColorProfile> p = LoadColorProfile(fn);
  ASSERT_TRUE(p);
  // Read from the file's start although the first reader moved the stream.
  EXPECT_EQ(test::Text(p->Data.Bytes()), "PROFILE");
  EXPECT_EQ(p->Name, fn);
  // Missing files and folders give nil without a reader being offered them.
  Offered.clear();
  EXPECT_FALSE(LoadColorProfile(test::U(dir.File("missing.icc"))));
  mkdir(dir.File("folder.icc").c_str(), 0755);
  EXPECT_FALSE(LoadColorProfile(test::U(dir.File("folder.icc"))));
  EXPECT_TRUE(Offered.empty());
}

TEST_F(ColorProfileLoaderTest, AReadersExceptionReachesTheCaller) {
  test::TTempDir dir;
  test::MakeFile(dir.File("bad.icc"), "BAD");
  RegisterColorProfileLoader(ThrowingLoader, {u".icc"});
  RegisterColorProfileLoader(AcceptingLoader, {u".icc"});
  // The file this call opened is closed again on the way out (the leak check at exit would see it).
  EXPECT_THROW(LoadColorProfile(test::U(dir.File("bad.icc"))), EStreamError);
}

}  // namespace
}  // namespace orv
