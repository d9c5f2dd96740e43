// Animated GIFs as clips, written by the tests: the frame table and its timing, looping, key frames
// and what composing a frame reads, the disposal methods, damaged files, and the picture written
// into a frame image.

#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "foundation/qxLog.h"
#include "foundation/zuVed.h"
#include "imaging/PixelBudget.h"
#include "imaging/qxPixelFormat.h"
#include "media/GifVideoSource.h"
#include "media/tests/MediaTestSupport.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::NumberGifFrame;
using test::SolidGifFrame;
using test::TGifTestFile;
using test::TGifTestFrame;
using test::TMemoryYUV;
using test::TRaisingBitmap;

// A stream over the file's bytes that counts what is read from it.
class TCountingStream : public TStringStream {
 public:
  using TStream::Read;
  using TStringStream::TStringStream;
  // Adds the count the base class returns, not the count asked for, so a read cut short by the end
  // of the data is not overstated.
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override {
    const int32_t n = TStringStream::Read(buffer, offset, count);
    BytesRead += n;
    return n;
  }
  // Grows over the stream's whole life, the reads of opening included; a caller that wants the
  // cost of one step takes the difference of two values.
  int64_t BytesRead = 0;
};

// Gives null when the source's check or its Init fails, which the damaged-file test relies on.
// Detach hands the stream over to the source, so the pointer put into stream is only borrowed: use
// it while the source lives.
TRef<TGifVideoSource> OpenGif(const TGifTestFile& g, TCountingStream** stream = nullptr) {
  TRef<TCountingStream> s = New<TCountingStream>(test::WriteGif(g));
  if (stream) *stream = s.Get();
  TRef<TGifVideoSource> source = New<TGifVideoSource>(s.Detach(), true, u"clip.gif");
  if (!source->CheckOk || !source->Init()) return nullptr;
  return source;
}

// The picture of frame Index (as the source's frame counter selects it), in straight BGRA.
TRef<TSysBitmap> Picture(TGifVideoSource* source, int32_t index) {
  // The bitmap starts filled with 9, 9, 9, 9, a colour the test palette does not hold, so a pixel
  // that composing leaves unwritten fails the comparison. DecodeFrame must come first, as it
  // selects the frame that GetFrameRGB composes. Null means the source refused the frame.
  TRef<TSysBitmap> b = AllocSysBitmap(source->Width, source->Height, PF_BGRA8);
  b->FillRect(TRect{0, 0, b->Width, b->Height}, TFColorA{9, 9, 9, 9});
  source->DecodeFrame(index);
  if (!source->GetFrameRGB(b.Get())) return nullptr;
  return b;
}

// Delays are in hundredths of a second and repeat when there are fewer than frames, so the list
// must not be empty. The palette index runs through 1 to 5, so neighbouring frames differ, while
// frames five apart look the same.
TGifTestFile Colours(int32_t count, std::vector<int32_t> delays, int32_t loop) {
  TGifTestFile g{4, 4, test::TestPalette(), loop, {}};
  for (int32_t i = 0; i < count; ++i)
    g.Frames.push_back(SolidGifFrame(0, 0, 4, 4, uint8_t(1 + i % 5), delays[size_t(i) % delays.size()]));
  return g;
}

// The palette colour of frame i of Colours.
TFColorA ColourOf(int32_t i) {
  // Must use the same formula as Colours, or the picture checks compare against the wrong frame.
  return test::TestPalette()[size_t(1 + i % 5)];
}

