// The frame extractor on the base factory (bitmap slots) with a deterministic test source whose
// frame i spans 40i .. 40(i + 1) ms and carries i in its picture. A gate in the source holds its
// decoding where a test needs the decode thread at a known step.

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxGuards.h"
#include "imaging/SysImage.h"
#include "media/qxVideoFrameExtractor.h"
#include "media/tests/MediaTestSupport.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TDecodeGate;
using test::TTestFrameSource;
using test::WaitUntil;

// The frame number a slot's picture carries (-1 without a picture).
int32_t PictureOf(TVideoFrame* frame) {
  if (!frame || !frame->GetImage()) return -1;
  auto* b = dynamic_cast<TSysBitmap*>(frame->GetImage()->GetOriginalBitmap());
  if (!b || b->PixelFormat != PF_BGR8) return -1;
  const TFColor c = b->Pixels24[0][0];
  return TTestFrameSource::NumberOf(TFColorA{c.B, c.G, c.R, 255});
}

// The source frame a slot holds, by its start time.
int32_t FrameOf(TVideoFrame* frame) {
  return frame ? int32_t(frame->Info.StartTime / 40) : -1;
}

class FrameExtractor : public testing::Test {
 protected:
  void TearDown() override {
    if (Extractor) Extractor->Close();
    FGate.Open();
    Factory.Reset();
    // A source an extractor closed before may still go on its thread: every one has gone before the
    // flags it sets do.
    for (const std::atomic<bool>& freed : FFreed)
      EXPECT_TRUE(WaitUntil([&freed] { return freed.load(); })) << "a source outlived its factory";
  }

  TVideoFrameExtractor* Open(int32_t frames, double time, int32_t picture = 0) {
    TRef<TTestFrameSource> s = New<TTestFrameSource>(frames);
    s->Current = picture;  // the picture the source holds before any decode
    s->Gate = &FGate;
    s->Freed = &FFreed.emplace_back(false);
    Source = s.Get();
    Extractor = Factory->Open(std::move(s), time);
    return Extractor;
  }

  // Reads the extractor's state under its monitor.
  template <class F>
  auto Inspect(F f) {
    const TLockGuardOf lock(Extractor);
    return f(*Extractor);
  }

  // The thread waits: its buffer is full (every slot published, one left free) or it met the end.
  bool Idle() {
    return Inspect([](TVideoFrameExtractor& x) {
      const int32_t published = x.PlayFrames.Count() + x.NewFrames.Count();
      return (x.FreeFrames.Count() <= 1 &&
              published + x.FreeFrames.Count() == TVideoFrameExtractor::FrameSlots) ||
             x.EndOfStream;
    });
  }

  bool EndOfStream() {
    return Inspect([](TVideoFrameExtractor& x) { return x.EndOfStream; });
  }

  bool WaitReady() {
    return WaitUntil([this] { return Extractor->IsPlayReady(); });
  }

  TRef<TVideoFrameFactory> Factory = New<TVideoFrameFactory>();
  TDecodeGate FGate;
  // Whether the source last opened has gone.
  bool SourceFreed() const { return !FFreed.empty() && FFreed.back().load(); }

  std::deque<std::atomic<bool>> FFreed;  // one for each source opened, set when it goes
  TTestFrameSource* Source = nullptr;    // held by the extractor
  TVideoFrameExtractor* Extractor = nullptr;
};

