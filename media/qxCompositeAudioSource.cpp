/*
 * Mixes pieces of many sounds into one 16-bit stereo stream, block by block. NextBlock moves items
 * whose start falls inside or before the block from the sorted list to the active chain; each
 * active item opens its sound on first use, fills the block, applies its gain curves and is summed
 * with the others. Items take their timing from the mix's FPosition, which must stand at the
 * block's first byte while NextBlock runs. The chain holds plain pointers, so it relies on FItems
 * keeping finished items alive until Clear.
 */
#include "media/qxCompositeAudioSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/zuVed.h"
#include "media/AudioKernels.h"
#include "media/qxCompositeClasses.h"
#include "media/qxReverseAudioSource.h"

namespace orv {

// When false, NeedSource ignores a reverse filter and opens the piece forwards.
const bool ENABLEFILTERS = true;

namespace {

// Cuts get linear ramps of this length, so that a piece taken out of a file starts and ends
// without a click.
constexpr double kCutFadeMs = 10.0;

// Gains are 16.16 fixed point, so this is 1.0.
constexpr int64_t kUnity = 65536;

// Scales count samples with one gain; unity leaves them as they are.
void ScaleConstant(int16_t* samples, int32_t count, int64_t gain) {
  if (gain == kUnity) return;
  // A gain below unity can only shrink a sample, so it needs no saturation; larger and negative
  // gains take the general kernel.
  if (gain >= 0 && gain < kUnity) {
    ScaleSamplesUnit(samples, count, int32_t(gain));
  } else {
    ScaleSamples(samples, count, gain);
  }
}

}  // namespace

TAudioFormat InitPcm16Format(int32_t rate) {
  return TAudioFormat{rate, {16, TAudioSampleFlags{asf_Signed}}, AUDIO_CHANNEL_LAYOUT_STEREO};
}

int32_t ClampToInt16(int32_t value) {
  return std::clamp(value, -32768, 32767);
}

// The product is formed in 64 bits and the division truncates toward zero: -3 at gain 32768 gives
// -1, and 20000 at gain 131072 gives 40000, held to 32767.
int16_t MulQ16Clamp(int16_t sample, int32_t gain) {
  return int16_t(
      ClampToInt16(int32_t(std::clamp<int64_t>((int64_t(sample) * gain) / 65536, INT32_MIN, INT32_MAX))));
}

// ---------------------------------------------------------------------------------------------
// TVolumeList

void TVolumeList::SetVolumes(const TDynFloatPointArray& points, int32_t maxCount) {
  FCount = 0;
  FPoints.clear();
  const int32_t n = std::min<int32_t>(int32_t(points.size()), std::max(maxCount, 0));
  const TCompositeAudioSource* mix = FOwner->GetOwner();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t index = AllocItemPos(mix->Position2BytePos(points[size_t(i)].X));
    FPoints[size_t(index)].Gain = points[size_t(i)].Y;
  }
  FCursor = 0;
}

int32_t TVolumeList::AllocItemPos(int64_t pos) {
  // A point at an occupied position goes after those already there. FindItem picks the last of
  // equals, so two points at one position make a jump to the gain given later.
  const auto at = std::upper_bound(FPoints.begin(), FPoints.begin() + FCount, pos,
                                   [](int64_t p, const TVolumePoint& point) { return p < point.Pos; });
  const int32_t index = int32_t(at - FPoints.begin());
  if (FCount == int32_t(FPoints.capacity())) FPoints.reserve(size_t(std::max(16, 2 * FCount)));
  FPoints.insert(FPoints.begin() + index, TVolumePoint{pos, 0.0f});
  ++FCount;
  return index;
}

// Returns the last point at or before pos, or -1 when pos lies before the first. The search starts
// at the previous hit, so forward reading takes few steps, yet a jump back also works.
int32_t TVolumeList::FindItem(int64_t pos) {
  if (FCount == 0) return -1;
  int32_t i = std::clamp(FCursor, 0, FCount - 1);
  while (i >= 0 && pos < FPoints[size_t(i)].Pos) --i;
  while (i + 1 < FCount && FPoints[size_t(i + 1)].Pos <= pos) ++i;
  if (i >= 0) FCursor = i;
  return i;
}

