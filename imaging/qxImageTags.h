#pragma once
// Tags that ride on a bitmap store. TTilesTag marks a store whose picture is a grid of animation
// frames (a frame atlas): the image objects play it cell by cell from these values.

#include <cstdint>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "imaging/qxImage.h"

namespace orv {

class TTilesTag : public TRefObject {
 public:
  // A tag with every field zero. With a store the tag joins the store's tags, which keep it from then
  // on; the result is the creator's own reference either way.
  static TRef<TTilesTag> Create(TBitmapStore* store);

  int32_t Count = 0;
  int32_t Columns = 0;
  int32_t Rows = 0;
  int32_t TileWidth = 0;
  int32_t TileHeight = 0;
  int32_t Duration = 0;       // all frames together, in milliseconds
  int32_t FrameDuration = 0;  // Duration div Count
  TByteString Delays;         // one decimal delay per frame in milliseconds, joined by ","
  int32_t RepCount = 0;       // 0: endless
};

// The image's tiles tag; nil for a nil image or one whose store carries none.
TTilesTag* FindTilesTag(TImage* image);

}  // namespace orv
