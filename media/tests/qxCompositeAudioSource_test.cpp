/*
 * Runs the audio mixer against WAV files built in memory and compares the samples it puts out with
 * computed values. A test fills a TSoundLibrary, adds items to a mixer and pulls sound through
 * ReadAll, while the mixer opens its sources through a callback into the library, which records
 * the opens. Counting files give a frame a value derived from its index, so a wrong offset shows
 * as a wrong sample. The format is 44100 Hz, 16-bit stereo: 4 bytes a frame, 176.4 bytes a
 * millisecond, 16384 frames in a block of 65536 bytes.
 */
#include "media/qxCompositeAudioSource.h"

#include <map>

#include <gtest/gtest.h>

#include "media/qxCompositeClasses.h"
#include "media/qxMusic.h"
#include "media/tests/AudioTestSupport.h"

namespace orv {
namespace {

using namespace orv::test;

// WAV files in memory, opened by name; every open is recorded.
class TSoundLibrary {
 public:
  // Samples are interleaved, so with two channels a frame takes two entries. Adding a name again
  // replaces its file.
  void Add(const std::u16string& name, const std::vector<int16_t>& samples, uint16_t channels = 2) {
    Files[name] = MakeWav(samples, channels);
  }
  // The open is recorded before the lookup, so a request for an unknown name is counted too. Such
  // a name gives nil, the way a file that cannot be opened looks to the mixer. The start is in
  // milliseconds of the file.
  TRef<TAudioSource> Open(const std::u16string& name, double start) {
    Opens.push_back({name, start});
    const auto it = Files.find(name);
    if (it == Files.end()) return nullptr;
    return LoadAudio(MemoryStream(it->second).Detach(), name, true, start);
  }
  // The callback keeps the address of this library, so the library must outlive the mixers that
  // use it. The tests declare it first, and it is therefore destroyed last.
  TOnGetAusioSource Opener() { return TOnGetAusioSource::Of<&TSoundLibrary::Open>(this); }

