#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/ColorGradeGenerator.h"
#include "imaging/lcms/qxICCColorProfile.h"
#include "imaging/qxPixelFormat.h"
#include "resources/qxColorProfilesRes.h"
#include "show/loading/qxZylLoader2.h"
#include "storage/qxVirtFileResSys.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::Wide;

void Put16(std::string& s, size_t at, uint32_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char((v >> 8) & 0xFF);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  Put16(s, at, v & 0xFFFF);
  Put16(s, at + 2, v >> 16);
}

// The difference table the tests store: a byte pattern that wraps when the identity is added.
uint8_t DiffByte(int32_t row, int32_t col, int32_t channel) {
  return uint8_t(row * 7 + col * 13 + channel * 101);
}

// A 24-bit bottom-up BMP file of W x H pixels from DiffByte.
std::string DiffBmp(int32_t w, int32_t h) {
  const int32_t stride = (3 * w + 3) / 4 * 4;
  std::string f(54, '\0');
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, uint32_t(54 + stride * h));
  Put32(f, 10, 54);
  Put32(f, 14, 40);
  Put32(f, 18, uint32_t(w));
  Put32(f, 22, uint32_t(h));
  Put16(f, 26, 1);
  Put16(f, 28, 24);
  for (int32_t y = h - 1; y >= 0; --y) {
    std::string row(size_t(stride), '\0');
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < 3; ++c) row[size_t(3 * x + c)] = char(DiffByte(y, x, c));
    f += row;
  }
  return f;
}

std::string GfxString(const std::string& text) {
  std::string s(2, '\0');
  Put16(s, 0, uint32_t(text.size()));
  return s + text;
}

// A container image ("QXGF", named fields, the BMP file as raw deflate) of a W x H table.
std::string TableContainer(int32_t w, int32_t h) {
  std::string s = "QXGF";
  s += std::string(2, '\0');
  Put16(s, 4, 4);
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"File", "table.bmp"},
                                                        {"Width", std::to_string(w)},
                                                        {"Height", std::to_string(h)},
                                                        {"OriginalSize", "0"}})
    s += GfxString(name) + GfxString(value);
  return s + test::Deflated(DiffBmp(w, h));
}

std::string Bytes(const TByteString& data) {
  const auto b = data.Bytes();
  return std::string(b.begin(), b.end());
}

class ColorManagement : public ::testing::Test {
 protected:
  void SetUp() override {
    ReadPathModifiersList(FPaths);
    FDisable = DisableColorManagement;
  }
  void TearDown() override {
    while (RestoreShow()) {
    }
    DisplayProfileName = u"sRGB";
    GlobalDisableColorManagement = false;
    GlobalColorProfileOverride = nullptr;
    EmbeddedProfileBypass = false;
    SetDefColorProfile(nullptr);
    DisableColorManagement = FDisable;
    SetPathModifiersList(FPaths);
    ClearVirtFileSystem();
  }
  std::string MakeFile(const std::string& rel, const std::string& bytes) {
    const std::string path = FDir.File(rel);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::WriteFileBytes(path, bytes);
    return path;
  }
  // A project show whose [Main] "ColorManagement" is Value (no key when Value is nil).
  TRef<TZylShowLocator> ProjectShow(const char* value) {
    std::string text = "[Main]\nZylVersion=1\n";
    if (value) text += std::string("ColorManagement=") + value + "\n";
    return GetFileShow(Wide(MakeFile("show" + std::to_string(++FCount) + "/Project.zyl", text)));
  }
  TRef<TZylShowLocator> PackedShow(const std::string& colorManagement,
                                   std::vector<std::pair<std::string, std::string>> items) {
    items.insert(items.begin(),
                 {"Project.zyl", "[Main]\r\nZylVersion=1\r\nColorManagement=" + colorManagement + "\r\n"});
    std::vector<test::TPackItem> packItems;
    for (const auto& [section, bytes] : items) packItems.push_back({section, bytes, 0});
    test::TPackOptions options;
    options.Prefix = "ELF-PROGRAM-BYTES";
    options.Appended = true;
    const std::string file = MakeFile("packed" + std::to_string(++FCount) + ".orvandel",
                                      test::BuildPackedShow(packItems, options));
    std::u16string error;
    return GetExeShow(Wide(file), error);
  }
  test::TTempDir FDir;
  TPathModifiersList FPaths;
  bool FDisable = false;
  int32_t FCount = 0;
};

