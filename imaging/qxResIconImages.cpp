/*
 * Finds an icon group, picks the entry nearest to a wanted size and decodes its stream as PNG or
 * as an icon bitmap, answering nil where a step yields nothing.
 */
#include "imaging/qxResIconImages.h"

#include "imaging/qxBitmapLoader.h"

namespace orv {

TRef<TImage> GetImage(TResIconGroup* group, int32_t index) {
  if (!group) return nullptr;
  try {
    TRef<TStream> stream = group->GetImageStream(index);
    if (!stream) return nullptr;
    if (HasPngSignature(stream.Get())) return LoadImage(stream.Get(), u".png");
    TRef<TDirectBitmap> bmp = LoadIcoBitmap(stream.Get());
    // AllocImageFromBitmap is a hook that may be nil, so it is tested before the call.
    if (!bmp || !AllocImageFromBitmap) return nullptr;
    return AllocImageFromBitmap(TRef<TBitmap>(std::move(bmp)), u"");
  } catch (const Exception&) {
    // Damaged icon data (a colour table cut short) is a missing image, like any other failure.
    return nullptr;
  }
}

TRef<TImage> GetNearestImage(TResIconGroup* group, int32_t wantWidth, int32_t wantHeight) {
  // An empty group is turned away first, so GetNearestIndex has an entry to choose from.
  if (!group || group->Count() == 0) return nullptr;
  return GetImage(group, group->GetNearestIndex(wantWidth, wantHeight));
}

TRef<TImage> OpenIcon(std::u16string_view iconID, int32_t width, int32_t height) {
  TRef<TResIconGroup> group = OpenIconGroup(iconID);
  if (!group) return nullptr;
  return GetNearestImage(group.Get(), width, height);
}

}  // namespace orv
