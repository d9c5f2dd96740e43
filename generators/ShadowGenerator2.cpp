/*
 * Builds shadow pictures from a parameter record. The parameters travel as a colon-separated text
 * whose numeric part is cached as the UID, so a change to them has to end in ResetUID before the
 * text or a comparison is asked for again. CreateShadow draws one shape (a crop of a picture, a
 * filled box or a gradient) on a 32-bit canvas, while CreateShadowList does the same for each
 * picture of a list. Shapes that are too large are halved n times, and both paths end in Finish,
 * which divides the blur size by the same factor and lets the shared Producer make the shadow.
 */
#include "generators/ShadowGenerator2.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/qxByteString.h"
#include "imaging/SysBitmapUtils.h"
#include "imaging/qxPixelFormat.h"
#include "imaging/wpLoadCallBack.h"

namespace orv {

// A FileName equal to this text makes CreateShadow draw a box or gradient instead of asking the
// accessor for a picture.
const std::u16string ShadowNoFile = u"N\\A";

namespace {

// Shape canvases stay within this area and side; boxes are normalised to about this area.
constexpr float MaxShadowArea = 700000;
// Needed besides the area limit because a long thin shape can pass that one: 40000 x 10 has an
// area of only 400000.
constexpr float MaxShadowSide = 10000;
constexpr double BoxShadowArea = 40000;

// Whole pixels, halves to the even neighbour; values far outside any picture are held at a bound
// that still converts.
int32_t RoundPixel(double v) {
  // NaN is the one value unequal to itself. It would pass through the clamp, and its conversion to
  // an integer is undefined.
  if (!(v == v)) return 0;
  return int32_t(std::nearbyint(std::clamp(v, -1073741824.0, 1073741824.0)));
}

bool SameRect(const TFloatRect& a, const TFloatRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// An unsigned byte field; anything else reads as Invalid.
uint8_t ByteField(const TByteString& field, uint8_t invalid) {
  // The default of -1 lies outside the byte range, so text that is no number falls into the same
  // branch as -1 or 256.
  const int32_t v = field.ToIntDef(-1);
  return v >= 0 && v <= 255 ? uint8_t(v) : invalid;
}

// A margin, size or extent that cannot be laid out counts as none.
float NonNegative(float v) {
  // NaN fails the first test and infinity the second.
  return v > 0 && std::isfinite(v) ? v : 0.0f;
}

// The deepest level a store of this size has: the one where the picture is one pixel.
int32_t DeepestMipLevel(TSize size) {
  // Each step rounds up, so 5 x 3 goes to 3 x 2, 2 x 1 and 1 x 1, which is level 3. The sides are
  // widened to 64 bits so that adding 1 cannot overflow.
  int32_t level = 0;
  int64_t w = size.cx, h = size.cy;
  while (w > 1 || h > 1) {
    w = (w + 1) / 2;
    h = (h + 1) / 2;
    ++level;
  }
  return level;
}

// Level MipIndex of the image as a 32-bit system bitmap; nil when the store has no such level. The
// accessor's stand-in for a missing or broken file is no source either.
TSysBitmap* SourceLevel(TImage* image, int32_t mipIndex) {
  if (!image || !image->Store || IsAccessorErrorImage(image)) return nullptr;
  // The level is checked before the store is asked for it. The return after the assertion keeps
  // the method correct where assertions do not stop the program.
  if (mipIndex < 0 || mipIndex > DeepestMipLevel(image->Params.Size)) {
    ORV_ASSERT_FAIL("Shadow - MipIndex out of range");
    return nullptr;
  }
  return dynamic_cast<TSysBitmap*>(image->Store->GetBitmap(mipIndex, PF_BGRA8, TSysBitmap::StaticClass()));
}

// A canvas within the limits of generated pictures (the picture budget may be set lower than the
// shadows' own bound), filled; nil outside them.
TRef<TSysBitmap> AllocCanvas(int32_t w, int32_t h, const TFColorA& fill) {
  if (!IsGeneratedSizeValid(w, h)) return nullptr;
  TRef<TSysBitmap> b = AllocSysBitmap(w, h, PF_BGRA8);
  if (b) b->FillRect(TRect{0, 0, w, h}, fill);
  return b;
}

// Src halved N times (N >= 1) into Dst through temporaries of the source's size shifted right by
// 1 .. N - 1.
void HalveInto(TSysBitmap* src, TSysBitmap* dst, int32_t n) {
  // With n = 3 an 800 x 600 source goes through temporaries of 400 x 300 and 200 x 150, and the
  // last halving writes Dst, whose size the caller has chosen. If a temporary cannot be allocated,
  // Dst keeps what it held.
  TRef<TSysBitmap> previous(src);
  for (int32_t i = 1; i < n; ++i) {
    // Shifting a 32-bit integer by 32 or more is undefined, and n can grow large for extreme
    // shapes.
    const int32_t shift = std::min(i, 30);
    TRef<TSysBitmap> next =
        AllocSysBitmap(std::max(src->Width >> shift, 1), std::max(src->Height >> shift, 1), PF_BGRA8);
    if (!next) return;
    Bmp32_MakeMipLevel(previous.Get(), next.Get());
    previous = std::move(next);
  }
  Bmp32_MakeMipLevel(previous.Get(), dst);
}

// Copies Src into the whole of Dst: as it is with N = 0, else halved N times.
void ReduceInto(TSysBitmap* src, TSysBitmap* dst, int32_t n) {
  if (n == 0)
    dst->AssignPixels(TRect{0, 0, dst->Width, dst->Height}, src, TPoint{0, 0}, PremultiplyNone);
  else
    HalveInto(src, dst, n);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TShadowParams

void TShadowParams::SetCropRect(const TFloatRect& value) {
  // An unchanged value returns early and so keeps the cached UID; the setters below work the same
  // way.
  if (SameRect(CropRect, value)) return;
  CropRect = value;
  ResetUID();
}

void TShadowParams::SetSize(float value) {
  if (Size == value) return;
  Size = value;
  ResetUID();
}

void TShadowParams::SetBorderAlpha(uint8_t value) {
  if (BorderAlpha == value) return;
  BorderAlpha = value;
  ResetUID();
}

void TShadowParams::SetBorderOffs(const TFloatPoint& value) {
  if (BorderOffs.X == value.X && BorderOffs.Y == value.Y) return;
  BorderOffs = value;
  ResetUID();
}

void TShadowParams::SetSpread(int32_t value) {
  if (Spread == value) return;
  Spread = value;
  ResetUID();
}

void TShadowParams::SetAlpha1(uint8_t value) {
  if (Alpha1 == value) return;
  Alpha1 = value;
  ResetUID();
}

void TShadowParams::SetAlpha2(uint8_t value) {
  if (Alpha2 == value) return;
  Alpha2 = value;
  ResetUID();
}

void TShadowParams::SetDir(TBoxDirection value) {
  if (Dir == value) return;
  Dir = value;
  ResetUID();
}

// No range is checked here; SourceLevel rejects a level the picture does not have.
void TShadowParams::SetMipIndex(int32_t value) {
  if (MipIndex == value) return;
  MipIndex = value;
  ResetUID();
}

void TShadowParams::SetMulti(bool value) {
  if (Multi == value) return;
  Multi = value;
  ResetUID();
}

// ---------------------------------------------------------------------------------------------
// Text form

std::u16string ShadowParamsKey(const TShadowParams& p) {
  const auto dec = [](float v) { return FloatToStr(double(v), 2); };
  // StringToShadowParams skips this prefix by its length of 8 and reads the fields by position, so
  // prefix, order and number of fields have to change in both places together.
  std::u16string s = u"Shadow: ";
  s += dec(p.CropRect.Left) + u":" + dec(p.CropRect.Top) + u":" + dec(p.CropRect.Right) + u":" +
       dec(p.CropRect.Bottom) + u":";
  s += dec(p.BorderOffs.X) + u":" + dec(p.BorderOffs.Y) + u":";
  s += IntToStr(p.BorderAlpha) + u":" + dec(p.Size) + u":";
  s += IntToStr(p.Spread) + u":" + IntToStr(int32_t(p.Dir)) + u":" + IntToStr(p.Alpha1) + u":" +
       IntToStr(p.Alpha2) + u":" + IntToStr(p.MipIndex) + u":";
  // No colon follows the last field; ShadowParamsToString adds it together with the file name.
  s += p.Multi ? u"1" : u"0";
  return s;
}

std::u16string ShadowParamsToString(TShadowParams& p) {
  // Fills the cached UID on first use, which is why the parameters are not const. Code that writes
  // fields directly has to call ResetUID, or the old text is returned.
  if (p.UID.empty()) p.UID = ShadowParamsKey(p);
  return p.UID + u":" + p.FileName;
}

void StringToShadowParams(const std::u16string& text, TShadowParams& p) {
  // The added colon ends the last field too, so the search below finds an end for every field that
  // starts within the text.
  const std::u16string s = text + u":";
  size_t pos = 8;
  // Fields are taken while their start lies within the text given, so a text that ends after its
  // prefix (or after a field's ":") sets nothing more.
  for (int32_t field = 0; pos < text.size(); ++field) {
    // The file name takes the whole rest, so colons inside it survive. It is cut from the original
    // text, without the colon added above.
    if (field == 14) {
      p.FileName = text.substr(pos);
      break;
    }
    const size_t end = s.find(u':', pos);
    const TByteString value = StringToByteString(std::u16string_view(s).substr(pos, end - pos));
    pos = end + 1;
    switch (field) {
      case 0:
        p.CropRect.Left = GeneratedFieldFloat(value);
        break;
      case 1:
        p.CropRect.Top = GeneratedFieldFloat(value);
        break;
      case 2:
        p.CropRect.Right = GeneratedFieldFloat(value);
        break;
      case 3:
        p.CropRect.Bottom = GeneratedFieldFloat(value);
        break;
      case 4:
        p.BorderOffs.X = GeneratedFieldFloat(value);
        break;
      case 5:
        p.BorderOffs.Y = GeneratedFieldFloat(value);
        break;
      case 6:
        p.BorderAlpha = ByteField(value, 255);
        break;
      case 7:
        p.Size = GeneratedFieldFloat(value);
        break;
      case 8:
        p.Spread = value.ToIntDef(0);
        break;
      case 9:
        p.Dir = TBoxDirection(ByteField(value, d_Center));
        // Unreadable text becomes d_Center, but a byte above d_Center is stored as it is;
        // FillShadowGradient draws nothing for such a value.
        break;
      case 10:
        p.Alpha1 = ByteField(value, 0);
        break;
      case 11:
        p.Alpha2 = ByteField(value, 0);
        break;
      case 12:
        p.MipIndex = value.ToIntDef(0);
        break;
      case 13:
        p.Multi = value.GetLen() == 1 && value.GetChar(0) == '1';
        break;
      default:
        break;
    }
  }
  // The fields were written past the setters, so a UID from before has to go.
  p.ResetUID();
}

// Fields that the text does not reach keep the values of a newly made record.
TShadowParams StringToShadowParams(const std::u16string& text) {
  TShadowParams p;
  StringToShadowParams(text, p);
  return p;
}

// Compares the text keys, so floats that print alike count as equal. Animated is not part of the
// key and is compared on its own.
bool IsEqualShadowParams(TShadowParams& a, TShadowParams& b) {
  if (a.UID.empty()) a.UID = ShadowParamsKey(a);
  if (b.UID.empty()) b.UID = ShadowParamsKey(b);
  return a.Animated == b.Animated && a.UID == b.UID;
}

// ---------------------------------------------------------------------------------------------
// Geometry

double GeometricMean(const T3DVector& a, const T3DVector& b) {
  // Only X and Y count. Lengths 5 for (3, 4) and 20 for (0, 20) give the square root of 100, which
  // is 10.
  const float la = std::sqrt(a.X * a.X + a.Y * a.Y);
  const float lb = std::sqrt(b.X * b.X + b.Y * b.Y);
  return double(std::sqrt(la * lb));
}

// Moves a point by a distance given in percent of the mean length of a and b. With a mean of 10, a
// distance of 50 and a scale of 1 the shift is 5; at 90 degrees it goes wholly into the second
// direction. That direction is y in 2D and the unit vector of b in 3D.
T3DPoint ApplyAngleAndDistance(bool is3D, const T3DPoint& p, const T3DVector& a, const T3DVector& b,
                               float angle, float distance, float scale) {
  const double rad = double(angle) * std::numbers::pi / 180;
  const float len = float(GeometricMean(a, b) * double(distance * scale) * 0.01);
  const float cx = float(std::cos(rad)) * len, sy = float(std::sin(rad)) * len;
  if (is3D) return _3DPointMove(p, _3DVectorSumEx(Normalize3DVector(a), Normalize3DVector(b), cx, sy));
  return T3DPoint{p.X + cx, p.Y + sy, p.Z};
}

// Halves w and h in place until both limits hold, counts the halvings in n and returns 2^n. 2000 x
// 1000 becomes 1000 x 500 with n = 1 and factor 2. 40000 x 10 passes the area test but is halved
// twice for its side, to 10000 x 2.5 with factor 4.
double GetShadowMipFactor(float& w, float& h, int32_t& n) {
  n = 0;
  // Infinity stays infinite when halved, so the loops below would not end.
  if (!std::isfinite(w) || !std::isfinite(h)) {
    w = 0;
    h = 0;
    return 1;
  }
  while (w * h > MaxShadowArea) {
    w *= 0.5f;
    h *= 0.5f;
    ++n;
  }
  while (w > MaxShadowSide || h > MaxShadowSide) {
    w *= 0.5f;
    h *= 0.5f;
    ++n;
  }
  return std::ldexp(1.0, n);
}

void NormalizeBoxShadowParams(TShadowParams& p) {
  // Only Right and Bottom are scaled below, which is a scaling of the box only while its other
  // corner is at the origin.
  ORV_ASSERT(p.CropRect.Left == 0 && p.CropRect.Top == 0, "");
  const double w = double(p.CropRect.Right) - p.CropRect.Left + 2.0 * p.BorderOffs.X;
  const double h = double(p.CropRect.Bottom) - p.CropRect.Top + 2.0 * p.BorderOffs.Y;
  // The area includes the border on both sides. A box of 200 x 50 without border has area 10000,
  // so m is 2 and it becomes 400 x 100; a box of 400 x 100 keeps its size, and both end with the
  // same rectangle.
  const double m = std::sqrt(BoxShadowArea / (w * h));
  // A box without area (or beyond any size) keeps its numbers; no picture is made of it.
  if (std::isfinite(m) && m > 0) {
    p.CropRect.Right = float(std::nearbyint(p.CropRect.Right * m));
    p.CropRect.Bottom = float(std::nearbyint(p.CropRect.Bottom * m));
    p.BorderOffs.X = float(std::nearbyint(p.BorderOffs.X * m));
    p.BorderOffs.Y = float(std::nearbyint(p.BorderOffs.Y * m));
  }
  p.ResetUID();
}

void FillShadowGradient(TSysBitmap* canvas, const TShadowParams& p, void* sender) {
  // The rows are written as four-byte pixels, so other formats are refused.
  if (!canvas || canvas->PixelSize() != 4 || p.Dir > d_Center) return;
  const int32_t w = canvas->Width, h = canvas->Height;
  const int32_t a1 = p.Alpha1, a2 = p.Alpha2;
  for (int32_t y = h - 1; y >= 0; --y) {
    TFColorA* row = canvas->Pixels32[y];
    for (int32_t x = 0; x < w; ++x) {
      // t is the distance from the side or corner that gets Alpha1, and d the full length. The
      // starting d of 1 keeps the division valid for d_Center, which gets Alpha1 everywhere.
      int32_t t = 0, d = 1;
      switch (p.Dir) {
        case d_TopLeft:
          t = x + y;
          d = w + h;
          break;
        case d_TopRight:
          t = (w - 1 - x) + y;
          d = w + h;
          break;
        case d_BottomRight:
          t = (w - 1 - x) + (h - 1 - y);
          d = w + h;
          break;
        case d_BottomLeft:
          t = x + (h - 1 - y);
          d = w + h;
          break;
        case d_Bottom:
          t = h - 1 - y;
          d = h;
          break;
        case d_Top:
          t = y;
          d = h;
          break;
        case d_Left:
          t = x;
          d = w;
          break;
        case d_Right:
          t = w - 1 - x;
          d = w;
          break;
        case d_Center:
          t = 0;
          break;
      }
      // t stays below d, so Alpha2 is approached but not reached when the two differ. For d_Left
      // with w = 100, Alpha1 = 0 and Alpha2 = 255, column 50 gets 127 and column 99 gets 252.
      row[x] = TFColorA{0, 0, 0, uint8_t(a1 + t * (a2 - a1) / d)};
    }
    // Rows run from the last to the first, so after a stop the rows with smaller y keep their
    // earlier fill.
    if (!LOADCALLBACK(sender)) break;
  }
}

// ---------------------------------------------------------------------------------------------
// TShadowList

void TShadowList::Dispose() {
  // CreateShadowList detaches its shadows into this list, so the items are freed here before the
  // base class disposes of the list.
  FreeItems();
  TList::Dispose();
}

// ---------------------------------------------------------------------------------------------
// TShadowGenerator

TShadowGenerator::TShadowGenerator(TProgressCallBack progress) : Producer(New<TShadowProducer>(progress)) {}

void TShadowGenerator::Dispose() {
  Producer.Reset();
  TRefObject::Dispose();
}

TRef<TImage> TShadowGenerator::Finish(TRef<TSysBitmap> canvas, TShadowParams& params, double k) {
  // The canvas passes into the image, which carries the parameter text.
  TRef<TImage> shape = AllocImageFromBitmap(TRef<TBitmap>(std::move(canvas)), ShadowParamsToString(params));
  if (!shape) return nullptr;
  // One canvas pixel stands for k source pixels, so a size of 12 at k = 4 becomes 3. The producer
  // is shared between calls, so its size, colour and spread are set anew before each shadow is
  // generated.
  Producer->Size = double(NonNegative(params.Size)) / k;
  Producer->Color = CLA_WHITE;
  Producer->GetSpread().SetSpreadIndex(params.Spread);
  return Producer->GenerateShadow(shape.Get());
}

TRef<TImage> TShadowGenerator::CreateShadow(TShadowParams params, TFileAccessor* accessor) {
  const TFloatRect& crop = params.CropRect;
  const float cropW = crop.Right - crop.Left, cropH = crop.Bottom - crop.Top;
  // Written as negated comparisons so that NaN is refused as well. A crop of zero size passes,
  // since the borders may still give the canvas an area.
  if (!(cropW >= 0) || !(cropH >= 0)) return nullptr;
  const float bx = NonNegative(params.BorderOffs.X), by = NonNegative(params.BorderOffs.Y);
  float w = cropW + 2 * bx, h = cropH + 2 * by;
  int32_t n = 0;
  const double k = GetShadowMipFactor(w, h, n);
  // The whole canvas starts with BorderAlpha, and the margins keep it where only the inner
  // rectangle is drawn over.
  TRef<TSysBitmap> canvas = AllocCanvas(RoundPixel(w), RoundPixel(h), TFColorA{0, 0, 0, params.BorderAlpha});
  if (!canvas) return nullptr;
  // w and h are already reduced here, so the borders have to be divided by k to match. A 1000 x
  // 500 crop with borders of 100 and 50 makes 1200 x 600, which is halved to 600 x 300; the inner
  // rectangle is then 50, 25, 550, 275.
  const double sbx = bx / k, sby = by / k;
  const TRect inner{RoundPixel(sbx), RoundPixel(sby), RoundPixel(w - sbx), RoundPixel(h - sby)};
  if (params.FileName != ShadowNoFile) {
    TRef<TImage> image = accessor ? accessor->GetImage(params.FileName) : nullptr;
    TSysBitmap* src = SourceLevel(image.Get(), params.MipIndex);
    if (!src) return nullptr;
    // The crop rectangle counts in pixels of the chosen level, not of the full-size picture. It
    // may reach past the edges as long as some part of it overlaps.
    const TRect wanted{RoundPixel(crop.Left), RoundPixel(crop.Top), RoundPixel(crop.Right),
                       RoundPixel(crop.Bottom)};
    if (std::max(wanted.Left, 0) >= std::min(wanted.Right, src->Width) ||
        std::max(wanted.Top, 0) >= std::min(wanted.Bottom, src->Height))
      return nullptr;  // the rectangle misses the picture: no shape
    TRef<TCropBitmap> cropped = New<TCropBitmap>(wanted, TRef<TSysBitmap>(src));
    // ReduceInto fills its whole target, so a shape with margins is reduced on a canvas of its own
    // and then copied into the inner rectangle. Without margins it goes straight into the final
    // canvas.
    const bool margins = bx > 0 || by > 0;
    TRef<TSysBitmap> target =
        margins ? AllocCanvas(RoundPixel(cropW / k), RoundPixel(cropH / k), CLA_TRANSPARENT) : canvas;
    if (target) {
      ReduceInto(cropped.Get(), target.Get(), n);
      if (margins) canvas->AssignPixels(inner, target.Get(), TPoint{0, 0}, PremultiplyNone);
    }
  } else if (params.Alpha1 == 255 && params.Alpha2 == 255) {
    canvas->FillRect(inner, TFColorA{0, 0, 0, 255});
  } else {
    // Unlike the solid fill, the gradient runs over the whole canvas, margins included.
    FillShadowGradient(canvas.Get(), params, this);
  }
  return Finish(std::move(canvas), params, k);
}

// Makes one TShadow per list entry, in the list's order, and returns them as a tag on the store of
// a small transparent image. The crop rectangle and border offsets play no part in the drawing
// here.
TRef<TImage> TShadowGenerator::CreateShadowList(TShadowParams params, TList* list) {
  TRef<TShadowList> shadows = New<TShadowList>();
  for (int32_t i = 0; list && i < list->Count(); ++i) {
    TRef<TImage> shadowImage;
    // The canvas follows the level actually read, so that one canvas pixel is 2^MipIndex glyph
    // pixels, as drawing assumes.
    if (TSysBitmap* src = SourceLevel(dynamic_cast<TImage*>(list->GetItems(i)), params.MipIndex)) {
      float w = float(src->Width), h = float(src->Height);
      int32_t n = 0;
      const double k = GetShadowMipFactor(w, h, n);
      if (TRef<TSysBitmap> canvas =
              AllocCanvas(RoundPixel(w), RoundPixel(h), TFColorA{0, 0, 0, params.BorderAlpha})) {
        ReduceInto(src, canvas.Get(), n);
        shadowImage = Finish(std::move(canvas), params, k);
      }
    }
    // An entry is added even when its picture could not be read or drawn, with an empty Image, so
    // that indexes match those of the source list. A null list gives an empty result.
    TRef<TShadow> shadow = New<TShadow>();
    shadow->CopyParams(params);
    shadow->Image = std::move(shadowImage);
    // Detach hands the reference to the list, which TShadowList::Dispose later frees.
    shadows->Add(shadow.Detach());
  }
  // This picture only carries the list; without it there is nothing to attach the shadows to, and
  // the method returns nil.
  TRef<TSysBitmap> placeholder = AllocCanvas(16, 16, CLA_TRANSPARENT);
  TRef<TImage> image =
      placeholder ? AllocImageFromBitmap(TRef<TBitmap>(std::move(placeholder)), u"") : nullptr;
  if (!image) return nullptr;
  image->Store->AddTag(TRef<TRefObject>(std::move(shadows)));
  return image;
}

}  // namespace orv
