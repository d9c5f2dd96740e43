#include "imaging/SysGifLoader.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "foundation/qxUnits.h"
#include "imaging/PixelBudget.h"
#include "imaging/SysBitmap.h"
#include "imaging/SysImage.h"
#include "imaging/qxImageTags.h"

namespace orv {

namespace {

// Where the frame stands on the logical screen, clipped to it: left and top are never negative, so
// only the right and bottom edges can lie outside.
struct TCellClip {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool Empty() const { return Right <= Left || Bottom <= Top; }
};

TCellClip ClipToCell(const TGifImageDescriptor& d, int32_t w, int32_t h, int32_t screenW, int32_t screenH) {
  TCellClip c;
  c.Left = std::min<int32_t>(d.Left, screenW);
  c.Top = std::min<int32_t>(d.Top, screenH);
  c.Right = std::min<int32_t>(d.Left + std::min<int32_t>(w, d.Width), screenW);
  c.Bottom = std::min<int32_t>(d.Top + std::min<int32_t>(h, d.Height), screenH);
  return c;
}

// Only the part of a frame inside the logical screen reaches the atlas; keeping just that part bounds
// what the collected frames hold to the atlas size.
TRef<TDirectBitmap> CropToScreen(TRef<TDirectBitmap> frame, const TGifImageDescriptor& d, int32_t screenW,
                                 int32_t screenH) {
  if (!frame) return nullptr;
  const TCellClip c = ClipToCell(d, frame->Width, frame->Height, screenW, screenH);
  if (c.Empty()) return nullptr;
  const int32_t w = c.Right - c.Left;
  const int32_t h = c.Bottom - c.Top;
  if (w == frame->Width && h == frame->Height) return frame;
  TRef<TDirectBitmap> part = New<TDirectBitmap>(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y) {
    std::copy_n(frame->Rows32[size_t(y)].begin(), w, part->Rows32[size_t(y)].begin());
  }
  return part;
}

// Every pixel of cell I in columns [X0, X1) of row Y whose alpha is 0 takes the pixel of cell K.
void FillRow(TFColorALine& row, int32_t cellW, int32_t i, int32_t k, int32_t x0, int32_t x1) {
  TFColorA* dst = row.data() + size_t(i) * size_t(cellW);
  const TFColorA* src = row.data() + size_t(k) * size_t(cellW);
  for (int32_t x = std::max(x0, 0); x < std::min(x1, cellW); ++x) {
    if (dst[x].A == 0) dst[x] = src[x];
  }
}

TRef<TDirectBitmap> ComposeAtlas(std::vector<TRef<TImgStore>>& frames, int32_t screenW, int32_t screenH) {
  const int32_t n = int32_t(frames.size());
  TRef<TDirectBitmap> atlas = New<TDirectBitmap>(screenW * n, screenH, PF_BGRA8);
  int32_t dLeft = 0, dTop = 0, dRight = 0, dBottom = 0;  // the dispose rectangle D, in cell coordinates
  int32_t prevDisposal = -1;
  int32_t lastKept = -1;
  int32_t restoreFrame = -1;
  for (int32_t i = 0; i < n; ++i) {
    TImgStore* f = frames[size_t(i)].Get();
    const TGifImageDescriptor& d = f->Descriptor;
    const int32_t cellX = screenW * i;
    if (TDirectBitmap* bmp = f->Bitmap.Get()) {
      const TCellClip c = ClipToCell(d, bmp->Width, bmp->Height, screenW, screenH);
      for (int32_t y = c.Top; y < c.Bottom; ++y) {
        std::copy_n(bmp->Rows32[size_t(y - c.Top)].begin(), c.Right - c.Left,
                    atlas->Rows32[size_t(y)].begin() + cellX + c.Left);
      }
    }
    const bool dEmpty = dRight <= dLeft || dBottom <= dTop;
    for (int32_t y = 0; y < screenH; ++y) {
      TFColorALine& row = atlas->Rows32[size_t(y)];
      switch (prevDisposal) {
        case 0:
        case 1:
          if (i > 0) FillRow(row, screenW, i, i - 1, 0, screenW);
          break;
        case 2:
          if (i == 0) break;
          if (dEmpty || y < dTop || y >= dBottom) {
            FillRow(row, screenW, i, i - 1, 0, screenW);
          } else {
            FillRow(row, screenW, i, i - 1, 0, dLeft);
            FillRow(row, screenW, i, i - 1, dRight, screenW);
          }
          break;
        case 3:
          if (restoreFrame >= 0) FillRow(row, screenW, i, restoreFrame, 0, screenW);
          break;
        default:
          break;
      }
    }
    dLeft = d.Left;
    dTop = d.Top;
    dRight = d.Left + d.Width;
    dBottom = d.Top + d.Height;
    prevDisposal = f->GraphicsCtrlExt.Packedbit >> 2;
    if (prevDisposal == 1) lastKept = i;
    if (prevDisposal == 3) restoreFrame = lastKept;
    f->Bitmap = nullptr;
  }
  frames.clear();
  return atlas;
}

TRef<TBitmapStore> MakeWrapperStore(TRef<TDirectBitmap> bitmap, const std::u16string& fileName,
                                    const TLoadFilter& filter) {
  TRef<TSysBitmap> sys = New<TSysDirectWrapper>(std::move(bitmap));
  return New<TWrapperBitmapStore>(fileName, std::move(sys), filter);
}

void StartSysGifLoader() {
  RegisterImageLoader(LoadGifImage, {u".gif"});
  RegisterImageLoader(LoadGifFirstFrame, {u".gif_first_frame"});
  RegisterImageLoader(LoadGifFramesAtlas, {u".gif|framesatlas"});
}

TUnitRegistration SysGifLoaderUnit(uo_SysGifLoader, "SysGifLoader", StartSysGifLoader, nullptr);

}  // namespace

int32_t GifFrameDelay(const TFPReaderGif* reader) {
  const int32_t delay = reader->GraphicsCtrlExt.DelayTime;
  return delay == 0 ? 50 : delay * 10;
}

TRef<TBitmapStore> BuildGifFrames(const TRef<TStream>& src, const std::u16string& fileName, bool,
                                  const TLoadFilter& filter, bool asAtlas) {
  TStream* stream = src.Get();
  if (!stream) return nullptr;
  TRef<TFPReaderGif> reader = New<TFPReaderGif>();
  if (!reader->InternalCheck(stream)) return nullptr;
  const int64_t startPos = stream->GetPosition();
  TRef<TDirectBitmap> first;
  try {
    reader->InternalRead(stream, first);
  } catch (...) {
    // The frame is whatever the reader made before the data failed.
  }
  // Whether any frame taken holds something of its data: a GIF of which none does (its frames
  // refused for their size, or data that ended before a pixel came) is no picture, and its user
  // shows the error picture rather than an empty one.
  bool pictured = first && reader->DecodedCount > 0;
  const int32_t screenW = reader->Header.ScreenWidth;
  const int32_t screenH = reader->Header.ScreenHeight;
  TRef<TDirectBitmap> result;
  int32_t count = 0;
  int64_t duration = 0;
  std::string delays;
  // A screen that is empty, or whose one cell is already more than an atlas may hold (or than the
  // pixel budget), has no atlas: the first frame stands in.
  const int64_t atlasLimit = std::min<int64_t>(GifAtlasMaxPixels, MaxImagePixels);
  const bool atlasFits = screenW > 0 && screenH > 0 && WithinPixelBudget(screenW, screenH) &&
                         int64_t(screenW) * screenH <= atlasLimit;
  if (asAtlas && reader->Animated && first && atlasFits) {
    std::vector<TRef<TImgStore>> frames;
    TRef<TDirectBitmap> frame = first;
    first = nullptr;
    const int64_t screenPixels = int64_t(screenW) * screenH;
    while (frame) {
      const int32_t delay = GifFrameDelay(reader.Get());
      duration += delay;
      if (!delays.empty()) delays += ",";
      delays += std::to_string(delay);
      TRef<TImgStore> item = New<TImgStore>();
      item->Descriptor = reader->Descriptor;
      item->GraphicsCtrlExt = reader->GraphicsCtrlExt;
      item->Bitmap = CropToScreen(std::move(frame), reader->Descriptor, screenW, screenH);
      frames.push_back(std::move(item));
      if (screenPixels * int64_t(frames.size() + 1) > atlasLimit) break;
      frame = nullptr;
      try {
        reader->InternalReadNext(stream, frame);
      } catch (...) {
        // Damaged data ends the frames: the clip has those read before it.
        frame = nullptr;
      }
      if (frame && reader->DecodedCount > 0) pictured = true;
    }
    count = int32_t(frames.size());
    result = ComposeAtlas(frames, screenW, screenH);
  } else {
    result = std::move(first);
    asAtlas = false;
  }
  if (!result || !pictured) {
    stream->SetPosition(startPos);
    return nullptr;
  }
  TRef<TBitmapStore> store = MakeWrapperStore(std::move(result), fileName, filter);
  if (asAtlas) {
    TRef<TTilesTag> tag = TTilesTag::Create(store.Get());
    tag->Count = count;
    tag->Columns = count;
    tag->Rows = 1;
    tag->TileWidth = screenW;
    tag->TileHeight = screenH;
    tag->Duration = int32_t(std::min<int64_t>(duration, std::numeric_limits<int32_t>::max()));
    tag->FrameDuration = tag->Duration / count;
    tag->Delays = TByteString(delays);
    tag->RepCount = reader->LoopCount;
  }
  return store;
}

TRef<TBitmapStore> LoadGifImage(const TRef<TStream>& src, const std::u16string& fileName, bool takeOwnership,
                                const TLoadFilter& filter) {
  return BuildGifFrames(src, fileName, takeOwnership, filter, false);
}

TRef<TBitmapStore> LoadGifFirstFrame(const TRef<TStream>& src, const std::u16string& fileName,
                                     bool takeOwnership, const TLoadFilter& filter) {
  return BuildGifFrames(src, fileName, takeOwnership, filter, false);
}

TRef<TBitmapStore> LoadGifFramesAtlas(const TRef<TStream>& src, const std::u16string& fileName,
                                      bool takeOwnership, const TLoadFilter& filter) {
  return BuildGifFrames(src, fileName, takeOwnership, filter, true);
}

}  // namespace orv
