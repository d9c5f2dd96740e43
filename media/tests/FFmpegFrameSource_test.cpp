// The FFmpeg frame source: hardware slots, thread counts, frame-indexed decoding with its forward
// window and end detection, timed seeks up to and past the end, filter texts from "videofilters.ini",
// transform-file names, the parameters of opened clips and the opener chain.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/SysLock.h"
#include "foundation/qxGuards.h"
#include "foundation/roDeroVidod.h"
#include "foundation/zuVed.h"
#include "imaging/SysImage.h"
#include "media/MediaPorting.h"
#include "media/ff/FFMpegVideoSource2.h"
#include "media/qxVideoFrameExtractor.h"
#include "media/tests/BoundedWait.h"
#include "media/tests/FFmpegTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// Reads a whole clip into memory, so a test can wrap it in a TStringStream as often as it likes or
// alter it first. The byte count is narrowed to int32_t, which limits this to clips below 2 GB.
std::string Bytes(const std::string& path) {
  TRef<TStream> s = test::OpenClip(path);
  std::string out(size_t(s->GetSize()), '\0');
  s->Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(out.data()), out.size()), 0, int32_t(out.size()));
  return out;
}

// Reads the number straight from the decoder's picture, without any conversion to a bitmap. Only
// plane 0, the luma, is looked at, and rows are stepped by linesize because FFmpeg may pad them
// beyond the picture width. Without a decoder or a picture the answer is -1, which equals no
// picture number.
int32_t SourceNumber(TVideoSource2* s) {
  const AVFrame* f = s->Video ? s->Video->OutputPicture : nullptr;
  if (!f) return -1;
  const bool wide = f->format == AV_PIX_FMT_YUV420P10LE;
  return test::ReadFrameNumber([&](int32_t x, int32_t y) {
    const uint8_t* row = f->data[0] + y * f->linesize[0];
    // Ten-bit samples take two bytes each. Dropping the two low bits brings them to the 8-bit
    // scale the number reader gets from the other clips: 940 becomes 235.
    return wide ? reinterpret_cast<const uint16_t*>(row)[x] >> 2 : row[x];
  });
}

// The number an extractor slot's picture carries (-1 without one).
int32_t FramePicture(TVideoFrame* frame) {
  TImage* image = frame ? frame->GetImage() : nullptr;
  auto* b = image ? dynamic_cast<TSysBitmap*>(image->GetOriginalBitmap()) : nullptr;
  // Pixels24 is read only when the bitmap has this format. Any other kind of picture counts as no
  // picture, so a wrong format shows up as a failed comparison with -1.
  if (!b || b->PixelFormat != PF_BGR8) return -1;
  return test::ReadFrameNumber([b](int32_t x, int32_t y) { return b->Pixels24[y][x].G; });
}

class FFmpegFrameSource : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so the tests of this fixture may take a
  // loaded FFmpeg for granted.
  void SetUp() override {
    if (!FFmpegInit({})) GTEST_SKIP() << "FFmpeg is not installed";
  }
  // The name is separate from the path because the source draws conclusions from it, such as which
  // transform file belongs to the clip. A test can so give the same bytes another name; without
  // one the path serves.
  TRef<TVideoSource2> Open(const std::string& path, const qxVideoSource::TVideoExtParams& options,
                           const std::u16string& name = u"") {
    TRef<TStream> s = test::OpenClip(path);
    return New<TVideoSource2>(s.Get(), false, name.empty() ? UTF8ToWideString(path) : name, options);
  }
  // With -g 12 key frames lie at most 12 pictures apart, so most targets are not key frames and a
  // jump has to decode forward from an earlier one to reach them.
  static std::string Mpeg4() {
    return test::MakeClip("src-mpeg4.mp4", "-c:v mpeg4 -q:v 2 -g 12 -pix_fmt yuv420p");
  }
  // The bytes of the MPEG-4 clip as made, and as written without packet durations: its last
  // picture (49) cannot be read and its duration ends where that picture starts.
  void SetUpEnds() {
    FWhole = Bytes(Mpeg4());
    Cut = test::WithDurationsEndingAtLastPicture(FWhole, 50);
    // A failed ASSERT returns from this helper only, not from the test. Callers therefore wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_FALSE(Cut.empty());
  }
  // Held by the fixture because the case tables of the tests point at these strings instead of
  // copying them.
  std::string FWhole, Cut;
};

