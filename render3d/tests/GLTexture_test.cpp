#include "render3d/gl/GLTexture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/FastDIB.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "render3d/tests/GLDeviceObjectsSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

class GLTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::MakeGLContextCurrent());
    Renderer = New<test::TTextureOnlyRenderer>();
  }
  TRef<TGLTex> Make(TTextureType kind, TSize size, bool mips = false) {
    return CreateGLTexture(Renderer.Get(), kind, size, size, mips);
  }
  // Fills a whole level through a lock with the byte pattern value(x, y, byte index).
  template <class F>
  void FillLevel(TGLTex* t, int32_t level, F value) {
    T3DSurface* s = t->GetSurface(level);
    const int32_t w = std::max(1, t->TexSize.cx >> level), h = std::max(1, t->TexSize.cy >> level);
    TRef<TSysBitmap> b = s->Lock(Rect(0, 0, w, h), false);
    ASSERT_TRUE(b);
    const int32_t bpp = b->PixelSize();
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w * bpp; ++x) b->ScanLines[size_t(y)][x] = uint8_t(value(x / bpp, y, x % bpp));
    ASSERT_TRUE(s->Unlock(b));
  }
  // The level read back through GetData into a bitmap of the format the read-back produces for the
  // kind, so no conversion stands between the texture and the test.
  TRef<TSysBitmap> ReadLevel(TGLTex* t, int32_t level, int32_t w, int32_t h) {
    TPixelFormat* f = t->GetSurface(level)->GetPixelFormat();
    if (f == PF_BGRA8 && t->TextureType != tt_RenderTarget) f = PF_PREMULBGRA8;
    TRef<TSysBitmap> b = AllocSysBitmap(w, h, f);
    EXPECT_TRUE(t->GetSurface(level)->GetData(b.Get()));
    return b;
  }
  TRef<test::TTextureOnlyRenderer> Renderer;
};

TEST(TextureLevels, MipCountRule) {
  struct TCase {
    TSize Size;
    int32_t Levels;
  };
  for (const TCase& c : {TCase{{128, 64}, 7}, TCase{{4096, 4096}, 9}, TCase{{1, 1}, 1}, TCase{{3, 1000}, 2},
                         TCase{{256, 256}, 9}, TCase{{255, 255}, 8}, TCase{{0, 10}, 1}})
    EXPECT_EQ(MipLevelCount(c.Size), c.Levels) << c.Size.cx << " x " << c.Size.cy;
}

TEST_F(GLTextureTest, CreationGivesLevelsAndSizes) {
  TRef<T3DTexture> t = Renderer->CreateTexture(tt_Managed, TSize{100, 60}, TSize{128, 64}, true);
  auto* g = dynamic_cast<TGLTex*>(t.Get());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(t->GetLevelsCount(), 7);
  EXPECT_EQ(g->Size.cx, 100);
  EXPECT_EQ(g->TexSize.cx, 128);
  GLint w = 0, h = 0, maxLevel = 0;
  glBindTexture(GL_TEXTURE_2D, g->Texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 6, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 6, GL_TEXTURE_HEIGHT, &h);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(maxLevel, 6);
  EXPECT_EQ(Renderer->CreateTexture(tt_Managed, TSize{4096, 4096}, TSize{4096, 4096}, true)->GetLevelsCount(),
            9);
  EXPECT_EQ(Make(tt_RenderTarget, TSize{30, 20})->GetLevelsCount(), 1);

  // Surfaces exist for the levels there are; asking for a higher one first makes those below it.
  EXPECT_EQ(t->GetSurface(7), nullptr);
  EXPECT_EQ(t->GetSurface(-1), nullptr);
  T3DSurface* s2 = t->GetSurface(2);
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(g->Surfaces.size(), 3u);
  EXPECT_EQ(t->GetSurface(2), s2);
  EXPECT_EQ(s2->GetSize().cx, 128);  // every level reports the size of level 0
}

