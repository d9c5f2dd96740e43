/*
 * Checks that reversed audio comes out frame by frame from the end of a chosen duration, and that
 * filters and file access hand sources on correctly. Sources are pulled: reading the reverse
 * source makes it read the inner one forward into a store and then give the frames back last
 * first. The inner sources count upwards, so a sample's value tells which frame it came from.
 * Small fakes (an endless source, a store with a limit, a marking filter) expose how much is read,
 * what a full store does and the order in which filters run.
 */
#include "media/qxReverseAudioSource.h"

#include <gtest/gtest.h>

#include "media/qxAudioFilters.h"
#include "media/tests/AudioTestSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using namespace orv::test;

TEST(ReverseAudio, ReverseFrames) {
  struct TCase {
    const char* Name;
    // Count and Step are in bytes, while the data are 16-bit samples. A count of 8 with step 4
    // covers two stereo frames, so 1,2 and 3,4 change places and 5,6 stay.
    int32_t Count;
    int32_t Step;
    std::vector<int16_t> Want;
  };
  const TCase cases[] = {
      {"stereo frames", 12, 4, {5, 6, 3, 4, 1, 2}},    {"mono frames", 12, 2, {6, 5, 4, 3, 2, 1}},
      {"less than a frame", 2, 4, {1, 2, 3, 4, 5, 6}}, {"part of the data", 8, 4, {3, 4, 1, 2, 5, 6}},
      {"no step", 12, 0, {1, 2, 3, 4, 5, 6}},
  };
  for (const TCase& c : cases) {
    std::vector<int16_t> s{1, 2, 3, 4, 5, 6};
    ReverseFrames(reinterpret_cast<uint8_t*>(s.data()), c.Count, c.Step);
    EXPECT_EQ(s, c.Want) << c.Name;
  }
  // Other steps are reversed byte by byte, keeping each frame's bytes.
  uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ReverseFrames(bytes, 9, 3);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 9), (std::vector<uint8_t>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
}

TEST(ReverseAudio, FirstSecondBackwards) {
  TRef<TSamplesSource> inner = New<TSamplesSource>(Counting(3 * 44100), 44100, 2);
  TRef<TReverseAudioSource> reverse = New<TReverseAudioSource>(inner, 1000);
  // 1000 ms at 44100 frames a second and 4 bytes a frame; the inner sound's three seconds don't
  // count.
  EXPECT_EQ(reverse->GetSize(), 176400);
  const std::vector<int16_t> out = Samples(ReadAll(reverse.Get(), 3000));
  ASSERT_EQ(out.size(), size_t(44100 * 2));
  // Starting with the frame just before 1000 ms, frame by frame down to the first.
  for (int32_t i = 0; i < 44100; i += 1) {
    ASSERT_EQ(out[2 * size_t(i)], CountValue(44099 - i)) << i;
    ASSERT_EQ(out[2 * size_t(i) + 1], -CountValue(44099 - i)) << i;
  }
  // Only the second that Duration covers was read.
  EXPECT_EQ(inner->GetBytePos(), 176400);
}

TEST(ReverseAudio, LongerThanTheSoundStartsSilent) {
  // 1500 ms is 66150 frames but the sound has only 44100. The missing 22050 lie at the end of the
  // span, so reversed they come first, as silence.
  TRef<TReverseAudioSource> reverse =
      New<TReverseAudioSource>(New<TSamplesSource>(Counting(44100), 44100, 2), 1500);
  const std::vector<int16_t> out = Samples(ReadAll(reverse.Get(), 10000));
  ASSERT_EQ(out.size(), size_t(66150 * 2));
  for (size_t i = 0; i < 22050 * 2; ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_EQ(out[22050 * 2], CountValue(44099));
  EXPECT_EQ(out.back(), -CountValue(0));
}

// A sound that never ends, as a nested composite track is.
class TEndlessSource : public TBlockAudioSource {
 public:
  TEndlessSource() : TBlockAudioSource(DEFAUDIOFORMAT, 0, 0), FBlock(8192, 3) {}
  // Never returns 0, so a reader has to stop by its own limit. Every call hands out the same
  // buffer, which this source keeps.
  int32_t NextBlock(uint8_t*& block) override {
    BytesMade += int64_t(FBlock.size());
    block = FBlock.data();
    return int32_t(FBlock.size());
  }
  int64_t BytesMade = 0;

 private:
  TBytes FBlock;
};

TEST(ReverseAudio, EndlessInnerSoundIsReadOnlyAsFarAsNeeded) {
  TRef<TEndlessSource> inner = New<TEndlessSource>();
  TRef<TReverseAudioSource> reverse = New<TReverseAudioSource>(inner, 500);
  uint8_t* block = nullptr;
  // The first block out is the end of the span, so this single call already has to read all 500
  // ms, 88200 bytes, from the inner source.
  EXPECT_EQ(reverse->NextBlock(block), TReverseAudioSource::BlockFrames * 4);
  EXPECT_EQ(block[0], 3);
  EXPECT_EQ(inner->GetBytePos(), 88200);
  // Whole blocks are made, so the last one may overshoot: eleven blocks of 8192 give 90112 bytes.
  EXPECT_LE(inner->BytesMade, 88200 + 8192);
}

// A store that takes only so many bytes.
class TSmallStore : public TMemoryStream {
 public:
  using TMemoryStream::Write;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    // Clamped to the room left, and to 0 once the store is full, so the caller sees a short count
    // instead of an error.
    count = std::min<int32_t>(count, int32_t(std::max<int64_t>(Limit - GetSize(), 0)));
    return count > 0 ? TMemoryStream::Write(buffer, offset, count) : 0;
  }
  int64_t Limit = 100000;
};