TEST(FFmpegHardwareSlots, TenAtATime) {
  const int32_t before = HWSlotsInUse();
  // The counter is shared by the whole process and the steps below count from zero, so a slot left
  // over from another test must stop this one here.
  ASSERT_EQ(before, 0);
  for (int32_t i = 0; i < 10; ++i) EXPECT_TRUE(TakeHWSlot()) << i;
  EXPECT_FALSE(TakeHWSlot()) << "the eleventh decodes in software";
  EXPECT_EQ(HWSlotsInUse(), 10);
  // One slot is given back and taken again, which leaves ten in use. The ten releases below then
  // bring the count to exactly zero for the tests that follow.
  ReleaseHWSlot();
  EXPECT_TRUE(TakeHWSlot()) << "a closed one frees its slot";
  for (int32_t i = 0; i < 10; ++i) ReleaseHWSlot();
  EXPECT_EQ(HWSlotsInUse(), 0);
}

TEST_F(FFmpegFrameSource, WithoutADeviceAHardwareOpenFallsBackToSoftware) {
  qxVideoSource::TVideoExtParams options = qxVideoSource::DEFVIDEOEXTPARAMS;
  options.UseHardware = true;
  ForceHWEligible = true;
  auto s = Open(Mpeg4(), options);
  // The flag is global, so it is put back before the first ASSERT, which could leave the test
  // early.
  ForceHWEligible = false;
  ASSERT_TRUE(s->Video);
  EXPECT_FALSE(s->IsHWDecoder());
  // The failed hardware attempt must hand its slot back. A slot lost on each fallback would use up
  // the ten, and later clips could no longer decode in hardware.
  EXPECT_EQ(HWSlotsInUse(), 0);
  EXPECT_TRUE(s->DecodeFrame(3));
  EXPECT_EQ(SourceNumber(s.Get()), 3);
}

TEST_F(FFmpegFrameSource, TransportStreamNamesDecodeInSoftware) {
  // Opened before the flag is set, so this first open stays in software and the loop below starts
  // with no slot in use.
  auto s = Open(Mpeg4(), qxVideoSource::DEFVIDEOEXTPARAMS);
  ASSERT_TRUE(s->Video);
  ForceHWEligible = true;
  struct TCase {
    const char16_t* Name;
    bool Hardware;
  };
  for (const TCase& c : {TCase{u"camera.MTS", false}, TCase{u"camera.mp4", true}}) {
    // The test plays the caller's part here: OpenInt expects the slot to be taken and UseHW to be
    // set already.
    ASSERT_TRUE(TakeHWSlot());
    s->UseHW = true;
    TRef<TStream> again = test::OpenClip(Mpeg4());
    // OpenInt gets a bare pointer, and the local reference ends with this pass of the loop. The
    // source has to hold the stream itself, since its decoder stays open longer.
    s->Stream = again;
    // Without a device a hardware decoder gives no picture: the open answers false and keeps its slot
    // for the caller to give back.
    EXPECT_EQ(s->OpenInt(again.Get(), c.Name), !c.Hardware) << WideStringToUTF8(c.Name);
    EXPECT_EQ(s->UseHW, c.Hardware);
    EXPECT_EQ(s->Video->HWRequested, c.Hardware);
    // For the .MTS name OpenInt turns to software, clears UseHW and frees the slot itself, giving
    // 0. For the .mp4 name the slot is still out, giving 1, and the next line returns it.
    // Releasing without looking at UseHW would free the first slot twice.
    EXPECT_EQ(HWSlotsInUse(), c.Hardware ? 1 : 0);
    if (s->UseHW) ReleaseHWSlot();
    s->UseHW = false;
  }
  ForceHWEligible = false;
}