void TVolumeList::ApplyVolumes(int16_t* samples, int64_t pos, int32_t count) {
  if (FCount == 0 || count <= 0) return;
  // A single point is a constant gain for the whole item, before its position as well as after.
  if (FCount == 1) {
    ScaleConstant(samples, count, std::lrintf(FPoints[0].Gain * 65536.0f));
    return;
  }
  const int32_t channels = std::max(FOwner->GetOwner()->GetFormat().ChannelLayout.Count, 1);
  const int32_t frameBytes = 2 * channels;
  int64_t remaining = 2 * int64_t(count);
  // Each round covers the bytes up to the next point or the end of the samples, so one call can
  // cross several points.
  while (remaining > 0) {
    const int32_t i = FindItem(pos);
    float gain;
    int64_t length;
    bool ramp = false;
    float delta = 0;
    if (i < 0) {
      gain = FPoints[0].Gain;
      length = std::min(remaining, FPoints[0].Pos - pos);
    } else if (i + 1 < FCount) {
      const TVolumePoint& p0 = FPoints[size_t(i)];
      const TVolumePoint& p1 = FPoints[size_t(i + 1)];
      // Never zero: FindItem returned the last point not after pos, so the next one lies strictly
      // beyond it.
      const float span = float(p1.Pos - p0.Pos);
      auto at = [&](int64_t x) {
        if (x <= p0.Pos) return p0.Gain;
        if (x >= p1.Pos) return p1.Gain;
        return p0.Gain + (p1.Gain - p0.Gain) * (float(x - p0.Pos) / span);
      };
      gain = at(pos);
      length = std::min(remaining, p1.Pos - pos);
      if (length > 1) {
        const float difference = at(pos + length) - gain;
        // A change that rounds to nothing in 1/65536 steps is played as a constant gain.
        if (std::lrint(double(difference) * 65536.0) != 0) {
          ramp = true;
          delta = difference / float(length);
        }
      }
    } else {
      gain = FPoints[size_t(FCount - 1)].Gain;
      length = remaining;
    }
    pos += length;
    remaining -= length;
    const int32_t segmentSamples = int32_t(length / 2);
    if (!ramp) {
      ScaleConstant(samples, segmentSamples, std::llrint(double(gain) * 65536.0));
    } else {
      // The gain of each frame as a 16.16 value with 16 more fraction bits: the ramp ends where its
      // line ends, however long it is.
      const double frameDelta = double(delta) * frameBytes;
      // A fade from 0 to 1 over 10 ms at 44100 Hz spans 1764 bytes, or 441 frames of 4 bytes: the
      // gain grows by 1/441 per frame, passed as about 9739156.
      ScaleFramesRamp(samples, length / frameBytes, channels, std::llrint(double(gain) * 4294967296.0),
                      std::llrint(frameDelta * 4294967296.0));
    }
    samples += segmentSamples;
  }
}

// ---------------------------------------------------------------------------------------------
// TSourceItem

TSourceItem::TSourceItem(TCompositeAudioSource* owner, std::u16string fileName, double timeLine,
                         double beginTime, double duration)
    : FOwner(owner),
      FFileName(std::move(fileName)),
      FTimeLine(timeLine),
      FBeginTime(beginTime),
      FDuration(duration),
      FStartByte(owner->Position2BytePos(timeLine)) {}

void TSourceItem::Dispose() {
  FSource.Reset();
  FFilter.Reset();
  FVolumes.clear();
  TRefObject::Dispose();
}

// The earlier filter is handed to the new one, so FFilter is the last added, and that is the one
// whose type NeedSource checks.
void TSourceItem::AddFilter(TAudioFilterType filterType, std::u16string params) {
  FFilter = New<TAudioFilter>(std::move(FFilter), filterType, std::move(params));
}

// The item keeps the list; the returned pointer is good until the item is disposed. Several lists
// multiply, as each scales the result of the one before.
TVolumeList* TSourceItem::AddVolumes(const TDynFloatPointArray& points, int32_t maxCount) {
  TRef<TVolumeList> list = New<TVolumeList>(this);
  list->SetVolumes(points, maxCount);
  FVolumes.push_back(std::move(list));
  return FVolumes.back().Get();
}

void TSourceItem::ApplyAllVolumes(int16_t* samples, int64_t pos, int32_t count) {
  for (const TRef<TVolumeList>& list : FVolumes) list->ApplyVolumes(samples, pos, count);
}

void TSourceItem::Close() {
  FSource.Reset();
  // Keeps NeedSource from opening the sound again.
  FClosed = true;
}

