// The grid of triangle tiles and the 3D effecter on a recording screen: tile look-ups and bounds, the
// multi-tile's cutting and fanning, the vertices the drawing tiles make, the buffers' pools, clears and
// drawn areas, and the block copies through the scratch texture.

#include <gtest/gtest.h>

#include "drawing/Dev3DEffects2.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "drawing/tests/TransitionTestSupport.h"
#include "render3d/BaseShaders.h"
#include "render3d/tests/ScreenFakes.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TRecController;
using test::TTileCall;

// ---------------------------------------------------------------------------------------------
// Controller and multi-tile

TEST(TransitionController, ACellLessGridHasTheEmptyBounds) {
  // Cells are counted as lines minus one, so a single line along either axis leaves the grid
  // without cells, and its bounds are then EMPTYRECT instead of a zero-sized rectangle at some
  // corner.
  auto c = New<TRecController>();
  const float one[] = {5};
  const float two[] = {0, 10};
  c->Init(one, two);
  EXPECT_EQ(c->GetBounds(), EMPTYRECT);
  // The empty rectangle is inverted, with Left at the largest 32-bit value and Bottom at the
  // smallest. The smallest is spelled as a subtraction because the literal 2147483648 does not fit
  // an int.
  EXPECT_EQ(c->GetBounds().Left, 2147483647);
  EXPECT_EQ(c->GetBounds().Bottom, -2147483647 - 1);
  c->Init(two, one);
  EXPECT_EQ(c->GetBounds(), EMPTYRECT);
  EXPECT_EQ(c->ColsCount, 1);
  EXPECT_EQ(c->RowsCount, 0);
}

TEST(TransitionController, TilesAreMadeOnceWithTruncatedCellsAndNilOutsideTheGrid) {
  auto c = New<TRecController>();
  // Fractions are cut off, not rounded: 0.5 becomes 0, 10.7 becomes 10, 30.2 becomes 30 and 20.9
  // becomes 20. Rounding would give 11 and 21 and fail the rectangles below.
  const float xs[] = {0.5f, 10.7f, 30.2f};
  const float ys[] = {0, 20.9f};
  c->Init(xs, ys);
  EXPECT_EQ(c->GetBounds(), (TRect{0, 0, 30, 20}));
  TEffTile* t = c->GetTile(1, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Rect, (TRect{10, 0, 30, 20}));
  EXPECT_EQ(t->Pos, (TPoint{1, 0}));
  EXPECT_EQ(t->Controller, c.Get());
  EXPECT_EQ(c->GetTile(1, 0), t) << "kept";
  test::TStdOutCapture out;
  // Two columns and one row make (2, 0) and (0, 1) the first indices past each end, and (-1, 0)
  // the nearest one before the start. A bad index prints an assertion and yields nil; the run goes
  // on.
  for (const TPoint p : {TPoint{2, 0}, TPoint{0, 1}, TPoint{-1, 0}}) {
    // Emptied in each round, so an assertion printed for an earlier index cannot satisfy the check
    // for this one.
    out.Clear();
    EXPECT_EQ(c->GetTile(p.X, p.Y), nullptr);
    EXPECT_TRUE(out.Contains("Assertion: ")) << p.X << "," << p.Y;
  }
  c->Init(xs, ys);
  EXPECT_NE(c->GetTile(1, 0), nullptr);
}