TEST_F(FFmpegFrameSource, ThreadedCodecsAskForTheCores) {
  qxVideoSource::TVideoExtParams options = qxVideoSource::DEFVIDEOEXTPARAMS;
  options.UseThreads = true;
  auto h264 = Open(test::MakeClip("h264.mp4", "-c:v libx264 -pix_fmt yuv420p", 10), options);
  ASSERT_TRUE(h264->Video);
  const int32_t cores = GetCoresCount();
  // Eight cores are a case of their own: the request is then 6, while any other count is asked for
  // in full.
  EXPECT_EQ(h264->Video->ThreadsRequested, cores == 8 ? 6 : cores);
  // The count really used is capped at 8: 16 cores ask for 16 and get 8, 8 cores ask for 6 and get
  // 6, 4 cores ask for 4 and get 4.
  EXPECT_EQ(h264->Video->ThreadCount, std::min(cores == 8 ? 6 : cores, 8));
  auto mpeg4 = Open(Mpeg4(), options);
  EXPECT_EQ(mpeg4->Video->ThreadsRequested, 1) << "MPEG-4 part 2 is not sliced";
}

TEST_F(FFmpegFrameSource, NearFramesDecodeForwardFartherOnesJump) {
  auto stream = New<TStringStream>(Bytes(Mpeg4()));
  auto s = New<TVideoSource2>(stream.Get(), false, u"clip.mp4", qxVideoSource::DEFVIDEOEXTPARAMS);
  ASSERT_TRUE(s->Video);
  // Opening already leaves the source on picture 0, so the distances below are counted from there.
  ASSERT_EQ(s->CurrentIndex, 0);
  EXPECT_DOUBLE_EQ(s->Params.FrameRate, 25);
  // A jump starts counting failures afresh; decoding forward leaves the count.
  s->FailCount = 3;
  // At 25 frames per second two frames ahead are 80 ms, inside the window, and three are 120 ms,
  // outside it. FailCount serves as the witness: it stays 3 when the source decodes forward and
  // becomes 0 when it jumps.
  ASSERT_TRUE(s->DecodeFrame(2));
  EXPECT_EQ(s->FailCount, 3) << "two frames ahead lies inside the 0.1 s window";
  EXPECT_EQ(s->CurrentIndex, 2);
  EXPECT_EQ(SourceNumber(s.Get()), 2);
  // Asking for the current frame again must keep the picture and not move on to the next one.
  ASSERT_TRUE(s->DecodeFrame(2));
  EXPECT_EQ(SourceNumber(s.Get()), 2);
  ASSERT_TRUE(s->DecodeFrame(5));
  EXPECT_EQ(s->FailCount, 0) << "three frames ahead jumps";
  EXPECT_EQ(s->CurrentIndex, 5);
  EXPECT_EQ(SourceNumber(s.Get()), 5);
  // Mixes long jumps in both directions with the two ends of the clip. Each target is checked by
  // the number in the picture as well as by CurrentIndex, since an index alone could be right
  // while the picture is not.
  for (int32_t target : {37, 3, 49, 0, 24}) {
    ASSERT_TRUE(s->DecodeFrame(target)) << target;
    EXPECT_EQ(SourceNumber(s.Get()), target);
    EXPECT_EQ(s->CurrentIndex, target);
  }
}

TEST_F(FFmpegFrameSource, RequestsBeyondTheEndFindTheLastFrame) {
  auto s = Open(Mpeg4(), qxVideoSource::DEFVIDEOEXTPARAMS);
  ASSERT_TRUE(s->Video);
  // The request succeeds although frame 500 does not exist: the source runs into the end, notes 49
  // in LastIndex and keeps that picture.
  ASSERT_TRUE(s->DecodeFrame(500));
  EXPECT_EQ(s->LastIndex, 49);
  EXPECT_EQ(s->CurrentIndex, 49);
  EXPECT_EQ(SourceNumber(s.Get()), 49);
  // Moves away from the last picture first. Otherwise the next check would pass even if the
  // request for 80 did nothing.
  ASSERT_TRUE(s->DecodeFrame(10));
  ASSERT_TRUE(s->DecodeFrame(80));
  EXPECT_EQ(s->CurrentIndex, 49) << "later requests are clamped";
  EXPECT_EQ(SourceNumber(s.Get()), 49);
}

