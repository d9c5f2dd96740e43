#pragma once
// The frame extractor: a clip decoded ahead of the show clock. Each extractor is a monitor with a
// decode thread of its own that pulls frames from one frame source into a pool of five frame slots,
// while the drawing side sets the play time, takes the frame that covers it (and the next one, for
// interpolation) and asks whether the clip is ready to play. A frame factory owns every extractor of
// one playback engine and makes the frame slots; its 3D form (qxVideoFrameUtils) makes slots whose
// pictures are textures.
//
// Slots travel between three deques: FreeFrames (ready to be decoded into), NewFrames (decoded,
// not yet taken by the drawing side) and PlayFrames (the frames the drawing side uses, in time
// order: the first is the current frame, the second the next). The decode thread works on a slot no
// deque holds, outside the monitor.
//
// Threads: the decode thread and the caller's side (main thread or slide loader; one at a time per
// extractor). The monitor guards the deques, PlayTime, SeekPending, SeekId, PlayReady and
// EndOfStream. Lock order: a factory's lock before an extractor's monitor, never the other way round.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxMonitors.h"
#include "foundation/qxStream.h"
#include "imaging/qxImage.h"
#include "media/qxVideoSource.h"

namespace orv {

class TVideoFrameExtractor;

// One frame slot.
class TVideoFrame : public TRefObject {
 public:
  // Copies the source's parameters.
  explicit TVideoFrame(TVideoSource* source);
  void Dispose() override;

  virtual TImage* GetImage();
  // Copies the source's current frame into the slot: here into a bitmap image (RGB path), opaque
  // green where the source delivers no picture.
  virtual void UpdateImage(TVideoSource* source);
  // Keeps the slot's picture at 1 / 2^Level of the frame's size in each direction from its next
  // update on (0: whole). The RGB path keeps whole frames.
  virtual void SetReduction(int32_t) {}

  // EndTime - StartTime; 0 for nil.
  static float GetDuration(const TVideoFrame* frame);
  // 0 for nil or at or before the start, 1 at or after the end, else the fraction of the duration.
  static float GetInterpolationProp(const TVideoFrame* frame, float time);

  TFrameInfo Info;
  TVideoParams Params;
  TRef<TImage> Image;  // RGB path only
  int32_t Serial = 0;
  bool IsSeekFrame = false;  // decoded by a seek, or the best candidate so far for a seek's target
  int32_t SeekId = 0;        // the extractor's seek generation when the slot was taken
};

// The growth of the frame lists: by 4 while below 9 entries, by 16 while below 65, then doubling.
int32_t GrowFrameListCapacity(int32_t capacity);
// The decode serial after Serial: serials run from 1 and wrap from 2147483647 back to 1.
int32_t NextFrameSerial(int32_t serial);

// A ring buffer of items in order: appended at the tail, read by position from the head.
template <class T>
class TGDeque {
 public:
  void Add(T item) {
    if (FCount == int32_t(FItems.size())) Grow();
    FItems[size_t((FHead + FCount) % int32_t(FItems.size()))] = item;
    ++FCount;
  }
  // Removes the I-th item from the head; the later items move one place toward the head.
  void Delete(int32_t i) {
    if (i < 0 || i >= FCount) return;
    if (i == 0) {
      FHead = (FHead + 1) % int32_t(FItems.size());
    } else {
      for (int32_t k = i; k < FCount - 1; ++k) At(k) = At(k + 1);
    }
    --FCount;
    if (FCount == 0) FHead = 0;
  }
  T Get(int32_t i) const {
    return i >= 0 && i < FCount ? FItems[size_t((FHead + i) % int32_t(FItems.size()))] : T{};
  }
  T First() const { return Get(0); }
  T Last() const { return Get(FCount - 1); }
  int32_t Count() const { return FCount; }
  bool Empty() const { return FCount == 0; }
  void Clear(bool release = false) {
    FHead = FCount = 0;
    if (release) {
      FItems.clear();
      FItems.shrink_to_fit();
    }
  }

 private:
  T& At(int32_t i) { return FItems[size_t((FHead + i) % int32_t(FItems.size()))]; }
  void Grow() {
    std::vector<T> items(size_t(GrowFrameListCapacity(int32_t(FItems.size()))), T{});
    for (int32_t k = 0; k < FCount; ++k) items[size_t(k)] = Get(k);
    FItems.swap(items);
    FHead = 0;
  }

  std::vector<T> FItems;
  int32_t FHead = 0;
  int32_t FCount = 0;
};

// The slots of an extractor: each entry holds the slot's one reference.
using TFrameDeque = TGDeque<TVideoFrame*>;
// Frees every slot of the deque and clears it.
void FreeFramesList(TFrameDeque& frames);
// Moves every slot of From, in order, to the tail of To, and clears From.
void MoveFramesList(TFrameDeque& from, TFrameDeque& to);

// The owner of the extractors of one playback engine.
class TVideoFrameFactory : public TMonitor {
 public:
  TVideoFrameFactory();
  // Frees every extractor (aborting them and waiting for their threads first).
  void Dispose() override;

  // A slot for the source, its picture kept at the reduction (TVideoFrameExtractor::SetReduction);
  // the 3D factory makes 3D slots.
  virtual TRef<TVideoFrame> AllocVideoFrame(TVideoSource* source, int32_t reduction = 0);