class TSmallStoreReverse : public TReverseAudioSource {
 public:
  using TReverseAudioSource::TReverseAudioSource;
  TRef<TStream> AllocData() override { return New<TSmallStore>(); }
};

TEST(ReverseAudio, AFullStoreEndsTheReading) {
  // An endless sound reversed over more than a day: reading stops where the store is full.
  TRef<TEndlessSource> inner = New<TEndlessSource>();
  // Set up before the reverse source so that the assertion text printed during the reading is
  // caught.
  test::TStdOutCapture out;
  TRef<TSmallStoreReverse> reverse = New<TSmallStoreReverse>(inner, 100000000.0);
  uint8_t* block = nullptr;
  EXPECT_EQ(reverse->NextBlock(block), TReverseAudioSource::BlockFrames * 4);
  EXPECT_LE(inner->GetBytePos(), 100000 + 16384);
  EXPECT_TRUE(out.Contains("Assertion")) << out.Text();
}

TEST(ReverseAudio, SilentInnerSound) {
  TRef<TReverseAudioSource> reverse =
      New<TReverseAudioSource>(New<TSamplesSource>(std::vector<int16_t>{}, 44100, 2), 100);
  const TBytes out = ReadAll(reverse.Get());
  EXPECT_EQ(out.size(), 17640u);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), 17640);
}

// A filter that marks what went through it.
class TMarkFilter : public TAudioFilter {
 public:
  TMarkFilter(TRef<TAudioFilter> next, std::vector<int>* order, int mark)
      : TAudioFilter(std::move(next), aft_Custom, u""), FOrder(order), FMark(mark) {}
  TRef<TAudioSource> GetFilteredInt(TRef<TAudioSource> source) override {
    FOrder->push_back(FMark);
    // Taken before the move: argument evaluation order is unspecified, so asking inside the call
    // below could use an already emptied reference.
    const double duration = source->GetDuration();
    return New<TReverseAudioSource>(std::move(source), duration);
  }

 private:
  std::vector<int>* FOrder;
  int FMark;
};

TEST(AudioFilters, ChainRunsInnerFiltersFirst) {
  std::vector<int> order;
  TRef<TAudioFilter> first = New<TMarkFilter>(nullptr, &order, 1);
  TRef<TAudioFilter> second = New<TMarkFilter>(first, &order, 2);
  TRef<TAudioFilter> newest = New<TAudioFilter>(second, aft_Reverse, u"p");
  EXPECT_EQ(newest->GetFilterType(), aft_Reverse);
  EXPECT_EQ(newest->GetNext(), second.Get());
  TRef<TAudioSource> filtered = newest->GetFiltered(New<TSamplesSource>(Counting(100), 44100, 2));
  // The newest filter holds the chain, yet the innermost one, mark 1, gets the source first and
  // mark 2 gets its result.
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // Reversed twice: the sound as it was.
  const std::vector<int16_t> out = Samples(ReadAll(filtered.Get()));
  ASSERT_EQ(out.size(), 200u);
  EXPECT_EQ(out[0], CountValue(0));
  EXPECT_EQ(out[198], CountValue(99));
}

TEST(AudioFilters, AccessorOpensFiles) {
  TTempDir dir;
  const TBytes wav = MakeWav(Counting(4410), 2, 44100);
  MakeFile(dir.File("a.wav"), std::string(wav.begin(), wav.end()));
  TRef<TAudioAccessor> accessor = New<TAudioAccessor>();
  TRef<TAudioSource> source = GetAudio(accessor.Get(), U(dir.File("a.wav")), 50);
  ASSERT_NE(source, nullptr);
  // 50 ms into the file is frame 2205; the whole file is 4410 frames, or 100 ms.
  EXPECT_EQ(Samples(ReadAll(source.Get()))[0], CountValue(2205));
  // A null accessor is accepted, and the file is still opened.
  EXPECT_NE(GetAudio(nullptr, U(dir.File("a.wav")), 0), nullptr);
  // A start past the end gives nothing.
  EXPECT_EQ(GetAudio(accessor.Get(), U(dir.File("a.wav")), 200), nullptr);
  EXPECT_EQ(GetAudio(accessor.Get(), U(dir.File("missing.wav")), 0), nullptr);
  TAudioFormat slow = DEFAUDIOFORMAT;
  slow.SampleRate = 22050;
  TRef<TAudioSource> converted = GetAudioEx(accessor.Get(), U(dir.File("a.wav")), 0, slow);
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(converted->GetFormat().SampleRate, 22050);
}

}  // namespace
}  // namespace orv