TEST_F(FrameExtractor, StartsWithTheSourcesPictureOrWithASeek) {
  FGate.Limit(0);
  Open(100, 0, 77);
  ASSERT_TRUE(WaitUntil([this] {
    Extractor->SetPlayTime(0);
    return Extractor->GetFrame(0) != nullptr;
  }));
  TVideoFrame* first = Extractor->GetFrame(0);
  EXPECT_EQ(PictureOf(first), 77);
  EXPECT_EQ(first->Info.StartTime, 0);
  EXPECT_EQ(first->Info.EndTime, 0);
  EXPECT_EQ(Source->Decodes, 0);
  EXPECT_EQ(Extractor->ClassName(), "TVideoFrameExtractor") << "its thread is named after the class";

  FGate.Open();
  ASSERT_TRUE(WaitReady());
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 0);
  EXPECT_EQ(PictureOf(Extractor->GetFrame(0)), 0);
  EXPECT_EQ(Source->Seeks, 0);
  Extractor->Close();

  FGate.Limit(0);
  Open(100, 100);
  ASSERT_TRUE(WaitUntil([this] { return FGate.Waiting(); }));
  FGate.Open();
  ASSERT_TRUE(WaitReady());
  EXPECT_EQ(Source->Seeks, 1) << "the first decode is a seek";
  EXPECT_EQ(Source->LastSeekTime, 100);
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 2);
  EXPECT_EQ(PictureOf(Extractor->GetFrame(0)), 2);
}

TEST_F(FrameExtractor, KeepsFourSlotsAheadAndOneFree) {
  Open(100, 0);
  ASSERT_TRUE(WaitReady());
  ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  Inspect([](TVideoFrameExtractor& x) {
    EXPECT_EQ(x.FreeFrames.Count(), 1);
    EXPECT_EQ(x.PlayFrames.Count() + x.NewFrames.Count(), 4);
    return 0;
  });
  // Decode serials count from 1 in the order the slots were taken: 1 went to the source's picture at
  // the start, which frame 0 has replaced.
  Extractor->SetPlayTime(0);
  std::vector<int32_t> serials;
  for (int32_t i = 0; Extractor->GetFrame(i); ++i) serials.push_back(Extractor->GetFrame(i)->Info.Index);
  EXPECT_EQ(serials, (std::vector<int32_t>{2, 3, 4, 5}));
  EXPECT_EQ(NextFrameSerial(1), 2);
  EXPECT_EQ(NextFrameSerial(2147483646), 2147483647);
  EXPECT_EQ(NextFrameSerial(2147483647), 1);
}

TEST_F(FrameExtractor, SeeksInsideTheDecodedFramesKeepTheGeneration) {
  Open(100, 0);
  ASSERT_TRUE(WaitReady());
  ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  const int32_t id = Extractor->SeekId;
  Extractor->Seek(50);
  EXPECT_EQ(Extractor->SeekId, id);
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 1);
  EXPECT_EQ(Source->Seeks, 0);
  EXPECT_TRUE(WaitReady());
}

TEST_F(FrameExtractor, AFrameEndingAtThePlayTimeDoesNotMakeItReady) {
  Open(100, 0);
  ASSERT_TRUE(WaitReady());
  ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  // Frames 0 to 3 are decoded and the thread waits for free slots; from here on nothing more is
  // decoded until the gate opens, as when the decode thread gets no processor for a while.
  FGate.Limit(0);
  Extractor->SetPlayTime(160);  // where frame 3 ends and frame 4 starts
  ASSERT_EQ(FrameOf(Extractor->GetFrame(0)), 3);
  ASSERT_EQ(Extractor->GetFrame(1), nullptr);
  EXPECT_FALSE(Extractor->IsPlayReady()) << "frame 3 is over at 160 ms; frame 4 is not there yet";
  FGate.Open();
  ASSERT_TRUE(WaitReady());
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 4);
  EXPECT_EQ(PictureOf(Extractor->GetFrame(0)), 4);
}

