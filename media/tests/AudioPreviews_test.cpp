// Preview pictures of audio files: the note picture with the file's extension written under it, one
// store per extension for the run.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxColorTypes.h"
#include "imaging/qxImage.h"
#include "imaging/qxPixelFormat.h"
#include "media/SysMusIcoLoader.h"
#include "resources/qxMusIcoRes.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"
#include "text/ft/ftFontLibrary.h"

namespace orv {
namespace {

class AudioPreviews : public ::testing::Test {
 protected:
  void SetUp() override {
    // "Arial" is Liberation Sans in the text tests' font set, never the machine's own fonts.
    static const bool loaded = FtUseFontConfigFile(ORV_TEST_FONTS_CONF);
    ASSERT_TRUE(loaded);
    FNote = LoadImageFromStrRes(MUSICO_PNG, u".png");
    ASSERT_NE(FNote, nullptr);
    FNotePixels = FNote->Store->GetBitmap(0, PF_BGRA8, nullptr);
    ASSERT_NE(FNotePixels, nullptr);
  }

  static TBitmap* Level0(TImage* image) { return image->Store->GetBitmap(0, PF_BGRA8, nullptr); }

  TRef<TImage> FNote;
  TBitmap* FNotePixels = nullptr;
};

TEST_F(AudioPreviews, OneStorePerExtension) {
  TRef<TImage> song = LoadImageEx(nullptr, u"song.mp3", false);  // no stream: the file is never read
  TRef<TImage> other = GetAudioPreviewImage(u"other.MP3");
  TRef<TImage> flac = GetAudioPreviewImage(u"x.flac");
  TRef<TImage> named = LoadImageEx(nullptr, u"clip.flac.audiopreview", false);
  ASSERT_NE(song, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(flac, nullptr);
  EXPECT_EQ(song->Store, other->Store);
  EXPECT_EQ(named->Store, flac->Store);
  EXPECT_EQ(named->Store->Params.FileName, u"x.flac");
  EXPECT_NE(song->Store, flac->Store);
  auto* mp3Store = dynamic_cast<TMusIcoStore*>(song->Store.Get());
  auto* flacStore = dynamic_cast<TMusIcoStore*>(flac->Store.Get());
  ASSERT_NE(mp3Store, nullptr);
  ASSERT_NE(flacStore, nullptr);
  // Each store has its own image of the one note picture, decoded once for the run.
  EXPECT_NE(mp3Store->NoteImage, flacStore->NoteImage);
  EXPECT_EQ(mp3Store->NoteImage->Store, flacStore->NoteImage->Store);
  EXPECT_EQ(song->Params.Size.cx, 256);
  EXPECT_EQ(song->Params.Size.cy, 256);
  EXPECT_EQ(song->Params.PixelFormat, PF_BGRA8);
}

TEST_F(AudioPreviews, ExtensionTextUnderTheNote) {
  TRef<TImage> preview = GetAudioPreviewImage(u"a.m4a");
  ASSERT_NE(preview, nullptr);
  TBitmap* bmp = Level0(preview.Get());
  ASSERT_NE(bmp, nullptr);
  ASSERT_EQ(bmp->Width, 256);
  ASSERT_EQ(bmp->Height, 256);
  test::WritePngFile(bmp, test::TestOutputDir() + "/preview-m4a.png");
  // The text is the only change to the note picture; its box is where the pixels differ.
  int32_t left = 256, top = 256, right = -1, bottom = -1, solid = 0;
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      const TFColorA a = test::PixelAt(bmp, x, y), n = test::PixelAt(FNotePixels, x, y);
      if (a.R == n.R && a.G == n.G && a.B == n.B && a.A == n.A) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
      if (a.R == 98 && a.G == 98 && a.B == 98 && a.A == 255) ++solid;
    }
  ASSERT_GE(right, left) << "no text drawn";
  EXPECT_GT(solid, 200) << "the strokes are not (98, 98, 98)";
  // "M4A" stands on the baseline: in a 50-pixel line of Liberation Sans Bold (ascent 0.905,
  // descent 0.212 of the em) the capitals are 32 to 33 pixels high and the baseline lies 9 to 10
  // pixels above the line's bottom, which is 21 pixels above the picture's.
  const int32_t lineBottom = 256 - 21;
  EXPECT_NEAR(bottom + 1, lineBottom - 9.5, 2.0);
  EXPECT_NEAR(bottom - top + 1, 32.5, 2.0);
  // Centred within a pixel, allowing for the glyphs' side bearings.
  EXPECT_NEAR((left + right + 1) / 2.0, 128.0, 2.0);
}

TEST_F(AudioPreviews, NameWithoutExtensionShowsTheNoteAlone) {
  TRef<TImage> preview = GetAudioPreviewImage(u"noextension");
  ASSERT_NE(preview, nullptr);
  TBitmap* bmp = Level0(preview.Get());
  ASSERT_NE(bmp, nullptr);
  EXPECT_TRUE(test::MatchesFormula(
      bmp, [this](int32_t x, int32_t y) { return test::PixelAt(FNotePixels, x, y); }, "preview-noext"));
}

TEST_F(AudioPreviews, PurgeFreesOnlyStoresNoOneHolds) {
  {
    TRef<TImage> a = GetAudioPreviewImage(u"one.wma");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(Level0(a.Get()), nullptr);
  }
  // Every holder is gone but the cache keeps the drawn store for the run.
  TRef<TImage> b = GetAudioPreviewImage(u"two.WMA");
  ASSERT_NE(b, nullptr);
  auto* kept = dynamic_cast<TMusIcoStore*>(b->Store.Get());
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(kept->Bitmap, nullptr);
  // A purge leaves a store that is still held where it is.
  PurgeAudioPreviewImages();
  EXPECT_EQ(GetAudioPreviewImage(u"three.wma")->Store, b->Store);
  b = nullptr;
  // Once no one holds it, the purge frees it and empties its slot: the next file of the extension
  // gets a fresh store whose picture is drawn again.
  PurgeAudioPreviewImages();
  TRef<TImage> c = GetAudioPreviewImage(u"four.wma");
  ASSERT_NE(c, nullptr);
  auto* fresh = dynamic_cast<TMusIcoStore*>(c->Store.Get());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->Bitmap, nullptr);
  EXPECT_EQ(fresh->Params.FileName, u"four.wma");
  TBitmap* bmp = Level0(c.Get());
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->Width, 256);
  // Level 1 is halved from the drawn preview.
  TBitmap* half = c->Store->GetBitmap(1, PF_BGRA8, nullptr);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->Width, 128);
  EXPECT_EQ(half->Height, 128);
}

// Many threads asking for and dropping the same preview, with purges between: a store that one thread
// is releasing must never be handed to another. Every image keeps a live store of its extension.
TEST_F(AudioPreviews, SharedStoreSurvivesConcurrentReleases) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 4000;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&wrong] {
      for (int i = 0; i < kRounds; ++i) {
        TRef<TImage> image = GetAudioPreviewImage(u"race.ogx");
        auto* store = image ? dynamic_cast<TMusIcoStore*>(image->Store.Get()) : nullptr;
        if (!store || store->NoteImage == nullptr || store->Params.FileName != u"race.ogx") ++wrong;
        image = nullptr;
        if (i % 4 == 0) PurgeAudioPreviewImages();
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace orv