TEST(TransitionController, TheMultiTileBeginsAndEndsEveryCellRowByRowAndFansItsPieces) {
  auto c = New<TRecController>();
  const float xs[] = {0, 10, 20};
  const float ys[] = {0, 10, 20};
  c->Init(xs, ys);
  TEffTile* m = c->GetMultiTile();
  EXPECT_EQ(m->Rect, (TRect{0, 0, 20, 20}));
  EXPECT_EQ(c->GetMultiTile(), m);
  // The first argument is the texture switch and the second the colour-and-alpha switch. The cells
  // are expected to be begun with the opposite pair, texture on and colour alpha off, so the
  // multi-tile does not pass its own arguments on.
  m->BeginDraw(false, true);
  // Only the first row's cells: the triangle is cut at x = 10 into a triangle and a quadrangle.
  const TPointInfo tri[3] = {{2, 2, 0}, {18, 2, 160}, {2, 8, 0}};
  // The cut at x = 10 lies halfway along both long edges. From (2, 2, 0) to (18, 2, 160) it gives
  // (10, 2, 80), and from (18, 2, 160) to (2, 8, 0) it gives (10, 5, 80).
  m->AddTransTriangle(tri);
  EXPECT_TRUE(c->Log.empty()) << "the cells are drawn at EndDraw";
  m->EndDraw();
  // The log holds begins and ends but no triangles, which are looked up in each tile's Calls.
  // Columns run fastest, and a cell is ended before the next one is begun.
  EXPECT_EQ(c->Log, (std::vector<std::string>{"begin 0,0", "end 0,0", "begin 1,0", "end 1,0", "begin 0,1",
                                              "end 0,1", "begin 1,1", "end 1,1"}));
  const std::vector<TTileCall>& left = c->Tile(0, 0)->Calls;
  ASSERT_EQ(left.size(), 4u);  // begin, two fan triangles, end
  EXPECT_TRUE(left[0].UseTexture);
  EXPECT_FALSE(left[0].ColorAlpha);
  // The quadrangle p0, (10, 2), (10, 5), p2 as (first, previous, current).
  const TPointInfo q1{10, 2, 80}, q2{10, 5, 80};
  // Cut points are interpolated floats, so they are compared with a tolerance. Alpha gets a wider
  // one because its values run into the hundreds.
  auto same = [](const TPointInfo& a, const TPointInfo& b) {
    return std::fabs(a.X - b.X) < 1e-4 && std::fabs(a.Y - b.Y) < 1e-4 && std::fabs(a.A - b.A) < 1e-3;
  };
  // A polygon of n points fans into n - 2 triangles that all start at its first point, so the four
  // points here give (p0, q1, q2) and (p0, q2, p2).
  EXPECT_TRUE(same(left[1].Points[0], tri[0]) && same(left[1].Points[1], q1) && same(left[1].Points[2], q2));
  EXPECT_TRUE(same(left[2].Points[0], tri[0]) && same(left[2].Points[1], q2) &&
              same(left[2].Points[2], tri[2]));
  EXPECT_EQ(c->Tile(1, 0)->Calls.size(), 3u) << "one triangle on the right";
  EXPECT_EQ(c->Tile(0, 1)->Calls.size(), 2u) << "an empty cell is begun and ended";
  // The separator was cleared: a second frame starts afresh.
  c->ResetCalls();
  // Resetting the calls empties the recording, not the multi-tile. A triangle left over in the
  // separator would be fanned again by this EndDraw and show up in the count.
  m->BeginDraw(true, false);
  m->EndDraw();
  EXPECT_EQ(c->Triangles().size(), 0u);
}

TEST(TransitionController, TheMultiTileRefusesTheOtherSortsOfTriangle) {
  auto c = test::OneCell(20, 20);
  TEffTile* m = c->GetMultiTile();
  test::TStdOutCapture out;
  // The triangle lies well inside the single 20 x 20 cell, so a cell without triangles at the end
  // means they were refused, not that they missed the grid.
  const TPointInfo p[3] = {{1, 1, 255}, {9, 1, 255}, {1, 9, 255}};
  const T3DPointInfo q[3] = {{1, 1, 0, 0}, {9, 1, 0, 0}, {1, 9, 0, 0}};
  const TFColorA colors[3] = {CLA_WHITE, CLA_WHITE, CLA_WHITE};
  m->BeginDraw(true, false);
  m->AddColorTriangle(p, colors);
  m->AddMapTriangle(p, p);
  m->AddColorTriangle3D(q, colors);
  m->AddMapTriangle3D(p, q);
  m->EndDraw();
  int refused = 0;
  // The comparison adds 1 for each matching line, so the total of four asks for one message from
  // each of the four refused calls.
  for (const std::string& line : out.Lines()) refused += line.find("Not Supported Yet") != std::string::npos;
  EXPECT_EQ(refused, 4) << out.Text();
  EXPECT_EQ(c->Tile(0, 0)->Calls.size(), 2u) << "begin and end only";
}

