/*
 * Draws the small pictures of window controls from vector outlines, scaled and coloured on demand,
 * and keeps most of them in program-wide caches. A getter bounds the scale, rasterises on a miss
 * and stores the result. The gear and the drop-down arrow are kept per scale and colour, while the
 * direction arrows, tree arrows and circle are kept in fixed slots that retain whatever the first
 * successful call made. FreeFrameIconCaches drops the caches' references, so a pointer taken
 * without its own reference must not be used afterwards. The image lists at the end are growing
 * arrays in which Count is the part in use and the vector's size is the room.
 */
#include "editorkit/qxCommFrameIcons.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "foundation/qxByteString.h"
#include "foundation/qxUnits.h"
#include "foundation/ziZevod.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"
#include "storage/qxMaps.h"
#include "text/qxRasterizerTypes.h"
#include "text/qxRasterizerUtils.h"
#include "toolkit/qxControlStyles.h"
#include "toolkit/qxFrameControlStyles.h"

namespace orv {

namespace {

// The arrows are written for chained relative pairs; the gear's outline is absolute.
const std::u16string kArrowLeft = u"m 0,0 1,-1 0,2";
const std::u16string kArrowRight = u"m 0,0 -1,-1 0,2";
// Adding up the steps gives an outline 13 wide and 20 high, from which the tree arrows take their
// 13 : 20 proportion. The one pointing down is 20 x 13.
const std::u16string kChevronRight = u"m 1,1 2,-1 10,10 -10,10 -2,-1 -1,-2 7,-7 -7,-7";
const std::u16string kChevronDown = u"m 1,1 2,-1 7,7 7,-7 2,1 1,2 -10,10 -10,-10";
const std::u16string kDropDown = u"m 1,1 1,-1 -2,0";

// Each map owns one reference to every picture it holds, handed over by Detach when the picture is
// added.
TObjMap gOptionsIcons;
TObjMap gDropDownArrows;
TRef<TImage> gDirectionArrows[2];
// Indexed by 2 * highlighted + expanded.
TRef<TImage> gTreeArrows[4];
TRef<TImage> gCircleIcon;

// Scales that cannot make a picture give 0; huge ones are held to the largest we draw.
double UsableScale(double scale) {
  // Written as a negation so that NaN is refused along with zero and negative scales.
  if (!(scale > 0)) return 0;
  return std::min(scale, kMaxIconScale);
}

int32_t RoundEven(double v) {
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int32_t>(std::nearbyint(v));
}

TImage* Hand(TImage* image, bool addRef) {
  // With addRef the caller gets a reference of its own to release; without it the pointer is
  // borrowed from the cache.
  if (image && addRef) image->_AddRef();
  return image;
}

// A gear of eight teeth with a round hole, and to its right a small triangle pointing down with a
// rounded point; about 953 x 593 units.
std::u16string OptionsOutline() {
  std::u16string s;
  auto pt = [&](char16_t cmd, double x, double y) {
    s += cmd;
    s += u' ';
    s += FloatToStr(std::round(x * 10) / 10, 1);
    s += u',';
    s += FloatToStr(std::round(y * 10) / 10, 1);
    s += u' ';
  };
  const double cx = 296.5, cy = 296.5, outer = 296.5, inner = 232, hole = 96;
  const int teeth = 8;
  const double pi = std::numbers::pi;
  // Each tooth: a flat top over 40 % of its angular step, flanks down to the root circle.
  for (int i = 0; i < teeth; ++i) {
    // A step is 45 degrees. The first tooth rises to its top at 4.5, keeps it to 22.5, is down at
    // 27, and the root point at 36 leads to the next tooth at 45.
    const double a0 = 2 * pi * i / teeth, step = 2 * pi / teeth;
    const double angles[4] = {a0, a0 + step * 0.1, a0 + step * 0.5, a0 + step * 0.6};
    const double radii[4] = {inner, outer, outer, inner};
    for (int k = 0; k < 4; ++k)
      pt(i == 0 && k == 0 ? u'M' : u'L', cx + radii[k] * std::cos(angles[k]),
         cy + radii[k] * std::sin(angles[k]));
    // The root between teeth.
    const double a1 = a0 + step * 0.8;
    pt(u'L', cx + inner * std::cos(a1), cy + inner * std::sin(a1));
  }
  s += u"Z ";
  // The hole, the other way round.
  for (int k = 0; k <= 24; ++k) {
    // The negative angle runs against the gear's outline, so the windings cancel to zero inside
    // the circle and the nonzero rule leaves it empty.
    const double a = -2 * pi * k / 24;
    pt(k == 0 ? u'M' : u'L', cx + hole * std::cos(a), cy + hole * std::sin(a));
  }
  s += u"Z ";
  // The triangle with a rounded point.
  pt(u'M', 693, 232);
  pt(u'L', 953, 232);
  pt(u'L', 842, 372);
  // Five points of a half ellipse around (823, 372) join the corners at x = 842 and x = 804. The
  // lowest is (823, 386) at k = 3.
  for (int k = 1; k < 6; ++k) {
    const double a = k * pi / 6;
    pt(u'L', 823 + 19 * std::cos(a), 372 + 14 * std::sin(a));
  }
  pt(u'L', 804, 372);
  s += u"Z";
  return s;
}

const std::u16string& OptionsPath() {
  static const std::u16string path = OptionsOutline();
  return path;
}

TByteString OptionsKey(double scale, const TFColorA& color) {
  TByteStringBuilder b;
  // A scale of 1 is left out, so such keys begin with the colon. The colour follows as one number
  // with alpha in the top byte; opaque black is 0xFF000000.
  if (scale != 1) b.InsertFloat(-1, scale, 16);
  b.AddByte(':');
  const uint32_t value = uint32_t(color.A) << 24 | uint32_t(color.R) << 16 | uint32_t(color.G) << 8 | color.B;
  b.InsertInt64(-1, int64_t(value));
  return b.ToByteString();
}

TByteString DropDownKey(double scale, const TFColorA& color) {
  // The scale enters the key as text with precision 5, so scales that print alike share a picture.
  return StringToByteString(u"DropDownArrow:" + FloatToStr(scale, 5) + u":#" + color.ToHex());
}

// A W x H picture with the path filled in the colour under the nonzero rule.
TRef<TImage> FillPathImage(const TPath& path, int32_t w, int32_t h, const TFColorA& color) {
  TRef<TRasterHelper> raster = New<TRasterHelper>();
  raster->Color = color;
  raster->BeginPaint(w, h);
  raster->AddPath(path, false);
  TRef<TDirectBitmap> bitmap = raster->EndPaint();
  // AllocImageFromBitmap is a replaceable hook and may be unset; without it no picture can be made
  // and the result is nil.
  if (!bitmap || !AllocImageFromBitmap) return nullptr;
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(bitmap)), u"");
}