TEST(GifClips, FrameDelaysRateAndLength) {
  struct TCase {
    std::vector<int32_t> Delays;
    int32_t Loop;
    double Rate;
    int32_t Total, Count;
  };
  // The rate follows the shortest delay, and the count is the length in steps of that rate. {0, 5,
  // 10} plays as 50 + 50 + 100 = 200 ms, a delay of 0 lasting 50 ms here: 1000 / 50 = 20 a second,
  // 4 steps. {200, 200} would give half a frame a second but reports 1, so 4000 ms make 4 steps.
  // {7, 3} gives 100 / 30, cut down to 3. An endless loop reports 1000000, while a loop count of 3
  // leaves the count at one round.
  for (const TCase& c : {TCase{{0, 5, 10}, -1, 20, 200, 4}, TCase{{0, 5, 10}, 3, 20, 200, 4},
                         TCase{{200, 200}, -1, 1, 4000, 4}, TCase{{0, 5, 10}, 0, 20, 200, 1000000},
                         TCase{{7, 3}, -1, 1000 / 30.0, 100, 3}}) {
    TRef<TGifVideoSource> s = OpenGif(Colours(int32_t(c.Delays.size()), c.Delays, c.Loop));
    ASSERT_TRUE(s) << c.Delays.size();
    EXPECT_DOUBLE_EQ(s->Params.FrameRate, c.Rate);
    EXPECT_EQ(s->Params.TotalDelay, c.Total);
    EXPECT_EQ(s->Params.FrameCount, c.Count);
    EXPECT_EQ(s->Params.Codec, u"GIF");
    EXPECT_TRUE(s->Params.HasAlpha);
    EXPECT_EQ(s->Params.Size.cx, 4);
  }
  TRef<TGifVideoSource> s = OpenGif(Colours(3, {0, 5, 10}, -1));
  // The frames start at 0, 50 and 100 ms. A start belongs to its own frame (49.9 is still 0, 50 is
  // 1), and a time at or past the end at 200 ms holds the last frame.
  for (const auto& [time, index] : std::vector<std::pair<double, int32_t>>{
           {0, 0}, {49.9, 0}, {50, 1}, {99, 1}, {100, 2}, {199, 2}, {200, 2}, {5000, 2}})
    EXPECT_EQ(s->Time2Idx(time), index) << time;
}

TEST(GifClips, LoopingAndHoldingTheEnd) {
  // Delays 50, 50, 100 and 200 ms: 20 frames a second over 400 ms.
  struct TCase {
    int32_t Loop, Index, Shown;
  };
  // Index counts steps of 50 ms, not pictures, so a round is 8 steps: step 0 shows frame 0, step 1
  // frame 1, steps 2 and 3 frame 2, steps 4 to 7 frame 3. Endless, 1003 is 3 steps into a round
  // and shows frame 2; 1000 falls exactly on the end of a round and shows the last frame, not the
  // first. With no loop block, 1003 stays on frame 3. With two rounds, step 10 is step 2 of the
  // second.
  for (const TCase& c : {TCase{0, 1000, 3}, TCase{0, 1003, 2}, TCase{0, 1001, 1}, TCase{-1, 1003, 3},
                         TCase{-1, 5, 3}, TCase{2, 10, 2}, TCase{2, 20, 3}, TCase{0, 2, 2}}) {
    TRef<TGifVideoSource> s = OpenGif(Colours(4, {5, 5, 10, 20}, c.Loop));
    ASSERT_TRUE(s);
    // FrameToShow answers for the step that DecodeFrame set, so this call has to come before it.
    s->DecodeFrame(c.Index);
    EXPECT_EQ(s->FrameToShow(), c.Shown) << "loop " << c.Loop << ", frame " << c.Index;
    TRef<TSysBitmap> b = Picture(s.Get(), c.Index);
    ASSERT_TRUE(b);
    EXPECT_EQ(test::PixelAt(b.Get(), 1, 1), ColourOf(c.Shown)) << "loop " << c.Loop << ", frame " << c.Index;
  }
}