TEST(TransitionController, AMultiTileWithoutControllerIsAnAssertionAndDrawsNothing) {
  test::TStdOutCapture out;
  // A failed assertion prints and lets the constructor finish, so the object exists without a grid
  // and its later calls have to cope with that.
  auto m = New<TMultiTile>(nullptr);
  EXPECT_TRUE(out.Contains("Assertion: "));
  EXPECT_EQ(m->Rect, EMPTYRECT);
  const TPointInfo tri[3] = {{1, 1, 255}, {9, 1, 255}, {1, 9, 255}};
  // The whole begin, add and end sequence must pass without a controller to reach cells through
  // and without a separator to collect the triangle.
  m->BeginDraw(true, false);
  m->AddTransTriangle(tri);
  m->EndDraw();
  EXPECT_EQ(m->Separator, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Drawing tiles and the effecter on a recording screen

struct TEffecterFixture : test::TFakeDrawer {
  TEffecterFixture() : test::TFakeDrawer(64, 32) {
    Effecter = New<TCustomD3DEffecter>(Screen.Get(), Drawer->TargetPool.Get());
    // The scene is opened here and closed in the destructor, so every draw of a test falls inside
    // one scene.
    Screen->BeginScene();
  }
  ~TEffecterFixture() {
    // The scene ends before the effecter goes. Both steps run in this body, while the base class
    // still holds the screen and the shared pool that the effecter was given.
    Screen->EndScene(false);
    Effecter.Reset();
  }
  // The vertices of the last draw.
  const std::vector<TVertexParams>& LastVertices() { return R()->Draws.back().Vertices; }
  // It has no grid and no buffers yet: a test calls Init for the one-cell grid and InitCells for
  // the buffers before it asks for tiles to draw with.
  TRef<TCustomD3DEffecter> Effecter;
};

TEST(TransitionTiles, ATransparentTriangleMovesLeftAndTopEdgeVerticesOutAndKeepsItsAlphaByte) {
  TEffecterFixture f;
  // The rectangle starts at (4, 2) and not at the origin, so the move is measured from the tile's
  // own left and top edges.
  f.Effecter->Init(TRect{4, 2, 60, 30});
  f.Effecter->InitCells(false);
  TEffTile* tile = f.Effecter->Controller->GetTile(0, 0);
  ASSERT_NE(tile, nullptr);
  tile->BeginDraw(true, false);
  // The first vertex sits on the left and top edges and moves out by 2 each way, to (2, 0). The
  // other two touch the right and bottom edges and stay where they are.
  const TPointInfo tri[3] = {{4, 2, 300.7f}, {60, 10, 127.5f}, {20, 30, 0.9f}};
  tile->AddTransTriangle(tri);
  tile->EndDraw();
  ASSERT_EQ(f.R()->Draws.size(), 1u);
  const std::vector<TVertexParams>& v = f.LastVertices();
  ASSERT_EQ(v.size(), 3u);
  const TCustomTexture* buffer = f.Effecter->GetBuffer(0);
  // The alpha is truncated and then cut to its low byte, not held at 255: 300.7 becomes 300 and
  // 300 - 256 = 44. In the same way 127.5 gives 127 and 0.9 gives 0.
  struct TExpect {
    float X, Y;
    uint8_t A;
  } expected[3] = {{2, 0, 44}, {60, 10, 127}, {20, 30, 0}};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(v[size_t(k)].Position.X, expected[k].X);
    EXPECT_EQ(v[size_t(k)].Position.Y, expected[k].Y);
    EXPECT_EQ(v[size_t(k)].Position.Z, 0.0f);
    EXPECT_EQ(v[size_t(k)].Color, FColorA(255, 255, 255, expected[k].A));
    // The texture coordinate follows the moved position, so the first vertex samples at 2 / width
    // and not at 4 / width. The divisor is the texture's real size, TexSize.
    EXPECT_FLOAT_EQ(v[size_t(k)].TexCoords[0].X, expected[k].X / float(buffer->TexSize.cx));
    EXPECT_FLOAT_EQ(v[size_t(k)].TexCoords[0].Y, expected[k].Y / float(buffer->TexSize.cy));
  }
  EXPECT_EQ(f.R()->Draws.back().TextureCount, 1);
  EXPECT_EQ(f.R()->Draws.back().Shader, BASE2) << "an opaque buffer with the vertex alpha";
}

TEST(TransitionTiles, MappedTrianglesAreGreyOpaqueAndSampleRelativeToTheGridPosition) {
  TEffecterFixture f;
  f.Effecter->Init(TRect{0, 0, 64, 32});
  f.Effecter->InitCells(false);
  const float xs[] = {0, 32, 64};
  const float ys[] = {0, 32};
  // This replaces the one-cell grid from Init with two columns, so that a tile with a column index
  // other than 0 can be tested.
  f.Effecter->Controller->Init(xs, ys);
  TEffTile* tile = f.Effecter->Controller->GetTile(1, 0);
  ASSERT_NE(tile, nullptr);
  // The alpha of the source points becomes the grey level, truncated, so 77.9 gives 77. The
  // destination points carry alpha 0, which must not reach the vertices.
  const TPointInfo src[3] = {{40, 10, 77.9f}, {50, 10, 200}, {40, 20, 255}};
  // These points lie left of the tile, which covers x from 32 to 64, and are still expected
  // unchanged: a mapped triangle is neither clipped nor shifted to its tile.
  const TPointInfo dst[3] = {{0, 1, 0}, {10, 1, 0}, {0, 11, 0}};
  const T3DPointInfo dst3[3] = {{0, 1, 5, 0}, {10, 1, 6, 0}, {0, 11, 7, 0}};
  const TCustomTexture* buffer = f.Effecter->GetBuffer(0);
  // Both forms share X and Y and differ in depth alone: the flat one puts every vertex at Z = 0,
  // the 3D one hands over 5, 6 and 7.
  for (const bool deep : {false, true}) {
    SCOPED_TRACE(deep ? "3D" : "flat");
    tile->BeginDraw(true, true);
    if (deep)
      tile->AddMapTriangle3D(src, dst3);
    else
      tile->AddMapTriangle(src, dst);
    tile->EndDraw();
    const std::vector<TVertexParams>& v = f.LastVertices();
    ASSERT_EQ(v.size(), 3u);
    const uint8_t grey[3] = {77, 200, 255};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(v[size_t(k)].Color, FColorA(grey[k], grey[k], grey[k], 255));
      EXPECT_EQ(v[size_t(k)].Position.X, dst[k].X);
      EXPECT_EQ(v[size_t(k)].Position.Y, dst[k].Y);
      EXPECT_EQ(v[size_t(k)].Position.Z, deep ? dst3[k].Z : 0.0f);
      // What is subtracted is the tile's column index, 1, not its pixel offset, 32: the source x
      // of 40 samples at 39 / width. The tile is in row 0, so y has nothing to lose.
      EXPECT_FLOAT_EQ(v[size_t(k)].TexCoords[0].X, (src[k].X - 1) / float(buffer->TexSize.cx));
      EXPECT_FLOAT_EQ(v[size_t(k)].TexCoords[0].Y, src[k].Y / float(buffer->TexSize.cy));
    }
    EXPECT_EQ(f.R()->Draws.back().Shader, BASE1) << "the colour-and-alpha switch tints the texture";
  }
}