  std::map<std::u16string, TBytes> Files;
  std::vector<std::pair<std::u16string, double>> Opens;
};

// The long file of several tests: 60 s of counting frames.
const std::vector<int16_t>& Minute() {
  // Built on the first call and then shared, as 2,646,000 frames are costly to compute for each
  // test.
  static const std::vector<int16_t> samples = Counting(60 * 44100);
  return samples;
}

// Frame i has its left sample at 2 * i and its right one just after. Opposite signs in the two
// channels let a test reach both ends of the 16-bit range at once.
std::vector<int16_t> Constant(int32_t frames, int16_t left, int16_t right) {
  std::vector<int16_t> s(size_t(frames) * 2);
  for (int32_t i = 0; i < frames; ++i) {
    s[2 * size_t(i)] = left;
    s[2 * size_t(i) + 1] = right;
  }
  return s;
}

// Duration and start are milliseconds on the timeline of the mix. The callback is set here, before
// an item can be added or read.
TRef<TCompositeAudioSource> Mix(TSoundLibrary& library, double duration, double start = 0) {
  TRef<TCompositeAudioSource> mix = New<TCompositeAudioSource>(44100, duration, start);
  mix->OnGetAudio = library.Opener();
  return mix;
}

// The points of an item's first volume list as (ms, gain).
std::vector<std::pair<double, float>> Envelope(TSourceItem* item) {
  std::vector<std::pair<double, float>> points;
  // An item without volume lists gives no points, which is what an uncut item is expected to show.
  if (item->GetVolumeCount() == 0) return points;
  TVolumeList* list = item->GetVolumes(0);
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    // Positions are in bytes from the item's start: 1764 / 176.4 = 10 ms.
    points.push_back({double(list->GetPoint(i).Pos) / 176.4, list->GetPoint(i).Gain});
  }
  return points;
}

// An edge cut inside the file gets a 10 ms fade, while an edge on the file's own start or end does
// not. A piece shorter than two fades splits its length between them.
TEST(CompositeMixer, CutsGetFades) {
  TSoundLibrary library;
  library.Add(u"minute", Minute());
  struct TCase {
    const char* Name;
    double BeginTime;
    double Duration;
    std::vector<std::pair<double, float>> Want;
  };
  // Two points at 0 make a fade-in of no length, so a piece from the file's start begins at full
  // level. The 15 ms piece has both fades meet in the middle: 7.5 * 44.1 = 330.75 frames, rounded
  // to 331. The last row plays the whole 60 s and needs no envelope.
  const TCase cases[] = {
      {"from the file's start", 0, 5000, {{0, 0}, {0, 1}, {4990, 1}, {5000, 0}}},
      {"from inside the file", 2000, 5000, {{0, 0}, {10, 1}, {4990, 1}, {5000, 0}}},
      // 7.5 ms rounds to 331 frames.
      {"too short for two fades", 2000, 15, {{0, 0}, {331 / 44.1, 1}, {331 / 44.1, 1}, {15, 0}}},
      {"to the file's end", 0, 60000, {}},
  };
  for (const TCase& c : cases) {
    TRef<TCompositeAudioSource> mix = Mix(library, 60000);
    TSourceItem* item = mix->AddItem(u"minute", 0, c.BeginTime, c.Duration);
    ASSERT_NE(item, nullptr);
    // Prepares the item without mixing a block; the envelope is looked at only after this.
    ASSERT_TRUE(item->NeedSource()) << c.Name;
    const auto got = Envelope(item);
    ASSERT_EQ(got.size(), c.Want.size()) << c.Name;
    for (size_t i = 0; i < got.size(); ++i) {
      // One frame lasts about 0.0227 ms, so the tolerance of 0.02 does not let a point be a whole
      // frame off.
      EXPECT_NEAR(got[i].first, c.Want[i].first, 0.02) << c.Name << " point " << i;
      EXPECT_EQ(got[i].second, c.Want[i].second) << c.Name << " point " << i;
    }
    // Fades lie inside the item and leave its length as asked.
    EXPECT_EQ(item->GetLengthBytes(), mix->Position2BytePos(c.Duration)) << c.Name;
  }
}

// The mix starts at 3000 ms and the item at 1000 ms, so playing begins 2000 ms into the item. That
// is a cut as well and gets its own fade-in.
TEST(CompositeMixer, OpenedInsideAnItem) {
  TSoundLibrary library;
  library.Add(u"minute", Minute());
  TRef<TCompositeAudioSource> mix = Mix(library, 60000, 3000);
  TSourceItem* item = mix->AddItem(u"minute", 1000, 0, 10000);
  ASSERT_NE(item, nullptr);
  const std::vector<int16_t> out = Samples(ReadAll(mix.Get(), 65536, 65536));
  ASSERT_EQ(library.Opens.size(), 1u);
  // 3000 - 1000 = 2000 ms: the file is opened at the right place, not read from its start and
  // skipped.
  EXPECT_EQ(library.Opens[0].second, 2000);
  const auto envelope = Envelope(item);
  ASSERT_EQ(envelope.size(), 4u);
  // Envelope points still count from the item's start, not from the place where playing begins.
  EXPECT_NEAR(envelope[0].first, 2000, 0.01);
  EXPECT_EQ(envelope[0].second, 0);
  EXPECT_NEAR(envelope[1].first, 2010, 0.01);
  EXPECT_EQ(envelope[1].second, 1);
  // The file's frames from 2000 ms on, rising from silence over 441 frames.
  const int64_t first = 88200;
  EXPECT_EQ(out[0], 0);
  // Frame 220 has a gain of 220/441, just under one half. The margin of 3 leaves room for rounding
  // in the ramp; after frame 441 the samples must match exactly.
  EXPECT_NEAR(out[2 * 220], CountValue(first + 220) * 220 / 441.0, 3);
  for (int32_t i = 441; i < 16384; ++i) ASSERT_EQ(out[2 * size_t(i)], CountValue(first + i)) << i;
}

// The item starts at frame 17384, inside the second block, so the first block is pure silence and
// the second one is part silence, part sound.
TEST(CompositeMixer, SilenceAroundItems) {
  TSoundLibrary library;
  library.Add(u"second", Counting(44100));
  TRef<TCompositeAudioSource> mix = Mix(library, 2000);
  // Frame 1000 of the second block.
  ASSERT_NE(mix->AddItem(u"second", (16384 + 1000) / 44.1, 0, 1000), nullptr);
  uint8_t* block = nullptr;
  EXPECT_EQ(mix->GetBlockBytes(), 65536);
  ASSERT_EQ(mix->NextBlock(block), 65536);
  const int16_t* s = reinterpret_cast<const int16_t*>(block);
  // 65536 bytes hold 32768 samples, counting both channels.
  EXPECT_EQ(std::count(s, s + 32768, 0), 32768);
  // NextBlock is driven through GetData in what follows; it sees the block's position there.
  TRef<TCompositeAudioSource> mix2 = Mix(library, 2000);
  ASSERT_NE(mix2->AddItem(u"second", (16384 + 1000) / 44.1, 0, 1000), nullptr);
  const std::vector<int16_t> out = Samples(ReadAll(mix2.Get(), 65536, 5 * 65536));
  // Five blocks are 81920 frames. The item ends at 17384 + 44100 = 61484, which leaves a stretch
  // of silence to check behind it.
  ASSERT_EQ(out.size(), size_t(5 * 32768));
  for (int32_t i = 0; i < 16384 + 1000; ++i) ASSERT_EQ(out[2 * size_t(i)], 0) << i;
  for (int32_t i = 0; i < 44100; ++i) ASSERT_EQ(out[2 * size_t(16384 + 1000 + i)], CountValue(i)) << i;
  // After the last item: silence, and the mixer goes on.
  for (size_t i = 2 * (16384 + 1000 + 44100); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  uint8_t none = 0;
  // A request for no bytes returns 0 and does not stop the mix, as the next read shows.
  EXPECT_EQ(mix2->GetData(&none, 0), 0);
  std::vector<int16_t> more(1000);
  EXPECT_EQ(mix2->GetData(reinterpret_cast<uint8_t*>(more.data()), 2000), 2000);
}

// Sums are clamped to 16 bits instead of wrapping: 30000 + 30000 gives 32767, and the negative
// channel gives -32768. The loud items play their whole file, so no fade lowers the first frame.
TEST(CompositeMixer, OverlapsSaturate) {
  TSoundLibrary library;
  library.Add(u"loud", Constant(44100, 30000, -30000));
  library.Add(u"soft", Constant(44100, 100, -100));
  TRef<TCompositeAudioSource> mix = Mix(library, 1000);
  mix->AddItem(u"loud", 0, 0, 1000);
  mix->AddItem(u"loud", 0, 0, 1000);
  mix->AddItem(u"soft", 500, 0, 500);
  const std::vector<int16_t> out = Samples(ReadAll(mix.Get(), 65536, 176400));
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);
  // Frame 30000 is at about 680 ms, where the soft item has joined in: 60100 is clamped too.
  EXPECT_EQ(out[2 * 30000], 32767);
  // One item alone is copied as it is.
  TRef<TCompositeAudioSource> single = Mix(library, 1000);
  single->AddItem(u"soft", 0, 0, 1000);
  const std::vector<int16_t> one = Samples(ReadAll(single.Get(), 65536, 176400));
  EXPECT_EQ(one[0], 100);
  EXPECT_EQ(one[1], -100);
  // Two quiet items add.
  TRef<TCompositeAudioSource> both = Mix(library, 1000);
  both->AddItem(u"soft", 0, 0, 1000);
  both->AddItem(u"soft", 0, 0, 1000);
  EXPECT_EQ(Samples(ReadAll(both.Get(), 65536, 65536))[2 * 1000], 200);
}

// Applies volume lists straight to sample buffers, without reading a source, so the item's file
// name need not exist.
TEST(CompositeMixer, VolumeLists) {
  TSoundLibrary library;
  TRef<TCompositeAudioSource> mix = Mix(library, 1000);
  TSourceItem* item = mix->AddItem(u"none", 0, 0, 1000);
  // One point of 0.5: halves, rounding toward zero.
  TVolumeList* half = item->AddVolumes(TDynFloatPointArray{{0, 0.5f}}, 10);
  std::vector<int16_t> s{-3, 3, 1, -1, 32767, -32768};
  // The last argument counts samples, not frames: six values are three stereo frames.
  half->ApplyVolumes(s.data(), 0, 6);
  // -3 * 0.5 = -1.5 becomes -1, where rounding down would give -2. 32767 becomes 16383.
  EXPECT_EQ(s, (std::vector<int16_t>{-1, 1, 0, 0, 16383, -16384}));
  // One point of 1.0: untouched, bit for bit.
  TVolumeList* unity = item->AddVolumes(TDynFloatPointArray{{0, 1.0f}}, 10);
  std::vector<int16_t> u{-3, 3, 32767, -32768};
  unity->ApplyVolumes(u.data(), 0, 4);
  EXPECT_EQ(u, (std::vector<int16_t>{-3, 3, 32767, -32768}));
  // Gains above one saturate.
  TVolumeList* loud = item->AddVolumes(TDynFloatPointArray{{0, 4.0f}}, 10);
  std::vector<int16_t> l{20000, -20000};
  loud->ApplyVolumes(l.data(), 0, 2);
  // 20000 * 4 = 80000 does not fit and is clamped.
  EXPECT_EQ(l, (std::vector<int16_t>{32767, -32768}));
  // A ramp from 0 to 1 over 10 ms: about 1/441 per frame, flat after it.
  TVolumeList* ramp = item->AddVolumes(TDynFloatPointArray{{0, 0.0f}, {10, 1.0f}}, 10);
  std::vector<int16_t> r = Constant(600, 30000, -30000);
  ramp->ApplyVolumes(r.data(), 0, 1200);
  EXPECT_EQ(r[0], 0);
  for (int32_t i = 1; i < 441; ++i) {
    // 30000 / 441 is about 68 a frame; the margin of 1.5 covers truncation. Both channels of a
    // frame must share one gain, or they would no longer mirror each other.
    ASSERT_NEAR(r[2 * size_t(i)] - r[2 * size_t(i - 1)], 30000.0 / 441, 1.5) << i;
    ASSERT_EQ(r[2 * size_t(i) + 1], -r[2 * size_t(i)]) << i;
  }
  EXPECT_EQ(r[2 * 441], 30000);
  EXPECT_EQ(r[2 * 599], 30000);
  // Before the first point: its gain.
  TVolumeList* late = item->AddVolumes(TDynFloatPointArray{{10, 0.0f}, {20, 1.0f}}, 10);
  std::vector<int16_t> early = Constant(10, 1000, 1000);
  late->ApplyVolumes(early.data(), 0, 20);
  // Index 18 is the left sample of the tenth frame, long before the point at 10 ms.
  EXPECT_EQ(early[18], 0);
  // Only the first MaxCount points count; points are kept in position order.
  TVolumeList* cut = item->AddVolumes(TDynFloatPointArray{{20, 1.0f}, {0, 0.25f}, {30, 0.0f}}, 2);
  // The limit is applied before sorting: the points at 20 and 0 ms stay and the one at 30 is
  // dropped, then 0 comes first.
  ASSERT_EQ(cut->GetCount(), 2);
  EXPECT_EQ(cut->GetPoint(0).Gain, 0.25f);
  EXPECT_EQ(cut->FindItem(0), 0);
  // FindItem takes a byte position and gives the last point at or before it, or -1 ahead of the
  // first. The point at 20 ms lies at byte 3528, so 1000000 finds index 1.
  EXPECT_EQ(cut->FindItem(-4), -1);
  EXPECT_EQ(cut->FindItem(1000000), 1);
  // 32768 is 0.5 in Q16, and the product is cut toward zero as above.
  EXPECT_EQ(MulQ16Clamp(-3, 32768), -1);
  EXPECT_EQ(ClampToInt16(40000), 32767);
}

// An item that cannot sound must not disturb the others, whether it is over before the start or
// its source does not open.
TEST(CompositeMixer, ItemsBeforeTheStartAndBrokenItems) {
  TSoundLibrary library;
  library.Add(u"second", Counting(44100));
  TRef<TCompositeAudioSource> late = Mix(library, 10000, 5000);
  EXPECT_EQ(late->AddItem(u"second", 0, 0, 1000), nullptr);  // over before the start
  // Runs from 4500 to 5500 ms, so its second half is still to be heard.
  EXPECT_NE(late->AddItem(u"second", 4500, 0, 1000), nullptr);
  EXPECT_EQ(late->GetItemCount(), 1);

  TRef<TCompositeAudioSource> mix = Mix(library, 2000);
  TSourceItem* missing = mix->AddItem(u"missing", 0, 0, 1000);
  TSourceItem* past = mix->AddItem(u"second", 0, 5000, 1000);  // in-point after the file's end
  mix->AddItem(u"second", 0, 0, 1000);
  const std::vector<int16_t> out = Samples(ReadAll(mix.Get(), 65536, 65536));
  for (int32_t i = 0; i < 16384; ++i) ASSERT_EQ(out[2 * size_t(i)], CountValue(i)) << i;
  // A failed open closes the item during the read, while the third item plays on unchanged.
  EXPECT_TRUE(missing->GetClosed());
  EXPECT_TRUE(past->GetClosed());
  // 1000 ms is exactly the file's end, where nothing is left to play.
  EXPECT_EQ(mix->DoGetAudio(u"second", 1000), nullptr);
}

// A file whose reads fail part way.
class TFailingSource : public TBlockAudioSource {
 public:
  TFailingSource() : TBlockAudioSource(DEFAUDIOFORMAT, 10000, 0), FBlock(4096, 0x11) {}
  int32_t NextBlock(uint8_t*& block) override {
    // Calls 1 to 20 deliver 4096 bytes each, 20480 frames in total. The exception on call 21 thus
    // falls inside the mixer's second block, after some of its sound has already been fetched.
    if (++FCalls > 20) throw EStreamReadError();
    // The caller gets a pointer into this object, valid only while the source lives.
    block = FBlock.data();
    return int32_t(FBlock.size());
  }