TEST_F(FFmpegFrameSource, TimedSeekAndDecodeReportPictureTimes) {
  auto s = Open(Mpeg4(), qxVideoSource::DEFVIDEOEXTPARAMS);
  TFrameInfo info;
  // 37 * 40 + 5 is 1485 ms, inside picture 37, which covers 1480 to 1520 ms. The seek has to give
  // the picture on show at that time, not the next one to start, and it reports the picture's own
  // start.
  ASSERT_TRUE(s->Seek(37 * 40.0 + 5, info));
  EXPECT_EQ(SourceNumber(s.Get()), 37);
  EXPECT_DOUBLE_EQ(info.StartTime, 1480);
  // The reported end is the start plus a thirtieth of a second, here 1513.3 ms, and not the 40 ms
  // a picture of this clip lasts. Code using EndTime must not take it for the start of the next
  // picture.
  EXPECT_DOUBLE_EQ(info.EndTime, 1480 + 33.333333333333336);
  // A picture found by time carries no frame index, and -1 says so.
  EXPECT_EQ(info.Index, -1);
  EXPECT_FALSE(info.IsLast);
  // Decode goes on from where the seek landed: picture 38 starts at 38 * 40 = 1520 ms.
  ASSERT_TRUE(s->Decode(info));
  EXPECT_EQ(SourceNumber(s.Get()), 38);
  EXPECT_DOUBLE_EQ(info.StartTime, 1520);
}

// A timed seek at or past the end lands on the last picture the file holds, whether the container
// ends after that picture or where it starts (a reader then drops the picture the container cuts
// off); seeks inside the clip go on as before.
TEST_F(FFmpegFrameSource, TimedSeeksAtAndPastTheEndShowTheLastPicture) {
  ASSERT_NO_FATAL_FAILURE(SetUpEnds());
  struct Case {
    const std::string* Clip;
    double Duration;
    std::vector<std::pair<double, int32_t>> Seeks;  // time -> picture number
  };
  // Picture numbers follow from the time divided by 40: 1010 gives 25, 1930 gives 48 and 1890
  // gives 47. In the cut clip picture 49 would start at 1960, just where the container ends, so 48
  // is the last one. The inner seeks come after one to the end, to show that the source leaves its
  // end state again.
  const Case cases[] = {
      {&FWhole, 2000, {{2500, 49}, {1010, 25}, {2000, 49}, {1970, 49}, {60000, 49}}},
      {&Cut, 1960, {{1960, 48}, {1010, 25}, {2500, 48}, {1930, 48}, {1890, 47}}},
  };
  for (const Case& c : cases) {
    auto stream = New<TStringStream>(*c.Clip);
    // One source takes all the seeks of a case in turn, so each starts from the state the one
    // before left behind.
    auto s = New<TVideoSource2>(stream.Get(), false, u"clip.mp4", qxVideoSource::DEFVIDEOEXTPARAMS);
    ASSERT_TRUE(s->Video);
    EXPECT_NEAR(s->GetDurationInMs(), c.Duration, 0.5);
    for (const auto& [time, number] : c.Seeks) {
      TFrameInfo info;
      ASSERT_TRUE(s->Seek(time, info)) << c.Duration << " ms clip at " << time;
      EXPECT_EQ(SourceNumber(s.Get()), number) << c.Duration << " ms clip at " << time;
      // The time reported is that of the picture found, not the one asked for: a seek to 2500 in
      // the whole clip reports 1960.
      EXPECT_DOUBLE_EQ(info.StartTime, number * 40.0) << c.Duration << " ms clip at " << time;
    }
  }
}

// The paused show's case: an extractor sought to the clip's end or past it (or opened there) becomes
// ready with the last picture, so the slide holding the clip can be drawn.
TEST_F(FFmpegFrameSource, AnExtractorSoughtToTheEndBecomesReadyOnTheLastPicture) {
  ASSERT_NO_FATAL_FAILURE(SetUpEnds());
  const struct {
    const std::string* Clip;
    int32_t Last;
  } clips[] = {{&FWhole, 49}, {&Cut, 48}};
  for (const auto& clip : clips) {
    // 1960 is the end of the cut clip and the start of the whole clip's last picture, 2000 is the
    // end of the whole clip, and 5000 lies past both.
    for (double time : {1960.0, 2000.0, 5000.0}) {
      for (bool opened : {false, true}) {
        auto stream = New<TStringStream>(*clip.Clip);
        TRef<TFrameSource> s =
            New<TVideoSource2>(stream.Get(), false, u"clip.mp4", qxVideoSource::DEFVIDEOEXTPARAMS);
        auto factory = New<TVideoFrameFactory>();
        // The end can be reached in two ways: as the opening position, or by a seek after opening
        // at 0. Both have to make the extractor ready.
        TVideoFrameExtractor* x = factory->Open(s, opened ? time : 0);
        ASSERT_TRUE(x);
        // Closes the extractor even when an ASSERT below leaves the test early.
        const auto close = MakeScopeGuard([x] { x->Close(); });
        if (!opened) x->Seek(time);
        const std::string at = "last picture " + std::to_string(clip.Last) + ", " +
                               (opened ? "opened" : "sought") + " at " + std::to_string(time);
        ASSERT_TRUE(test::WaitUntil([x] { return x->IsPlayReady(); })) << at;
        EXPECT_EQ(FramePicture(x->GetFrame(0)), clip.Last) << at;
      }
    }
  }
}