TEST(TransitionTiles, ColouredTrianglesUseNoTexture) {
  TEffecterFixture f;
  f.Effecter->Init(TRect{0, 0, 64, 32});
  f.Effecter->InitCells(false);
  TEffTile* tile = f.Effecter->Controller->GetTile(0, 0);
  // The first point lies on the left and top edges, where a transparent triangle would be moved
  // out. The point alpha of 9 must be ignored in favour of the colour array.
  const TPointInfo p[3] = {{0, 0, 9}, {64, 0, 9}, {0, 32, 9}};
  const T3DPointInfo q[3] = {{0, 0, 3, 0}, {64, 0, 3, 0}, {0, 32, 3, 0}};
  const TFColorA colors[3] = {CLA_BLACK, FColorA(10, 20, 30, 40), CLA_WHITE};
  tile->BeginDraw(false, false);
  tile->AddColorTriangle(p, colors);
  tile->AddColorTriangle3D(q, colors);
  tile->EndDraw();
  // Flat and 3D triangles added between one begin and one end share a draw of six vertices, in the
  // order they were added, so vertex 3 is the first one of the 3D triangle.
  ASSERT_EQ(f.R()->Draws.size(), 1u);
  EXPECT_EQ(f.R()->Draws[0].TextureCount, 0);
  EXPECT_EQ(f.R()->Draws[0].Shader, BASE4);
  const std::vector<TVertexParams>& v = f.LastVertices();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[1].Color, colors[1]);
  EXPECT_EQ(v[0].Position.X, 0.0f) << "no edge move for coloured triangles";
  EXPECT_EQ(v[3].Position.Z, 3.0f);
}