TEST_F(GLTextureTest, ImpossibleTextureStopsFatally) {
  for (TSize size : {TSize{0, 10}, TSize{10, 0}, TSize{1 << 20, 4}}) {
    test::TStdOutCapture out;
    try {
      Make(tt_Managed, size);
      ADD_FAILURE() << "no stop for " << size.cx << " x " << size.cy;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "fatal");
    }
    EXPECT_EQ(out.Text(), "mtltexture: newTextureWithDescriptor failed");
  }
  test::TStdOutCapture out;
  EXPECT_THROW(CreateGLVolumeTexture(Renderer.Get(), 4, 0, 2), Exception);
  EXPECT_EQ(out.Text(), "Volumetexture: newTextureWithDescriptor failed");
}

TEST_F(GLTextureTest, ReportedPixelFormats) {
  struct TCase {
    TTextureType Kind;
    TPixelFormat* Format;
  };
  for (const TCase& c :
       {TCase{tt_8bit, PF_ALPHA8}, TCase{tt_RT64bit, PF_BGRA16}, TCase{tt_16bitAlpha, PF_GRAY16},
        TCase{tt_Managed, PF_BGRA8}, TCase{tt_RenderTarget, PF_BGRA8}, TCase{tt_AlphaRenderTarget, PF_BGRA8},
        TCase{tt_16bit, PF_BGRA8}, TCase{tt_CopyBuffer, PF_BGRA8}})
    EXPECT_EQ(Make(c.Kind, TSize{8, 8})->GetSurface(0)->GetPixelFormat(), c.Format) << int(c.Kind);
  TRef<TGLTex> v = CreateGLVolumeTexture(Renderer.Get(), 4, 4, 2);
  EXPECT_EQ(v->GetSurface(0)->GetPixelFormat(), PF_BGRA8);
  EXPECT_EQ(v->TexSize.cy, 8);
}

TEST_F(GLTextureTest, LockWritesExactlyItsRectangle) {
  TRef<TGLTex> t = Make(tt_8bit, TSize{32, 24});
  FillLevel(t.Get(), 0, [](int32_t, int32_t, int32_t) { return 7; });
  T3DSurface* s = t->GetSurface(0);
  TRef<TSysBitmap> b = s->Lock(Rect(10, 10, 20, 15), false);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Width, 10);
  EXPECT_EQ(b->Height, 5);
  EXPECT_EQ(b->PixelFormat, PF_ALPHA8);
  EXPECT_EQ(b->RowPitch, 10);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 10; ++x) b->ScanLines[size_t(y)][x] = uint8_t(100 + y * 10 + x);

  // A bitmap of another size is refused and stays with the caller.
  TRef<TSysBitmap> other = AllocSysBitmap(10, 6, PF_ALPHA8);
  EXPECT_FALSE(s->Unlock(other));
  EXPECT_TRUE(other);

  ASSERT_TRUE(s->Unlock(b));
  EXPECT_FALSE(b);
  TRef<TSysBitmap> r = ReadLevel(t.Get(), 0, 32, 24);
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const bool inside = x >= 10 && x < 20 && y >= 10 && y < 15;
      const uint8_t want = inside ? uint8_t(100 + (y - 10) * 10 + (x - 10)) : 7;
      ASSERT_EQ(r->ScanLines[size_t(y)][x], want) << x << "," << y;
    }
}

TEST_F(GLTextureTest, LockOutsideTheLevelGivesNothing) {
  TRef<TGLTex> t = Make(tt_Managed, TSize{16, 16}, true);
  for (TRect r : {Rect(0, 0, 17, 4), Rect(-1, 0, 4, 4), Rect(4, 4, 4, 8), Rect(0, 0, 9, 8)}) {
    T3DSurface* s = t->GetSurface(r.Right == 9 ? 1 : 0);  // level 1 is 8 x 8
    EXPECT_FALSE(s->Lock(r, false)) << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
  }
  TRef<TSysBitmap> none;
  EXPECT_FALSE(t->GetSurface(0)->Unlock(none));
}

