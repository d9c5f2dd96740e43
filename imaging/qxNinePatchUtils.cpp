/*
 * Cuts a picture into nine zones by four insets and draws it at any size: corners keep their size,
 * edges and centre stretch. Init9PatchEx copies the source area into the patch's own 32-bit bitmap
 * and notes whether the centre is one colour. Draw9PatchBitmapEx splits target and source by the
 * same insets and sends each pair of zones to a fill, a copy or a stretch, which blend onto the
 * target within the clip. The image functions layer several patches on one new bitmap.
 */
#include "imaging/qxNinePatchUtils.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// The four zone boundaries of the span A0..A1 with insets I0 (start) and I1 (end).
void ZoneBounds(int32_t a0, int32_t a1, int32_t i0, int32_t i1, int32_t b[4]) {
  // When the insets overlap, both inner boundaries meet halfway: span 0..10 with insets 8 and 6
  // gives mid (8 + 4) / 2 = 6 and bounds 0, 6, 6, 10, so the middle is empty. A0 must not exceed
  // A1, which the callers ensure by refusing empty rectangles first.
  int64_t mid = (int64_t(a0) + i0 + a1 - i1) / 2;
  mid = std::clamp<int64_t>(mid, a0, a1);
  b[0] = a0;
  b[1] = int32_t(std::min<int64_t>(int64_t(a0) + i0, mid));
  b[2] = int32_t(std::max<int64_t>(int64_t(a1) - i1, mid));
  b[3] = a1;
}

// Boundaries of a 3 x 3 grid; j picks the column, i the row, and Zone(1, 1) is the centre.
struct TZones {
  int32_t X[4];
  int32_t Y[4];
  TRect Zone(int32_t j, int32_t i) const { return TRect{X[j], Y[i], X[j + 1], Y[i + 1]}; }
};

TZones ZonesOf(const TRect& r, const TRect& insets) {
  TZones z;
  ZoneBounds(r.Left, r.Right, insets.Left, insets.Right, z.X);
  ZoneBounds(r.Top, r.Bottom, insets.Top, insets.Bottom, z.Y);
  return z;
}

int32_t W(const TRect& r) {
  return r.Right - r.Left;
}
int32_t H(const TRect& r) {
  return r.Bottom - r.Top;
}

// Rectangles that do not meet give crossed edges, which IsEmpty recognizes.
TRect Intersect(const TRect& a, const TRect& b) {
  return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
               std::min(a.Bottom, b.Bottom)};
}

bool IsEmpty(const TRect& r) {
  return r.Left >= r.Right || r.Top >= r.Bottom;
}

// The area must already lie inside the bitmap; the caller clips it.
void FillZone(TDirectBitmap* dst, const TRect& area, const TFColorA& c) {
  if (c.A == 0 || IsEmpty(area)) return;
  if (c.A == 255) {
    dst->FillRect(area, c);
    return;
  }
  for (int32_t y = area.Top; y < area.Bottom; ++y)
    for (int32_t x = area.Left; x < area.Right; ++x)
      DrawFColorAToFColorA(dst->Rows32[size_t(y)][size_t(x)], c);
}

// The source pixel is found from the unclipped corners, so clipping does not shift the picture:
// with d.Left -5 and s.Left 10, target column 0 reads source column 15.
void CopyZone(TDirectBitmap* dst, const TRect& d, const TRect& s, const TRect& clip, TDirectBitmap* src) {
  int32_t x1 = d.Left, y1 = d.Top, w = W(d), h = H(d), x2 = s.Left, y2 = s.Top;
  if (!GetCommonRect(x1, y1, w, h, x2, y2, TSize{dst->Width, dst->Height}, TSize{src->Width, src->Height}))
    return;
  const TRect area = Intersect(TRect{x1, y1, x1 + w, y1 + h}, clip);
  for (int32_t y = area.Top; y < area.Bottom; ++y)
    for (int32_t x = area.Left; x < area.Right; ++x)
      DrawFColorAToFColorA(dst->Rows32[size_t(y)][size_t(x)],
                           src->Rows32[size_t(s.Top + y - d.Top)][size_t(s.Left + x - d.Left)]);
}

// Source pair and 16-bit weight of one destination column or row.
struct TSample {
  int32_t I0, I1, F;
};

// Offset 3 at scale 0.5 is t = 1.5: with start 10 the pair is 11 and 12 and the weight 32768, half
// of 65536. The clamps repeat the last pixel at the end, so no sample comes from the neighbouring
// zone.
TSample SampleAt(int32_t offset, double scale, int32_t start, int32_t end) {
  const double t = double(offset) * scale;
  const double whole = std::trunc(t);
  TSample s;
  s.I0 = std::clamp(int32_t(whole) + start, 0, end - 1);
  s.I1 = std::min(s.I0 + 1, end - 1);
  s.F = int32_t(std::nearbyint((t - whole) * 65536.0 - 0.5));
  return s;
}

