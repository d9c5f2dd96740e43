// Feeds arbitrary bytes through the FFmpeg glue: the demuxer over a program stream, a few decodes,
// seeks and frame-number decodes, and the picture into a bitmap. Whatever FFmpeg answers, the glue
// must not crash, hang, leak or read past a picture. Pictures beyond a small pixel budget are
// refused by the decoder itself. Without FFmpeg installed every input is rejected at once.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "imaging/PixelBudget.h"
#include "imaging/qxPixelFormat.h"
#include "media/ff/FFMpegDll2.h"

extern "C" void FuzzTargetSetUp() {
  // Small pictures with quiet assertions, or with ORV_FUZZ_REAL_LIMITS=1 the player's budget with
  // every assertion a finding.
  orv::fuzz::UseLimits(1 << 16, true);
  orv::USEHARDWAREDECODER = false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  using orv::fuzz::Check;
  if (size > 1 << 18 || !FFmpegInit({})) return 0;
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteBuffer(std::span<const uint8_t>(data, size));
  stream->SetPosition(0);
  TRef<TFFMpegVideo> video = New<TFFMpegVideo>();
  if (!video->Open(stream.Get(), u"input")) {
    Check(!video->Stream->ErrorText.empty() || !video->Stream->CheckHandle());
    return 0;
  }
  for (int32_t i = 0; i < 4; ++i)
    if (!video->DecodeFrame(0)) break;
  video->Seek(0, {});
  video->DecodeFrameEx(3);
  video->DecodeFrameEx(video->FrameCount + 2);
  if (video->FrameInfo.Valid && WithinPixelBudget(video->FrameInfo.Width, video->FrameInfo.Height) &&
      video->FrameInfo.Width > 0 && video->FrameInfo.Height > 0) {
    TRef<TSysBitmap> picture = AllocSysBitmap(video->FrameInfo.Width, video->FrameInfo.Height, PF_BGRA8);
    video->GetBitmap(picture.Get());
  }
  return 0;
}