void EndCommFrameIcons() {
  FreeFrameIconCaches();
}

// Registered without a start function; the end function empties the caches when the unit is shut
// down.
TUnitRegistration CommFrameIconsUnit(uo_qxCommFrameIcons, "qxCommFrameIcons", nullptr, EndCommFrameIcons);

}  // namespace

void FreeFrameIconCaches() {
  gOptionsIcons.FreeItems();
  gDropDownArrows.FreeItems();
  for (TRef<TImage>& i : gDirectionArrows) i = nullptr;
  for (TRef<TImage>& i : gTreeArrows) i = nullptr;
  gCircleIcon = nullptr;
}

TImage* GetOptionsIcon(double scale, const TFColorA& color, bool addRef) {
  const double s = UsableScale(scale);
  if (s == 0) return nullptr;
  const TByteString key = OptionsKey(s, color);
  if (auto* hit = dynamic_cast<TImage*>(gOptionsIcons.Get(key, false))) return Hand(hit, addRef);
  // The picture is 16 x 10 at scale 1, close to the outline's 953 : 593, and 24 x 15 at scale 1.5.
  // A failed one is not cached, so the next call tries again.
  TRef<TImage> image = SvgPath2Image(OptionsPath(), RoundEven(16 * s), RoundEven(10 * s), color, 0);
  if (!image) return nullptr;
  TImage* kept = image.Detach();  // the map's reference
  gOptionsIcons.Add(key, kept);
  return Hand(kept, addRef);
}