  // A new extractor on the source, at Time; nil for a nil source. The extractor takes over the
  // source reference. The answer belongs to the factory: the caller uses it until it calls Close.
  // Its frames are kept at the reduction until SetReduction changes it.
  TVideoFrameExtractor* Open(TRef<TFrameSource> source, double time, int32_t reduction = 0);
  // Opens the stream (handed over) through the opener chain; nil when nothing opens it.
  TVideoFrameExtractor* OpenStream(TRef<TStream> stream, const std::u16string& fileName, double time);
  // As OpenStream, on the stream the ReadFile hook gives for the file.
  TVideoFrameExtractor* OpenFile(const std::u16string& fileName, double time);
  // Under the factory lock. Remove searches from the end; the removed index or -1.
  void Add(TVideoFrameExtractor* extractor);
  int32_t Remove(TVideoFrameExtractor* extractor);
  // Frees the closed extractors whose threads have ended; with Force every extractor, after
  // aborting it and waiting for its thread.
  void CleanupFreeList(bool force);
  // Aborts every listed extractor, freeing none: their threads end at their next step and waits for
  // their frames return at once.
  void AbortAll();
  // The number of listed extractors.
  int32_t GetCount();

  std::vector<TVideoFrameExtractor*> Extractors;  // each holds its extractor's list reference
  bool UseHardware = true;

 private:
  // The clip of the stream openStream gives (OpenClip), at Time.
  TVideoFrameExtractor* OpenClipOf(const TClipStreamOpener& openStream, const std::u16string& fileName,
                                   double time);
};

class TVideoFrameExtractor : public TActiveMonitor {
 public:
  // Both must be assigned. Registers with the factory, makes the five slots, seeks when Time > 0;
  // the decode thread starts once the object is made.
  TVideoFrameExtractor(TVideoFrameFactory* factory, TRef<TFrameSource> source, double time,
                       int32_t reduction = 0);
  void AfterConstruction() override;
  void Dispose() override;

  // Positions the clip at Time: served from the decoded frames when they cover it, else a new seek
  // generation for the thread.
  void Seek(double time);
  // Sets the play time (clamped to the clip), takes the decoded frames, drops played ones; the
  // weight of the next frame when interpolation is on, else 0.
  float SetPlayTime(double time);
  void SetInterp(bool on);
  // The current generation's frame covering the play time is there (or the stream ended). A frame
  // covers the times from its start up to, not including, its end.
  bool IsPlayReady();
  // Waits until ready, aborted or at the end of the stream; the last answer of IsPlayReady.
  bool WaitPlayReady();
  // The Index-th play frame (0 current, 1 next); nil outside the play frames.
  TVideoFrame* GetFrame(int32_t index);
  // The slots' pictures are kept at 1 / 2^Level of the frame's size in each direction (0: whole
  // frames), from the next frame the thread decodes on. A smaller level than before starts a new
  // seek generation at the play time, so that no frame decoded at the larger one is shown for
  // long: the frame on screen stays until its replacement arrives, and readiness waits for it.
  // Any thread.
  void SetReduction(int32_t level);
  int32_t GetReduction() const { return Reduction; }
  // Aborts the thread and gives every slot back; the factory frees the extractor once its thread has
  // ended. The caller must not use the extractor afterwards.
  void Close();

  std::atomic<TVideoFrameFactory*> Factory{nullptr};  // cleared when the factory takes it out
  TRef<TFrameSource> Source;
  TFrameDeque FreeFrames;
  TFrameDeque NewFrames;
  TFrameDeque PlayFrames;
  double PlayTime = 0;
  bool SeekPending = false;
  int32_t SeekId = 0;
  bool PlayReady = false;
  bool EndOfStream = false;
  bool Interp = false;
  float InterpProp = 0;
  int32_t LastFrameIndex = 0;
  float LastProp = 0;
  int32_t ChangeCount = 0;
  TVideoFrameExtractor* NextFree = nullptr;  // the factory's chain while it frees closed extractors
  std::atomic<int32_t> Reduction{0};

  // Slots per extractor; the thread decodes only while at least two are free.
  static constexpr int32_t FrameSlots = 5;

 private:
  // The decode thread's activity.
  void Execute();
  // A new seek generation, the play frames cut back to what stays on screen (under the monitor).
  void StartSeekGeneration();
  void DecodeLoop();
  // A free slot for the thread (under the monitor), or nil while fewer than two are free.
  TVideoFrame* AllocFreeFrame();
  // Gives the thread's own slots back to the free pool (under the monitor).
  void RecycleFrame(TVideoFrame* frame);
  // The thread met the end of the stream of the current generation (under the monitor).
  void EndStream();
  // The readiness IsPlayReady tells, from what the monitor guards (under the monitor).
  bool ReadyNow();

  // Another change of what the monitor guards by the decode thread or a seek (under the monitor).
  void Stir() { FStir.fetch_add(1, std::memory_order_release); }

  double FStartTime = 0;
  int32_t FNextSerial = 1;  // the decode thread's serial counter
  // Every entry into the monitor wakes the decode thread, and a show standing at its end still asks
  // for its play time and readiness in every frame step: the drawing side keeps what its last look
  // under the monitor found, and while nobody else changed anything since (the count of such
  // changes is the same) and the same time is asked, it answers from that without entering.
  std::atomic<uint32_t> FStir{0};
  uint32_t FTakenStir = 0;  // the count at the last play time taken under the monitor
  double FTakenTime = 0;    // that play time, as asked
  bool FTaken = false;
  uint32_t FReadyStir = 0;  // the count at the last readiness found under the monitor
  bool FReady = false;      // that readiness
  bool FReadyKnown = false;
};

// False for nil, else the extractor's answer.
bool IsPlayReady(TVideoFrameExtractor* extractor);

}  // namespace orv