TEST_F(GLTextureTest, ReadBackKeepsRowsAndValues) {
  struct TCase {
    TTextureType Kind;
    int32_t Bpp;
  };
  for (const TCase& c : {TCase{tt_Managed, 4}, TCase{tt_16bitAlpha, 2}, TCase{tt_8bit, 1}}) {
    TRef<TGLTex> t = Make(c.Kind, TSize{6, 5});
    auto value = [](int32_t x, int32_t y, int32_t i) { return (y * 40 + x * 5 + i * 3 + 1) & 0xFF; };
    FillLevel(t.Get(), 0, value);
    TRef<TSysBitmap> r = ReadLevel(t.Get(), 0, 6, 5);
    ASSERT_EQ(r->PixelSize(), c.Bpp);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 6 * c.Bpp; ++x)
        ASSERT_EQ(r->ScanLines[size_t(y)][x], value(x / c.Bpp, y, x % c.Bpp))
            << int(c.Kind) << " " << x << "," << y;
  }
  // A managed texture holds premultiplied pixels: a straight bitmap gets them un-premultiplied.
  TRef<TGLTex> half = Make(tt_Managed, TSize{1, 1});
  FillLevel(half.Get(), 0, [](int32_t, int32_t, int32_t i) { return i == 3 ? 128 : 64; });
  TRef<TSysBitmap> straight = AllocSysBitmap(1, 1, PF_BGRA8);
  ASSERT_TRUE(half->GetSurface(0)->GetData(straight.Get()));
  EXPECT_NEAR(straight->ScanLines[0][0], 128, 1);
  EXPECT_EQ(straight->ScanLines[0][3], 128);

  // A smaller bitmap reads the top-left part; a larger one or none is refused.
  TRef<TGLTex> t = Make(tt_Managed, TSize{8, 8});
  FillLevel(t.Get(), 0, [](int32_t x, int32_t y, int32_t) { return x + 10 * y; });
  TRef<TSysBitmap> part = ReadLevel(t.Get(), 0, 3, 2);
  EXPECT_EQ(part->ScanLines[1][2 * 4], 12);
  TRef<TSysBitmap> big = AllocSysBitmap(9, 8, PF_BGRA8);
  EXPECT_FALSE(t->GetSurface(0)->GetData(big.Get()));
  EXPECT_FALSE(t->GetSurface(0)->GetData(nullptr));
}

TEST_F(GLTextureTest, HigherLevelsTakeTheirOwnUploads) {
  TRef<TGLTex> t = Make(tt_Managed, TSize{16, 8}, true);
  ASSERT_EQ(t->GetLevelsCount(), 4);
  FillLevel(t.Get(), 0, [](int32_t, int32_t, int32_t) { return 1; });
  FillLevel(t.Get(), 1, [](int32_t x, int32_t y, int32_t) { return 50 + x + y; });
  TRef<TSysBitmap> r1 = ReadLevel(t.Get(), 1, 8, 4);
  EXPECT_EQ(r1->ScanLines[3][7 * 4], 60);
  TRef<TSysBitmap> r0 = ReadLevel(t.Get(), 0, 16, 8);
  EXPECT_EQ(r0->ScanLines[3][7 * 4], 1);
}

