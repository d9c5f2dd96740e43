// Frame sources: the opener chain with the GIF and sound-file sources in front and a test opener
// where the FFmpeg source stands in the player, the parameter cache, and the frame timing of
// TFrameSource.

#include <atomic>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/qxGuards.h"
#include "foundation/qxStream.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/zuVed.h"
#include "imaging/qxPixelFormat.h"
#include "media/GifVideoSource.h"
#include "media/MediaPorting.h"
#include "media/SoundVideoSource.h"
#include "media/qxVideoFrameExtractor.h"
#include "media/qxVideoSource.h"
#include "media/tests/MediaTestSupport.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TTestFrameSource;

// The opener that stands last in the chain, where the FFmpeg source stands in the player: it opens
// ".tst" files as test sources of the current frame count, and frees every other owned stream.
struct TLastOpener {
  // Open and Check are static functions with no object behind them, so what they record and answer
  // lives in statics. These outlast a test, which is why OpenerChain::SetUp resets all four.
  static inline std::vector<std::u16string> Opened;
  static inline std::vector<std::u16string> Checked;
  static inline int32_t FrameCount = 10;
  static inline bool CheckAnswer = true;

  static TRef<TFrameSource> Open(TStream* stream, bool ownsStream, const std::u16string& fileName,
                                 const qxVideoSource::TVideoExtParams&) {
    // Recorded before the name is judged, so a refused name such as x.txt shows up in Opened too.
    Opened.push_back(fileName);
    // The holder lasts until the function returns, so an owned stream is given up on both paths.
    // The test source is built from a frame count alone and does not need the stream.
    const TRef<TStream> held = TRef<TStream>::Hold(stream, ownsStream);
    // The comparison is case-sensitive: "clip.tst" opens, "clip.TST" would be refused.
    if (!fileName.ends_with(u".tst")) return nullptr;
    return New<TTestFrameSource>(FrameCount);
  }
  static bool Check(const std::u16string& fileName) {
    Checked.push_back(fileName);
    return CheckAnswer;
  }
};

// Puts the test opener last, behind the sound-file source, for one test.
class OpenerChain : public testing::Test {
 protected:
  void SetUp() override {
    // The two hooks are globals shared by every test in the program. TearDown puts them back even
    // when a fatal assertion ends the test early.
    FSavedOpen = SoundSourceNextOpen;
    FSavedCheck = SoundSourceNextCheck;
    SoundSourceNextOpen = TLastOpener::Open;
    SoundSourceNextCheck = TLastOpener::Check;
    TLastOpener::Opened.clear();
    TLastOpener::Checked.clear();
    TLastOpener::FrameCount = 10;
    TLastOpener::CheckAnswer = true;
  }
  void TearDown() override {
    SoundSourceNextOpen = FSavedOpen;
    SoundSourceNextCheck = FSavedCheck;
  }

  static TRef<TStream> StreamOf(const std::string& bytes) { return New<TStringStream>(bytes); }
  static std::string AnimatedGif() {
    // Two frames are the least that will do here: AGifThatIsNoClipIsNotOfferedFurther shows that a
    // GIF with a single frame is refused.
    test::TGifTestFile g{4, 4, test::TestPalette(), 0, {}};
    g.Frames = {test::SolidGifFrame(0, 0, 4, 4, 1), test::SolidGifFrame(0, 0, 4, 4, 2)};
    return test::WriteGif(g);
  }

  TOpenVideoFunc FSavedOpen = nullptr;
  TCheckVideoFunc FSavedCheck = nullptr;
};