int32_t Lerp16(int32_t a, int32_t b, int32_t f) {
  // The division rounds towards A: from 10 to 21 at weight 32768 gives 15, from 21 to 10 gives 16.
  return a + int32_t(int64_t(b - a) * f / 65536);
}

void StretchZone(TDirectBitmap* dst, const TRect& d, const TRect& s, const TRect& clip, TDirectBitmap* src) {
  const TRect area = Intersect(d, clip);
  if (IsEmpty(area)) return;
  // The first and last pixels of both zones are matched: 5 source pixels over 9 target pixels step
  // by 4 / 8 = 0.5. A target one pixel wide would divide by zero, so it takes the first source
  // pixel.
  const double xs = W(d) == 1 ? 0.0 : double(W(s) - 1) / double(W(d) - 1);
  const double ys = H(d) == 1 ? 0.0 : double(H(s) - 1) / double(H(d) - 1);
  // The column samples are the same for each row, so they are computed once.
  std::vector<TSample> cols(size_t(W(area)));
  for (int32_t x = area.Left; x < area.Right; ++x)
    cols[size_t(x - area.Left)] = SampleAt(x - d.Left, xs, s.Left, s.Right);
  for (int32_t y = area.Top; y < area.Bottom; ++y) {
    const TSample row = SampleAt(y - d.Top, ys, s.Top, s.Bottom);
    const TFColorA* r0 = src->Rows32[size_t(row.I0)].data();
    const TFColorA* r1 = src->Rows32[size_t(row.I1)].data();
    TFColorA* out = dst->Rows32[size_t(y)].data();
    for (int32_t x = area.Left; x < area.Right; ++x) {
      const TSample& c = cols[size_t(x - area.Left)];
      TFColorA p;
      // Each of the four channels, alpha included, is interpolated along both rows and then
      // between them; only the result is blended onto the target.
      for (int32_t b = 0; b < 4; ++b) {
        const int32_t top = Lerp16(r0[c.I0][b], r0[c.I1][b], c.F);
        const int32_t bottom = Lerp16(r1[c.I0][b], r1[c.I1][b], c.F);
        p[b] = uint8_t(Lerp16(top, bottom, row.F));
      }
      DrawFColorAToFColorA(out[x], p);
    }
  }
}

bool IsMonoColour(TDirectBitmap* bmp, const TRect& r) {
  // An empty centre has no pixel to fill with, so it does not count as one colour.
  if (IsEmpty(r)) return false;
  const TFColorA first = bmp->Rows32[size_t(r.Top)][size_t(r.Left)];
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x)
      if (bmp->Rows32[size_t(y)][size_t(x)] != first) return false;
  return true;
}

}  // namespace

void Init9PatchEx(T9Patch& patch, TBitmap* bmp, const TRect& srcRect, int32_t left, int32_t top,
                  int32_t right, int32_t bottom) {
  // Cleared before any return, so a refused source leaves an empty patch; Free9Patch relies on
  // this to release the bitmap.
  patch.Bitmap = nullptr;
  patch.Flags = T9PatchFlags{};
  patch.Bounds = TRect{0, 0, 0, 0};
  patch.Insets = TRect{0, 0, 0, 0};
  if (!bmp) return;
  // The insets count from the edges of this trimmed area, not from those of srcRect.
  const TRect src = Intersect(srcRect, TRect{0, 0, bmp->Width, bmp->Height});
  if (IsEmpty(src) || !bmp->PixelFormat) {
    // Nothing to copy: an empty patch, never a picture without pixels.
    ORV_ASSERT_FAIL("");
    return;
  }
  patch.Bounds = TRect{0, 0, W(src), H(src)};
  patch.Bitmap = New<TDirectBitmap>(W(src), H(src), PF_BGRA8);
  patch.Bitmap->AssignPixels(patch.Bounds, bmp, TPoint{src.Left, src.Top});
  // Negative insets would put zones outside the picture.
  patch.Insets = TRect{std::max(left, 0), std::max(top, 0), std::max(right, 0), std::max(bottom, 0)};
  if (IsMonoColour(patch.Bitmap.Get(), ZonesOf(patch.Bounds, patch.Insets).Zone(1, 1)))
    patch.Flags.Include(pf_monocenter);
}

void Init9Patch(T9Patch& patch, TBitmap* bmp, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const TRect all = bmp ? TRect{0, 0, bmp->Width, bmp->Height} : TRect{0, 0, 0, 0};
  Init9PatchEx(patch, bmp, all, left, top, right, bottom);
}

void Free9Patch(T9Patch& patch) {
  Init9Patch(patch, nullptr, 0, 0, 0, 0);
}

