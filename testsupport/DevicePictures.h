#pragma once
// Pictures read back from the 3D device layer, for the tests of the folders that draw through it
// (their programs link render3d/ and its back end). Compare whole frames with GoldenPicture.h.

#include <cstdint>

#include <gtest/gtest.h>

#include "imaging/SysBitmap.h"
#include "render3d/Dev3DCore.h"
#include "testsupport/GoldenPicture.h"

namespace orv::test {

// The pixels of a device surface (a render target, a back buffer) as a 32-bit BGRA bitmap; a failed
// read-back fails the test and answers nil.
inline TRef<TSysBitmap> ReadBack(T3DSurface* surface) {
  if (!surface) {
    ADD_FAILURE() << "no surface to read back";
    return nullptr;
  }
  const TSize size = surface->GetSize();
  TRef<TSysBitmap> bitmap = AllocSysBitmap(size.cx, size.cy, PF_BGRA8);
  if (!surface->GetData(bitmap.Get())) {
    ADD_FAILURE() << "read-back of a " << size.cx << " x " << size.cy << " surface failed";
    return nullptr;
  }
  return bitmap;
}

// The pixel (blue, green, red, alpha) at (x, y) of a device surface; 0 when the read-back failed.
inline TFColorA SurfacePixel(T3DSurface* surface, int32_t x, int32_t y) {
  TRef<TSysBitmap> bitmap = ReadBack(surface);
  return bitmap ? PixelAt(bitmap.Get(), x, y) : TFColorA{};
}

}  // namespace orv::test