TEST_F(OpenerChain, NamesGoToTheSourceThatClaimsThem) {
  // A capital extension is still a GIF; the GIF source answers it without asking further.
  TRef<TFrameSource> gif = OpenVideo(StreamOf(AnimatedGif()).Detach(), true, u"A.GIF");
  ASSERT_TRUE(gif);
  EXPECT_NE(dynamic_cast<TGifVideoSource*>(gif.Get()), nullptr);
  EXPECT_TRUE(TLastOpener::Opened.empty());

  // Sound files, in any letter case, are the sound-file source's.
  for (const char16_t* name : {u"x.mp3", u"X.WAV", u"song.Flac"}) {
    // The bytes are no audio, yet a source comes back: the name alone decides here, and bad
    // content does not make the opening fail as it does for a GIF.
    TRef<TFrameSource> sound = OpenVideo(StreamOf("no sound").Detach(), true, name);
    ASSERT_TRUE(sound) << test::Utf8(name);
    EXPECT_NE(dynamic_cast<TSoundVideoSource*>(sound.Get()), nullptr) << test::Utf8(name);
  }
  EXPECT_TRUE(TLastOpener::Opened.empty());

  TRef<TFrameSource> other = OpenVideo(StreamOf("plain text").Detach(), true, u"x.txt");
  EXPECT_FALSE(other);
  // Exactly one entry: the name passed both front sources and was offered to the last opener once.
  EXPECT_EQ(TLastOpener::Opened, std::vector<std::u16string>{u"x.txt"});

  // An empty stream is enough, because the last opener looks only at the name.
  TRef<TFrameSource> tst = OpenVideo(StreamOf("").Detach(), true, u"clip.tst");
  ASSERT_TRUE(tst);
  EXPECT_NE(dynamic_cast<TTestFrameSource*>(tst.Get()), nullptr);
}

TEST_F(OpenerChain, AGifThatIsNoClipIsNotOfferedFurther) {
  test::TGifTestFile one{4, 4, test::TestPalette(), -1, {test::SolidGifFrame(0, 0, 4, 4, 1)}};
  // A GIF starts with 13 bytes of signature and screen descriptor, and an image descriptor takes
  // 10 more, so 20 bytes cannot hold even one whole frame.
  const std::string cut = AnimatedGif().substr(0, 20);
  for (const std::string& bytes :
       {std::string("GIF89a but nothing"), test::WriteGif(one), cut, std::string()}) {
    TRef<TStream> s = StreamOf(bytes);
    const int32_t before = s->RefCount();
    // The count goes from before to before + 1 here, and a refusal must bring it back to before.
    // The local s keeps its own reference, so the stream is still alive when the count is read
    // afterwards.
    s->_AddRef();  // the reference handed over
    EXPECT_FALSE(OpenVideo(s.Get(), true, u"bad.gif")) << bytes.size();
    EXPECT_EQ(s->RefCount(), before) << "the handed-over reference is given up";
  }
  EXPECT_TRUE(TLastOpener::Opened.empty()) << "no other source is asked for a GIF";
}

TEST_F(OpenerChain, TheCheckChainAnswersTrueForEveryName) {
  for (const char16_t* name : {u"a.gif", u"B.Gif", u"x.mp3", u"X.WAV", u"x.txt", u"clip.mp4", u"noext"})
    EXPECT_TRUE(CHECKVIDEOFUNC(name)) << test::Utf8(name);
  // GIF and sound names never reach the last check; others do.
  EXPECT_EQ(TLastOpener::Checked, (std::vector<std::u16string>{u"x.txt", u"clip.mp4", u"noext"}));
  // With the last check answering false, the two front sources can be told apart from it: x.txt
  // travels through both and comes back false, while x.ogg is claimed on the way and stays true.
  TLastOpener::CheckAnswer = false;
  EXPECT_FALSE(IsGifSource(u"x.txt")) << "the last check's answer comes back through the chain";
  EXPECT_TRUE(IsGifSource(u"x.ogg"));
  // Without a check behind it, every name is possible.
  SoundSourceNextCheck = nullptr;
  EXPECT_TRUE(IsSoundSource(u"x.txt"));
  // The fixture saves only the sound source's hooks, so this one has to be saved and restored by
  // hand. SoundSourceNextCheck may stay null, since TearDown restores it.
  const TCheckVideoFunc savedGif = GifSourceNextCheck;
  GifSourceNextCheck = nullptr;
  EXPECT_TRUE(IsGifSource(u"x.txt"));
  GifSourceNextCheck = savedGif;
}

