#pragma once
// Transition meshes on the 3D screen. The effecter owns the offscreen buffers into which the drawer
// renders the slide pictures of a running transition, the two vertex buffers the tiles fill and a
// one-cell controller over the transition rectangle; its tiles put the triangles of a filter into the
// vertex buffers with the buffer as texture. It also copies blocks of a target onto itself through a
// scratch texture, which repeats the edges of a drawn picture outward so that a moved picture never
// samples black past its edge.
//
// Main (drawing) thread only, inside a scene; the buffers are borrowed per transition frame
// (InitCells) and given back (ClearCells).
//
// The transition factory lives here too: a slide's transition description becomes the filter that
// draws it, initialised for the transition rectangle; transitions made of a slide's own objects come
// from a hook the playback engine installs.

#include <cstdint>

#include "drawing/qxDrawFilter.h"
#include "drawing/qxRenderTargets.h"
#include "drawing/qxTriController.h"
#include "foundation/SysObj.h"
#include "render3d/Dev3DApp2.h"

namespace orv {

class TCustomD3DEffecter;
class TIniList;
class TZylEffect;

// Draws a picture into the buffer being filled; the two points are the top-left and bottom-right
// corners of the area that will be seen.
using TOnDrawScreen = TMethod<void(const TPoint& topLeft, const TPoint& bottomRight)>;

class TD3DTriController : public TEffController {
 public:
  explicit TD3DTriController(TCustomD3DEffecter* effecter) : Effecter(effecter) {}
  // A TD3DTriTile.
  TRef<TEffTile> AllocTile(const TRect& rect, const TPoint& pos) override;
  // The effecter's viewport.
  TRect GetViewport() override;

  TCustomD3DEffecter* Effecter = nullptr;  // not owned: the effecter owns the controller
};

// A tile that puts its triangles into the effecter's vertex buffers. Triangle coordinates are pixels
// of the drawing target; texture coordinates are pixels of the buffer.
class TD3DTriTile : public TEffTile {
 public:
  TD3DTriTile(TD3DTriController* controller, const TRect& rect, const TPoint& pos);

  // Locks a vertex buffer (the textured one with UseTexture) and sets its colour-and-alpha switch.
  // Beginning while drawing is an assertion; the locked buffer is kept.
  void BeginDraw(bool useTexture, bool colorAlpha) override;
  // White with alpha trunc(A); a vertex on the left or top edge of the effecter's rectangle is moved
  // two pixels past it; the texture coordinate is the (moved) position.
  void AddTransTriangle(std::span<const TPointInfo> points) override;
  void AddColorTriangle(std::span<const TPointInfo> points, std::span<const TFColorA> colors) override;
  // Grey trunc(Src.A), opaque; texture coordinate Src minus the tile's grid position.
  void AddMapTriangle(std::span<const TPointInfo> src, std::span<const TPointInfo> dst) override;
  void AddColorTriangle3D(std::span<const T3DPointInfo> points, std::span<const TFColorA> colors) override;
  void AddMapTriangle3D(std::span<const TPointInfo> src, std::span<const T3DPointInfo> dst) override;
  // Draws what was collected; ending while idle is an assertion and draws nothing.
  void EndDraw() override;

  TCustomD3DEffecter* Effecter = nullptr;  // not owned
  TVertexBuffer* VB = nullptr;             // the locked buffer (the effecter's), nil while idle

 private:
  // One textured vertex triangle: positions, grey or white colours and pixel texture coordinates.
  void AddTextured(const T3DPoint (&p)[3], const TFloatPoint (&t)[3], const TFColorA (&c)[3]);
  void AddPlain(const T3DPoint (&p)[3], std::span<const TFColorA> colors);
};

class TCustomD3DEffecter : public TRefObject {
 public:
  // The screen must not be nil (an assertion). Pool lends the two buffers of the two-buffer mode.
  TCustomD3DEffecter(T3DScreen* screen, TRenderTargetManager* pool);
  // Returns the buffers, then frees the vertex buffers, the scratch texture, the controller and the
  // own pool.
  void Dispose() override;