TEST(TransitionTiles, BeginningTwiceOrEndingWhileIdleIsAnAssertion) {
  TEffecterFixture f;
  f.Effecter->Init(TRect{0, 0, 64, 32});
  f.Effecter->InitCells(false);
  // The cast reaches VB, the vertex buffer the tile keeps locked from BeginDraw to EndDraw. A null
  // VB means the tile is idle.
  auto* tile = static_cast<TD3DTriTile*>(f.Effecter->Controller->GetTile(0, 0));
  test::TStdOutCapture out;
  tile->EndDraw();
  EXPECT_TRUE(out.Contains("Assertion: "));
  EXPECT_TRUE(f.R()->Draws.empty());
  tile->BeginDraw(true, false);
  TVertexBuffer* locked = tile->VB;
  ASSERT_NE(locked, nullptr);
  out.Clear();
  // The second begin asks for no texture. It has to be refused as a whole: neither the locked
  // buffer nor the texture choice of the first begin may change.
  tile->BeginDraw(false, false);
  EXPECT_TRUE(out.Contains("Assertion: "));
  EXPECT_EQ(tile->VB, locked) << "the locked buffer is kept";
  const TPointInfo tri[3] = {{10, 10, 255}, {20, 10, 255}, {10, 20, 255}};
  tile->AddTransTriangle(tri);
  tile->EndDraw();
  EXPECT_EQ(tile->VB, nullptr);
  ASSERT_EQ(f.R()->Draws.size(), 1u);
  EXPECT_EQ(f.R()->Draws[0].TextureCount, 1) << "still the textured buffer";
}

TEST(TransitionEffecter, BuffersComeFromTheirPoolsAndGoBackThere) {
  TEffecterFixture f;
  f.Effecter->Init(TRect{0, 0, 64, 32});
  TRenderTargetManager* shared = f.Drawer->TargetPool.Get();
  TRenderTargetManager* own = f.Effecter->OwnPool.Get();
  EXPECT_FALSE(own->Alpha || own->Bit64 || own->Transparent);
  // With false the effecter takes a single buffer from its own pool; with true it takes two, both
  // from the drawer's shared pool.
  f.Effecter->InitCells(false);
  ASSERT_NE(f.Effecter->Buffer0, nullptr);
  EXPECT_EQ(f.Effecter->Buffer0->Owner, own);
  EXPECT_EQ(f.Effecter->Buffer1, nullptr);
  f.Effecter->ClearCells();
  EXPECT_EQ(f.Effecter->Buffer0, nullptr);
  // The target is still in the pool after the clear: a buffer is handed back for reuse, not
  // destroyed.
  EXPECT_EQ(own->Targets->Count(), 1);
  f.Effecter->InitCells(true);
  ASSERT_NE(f.Effecter->Buffer0, nullptr);
  ASSERT_NE(f.Effecter->Buffer1, nullptr);
  EXPECT_EQ(f.Effecter->Buffer0->Owner, shared);
  EXPECT_EQ(f.Effecter->Buffer1->Owner, shared);
  EXPECT_EQ(f.Effecter->GetBuffer(1), f.Effecter->Buffer1.Get());
  test::TStdOutCapture out;
  EXPECT_EQ(f.Effecter->GetBuffer(2), nullptr);
  EXPECT_TRUE(out.Contains("Assertion: "));
  f.Effecter->ClearCells();
  EXPECT_EQ(shared->Targets->Count(), 2);
  EXPECT_EQ(shared->LentCount(), 0);
  // Still one, so the two-buffer set took nothing from the own pool and left the target waiting
  // there alone.
  EXPECT_EQ(own->Targets->Count(), 1);
}

// The callback's record: the corners it got and the target bound while it ran.
struct TDrawRecord {
  std::vector<std::pair<TPoint, TPoint>> Areas;
  // Plain pointers kept for comparison; the record owns none of the surfaces.
  std::vector<T3DSurface*> Targets;
  // Must be set before the callback runs, because Draw reads the bound target through it.
  test::TFakeRenderer* Renderer = nullptr;
  void Draw(const TPoint& a, const TPoint& b) {
    Areas.push_back({a, b});
    Targets.push_back(Renderer->Target);
  }
  // The callback is bound to this object, so the record has to outlive each call that may run it.
  TOnDrawScreen Callback() { return TOnDrawScreen::Of<&TDrawRecord::Draw>(this); }
};