TEST_F(OpenerChain, WithoutOpenersTheStreamStaysWithTheCaller) {
  const TOpenVideoFunc open = OPENVIDEOFUNC;
  OPENVIDEOFUNC = nullptr;
  TRef<TStream> s = StreamOf(AnimatedGif());
  const int32_t before = s->RefCount();
  // Ownership is offered, but no extra reference was added for it. With no opener installed
  // nothing may be released; a release here would take the reference that s itself holds.
  EXPECT_FALSE(OpenVideo(s.Get(), true, u"a.gif"));
  OPENVIDEOFUNC = open;
  EXPECT_EQ(s->RefCount(), before);
}

TEST_F(OpenerChain, ACheckAnsweringFalseFreesAnOwnedStream) {
  const TCheckVideoFunc check = CHECKVIDEOFUNC;
  // A false answer ends OpenVideo before any opener runs, so OpenVideo itself has to release the
  // owned stream.
  CHECKVIDEOFUNC = [](const std::u16string&) { return false; };
  TRef<TStream> s = StreamOf(AnimatedGif());
  const int32_t before = s->RefCount();
  s->_AddRef();
  EXPECT_FALSE(OpenVideo(s.Get(), true, u"a.gif"));
  EXPECT_EQ(s->RefCount(), before) << "the owned stream was given up";
  // No reference is added this time, because with false for ownership the count must not move at
  // all.
  EXPECT_FALSE(OpenVideo(s.Get(), false, u"a.gif"));
  EXPECT_EQ(s->RefCount(), before) << "a borrowed stream is left alone";
  CHECKVIDEOFUNC = check;
  EXPECT_TRUE(TLastOpener::Opened.empty());
}