TEST_F(FrameExtractor, SeeksOutsideStartANewGenerationKeepingWhatIsOnScreen) {
  Open(100, 0);
  ASSERT_TRUE(WaitReady());
  ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  Extractor->SetPlayTime(60);
  ASSERT_EQ(FrameOf(Extractor->GetFrame(0)), 1);
  const int32_t id = Extractor->SeekId;
  FGate.Limit(0);
  Extractor->Seek(10);  // before the first play frame
  EXPECT_EQ(Extractor->SeekId, id + 1);
  EXPECT_EQ(Inspect([](TVideoFrameExtractor& x) { return x.PlayFrames.Count(); }), 1);
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 1) << "the old frame stays until the new one arrives";
  EXPECT_FALSE(Extractor->IsPlayReady());
  FGate.Open();
  ASSERT_TRUE(WaitReady());
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 0);
  EXPECT_EQ(Source->Seeks, 1);

  // With interpolation under way the kept slots are the current and the next frame; the play time
  // then drops the older of them, so the next frame stays on screen.
  ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  Extractor->SetInterp(true);
  EXPECT_FLOAT_EQ(Extractor->SetPlayTime(100), 0.5f);
  ASSERT_EQ(FrameOf(Extractor->GetFrame(0)), 2);
  FGate.Limit(0);
  Extractor->Seek(10);
  EXPECT_EQ(Extractor->SeekId, id + 2);
  EXPECT_EQ(Inspect([](TVideoFrameExtractor& x) { return x.PlayFrames.Count(); }), 1);
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 3);
  FGate.Open();
  ASSERT_TRUE(WaitReady());
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 0);
  EXPECT_EQ(PictureOf(Extractor->GetFrame(0)), 0);

  // Past the last decoded frame.
  Extractor->Seek(2000);
  EXPECT_EQ(Extractor->SeekId, id + 3);
  ASSERT_TRUE(WaitReady());
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 50);
  EXPECT_EQ(PictureOf(Extractor->GetFrame(0)), 50);
}

// Slots that note the reduction their picture was written at.
class TLevelFrame : public TVideoFrame {
 public:
  TLevelFrame(TVideoSource* source, int32_t level) : TVideoFrame(source), Level(level) {}
  void SetReduction(int32_t level) override { Level = level; }
  void UpdateImage(TVideoSource* source) override {
    TVideoFrame::UpdateImage(source);
    WrittenAt = Level;
  }
  int32_t Level;
  int32_t WrittenAt = -1;
};

class TLevelFactory : public TVideoFrameFactory {
 public:
  TRef<TVideoFrame> AllocVideoFrame(TVideoSource* source, int32_t reduction) override {
    return New<TLevelFrame>(source, reduction);
  }
};

int32_t WrittenAt(TVideoFrame* frame) {
  auto* f = dynamic_cast<TLevelFrame*>(frame);
  return f ? f->WrittenAt : -2;
}

TEST_F(FrameExtractor, FramesAreWrittenAtTheReductionAndASmallerOneDecodesThemAgain) {
  Factory = New<TLevelFactory>();
  TRef<TTestFrameSource> s = New<TTestFrameSource>(100);
  s->Gate = &FGate;
  Source = s.Get();
  Extractor = Factory->Open(std::move(s), 0, 2);
  ASSERT_TRUE(WaitReady());
  ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  EXPECT_EQ(WrittenAt(Extractor->GetFrame(0)), 2)
      << "the slots are made at the reduction the clip opened with";
  const int32_t id = Extractor->SeekId;
  // A larger reduction serves the frames still to come; what is decoded stays.
  Extractor->SetReduction(3);
  EXPECT_EQ(Extractor->SeekId, id);
  Extractor->SetPlayTime(200);
  ASSERT_TRUE(WaitReady());
  ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 5);
  EXPECT_EQ(WrittenAt(Extractor->GetFrame(0)), 3);
  // A smaller one decodes the frame of the play time again; the old one shows until then.
  FGate.Limit(0);
  Extractor->SetReduction(1);
  EXPECT_EQ(Extractor->GetReduction(), 1);
  EXPECT_EQ(Extractor->SeekId, id + 1);
  EXPECT_EQ(WrittenAt(Extractor->GetFrame(0)), 3);
  EXPECT_FALSE(Extractor->IsPlayReady());
  FGate.Open();
  ASSERT_TRUE(WaitReady());
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 5);
  EXPECT_EQ(WrittenAt(Extractor->GetFrame(0)), 1);
  EXPECT_EQ(Source->Seeks, 1);
  // Asking again for what it has changes nothing.
  Extractor->SetReduction(1);
  EXPECT_EQ(Extractor->SeekId, id + 1);
}