TEST_F(ColorManagement, DestinationFromTheShowsKey) {
  const std::string adobe = MakeFile("profiles/wide.icc", Bytes(ADOBERGB1998_ICC));
  const std::string srgbFile = MakeFile("profiles/srgb.icc", Bytes(SRGB_ICM));
  const std::string notProfile = MakeFile("profiles/notes.icc", std::string(300, 'x'));
  struct TCase {
    std::string Value;
    TColorProfile* Expected;  // nil: a profile of the file Value names
    bool Bypass;
  };
  const TCase cases[] = {
      {"adobergb", AdobeRGB.Get(), true},
      {"ADOBErgb", AdobeRGB.Get(), true},
      {"sRGB", sRGB.Get(), false},
      {"SRGB", sRGB.Get(), false},
      {"funkyrgb", FunkyRGB.Get(), true},
      {"*", FunkyRGB.Get(), false},
      {"?", sRGB.Get(), false},
      {FDir.File("profiles/missing.icc"), sRGB.Get(), false},
      {notProfile, sRGB.Get(), false},
      {srgbFile, sRGB.Get(), false},
      {adobe, nullptr, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    DisableColorManagement = true;
    EmbeddedProfileBypass = !c.Bypass;
    TRef<TZylShowLocator> show = ProjectShow(c.Value.c_str());
    ASSERT_TRUE(show);
    EXPECT_FALSE(DisableColorManagement);
    EXPECT_EQ(EmbeddedProfileBypass, c.Bypass);
    if (c.Expected) {
      EXPECT_EQ(DefColorProfile(), c.Expected);
    } else {
      ASSERT_NE(DefColorProfile(), sRGB.Get());
      EXPECT_EQ(DefColorProfile()->Name, Wide(c.Value));
      const std::span<const uint8_t> data = DefColorProfile()->Data.Bytes();
      EXPECT_EQ(Bytes(ADOBERGB1998_ICC), std::string(data.begin(), data.end()));
    }
  }

  // "?" stands for the display's profile name.
  DisplayProfileName = u"AdobeRGB";
  ProjectShow("?");
  EXPECT_EQ(DefColorProfile(), AdobeRGB.Get());
}

TEST_F(ColorManagement, ShowsWithoutItAndPlayerWideSettings) {
  // Without the key colour management is off; the next show that asks for it gets it back.
  ASSERT_TRUE(ProjectShow(nullptr));
  EXPECT_TRUE(DisableColorManagement);
  ASSERT_TRUE(ProjectShow("AdobeRGB"));
  EXPECT_FALSE(DisableColorManagement);
  ASSERT_TRUE(ProjectShow(""));
  EXPECT_TRUE(DisableColorManagement);
  ASSERT_TRUE(ProjectShow("sRGB"));
  EXPECT_FALSE(DisableColorManagement);
  EXPECT_EQ(DefColorProfile(), sRGB.Get());

  // "noicc" turns it off for every show.
  GlobalDisableColorManagement = true;
  ProjectShow("AdobeRGB");
  EXPECT_TRUE(DisableColorManagement);
  GlobalDisableColorManagement = false;

  // "icc" replaces the profile of every show that asks for one, "*" included.
  TRef<TColorProfile> custom = ColorProfileData2ColorProfile(ADOBERGB1998_ICC, u"custom");
  GlobalColorProfileOverride = custom;
  for (const char* value : {"*", "sRGB", "?", "/no/such.icc"}) {
    SCOPED_TRACE(value);
    SetDefColorProfile(nullptr);
    EmbeddedProfileBypass = false;
    ProjectShow(value);
    EXPECT_FALSE(DisableColorManagement);
    EXPECT_EQ(DefColorProfile(), custom.Get());
    EXPECT_TRUE(EmbeddedProfileBypass);
  }
  ProjectShow(nullptr);
  EXPECT_TRUE(DisableColorManagement);
  EXPECT_FALSE(EmbeddedProfileBypass);
}

TEST_F(ColorManagement, CurrentShowChangesApplyTheirColorManagement) {
  TRef<TZylShowLocator> adobe = ProjectShow("AdobeRGB");
  TRef<TZylShowLocator> plain = ProjectShow("sRGB");
  TRef<TZylShowLocator> none = ProjectShow(nullptr);
  ASSERT_TRUE(adobe && plain && none);
  ASSERT_TRUE(SetCurrentShow(adobe.Get(), false));
  EXPECT_EQ(DefColorProfile(), AdobeRGB.Get());
  EXPECT_FALSE(DisableColorManagement);
  ASSERT_TRUE(SetCurrentShow(plain.Get(), true));
  EXPECT_EQ(DefColorProfile(), sRGB.Get());
  ASSERT_TRUE(SetCurrentShow(none.Get(), true));
  EXPECT_TRUE(DisableColorManagement);
  EXPECT_EQ(AcquireCurrentShow().Get(), none.Get());
  ASSERT_TRUE(RestoreShow());
  EXPECT_FALSE(DisableColorManagement);
  EXPECT_EQ(DefColorProfile(), sRGB.Get());
  ASSERT_TRUE(RestoreShow());
  EXPECT_EQ(DefColorProfile(), AdobeRGB.Get());
  EXPECT_TRUE(EmbeddedProfileBypass);
  EXPECT_FALSE(RestoreShow());
  EXPECT_FALSE(AcquireCurrentShow());
}

TEST_F(ColorManagement, PackedShowsCarryTheirOwnTables) {
  TRef<TZylShowLocator> show =
      PackedShow("sRGB", {{"ColorSpaceExe_AdobeRGB>.QXGFX", TableContainer(EDGE, EDGE * EDGE)},
                          {"ColorSpaceExe_BT2020>.QXGFX", "no picture at all"},
                          {"ColorSpaceExe_BT2020_G24>.QXGFX", TableContainer(16, 16)}});
  ASSERT_TRUE(show);
  ASSERT_TRUE(SetCurrentShow(show.Get(), false));
  EXPECT_FALSE(EmbeddedProfileBypass);

  // The item of the source profile gives its table plus the identity.
  TRef<TColorTransform> transform = GetColorTransform(AdobeRGB.Get(), sRGB.Get());
  auto* embedded = dynamic_cast<TEmbededColorTransform*>(transform.Get());
  ASSERT_TRUE(embedded);
  EXPECT_EQ(embedded->SourceProfile.Get(), AdobeRGB.Get());
  EXPECT_EQ(embedded->DestProfile.Get(), sRGB.Get());
  ASSERT_TRUE(embedded->Table);
  TRef<TSysBitmap> identity = AllocSysBitmap(EDGE, EDGE * EDGE, PF_BGR8);
  GetIdentityVol24(identity.Get());
  for (int32_t y = 0; y < EDGE * EDGE; y += 7)
    for (int32_t x = 0; x < EDGE; ++x)
      for (int32_t c = 0; c < 3; ++c)
        ASSERT_EQ(embedded->Table->ScanLines[size_t(y)][3 * x + c],
                  uint8_t(DiffByte(y, x, c) + identity->ScanLines[size_t(y)][3 * x + c]))
            << y << "," << x << "," << c;

  // Applied to an identity table (as the colour-grade tables are made) it gives the table itself.
  TRef<TSysBitmap> grade = AllocSysBitmap(EDGE, EDGE * EDGE, PF_BGRA8);
  GetIdentityVol32(grade.Get());
  embedded->ApplyProfile(grade.Get());
  EXPECT_EQ(grade->ScanLines[1000][4 * 5 + 1], embedded->Table->ScanLines[1000][3 * 5 + 1]);
  EXPECT_EQ(grade->ScanLines[1000][4 * 5 + 3], 255);
  // The two-bitmap form is not supported: reported, the destination untouched.
  TRef<TSysBitmap> dest = AllocSysBitmap(EDGE, EDGE * EDGE, PF_BGRA8);
  dest->Assign(grade.Get());
  embedded->ApplyProfileEx(dest.Get(), identity.Get());
  EXPECT_EQ(dest->ScanLines[1000][4 * 5 + 1], grade->ScanLines[1000][4 * 5 + 1]);

  // No item: the do-nothing transform (so no conversion at all); an item that is no table: nil.
  EXPECT_EQ(EmbeddedProfileTransform(FunkyRGB.Get(), sRGB.Get()).Get(), GetEmptyColorTransform().Get());
  EXPECT_FALSE(GetColorTransform(FunkyRGB.Get(), sRGB.Get()));
  EXPECT_FALSE(EmbeddedProfileTransform(BT2020.Get(), sRGB.Get()));
  EXPECT_FALSE(EmbeddedProfileTransform(BT2020_G24.Get(), sRGB.Get()));
}

TEST_F(ColorManagement, OtherShowsGetThePreviousHooksTransform) {
  // A project show, and a packed show whose destination is not sRGB, never look into the show.
  TRef<TZylShowLocator> project = ProjectShow("sRGB");
  TRef<TZylShowLocator> packedWide =
      PackedShow("AdobeRGB", {{"ColorSpaceExe_FunkyRGB>.QXGFX", TableContainer(EDGE, EDGE * EDGE)}});
  for (TZylShowLocator* show : {project.Get(), packedWide.Get()}) {
    ASSERT_TRUE(show);
    ASSERT_TRUE(SetCurrentShow(show, false));
    TRef<TColorTransform> transform = EmbeddedProfileTransform(FunkyRGB.Get(), sRGB.Get());
    EXPECT_TRUE(dynamic_cast<TICCColorTransform*>(transform.Get()))
        << (transform ? transform->ClassName() : "nil");
  }
  // No current show at all.
  while (RestoreShow()) {
  }
  EXPECT_TRUE(dynamic_cast<TICCColorTransform*>(EmbeddedProfileTransform(FunkyRGB.Get(), sRGB.Get()).Get()));
}

TEST_F(ColorManagement, HookOnAnotherThreadWhileTheCurrentShowChanges) {
  TRef<TZylShowLocator> packed =
      PackedShow("sRGB", {{"ColorSpaceExe_AdobeRGB>.QXGFX", TableContainer(EDGE, EDGE * EDGE)}});
  ASSERT_TRUE(packed);
  ASSERT_TRUE(SetCurrentShow(packed.Get(), false));
  packed = nullptr;  // the current-show slot holds the only reference now
  std::atomic<bool> done{false};
  std::atomic<int32_t> tables{0};
  std::atomic<int32_t> unexpected{0};
  std::thread decoder([&] {
    while (!done) {
      TRef<TColorTransform> t = EmbeddedProfileTransform(AdobeRGB.Get(), sRGB.Get());
      if (dynamic_cast<TEmbededColorTransform*>(t.Get()))
        ++tables;
      else if (!dynamic_cast<TICCColorTransform*>(t.Get()))
        ++unexpected;
    }
  });
  // Bounded by steps, not time: the other thread has read the packed show's table once.
  for (int64_t steps = 0; tables == 0 && steps < 100000000; ++steps) std::this_thread::yield();
  EXPECT_GT(tables, 0);
  // The main thread pushes project shows over the packed one and comes back, freeing each, and at
  // last replaces the packed show, freeing it, while the other thread keeps asking.
  for (int32_t i = 0; i < 20; ++i) {
    ASSERT_TRUE(SetCurrentShow(ProjectShow("sRGB").Get(), true));
    ASSERT_TRUE(RestoreShow());
  }
  ASSERT_TRUE(SetCurrentShow(ProjectShow("sRGB").Get(), false));
  done = true;
  decoder.join();
  EXPECT_EQ(unexpected, 0);
  // Once the project show is current the answer is the previous hook's.
  EXPECT_TRUE(dynamic_cast<TICCColorTransform*>(EmbeddedProfileTransform(AdobeRGB.Get(), sRGB.Get()).Get()));
}

}  // namespace
}  // namespace orv