  // The transition rectangle: the own pool takes its size and the controller one cell over it.
  virtual void Init(const TRect& rect);
  void SetViewport(const TRect& rect) { Viewport = rect; }
  // TwoBuffers: Buffer0 and Buffer1 from the shared pool; else Buffer0 from the own pool (only the
  // buffers still missing are taken).
  void InitCells(bool twoBuffers);
  // Gives both buffers back to the pools they came from.
  void ClearCells();
  // Buffer0 or Buffer1; any other index is an assertion and nil.
  TCustomTexture* GetBuffer(int32_t index);
  void Swap() { Swapped = !Swapped; }
  // Renders a picture into the current buffer (Buffer1 when swapped), cleared to transparent black.
  void DrawToBuffer(const TOnDrawScreen& onDrawScreen);
  // Renders the picture into Buffer0, cleared to opaque black, repeats its right and bottom edges
  // when Expand, and answers the controller.
  TEffController* GetEffectController(const TOnDrawScreen& onDrawScreen, bool expand);
  // Starts painting the textured buffer with Buffer0 (UseTexture) or the plain one; Col and Row are
  // not used.
  TVertexBuffer* LockVertex(int32_t col, int32_t row, bool useTexture);
  // Ends painting: the triangles are uploaded and drawn.
  void UnlockVertex(TVertexBuffer* vb);
  // Copies the block (X, Y, W, H) of Target to (DstX, DstY) of the same target through the 256 x 256
  // scratch texture, in batches of at most 20 pieces, two renderer copies per batch. The block is
  // clipped to the target.
  void CopyRect(TCustomTexture* target, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dstX,
                int32_t dstY);
  // Repeats the right column and bottom row of the drawn area R (buffer pixels, right and bottom
  // exclusive) once, or with Doubling in bands of 1, 2, 4, 8 and 16; nothing for an empty R.
  void ExpandIfNeed(TCustomTexture* target, const TRect& r, bool doubling);
  // The part of Buffer that will be seen: the viewport within the buffer placed at the rectangle's
  // top left; EMPTYRECT when there is none.
  TRect DrawnArea(TCustomTexture* buffer) const;

  T3DScreen* Screen = nullptr;  // not owned
  TRef<TRenderTargetManager> SharedPool;
  TRef<TRenderTargetManager> OwnPool;
  TRect Rect{0, 0, 0, 0};
  TRect Viewport{0, 0, 0, 0};
  TRef<TVertexBuffer> TexVB;
  TRef<TVertexBuffer> PlainVB;
  TRef<TD3DTriController> Controller;
  TRef<TRenderTargetTexture> Buffer0;
  TRef<TRenderTargetTexture> Buffer1;
  TRef<TRenderTargetTexture> CopyTexture;
  bool Swapped = false;

 private:
  // Binds Buffer (its origin at the rectangle's top left), clears it to Color, calls the callback
  // with the drawn area and unbinds it; the screen state comes back as it was.
  TRect RenderInto(TRenderTargetTexture* buffer, const TFColorA& color, const TOnDrawScreen& onDrawScreen);
};

// The slide-made transition of a library effect: given the owner handed to GetFilter (the incoming
// slide) and the effect's INI node (nil when it has none), a new filter (the caller's reference) or
// nil. Set once by the playback engine at its unit start, before any frame; main thread.
using TGetSlideFilterFunc = TRef<TDrawFilter> (*)(TRefObject* owner, TIniList* effectNode);
extern TGetSlideFilterFunc GetSlideFilter;

// The filter of one transition, initialised for Rect with the length Time and a soft edge of Smooth
// times the rectangle's width; nil for a nil effect or a description of a kind whose tested flags
// are all clear. Owner is handed on to GetSlideFilter. Reals of the description that are missing or
// not finite count as the effect reader's defaults.
TRef<TDrawFilter> GetFilter(const TRect& rect, TZylEffect* effect, double time, double smooth,
                            TRefObject* owner);

}  // namespace orv