// A clip on screen sought twice, the second time near its end, as a paused show does when its
// position moves there: the source reports its last picture (1960 ms) as ending at 1993.3 ms, before
// the clip's end, so the end of the stream comes from a decode that adds no picture. The clip becomes
// ready all the same, with the picture of the wanted time. The decode thread meets that end at other
// moments from run to run, so the sequence runs many times.
TEST_F(FFmpegFrameSource, AnExtractorSoughtNearTheEndBecomesReady) {
  const std::string clip = test::MakeClip("near-end-h264.mp4", "-c:v libx264 -pix_fmt yuv420p -g 12", 50);
  ASSERT_FALSE(clip.empty());
  // Read once, because each of the hundred runs builds its own stream and source from these bytes.
  const std::string bytes = Bytes(clip);
  auto factory = New<TVideoFrameFactory>();
  for (int32_t run = 0; run < 100; ++run) {
    auto stream = New<TStringStream>(bytes);
    TRef<TFrameSource> s =
        New<TVideoSource2>(stream.Get(), false, u"clip.mp4", qxVideoSource::DEFVIDEOEXTPARAMS);
    ASSERT_NEAR(s->GetDurationInMs(), 2000, 0.5);
    TVideoFrameExtractor* x = factory->Open(s, 0);
    ASSERT_TRUE(x);
    const auto close = MakeScopeGuard([x] { x->Close(); });
    // The clip has to be on show before it is sought, so that the seeks meet an extractor that
    // already holds pictures.
    ASSERT_TRUE(test::WaitUntil([x] { return x->IsPlayReady(); })) << "run " << run;
    // There is deliberately no wait between the two seeks: the second may arrive while the decode
    // thread is still busy with the first.
    x->Seek(1200);
    x->Seek(1900);
    x->SetPlayTime(1900);
    ASSERT_TRUE(test::WaitUntil([x] { return x->IsPlayReady(); })) << "run " << run;
    // 1900 / 40 is 47.5, so picture 47, on show from 1880 to 1920 ms, is the wanted one and not
    // the last picture of the clip.
    EXPECT_EQ(FramePicture(x->GetFrame(0)), 47) << "run " << run;
    EXPECT_TRUE(x->WaitPlayReady()) << "run " << run;
  }
}

TEST_F(FFmpegFrameSource, DenoiseTextsComeFromTheFiltersFile) {
  TIniFile* probe = nullptr;
  qxVideoSource::TVideoExtParams options = qxVideoSource::DEFVIDEOEXTPARAMS;
  options.DoDenoise = true;
  options.DenoiseStrength = 1;
  auto strong = Open(Mpeg4(), options);
  // A bare pointer into the first source's filters file. It stays usable below because that source
  // lives to the end of the test.
  probe = strong->Filters.Get();
  const std::u16string strongText = probe->ReadString(u"Main", u"DenoiseStrong", u"");
  // Two empty texts would compare equal, so without this check the test could pass with no filters
  // file at all.
  ASSERT_FALSE(strongText.empty()) << "videofilters.ini beside the program";
  EXPECT_EQ(strong->Video->FilterText, strongText);
  ASSERT_NE(strong->Video->FilterGraph, nullptr) << "the project's graph builds";
  // Strength 1 selects the text under DenoiseStrong and strength 3 the one under DenoiseMedium; a
  // larger number does not mean a stronger filter.
  options.DenoiseStrength = 3;
  auto medium = Open(Mpeg4(), options);
  EXPECT_EQ(medium->Video->FilterText, probe->ReadString(u"Main", u"DenoiseMedium", u""));
  // A missing file or key reads as no filter.
  medium->Filters = New<TIniFile>();
  TRef<TStream> again = test::OpenClip(Mpeg4());
  medium->Stream = again;
  ASSERT_TRUE(medium->OpenInt(again.Get(), u"clip.mp4"));
  EXPECT_TRUE(medium->Video->FilterText.empty());
}

