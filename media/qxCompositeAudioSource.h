#pragma once
// The mixer of a composite track: a block source that mixes, 16384 frames at a time, the timed items
// of a track in 16-bit stereo at the output rate. Each item opens its file when the mix reaches it,
// converts it to the mix format, may play it backwards, applies its volume envelopes (gains in 16.16
// fixed point) and a 10 ms fade where it is cut, and is closed as soon as it has played out. After
// the last item the mixer yields silence for ever.
//
// Threads: made on the thread that opens the channel, then read (items opened, decoded and closed)
// by the feeder thread of its channel only. No locks.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/ziZevod.h"
#include "media/qxAudioFilters.h"
#include "media/qxAudioSource.h"

namespace orv {

class TCompositeAudioSource;
class TSourceItem;

// When false, reverse filters are ignored and reversed items play forward.
extern const bool ENABLEFILTERS;

// 16 bits, [asf_Signed], stereo at the rate.
TAudioFormat InitPcm16Format(int32_t rate);

// Opens an item's file (or composite text) at a start in ms.
using TOnGetAusioSource = TMethod<TRef<TAudioSource>(const std::u16string& fileName, double startPos)>;

// One envelope point: byte position relative to the item's start on the track, and gain.
struct TVolumePoint {
  int64_t Pos;
  float Gain;
};
using TVolumeArray = std::vector<TVolumePoint>;

// 16.16 fixed-point gains of one envelope of an item.
class TVolumeList : public TRefObject {
 public:
  explicit TVolumeList(TSourceItem* owner) : FOwner(owner) {}

  // The first maxCount points (x in ms from the item's start, y a gain), sorted by position.
  void SetVolumes(const TDynFloatPointArray& points, int32_t maxCount);
  // Inserts a point after every point at or before pos; its index.
  int32_t AllocItemPos(int64_t pos);
  // The last point at or before pos, -1 before the first; searched from the last result.
  int32_t FindItem(int64_t pos);
  // Scales count interleaved samples that start at byte position pos, in place.
  void ApplyVolumes(int16_t* samples, int64_t pos, int32_t count);

  int32_t GetCount() const { return FCount; }
  const TVolumePoint& GetPoint(int32_t index) const { return FPoints[size_t(index)]; }

 protected:
  TSourceItem* FOwner;  // the item owns the list
  TVolumeArray FPoints;
  int32_t FCount = 0;
  int32_t FCursor = 0;
};

// One item of the mix.
class TSourceItem : public TRefObject {
 public:
  TSourceItem(TCompositeAudioSource* owner, std::u16string fileName, double timeLine, double beginTime,
              double duration);
  void Dispose() override;

  // The new filter wraps the item's current one.
  void AddFilter(TAudioFilterType filterType, std::u16string params);
  TVolumeList* AddVolumes(const TDynFloatPointArray& points, int32_t maxCount);
  // Every list in turn: the gains multiply.
  void ApplyAllVolumes(int16_t* samples, int64_t pos, int32_t count);
  // Releases the source; the item will not open again.
  void Close();
  // Opens the source when the mix first reaches the item; false when there is nothing to play.
  bool NeedSource();
  // Writes the item's samples of the block (zeros around them); false when it has played out.
  bool ReadData(uint8_t* buffer, int32_t count);

  TCompositeAudioSource* GetOwner() const { return FOwner; }
  const std::u16string& GetFileName() const { return FFileName; }
  int64_t GetStartByte() const { return FStartByte; }
  int64_t GetLengthBytes() const { return FLengthBytes; }
  bool GetClosed() const { return FClosed; }
  TAudioSource* GetSource() const { return FSource.Get(); }
  TAudioFilter* GetFilter() const { return FFilter.Get(); }
  int32_t GetVolumeCount() const { return int32_t(FVolumes.size()); }
  TVolumeList* GetVolumes(int32_t index) const { return FVolumes[size_t(index)].Get(); }

 protected:
  friend class TCompositeAudioSource;

  TCompositeAudioSource* FOwner;  // the mixer owns its items
  std::u16string FFileName;
  double FTimeLine;
  double FBeginTime;
  double FDuration;
  TRef<TAudioFilter> FFilter;
  TRef<TAudioSource> FSource;
  int64_t FStartByte = 0;
  int64_t FLengthBytes = 0;
  TSourceItem* FNext = nullptr;  // link of the active list
  bool FClosed = false;
  std::vector<TRef<TVolumeList>> FVolumes;
};

class TCompositeAudioSource : public TBlockAudioSource {
 public:
  static constexpr int32_t BlockFrames = 16384;

  TCompositeAudioSource(int32_t rate, double duration, double start);
  void Dispose() override;
  int32_t NextBlock(uint8_t*& block) override;

  // nil when the item ends at or before the mix's start; else the item, in start order.
  TSourceItem* AddItem(const std::u16string& fileName, double timeLine, double beginTime, double duration);
  void Clear();
  // The item opener (LoadAudioFromFile without one), nil for a source that starts at or after its
  // end, converted to the mix format.
  TRef<TAudioSource> DoGetAudio(const std::u16string& fileName, double start);

  int32_t GetItemCount() const { return int32_t(FItems.size()); }
  TSourceItem* GetItem(int32_t index) const { return FItems[size_t(index)].Get(); }
  int32_t GetBlockBytes() const { return FBlockBytes; }

  TOnGetAusioSource OnGetAudio;
  // Kept alive while the mix may open items through OnGetAudio.
  TRef<TRefObject> OpenerOwner;

 protected:
  std::vector<TRef<TSourceItem>> FItems;  // by start byte
  int32_t FNextItem = 0;
  int32_t FBlockBytes = 0;
  int32_t FBlockSamples = 0;
  std::vector<int16_t> FBlockBuffer;
  std::vector<int32_t> FAccumulator;
  TSourceItem* FActive = nullptr;  // head of the active list
};

// The 16.16 product of a sample and a gain, rounded toward zero and saturated.
int32_t ClampToInt16(int32_t value);
int16_t MulQ16Clamp(int16_t sample, int32_t gain);

}  // namespace orv