TEST_F(FrameExtractor, OfTwoQuickSeeksTheNewestDecides) {
  Open(100, 0);
  ASSERT_TRUE(WaitReady());
  ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  FGate.Limit(2);  // the seek to 1000 and the frame after it
  Extractor->Seek(1000);
  ASSERT_TRUE(WaitUntil([this] { return FGate.Waiting(); }));
  ASSERT_TRUE(WaitUntil([this] {
    return Inspect([](TVideoFrameExtractor& x) { return x.NewFrames.Count() == 2; });
  })) << "the seek frame and the one after it";
  const int32_t freeBefore = Inspect([](TVideoFrameExtractor& x) { return x.FreeFrames.Count(); });
  Extractor->Seek(2000);
  // The first seek's seek frame shows; its later frame and the frame that was on screen went back to
  // the free pool.
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 25);
  EXPECT_EQ(Inspect([](TVideoFrameExtractor& x) { return x.PlayFrames.Count(); }), 1);
  EXPECT_EQ(Inspect([](TVideoFrameExtractor& x) { return x.FreeFrames.Count(); }), freeBefore + 2);
  EXPECT_FALSE(Extractor->IsPlayReady()) << "readiness waits for the newest seek";
  FGate.Open();
  ASSERT_TRUE(WaitReady());
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 50);
  EXPECT_EQ(Source->Seeks, 2);
}

// The decode that meets the end belongs to a seek that a newer one has overtaken: the newer seek is
// served, and the clip gets ready there.
TEST_F(FrameExtractor, AnEndMetBeforeANewerSeekDoesNotStopIt) {
  for (const bool failed : {false, true}) {
    SCOPED_TRACE(failed ? "a failed decode" : "the last frame");
    Open(failed ? 100 : 26, 0);
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
    // The seek to 960 (frame 24) passes; the frame after it ends the stream, held at the gate.
    if (failed) Source->FailAt = 25;
    FGate.Limit(1);
    Extractor->Seek(960);
    ASSERT_TRUE(WaitUntil([this] { return FGate.Waiting() && Source->Seeks == 1; }));
    Extractor->Seek(200);
    EXPECT_FALSE(EndOfStream());
    FGate.Open();
    ASSERT_TRUE(WaitReady()) << "the newer seek was served";
    EXPECT_EQ(Source->Seeks, 2);
    EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 5);
    EXPECT_EQ(PictureOf(Extractor->GetFrame(0)), 5);
    Extractor->Close();  // may free it at once: its thread has nothing left to do
    Extractor = nullptr;
    FGate.Open();
  }
}

TEST_F(FrameExtractor, TheEndOfTheStream) {
  Open(10, 0);
  for (int32_t t = 0; t <= 400; t += 40) {
    Extractor->SetPlayTime(t);
    ASSERT_TRUE(WaitReady()) << t;
  }
  ASSERT_TRUE(WaitUntil([this] { return EndOfStream(); }));
  EXPECT_EQ(Source->Decodes, 10) << "nothing is decoded past the last frame";
  Extractor->SetPlayTime(5000);
  EXPECT_EQ(Extractor->PlayTime, 400) << "clamped to the clip";
  EXPECT_TRUE(Extractor->IsPlayReady()) << "ready past the end";
  EXPECT_TRUE(Extractor->WaitPlayReady());
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 9);
  EXPECT_TRUE(Extractor->GetFrame(0)->Info.IsLast);
  // A seek starts decoding again.
  Extractor->Seek(0);
  EXPECT_FALSE(EndOfStream());
  ASSERT_TRUE(WaitReady());
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 0);
}