TEST_F(GLTextureTest, UnlockOffTheGLThreadUploadsBeforeUse) {
  TRef<TGLTex> t = Make(tt_Managed, TSize{4, 4});
  FillLevel(t.Get(), 0, [](int32_t, int32_t, int32_t) { return 0; });
  auto readRaw = [&] {
    std::vector<uint8_t> px(4 * 4 * 4);
    glBindTexture(GL_TEXTURE_2D, t->Texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return px;
  };
  auto unlockOnThread = [&](uint8_t value) {
    bool unlocked = false;
    std::thread worker([&] {
      // The decoder's side: lock, fill and unlock without a GL context.
      T3DSurface* s = t->GetSurface(0);
      TRef<TSysBitmap> b = s->Lock(Rect(1, 1, 3, 2), false);
      if (!b) return;
      std::memset(b->ScanLines[0], value, 8);
      unlocked = s->Unlock(b);
    });
    worker.join();
    return unlocked;
  };

  ASSERT_TRUE(unlockOnThread(200));
  EXPECT_EQ(readRaw()[(1 * 4 + 1) * 4], 0);  // waiting for the GL thread
  FlushPendingTextureUploads();              // the start of the next scene
  EXPECT_EQ(readRaw()[(1 * 4 + 1) * 4], 200);
  EXPECT_EQ(readRaw()[(1 * 4 + 3) * 4], 0);

  ASSERT_TRUE(unlockOnThread(99));
  TRef<TSysBitmap> r = ReadLevel(t.Get(), 0, 4, 4);  // any use uploads first
  EXPECT_EQ(r->ScanLines[1][2 * 4], 99);

  // A texture freed while its upload waits leaves nothing behind for the next scene.
  ASSERT_TRUE(unlockOnThread(5));
  t = nullptr;
  FlushPendingTextureUploads();
}

TEST_F(GLTextureTest, SamplerFollowsTheSettings) {
  struct TCase {
    TTextureFiltering Filter;
    bool Mips;
    TTextureAddressMode U, V;
    GLint Min, Mag, WrapS, WrapT;
  };
  const TCase cases[] = {
      {tf_Nearest, false, tam_Wrap, tam_Clamp, GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_CLAMP_TO_EDGE},
      {tf_Nearest, true, tam_Mirror, tam_Wrap, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_MIRRORED_REPEAT,
       GL_REPEAT},
      {tf_Bilinear, false, tam_Clamp, tam_Mirror, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT},
      {tf_Bilinear, true, tam_Clamp, tam_Clamp, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE,
       GL_CLAMP_TO_EDGE},
  };
  for (const TCase& c : cases) {
    TRef<TGLTex> t = Make(tt_Managed, TSize{16, 16}, c.Mips);
    t->SetFiltering(c.Filter);
    t->SetAddressMode(c.U, c.V);
    const GLuint s = t->GetSamplerState();
    GLint min = 0, mag = 0, ws = 0, wt = 0;
    glGetSamplerParameteriv(s, GL_TEXTURE_MIN_FILTER, &min);
    glGetSamplerParameteriv(s, GL_TEXTURE_MAG_FILTER, &mag);
    glGetSamplerParameteriv(s, GL_TEXTURE_WRAP_S, &ws);
    glGetSamplerParameteriv(s, GL_TEXTURE_WRAP_T, &wt);
    EXPECT_EQ(min, c.Min);
    EXPECT_EQ(mag, c.Mag);
    EXPECT_EQ(ws, c.WrapS);
    EXPECT_EQ(wt, c.WrapT);
    TTextureAddressMode u, v;
    t->GetAddressMode(u, v);
    EXPECT_EQ(u, c.U);
    EXPECT_EQ(v, c.V);
  }

  // Setting the same values again leaves the sampler as it is; a change marks it for a rebuild.
  TRef<TGLTex> t = Make(tt_Managed, TSize{8, 8});
  EXPECT_TRUE(t->SamplerDirty);
  t->SetFiltering(tf_Bilinear);
  t->GetSamplerState();
  EXPECT_FALSE(t->SamplerDirty);
  t->SetFiltering(tf_Bilinear);
  t->SetAddressMode(tam_Wrap, tam_Wrap);
  t->SetMipLevelsUsage(false);
  t->SetMipLodBias(0.0f);
  EXPECT_FALSE(t->SamplerDirty);
  t->SetAddressMode(tam_Wrap, tam_Mirror);
  EXPECT_TRUE(t->SamplerDirty);
  // The bias is part of the sampler.
  t->GetSamplerState();
  t->SetMipLodBias(-0.5f);
  EXPECT_TRUE(t->SamplerDirty);
  GLfloat bias = 0;
  glGetSamplerParameterfv(t->GetSamplerState(), GL_TEXTURE_LOD_BIAS, &bias);
  EXPECT_FLOAT_EQ(bias, -0.5f);
}

TEST_F(GLTextureTest, VolumeBoxesGoToTheirSlices) {
  TRef<TGLTex> t = CreateGLVolumeTexture(Renderer.Get(), 4, 3, 3);
  auto* s = dynamic_cast<TVolumeSurface*>(t->GetSurface(0));
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->Lock(Rect(0, 0, 1, 1), false));
  EXPECT_EQ(s->GetSize().cx, 0);
  EXPECT_FALSE(s->LockBox(0, 0, 0, 0, 5, 3, 1));         // wider than the texture
  TRef<TSysBitmap> b = s->LockBox(0, 1, 0, 1, 3, 2, 3);  // columns 1-2, rows 0-1, slices 1-2
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Width, 2);
  EXPECT_EQ(b->Height, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 2; ++x) {
      TFColorA c{uint8_t(10 * y + x), 0, 0, 255};
      std::memcpy(b->ScanLines[size_t(y)] + x * 4, &c, 4);
    }
  TRef<TSysBitmap> wrongClass = AllocDirectSysBitmap(2, 4, PF_BGRA8);
  EXPECT_FALSE(s->UnlockBox(0, wrongClass));
  ASSERT_TRUE(s->UnlockBox(0, b));
  EXPECT_FALSE(b);

  std::vector<uint8_t> px(4 * 3 * 3 * 4, 0xEE);
  glBindTexture(GL_TEXTURE_3D, t->Texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_3D, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_3D, 0);
  auto blue = [&](int32_t x, int32_t y, int32_t z) { return px[size_t(((z * 3 + y) * 4 + x) * 4)]; };
  // The bitmap runs bottom-up through the box: its last row is the front slice's first row.
  EXPECT_EQ(blue(1, 0, 1), 30);  // slice 1, row 0: bitmap row 3
  EXPECT_EQ(blue(2, 1, 1), 21);  // slice 1, row 1: bitmap row 2
  EXPECT_EQ(blue(1, 0, 2), 10);  // slice 2, row 0: bitmap row 1
  EXPECT_EQ(blue(2, 1, 2), 1);   // slice 2, row 1: bitmap row 0
}