TEST(GifClips, KeyFramesAndWhatComposingReads) {
  TGifTestFile g{64, 8, test::TestPalette(), 0, {}};
  // All delays are equal, so step and frame number agree, and the number drawn in the picture
  // tells which frame was really composed.
  for (int32_t i = 0; i < 30; ++i) g.Frames.push_back(NumberGifFrame(i, 8, 4));
  TCountingStream* stream = nullptr;
  TRef<TGifVideoSource> s = OpenGif(g, &stream);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->Frames.size(), 30u);
  // The average size of a frame in the file, header and palette shared out, so that the limits
  // below can be given in frames rather than bytes.
  const double perFrame = double(stream->GetSize()) / 30;
  SetLog(New<TStdLog>().Detach());
  test::TStdOutCapture out;
  // Composes one frame, checks its number and returns what that read from the stream, in frames.
  // The results depend on the order of the calls, since each starts from the pictures the earlier
  // ones left behind.
  auto reads = [&](int32_t index) {
    const int64_t before = stream->BytesRead;
    TRef<TSysBitmap> b = Picture(s.Get(), index);
    EXPECT_TRUE(b) << index;
    if (b) {
      EXPECT_EQ(test::ReadNumber([&](int32_t x, int32_t y) { return test::PixelAt(b.Get(), x, y); }, 0, 0, 8),
                index);
    }
    return double(stream->BytesRead - before) / perFrame;
  };
  // Nothing is composed yet, so frames 0 to 25 are all read; the pictures of key frames 10 and 20
  // are kept on the way.
  EXPECT_GT(reads(25), 20) << "built from frame 0";
  EXPECT_TRUE(s->Frames[10]->Bitmap);
  EXPECT_TRUE(s->Frames[20]->Bitmap);
  EXPECT_FALSE(s->Frames[25]->Bitmap);
  EXPECT_LT(reads(26), 1.5) << "one frame";
  EXPECT_LT(reads(27), 1.5) << "one frame";
  // Going back cannot build on frame 27, so composing restarts from the kept picture of frame 10
  // and reads 11, 12 and 13: about three frames.
  const double back = reads(13);
  EXPECT_GT(back, 2.5) << "from key frame 10";
  EXPECT_LT(back, 4) << "from key frame 10";
  EXPECT_EQ(reads(20), 0) << "a kept key picture";
  EXPECT_FALSE(out.Contains("Twice Extracting")) << out.Text();
  // A key frame built a second time.
  ASSERT_TRUE(s->RunToKeyFrom(10, 20));
  EXPECT_TRUE(out.Contains("Twice Extracting KeyFrame#20 at clip.gif")) << out.Text();
  ResetLog();
}

// Screen 8 x 8; frame 0 red all over, frame 1 a green 4 x 4 square at (2, 2) with the given disposal,
// frame 2 transparent all over but for a blue pixel at (0, 0).
TGifTestFile DisposalGif(int32_t disposal1) {
  TGifTestFile g{8, 8, test::TestPalette(), 0, {}};
  g.Frames.push_back(SolidGifFrame(0, 0, 8, 8, 2, 10));
  g.Frames.push_back(SolidGifFrame(2, 2, 4, 4, 3, 10, disposal1));
  // Index 0 is this frame's transparent index, so the earlier picture shows through everywhere
  // except at the pixel set next.
  TGifTestFrame last = SolidGifFrame(0, 0, 8, 8, 0, 10, 0, 0);
  last.Indices[0] = 4;
  g.Frames.push_back(last);
  return g;
}