// The play time takes the last frames before the decode thread meets the end, and the decode that
// meets it adds no frame: the clip is ready all the same, without another play time.
TEST_F(FrameExtractor, AnEndThatAddsNoFrameMakesItReady) {
  struct TCase {
    const char* Name;
    int32_t Frames;
    double Length;  // the length each frame reports (0: its own)
    int32_t FailAt, ThrowAt;
    int32_t Decoded;  // frames decoded from the seek on before the one that ends the stream
  };
  const TCase cases[] = {
      // Frame 49 reports its end at 1993.3 ms, before the clip's end at 2000 ms.
      {"the last frame ends before the clip", 50, 1000.0 / 30, -1, -1, 3},
      {"a decode fails", 100, 0, 49, -1, 2},
      {"the decode thread raises", 100, 0, -1, 49, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(c.Frames, 0);
    Source->ReportedLength = c.Length;
    Source->FailAt = c.FailAt;
    Source->ThrowAt = c.ThrowAt;
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
    // The seek lands on frame 47 (1880 ms) and the frames after it are decoded; the decode that
    // ends the stream waits at the gate until the play time has taken them.
    FGate.Limit(c.Decoded);
    Extractor->Seek(1900);
    ASSERT_TRUE(WaitUntil(
        [&] { return Inspect([&](TVideoFrameExtractor& x) { return x.NewFrames.Count() == c.Decoded; }); }));
    Extractor->SetPlayTime(1900);
    ASSERT_EQ(Inspect([](TVideoFrameExtractor& x) { return x.NewFrames.Count(); }), 0);
    FGate.Open();
    ASSERT_TRUE(WaitUntil([this] { return EndOfStream(); }));
    EXPECT_TRUE(Extractor->IsPlayReady());
    EXPECT_TRUE(Extractor->WaitPlayReady());
    EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 47);
    EXPECT_EQ(PictureOf(Extractor->GetFrame(0)), 47);
    Extractor->Close();
    Extractor = nullptr;
  }
}

// A seek whose own decode fails ends the stream with no frame of its own: the clip is ready on the
// frame it showed, and a later seek decodes again.
TEST_F(FrameExtractor, ASeekThatFailsEndsReadyOnWhatIsShown) {
  Open(100, 0);
  ASSERT_TRUE(WaitReady());
  ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  Extractor->SetPlayTime(60);
  ASSERT_EQ(FrameOf(Extractor->GetFrame(0)), 1);
  Source->FailAt = 47;
  Extractor->Seek(1900);
  ASSERT_TRUE(WaitUntil([this] { return EndOfStream(); }));
  EXPECT_TRUE(Extractor->IsPlayReady());
  EXPECT_TRUE(Extractor->WaitPlayReady());
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 1);
  EXPECT_EQ(PictureOf(Extractor->GetFrame(0)), 1);
  Extractor->Seek(200);
  EXPECT_FALSE(EndOfStream());
  ASSERT_TRUE(WaitReady());
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 5);
  EXPECT_EQ(PictureOf(Extractor->GetFrame(0)), 5);
}

TEST_F(FrameExtractor, AFailedDecodeEndsTheStreamReady) {
  FGate.Limit(0);
  Open(100, 0);
  Source->FailAt = 3;
  FGate.Open();
  ASSERT_TRUE(WaitUntil([this] {
    Extractor->SetPlayTime(200);
    return EndOfStream();
  }));
  Extractor->SetPlayTime(200);
  EXPECT_TRUE(Extractor->IsPlayReady());
  EXPECT_TRUE(Extractor->WaitPlayReady());
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 2) << "the last frame that decoded";
}