TEST_F(FFmpegFrameSource, StabilisationWithoutATransformFileIsSkipped) {
  qxVideoSource::TVideoExtParams options = qxVideoSource::DEFVIDEOEXTPARAMS;
  options.DoStabilize = true;
  // The name serves to look up a transform file, while the pictures come from the MPEG-4 clip.
  // With none found the clip still opens, just without a filter.
  auto s = Open(Mpeg4(), options, u"/shows/never-stabilised.mp4");
  ASSERT_TRUE(s->Video);
  EXPECT_TRUE(s->Video->FilterText.empty());
}

// Reaches the callback through the untyped data pointer of StabilizeVideo. Calls is at least 1
// when it is compared, so a StopAt of -1 never stops the pass.
struct TProgress {
  int32_t Calls = 0;
  int32_t Previews = 0;
  double Last = 0;
  int32_t StopAt = -1;
};

bool OnProgress(void* data, TSysBitmap* preview, double done) {
  auto* p = static_cast<TProgress*>(data);
  // Counted before the comparison below, so a StopAt of 2 answers false on the second call itself.
  ++p->Calls;
  if (preview && preview->Width == 64 && preview->Height == 48) ++p->Previews;
  p->Last = done;
  return p->Calls != p->StopAt;
}

// libvidstab (1.1) loses a small vector per analysed frame inside its motion detection: the
// stabilisation runs in a child process, which ends without a leak check, and reports its findings.
TEST_F(FFmpegFrameSource, StabilisationPassWritesTheTransformFileLaterOpensRead) {
  const std::string clip = Mpeg4();
  const test::TChildResult r = test::RunInChild([&] {
    const std::u16string name = u"/shows/shaky.mp4";
    const std::u16string trf = Name2TrfName(name);
    // Assertions in the child would not reach this process, so each finding is printed as a
    // key=value line and checked after the child has ended.
    auto say = [](const std::string& key, const std::string& value) { WriteStdOutLine(key + "=" + value); };
    TProgress progress;
    say("pass", std::to_string(StabilizeVideo(UTF8ToWideString(clip), trf, u"vidstabdetect=result=",
                                              TSize{64, 48}, 0, -1, 0, OnProgress, &progress)));
    say("calls", std::to_string(progress.Calls));
    say("previews", std::to_string(progress.Previews));
    say("last", std::to_string(progress.Last));
    say("written", std::to_string(FileExists(trf)));

    qxVideoSource::TVideoExtParams options = qxVideoSource::DEFVIDEOEXTPARAMS;
    options.DoStabilize = true;
    options.Zoom = 5;
    TRef<TStream> s = test::OpenClip(clip);
    // Opened under the same name that gave trf, which is how the source finds the transforms
    // written by the pass above.
    auto source = New<TVideoSource2>(s.Get(), false, name, options);
    // Ending early leaves the remaining lines unprinted, and the checks for them then fail in the
    // parent.
    if (!source->Video) return;
    const std::u16string transform = source->Filters->ReadString(u"Main", u"StabilizationMedium", u"");
    const std::u16string& text = source->Video->FilterText;
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    say("prefix", std::to_string(text.rfind(transform + u":zoom=5:input=////", 0) == 0));
    // 46 characters are the four slashes of an escaped separator plus the 42 of the file name. The
    // second condition makes sure the folder of the original file does not occur in the text, so
    // the filter reads a copy and not the file itself.
    say("copy",
        std::to_string(text.size() > 46 && text.substr(text.size() - 46) == u"////" + ExtractFileName(trf) &&
                       text.find(MakeFilter(ExtractFilePath(trf, false), u"")) == std::u16string::npos));
    say("graph", std::to_string(source->Video->FilterGraph != nullptr));
    say("decoded", std::to_string(source->DecodeFrame(20)));

    TProgress stop;
    stop.StopAt = 2;
    say("stopped", std::to_string(!StabilizeVideo(UTF8ToWideString(clip), trf, u"vidstabdetect=result=",
                                                  TSize{64, 48}, 0, -1, 0, OnProgress, &stop)));
    say("stopcalls", std::to_string(stop.Calls));
  });
  // The line break is part of the search, so that "calls=51" does not match "calls=510".
  auto has = [&](const std::string& line) { return r.Output.find(line + "\n") != std::string::npos; };
  EXPECT_TRUE(has("pass=1")) << r.Output;
  EXPECT_TRUE(has("calls=51")) << "frames 0 to the frame count";
  EXPECT_TRUE(has("previews=51"));
  // The last call reports 51 / 50 = 1.02, so a progress receiver must accept values slightly above
  // 1.
  EXPECT_TRUE(has("last=1.020000"));
  EXPECT_TRUE(has("written=1")) << "the detection filter wrote its transforms";
  EXPECT_TRUE(has("prefix=1")) << "the transform graph with zoom and the transform file";
  EXPECT_TRUE(has("copy=1")) << "a copy under its own name in a folder of its own";
  EXPECT_TRUE(has("graph=1"));
  EXPECT_TRUE(has("decoded=1"));
  EXPECT_TRUE(has("stopped=1")) << "a progress answer of false stops the pass";
  EXPECT_TRUE(has("stopcalls=2"));
}

