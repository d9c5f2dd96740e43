#pragma once
// Shadows of slide objects. An object describes the shadow it casts with a TShadowParams record whose
// text form ("Shadow: " and fourteen fields, then the source's file name) is the name under which the
// shadow image is asked for from the show's file accessor: the cache key of the image, the request
// the accessor's image callback parses back before it calls the generator, and what the text and
// shadow worker carries between threads.
//
// TShadowGenerator makes the pixels: the shape of the source (an image, a rectangle of it, a plain or
// gradient box, or each glyph image of a text) is laid on a 32-bit canvas with a margin, halved while
// it is larger than 700000 pixels or 10000 pixels a side, and blurred by the shadow producer into a
// white picture with alpha. TShadow is what an object keeps: the parameters, the cached image and
// what places it under the object; it draws with the object's own basis and takes the shadow's
// colour when drawn.
//
// Generators run on the thread that asks the accessor; TShadow draws on the main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "drawing/DrawManager3D3.h"
#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxFloatTypes.h"
#include "foundation/qxLists.h"
#include "generators/qxGeneratorTypes.h"
#include "generators/vuRezaruDozuvedu2.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxImage.h"
#include "show/loading/qxZylFileAccessor2.h"

namespace orv {

// The default colour of shadows; the colour is not part of the parameters (images are white).
constexpr TFColor DEF_SHADOWCOLOR{0, 0, 0};
// The file name of a shadow without a shape of its own: a box, or an opaque or animated picture.
extern const std::u16string ShadowNoFile;  // "N\A"

struct TShadowParams {
  // The part of the source (pixels of level MipIndex) that casts the shadow; (0, 0, W, H) for a box.
  TFloatRect CropRect{0, 0, 0, 0};
  std::u16string FileName;
  // Blur size: relative (1/400 of the object's size measure) in an object's record, pixels in the
  // record an image is made from.
  float Size = 0;
  uint8_t BorderAlpha = 0;        // alpha of the margin laid around the source
  TFloatPoint BorderOffs{0, 0};   // the margin's width left and right (X), top and bottom (Y)
  int32_t Spread = 0;             // spread preset of the blur's curve
  uint8_t Alpha1 = 0;             // a box's gradient from Alpha1 ...
  uint8_t Alpha2 = 0;             // ... to Alpha2; both 255: a solid box
  TBoxDirection Dir = d_TopLeft;  // where Alpha1 sits; d_Center is uniform
  int32_t MipIndex = 0;           // the source's level that is read
  bool Multi = false;             // one shadow per glyph image of a text
  std::u16string UID;             // the key while it is known, else empty
  std::u16string BoxUID;          // the key of the normalised box form
  bool Is3D = false;              // the offset follows the object's own axes
  bool Animated = false;          // the source is animated: its alpha is not followed

  // Every change of a value clears UID; the setters keep it when the value does not change.
  void ResetUID() { UID.clear(); }
  void SetCropRect(const TFloatRect& value);
  void SetSize(float value);
  void SetBorderAlpha(uint8_t value);
  void SetBorderOffs(const TFloatPoint& value);
  void SetSpread(int32_t value);
  void SetAlpha1(uint8_t value);
  void SetAlpha2(uint8_t value);
  void SetDir(TBoxDirection value);
  void SetMipIndex(int32_t value);
  void SetMulti(bool value);
};

// "Shadow: " and the fourteen fields joined by ":" (decimals with at most two digits), built afresh.
std::u16string ShadowParamsKey(const TShadowParams& p);
// The key (kept in P's UID, computed when it is empty), ":" and the file name.
std::u16string ShadowParamsToString(TShadowParams& p);
// Parses the full text form into P field by field (its first eight characters skipped unchecked);
// fields the text does not reach keep P's values, UID is cleared. Numbers that are not finite read
// as the field's invalid value.
void StringToShadowParams(const std::u16string& text, TShadowParams& p);
// The same into a cleared record.
TShadowParams StringToShadowParams(const std::u16string& text);
// Equal keys and equal Animated flags; the file name, Is3D and BoxUID do not count. Empty UIDs are
// filled.
bool IsEqualShadowParams(TShadowParams& a, TShadowParams& b);

// The square root of the product of the lengths of A and B in the plane (Z ignored).
double GeometricMean(const T3DVector& a, const T3DVector& b);
// P moved by Distance percent of GeometricMean(A, B) x Scale in the direction Angle (degrees): in
// the plane, or along A and B normalised with Is3D.
T3DPoint ApplyAngleAndDistance(bool is3D, const T3DPoint& p, const T3DVector& a, const T3DVector& b,
                               float angle, float distance, float scale);

// Halves W and H together while their area exceeds 700000 pixels, then while a side exceeds 10000;
// N is the number of halvings and the result 2^N. Sizes that are not finite numbers become 0.
double GetShadowMipFactor(float& w, float& h, int32_t& n);
// Scales a box (its crop rectangle must start at 0, 0) and its margins to about 40000 pixels,
// rounded to whole pixels, so that boxes of one aspect share one image.
void NormalizeBoxShadowParams(TShadowParams& p);
// The box gradient of P over the whole canvas, black with alpha from Alpha1 to Alpha2 by Dir, row by
// row from the bottom; the load callback (with Sender) after each row may stop it.
void FillShadowGradient(TSysBitmap* canvas, const TShadowParams& p, void* sender);

class TShadow;
using TShadowArray = std::vector<TRef<TShadow>>;

// The per-glyph shadows of one text, in glyph order; a tag of the glyph-list shadow image's store.
// It holds one reference of each.
class TShadowList : public TList {
 public:
  void Dispose() override;
};

class TShadowGenerator : public TRefObject {
 public:
  explicit TShadowGenerator(TProgressCallBack progress);
  void Dispose() override;