TEST_F(FrameExtractor, AnExceptionInTheThreadEndsTheStream) {
  FGate.Limit(0);
  Open(100, 0);
  Source->ThrowAt = 2;
  FGate.Open();
  EXPECT_TRUE(WaitUntil([this] { return Extractor->GetState() == as_Closed; }));
  EXPECT_TRUE(EndOfStream());
  Extractor->SetPlayTime(200);
  EXPECT_TRUE(Extractor->WaitPlayReady()) << "the waiter is not left waiting";
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 1);
}

TEST_F(FrameExtractor, PlayTimesAndFramesOutsideTheClip) {
  Open(100, 0);
  ASSERT_TRUE(WaitReady());
  Extractor->SetPlayTime(-5);
  EXPECT_EQ(Extractor->PlayTime, 0);
  Extractor->SetPlayTime(1e9);
  EXPECT_EQ(Extractor->PlayTime, 4000);
  Extractor->SetPlayTime(0);
  const int32_t count = Inspect([](TVideoFrameExtractor& x) { return x.PlayFrames.Count(); });
  EXPECT_EQ(Extractor->GetFrame(-1), nullptr);
  EXPECT_EQ(Extractor->GetFrame(count), nullptr);
  EXPECT_NE(Extractor->GetFrame(count - 1), nullptr);
  EXPECT_FALSE(IsPlayReady(nullptr));
}

TEST_F(FrameExtractor, ChangeCountFollowsTheFrameAndTheFraction) {
  Open(100, 0);
  ASSERT_TRUE(WaitReady());
  ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  Extractor->SetPlayTime(50);
  const int32_t changes = Extractor->ChangeCount;
  Extractor->SetPlayTime(55);
  EXPECT_EQ(Extractor->ChangeCount, changes) << "the same frame, no interpolation";
  Extractor->SetPlayTime(90);
  EXPECT_EQ(Extractor->ChangeCount, changes + 1);
  Extractor->SetInterp(true);
  const int32_t interp = Extractor->ChangeCount;
  EXPECT_FLOAT_EQ(Extractor->InterpProp, 0.25f);
  Extractor->SetPlayTime(90);
  EXPECT_EQ(Extractor->ChangeCount, interp);
  Extractor->SetPlayTime(100);
  EXPECT_EQ(Extractor->ChangeCount, interp + 1);
}

// An extractor that counts the drawing side's entries into its monitor (the thread that made it):
// every entry wakes the decode thread, however little it finds to do.
class TEntryCountingExtractor : public TVideoFrameExtractor {
 public:
  using TVideoFrameExtractor::TVideoFrameExtractor;
  void Lock() override {
    if (std::this_thread::get_id() == FDrawingSide) ++Entries;
    TVideoFrameExtractor::Lock();
  }
  std::atomic<int32_t> Entries{0};

 private:
  const std::thread::id FDrawingSide = std::this_thread::get_id();
};

// A show standing still asks its clip for the same play time and its readiness in every frame step:
// once everything decoded has been taken, those asks wake the decode thread no more, and whatever
// comes next (another time, a seek, the end of the stream) is taken as before.
TEST_F(FrameExtractor, AStandingPlayTimeLeavesTheDecodeThreadAsleep) {
  TRef<TTestFrameSource> s = New<TTestFrameSource>(12);
  s->Gate = &FGate;
  s->Freed = &FFreed.emplace_back(false);
  Source = s.Get();
  TRef<TEntryCountingExtractor> counting = New<TEntryCountingExtractor>(Factory.Get(), std::move(s), 0.0);
  TEntryCountingExtractor* x = counting.Get();
  Extractor = counting.Detach();  // the factory's list holds it from now on
  auto standStill = [&](double t) {
    // The thread has published every slot it could and the drawing side has taken all of it.
    EXPECT_TRUE(WaitUntil([&] {
      Extractor->SetPlayTime(t);
      return Extractor->IsPlayReady() &&
             Inspect([](TVideoFrameExtractor& e) { return e.NewFrames.Empty(); }) && Idle();
    }));
    Extractor->SetPlayTime(t);
    Extractor->IsPlayReady();
    const int32_t entries = x->Entries;
    for (int turn = 0; turn < 100; ++turn) {
      Extractor->SetPlayTime(t);
      EXPECT_TRUE(Extractor->IsPlayReady());
    }
    return x->Entries - entries;
  };
  EXPECT_EQ(standStill(100), 0) << "a standing play time woke the decode thread";
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 2);
  // Moving on gives played slots back: the thread decodes the following frames.
  EXPECT_EQ(standStill(250), 0);
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 6);
  // A seek back to a time before the decoded frames is served.
  Extractor->Seek(40);
  EXPECT_EQ(standStill(40), 0);
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 1);
  // At the end of the stream, on the last frame.
  EXPECT_EQ(standStill(1e9), 0);
  EXPECT_TRUE(EndOfStream());
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 11);
  // And from there, back to the start.
  Extractor->Seek(0);
  EXPECT_EQ(standStill(0), 0);
  EXPECT_EQ(FrameOf(Extractor->GetFrame(0)), 0);
}