TImage* GetDirectionArrow(double scale, TDirection direction, bool addRef) {
  TRef<TImage>& slot = gDirectionArrows[direction == dirRight ? 1 : 0];
  // Any direction other than dirRight shares the left arrow's slot. The scale is read only while
  // the slot is empty.
  if (!slot) {
    const double s = UsableScale(scale);
    if (s == 0) return nullptr;
    // At scale 1 this gives 5 x 9. The height 2b - 1 is odd, so the tip has a middle row to sit
    // on.
    const int32_t b = RoundEven(5 * s);
    slot = SvgPath2Image(direction == dirRight ? kArrowRight : kArrowLeft, b, 2 * b - 1,
                         TFColorA{0, 0, 0, 0xC0}, 1);
  }
  return Hand(slot.Get(), addRef);
}

TImage* GetTreeArrowModern(TControlStyles* styles, double scale, bool expanded, bool highlighted,
                           bool addRef) {
  const int32_t index = 2 * (highlighted ? 1 : 0) + (expanded ? 1 : 0);
  TRef<TImage>& slot = gTreeArrows[index];
  if (!slot) {
    const double sc = UsableScale(scale);
    if (sc == 0) return nullptr;
    // At scale 1 the long side is 2 * 5 - 1 = 9 and the short one 13 * 9 / 20 = 5.85, rounded to
    // 6. An expanded arrow is 9 x 6, a collapsed one 6 x 9.
    const int32_t s = 2 * RoundEven(5 * sc) - 1;
    const int32_t c = RoundEven(13.0 * s / 20);
    static const TFColorA colors[4] = {
        {0, 0, 0, 0x60}, {0, 0, 0, 0xC0}, {0xF6, 0xC4, 0x1C, 0xFF}, {0xF6, 0xC4, 0x1C, 0xFF}};
    TRef<TImage> image = expanded ? SvgPath2Image(kChevronDown, s, c, colors[index], 1)
                                  : SvgPath2Image(kChevronRight, c, s, colors[index], 1);
    // The highlighted arrows keep their fixed colour; the others are adapted to the given styles'
    // store. The adapted picture is what gets cached, so the first caller's styles decide it.
    if (image && !highlighted && styles) image = AdaptImage(styles->Store, std::move(image));
    slot = std::move(image);
  }
  return Hand(slot.Get(), addRef);
}

TImage* GetTreeArrow(TControlStyles* styles, double scale, bool expanded, bool highlighted, bool addRef) {
  return GetTreeArrowModern(styles, scale, expanded, highlighted, addRef);
}

// Made anew on each call and owned by the caller, because the colour is free and nothing is cached
// here.
TRef<TImage> GetTreeArrowSubMenu(double scale, const TFColorA& color) {
  const double sc = UsableScale(scale);
  if (sc == 0) return nullptr;
  const int32_t s = 2 * RoundEven(5 * sc) - 1;
  return SvgPath2Image(kChevronRight, RoundEven(13.0 * s / 20), s, color, 1);
}

TImage* GetDropDownArrow(TControlStyles*, double scale, const TFColorA& color) {
  const double sc = UsableScale(scale);
  if (sc == 0) return nullptr;
  const TByteString key = DropDownKey(sc, color);
  // Unlike the getters with an addRef switch, this one hands out a new reference on a hit and on a
  // miss, and the caller must release it.
  if (auto* hit = dynamic_cast<TImage*>(gDropDownArrows.Get(key, false))) return Hand(hit, true);
  // At scale 1 the arrow is 7 x 4. At 1.5 the half width 4.5 rounds to 4, giving 9 x 5.
  const int32_t d = 2 * RoundEven(3 * sc) + 1;
  TRef<TImage> image = SvgPath2Image(kDropDown, d, RoundEven(4.0 * d / 7), color, 1);
  if (!image) return nullptr;
  TImage* kept = image.Detach();
  gDropDownArrows.Add(key, kept);
  return Hand(kept, true);
}

TImage* GetCircleIcon(double scale, const TFColorA& color) {
  // The result is borrowed from the slot, with no reference added. A filled slot answers before
  // scale and colour are looked at.
  if (gCircleIcon) return gCircleIcon.Get();
  const double sc = UsableScale(scale);
  if (sc == 0 || !AllocImageFromBitmap) return nullptr;
  const int32_t n = RoundEven(40 * sc);
  if (n < 1) return nullptr;
  // t is both the thickness of the ring and the radius of the dot in the middle: at scale 1 the
  // ring lies between 18.5 and 20 and the dot has radius 1.5.
  const float half = n / 2.0f, t = float(1.5 * sc);
  TPath path;
  AddCircle(path, half, half, half, half);
  AddCircle(path, half, half, -(half - t), half - t);  // mirrored, so it runs the other way: a hole
  AddCircle(path, half, half, t, t);
  gCircleIcon = FillPathImage(path, n, n, color);
  return gCircleIcon.Get();
}

