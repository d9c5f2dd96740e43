#pragma once
// The abstract raster of the program and its simplest concrete form. TBitmap is a size, a shared
// pixel format and a progress callback with the operations that copy pixels out of it; TDirectBitmap
// keeps its rows as typed arrays so that a 32-bit pixel is a TFColorA and a 24-bit pixel a TFColor.
// Every part of the program asks for bitmaps through the AllocBitmap hook, which later units extend
// with their own classes, each handing on what it does not serve.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/ziZevod.h"
#include "imaging/qxPixelFormat.h"

namespace orv {

// Progress of a running operation, 0 to 1; answering false asks it to stop.
using TOnBitmapProgress = std::function<bool(float progress)>;

// A bitmap class as a value: its name and its ancestor. Nil means any class.
struct TBitmapClassInfo {
  const char* Name;
  const TBitmapClassInfo* Parent;
};
using TBitmapClass = const TBitmapClassInfo*;

// True when Cls is Ancestor or one of its descendants; false for a nil argument.
bool InheritsFrom(TBitmapClass cls, TBitmapClass ancestor);

template <class T>
TBitmapClass ClassOf() {
  return T::StaticClass();
}

class TBitmap : public TRefObject {
 public:
  static TBitmapClass StaticClass();
  virtual TBitmapClass ClassType() const { return StaticClass(); }

  // The callback's answer when it is set, else true.
  bool DoProgress(float progress);

  // A new bitmap of the same size, format and class with the same pixels.
  virtual TRef<TBitmap> Duplicate();
  // Copies the pixels of row Y from column X in the format's own byte layout into Buf from byte
  // Offset; the number of bytes copied.
  virtual int32_t GetPixels(std::span<uint8_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) = 0;
  // Copy Count pixels of row Y from column X into Buf from element Offset, without conversion; the
  // format must have 1, 2, 3, 4 or 8 bytes per pixel respectively.
  virtual void GetPixels8(std::span<uint8_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) = 0;
  virtual void GetPixels16(std::span<uint16_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) = 0;
  virtual void GetPixels24(std::span<TFColor> buf, int32_t offset, int32_t x, int32_t y, int32_t count) = 0;
  virtual void GetPixels32(std::span<TFColorA> buf, int32_t offset, int32_t x, int32_t y, int32_t count) = 0;
  virtual void GetPixels64(std::span<TFColor16> buf, int32_t offset, int32_t x, int32_t y, int32_t count) = 0;
  // The start of a GetPixels call: (X, Y) inside the bitmap and Offset not negative, else the
  // assertion GetPixels reports and false.
  bool GetPixelsArgsValid(int32_t offset, int32_t x, int32_t y) const;

  int32_t Width = 0;
  int32_t Height = 0;
  // Shared, not owned.
  TPixelFormat* PixelFormat = nullptr;
  TOnBitmapProgress OnProgress;
};

using TFColorLine = std::vector<TFColor>;
using TFColorALine = std::vector<TFColorA>;

// Rows as growable arrays; only the array kind of the format's pixel size is used.
class TDirectBitmap : public TBitmap {
 public:
  static TBitmapClass StaticClass();
  TBitmapClass ClassType() const override { return StaticClass(); }

  // W < 1, H < 1 and a nil format are reported; such a bitmap has no usable pixels.
  TDirectBitmap(int32_t w, int32_t h, TPixelFormat* format);

  int32_t GetPixels(std::span<uint8_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;
  void GetPixels8(std::span<uint8_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;
  void GetPixels16(std::span<uint16_t> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;
  void GetPixels24(std::span<TFColor> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;
  void GetPixels32(std::span<TFColorA> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;
  void GetPixels64(std::span<TFColor16> buf, int32_t offset, int32_t x, int32_t y, int32_t count) override;
  // Fills Rect of this bitmap with the pixels of Source whose top-left corner is Pt, converting.
  virtual void AssignPixels(const TRect& rect, TBitmap* source, const TPoint& pt);

  void Assign(TBitmap* source);
  // Only on PF_BGRA8: the alpha byte of every pixel of Rect becomes the low byte of Alpha.
  void FillAlpha(const TRect& rect, int32_t alpha);
  void FillRect(const TRect& rect, const TFColorA& color);

  // The address of the first byte of row Y in the array of its pixel size; nil outside the rows.
  uint8_t* RowAddress(int32_t y);

  std::vector<std::vector<uint8_t>> Rows8;
  std::vector<std::vector<uint16_t>> Rows16;
  std::vector<TFColorLine> Rows24;
  std::vector<TFColorALine> Rows32;
};

// Makes a bitmap of W x H in Format whose class inherits from Cls, with OnProgress set and, when Src
// is given, Src's pixels converted; nil when it cannot make such a class.
using TAllocBitmapFunc = TRef<TBitmap> (*)(int32_t w, int32_t h, TPixelFormat* format, TBitmapClass cls,
                                           TBitmap* src, const TOnBitmapProgress& onProgress);
extern TAllocBitmapFunc AllocBitmap;

// The hook of this unit: a TDirectBitmap when that class inherits from Cls (a nil class does not).
TRef<TBitmap> AllocDirectBitmapDefault(int32_t w, int32_t h, TPixelFormat* format, TBitmapClass cls,
                                       TBitmap* src, const TOnBitmapProgress& onProgress);
TRef<TBitmap> AllocDefBitmap(int32_t w, int32_t h, TPixelFormat* format);
// A new bitmap of Bitmap's size in Format (nil: its own) and class Cls with its pixels; a missing
// callback means the bitmap's own.
TRef<TBitmap> ConvertBitmap(TBitmap* bitmap, TPixelFormat* format, TBitmapClass cls,
                            const TOnBitmapProgress& onProgress = nullptr);
bool CheckBitmapFormat(const TBitmap* bitmap, const TPixelFormat* format, TBitmapClass cls);
// Clips a copy of W x H pixels from (X2, Y2) of a source of Size2 to (X1, Y1) of a destination of
// Size1; all six values are updated; true when something remains.
bool GetCommonRect(int32_t& x1, int32_t& y1, int32_t& w, int32_t& h, int32_t& x2, int32_t& y2, TSize size1,
                   TSize size2);

}  // namespace orv