TEST(FFmpegFilterPaths, EscapedForFilterArguments) {
  // Each slash of the path becomes four, and a colon gets two slashes in front, as the next case
  // shows with C:/a. The second argument is put before the result unescaped.
  EXPECT_EQ(MakeFilter(u"/Volumes/Media/clip.mov", u""), u"////Volumes////Media////clip.mov");
  EXPECT_EQ(MakeFilter(u"C:/a", u"vidstab=input="), u"vidstab=input=C//:////a");
  EXPECT_EQ(MakeFilter(u"/", u"x"), u"x");
}

TEST(FFmpegFilterPaths, OneTransformFilePerFileName) {
  const std::u16string a = Name2TrfName(u"/shows/one/holiday.mov");
  const std::u16string b = Name2TrfName(u"/shows/two/holiday.mov");
  const std::u16string c = Name2TrfName(u"/shows/one/beach.mov");
  // Only the file name counts, not its folder: two clips of the same name in different folders
  // share one transform file.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(ExtractFilePath(a, false), ExtractFilePath(c, false));
  const std::u16string name = ExtractFileName(a);
  // 38 characters in braces plus the 4 of ".trf". The closing brace is at index 37, which is why
  // the check below cuts there.
  ASSERT_EQ(name.size(), 38u + 4u) << WideStringToUTF8(name);
  EXPECT_EQ(name.front(), u'{');
  EXPECT_EQ(name.substr(37), u"}.trf");
  EXPECT_TRUE(FolderExists(ExtractFilePath(a, false)));
}

TEST_F(FFmpegFrameSource, PixelFormatNames) {
  auto s = Open(Mpeg4(), qxVideoSource::DEFVIDEOEXTPARAMS);
  ASSERT_TRUE(s->Video);
  EXPECT_EQ(s->GetFramePixelFormat(), u"YUV420P");
  // The names are the program's own and do not always match FFmpeg's: P010LE reads as YUVP010LE. A
  // format outside the table gives its number instead of an empty text.
  const std::pair<AVPixelFormat, std::u16string> names[] = {
      {AV_PIX_FMT_YUVJ420P, u"YUVJ420P"},
      {AV_PIX_FMT_NV12, u"NV12"},
      {AV_PIX_FMT_YUV420P10LE, u"YUV420P10LE"},
      {AV_PIX_FMT_P010LE, u"YUVP010LE"},
      {AV_PIX_FMT_NONE, u"None"},
      {AV_PIX_FMT_RGB24, u"Unknown #" + IntToStr(int32_t(AV_PIX_FMT_RGB24))}};
  for (const auto& [format, name] : names) {
    // The format is written straight into the open decoder's details, which saves making a clip
    // for each one. This works because the name is worked out afresh at each call.
    s->Video->FrameInfo.PixelFormat = format;
    EXPECT_EQ(s->GetFramePixelFormat(), name);
  }
}

