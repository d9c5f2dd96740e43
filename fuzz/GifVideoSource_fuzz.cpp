// Opens arbitrary bytes as an animated GIF clip and composes a few of its frames, forward, backward
// and across key frames. An opened clip must have at least two frames, a positive frame rate and a
// screen within the pixel budget; every composed picture must fill the screen-sized bitmap without
// writing past it. A crash, a hang, a leak or undefined behaviour is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "imaging/PixelBudget.h"
#include "imaging/qxPixelFormat.h"
#include "media/GifVideoSource.h"

extern "C" void FuzzTargetSetUp() {
  // Small screens: every composed layer stays cheap. A frame that cannot be read reports its key
  // frame by design: quiet, unless ORV_FUZZ_REAL_LIMITS=1 asks for the player's budget with every
  // assertion a finding.
  orv::fuzz::UseLimits(1 << 16, true);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv;
  using orv::fuzz::Check;
  if (size > 1 << 18) return 0;
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteBuffer(std::span<const uint8_t>(data, size));
  stream->SetPosition(0);
  TRef<TGifVideoSource> source = New<TGifVideoSource>(stream.Get(), false, u"f.gif");
  if (!source->CheckOk || !source->Init()) return 0;
  Check(source->Frames.size() >= 2);
  Check(source->Params.FrameRate >= 1 && source->Params.FrameRate <= 100);
  Check(WithinPixelBudget(source->Width, source->Height));
  const int32_t count = int32_t(source->Frames.size());
  // The bitmap is one pixel larger than the screen each way: its last row and column must stay. A
  // screen just within the budget may leave no room for that margin.
  if (!WithinPixelBudget(source->Width + 1, source->Height + 1)) return 0;
  TRef<TSysBitmap> picture = AllocSysBitmap(source->Width + 1, source->Height + 1, PF_BGRA8);
  const TFColorA mark{1, 2, 3, 4};
  picture->FillRect(TRect{0, 0, picture->Width, picture->Height}, mark);
  for (int32_t index : {1, 2, 0, count - 1, count / 2, 11, 12, 25, 3, 21, 9, count + 5}) {
    source->DecodeFrame(std::clamp(index, 0, 40));
    Check(source->FrameToShow() >= 0 && source->FrameToShow() < count);
    source->GetFrameRGB(picture.Get());
  }
  for (int32_t x = 0; x <= source->Width; ++x) Check(picture->Pixels32[source->Height][x] == mark);
  for (int32_t y = 0; y <= source->Height; ++y) Check(picture->Pixels32[y][source->Width] == mark);
  return 0;
}
