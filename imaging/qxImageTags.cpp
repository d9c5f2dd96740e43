/*
 * Creates frame-atlas tags, joins them to a bitmap store when one is given, and finds them again
 * through an image.
 */
#include "imaging/qxImageTags.h"

namespace orv {

TRef<TTilesTag> TTilesTag::Create(TBitmapStore* store) {
  TRef<TTilesTag> tag = New<TTilesTag>();
  if (store) store->AddTag(TRef<TRefObject>(tag.Get()));
  return tag;
}

TTilesTag* FindTilesTag(TImage* image) {
  if (!image) return nullptr;
  return TBitmapStore::FindTag<TTilesTag>(image->Store.Get());
}

}  // namespace orv
