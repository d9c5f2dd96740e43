#include "media/qxVideoFrameExtractor.h"

#include <algorithm>
#include <limits>

#include "foundation/qxGuards.h"
#include "foundation/zuVed.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "media/MediaPorting.h"

namespace orv {

namespace {

// The picture of a slot whose source delivers none.
constexpr TFColorA kNoPictureColor{0, 128, 0, 255};

}  // namespace

int32_t GrowFrameListCapacity(int32_t capacity) {
  if (capacity < 9) return capacity + 4;
  if (capacity < 65) return capacity + 16;
  return capacity * 2;
}

int32_t NextFrameSerial(int32_t serial) {
  return serial == std::numeric_limits<int32_t>::max() ? 1 : serial + 1;
}

void FreeFramesList(TFrameDeque& frames) {
  for (int32_t i = 0; i < frames.Count(); ++i) Free(frames.Get(i));
  frames.Clear();
}

void MoveFramesList(TFrameDeque& from, TFrameDeque& to) {
  for (int32_t i = 0; i < from.Count(); ++i) to.Add(from.Get(i));
  from.Clear();
}

// ---------------------------------------------------------------------------------------------
// TVideoFrame

TVideoFrame::TVideoFrame(TVideoSource* source) {
  if (source) Params = source->Params;
}

void TVideoFrame::Dispose() {
  Image.Reset();
  TRefObject::Dispose();
}

TImage* TVideoFrame::GetImage() {
  return Image.Get();
}

void TVideoFrame::UpdateImage(TVideoSource* source) {
  if (!source) return;
  TRef<TSysBitmap> bitmap;
  if (Image)
    if (TBitmap* previous = Image->GetOriginalBitmap())
      if (InheritsFrom(previous->ClassType(), TSysBitmap::StaticClass()))
        bitmap = TRef<TSysBitmap>(static_cast<TSysBitmap*>(previous));
  if (!bitmap) {
    if (Params.Size.cx < 1 || Params.Size.cy < 1) return;
    bitmap = AllocSysBitmap(Params.Size, PF_BGR8);
    if (!bitmap) return;
    bitmap->FillRect(TRect{0, 0, Params.Size.cx, Params.Size.cy}, kNoPictureColor);
  }
  source->GetFrameRGB(bitmap.Get());
  // A new image each time: the old one may hold conversions of the previous picture.
  if (AllocImageFromBitmap) Image = AllocImageFromBitmap(TRef<TBitmap>(bitmap.Get()), u"");
}

float TVideoFrame::GetDuration(const TVideoFrame* frame) {
  return frame ? float(frame->Info.EndTime - frame->Info.StartTime) : 0.0f;
}

float TVideoFrame::GetInterpolationProp(const TVideoFrame* frame, float time) {
  if (!frame || time <= frame->Info.StartTime) return 0;
  if (time >= frame->Info.EndTime) return 1;
  const float d = GetDuration(frame);
  return d > 0 ? float((time - frame->Info.StartTime) / d) : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// TVideoFrameFactory

TVideoFrameFactory::TVideoFrameFactory() = default;

void TVideoFrameFactory::Dispose() {
  CleanupFreeList(true);
  TMonitor::Dispose();
}

TRef<TVideoFrame> TVideoFrameFactory::AllocVideoFrame(TVideoSource* source, int32_t) {
  return New<TVideoFrame>(source);
}

TVideoFrameExtractor* TVideoFrameFactory::Open(TRef<TFrameSource> source, double time, int32_t reduction) {
  if (!source) return nullptr;
  TRef<TVideoFrameExtractor> extractor = New<TVideoFrameExtractor>(this, std::move(source), time, reduction);
  CleanupFreeList(false);
  return extractor.Detach();  // the list's reference from now on
}

TVideoFrameExtractor* TVideoFrameFactory::OpenClipOf(const TClipStreamOpener& openStream,
                                                     const std::u16string& fileName, double time) {
  qxVideoSource::TVideoExtParams options = qxVideoSource::DEFVIDEOEXTPARAMS;
  options.UseHardware = UseHardware;
  options.UseThreads = true;
  return Open(OpenClip(openStream, fileName, options), time);
}

TVideoFrameExtractor* TVideoFrameFactory::OpenStream(TRef<TStream> stream, const std::u16string& fileName,
                                                     double time) {
  return OpenClipOf([&stream] { return std::move(stream); }, fileName, time);
}

TVideoFrameExtractor* TVideoFrameFactory::OpenFile(const std::u16string& fileName, double time) {
  return OpenClipOf([&fileName] { return ReadFile(fileName); }, fileName, time);
}

void TVideoFrameFactory::Add(TVideoFrameExtractor* extractor) {
  const TLockGuardOf<TMonitor> guard(this);
  if (Extractors.size() == Extractors.capacity())
    Extractors.reserve(size_t(GrowFrameListCapacity(int32_t(Extractors.capacity()))));
  Extractors.push_back(extractor);
}

int32_t TVideoFrameFactory::Remove(TVideoFrameExtractor* extractor) {
  const TLockGuardOf<TMonitor> guard(this);
  for (int32_t i = int32_t(Extractors.size()) - 1; i >= 0; --i)
    if (Extractors[size_t(i)] == extractor) {
      Extractors.erase(Extractors.begin() + i);
      return i;
    }
  return -1;
}

int32_t TVideoFrameFactory::GetCount() {
  const TLockGuardOf<TMonitor> guard(this);
  return int32_t(Extractors.size());
}

void TVideoFrameFactory::CleanupFreeList(bool force) {
  TVideoFrameExtractor* chain = nullptr;
  {
    const TLockGuardOf<TMonitor> guard(this);
    if (force)
      for (TVideoFrameExtractor* x : Extractors) x->Abort();
    for (size_t i = 0; i < Extractors.size();) {
      TVideoFrameExtractor* x = Extractors[i];
      if (force || (x->GetAborted() && x->WaitCloseActivityEx(0))) {
        Extractors.erase(Extractors.begin() + ptrdiff_t(i));
        x->Factory = nullptr;
        x->NextFree = chain;
        chain = x;
      } else {
        ++i;
      }
    }
  }
  // Waiting and freeing happen outside the lock: a thread ending may need it.
  while (chain) {
    TVideoFrameExtractor* x = chain;
    chain = x->NextFree;
    x->NextFree = nullptr;
    // Freed here, with its source, once its thread has let it go: what the factory leaves open is
    // gone when the factory is.
    if (force) {
      x->WaitCloseActivity();
      x->WaitActivityThreadEnd();
    }
    Free(x);
  }
}

void TVideoFrameFactory::AbortAll() {
  const TLockGuardOf<TMonitor> guard(this);
  for (TVideoFrameExtractor* x : Extractors) x->Abort();
}

// ---------------------------------------------------------------------------------------------
// TVideoFrameExtractor

TVideoFrameExtractor::TVideoFrameExtractor(TVideoFrameFactory* factory, TRef<TFrameSource> source,
                                           double time, int32_t reduction)
    : Source(std::move(source)), Reduction(std::max(reduction, 0)), FStartTime(time) {
  ORV_ASSERT(factory != nullptr, "TVideoFrameExtractor.Create: no factory");
  ORV_ASSERT(Source != nullptr, "TVideoFrameExtractor.Create: no source");
  Factory = factory;
  if (!factory) return;
  factory->Add(this);
  // A slot that cannot be made leaves no trace of the extractor in the factory.
  auto undo = MakeScopeGuard([&] {
    factory->Remove(this);
    FreeFramesList(FreeFrames);
  });
  if (Source)
    for (int32_t i = 0; i < FrameSlots; ++i)
      FreeFrames.Add(factory->AllocVideoFrame(Source.Get(), Reduction).Detach());
  undo.Dismiss();
}

void TVideoFrameExtractor::AfterConstruction() {
  TActiveMonitor::AfterConstruction();
  if (FStartTime > 0) Seek(FStartTime);
  if (Source && Factory && !StartActivity(TProcedure::Of<&TVideoFrameExtractor::Execute>(this), false))
    // Without its thread the clip shows no frame; the show goes on around it.
    StdDebugOut(u"No thread can be started for a clip's decoding: the clip shows nothing");
}

void TVideoFrameExtractor::Dispose() {
  FreeFramesList(FreeFrames);
  FreeFramesList(NewFrames);
  FreeFramesList(PlayFrames);
  Source.Reset();
  if (TVideoFrameFactory* factory = Factory.exchange(nullptr))
    ORV_ASSERT(factory->Remove(this) >= 0, "TVideoFrameExtractor.Dispose: not in its factory");
  TActiveMonitor::Dispose();
}

TVideoFrame* TVideoFrameExtractor::AllocFreeFrame() {
  if (FreeFrames.Count() < 2) return nullptr;
  TVideoFrame* frame = FreeFrames.First();
  FreeFrames.Delete(0);
  frame->Serial = FNextSerial;
  FNextSerial = NextFrameSerial(FNextSerial);
  frame->SeekId = SeekId;
  frame->IsSeekFrame = false;
  return frame;
}

void TVideoFrameExtractor::EndStream() {
  EndOfStream = true;
  // Ready at once: the decode that meets the end may add no frame (a failure, or a last frame whose
  // reported end lies before the clip's), and the play time may have taken every frame before it,
  // so no later play time would latch the readiness; a paused show asks only IsPlayReady.
  PlayReady = true;
}

void TVideoFrameExtractor::Execute() {
  // Waiters wait for readiness, an abort or the end of the stream, and a thread that has died sets
  // none of them: an activity that ends by an exception ends the stream first.
  auto endStream = MakeScopeGuard([this] {
    const TLockGuardOf<TMonitor> guard(this);
    EndStream();
    Stir();
  });
  DecodeLoop();
  endStream.Dismiss();
}

void TVideoFrameExtractor::DecodeLoop() {
  TVideoFrame* cur = nullptr;   // the slot being decoded
  TVideoFrame* held = nullptr;  // the best candidate so far for the target of a seek
  bool ok = false;
  double seekTime = 0;
  double target = 0;
  // The thread's own slots and the free pool go with the thread, however it ends.
  auto release = MakeScopeGuard([&] {
    TFrameDeque pool;
    {
      const TLockGuardOf<TMonitor> guard(this);
      MoveFramesList(FreeFrames, pool);
      Stir();
    }
    FreeFramesList(pool);
    Free(cur);
    Free(held);
  });
  {
    const TLockGuardOf<TMonitor> guard(this);
    // The first slot gets the picture the source holds when the thread starts, with all times 0.
    if (!SeekPending) {
      cur = AllocFreeFrame();
      ok = cur != nullptr;
    }
    Stir();
  }
  while (!Aborted) {
    // The decode result, published outside the monitor: the slot is the thread's own.
    bool ended = false;
    if (cur) {
      if (ok) {
        cur->SetReduction(Reduction);
        cur->UpdateImage(Source.Get());
      }
      if (!cur->Info.IsLast && Source->Params.FrameRate > 0 && Source->GetDurationInMs() <= cur->Info.EndTime)
        cur->Info.IsLast = true;
      ended = cur->Info.IsLast || !ok;
    }
    if (Aborted) break;
    {
      const TLockGuardOf<TMonitor> guard(this);
      // The end of an older generation is no end: a seek that came during the decode cleared the flag
      // and waits to be served, and the thread would otherwise sleep on it for ever.
      if (ended && !SeekPending) EndStream();
      Stir();
      if (held) {
        if (ok && cur && !cur->IsSeekFrame && cur->Info.StartTime <= target) {
          // The newer frame still starts at or before the target: a better candidate.
          FreeFrames.Add(held);
          cur->IsSeekFrame = true;
        } else {
          NewFrames.Add(held);
        }
        held = nullptr;
      }
      if (cur) {
        if (!ok)
          FreeFrames.Add(cur);
        else if (!cur->IsSeekFrame || EndOfStream)
          NewFrames.Add(cur);
        else
          held = cur;
        cur = nullptr;
      }
      while (!Aborted && (FreeFrames.Count() <= 1 || EndOfStream)) Await();
      if (Aborted) break;
      seekTime = PlayTime;
      cur = AllocFreeFrame();
      Stir();
      if (!cur) continue;  // cannot happen: the wait left at least two free slots
      cur->IsSeekFrame = SeekPending;
      if (SeekPending) {
        if (held) {
          NewFrames.Add(held);
          held = nullptr;
        }
        target = seekTime;
        SeekPending = false;
      }
    }
    ok = cur->IsSeekFrame ? Source->Seek(seekTime, cur->Info) : Source->Decode(cur->Info);
    if (ok) cur->Info.Index = cur->Serial;
  }
}

void TVideoFrameExtractor::Seek(double time) {
  const TLockGuardOf<TMonitor> guard(this);
  Stir();
  bool needed = PlayFrames.Empty() || SeekPending || PlayFrames.Last()->SeekId != SeekId;
  if (!needed) {
    // The decoded frames first: the target may lie among them.
    while (!NewFrames.Empty() && !NewFrames.First()->IsSeekFrame) {
      TVideoFrame* frame = NewFrames.First();
      NewFrames.Delete(0);
      PlayFrames.Last()->Info.EndTime = frame->Info.StartTime;
      PlayFrames.Add(frame);
    }
    needed = !NewFrames.Empty() || time < PlayFrames.First()->Info.StartTime ||
             PlayFrames.Last()->Info.EndTime < time;
  }
  if (needed) StartSeekGeneration();
  PlayReady = false;
  SetPlayTime(time);
}

void TVideoFrameExtractor::StartSeekGeneration() {
  Stir();
  SeekPending = true;
  ++SeekId;
  EndOfStream = false;
  // What is on screen stays there until the new frames arrive.
  const int32_t keep = Interp && PlayFrames.Count() > 1 && InterpProp > 0 ? 2 : 1;
  while (PlayFrames.Count() > keep) {
    TVideoFrame* frame = PlayFrames.Get(keep);
    PlayFrames.Delete(keep);
    FreeFrames.Add(frame);
  }
}

void TVideoFrameExtractor::SetReduction(int32_t level) {
  level = std::max(level, 0);
  if (Reduction.exchange(level) <= level) return;
  const TLockGuardOf<TMonitor> guard(this);
  if (Aborted) return;
  StartSeekGeneration();
  PlayReady = false;
  SetPlayTime(PlayTime);
}

float TVideoFrameExtractor::SetPlayTime(double time) {
  // Taken again at the same time with nothing new, the frames stay as they are: nothing to take, no
  // frame to drop, no slot to give back to the thread.
  if (!(FTaken && time == FTakenTime && FStir.load(std::memory_order_acquire) == FTakenStir)) {
    const TLockGuardOf<TMonitor> guard(this);
    FTakenStir = FStir.load(std::memory_order_relaxed);
    FTakenTime = time;
    FTaken = true;
    FReadyKnown = false;
    const double duration = Source && Source->Params.FrameRate > 0 ? Source->GetDurationInMs() : 0;
    PlayTime = time <= 0 ? 0 : std::min(time, duration);
    TVideoFrame* appended = nullptr;
    for (int32_t i = 0; i < NewFrames.Count(); ++i) {
      TVideoFrame* frame = NewFrames.Get(i);
      if (!frame->IsSeekFrame && frame->SeekId != SeekId) {
        FreeFrames.Add(frame);
        continue;
      }
      if (frame->IsSeekFrame) MoveFramesList(PlayFrames, FreeFrames);
      if (!PlayFrames.Empty()) PlayFrames.Last()->Info.EndTime = frame->Info.StartTime;
      PlayFrames.Add(frame);
      appended = frame;
    }
    NewFrames.Clear();
    for (int32_t i = 0; PlayFrames.Count() > 1 && i < PlayFrames.Count();) {
      TVideoFrame* frame = PlayFrames.Get(i);
      if (frame->Info.EndTime <= PlayTime || frame->SeekId != SeekId) {
        PlayFrames.Delete(i);
        FreeFrames.Add(frame);
      } else {
        ++i;
      }
    }
    TVideoFrame* last = appended ? appended : PlayFrames.Last();
    if (EndOfStream || (FreeFrames.Count() <= 1 && last && last->SeekId == SeekId)) PlayReady = true;
  }
  // Only this side changes the play frames, so they are read outside the monitor.
  TVideoFrame* first = PlayFrames.First();
  const int32_t index = first ? first->Info.Index : 0;
  InterpProp = Interp && PlayFrames.Count() > 1
                   ? float(Source->GetFrameTimeLerp(first->Info.StartTime, first->Info.EndTime, PlayTime))
                   : 0.0f;
  if (index != LastFrameIndex || InterpProp != LastProp) {
    LastFrameIndex = index;
    LastProp = InterpProp;
    ++ChangeCount;
  }
  return InterpProp;
}

void TVideoFrameExtractor::SetInterp(bool on) {
  if (on == Interp) return;
  Interp = on;
  SetPlayTime(PlayTime);
}

bool TVideoFrameExtractor::IsPlayReady() {
  if (FReadyKnown && FStir.load(std::memory_order_acquire) == FReadyStir) return FReady;
  // Under the monitor: the decode thread writes what this reads.
  const TLockGuardOf<TMonitor> guard(this);
  if (!NewFrames.Empty()) SetPlayTime(PlayTime);
  FReadyStir = FStir.load(std::memory_order_relaxed);
  FReady = ReadyNow();
  FReadyKnown = true;
  return FReady;
}

bool TVideoFrameExtractor::ReadyNow() {
  if (!PlayReady) return false;
  // Nothing more comes after the end of the stream: the clip is ready with what it shows, also when
  // the decode of a seek failed and left the frame of an older seek (or none) on screen.
  if (EndOfStream) return true;
  TVideoFrame* first = PlayFrames.First();
  // A frame ends where the next one starts: one whose end is the play time has been played (the
  // play time drops it as soon as its successor is there), so it does not make the clip ready.
  return first && first->SeekId == SeekId && first->Info.EndTime > PlayTime;
}

bool TVideoFrameExtractor::WaitPlayReady() {
  const TLockGuardOf<TMonitor> guard(this);
  bool ready = IsPlayReady();
  while (!ready && !Aborted && !EndOfStream) {
    Await();
    ready = IsPlayReady();
  }
  return ready;
}

TVideoFrame* TVideoFrameExtractor::GetFrame(int32_t index) {
  return PlayFrames.Get(index);
}

void TVideoFrameExtractor::Close() {
  // The factory may free this extractor as soon as it is aborted and its thread has ended.
  TRef<TVideoFrameExtractor> self(this);
  TVideoFrameFactory* factory = Factory;
  {
    const TLockGuardOf<TMonitor> guard(this);
    Abort();
    Stir();
    MoveFramesList(NewFrames, FreeFrames);
    MoveFramesList(PlayFrames, FreeFrames);
  }
  // After leaving the monitor: the factory's lock comes first.
  if (factory) factory->CleanupFreeList(false);
}

bool IsPlayReady(TVideoFrameExtractor* extractor) {
  return extractor && extractor->IsPlayReady();
}

}  // namespace orv