// The cache, keyed by name and modification second.
class VideoParamsCache : public OpenerChain {
 protected:
  // Returns void because ASSERT_EQ needs that; a failure leaves only this helper, not the calling
  // test. Both access and modification time are set to a whole second, so two calls with the same
  // value give the same cache key.
  static void SetModified(const std::string& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  test::TTempDir Dir;
};

TEST_F(VideoParamsCache, OneEntryPerFileAndModificationSecond) {
  const std::string path = Dir.File("clip.tst");
  test::MakeFile(path, "any");
  SetModified(path, 1700000000);
  const std::u16string name = test::U(path);

  TLastOpener::FrameCount = 10;
  // Opening through OpenVideo already fills the cache, without GetVideoFileParams being called.
  // The second opening below yields a source of 20 frames but does not replace the stored 10.
  ASSERT_TRUE(OpenVideo(ReadFile(name).Detach(), true, name));
  TLastOpener::FrameCount = 20;
  ASSERT_TRUE(OpenVideo(ReadFile(name).Detach(), true, name));
  TLastOpener::Opened.clear();
  EXPECT_EQ(GetVideoFileParams(name).FrameCount, 10) << "the first opening's parameters stay";
  EXPECT_TRUE(TLastOpener::Opened.empty()) << "a cached file is not opened again";

  // One second later is a new key, so the file is opened once more and 30 is stored beside the 10.
  // Going back to the first second finds the 10 again, and the count of openings stays at 1.
  SetModified(path, 1700000001);
  TLastOpener::FrameCount = 30;
  EXPECT_EQ(GetVideoFileParams(name).FrameCount, 30);
  EXPECT_EQ(TLastOpener::Opened.size(), 1u);
  SetModified(path, 1700000000);
  EXPECT_EQ(GetVideoFileParams(name).FrameCount, 10) << "the entry of the first second is still there";
  EXPECT_EQ(TLastOpener::Opened.size(), 1u);
}

TEST_F(VideoParamsCache, FilesThatDoNotOpenHaveTheDefaultParameters) {
  const std::string text = Dir.File("notes.txt");
  test::MakeFile(text, "not a clip");
  // Three ways to fail: a missing file, a file no source accepts, and a directory. All give a rate
  // of 1/1 with FrameRate 0, so the denominator is never zero in these defaults.
  for (const std::string& path : {Dir.File("missing.tst"), text, Dir.Path()}) {
    const TVideoParams p = GetVideoFileParams(test::U(path));
    EXPECT_EQ(p.FrameRateNum, 1) << path;
    EXPECT_EQ(p.FrameRateDen, 1) << path;
    EXPECT_EQ(p.FrameCount, 0) << path;
    EXPECT_EQ(p.FrameRate, 0) << path;
    EXPECT_EQ(p.Size.cx, 0) << path;
    EXPECT_TRUE(p.Codec.empty()) << path;
  }
}

// Frame timing of a 25 fps clip of 100 frames.
// A clip's stream reads its file to the size the file had when it was opened: a file cut short
// after that is no end of the clip but a failure, told once in the log, and it stays failed; the
// clip's real end is no failure.
TEST(ClipStreams, AFileCutShortUnderTheReaderFailsAndTheClipsEndDoesNot) {
  test::TTempDir dir;
  const std::string path = dir.File("cut.tst");
  test::MakeFile(path, std::string(1000, 'c'));
  SetLog(New<TStdLog>().Detach());
  // Restores the log at the end of the scope, also when an ASSERT leaves the test early.
  const auto quiet = MakeScopeGuard([] { ResetLog(); });
  test::TStdOutCapture capture;
  std::vector<uint8_t> buffer(600);
  {
    TRef<TClipStream> whole = New<TClipStream>(
        TRef<TStream>(New<TFileStream>(test::U(path), am_Read, dm_DenyNone, om_OpenExisting)), u"whole.tst");
    // The 1000 bytes come as 600, then 400, then 0. A short read and an empty one are both normal
    // at the true end.
    EXPECT_EQ(whole->Read(buffer, 0, 600), 600);
    EXPECT_EQ(whole->Read(buffer, 0, 600), 400);
    EXPECT_EQ(whole->Read(buffer, 0, 600), 0);
    EXPECT_FALSE(whole->Failed());
  }
  TRef<TClipStream> clip = New<TClipStream>(
      TRef<TStream>(New<TFileStream>(test::U(path), am_Read, dm_DenyNone, om_OpenExisting)), u"cut.tst");
  EXPECT_EQ(clip->Read(buffer, 0, 600), 600);
  // 600 bytes are already read, so the stream still expects 400 but finds only 100. The next read
  // throws instead of returning those 100, which would look like a normal end of the clip.
  ASSERT_EQ(truncate(path.c_str(), 700), 0);
  EXPECT_THROW(clip->Read(buffer, 0, 600), EStreamReadError);
  EXPECT_TRUE(clip->Failed());
  EXPECT_THROW(clip->Read(buffer, 0, 600), EStreamReadError);
  // The size stays the one taken at opening, not the 700 now on disk. The single log line below
  // also proves that the second failing read added no message.
  EXPECT_EQ(clip->GetSize(), 1000);
  EXPECT_EQ(capture.Lines(),
            std::vector<std::string>{"Clip refused: cut.tst: the file ended at byte 700 of its 1000"});
}

TEST(FrameTiming, TimesIndicesAndLastFrames) {
  TRef<TTestFrameSource> s = New<TTestFrameSource>(100);
  EXPECT_DOUBLE_EQ(s->GetDurationInMs(), 4000);
  EXPECT_EQ(GetDuration(s->Params), 4000);
  struct TCase {
    int32_t Index;
    double Time;
    bool Last;
  };
  // At 25 fps a frame lasts 40 ms, so frame 98 starts at 98 * 40 = 3920. Index 100 is one past the
  // end and still gets a time, flagged as last.
  for (const TCase& c :
       {TCase{0, 0, false}, TCase{98, 3920, false}, TCase{99, 3960, true}, TCase{100, 4000, true}}) {
    bool last = false;
    EXPECT_DOUBLE_EQ(s->GetFrameTime(c.Index, last), c.Time) << c.Index;
    EXPECT_EQ(last, c.Last) << c.Index;
  }
  // The index is rounded down: 39.99 / 40 gives 0, and 3999 / 40 = 99.975 gives 99.
  for (const auto& [time, index] :
       std::vector<std::pair<double, int32_t>>{{0, 0}, {39.99, 0}, {40, 1}, {3999, 99}})
    EXPECT_EQ(s->GetFrameIndex(time), index) << time;

  TFrameInfo info;
  ASSERT_TRUE(s->DecodeFrameEx(99, info));
  EXPECT_EQ(info.Index, 99);
  EXPECT_DOUBLE_EQ(info.StartTime, 3960);
  EXPECT_DOUBLE_EQ(info.EndTime, 4000);
  EXPECT_TRUE(info.IsLast);
  // Seek takes milliseconds, not an index: 100 / 40 = 2.5 lands in frame 2, and CurrentFrame
  // already points at the following one, 3.
  ASSERT_TRUE(s->Seek(100, info));
  EXPECT_EQ(s->Current, 2);
  EXPECT_EQ(s->CurrentFrame, 3);
}

TEST(FrameTiming, FractionInsideAFrame) {
  TRef<TTestFrameSource> s = New<TTestFrameSource>(100);
  struct TCase {
    double Start, End, Time, Expected;
  };
  // Inside the frame the result is (time - start) / (end - start), here 20 / 40 = 0.5, with both
  // ends included. Times outside give 0, even past the end, and so do empty or reversed frames,
  // where the division would make no sense.
  for (const TCase& c :
       {TCase{100, 140, 120, 0.5}, TCase{100, 140, 140, 1}, TCase{100, 140, 100, 0}, TCase{100, 140, 90, 0},
        TCase{100, 140, 141, 0}, TCase{100, 100, 100, 0}, TCase{100, 90, 95, 0}})
    EXPECT_DOUBLE_EQ(s->GetFrameTimeLerp(c.Start, c.End, c.Time), c.Expected)
        << c.Start << ".." << c.End << " @" << c.Time;

  TRef<TVideoFrame> f = New<TVideoFrame>(s.Get());
  f->Info.StartTime = 100;
  f->Info.EndTime = 140;
  // Unlike GetFrameTimeLerp, this one clamps: 200 lies past the end at 140 and gives 1, not 0.
  for (const auto& [time, prop] :
       std::vector<std::pair<float, float>>{{90, 0}, {100, 0}, {110, 0.25f}, {140, 1}, {200, 1}})
    EXPECT_FLOAT_EQ(TVideoFrame::GetInterpolationProp(f.Get(), time), prop) << time;
  EXPECT_EQ(TVideoFrame::GetInterpolationProp(nullptr, 120), 0);
  EXPECT_EQ(TVideoFrame::GetDuration(nullptr), 0);
  EXPECT_FLOAT_EQ(TVideoFrame::GetDuration(f.Get()), 40);
}

TEST(FrameTiming, UnknownFrameRate) {
  TRef<TTestFrameSource> s = New<TTestFrameSource>(100, 0);
  test::TStdOutCapture out;
  // The failed assertion is only written to standard output and the call goes on to return 0, so
  // the capture must be in place before it.
  EXPECT_EQ(s->GetDurationInMs(), 0);
  EXPECT_TRUE(out.Contains("Assertion: ")) << out.Text();
  EXPECT_EQ(GetDuration(s->Params), 0);
  TFrameInfo info;
  // Starting from 55 shows that decoding really writes the zeros and does not just leave the
  // fields alone.
  info.StartTime = info.EndTime = 55;
  EXPECT_TRUE(s->DecodeFrameEx(3, info));
  EXPECT_EQ(info.StartTime, 0);
  EXPECT_EQ(info.EndTime, 0);
  EXPECT_TRUE(info.IsLast);
  bool last = false;
  EXPECT_EQ(s->GetFrameTime(5, last), 0);
  EXPECT_FALSE(last) << "untouched without a frame rate";
}

TEST(FrameTiming, DecodeMovesOnWhateverItsResult) {
  TRef<TTestFrameSource> s = New<TTestFrameSource>(100);
  // Frame 0 decodes, frame 1 fails, and the third call delivers frame 2: a bad frame is skipped,
  // not tried again.
  s->FailAt = 1;
  TFrameInfo info;
  EXPECT_TRUE(s->Decode(info));
  EXPECT_FALSE(s->Decode(info));
  EXPECT_EQ(s->CurrentFrame, 2);
  EXPECT_TRUE(s->Decode(info));
  EXPECT_EQ(info.Index, 2);
}

TEST(FrameTiming, ConversionOfLargeH264Clips) {
  struct TCase {
    const char16_t* Codec;
    int32_t W, H;
    bool Expected;
  };
  // The codec name must match in case as well. The last case guards the size arithmetic: 65536 *
  // 65536 is 2^32, which wraps to 0 in 32 bits and would make the largest clip look small.
  for (const TCase& c :
       {TCase{u"H264", 1280, 720, true}, TCase{u"H264", 1024, 768, false}, TCase{u"HEVC", 1920, 1080, false},
        TCase{u"h264", 1920, 1080, false}, TCase{u"H264", 65536, 65536, true}}) {
    TVideoParams p;
    p.Codec = c.Codec;
    p.Size = TSize{c.W, c.H};
    EXPECT_EQ(NeedConvertVideo(p), c.Expected) << c.W << "x" << c.H;
  }
}

// A source that writes no picture on the bitmap path.
class TBlankSource : public TTestFrameSource {
 public:
  using TTestFrameSource::TTestFrameSource;
  // Leaves the bitmap untouched and reports failure, so whatever the slot shows afterwards was put
  // there by the slot itself.
  bool GetFrameRGB(TSysBitmap*) override { return false; }
};

TEST(FrameSlots, ASlotWithoutAPictureShowsOpaqueGreen) {
  TRef<TBlankSource> blank = New<TBlankSource>(10, 25, TSize{6, 4});
  TRef<TVideoFrame> slot = New<TVideoFrame>(blank.Get());
  EXPECT_EQ(slot->Params.Size.cx, 6);
  slot->UpdateImage(blank.Get());
  ASSERT_TRUE(slot->GetImage());
  auto* b = dynamic_cast<TSysBitmap*>(slot->GetImage()->GetOriginalBitmap());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->PixelFormat, PF_BGR8);
  EXPECT_EQ(b->Width, 6);
  // The last pixel of the last row of a 6 x 4 picture, row index first, so a fill that stops early
  // would be noticed.
  const TFColor green = b->Pixels24[3][5];
  EXPECT_EQ(green.B, 0);
  EXPECT_EQ(green.G, 128);
  EXPECT_EQ(green.R, 0);
  // The next picture is written into the same bitmap, wrapped in a new image.
  const TRef<TImage> first(slot->GetImage());
  TRef<TTestFrameSource> painting = New<TTestFrameSource>(10, 25, TSize{6, 4});
  painting->Current = 3;
  slot->UpdateImage(painting.Get());
  // The first image is still held, so its address cannot be reused for the new one, and comparing
  // the pointers is meaningful.
  EXPECT_NE(slot->GetImage(), first.Get());
  EXPECT_EQ(slot->GetImage()->GetOriginalBitmap(), b);
  // The painting source's Current, set to 3 above, comes back as the blue value, which proves that
  // the green was overwritten.
  EXPECT_EQ(b->Pixels24[0][0].B, 3);
}

}  // namespace
}  // namespace orv