TEST(TransitionEffecter, RenderingClearsTheBufferAndHandsTheDrawnAreaToTheCallback) {
  TEffecterFixture f;
  f.Effecter->Init(TRect{0, 0, 64, 32});
  // Area is the viewport cut to the 64 x 32 rectangle: one case lies inside, one sticks out on all
  // sides, and one misses it and must give EMPTYRECT.
  struct TCase {
    TRect Viewport;
    TRect Area;
  } cases[] = {{{10, 5, 50, 30}, {10, 5, 50, 30}},
               {{-5, -5, 500, 500}, {0, 0, 64, 32}},
               {{200, 200, 300, 300}, EMPTYRECT}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Viewport.Left);
    f.Effecter->SetViewport(c.Viewport);
    f.Effecter->InitCells(true);
    TDrawRecord rec;
    rec.Renderer = f.R();
    f.R()->Clears.clear();
    EXPECT_EQ(f.Effecter->GetEffectController(rec.Callback(), false), f.Effecter->Controller.Get());
    // Swapping makes DrawToBuffer render into the other buffer. The second swap restores the
    // order, so the checks below can name Buffer0 and Buffer1 in their first roles.
    f.Effecter->Swap();
    f.Effecter->DrawToBuffer(rec.Callback());
    f.Effecter->Swap();
    ASSERT_EQ(rec.Areas.size(), 2u) << "called also for an empty area";
    for (const auto& a : rec.Areas) {
      EXPECT_EQ(a.first, (TPoint{c.Area.Left, c.Area.Top}));
      EXPECT_EQ(a.second, (TPoint{c.Area.Right, c.Area.Bottom}));
    }
    ASSERT_EQ(f.R()->Clears.size(), 2u);
    // The clears are recorded in call order: the slide drawn by GetEffectController starts from
    // black, the one drawn by DrawToBuffer after the swap from transparent.
    EXPECT_EQ(f.R()->Clears[0].Color, CLA_BLACK);
    EXPECT_EQ(f.R()->Clears[1].Color, CLA_TRANSPARENT);
    EXPECT_EQ(rec.Targets[0], f.Effecter->Buffer0->Texture->GetSurface(0));
    EXPECT_EQ(rec.Targets[1], f.Effecter->Buffer1->Texture->GetSurface(0)) << "the swapped buffer";
    EXPECT_EQ(f.R()->Target, f.R()->Own.Get()) << "unbound afterwards";
    // Hands both buffers back, as the next round calls InitCells again.
    f.Effecter->ClearCells();
  }
}

TEST(TransitionEffecter, NothingIsRenderedWithoutABuffer) {
  TEffecterFixture f;
  f.Effecter->Init(TRect{0, 0, 64, 32});
  // Init and SetViewport are done but InitCells is left out on purpose, so there is a valid area
  // to draw and no buffer to draw it into.
  f.Effecter->SetViewport(TRect{0, 0, 64, 32});
  TDrawRecord rec;
  rec.Renderer = f.R();
  f.Effecter->GetEffectController(rec.Callback(), true);
  f.Effecter->DrawToBuffer(rec.Callback());
  EXPECT_TRUE(rec.Areas.empty()) << "the slide must not land on the caller's target";
  EXPECT_TRUE(f.R()->Clears.empty());
}

// The copies as (source, scratch, destination) triples, checking that each batch is one copy into
// the scratch texture and one back with the same scratch rectangles.
struct TCopyPiece {
  // The scratch rectangle is where the piece is written by the first copy and read again by the
  // second.
  TRect Source, Scratch, Dest;
};
std::vector<std::vector<TCopyPiece>> Batches(const std::vector<test::TCopyCall>& calls, T3DSurface* target,
                                             T3DSurface* scratch) {
  std::vector<std::vector<TCopyPiece>> batches;
  // An expectation and not an ASSERT, which cannot be used in a function that returns a value. The
  // loop condition keeps an odd last call from being read as a pair.
  EXPECT_EQ(calls.size() % 2, 0u);
  for (size_t i = 0; i + 1 < calls.size(); i += 2) {
    const test::TCopyCall &in = calls[i], &out = calls[i + 1];
    EXPECT_EQ(in.Source, target);
    EXPECT_EQ(in.Dest, scratch);
    EXPECT_EQ(out.Source, scratch);
    EXPECT_EQ(out.Dest, target);
    // Equal lists also mean equal order, so index k names the same piece in both calls and the
    // triples can be built from it.
    EXPECT_EQ(in.DestRects, out.SourceRects);
    std::vector<TCopyPiece> batch;
    for (size_t k = 0; k < in.SourceRects.size(); ++k)
      batch.push_back(TCopyPiece{in.SourceRects[k], in.DestRects[k], out.DestRects[k]});
    batches.push_back(batch);
  }
  return batches;
}