TEST_F(FFmpegFrameSource, ParametersOfOpenedClips) {
  struct TCase {
    const char* Name;
    const char* Args;
    const char16_t* Codec;
    bool HighBitDepth;
    TVideoColorSpace Space;
  };
  // Only the HEVC clip is ten bits deep and tagged as BT.2020; the others must report the default
  // colour space. FFV1 stands for the codecs without a name of their own, reported as OTHER.
  const TCase cases[] = {
      {"p-mpeg2.mkv", "-c:v mpeg2video", u"MPEG2", false, DEFVIDEOCOLORSPACE},
      {"p-mpeg4.mp4", "-c:v mpeg4", u"MPEG4", false, DEFVIDEOCOLORSPACE},
      {"p-h264.mp4", "-c:v libx264 -pix_fmt yuv420p", u"H264", false, DEFVIDEOCOLORSPACE},
      {"p-vp9.webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8", u"VP9", false, DEFVIDEOCOLORSPACE},
      {"p-hevc10.mp4",
       "-c:v libx265 -x265-params log-level=error -pix_fmt yuv420p10le -colorspace bt2020nc -color_primaries "
       "bt2020 -color_trc smpte2084",
       u"HEVC", true, vcs_BT2020},
      {"p-ffv1.mkv", "-c:v ffv1", u"OTHER", false, DEFVIDEOCOLORSPACE},
  };
  for (const TCase& c : cases) {
    const std::string path = test::MakeClip(c.Name, c.Args, 10);
    auto s = Open(path, qxVideoSource::DEFVIDEOEXTPARAMS);
    ASSERT_TRUE(s->Video) << c.Name;
    EXPECT_EQ(s->Params.Codec, c.Codec) << c.Name;
    EXPECT_EQ(s->Params.HighBitDepth, c.HighBitDepth) << c.Name;
    EXPECT_EQ(s->Params.ColorSpace, c.Space) << c.Name;
    // The extra parentheses are needed: without them the preprocessor would split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(s->Params.Size, (TSize{test::kClipWidth, test::kClipHeight})) << c.Name;
    EXPECT_EQ(s->Params.Aspect, tva_43) << c.Name;
    EXPECT_EQ(s->Params.FrameCount, 10) << c.Name;
    EXPECT_TRUE(s->DecodeFrame(7)) << c.Name;
    EXPECT_EQ(SourceNumber(s.Get()), 7) << c.Name;
  }
}

TEST_F(FFmpegFrameSource, OpenerChainTakesVideoNames) {
  // The extension decides and its case does not matter.
  EXPECT_TRUE(CHECKVIDEOFUNC(u"/x/clip.MKV"));
  EXPECT_TRUE(CHECKVIDEOFUNC(u"/x/clip.m2ts"));
  TRef<TStream> s = test::OpenClip(Mpeg4());
  TRef<TFrameSource> source = OpenVideoEx(s.Get(), false, u"clip.mp4", qxVideoSource::DEFVIDEOEXTPARAMS);
  ASSERT_TRUE(source);
  // The chain hands back the general frame source type, so the cast shows that it was the FFmpeg
  // opener that took the clip.
  EXPECT_NE(dynamic_cast<TVideoSource2*>(source.Get()), nullptr);
  TFrameInfo info;
  ASSERT_TRUE(source->DecodeFrameEx(12, info));
  EXPECT_EQ(SourceNumber(static_cast<TVideoSource2*>(source.Get())), 12);
}

TEST_F(FFmpegFrameSource, WithoutFFmpegClipsDoNotOpen) {
  const std::u16string saved = FFMPEGDLLSPATH;
  // SetUp has already loaded FFmpeg by now, so this also shows that an empty folder setting turns
  // clips away while the libraries are in memory.
  FFMPEGDLLSPATH.clear();
  TRef<TStream> s = test::OpenClip(Mpeg4());
  TRef<TFrameSource> source = OpenVideoEx(s.Get(), false, u"clip.mp4", qxVideoSource::DEFVIDEOEXTPARAMS);
  // Restored before the checks, so that a failure cannot leave later tests without FFmpeg. The
  // last line confirms that loading answers true again.
  FFMPEGDLLSPATH = saved;
  EXPECT_FALSE(source);
  EXPECT_TRUE(FFmpegInit({}));
}

}  // namespace
}  // namespace orv
