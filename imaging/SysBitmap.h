#pragma once
// Row-pointer bitmaps: TSysBitmap addresses row y of memory some other object owns through its row
// table, so pixel routines work alike on direct bitmaps, DIBs and sub-rectangles. The views here
// keep that owner alive: TRefBitmap holds any owner, TCropBitmap a sub-rectangle of another system
// bitmap, TSysDirectWrapper the rows of a TDirectBitmap. The unit also joins the AllocBitmap chain,
// so a request that names no class yields a wrapper over a new direct bitmap.

#include <cstdint>
#include <vector>

#include "foundation/SysObj.h"
#include "imaging/qxBitmap.h"

namespace orv {

// Row addresses, row y at index y.
using TScanLines = std::vector<uint8_t*>;

// A typed view of a row table; nil when the pixel size does not match.
template <class T>
class TPixelRows {
 public:
  TPixelRows() = default;
  explicit TPixelRows(uint8_t* const* rows) : FRows(rows) {}
  T* operator[](int32_t y) const { return reinterpret_cast<T*>(FRows[y]); }
  explicit operator bool() const { return FRows != nullptr; }

 private:
  uint8_t* const* FRows = nullptr;
};

using PPixels8 = TPixelRows<uint8_t>;
using PPixels16 = TPixelRows<uint16_t>;
using PPixels24 = TPixelRows<TFColor>;
using PPixels32 = TPixelRows<TFColorA>;
using PPixels64 = TPixelRows<TFColor16>;

// Premultiply modes of AssignPixels.
constexpr int32_t PremultiplyNone = 0;
constexpr int32_t PremultiplyExact = 255;
constexpr int32_t PremultiplyFast = 256;

class TSysBitmap : public TBitmap {
 public:
  static TBitmapClass StaticClass();
  TBitmapClass ClassType() const override { return StaticClass(); }

  TSysBitmap(TSize size, TPixelFormat* format, TScanLines scanLines, int32_t rowPitch);

  void SetParams(TSize size, TPixelFormat* format, TScanLines scanLines, int32_t rowPitch);
  void InitPPixels();
  PPixels64 GetPPixels64() const;
  int32_t PixelSize() const;

  int32_t GetPixels(std::span<uint8_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;
  void GetPixels8(std::span<uint8_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;
  void GetPixels16(std::span<uint16_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;
  void GetPixels24(std::span<TFColor> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;
  void GetPixels32(std::span<TFColorA> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;
  void GetPixels64(std::span<TFColor16> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;
  // Fills Rect from Source at Pt, converting formats and premultiplying by APremultiply (0, 255 or
  // 256); reports progress per row and stops when the callback answers false.
  virtual void AssignPixels(const TRect& rect, TBitmap* source, const TPoint& pt, int32_t premultiply);
  void AssignPixelsSys(TSysBitmap* source, int32_t x1, int32_t y1, int32_t w, int32_t h, int32_t x2,
                       int32_t y2, int32_t premultiply);
  void Assign(TBitmap* source);
  // False, and nothing written, when Rect misses the bitmap; else the final progress answer.
  bool FillRect(const TRect& rect, const TFColorA& color);

  TScanLines ScanLines;
  PPixels8 Pixels8;
  PPixels16 Pixels16;
  PPixels24 Pixels24;
  PPixels32 Pixels32;
  // Bytes from one row to the next when the rows lie in one block, else 0.
  int32_t RowPitch = 0;

 protected:
  TSysBitmap() = default;

 private:
  // The row copy of both AssignPixels forms, after clipping; GetRow fills the source row of step R.
  template <class TGetRow>
  void CopyRows(TPixelFormat* srcFormat, int32_t x1, int32_t y1, int32_t w, int32_t h, int32_t premultiply,
                TGetRow getRow);
  bool CheckPixels(const char* op, int32_t bytes, int32_t x, int32_t y);
};

// A system bitmap that holds the owner of its pixel memory.
class TRefBitmap : public TSysBitmap {
 public:
  static TBitmapClass StaticClass();
  TBitmapClass ClassType() const override { return StaticClass(); }

  TRefBitmap(TSize size, TPixelFormat* format, TScanLines scanLines, int32_t rowPitch,
             TRef<TRefObject> refObject);
  void Dispose() override;

  TRef<TRefObject> RefObject;

 protected:
  TRefBitmap() = default;
};

// A view on a sub-rectangle of another system bitmap, which it holds.
class TCropBitmap : public TRefBitmap {
 public:
  static TBitmapClass StaticClass();
  TBitmapClass ClassType() const override { return StaticClass(); }

  TCropBitmap(const TRect& rect, TRef<TSysBitmap> source);
};

// A view on the rows of a TDirectBitmap, which it holds; writes through either are seen by both.
class TSysDirectWrapper : public TSysBitmap {
 public:
  static TBitmapClass StaticClass();
  TBitmapClass ClassType() const override { return StaticClass(); }

  explicit TSysDirectWrapper(TRef<TDirectBitmap> bitmap);
  void Dispose() override;

  TRef<TDirectBitmap> Bitmap;
};

TRef<TSysDirectWrapper> AllocDirectSysBitmap(int32_t w, int32_t h, TPixelFormat* format);
TRef<TSysDirectWrapper> AllocDirectSysBitmapSize(TSize size, TPixelFormat* format);
// A system bitmap through the allocation chain.
TRef<TSysBitmap> AllocSysBitmap(int32_t w, int32_t h, TPixelFormat* format);
TRef<TSysBitmap> AllocSysBitmap(TSize size, TPixelFormat* format);
// The hook of this unit: a wrapper over a new direct bitmap for no class or a class the wrapper
// inherits from; every other request goes to the hook installed before.
TRef<TBitmap> AllocSysBitmapHook(int32_t w, int32_t h, TPixelFormat* format, TBitmapClass cls, TBitmap* src,
                                 const TOnBitmapProgress& onProgress);

}  // namespace orv