// A decoder's plane locks, frame after frame: the bytes of a lock whose upload is done serve the next
// lock of that size, and every lock starts from zeros whatever the one before wrote.
TEST_F(GLTextureTest, LockBuffersGoRoundClearedAfterTheirUpload) {
  TRef<TGLTex> a = Make(tt_8bit, TSize{48, 40});
  TRef<TGLTex> b = Make(tt_8bit, TSize{48, 40});
  auto lockAll = [](TGLTex* t) { return t->GetSurface(0)->Lock(Rect(0, 0, 48, 40), false); };
  const uint8_t* used = nullptr;
  for (int32_t frame = 0; frame < 4; ++frame) {
    TGLTex* t = frame % 2 ? b.Get() : a.Get();
    std::thread decoder([&] {
      TRef<TSysBitmap> plane = lockAll(t);
      ASSERT_TRUE(plane);
      if (frame > 0) {
        EXPECT_EQ(plane->ScanLines[0], used) << "frame " << frame << " took new bytes";
      }
      for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 48; ++x) {
          ASSERT_EQ(plane->ScanLines[size_t(y)][x], 0) << "frame " << frame << " at " << x << "," << y;
          plane->ScanLines[size_t(y)][x] = uint8_t(frame * 50 + 10);
        }
      used = plane->ScanLines[0];
      EXPECT_TRUE(t->GetSurface(0)->Unlock(plane));
    });
    decoder.join();
    FlushPendingTextureUploads();  // the next scene puts the plane up and lets its bytes go
    TRef<TSysBitmap> r = ReadLevel(t, 0, 48, 40);
    EXPECT_EQ(r->ScanLines[39][47], uint8_t(frame * 50 + 10));
  }
  // Bytes of another size are not taken.
  TRef<TSysBitmap> part = a->GetSurface(0)->Lock(Rect(0, 0, 47, 40), false);
  ASSERT_TRUE(part);
  EXPECT_NE(part->ScanLines[0], used);
}