  // The shadow image of one source or box; nil when there is nothing to cast a shadow (no source
  // image, a mip level the source does not have, an empty or unusable shape).
  TRef<TImage> CreateShadow(TShadowParams params, TFileAccessor* accessor);
  // A 16 x 16 placeholder whose store carries a TShadowList with one shadow per glyph image of List
  // (a shadow without image where a glyph gives none).
  TRef<TImage> CreateShadowList(TShadowParams params, TList* list);

  TRef<TShadowProducer> Producer;

 private:
  // The producer's result for a ready canvas reduced by K.
  TRef<TImage> Finish(TRef<TSysBitmap> canvas, TShadowParams& params, double k);
};

struct TGlyphAndShadow {
  TImage* Image = nullptr;  // no reference of its own
  TFlatVector Offset{0, 0};
  T3DVector Shift{0, 0, 0};  // the caller's
  float Scale = 1;
};

class TShadow : public TRefObject {
 public:
  void Dispose() override;

  // Every field of P but the file name and the two keys (this shadow's own stay); UID cleared.
  void CopyParams(const TShadowParams& p);
  // Whether this shadow already answers P; a box answers every request of the same normalised key.
  bool IsEqualParams(TShadowParams& p);
  // Draws the image coloured Color under an object drawn with (P, Pivot, XAxis, YAxis) as DrawImage
  // takes them (a box's whole axes), moved by Distance percent of the size measure in the direction
  // Angle; Opacity in percent. Main thread.
  void DrawShadow(T3DDrawer* drawer, const TFColor& color, T3DPoint p, TFloatPoint pivot, T3DVector xAxis,
                  T3DVector yAxis, float distance, float angle, float opacity);
  // The corners of the quad DrawShadow covers with the same arguments and DistanceScale at Scale; false
  // when it draws nothing.
  bool GetShadowCorners(T3DPoint p, TFloatPoint pivot, T3DVector xAxis, T3DVector yAxis, float distance,
                        float angle, float scale, T3DPoint (&corners)[4]);
  // Where and how large one glyph's shadow is drawn relative to the glyph.
  TGlyphAndShadow GetGlyphShadow(const TSize& glyphSize);
  // Uploads the image's texture.
  void Preload(T3DDrawer* drawer);

  TShadowParams Params;
  bool IsBox = false;
  TRef<TImage> Image;
  TShadowArray Glyphs;      // shared with the tag of Image's store
  float DistanceScale = 0;  // the object's size measure for the distance

 private:
  // The place, pivot and axes DrawImage gets for the shadow image of an object drawn with these;
  // false when there is no image to draw.
  bool PlaceShadow(T3DPoint& p, TFloatPoint& pivot, T3DVector& xAxis, T3DVector& yAxis, float distance,
                   float angle, float scale);
};

// The shadow of an image object at its current level: the image's own shape when it has alpha, a
// name and no animation, else its rectangle. SizeScale turns the relative size into pixels.
TRef<TShadow> GetShadowImg(TImage* image, const std::u16string& name, TShadowParams& params,
                           TFileAccessor* accessor, float sizeScale);
// The shadow of a box, made from the normalised box.
TRef<TShadow> GetShadowBox(TShadowParams& params, TFileAccessor* accessor);

}  // namespace orv