bool TSourceItem::NeedSource() {
  if (FSource) return true;
  if (FClosed) return false;
  double begin = FBeginTime;
  double rest = FDuration;
  double skip = 0;
  // The mix was opened inside the item: the item starts that far into its piece.
  if (FOwner->GetBytePos() > FStartByte) {
    // An item at 1000 ms with in-point 500 and duration 4000, met by a mix at 3000 ms, skips 2000:
    // it opens at 2500 with 2000 left.
    skip = FOwner->GetPosition() - FTimeLine;
    begin += skip;
    rest -= skip;
  }
  if (rest <= 0) {
    FClosed = true;
    return false;
  }
  double available = 0;
  if (ENABLEFILTERS && FFilter && FFilter->GetFilterType() == aft_Reverse) {
    // Backwards from the piece's end: the in-point stays, the length shrinks by what was skipped.
    if (TRef<TAudioSource> inner = FOwner->DoGetAudio(FFileName, FBeginTime)) {
      FSource = New<TReverseAudioSource>(std::move(inner), FDuration - skip);
    }
    available = FDuration;
  } else {
    FSource = FOwner->DoGetAudio(FFileName, begin);
    // Counted from the in-point, not from the skipped start, as length is too. A 10000 ms file
    // with in-point 7000 offers 3000; an item asking for 5000 then ends with the file and gets no
    // fade-out.
    if (FSource) available = FSource->GetDuration() - FBeginTime;
  }
  if (!FSource) {
    FClosed = true;
    return false;
  }
  double length;
  double fadeOut;
  if (available > FDuration) {
    length = FDuration;
    fadeOut = kCutFadeMs;
  } else {
    length = available;
    fadeOut = 0;
  }
  if (length <= 0) {
    Close();
    return false;
  }
  // Both ends are rounded on the mix's timeline, so an item starting where this one ends meets it
  // on the same byte. Rounding the length alone could leave a gap or overlap of a frame.
  FLengthBytes = FOwner->Position2BytePos(FTimeLine + length) - FStartByte;
  double fadeIn = begin > 0 ? kCutFadeMs : 0;
  if (fadeIn == 0 && fadeOut == 0) return true;
  // Each fade gets at most half of what will be heard, so the four points stay in order: 12 ms of
  // sound fades in for 6 and out for 6.
  const double limit = (length - skip) / 2;
  fadeIn = std::min(fadeIn, limit);
  fadeOut = std::min(fadeOut, limit);
  // A fade of zero length puts two points at one position. At the start the later gain of 1 wins
  // at once; at the end the gain stays 1 up to the last byte.
  AddVolumes(TDynFloatPointArray{{float(skip), 0.0f},
                                 {float(skip + fadeIn), 1.0f},
                                 {float(length - fadeOut), 1.0f},
                                 {float(length), 0.0f}},
             4);
  return true;
}

// False means the item is finished and the buffer is untouched; true means all count bytes are
// written. NextBlock depends on both.
bool TSourceItem::ReadData(uint8_t* buffer, int32_t count) {
  if (!NeedSource()) return false;
  const int64_t c = FOwner->GetBytePos();
  const int64_t d = FStartByte + FLengthBytes - c;
  if (d <= 0) return false;
  // Silence before an item that begins inside this block; 0 once it has begun.
  int32_t e = int32_t(std::clamp<int64_t>(FStartByte - c, 0, count));
  const int32_t read = int32_t(std::min<int64_t>(d, count - e));
  std::memset(buffer, 0, size_t(e));
  try {
    const int32_t g = FSource->GetData(buffer + e, read);
    if (g > 0) {
      // Curves count from the item's start, hence the subtraction of FStartByte.
      ApplyAllVolumes(reinterpret_cast<int16_t*>(buffer + e), c + e - FStartByte, g / 2);
      e += g;
    }
  } catch (const Exception&) {
    // A piece whose file fails goes quiet from here; the rest of the mix plays on.
    Close();
  }
  std::memset(buffer + e, 0, size_t(count - e));
  return true;
}

// ---------------------------------------------------------------------------------------------
// TCompositeAudioSource

TCompositeAudioSource::TCompositeAudioSource(int32_t rate, double duration, double start)
    : TBlockAudioSource(InitPcm16Format(rate), duration, start) {
  FBlockBytes = FStep * BlockFrames;
  FBlockSamples = FBlockBytes * 8 / 16;
  FBlockBuffer.resize(size_t(FBlockSamples));
  FAccumulator.resize(size_t(FBlockSamples));
}

