/*
 * Fetches an image's 32-bit bitmap, has the drop shadow draw a one-byte-per-pixel mask from it,
 * and paints that mask in one colour into a new BGRA picture. Size is passed on at each call,
 * while the spread curve is held by the drop shadow itself. The picture takes its dimensions from
 * the mask, not from the source.
 */
#include "generators/vuRezaruDozuvedu2.h"

#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"

namespace orv {

TShadowProducer::TShadowProducer(TProgressCallBack progress)
    : DropShadow(New<TDropShadow>(progress)), Progress(progress) {}

void TShadowProducer::Dispose() {
  DropShadow.Reset();
  TRefObject::Dispose();
}

TRef<TImage> TShadowProducer::GenerateShadow(TImage* image) {
  TBitmap* picture =
      image && image->Store ? image->Store->GetBitmap(0, PF_BGRA8, TSysBitmap::StaticClass()) : nullptr;
  auto* source = dynamic_cast<TSysBitmap*>(picture);
  if (!source || source->PixelSize() != 4) {
    ORV_ASSERT_FAIL("TShadowProducer.GenerateShadow - Bitmap not Assigned");
    return nullptr;
  }
  DropShadow->SetSize(Size);
  DropShadow->Draw(source);
  TSysBitmap* mask = DropShadow->Mask.Get();
  if (!mask || mask->PixelSize() != 1) {
    ORV_ASSERT_FAIL("TShadowProducer.GenerateShadow - Invalid Mask");
    return nullptr;
  }
  TRef<TSysBitmap> result = AllocSysBitmap(mask->Width, mask->Height, PF_BGRA8);
  if (!result) return nullptr;
  // Rows that a cancel leaves unpainted keep this fill, so it has to come before the loop.
  result->FillRect(TRect{0, 0, result->Width, result->Height}, CLA_TRANSPARENT);
  const TFColorA clear{Color.B, Color.G, Color.R, 0};
  for (int32_t y = 0; y < mask->Height; ++y) {
    const uint8_t* m = mask->ScanLines[size_t(y)];
    TFColorA* row = result->Pixels32[y];
    for (int32_t x = 0; x < mask->Width; ++x) {
      if (m[x] == 0) {
        row[x] = clear;
      } else if (m[x] == 255) {
        row[x] = Color;
      } else {
        row[x] = clear;
        // The division truncates: Color.A 128 with mask value 100 gives 12800 / 255 = 50.
        row[x].A = uint8_t(Color.A * m[x] / 255);
      }
    }
    if (Progress) {
      bool cancel = false;
      Progress(this, cancel);
      if (cancel) break;
    }
  }
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(result)), image->Params.FileName);
}

}  // namespace orv
