#include "media/ff/SysFFMpegImageLoader.h"

#include "foundation/qxByteStringLists.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "imaging/PixelBudget.h"
#include "imaging/SysImage.h"
#include "imaging/qxPixelFormat.h"
#include "media/MediaPorting.h"
#include "media/ff/FFMpegDll2.h"
#include "media/ff/FFMpegUtils2.h"

namespace orv {

namespace {

void StartSysFFMpegImageLoader() {
  const TCommaList list = StringToCommaList(u"tif tiff webp", ' ');
  std::vector<std::u16string> extensions;
  for (int32_t i = 0; i < list.GetCount(); ++i)
    if (std::u16string ext = list.GetItem(i); !ext.empty()) extensions.push_back(std::move(ext));
  RegisterFFMpegImageLoader(extensions);
  REGISTERIMAGEDECODER = RegisterFFMpegImageLoader;
}

void EndSysFFMpegImageLoader() {
  REGISTERIMAGEDECODER = nullptr;
}

TUnitRegistration SysFFMpegImageLoaderUnit(uo_SysFFMpegImageLoader, "SysFFMpegImageLoader",
                                           StartSysFFMpegImageLoader, EndSysFFMpegImageLoader);

// The sizes a container declares for its picture stream, checked before the decoder allocates.
bool DeclaredSizeWithinBudget(const TFFMpegVideo& video) {
  const AVFormatContext* fc = video.Stream->FormatContext;
  const int32_t index = video.FirstVideoStream;
  if (!fc || index < 0 || unsigned(index) >= fc->nb_streams) return true;  // the decode will fail
  const AVCodecParameters* p = fc->streams[index]->codecpar;
  return !p || WithinPixelBudget(p->width, p->height);
}

TRef<TSysBitmap> DecodeFirstPicture(TStream* stream, const std::u16string& fileName) {
  TRef<TFFMpegVideo> video = New<TFFMpegVideo>();
  video->HWRequested = false;
  auto close = MakeScopeGuard([&video] { video->CloseFile(); });
  // The extension alone is the format hint: the data comes from the stream, never from a path.
  if (!video->Open(stream, ExtractFileExt(fileName))) return nullptr;
  if (!DeclaredSizeWithinBudget(*video)) return nullptr;
  if (!video->DecodeFrame(0) || !video->FrameInfo.Valid) return nullptr;
  const int32_t w = video->FrameInfo.Width, h = video->FrameInfo.Height;
  if (w < 1 || h < 1 || !WithinPixelBudget(w, h)) return nullptr;
  TPixelFormat* format = IsAlphaPixelFormat(video->FrameInfo.PixelFormat) ? PF_BGRA8 : PF_BGR8;
  TRef<TSysBitmap> bitmap = AllocSysBitmap(w, h, format);
  if (!bitmap || !video->GetBitmap(bitmap.Get())) return nullptr;
  return bitmap;
}

}  // namespace

void RegisterFFMpegImageLoader(const std::vector<std::u16string>& extensions) {
  RegisterImageLoader(LoadFFMpegImage, extensions);
}

TRef<TBitmapStore> LoadFFMpegImage(const TRef<TStream>& src, const std::u16string& fileName,
                                   bool /*takeOwnership*/, const TLoadFilter& filter) {
  if (!src || !FFmpegInit({})) return nullptr;
  const int64_t position = src->GetPosition();
  TRef<TSysBitmap> bitmap;
  try {
    bitmap = DecodeFirstPicture(src.Get(), fileName);
  } catch (...) {
    // A decoder failure only means another loader (or none) reads the file.
    bitmap = nullptr;
  }
  if (!bitmap) {
    src->SetPosition(position);
    return nullptr;
  }
  // The caller's reference decides the stream's life; the store keeps none.
  return New<TWrapperBitmapStore>(fileName, std::move(bitmap), filter);
}

}  // namespace orv