void Replace9PatchColors(T9Patch& patch, std::span<const TFColor> fromColors,
                         std::span<const TFColor> toColors, int32_t count) {
  if (!patch.Bitmap) return;
  size_t n = std::min(fromColors.size(), toColors.size());
  // A count below 1 means all pairs, as far as both lists reach.
  if (count > 0) n = std::min(n, size_t(count));
  if (n == 0) return;
  // The first matching pair wins and ends the search, so swapping two colours does not turn a
  // pixel back. Equal pixels get equal replacements, so a one-colour centre stays one and Flags
  // still holds.
  for (TFColorALine& row : patch.Bitmap->Rows32)
    for (TFColorA& p : row)
      for (size_t k = 0; k < n; ++k)
        if (p.Color() == fromColors[k]) {
          p.SetColor(toColors[k]);
          break;
        }
}

void Draw9PatchBitmap(TDirectBitmap* dst, const TRect& rect, const T9Patch& patch) {
  if (!dst) return;
  Draw9PatchBitmapEx(dst, rect, TRect{0, 0, dst->Width, dst->Height}, patch);
}

void Draw9PatchBitmapEx(TDirectBitmap* dst, const TRect& rect, const TRect& clipRect, const T9Patch& patch) {
  if (!dst) return;
  const TRect clip = Intersect(clipRect, TRect{0, 0, dst->Width, dst->Height});
  if (IsEmpty(clip)) return;
  TDirectBitmap* src = patch.Bitmap.Get();
  // Other layouts would be written through the wrong row arrays: reported and left alone.
  if (dst->PixelFormat != PF_BGRA8 || (src && src->PixelFormat != PF_BGRA8)) {
    ORV_ASSERT_FAIL("");
    return;
  }
  if (!src || IsEmpty(Intersect(rect, clip))) return;
  const TZones dz = ZonesOf(rect, patch.Insets);
  const TZones sz = ZonesOf(patch.Bounds, patch.Insets);
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) {
      const TRect d = dz.Zone(j, i);
      const TRect s = sz.Zone(j, i);
      // Zones without area on either side are skipped; this also guarantees that the fill colour
      // and the stretch samples below exist.
      if (W(d) < 1 || H(d) < 1 || W(s) < 1 || H(s) < 1) continue;
      if (i == 1 && j == 1 && patch.Flags.Contains(pf_monocenter))
        FillZone(dst, Intersect(d, clip), src->Rows32[size_t(s.Top)][size_t(s.Left)]);
      else if (W(d) != W(s) || H(d) != H(s))
        StretchZone(dst, d, s, clip, src);
      else
        CopyZone(dst, d, s, clip, src);
    }
}

TRef<TImage> Get9PatchImage(int32_t w, int32_t h, std::span<const T9Patch> patches, int32_t count,
                            const std::u16string& name) {
  // AllocImageFromBitmap is a hook; until it is set there is no image to return.
  if (w < 1 || h < 1 || !AllocImageFromBitmap) return nullptr;
  size_t n = patches.size();
  if (count > 0) n = std::min(n, size_t(count));
  TRef<TDirectBitmap> bmp = New<TDirectBitmap>(w, h, PF_BGRA8);
  // Each patch covers the whole bitmap and is blended over those before it, so their order
  // matters.
  for (size_t k = 0; k < n; ++k) Draw9PatchBitmap(bmp.Get(), TRect{0, 0, w, h}, patches[k]);
  return AllocImageFromBitmap(TRef<TBitmap>(bmp.Get()), name);
}

TRef<TImage> Get9PatchListImage(int32_t w, int32_t h, const T9PatchList& list) {
  // A negative Count is taken as 0, and one beyond the storage is cut to it.
  const size_t n = std::min(list.Items.size(), size_t(std::max(list.Count, 0)));
  // An empty list draws nothing; a count of 0 must not mean "all the capacity".
  return Get9PatchImage(w, h, std::span<const T9Patch>(list.Items.data(), n), int32_t(n), u"");
}

// Count is the number of slots in use, Items.size() the capacity, which grows 4, 8, 16. Growing
// can move the items, so callers should keep the index, not a reference.
int32_t Alloc9PatchListItem(T9PatchList& list) {
  if (size_t(list.Count) >= list.Items.size())
    list.Items.resize(list.Items.empty() ? 4 : 2 * list.Items.size());
  return list.Count++;
}

// Empties the used patches but keeps the slots, so the next allocation finds them cleared.
void Free9PatchList(T9PatchList& list) {
  for (int32_t i = std::min(list.Count, int32_t(list.Items.size())) - 1; i >= 0; --i)
    Free9Patch(list.Items[size_t(i)]);
  list.Count = 0;
}

}  // namespace orv