 private:
  int32_t FCalls = 0;
  TBytes FBlock;
};

// Plain function form of the callback: data is the library handed to FromProc, and names other
// than the failing one go on to it.
TRef<TAudioSource> OpenFailing(void* data, const std::u16string& name, double start) {
  if (name == u"failing") return New<TFailingSource>();
  return static_cast<TSoundLibrary*>(data)->Open(name, start);
}

TEST(CompositeMixer, AFileThatFailsGoesQuiet) {
  TSoundLibrary library;
  library.Add(u"soft", Constant(44100, 100, -100));
  TRef<TCompositeAudioSource> mix = New<TCompositeAudioSource>(44100, 1000, 0);
  mix->OnGetAudio = TOnGetAusioSource::FromProc(OpenFailing, &library);
  mix->AddItem(u"failing", 0, 0, 1000);
  mix->AddItem(u"soft", 0, 0, 1000);
  const std::vector<int16_t> out = Samples(ReadAll(mix.Get(), 65536, 3 * 65536));
  // Two bytes of 0x11 make the sample 0x1111, which is 4369, so the sum is 4469.
  EXPECT_EQ(out[0], 0x1111 + 100);
  // After the failure only the other item sounds.
  EXPECT_EQ(out[2 * 16384 + 2 * 5000], 100);
  // The first frame of the third block: the failed item stays silent in later blocks as well.
  EXPECT_EQ(out[2 * 2 * 16384], 100);
}

TEST(CompositeMixer, ReversedItems) {
  TSoundLibrary library;
  library.Add(u"second", Counting(44100));
  TRef<TCompositeAudioSource> mix = Mix(library, 1000);
  TSourceItem* item = mix->AddItem(u"second", 0, 100, 500);
  // The filter is attached before the first read, so the source is already reversed when mixing
  // begins.
  item->AddFilter(aft_Reverse, u"");
  const std::vector<int16_t> out = Samples(ReadAll(mix.Get(), 65536, 65536));
  // The piece from 100 to 600 ms backwards, cut at the in-point: a 10 ms fade-in first.
  ASSERT_EQ(library.Opens.size(), 1u);
  EXPECT_EQ(library.Opens[0].second, 100);
  // 600 ms is frame 26460, so the reversed piece starts with frame 26459. The first 441 frames are
  // under the fade, and the fade-out lies beyond the block that is read.
  for (int32_t i = 441; i < 16384; ++i) ASSERT_EQ(out[2 * size_t(i)], CountValue(26459 - i)) << i;
}

// Takes a track through its text form and back into a working mix, with one reversed item, a gap
// of a second and one item at half volume.
TEST(CompositeMixer, FromTheTrackText) {
  TSoundLibrary library;
  library.Add(u"second", Counting(44100));
  TRef<TCompositeParams> params = New<TCompositeParams>();
  params->Duration = 3000;
  TCompositeItem* backward = params->Add(u"second", 0);
  backward->Duration = 1000;
  backward->Reverse = true;
  TCompositeItem* forward = params->Add(u"second", 2000);
  forward->Duration = 1000;
  TVolumeParams* envelope = forward->AddVolumeParams();
  envelope->AddPoint(0, 500);
  // Main envelopes are written and read, but the mix does not apply them.
  params->AddVolumeParams()->AddPoint(0, 0);
  // The main envelope above has volume 0, so the checks on sound below would fail if it were
  // applied.
  const std::u16string text = params->GetParamStr();

  TRef<TAudioSource> source = GetCompositeAudioSource(text, 44100, library.Opener(), 0);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetDuration(), 3000);
  auto* mix = dynamic_cast<TCompositeAudioSource*>(source.Get());
  ASSERT_NE(mix, nullptr);
  ASSERT_EQ(mix->GetItemCount(), 2);
  EXPECT_NE(mix->GetItem(0)->GetFilter(), nullptr);
  EXPECT_EQ(mix->GetItem(1)->GetFilter(), nullptr);
  const std::vector<int16_t> out = Samples(ReadAll(source.Get(), 65536, 3 * 176400));
  // The whole file backwards: output frame 1000 is file frame 43099.
  EXPECT_EQ(out[2 * 1000], CountValue(44099 - 1000));
  EXPECT_EQ(out[2 * (88200 + 1000)], CountValue(1000) / 2);  // the envelope at half volume

  // Started at or after the end, not a composite, or nothing to parse: nil.
  EXPECT_EQ(GetCompositeAudioSource(text, 44100, library.Opener(), 3000), nullptr);
  EXPECT_EQ(GetCompositeAudioSource(u"second", 44100, library.Opener(), 0), nullptr);
  EXPECT_EQ(GetCompositeAudioSource(u"9213AB40-17BB-458F-9C4C-1806F44BEB65", 44100, library.Opener(), 0),
            nullptr);
  // A start after the reversed item: it is not added, so no filter is attached to anything.
  TRef<TAudioSource> tail = GetCompositeAudioSource(text, 44100, library.Opener(), 2500);
  // At 2500 ms the reversed item is over since 1000 ms, while the second one runs from 2000 to
  // 3000.
  ASSERT_NE(tail, nullptr);
  auto* tailMix = dynamic_cast<TCompositeAudioSource*>(tail.Get());
  ASSERT_EQ(tailMix->GetItemCount(), 1);
  EXPECT_EQ(tailMix->GetItem(0)->GetFilter(), nullptr);
}

}  // namespace
}  // namespace orv