TEST_F(FrameExtractor, CloseLeavesTheFreeingToTheFactory) {
  FGate.Limit(0);
  Open(100, 0);
  ASSERT_TRUE(WaitUntil([this] { return FGate.Waiting(); }));
  Extractor->Close();  // returns although the thread is held in a decode
  Extractor = nullptr;
  EXPECT_EQ(Factory->GetCount(), 1) << "kept while its thread runs";
  EXPECT_FALSE(SourceFreed());
  FGate.Open();
  EXPECT_TRUE(WaitUntil([this] {
    Factory->CleanupFreeList(false);
    return Factory->GetCount() == 0;
  }));
  // The thread's own reference may be the last one.
  EXPECT_TRUE(WaitUntil([this] { return SourceFreed(); }));
}

TEST_F(FrameExtractor, TheFactoryFreesWhatIsLeftOpen) {
  FGate.Limit(0);
  Open(100, 0);
  ASSERT_TRUE(WaitUntil([this] { return FGate.Waiting(); }));
  Extractor = nullptr;
  std::thread opener([this] { FGate.Open(); });
  Factory.Reset();  // waits for the thread
  opener.join();
  EXPECT_TRUE(SourceFreed());
  EXPECT_EQ(Factory, nullptr);
}

TEST_F(FrameExtractor, OpeningNothing) {
  EXPECT_EQ(Factory->Open(nullptr, 0), nullptr);
  EXPECT_EQ(Factory->OpenStream(nullptr, u"x.tst", 0), nullptr);
  EXPECT_EQ(Factory->OpenFile(u"/nonexistent/x.tst", 0), nullptr);
  EXPECT_EQ(Factory->GetCount(), 0);
}

// The frame deque and the growth of the lists.
TEST(FrameDeque, RingOrderAcrossGrowth) {
  TGDeque<int32_t> d;
  for (int32_t i = 1; i <= 6; ++i) d.Add(i);
  d.Delete(0);
  d.Delete(0);
  for (int32_t i = 7; i <= 12; ++i) d.Add(i);  // wraps, then grows
  d.Delete(3);                                 // 6 leaves; the later ones move up
  std::vector<int32_t> items;
  for (int32_t i = 0; i < d.Count(); ++i) items.push_back(d.Get(i));
  EXPECT_EQ(items, (std::vector<int32_t>{3, 4, 5, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(d.First(), 3);
  EXPECT_EQ(d.Last(), 12);
  EXPECT_EQ(d.Get(-1), 0);
  EXPECT_EQ(d.Get(d.Count()), 0);
  d.Clear();
  EXPECT_EQ(d.Count(), 0);
  EXPECT_EQ(d.First(), 0);
  for (const auto& [from, to] :
       std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {8, 12}, {9, 25}, {64, 80}, {65, 130}})
    EXPECT_EQ(GrowFrameListCapacity(from), to) << from;
}

}  // namespace
}  // namespace orv