TEST(TransitionEffecter, BlockCopiesGoThroughOneScratchTextureInBatchesOfAtMostTwenty) {
  TEffecterFixture f;
  // In the first case the block spans x 10 to 610 and the destination starts at x 400 on the same
  // surface. The two overlap, which is why the pixels take the way through the scratch texture.
  struct TCase {
    TSize Target;
    TRect Block;  // x, y, w, h
    TPoint Dest;
    // The expected number of pieces in each batch. 600 x 300 splits into widths 256, 256, 88 and
    // heights 256, 44. The three tall pieces each need a batch of their own, and the three 44 high
    // ones fit together, giving 1, 1, 1, 3.
    std::vector<size_t> Batches;
  } cases[] = {
      {{1024, 512}, {10, 20, 600, 300}, {400, 100}, {1, 1, 1, 3}},
      {{8192, 1}, {0, 0, 6000, 1}, {100, 0}, {20, 4}},
  };
  // The second block is 6000 x 1, which is 23 pieces of 256 and one of 112. All 24 rows would fit
  // the scratch texture, so the split into 20 and 4 comes from the limit on pieces alone.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Block.Right);
    auto target = New<TRenderTargetTexture>(f.Screen.Get(), c.Target, false, false, false);
    f.R()->Copies.clear();
    f.Effecter->CopyRect(target.Get(), c.Block.Left, c.Block.Top, c.Block.Right, c.Block.Bottom, c.Dest.X,
                         c.Dest.Y);
    TRenderTargetTexture* scratchTexture = f.Effecter->CopyTexture.Get();
    ASSERT_NE(scratchTexture, nullptr);
    EXPECT_EQ(scratchTexture->Size, (TSize{256, 256}));
    const auto batches =
        Batches(f.R()->Copies, target->Texture->GetSurface(0), scratchTexture->Texture->GetSurface(0));
    std::vector<size_t> sizes;
    int64_t area = 0;
    for (const auto& b : batches) {
      sizes.push_back(b.size());
      for (const TCopyPiece& p : b) {
        const int32_t w = p.Source.Right - p.Source.Left, h = p.Source.Bottom - p.Source.Top;
        EXPECT_LE(w, 256);
        EXPECT_LE(h, 256);
        EXPECT_EQ(p.Scratch.Right - p.Scratch.Left, w);
        EXPECT_EQ(p.Scratch.Bottom - p.Scratch.Top, h);
        EXPECT_GE(p.Scratch.Left, 0);
        EXPECT_GE(p.Scratch.Top, 0);
        EXPECT_LE(p.Scratch.Right, 256);
        EXPECT_LE(p.Scratch.Bottom, 256);
        // Each piece must move by the same offset as the whole block, 390 across and 80 down in
        // the first case.
        EXPECT_EQ(p.Dest.Left - p.Source.Left, c.Dest.X - c.Block.Left);
        EXPECT_EQ(p.Dest.Top - p.Source.Top, c.Dest.Y - c.Block.Top);
        area += int64_t(w) * h;
        // Pieces of one batch never share scratch pixels.
        for (const TCopyPiece& q : b)
          if (&q != &p) {
            // A batch is copied in completely before it is copied out, so overlapping pieces would
            // overwrite each other in the scratch texture.
            EXPECT_FALSE(IsIntersectRect(p.Scratch, q.Scratch));
          }
      }
    }
    EXPECT_EQ(sizes, c.Batches);
    EXPECT_EQ(area, int64_t(c.Block.Right) * c.Block.Bottom) << "every pixel once";
    // A further small copy has to find the existing scratch texture and not make another.
    f.Effecter->CopyRect(target.Get(), 0, 0, 1, 1, 2, 0);
    EXPECT_EQ(f.Effecter->CopyTexture.Get(), scratchTexture) << "one scratch texture";
  }
}

TEST(TransitionEffecter, ExpandingRepeatsTheRightColumnAndTheBottomRowOnce) {
  TEffecterFixture f;
  f.Effecter->Init(TRect{0, 0, 64, 32});
  // With a 40 x 20 viewport, column 39 is repeated at 40 first. The bottom row is then copied 41
  // wide, so it takes the new column along and fills the corner. A side that already reaches the
  // edge is left out.
  struct TCase {
    TRect Viewport;
    std::vector<std::pair<TRect, TPoint>> Copies;  // source rectangle, destination
  } cases[] = {
      {{0, 0, 40, 20}, {{{39, 0, 40, 20}, {40, 0}}, {{0, 19, 41, 20}, {0, 20}}}},
      {{0, 0, 64, 20}, {{{0, 19, 64, 20}, {0, 20}}}},  // at the right edge: only the row
      {{0, 0, 64, 32}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Viewport.Right);
    f.Effecter->SetViewport(c.Viewport);
    f.Effecter->InitCells(false);
    f.R()->Copies.clear();
    f.Effecter->GetEffectController(nullptr, true);
    std::vector<std::pair<TRect, TPoint>> got;
    // Copies come in pairs, into the scratch texture and out again, so the true source is in call
    // i - 1 and the true destination in call i. A strip one pixel thick and at most 64 long is a
    // single piece.
    for (size_t i = 1; i < f.R()->Copies.size(); i += 2) {
      const TRect& s = f.R()->Copies[i - 1].SourceRects[0];
      const TRect& d = f.R()->Copies[i].DestRects[0];
      got.push_back({s, TPoint{d.Left, d.Top}});
    }
    EXPECT_EQ(got.size(), c.Copies.size());
    // Bounded by the shorter list, so a wrong number of copies is reported above without reading
    // past either end here.
    for (size_t i = 0; i < std::min(got.size(), c.Copies.size()); ++i) {
      EXPECT_EQ(got[i].first, c.Copies[i].first) << i;
      EXPECT_EQ(got[i].second, c.Copies[i].second) << i;
    }
    f.R()->Copies.clear();
    f.Effecter->GetEffectController(nullptr, false);
    EXPECT_TRUE(f.R()->Copies.empty()) << "no expansion unless asked";
    f.Effecter->ClearCells();
  }
}

