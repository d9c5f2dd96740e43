/*
 * Plays animated GIFs by composing whole screen pictures from a table of frames and rereading the
 * image data from the stream as needed. OpenGifSource builds a TGifVideoSource, whose Init must
 * succeed before anything else is used: it fills Frames, Params and the first Canvas. DecodeFrame
 * then only notes an index, and GetFrameYUV or GetFrameRGB maps it through FrameToShow to a table
 * entry that ApplyDisp composes. Canvas and LastIndex form a pair that makes the next frame cheap,
 * while jumps restart from a stored key picture. All reading shares one stream position, so each
 * run of reads starts with a seek.
 */
#include "media/GifVideoSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/qxGuards.h"
#include "foundation/qxLog.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "foundation/vuZivuvoRadez.h"
#include "foundation/ziZevod.h"
#include "imaging/PixelBudget.h"
#include "imaging/qxPixelFormat.h"

namespace orv {

TOpenVideoFunc GifSourceNextOpen = nullptr;
TCheckVideoFunc GifSourceNextCheck = nullptr;

namespace {

// Every tenth frame keeps its whole picture once composed.
constexpr int32_t kKeyFrameStep = 10;
// A GIF that loops for ever plays this many frames.
constexpr int32_t kEndlessFrameCount = 1000000;

// The result is in milliseconds: a delay of 4 gives 40, and 0 counts as 50. It is therefore at
// least 10, so the smallest delay is a valid divisor in Init and the total grows with each frame.
double FrameDelay(const TGifFrameData& entry) {
  return entry.Delay != 0 ? entry.Delay * 10.0 : 50.0;
}

bool HasGifExt(const std::u16string& fileName) {
  return WideLowerCase(ExtractFileExt(fileName)) == u".gif";
}

// Copies the picture into a bitmap of any size and format, from its top left corner.
void CopyPicture(TSysBitmap* source, TSysBitmap* target) {
  // The source has to be PF_BGRA8, as the layers are: the direct copy below takes four bytes a
  // pixel without looking at the source format. Target pixels outside the common area keep their
  // content.
  const int32_t w = std::min(source->Width, target->Width);
  const int32_t h = std::min(source->Height, target->Height);
  if (w < 1 || h < 1) return;
  if (target->PixelFormat == PF_BGRA8) {
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(target->ScanLines[size_t(y)], source->ScanLines[size_t(y)], size_t(w) * 4);
    return;
  }
  target->AssignPixels(TRect{0, 0, w, h}, source, TPoint{0, 0}, PremultiplyNone);
}

// Zero bytes mean alpha 0, which Combine reads as "show the picture below". The bitmap must have
// four bytes a pixel.
void ClearPicture(TSysBitmap* bitmap) {
  for (int32_t y = 0; y < bitmap->Height; ++y)
    std::memset(bitmap->ScanLines[size_t(y)], 0, size_t(bitmap->Width) * 4);
}

// A rectangle wholly outside collapses to an empty one: columns 120 to 140 on a screen 100 wide
// become 100 to 100. One from 90 to 110 is cut to 90 to 100.
TRect ClipToScreen(const TRect& r, int32_t w, int32_t h) {
  return TRect{std::clamp(r.Left, 0, w), std::clamp(r.Top, 0, h), std::clamp(r.Right, 0, w),
               std::clamp(r.Bottom, 0, h)};
}

TRef<TFrameSource> OpenGifSourceHook(TStream* stream, bool ownsStream, const std::u16string& fileName,
                                     const qxVideoSource::TVideoExtParams& extParams) {
  return OpenGifSource(stream, ownsStream, fileName, extParams);
}

void InitGifVideoSource() {
  // The old pair is saved before the hooks go in; the other way round the saved pointers would
  // name the hooks themselves, and a name that is not a GIF would call them without end.
  GifSourceNextOpen = OPENVIDEOFUNC;
  GifSourceNextCheck = CHECKVIDEOFUNC;
  OPENVIDEOFUNC = OpenGifSourceHook;
  CHECKVIDEOFUNC = IsGifSource;
}

void FinalizeGifVideoSource() {
  // Puts the saved pair back whatever is installed now, so openers hooked in after this one must
  // have been taken out before.
  OPENVIDEOFUNC = GifSourceNextOpen;
  CHECKVIDEOFUNC = GifSourceNextCheck;
  GifSourceNextOpen = nullptr;
  GifSourceNextCheck = nullptr;
}

TUnitRegistration GifVideoSourceUnit(uo_GifVideoSource, "GifVideoSource", InitGifVideoSource,
                                     FinalizeGifVideoSource);

}  // namespace

// ---------------------------------------------------------------------------------------------
// TGifFrameData

void TGifFrameData::Dispose() {
  Bitmap.Reset();
  TRefObject::Dispose();
}

// ---------------------------------------------------------------------------------------------
// TGifVideoSource

TGifVideoSource::TGifVideoSource(TStream* stream, bool ownsStream, const std::u16string& fileName)
    : Stream(TRef<TStream>::Hold(stream, ownsStream)), Reader(New<TFPReaderGif>()), FileName(fileName) {
  // A constructor cannot answer failure, so the outcome is kept in CheckOk, which Init and
  // OpenGifSource test. Without a stream the reader is not asked.
  CheckOk = Stream && Reader->InternalCheck(Stream.Get());
}

void TGifVideoSource::Dispose() {
  Stream.Reset();
  Reader.Reset();
  Canvas.Reset();
  FLayer.Reset();
  Frames.clear();
  TFrameSource::Dispose();
}

TRef<TSysBitmap> TGifVideoSource::NewLayer() const {
  TRef<TSysBitmap> layer = AllocSysBitmap(Width, Height, PF_BGRA8);
  if (layer) ClearPicture(layer.Get());
  return layer;
}

TGifVideoSource* TGifVideoSource::Init() {
  if (!CheckOk || !Stream) return nullptr;
  TRef<TDirectBitmap> first;
  try {
    Reader->InternalRead(Stream.Get(), first);
  } catch (const std::exception&) {
    first = nullptr;
  }
  if (!first || !Reader->Animated) return nullptr;
  Width = Reader->Header.ScreenWidth;
  Height = Reader->Header.ScreenHeight;
  // Every key picture is a layer of the whole screen.
  if (Width < 1 || Height < 1 || !WithinPixelBudget(Width, Height)) return nullptr;

  // These variables describe the frames before the current one. Each entry takes them over first,
  // and only then are they updated from its own values. With disposals 2, 3, 1, frame 1 gets
  // PrevDisposal 2 and RestoreBase -1, and frame 2 gets PrevDisposal 3 and RestoreBase 0.
  int32_t prevDisposal = -1;
  int32_t restoreBase = -1;
  int32_t lastBackground = -1;
  TRect prevRect{0, 0, 0, 0};
  double total = 0;
  double smallest = 1000;
  for (int32_t i = 0;; ++i) {
    if (i > 0) {
      bool more = false;
      try {
        more = Reader->InternalReadNext2(Stream.Get());
      } catch (const std::exception&) {
        // A damaged later frame ends the table instead of failing the source; the frames read so
        // far stay playable.
        more = false;
      }
      if (!more) break;
    }
    TRef<TGifFrameData> entry = New<TGifFrameData>();
    const TGifImageDescriptor& d = Reader->Descriptor;
    entry->Left = d.Left;
    entry->Top = d.Top;
    entry->Width = d.Width;
    entry->Height = d.Height;
    entry->DescFlags = d.Packedbit;
    // A frame without a control extension has no delay, disposal or transparency of its own.
    if (Reader->HasGraphicsCtrlExt) {
      const TGifGraphicsControlExtension& g = Reader->GraphicsCtrlExt;
      entry->ExtSize = g.BlockSize;
      entry->ExtFlags = g.Packedbit;
      entry->Delay = g.DelayTime;
      entry->TransparentIndex = g.ColorIndex;
    }
    entry->PrevDisposal = prevDisposal;
    entry->RestoreBase = restoreBase;
    entry->PrevRect = prevRect;
    // Taken right after this frame was read, so it is also where the data of frame i + 1 is looked
    // for later.
    entry->NextPos = Stream->GetPosition();
    const double delay = FrameDelay(*entry);
    total += delay;
    smallest = std::min(smallest, delay);
    prevRect = TRect{d.Left, d.Top, d.Left + d.Width, d.Top + d.Height};
    prevDisposal = entry->Disposal();
    if (prevDisposal == 2) lastBackground = i;
    if (prevDisposal == 3) restoreBase = lastBackground;
    entry->IsKey = i % kKeyFrameStep == 0;
    // Frame 0 gets its picture here and not on demand: GetFrameFromStream cannot deliver it, and
    // the search for a base in ApplyDisp relies on finding a picture at index 0 at the latest.
    if (i == 0) {
      entry->Bitmap = NewLayer();
      if (!entry->Bitmap) return nullptr;
      PlaceFrame(entry->Bitmap.Get(), first.Get(), *entry);
    }
    Frames.push_back(std::move(entry));
  }
  // A GIF whose second image cannot be read has no animation to play.
  if (Frames.size() < 2) return nullptr;

  Params = TVideoParams{};
  Params.Size = TSize{Width, Height};
  Params.Aspect = tva_none;
  // The clip runs at a fixed rate set by the shortest delay. Delays of 100, 40 and 60 ms give a
  // total of 200, 25 frames a second and a FrameCount of 5. As smallest starts at 1000, the rate
  // does not fall below one frame a second.
  Params.FrameRate = 1000.0 / smallest;
  Params.HasAlpha = true;
  Params.TotalDelay = int32_t(total);
  Params.Codec = u"GIF";
  Params.FrameCount = Reader->LoopCount != 0 ? int32_t(std::nearbyint(total / smallest)) : kEndlessFrameCount;
  Canvas = NewLayer();
  if (!Canvas) return nullptr;
  // The canvas is a copy, because forward playing later clears and redraws it; sharing the bitmap
  // would destroy the stored picture of frame 0.
  CopyPicture(Frames[0]->Bitmap.Get(), Canvas.Get());
  LastIndex = 0;
  return this;
}

bool TGifVideoSource::DecodeFrame(int32_t index) {
  // The index counts steps of the fixed frame rate, not entries of Frames, and is not checked
  // here. A frame that cannot be read shows up only when the picture is fetched.
  CurrentIndex = index;
  return true;
}

int32_t TGifVideoSource::FrameToShow() const {
  if (Frames.empty() || !(Params.FrameRate > 0)) return 0;
  // With delays of 100, 40 and 60 ms at 25 frames a second, index 3 is 120 ms and shows frame 1;
  // index 7 is 280 ms, becomes 80 after one loop and shows frame 0.
  double t = CurrentIndex / Params.FrameRate * 1000;
  const double total = Params.TotalDelay;
  // A LoopCount of 0 repeats for ever. With a count of 2 and a total of 200 ms, 280 ms still loops
  // (1.4 passes), while 400 ms has used up both passes and holds the end.
  if (total > 0 && (Reader->LoopCount == 0 || Reader->LoopCount > t / total)) {
    // Whole loops off: what remains lies in (0, total], as repeated subtraction leaves it.
    if (t > total) {
      const double loops = std::floor(t / total);
      t -= loops * total;
      if (t <= 0) t += total;
    }
  } else {
    t = total;  // the animation holds its end
  }
  return Time2Idx(t);
}

int32_t TGifVideoSource::Time2Idx(double time) const {
  double end = 0;
  for (size_t i = 0; i < Frames.size(); ++i) {
    end += FrameDelay(*Frames[i]);
    // The comparison is strict, so a time exactly on a boundary belongs to the next frame: after a
    // first delay of 100 ms, time 100 gives frame 1.
    if (end > time) return int32_t(i);
  }
  return Frames.empty() ? 0 : int32_t(Frames.size()) - 1;
}

bool TGifVideoSource::GetFrameYUV(TYUVImage* image) {
  if (!image) return false;
  TRef<TSysBitmap> plane = image->LockTexture(fc_alpha);
  if (!plane) return false;
  // Declared after plane, so it runs while plane still exists, and only after ApplyDisp has
  // finished drawing into it.
  const auto unlock = MakeScopeGuard([&] { image->UnlockTexture(fc_alpha, std::move(plane)); });
  return ApplyDisp(plane.Get(), FrameToShow());
}

bool TGifVideoSource::GetFrameRGB(TSysBitmap* bitmap) {
  return bitmap && ApplyDisp(bitmap, FrameToShow());
}

void TGifVideoSource::PlaceFrame(TSysBitmap* layer, TBitmap* frame, const TGifFrameData& entry) const {
  // Clearing first lets a layer be reused, and a frame of another type or format leaves it fully
  // transparent.
  ClearPicture(layer);
  auto* direct = dynamic_cast<TDirectBitmap*>(frame);
  if (!direct || direct->PixelFormat != PF_BGRA8) return;
  // Only the part inside the screen: a damaged rectangle never reaches past the layer.
  const TRect r = ClipToScreen(
      TRect{entry.Left, entry.Top, entry.Left + direct->Width, entry.Top + direct->Height}, Width, Height);
  // Left and Top are unsigned, so clipping can only trim the right and bottom edges; that is why
  // each source row is copied from its column 0. A frame 20 wide at Left 90 on a screen of 100
  // gives 10 pixels, and one starting beyond the screen gives none.
  const int32_t w = r.Right - r.Left;
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    std::memcpy(layer->ScanLines[size_t(y)] + size_t(r.Left) * 4,
                direct->Rows32[size_t(y - entry.Top)].data(), size_t(w) * 4);
}

void TGifVideoSource::Combine(TSysBitmap* layer, TSysBitmap* below, const TGifFrameData& entry) const {
  // Frame 0 has nothing below it. In both early exits the layer stays as PlaceFrame left it.
  if (entry.PrevDisposal < 0) return;
  if (entry.PrevDisposal == 3 && entry.RestoreBase < 0) return;
  TRect keep{0, 0, 0, 0};
  const TRect& p = entry.PrevRect;
  if (entry.PrevDisposal == 2 && p.Right > p.Left && p.Bottom > p.Top) keep = ClipToScreen(p, Width, Height);
  for (int32_t y = 0; y < Height; ++y) {
    auto* dst = reinterpret_cast<TFColorA*>(layer->ScanLines[size_t(y)]);
    const auto* src = reinterpret_cast<const TFColorA*>(below->ScanLines[size_t(y)]);
    const bool rowKept = y >= keep.Top && y < keep.Bottom;
    for (int32_t x = 0; x < Width; ++x) {
      // Pixels are either kept or taken over whole, without blending: any alpha other than 0
      // counts as drawn. Both bitmaps must have the size of the screen.
      if (dst[x].A != 0) continue;
      // Restore to background: inside the previous rectangle the layer stays transparent.
      if (rowKept && x >= keep.Left && x < keep.Right) continue;
      dst[x] = src[x];
    }
  }
}

TRef<TDirectBitmap> TGifVideoSource::ReadNextFrame() {
  TRef<TDirectBitmap> frame;
  try {
    // Reads from wherever the stream stands, so callers seek first and may then call this
    // repeatedly for consecutive frames. A reader exception becomes a null result.
    Reader->InternalReadNext(Stream.Get(), frame);
  } catch (const std::exception&) {
    frame = nullptr;
  }
  return frame;
}

TRef<TDirectBitmap> TGifVideoSource::GetFrameFromStream(int32_t index) {
  if (index <= 0 || index >= int32_t(Frames.size()) || !Stream) return nullptr;
  try {
    // Frame data starts where the previous frame ended. This moves the shared stream position, so
    // a sequential run has to seek again afterwards.
    Stream->SetPosition(Frames[size_t(index - 1)]->NextPos);
  } catch (const std::exception&) {
    return nullptr;
  }
  return ReadNextFrame();
}

TSysBitmap* TGifVideoSource::RunToKeyFrom(int32_t from, int32_t to) {
  const int32_t count = int32_t(Frames.size());
  if (from < 0 || to >= count || from > to) return nullptr;
  TGifFrameData& start = *Frames[size_t(from)];
  // Nothing is read when the wanted key is the start itself; without a start picture the answer is
  // null, which ApplyDisp treats as failure.
  if (from == to || !start.Bitmap) return start.Bitmap.Get();
  // Pictures below are only read, never written: they are shared, not copied.
  TRef<TSysBitmap> below = start.Bitmap;
  TRef<TSysBitmap> lastKey;
  try {
    Stream->SetPosition(start.NextPos);
  } catch (const std::exception&) {
    return nullptr;
  }
  for (int32_t i = from + 1; i <= to; ++i) {
    TGifFrameData& entry = *Frames[size_t(i)];
    TRef<TDirectBitmap> frame = ReadNextFrame();
    if (!frame) return nullptr;
    // A new layer for each frame, because below and the key entries may still refer to the earlier
    // ones; reusing one would overwrite a stored picture.
    TRef<TSysBitmap> layer = NewLayer();
    if (!layer) return nullptr;
    PlaceFrame(layer.Get(), frame.Get(), entry);
    Combine(layer.Get(), below.Get(), entry);
    // A frame whose own disposal is 3 does not become the picture below its successor.
    if (entry.Disposal() == 3) {
      if (lastKey) below = lastKey;
    } else {
      below = layer;
    }
    if (entry.IsKey) {
      if (entry.Bitmap) LogOut(u"Twice Extracting KeyFrame#" + IntToStr(i) + u" at " + FileName);
      entry.Bitmap = layer;
      lastKey = layer;
    }
  }
  // The pointer is borrowed: the frame entry owns the picture, so it is valid only while the entry
  // keeps it.
  return Frames[size_t(to)]->Bitmap.Get();
}

bool TGifVideoSource::ApplyDisp(TSysBitmap* bitmap, int32_t index) {
  if (!bitmap || index < 0 || index >= int32_t(Frames.size()) || !Canvas) return false;
  TGifFrameData& entry = *Frames[size_t(index)];
  const bool restorePrevious = entry.PrevDisposal == 3 && entry.RestoreBase >= 0;
  TRef<TSysBitmap> result;
  if (entry.IsKey && entry.Bitmap) {
    result = entry.Bitmap;
  } else if (index == LastIndex + 1 && !restorePrevious) {
    // Playing forward: one frame read, drawn over the canvas.
    TRef<TDirectBitmap> frame = GetFrameFromStream(index);
    // Nothing has been changed yet, so Canvas and LastIndex still match after a failed read.
    if (!frame) return false;
    if (!FLayer) FLayer = NewLayer();
    if (!FLayer) return false;
    PlaceFrame(FLayer.Get(), frame.Get(), entry);
    Combine(FLayer.Get(), Canvas.Get(), entry);
    CopyPicture(FLayer.Get(), bitmap);
    // The new picture becomes the canvas and the old canvas the spare layer, so steady playing
    // allocates no further bitmaps. LastIndex has to change along with the swap. A key frame
    // composed on this path gets no stored picture; RunToKeyFrom does that.
    std::swap(FLayer, Canvas);
    LastIndex = index;
    return true;
  } else {
    int32_t key = index;
    while (key > 0 && !Frames[size_t(key)]->IsKey) --key;
    // Example: for frame 37 the key is 30. If only 0 and 10 have pictures, base is 10, frames 11
    // to 30 are read to build keys 20 and 30, and frames 31 to 37 follow below.
    int32_t base = key;
    while (base > 0 && !(Frames[size_t(base)]->IsKey && Frames[size_t(base)]->Bitmap)) --base;
    TSysBitmap* keyPicture = RunToKeyFrom(base, key);
    if (!keyPicture) {
      ORV_ASSERT_FAIL("TGifVideoSource.ApplyDisp: the key frame cannot be built");
      return false;
    }
    if (key == index) {
      result = TRef<TSysBitmap>(keyPicture);
    } else if (restorePrevious) {
      TRef<TDirectBitmap> frame = GetFrameFromStream(index);
      if (!frame) return false;
      result = NewLayer();
      if (!result) return false;
      PlaceFrame(result.Get(), frame.Get(), entry);
      Combine(result.Get(), keyPicture, entry);
    } else {
      TRef<TSysBitmap> below = NewLayer();
      TRef<TSysBitmap> layer = NewLayer();
      if (!below || !layer) return false;
      // Copied, because below is swapped with layer and then cleared in the loop; working on the
      // key picture itself would spoil it for later jumps.
      CopyPicture(keyPicture, below.Get());
      const TGifFrameData& keyEntry = *Frames[size_t(key)];
      try {
        // Needed even right after RunToKeyFrom, which does not move the stream when the key
        // already had its picture.
        Stream->SetPosition(keyEntry.NextPos);
      } catch (const std::exception&) {
        return false;
      }
      for (int32_t j = key + 1; j <= index; ++j) {
        const TGifFrameData& e = *Frames[size_t(j)];
        TRef<TDirectBitmap> frame = ReadNextFrame();
        if (!frame) return false;
        PlaceFrame(layer.Get(), frame.Get(), e);
        if (e.PrevDisposal == 3 && e.RestoreBase >= 0) {
          // Restore to previous: the key frame's rectangle comes back from the key picture.
          const TRect r = ClipToScreen(TRect{keyEntry.Left, keyEntry.Top, keyEntry.Left + keyEntry.Width,
                                             keyEntry.Top + keyEntry.Height},
                                       Width, Height);
          for (int32_t y = r.Top; y < r.Bottom; ++y)
            std::memcpy(below->ScanLines[size_t(y)] + size_t(r.Left) * 4,
                        keyPicture->ScanLines[size_t(y)] + size_t(r.Left) * 4, size_t(r.Right - r.Left) * 4);
        }
        Combine(layer.Get(), below.Get(), e);
        // After the swap below holds the newest picture and layer the one to be overwritten, so
        // the result is taken from below.
        std::swap(layer, below);
      }
      result = below;
    }
  }
  // Reached only when composing succeeded; the failing exits leave both the target and the canvas
  // untouched. Updating Canvas and LastIndex together lets a request for the next index continue
  // by the forward path.
  CopyPicture(result.Get(), bitmap);
  CopyPicture(result.Get(), Canvas.Get());
  LastIndex = index;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Opener chain and queries

bool IsGifSource(const std::u16string& fileName) {
  if (HasGifExt(fileName)) return true;
  // With no earlier check installed, other names are accepted too.
  return GifSourceNextCheck ? GifSourceNextCheck(fileName) : true;
}

TRef<TFrameSource> OpenGifSource(TStream* stream, bool ownsStream, const std::u16string& fileName,
                                 const qxVideoSource::TVideoExtParams& extParams) {
  if (!stream) return nullptr;
  if (!HasGifExt(fileName))
    return PassToNextOpener(GifSourceNextOpen, stream, ownsStream, fileName, extParams);
  // A GIF's answer is final: one that is not animated or cannot be read goes to no other source.
  TRef<TGifVideoSource> source = New<TGifVideoSource>(stream, ownsStream, fileName);
  if (source->CheckOk && source->Init()) return source;
  return nullptr;
}

bool IsAnimatedGifEx(const std::u16string& fileName, int64_t& size) {
  if (!HasGifExt(fileName)) return false;
  TRef<TStream> stream = ReadFile(fileName);
  if (!stream) return false;
  // Set before the content is checked, so the size is known even for a file that turns out not to
  // be a GIF. The two exits above leave the caller's value alone.
  size = stream->GetSize();
  TRef<TFPReaderGif> reader = New<TFPReaderGif>();
  if (!reader->InternalCheck(stream.Get())) return false;
  TRef<TDirectBitmap> first;
  try {
    reader->InternalRead(stream.Get(), first);
  } catch (const std::exception&) {
    // What was read before the failure still tells whether there is a second image.
  }
  return reader->Animated;
}

bool IsAnimatedGif(const std::u16string& fileName) {
  int64_t size = 0;
  return IsAnimatedGifEx(fileName, size);
}

}  // namespace orv