void TCompositeAudioSource::Dispose() {
  Clear();
  OpenerOwner.Reset();
  TBlockAudioSource::Dispose();
}

TSourceItem* TCompositeAudioSource::AddItem(const std::u16string& fileName, double timeLine, double beginTime,
                                            double duration) {
  // An item that has already ended is not added, so callers must expect nil.
  if (FPosition >= Position2BytePos(timeLine + duration)) return nullptr;
  TRef<TSourceItem> item = New<TSourceItem>(this, fileName, timeLine, beginTime, duration);
  const int64_t start = item->FStartByte;
  const auto at =
      std::upper_bound(FItems.begin(), FItems.end(), start,
                       [](int64_t s, const TRef<TSourceItem>& other) { return s < other->FStartByte; });
  const int32_t index = int32_t(at - FItems.begin());
  TSourceItem* placed = item.Get();
  if (FItems.size() == FItems.capacity()) FItems.reserve(std::max<size_t>(4, 2 * FItems.size()));
  FItems.insert(FItems.begin() + index, std::move(item));
  // The slot lies among items already activated, which NextBlock will not visit again, so the item
  // joins the chain here. The counter moves too because the insertion shifted the waiting items up
  // by one.
  if (index < FNextItem) {
    placed->FNext = FActive;
    FActive = placed;
    ++FNextItem;
  }
  return placed;
}

void TCompositeAudioSource::Clear() {
  // The chain points into FItems and must be emptied with it.
  FActive = nullptr;
  FItems.clear();
  FNextItem = 0;
}

TRef<TAudioSource> TCompositeAudioSource::DoGetAudio(const std::u16string& fileName, double start) {
  TRef<TAudioSource> source = OnGetAudio ? OnGetAudio(fileName, start) : LoadAudioFromFile(fileName, start);
  if (!source) return nullptr;
  // A source with nothing left to play counts as none, and no refusal is logged here.
  if (source->GetBytePos() >= source->GetSize()) return nullptr;
  TRef<TAudioSource> mixed = ConvertAudioSource(std::move(source), InitPcm16Format(FFormat.SampleRate));
  // A nested track names no file: its own items say what they refused.
  if (!mixed && !IsCompositeName(fileName))
    LogRefusal(rf_Sound, fileName, u"its format cannot be converted to the mix's");
  return mixed;
}

int32_t TCompositeAudioSource::NextBlock(uint8_t*& block) {
  const int32_t len = FBlockBytes;
  const int64_t pos = FPosition;
  while (FNextItem < int32_t(FItems.size()) && FItems[size_t(FNextItem)]->FStartByte < pos + len) {
    TSourceItem* item = FItems[size_t(FNextItem)].Get();
    item->FNext = FActive;
    FActive = item;
    ++FNextItem;
  }
  uint8_t* bytes = reinterpret_cast<uint8_t*>(FBlockBuffer.data());
  int32_t contributors = 0;
  TSourceItem* previous = nullptr;
  TSourceItem* item = FActive;
  while (item) {
    TSourceItem* next = item->FNext;
    // The first contributor stays in the block buffer, so a lone item needs no summing. It is
    // saved before another item may overwrite the buffer; if that item turns out finished, the
    // buffer still holds the first one's sound.
    if (contributors == 1) CopyToAccumulator(FAccumulator.data(), FBlockBuffer.data(), FBlockSamples);
    if (item->ReadData(bytes, len)) {
      if (contributors > 0) AddToAccumulator(FAccumulator.data(), FBlockBuffer.data(), FBlockSamples);
      ++contributors;
      previous = item;
    } else {
      // A finished item is unlinked and its source released at once, though the item itself stays
      // in FItems.
      if (previous) {
        previous->FNext = next;
      } else {
        FActive = next;
      }
      item->FNext = nullptr;
      item->Close();
    }
    item = next;
  }
  if (contributors >= 2) {
    SaturateAccumulator(FBlockBuffer.data(), FAccumulator.data(), FBlockSamples);
  } else if (contributors == 0) {
    std::memset(bytes, 0, size_t(len));
  }
  block = bytes;
  // The block is always full, silence included: the mix never reports an end, so readers must stop
  // by its size.
  return len;
}

}  // namespace orv