TEST(TransitionEffecter, DoublingRepeatsBandsOfOneTwoFourEightAndSixteen) {
  TEffecterFixture f;
  auto target = New<TRenderTargetTexture>(f.Screen.Get(), TSize{64, 64}, false, false, false);
  f.Effecter->ExpandIfNeed(target.Get(), TRect{0, 0, 10, 10}, true);
  std::vector<TRect> sources, dests;
  for (size_t i = 1; i < f.R()->Copies.size(); i += 2) {
    // Each band fits one piece.
    ASSERT_EQ(f.R()->Copies[i].DestRects.size(), 1u);
    sources.push_back(f.R()->Copies[i - 1].SourceRects[0]);
    dests.push_back(f.R()->Copies[i].DestRects[0]);
  }
  // Must hold before the loop, which reads sources 0 to 4 for the columns and 5 to 9 for the rows.
  ASSERT_EQ(sources.size(), 10u);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    // Each band copies everything from the last column on that earlier passes have filled. For k =
    // 2 the band is 4: columns 9 to 13 go to 13 to 17, and the next pass starts from 8. The rows
    // span 10 + 32 = 42, which takes in the repeated columns.
    const int32_t band = 1 << k;
    EXPECT_EQ(sources[size_t(k)], (TRect{9, 0, 9 + band, 10}));
    EXPECT_EQ(dests[size_t(k)], (TRect{9 + band, 0, 9 + 2 * band, 10}));
    EXPECT_EQ(sources[size_t(5 + k)], (TRect{0, 9, 42, 9 + band}));
    EXPECT_EQ(dests[size_t(5 + k)], (TRect{0, 9 + band, 42, 9 + 2 * band}));
  }
  f.R()->Copies.clear();
  f.Effecter->ExpandIfNeed(target.Get(), EMPTYRECT, false);
  f.Effecter->ExpandIfNeed(target.Get(), EMPTYRECT, true);
  EXPECT_TRUE(f.R()->Copies.empty()) << "an empty area has no edge";
}

TEST(TransitionEffecter, InitSpansOneCellOverTheRectangleAndSizesTheOwnPool) {
  TEffecterFixture f;
  f.Effecter->Init(TRect{0, 0, 600, 300});
  // The pool's size is the rectangle's rounded up to powers of two: 600 becomes 1024 and 300
  // becomes 512.
  EXPECT_EQ(f.Effecter->OwnPool->Size, (TSize{1024, 512}));
  EXPECT_EQ(f.Effecter->Controller->ColsCount, 1);
  EXPECT_EQ(f.Effecter->Controller->RowsCount, 1);
  EXPECT_EQ(f.Effecter->Controller->GetBounds(), (TRect{0, 0, 600, 300}));
  f.Effecter->SetViewport(TRect{1, 2, 3, 4});
  EXPECT_EQ(f.Effecter->Controller->GetViewport(), (TRect{1, 2, 3, 4}));
  test::TStdOutCapture out;
  // With neither screen nor pool the constructor asserts and still finishes, so InitCells must
  // return quietly and LockVertex must answer with nil.
  auto orphan = New<TCustomD3DEffecter>(nullptr, nullptr);
  EXPECT_TRUE(out.Contains("Assertion: "));
  orphan->InitCells(false);
  EXPECT_EQ(orphan->LockVertex(0, 0, true), nullptr);
}

}  // namespace
}  // namespace orv
