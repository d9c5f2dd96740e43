// The vertex buffer of T3DScreen: the triangles gathered between BeginPaint and EndPaint over one set
// of textures, drawn at EndPaint in one call with the shader their flags pick.

#include <algorithm>

#include "render3d/Dev3DApp2.h"

namespace orv {

namespace {

// Whether the coordinates of texture stage Stage stay on texture T's picture. Sampling clamps at the
// texture's edges, so only the right and bottom edge of a padded texture can be passed: beyond
// them lies padding, not the picture.
bool SamplesInsidePicture(const TCustomTexture* t, int32_t stage, std::span<const TVertexParams> vertices) {
  // These are the picture's far edges in texture coordinates, and the loop below compares each
  // vertex with them. A coordinate exactly on an edge still counts as inside.
  const float right = float(t->Size.cx * t->UScale), bottom = float(t->Size.cy * t->VScale);
  // On an axis without padding the picture fills the texture, so clamping keeps samples on the
  // picture and that axis needs no test.
  const bool padX = t->Size.cx < t->TexSize.cx, padY = t->Size.cy < t->TexSize.cy;
  if (!padX && !padY) return true;
  for (const TVertexParams& v : vertices) {
    const TFloatPoint& c = v.TexCoords[stage];
    if ((padX && c.X > right) || (padY && c.Y > bottom)) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TVertexBuffer

TVertexBuffer::TVertexBuffer(T3DScreen* screen) : T3DObject(screen) {}

// Any open batch is drawn first, because the vertex list it needs may be replaced here. A list
// that is already large enough is kept and only Limit moves: SetCount(500) on a list made for 1024
// triangles leaves Capacity at 1024 and sets Limit to 500.
void TVertexBuffer::SetCount(int32_t count, int32_t texCoordSets) {
  EndPaint();
  if (!VertexList || Capacity < count) {
    VertexList.Reset();
    // Capacity is stored even when no list can be created yet, so a later BeginPaint tries again
    // with the same size.
    Capacity = Limit = count;
    TexCoordSets = texCoordSets;
    if (Screen && Screen->Renderer && Screen->Renderer->RenderState != rs_WaitInit) {
      VertexList = Screen->Renderer->CreateVertexList(3 * count, TVertexFormat{vf_Color}, texCoordSets);
      // The list gets Clear3DObjects as its destroy request, which makes this object let go of the
      // list and of the batch that depends on it.
      if (VertexList) VertexList->DestroyRequest = TDestroyRequest::Of<&TVertexBuffer::Clear3DObjects>(this);
    }
  } else {
    Limit = count;
  }
}

// Opens a batch, first drawing one that is still open. Only the texture pointers are copied, so
// the textures must stay alive until EndPaint, which reads their settings.
void TVertexBuffer::BeginPaint(std::span<TCustomTexture* const> textures, int32_t count) {
  if (VertexList)
    EndPaint();
  else
    SetCount(Capacity == 0 ? 1024 : Capacity, count);
  // The array is sized for the full Capacity up front. EndPaint empties it again, so the size
  // checks in the add methods also turn away triangles that arrive outside a batch.
  Vertices.assign(size_t(3) * Capacity, TVertexParams{});
  ORV_ASSERT(count <= int32_t(textures.size()), "");
  count = std::clamp<int32_t>(count, 0, int32_t(textures.size()));
  // UseAlpha is only ever raised here, so a value that was already true survives an opaque
  // texture.
  if (count == 1 && textures[0]) UseAlpha = UseAlpha || textures[0]->Alpha != 255;
  Textures.assign(textures.begin(), textures.begin() + count);
  TexCount = count;
}

// Adds one triangle with coordinates for stage 0. When the batch is full and has at most one
// texture, it is drawn and reopened: with Limit 2, the third triangle draws the first two and is
// then stored at index 0. With more textures, a full batch rejects the triangle.
void TVertexBuffer::AddTriangle3D2(const TFColorA& c0, const TFColorA& c1, const TFColorA& c2,
                                   const T3DPoint& p0, const T3DPoint& p1, const T3DPoint& p2,
                                   const TFloatPoint& t0, const TFloatPoint& t1, const TFloatPoint& t2) {
  if (!VertexList) return;
  if (TriCount >= Limit) {
    if (TexCount < 2) {
      // The copy is needed because EndPaint clears Textures and zeroes TexCount before BeginPaint
      // reads them.
      std::vector<TCustomTexture*> keep = Textures;
      int32_t n = TexCount;
      EndPaint();
      BeginPaint(keep, n);
    } else {
      ORV_ASSERT_FAIL("");
      return;  // writing past the buffer would corrupt memory
    }
  }
  // Triangle number TriCount takes three consecutive vertices: with TriCount 4 they are 12, 13 and
  // 14, so at least 15 must exist.
  if (size_t(3) * (TriCount + 1) > Vertices.size()) return;
  const TFColorA c[3] = {c0, c1, c2};
  const T3DPoint p[3] = {p0, p1, p2};
  const TFloatPoint t[3] = {t0, t1, t2};
  for (int k = 0; k < 3; ++k) {
    TVertexParams& v = Vertices[size_t(3) * TriCount + k];
    v.Position = p[k];
    v.Color = c[k];
    v.TexCoords[0] = t[k];
  }
  ++TriCount;
}

// Writes only the coordinates of stage Index into the vertices at TriCount and then counts the
// triangle. Position and colour must already be there, so a caller adding a stage to an existing
// triangle first steps TriCount back onto it.
void TVertexBuffer::AppendTriangle(int32_t index, const TFloatPoint& t0, const TFloatPoint& t1,
                                   const TFloatPoint& t2) {
  if (!VertexList) return;
  ORV_ASSERT(TriCount < Limit, "");
  if (TriCount >= Limit || index < 0 || index >= 8 || size_t(3) * (TriCount + 1) > Vertices.size()) return;
  const TFloatPoint t[3] = {t0, t1, t2};
  for (int k = 0; k < 3; ++k) Vertices[size_t(3) * TriCount + k].TexCoords[index] = t[k];
  ++TriCount;
}

void TVertexBuffer::AddSlicedTriangle(std::span<const TFloatPoint> t0s, std::span<const TFloatPoint> t1s,
                                      std::span<const TFloatPoint> t2s, const T3DPoint& p0,
                                      const T3DPoint& p1, const T3DPoint& p2, const TFColorA& c0,
                                      const TFColorA& c1, const TFColorA& c2, int32_t count) {
  if (!Screen || !Screen->GetInited()) return;
  ORV_ASSERT(count <= int32_t(t0s.size()) && count <= int32_t(t1s.size()) && count <= int32_t(t2s.size()),
             "");
  ORV_ASSERT(count <= 7, "");
  ORV_ASSERT(count <= TexCount, "");
  // After the asserts the count is still cut to the shortest span, to 7 and to TexCount, so the
  // loops stay within the spans and Textures.
  count = std::min({count, int32_t(t0s.size()), int32_t(t1s.size()), int32_t(t2s.size()), 7, TexCount});
  if (count < 1) return;
  // These vertices only carry texture coordinates from SetTexturePosEx; positions and colours go
  // straight to AddTriangle3D2.
  TVertexParams v[3]{};
  for (int32_t i = 0; i < count; ++i) {
    TCustomTexture* tex = Textures[i];
    tex->SetTexturePosEx(v[0], t0s[i].X, t0s[i].Y, i);
    tex->SetTexturePosEx(v[1], t1s[i].X, t1s[i].Y, i);
    tex->SetTexturePosEx(v[2], t2s[i].X, t2s[i].Y, i);
  }
  AddTriangle3D2(c0, c1, c2, p0, p1, p2, v[0].TexCoords[0], v[1].TexCoords[0], v[2].TexCoords[0]);
  // Stage 0 went in with the triangle, and each further stage revisits it. If TriCount is 5 after
  // the add, it drops to 4, AppendTriangle fills vertices 12 to 14, and the count is 5 again.
  for (int32_t i = 1; i < count; ++i) {
    --TriCount;
    AppendTriangle(i, v[0].TexCoords[i], v[1].TexCoords[i], v[2].TexCoords[i]);
  }
}

// Uploads and draws the gathered triangles, then clears the batch whether or not anything was
// drawn. With no triangles only the clearing happens, so SetCount and BeginPaint can call it
// without checking.
void TVertexBuffer::EndPaint() {
  if (VertexList && Screen && Screen->GetInited() && TriCount > 0) {
    VertexList->SetItems(0, Vertices, 0, 3 * TriCount);
    VertexList->SetRenderUsage(0, TriCount, pt_TriangleList);
    std::vector<T3DTexture*> dev(size_t(std::max(TexCount, 0)), nullptr);
    bool prem = false;
    // The base shaders give each fragment its vertex alpha times the alpha of texture 0: with every
    // texture opaque where the triangles sample it, vertex alpha is all there is.
    bool opaqueTextures = true;
    for (int32_t i = 0; i < TexCount; ++i) {
      TCustomTexture* t = Textures[i];
      T3DTexture* d = t ? t->GetTexture() : nullptr;
      dev[i] = d;
      // A missing device texture counts as not opaque. Once one texture fails, the short circuit
      // skips the vertex scan for the rest; with no textures the flag stays true.
      opaqueTextures = opaqueTextures && d && t->DrawsOpaque() &&
                       SamplesInsidePicture(t, i, std::span(Vertices).first(size_t(3) * TriCount));
      if (!d) continue;
      prem = prem || d->Premultiplied;
      d->SetAddressMode(tam_Clamp, tam_Clamp);
      d->SetFiltering(t->PointFiltering ? tf_Nearest : tf_Bilinear);
      d->SetMipLevelsUsage(t->Anisotropic);
      d->SetMipLodBias(float(t->MipLodBias));
    }
    TShader* shader;
    if (TexCount == 0) {
      shader = Screen->GetShader(TDrawFlags{df_Color, df_Alpha}, {}, 0);
    } else {
      // One premultiplied texture is enough to give the whole batch the colour and alpha shader.
      // Otherwise UseAlpha matters only for a single texture: with two plain textures and
      // UseColors false, the flags are df_Textures alone.
      TDrawFlags flags = (prem || UseColors)           ? TDrawFlags{df_Textures, df_Color, df_Alpha}
                         : (TexCount == 1 && UseAlpha) ? TDrawFlags{df_Textures, df_Alpha}
                                                       : TDrawFlags{df_Textures};
      shader = Screen->GetShader(flags, dev, TexCount);
    }
    TDrawOperator* op = shader ? shader->GetOperator() : nullptr;
    if (opaqueTextures)
      Screen->Renderer->DrawVertexAlphaPrimitive(dev, TexCount, VertexList.Get(), op);
    else
      Screen->Renderer->DrawPrimitive(dev, TexCount, VertexList.Get(), op);
  }
  Textures.clear();
  Vertices.clear();
  TexCount = TriCount = 0;
}

// Drops the list and any pending triangles without drawing them. Capacity is kept, so the next
// BeginPaint creates a list of the same size.
void TVertexBuffer::Clear3DObjects() {
  VertexList.Reset();
  Textures.clear();
  Vertices.clear();
  TexCount = Limit = TriCount = 0;
}

}  // namespace orv