// The pool stays small: beyond its count or its bytes the oldest buffers are freed, and a buffer
// larger than the whole pool is not kept at all. What it keeps serves the next takes of that size.
TEST(GLLockBuffers, ThePoolKeepsItsBounds) {
  struct TCase {
    size_t Size;
    size_t Given;
    size_t Kept;
  };
  const size_t big = TGLLockBuffer::PoolMaxBytes / 3 + 1;
  for (const TCase& c : {TCase{1237, TGLLockBuffer::PoolMaxBuffers + 3, TGLLockBuffer::PoolMaxBuffers},
                         TCase{big, 4, 2}, TCase{TGLLockBuffer::PoolMaxBytes + 1, 1, 0}}) {
    std::vector<TRef<TGLLockBuffer>> given;
    for (size_t i = 0; i < c.Given; ++i) given.push_back(TGLLockBuffer::Take(c.Size));
    EXPECT_EQ(TGLLockBuffer::Pooled(c.Size), 0u) << "size " << c.Size;
    given.clear();
    EXPECT_EQ(TGLLockBuffer::Pooled(c.Size), c.Kept) << "size " << c.Size;
    EXPECT_LE(TGLLockBuffer::PooledBytes(), TGLLockBuffer::PoolMaxBytes);
    for (size_t i = 0; i < c.Given; ++i) given.push_back(TGLLockBuffer::Take(c.Size));
    EXPECT_EQ(TGLLockBuffer::Pooled(c.Size), 0u) << "size " << c.Size;
  }
}

// Decoders on several threads take and give back buffers while others do the same.
TEST(GLLockBuffers, ManyThreadsTakeAndGiveBack) {
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int32_t i = 0; i < 200; ++i) {
        TRef<TGLLockBuffer> b = TGLLockBuffer::Take(size_t(512 + (i + t) % 3));
        ASSERT_EQ(b->Bytes.size(), size_t(512 + (i + t) % 3));
        ASSERT_EQ(b->Bytes[0] | b->Bytes.back(), 0);
        std::memset(b->Bytes.data(), 0xA5, b->Bytes.size());
      }
    });
  for (std::thread& t : threads) t.join();
}

TEST(VertexList, SetItemsTakesTheRange) {
  std::vector<TVertexParams> items(5);
  for (int i = 0; i < 5; ++i) items[size_t(i)].Position.X = float(i);
  TRef<TGLVertexList> l = CreateGLVertexList();
  ASSERT_TRUE(l->SetItems(0, items, 2, 3));
  ASSERT_EQ(l->Items.size(), 3u);
  EXPECT_EQ(l->Items[0].Position.X, 2.0f);
  EXPECT_EQ(l->Items[2].Position.X, 4.0f);
  EXPECT_TRUE(l->SetRenderUsage(0, 1, pt_TriangleStrip));
  EXPECT_EQ(l->PrimitiveType, pt_TriangleStrip);

  // A range beyond the items is the caller's fault: reported, nothing taken.
  for (auto [first, count] : {std::pair{3, 3}, std::pair{-1, 2}, std::pair{0, -1}}) {
    test::TStdOutCapture out;
    EXPECT_FALSE(l->SetItems(0, items, first, count));
    EXPECT_TRUE(out.Contains("Assertion")) << first << "," << count;
    EXPECT_EQ(l->Items.size(), 3u);
  }
}

}  // namespace
}  // namespace orv