TEST(GifClips, RestoreToBackgroundClearsThePreviousRectangle) {
  // TFColorA lists blue first, so palette entry 2, {0, 0, 255, 255}, is red and entry 4 is blue.
  const TFColorA red = test::TestPalette()[2], green = test::TestPalette()[3], blue = test::TestPalette()[4];
  auto expected = [&](int32_t x, int32_t y) {
    if (x == 0 && y == 0) return blue;
    if (x >= 2 && x < 6 && y >= 2 && y < 6) return CLA_TRANSPARENT;
    return red;
  };
  // Played forward, and reached directly from the key frame.
  TRef<TGifVideoSource> forward = OpenGif(DisposalGif(2));
  ASSERT_TRUE(forward);
  // A frame's disposal takes effect only when the next one is composed, so frame 1 itself still
  // shows its green square.
  TRef<TSysBitmap> one = Picture(forward.Get(), 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(test::PixelAt(one.Get(), 3, 3), green);
  TRef<TSysBitmap> two = Picture(forward.Get(), 2);
  ASSERT_TRUE(two);
  EXPECT_TRUE(test::MatchesFormula(two.Get(), expected, "gif-background-forward"));
  TRef<TGifVideoSource> direct = OpenGif(DisposalGif(2));
  TRef<TSysBitmap> jump = Picture(direct.Get(), 2);
  ASSERT_TRUE(jump);
  EXPECT_TRUE(test::MatchesFormula(jump.Get(), expected, "gif-background-direct"));
}

TEST(GifClips, RestoreToPreviousWithoutABackgroundFrameShowsOnlyTheFramesOwnPixels) {
  const TFColorA blue = test::TestPalette()[4];
  // Frame 0's red is gone too, unlike after disposal 2, which clears just the square of frame 1.
  auto expected = [&](int32_t x, int32_t y) { return x == 0 && y == 0 ? blue : CLA_TRANSPARENT; };
  TRef<TGifVideoSource> forward = OpenGif(DisposalGif(3));
  ASSERT_TRUE(forward);
  ASSERT_TRUE(Picture(forward.Get(), 1));
  TRef<TSysBitmap> two = Picture(forward.Get(), 2);
  ASSERT_TRUE(two);
  EXPECT_TRUE(test::MatchesFormula(two.Get(), expected, "gif-previous-forward"));
  TRef<TGifVideoSource> direct = OpenGif(DisposalGif(3));
  TRef<TSysBitmap> jump = Picture(direct.Get(), 2);
  ASSERT_TRUE(jump);
  EXPECT_TRUE(test::MatchesFormula(jump.Get(), expected, "gif-previous-direct"));
}

TEST(GifClips, DamagedFiles) {
  // A logical screen above the pixel budget gives no source.
  const int64_t budget = MaxImagePixels;
  // The budget is a global that other tests share. The checks up to its restoring are EXPECTs,
  // because a failed ASSERT would leave the test with the small budget still set.
  MaxImagePixels = 100;
  EXPECT_TRUE(OpenGif(Colours(2, {10}, 0)));  // 4 x 4 fits
  MaxImagePixels = 15;
  EXPECT_FALSE(OpenGif(Colours(2, {10}, 0)));
  MaxImagePixels = budget;

  // Rectangles past the screen are clipped to it.
  TGifTestFile g{8, 8, test::TestPalette(), 0, {}};
  g.Frames.push_back(SolidGifFrame(0, 0, 8, 8, 2, 10));
  // Only columns 6 and 7 of rows 5 to 7 lie on the 8 x 8 screen. The next frame lies wholly
  // outside it, so its picture must equal this one.
  g.Frames.push_back(SolidGifFrame(6, 5, 40, 30, 3, 10));
  g.Frames.push_back(SolidGifFrame(500, 500, 4, 4, 4, 10));
  TRef<TGifVideoSource> s = OpenGif(g);
  ASSERT_TRUE(s);
  const TFColorA red = test::TestPalette()[2], green = test::TestPalette()[3];
  TRef<TSysBitmap> b = Picture(s.Get(), 1);
  ASSERT_TRUE(b);
  EXPECT_TRUE(test::MatchesFormula(
      b.Get(), [&](int32_t x, int32_t y) { return x >= 6 && y >= 5 ? green : red; }, "gif-clipped"));
  TRef<TSysBitmap> c = Picture(s.Get(), 2);
  ASSERT_TRUE(c);
  EXPECT_TRUE(test::MatchesFormula(
      c.Get(), [&](int32_t x, int32_t y) { return x >= 6 && y >= 5 ? green : red; }, "gif-outside"));

  // Cut short: the frames before the cut play; a frame whose data went away keeps the picture.
  const std::string whole = test::WriteGif(Colours(6, {10}, 0));
  // The 30 bytes are the trailer, the 24 bytes of the last frame's image data and half of its
  // 10-byte descriptor, so five of the six frames remain.
  TRef<TGifVideoSource> cut = TRef<TGifVideoSource>(
      New<TGifVideoSource>(New<TStringStream>(whole.substr(0, whole.size() - 30)).Detach(), true, u"cut.gif")
          ->Init());
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->Frames.size(), 5u);
  TRef<TGifVideoSource> shrunk = OpenGif(Colours(30, {10}, 0));
  ASSERT_TRUE(shrunk);
  // The table already lists 30 frames, but now only frames 0 to 3 have data. Frame 6 fails on its
  // own missing data, frame 15 because key frame 10 cannot be built, and frame 2 can still be
  // composed after both failures.
  shrunk->Stream->SetSize(shrunk->Frames[3]->NextPos);
  TRef<TSysBitmap> kept = AllocSysBitmap(4, 4, PF_BGRA8);
  // A marker colour: finding it again after a failed call proves that the target was not written.
  kept->FillRect(TRect{0, 0, 4, 4}, TFColorA{1, 2, 3, 4});
  shrunk->DecodeFrame(6);
  test::TStdOutCapture out;
  EXPECT_FALSE(shrunk->GetFrameRGB(kept.Get()));
  EXPECT_EQ(test::PixelAt(kept.Get(), 2, 2), (TFColorA{1, 2, 3, 4}));
  shrunk->DecodeFrame(15);
  EXPECT_FALSE(shrunk->GetFrameRGB(kept.Get()));
  EXPECT_TRUE(out.Contains("Assertion: TGifVideoSource.ApplyDisp: the key frame cannot be built"))
      << out.Text();
  EXPECT_EQ(test::PixelAt(kept.Get(), 2, 2), (TFColorA{1, 2, 3, 4}));
  EXPECT_TRUE(Picture(shrunk.Get(), 2));
}