TRef<TImage> GetAngleLine(double, double scale, const TFColorA& color) {
  const double sc = UsableScale(scale);
  if (sc == 0 || !AllocImageFromBitmap) return nullptr;
  // Includes a transparent border of one pixel all round: at scale 1 the picture is 20 x 4 and the
  // bar inside it 18 x 2.
  const int32_t w = RoundEven(20 * sc), h = RoundEven(1.5 * sc) + 2;
  if (w < 1) return nullptr;
  TRef<TDirectBitmap> bitmap = New<TDirectBitmap>(w, h, PF_BGRA8);
  bitmap->FillRect(TRect{0, 0, w, h}, CLA_TRANSPARENT);
  bitmap->FillRect(TRect{1, 1, w - 1, h - 1}, color);
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(bitmap)), u"");
}

TRef<TImage> GetRoundedRect(int32_t width, int32_t height, float radius, const TFColorA& color) {
  if (width < 1 || height < 1 || !AllocImageFromBitmap) return nullptr;
  TPath path;
  AddRoundedBox2(path, 0, 0, float(width), float(height), std::max(radius, 0.0f));
  return FillPathImage(path, width, height, color);
}

// ---------------------------------------------------------------------------------------------

TImage* TImageList::GetImage(int32_t index) const {
  // Checked against the room, not against Count, so a slot that is allocated but unused answers
  // with nil like an empty one.
  if (index < 0 || index >= int32_t(Items.size())) return nullptr;
  return Items[size_t(index)].Get();
}

void TImageList::Clear(int32_t from) {
  // Releases the pictures from the given index on and leaves Count and the room alone, so the
  // indices stay in use.
  for (int32_t i = std::max(from, 0); i < Count && i < int32_t(Items.size()); ++i) Items[size_t(i)] = nullptr;
}

void TImageList::SetCount(int32_t n) {
  n = std::max(n, 0);
  if (int32_t(Items.size()) < n)
    Items.resize(size_t(n));
  else
    for (size_t i = size_t(n); i < Items.size(); ++i) Items[i] = nullptr;
  Count = n;
}

int32_t TImageList::AllocItem(int32_t capacity) {
  // The capacity matters for the first allocation alone; after that the room doubles. The returned
  // index is the old Count.
  if (Items.empty())
    Items.resize(size_t(std::max(capacity, 1)));
  else if (Count >= int32_t(Items.size()))
    Items.resize(Items.size() * 2);
  return Count++;
}

TImage* TImageCollection::GetImage(int32_t list, int32_t index) const {
  if (list < 0 || list >= int32_t(Lists.size())) return nullptr;
  return Lists[size_t(list)].GetImage(index);
}

void TImageCollection::Clear() {
  // Empties the lists but keeps their number and factors, so an index from GetFactorList still
  // names the same factor.
  for (TImageList& l : Lists) l.Clear(0);
}

int32_t TImageCollection::AllocItem() {
  if (Lists.empty())
    Lists.resize(4);
  else if (Count >= int32_t(Lists.size()))
    Lists.resize(Lists.size() * 2);
  return Count++;
}

int32_t TImageCollection::FindFactorList(int32_t factor) const {
  // The search stops at Count, since the spare lists behind it carry a Factor nobody has assigned
  // and could match by chance.
  for (int32_t i = 0; i < Count && i < int32_t(Lists.size()); ++i)
    if (Lists[size_t(i)].Factor == factor) return i;
  return -1;
}

int32_t TImageCollection::GetFactorList(int32_t factor) {
  const int32_t found = FindFactorList(factor);
  if (found >= 0) return found;
  // Reached only when the factor is not there yet, so each factor added this way has one list.
  const int32_t i = AllocItem();
  Lists[size_t(i)].Factor = factor;
  return i;
}

}  // namespace orv