TEST(GifClips, TheRGBAPlaneOfAFrameImage) {
  TRef<TGifVideoSource> s = OpenGif(Colours(3, {10}, 0));
  ASSERT_TRUE(s);
  TRef<TMemoryYUV> image = New<TMemoryYUV>(4, 4, AllocSysBitmap(4, 4, PF_BGRA8));
  s->DecodeFrame(1);
  EXPECT_TRUE(s->GetFrameYUV(image.Get()));
  EXPECT_EQ(test::PixelAt(image->Plane.Get(), 3, 3), ColourOf(1));
  EXPECT_EQ(image->Unlocks, 1);
  // Composing that raises still gives the plane back.
  TRef<TMemoryYUV> raising = New<TMemoryYUV>(4, 4, New<TRaisingBitmap>());
  s->DecodeFrame(2);
  EXPECT_THROW(s->GetFrameYUV(raising.Get()), std::runtime_error);
  EXPECT_EQ(raising->Locks, 1);
  EXPECT_EQ(raising->Unlocks, 1);
  // No plane, nothing composed.
  TRef<TMemoryYUV> none = New<TMemoryYUV>(4, 4, nullptr);
  EXPECT_FALSE(s->GetFrameYUV(none.Get()));
  EXPECT_EQ(none->Unlocks, 0);
}

TEST(GifClips, AnimatedGifFiles) {
  test::TTempDir dir;
  test::MakeFile(dir.File("moving.GIF"), test::WriteGif(Colours(2, {10}, 0)));
  test::MakeFile(dir.File("still.gif"),
                 test::WriteGif(TGifTestFile{4, 4, test::TestPalette(), -1, {SolidGifFrame(0, 0, 4, 4, 1)}}));
  // The same bytes as moving.GIF: the extension decides, in either case of letters, and after it
  // the number of frames, as still.gif has just one.
  test::MakeFile(dir.File("moving.txt"), test::WriteGif(Colours(2, {10}, 0)));
  int64_t size = 0;
  EXPECT_TRUE(IsAnimatedGifEx(test::U(dir.File("moving.GIF")), size));
  EXPECT_EQ(size, int64_t(test::WriteGif(Colours(2, {10}, 0)).size()));
  EXPECT_TRUE(IsAnimatedGif(test::U(dir.File("moving.GIF"))));
  EXPECT_FALSE(IsAnimatedGif(test::U(dir.File("still.gif"))));
  EXPECT_FALSE(IsAnimatedGif(test::U(dir.File("moving.txt"))));
  EXPECT_FALSE(IsAnimatedGif(test::U(dir.File("missing.gif"))));
}

}  // namespace
}  // namespace orv
