#include "imaging/qxFPReadGIF.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxLog.h"
#include "imaging/PixelBudget.h"
#include "imaging/tests/GifTestUtils.h"

namespace orv {
namespace {

using test::GifPalette;
using test::TGifRGB;
using test::TGifWriter;

TFColorA PalColor(int i) {
  return TFColorA{uint8_t(i * 7), uint8_t(255 - i), uint8_t(i), 255};
}

TRef<TStringStream> StreamOf(const std::string& data) {
  return New<TStringStream>(data);
}

// Reads the first frame, then every further one; each frame's pixels as lines of colours.
struct TDecoded {
  TRef<TFPReaderGif> Reader;
  std::vector<TRef<TDirectBitmap>> Frames;
};

TDecoded DecodeAll(const std::string& data) {
  TDecoded d;
  d.Reader = New<TFPReaderGif>();
  TRef<TStringStream> s = StreamOf(data);
  TRef<TDirectBitmap> bmp;
  d.Reader->InternalRead(s.Get(), bmp);
  if (!bmp) return d;
  d.Frames.push_back(bmp);
  for (;;) {
    TRef<TDirectBitmap> next;
    d.Reader->InternalReadNext(s.Get(), next);
    if (!next) break;
    d.Frames.push_back(next);
  }
  return d;
}

bool IsBlank(TDirectBitmap* bmp) {
  for (const TFColorALine& row : bmp->Rows32) {
    for (const TFColorA& c : row) {
      if (c.A != 0) return false;
    }
  }
  return true;
}

// Whether the pixels of a non-interlaced frame are Want(i) for the first Kept in reading order (i
// counting along the rows) and transparent after them.
::testing::AssertionResult KeptThenBlank(TDirectBitmap* bmp, int64_t kept,
                                         const std::function<TFColorA(int64_t)>& want) {
  for (int32_t y = 0; y < bmp->Height; ++y) {
    for (int32_t x = 0; x < bmp->Width; ++x) {
      const int64_t i = int64_t(y) * bmp->Width + x;
      const TFColorA got = bmp->Rows32[size_t(y)][size_t(x)];
      if (i < kept ? !(got == want(i)) : got.A != 0)
        return ::testing::AssertionFailure() << "pixel " << i << " of " << kept << " kept";
    }
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::u16string> LogLines;
void CaptureLog(const std::u16string& text) {
  LogLines.push_back(text);
}

// Routes the log into LogLines while it lives.
class TLogCapture {
 public:
  TLogCapture() : FSaved(LOGOUTPROC) {
    LogLines.clear();
    LOGOUTPROC = &CaptureLog;
  }
  ~TLogCapture() { LOGOUTPROC = FSaved; }

 private:
  TLogLineProc FSaved;
};

TEST(GifReader, CheckAcceptsOnlyGif87aAnd89aAndKeepsThePosition) {
  struct Case {
    std::string Data;
    bool Accepted;
  };
  const std::string tail(7, '\0');
  const Case cases[] = {
      {"GIF89a" + tail, true},  {"GIF87a" + tail, true}, {"GIF88a" + tail, false},
      {"gif89a" + tail, false}, {"GIF89a\0\0", false},   {"", false},
  };
  for (const Case& c : cases) {
    TRef<TStringStream> s = StreamOf("xy" + c.Data);
    s->SetPosition(2);
    TRef<TFPReaderGif> r = New<TFPReaderGif>();
    EXPECT_EQ(r->InternalCheck(s.Get()), c.Accepted) << c.Data;
    EXPECT_EQ(s->GetPosition(), 2);
  }
}

TEST(GifReader, DecodesEveryCodeSizeAndSubBlockLength) {
  // Patterns that make the table grow to 4096 codes and reset, with runs (the code just defined is
  // used at once) and noise.
  struct Case {
    int MinCodeSize;
    int W, H;
    size_t BlockSize;
  };
  const Case cases[] = {
      {2, 17, 9, 255}, {3, 40, 30, 1}, {5, 64, 64, 7}, {8, 300, 200, 255}, {8, 97, 13, 254}};
  for (const Case& c : cases) {
    const int colors = 1 << c.MinCodeSize;
    std::vector<uint8_t> idx(size_t(c.W * c.H));
    uint32_t seed = 12345;
    for (size_t i = 0; i < idx.size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      idx[i] = uint8_t(i % 50 < 20 ? 1 % colors : (seed >> 16) % uint32_t(colors));
    }
    TGifWriter w;
    w.Header(c.W, c.H, GifPalette(colors));
    w.Frame(0, 0, c.W, c.H, idx, c.MinCodeSize, {}, false, c.BlockSize);
    w.Trailer();
    TDecoded d = DecodeAll(w.Data);
    ASSERT_EQ(d.Frames.size(), 1u) << c.MinCodeSize;
    TDirectBitmap* b = d.Frames[0].Get();
    ASSERT_EQ(b->Width, c.W);
    ASSERT_EQ(b->Height, c.H);
    int wrong = 0;
    for (int y = 0; y < c.H; ++y) {
      for (int x = 0; x < c.W; ++x) {
        const TFColorA want = PalColor(idx[size_t(y * c.W + x)]);
        const TFColorA got = b->Rows32[size_t(y)][size_t(x)];
        wrong += (got.B != want.B || got.G != want.G || got.R != want.R || got.A != want.A);
      }
    }
    EXPECT_EQ(wrong, 0) << "code size " << c.MinCodeSize;
    EXPECT_FALSE(d.Reader->Animated);
    EXPECT_EQ(d.Reader->LoopCount, 1);
  }
}

TEST(GifReader, AnimatedAndLoopCountFromNetscapeBlockOrSecondFrame) {
  const std::vector<uint8_t> px(4, 1);
  // A NETSCAPE2.0 block of 65535 loops: endless, stored as 0.
  {
    TGifWriter w;
    w.Header(2, 2, GifPalette(4));
    w.Netscape(65535);
    w.Frame(0, 0, 2, 2, px, 2);
    w.Trailer();
    TDecoded d = DecodeAll(w.Data);
    EXPECT_TRUE(d.Reader->Animated);
    EXPECT_TRUE(d.Reader->HasNetscapeBlock);
    EXPECT_EQ(d.Reader->LoopCount, 0);
  }
  // Three loops, with a comment on the way.
  {
    TGifWriter w;
    w.Header(2, 2, GifPalette(4));
    w.Comment("made by the test");
    w.Netscape(3);
    w.Frame(0, 0, 2, 2, px, 2);
    w.Trailer();
    EXPECT_EQ(DecodeAll(w.Data).Reader->LoopCount, 3);
  }
  // One frame, no block: still, one loop.
  {
    TGifWriter w;
    w.Header(2, 2, GifPalette(4));
    w.Frame(0, 0, 2, 2, px, 2);
    w.Trailer();
    TDecoded d = DecodeAll(w.Data);
    EXPECT_FALSE(d.Reader->Animated);
    EXPECT_FALSE(d.Reader->HasNetscapeBlock);
    EXPECT_EQ(d.Reader->LoopCount, 1);
  }
  // Two frames, no block: the first read finds the second descriptor and stops on its ','.
  {
    TGifWriter w;
    w.Header(2, 2, GifPalette(4));
    w.Frame(0, 0, 2, 2, px, 2);
    const size_t second = w.Data.size();
    w.Frame(0, 0, 2, 2, px, 2);
    w.Trailer();
    TRef<TFPReaderGif> r = New<TFPReaderGif>();
    TRef<TStringStream> s = StreamOf(w.Data);
    TRef<TDirectBitmap> bmp;
    r->InternalRead(s.Get(), bmp);
    ASSERT_TRUE(bmp);
    EXPECT_TRUE(r->Animated);
    EXPECT_EQ(r->LoopCount, 1);
    EXPECT_EQ(s->GetPosition(), int64_t(second));
    EXPECT_EQ(w.Data[second], ',');
  }
}

TEST(GifReader, ExtensionsOfTheSecondFrameStayWithIt) {
  // Finding the second frame without a NETSCAPE2.0 block must not hand its control extension to the
  // first frame, nor lose it for the second.
  TGifWriter w;
  w.Header(2, 1, GifPalette(4));
  w.Control(1, 10, -1);
  w.Frame(0, 0, 2, 1, {1, 2}, 2);
  const size_t afterFirst = w.Data.size();
  w.Control(2, 30, 2);
  w.Frame(0, 0, 2, 1, {1, 2}, 2);
  w.Trailer();
  TRef<TFPReaderGif> r = New<TFPReaderGif>();
  TRef<TStringStream> s = StreamOf(w.Data);
  TRef<TDirectBitmap> first;
  r->InternalRead(s.Get(), first);
  ASSERT_TRUE(first);
  EXPECT_TRUE(r->Animated);
  EXPECT_EQ(r->GraphicsCtrlExt.DelayTime, 10);
  EXPECT_EQ(s->GetPosition(), int64_t(afterFirst));
  TRef<TDirectBitmap> second;
  r->InternalReadNext(s.Get(), second);
  ASSERT_TRUE(second);
  EXPECT_EQ(r->GraphicsCtrlExt.DelayTime, 30);
  EXPECT_EQ(second->Rows32[0][0].A, 255);
  EXPECT_EQ(second->Rows32[0][1].A, 0);
}

TEST(GifReader, InterlacedFrameFillsRowsInFourPasses) {
  std::vector<uint8_t> idx(10);
  for (int i = 0; i < 10; ++i) idx[size_t(i)] = uint8_t(i);
  TGifWriter w;
  w.Header(1, 10, GifPalette(16));
  w.Frame(0, 0, 1, 10, idx, 4, {}, true);
  w.Trailer();
  TDecoded d = DecodeAll(w.Data);
  ASSERT_EQ(d.Frames.size(), 1u);
  const int order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};  // file line i lands on row order[i]
  for (int line = 0; line < 10; ++line) {
    EXPECT_EQ(d.Frames[0]->Rows32[size_t(order[line])][0].R, line) << "line " << line;
  }
}

TEST(GifReader, TransparencyFollowsControlExtensionAndBackgroundIndex) {
  const std::vector<uint8_t> px = {3, 5, 1, 0};
  auto alphas = [](TDirectBitmap* b) {
    std::vector<int> a;
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 2; ++x) a.push_back(b->Rows32[size_t(y)][size_t(x)].A);
    }
    return a;
  };
  // No control extension, background index 3: index 3 is transparent in every frame.
  {
    TGifWriter w;
    w.Header(2, 2, GifPalette(8), 3);
    w.Frame(0, 0, 2, 2, px, 3);
    w.Frame(0, 0, 2, 2, px, 3);
    w.Trailer();
    TDecoded d = DecodeAll(w.Data);
    ASSERT_EQ(d.Frames.size(), 2u);
    for (auto& f : d.Frames) EXPECT_EQ(alphas(f.Get()), (std::vector<int>{0, 255, 255, 255}));
  }
  // Transparent index 5, then a frame on the same palette whose extension sets no transparency.
  {
    TGifWriter w;
    w.Header(2, 2, GifPalette(8));
    w.Control(1, 10, 5);
    w.Frame(0, 0, 2, 2, px, 3);
    w.Control(1, 10, -1);
    w.Frame(0, 0, 2, 2, px, 3);
    w.Trailer();
    TDecoded d = DecodeAll(w.Data);
    ASSERT_EQ(d.Frames.size(), 2u);
    EXPECT_EQ(alphas(d.Frames[0].Get()), (std::vector<int>{255, 0, 255, 255}));
    EXPECT_EQ(alphas(d.Frames[1].Get()), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(d.Frames[1]->Rows32[0][1].R, 5);  // the saved colour came back
  }
  // A 16-entry local table: indices 16 to 255 are transparent; 15 keeps its colour.
  {
    TGifWriter w;
    w.Header(2, 2, GifPalette(256));
    w.Frame(0, 0, 2, 2, {15, 16, 200, 255}, 8, GifPalette(16));
    w.Trailer();
    TDecoded d = DecodeAll(w.Data);
    ASSERT_EQ(d.Frames.size(), 1u);
    EXPECT_EQ(alphas(d.Frames[0].Get()), (std::vector<int>{255, 0, 0, 0}));
  }
  // No colour table at all: the frame is blank.
  {
    TGifWriter w;
    w.Header(2, 2, {});
    w.Frame(0, 0, 2, 2, px, 3);
    w.Trailer();
    TDecoded d = DecodeAll(w.Data);
    ASSERT_EQ(d.Frames.size(), 1u);
    EXPECT_TRUE(IsBlank(d.Frames[0].Get()));
  }
}

TEST(GifReader, DamagedFramesKeepWhatCameBeforeTheDamageAndLaterFramesStillRead) {
  const std::vector<uint8_t> px(16, 2);
  struct Case {
    const char* Name;
    std::string FirstFrame;  // the bytes from the minimum code size on
    int64_t Kept;            // pixels decoded before the damage
  };
  std::string badCode;
  {
    // Minimum code size 2, 3-bit codes from the low bits up: clear, literal 1, clear, then code 7,
    // which no table holds right after a clear.
    TGifWriter raw;
    raw.Byte(2);
    raw.Byte(2);
    raw.Byte(0x0C);
    raw.Byte(0xFF);
    raw.Byte(0);
    badCode = raw.Data;
  }
  // What came before the damage stays: the literal before the code beyond the table.
  const Case cases[] = {
      {"code size 12", std::string("\x0C\x02\xFF\xFF\x00", 5), 0},
      {"no codes", std::string("\x02\x00", 2), 0},
      {"beyond the table", badCode, 1},
  };
  for (const Case& c : cases) {
    TGifWriter w;
    w.Header(4, 4, GifPalette(4));
    w.Descriptor(0, 0, 4, 4);
    w.Data += c.FirstFrame;
    w.Frame(0, 0, 4, 4, px, 2);
    w.Trailer();
    TRef<TFPReaderGif> r = New<TFPReaderGif>();
    TRef<TStringStream> s = StreamOf(w.Data);
    TRef<TDirectBitmap> first;
    r->InternalRead(s.Get(), first);
    ASSERT_TRUE(first) << c.Name;
    EXPECT_EQ(first->Width, 4);
    EXPECT_EQ(r->DecodedCount, c.Kept) << c.Name;
    EXPECT_TRUE(KeptThenBlank(first.Get(), c.Kept, [](int64_t) { return PalColor(1); })) << c.Name;
    TRef<TDirectBitmap> second;
    r->InternalReadNext(s.Get(), second);
    ASSERT_TRUE(second) << c.Name;
    EXPECT_EQ(second->Rows32[3][3].R, 2) << c.Name;
  }
}

TEST(GifReader, TruncatedDataKeepsWhatItGaveAndWarns) {
  std::vector<uint8_t> idx(400);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint8_t((i * 31) % 251);
  TGifWriter w;
  w.Header(20, 20, GifPalette(256));
  w.Frame(0, 0, 20, 20, idx, 8);
  // Cut inside the sub-block: its length promises more than the file holds.
  const std::string cut = w.Data.substr(0, w.Data.size() - 40);
  TLogCapture log;
  TDecoded d = DecodeAll(cut);
  ASSERT_EQ(d.Frames.size(), 1u);
  const int64_t kept = d.Reader->DecodedCount;
  EXPECT_GT(kept, 300);
  EXPECT_LT(kept, 400);
  EXPECT_TRUE(KeptThenBlank(d.Frames[0].Get(), kept, [&](int64_t i) { return PalColor(idx[size_t(i)]); }));
  ASSERT_FALSE(LogLines.empty());
  EXPECT_EQ(LogLines[0], u"GIFWarning: OutOfData! ");
}

// A frame cut short keeps every pixel its data gave, in the row its place in the file puts it, and
// is transparent after them, interlaced or not: an interlaced frame cut in its second pass shows
// every 8th row from 0, some of every 8th row from 4, and nothing of the rows the later passes fill.
TEST(GifReader, AFrameCutShortKeepsThePixelsItsDataGave) {
  constexpr int W = 24, H = 40;
  std::vector<uint8_t> picture(size_t(W) * H);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(1 + (i * 37 + i / W * 11) % 200);
  for (const bool interlaced : {false, true}) {
    for (const double share : {0.02, 0.2, 0.55, 0.9}) {
      SCOPED_TRACE(std::string(interlaced ? "interlaced" : "plain") + ", " + std::to_string(share));
      TGifWriter w;
      w.Header(W, H, GifPalette(256));
      w.Descriptor(0, 0, W, H, {}, interlaced);
      w.Byte(8);
      const size_t start = w.Data.size();
      w.SubBlocks(test::GifLiteralPack(test::GifFileOrder(picture, W, H, interlaced)));
      w.Trailer();
      const std::string cut = w.Data.substr(0, start + size_t(double(w.Data.size() - start) * share));
      TDecoded d = DecodeAll(cut);
      ASSERT_EQ(d.Frames.size(), 1u);
      TDirectBitmap* frame = d.Frames[0].Get();
      ASSERT_EQ(frame->Width, W);
      ASSERT_EQ(frame->Height, H);
      // Literal codes: the cut ends that share of the pixels in.
      const int64_t kept = d.Reader->DecodedCount;
      EXPECT_NEAR(double(kept) / (W * H), share, 0.03);
      const std::vector<int> rows = test::GifRowOrder(H, interlaced);
      int wrong = 0;
      for (int line = 0; line < H; ++line) {
        for (int x = 0; x < W; ++x) {
          const int y = rows[size_t(line)];
          const TFColorA got = frame->Rows32[size_t(y)][size_t(x)];
          const bool arrived = int64_t(line) * W + x < kept;
          wrong += arrived ? !(got == PalColor(picture[size_t(y) * W + size_t(x)])) : got.A != 0;
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// A frame costs what its data decodes to: one that decodes whole is read whatever its size, one
// whose data ends (here with its end code) keeps what its data gave while that is most of it, and
// one whose data ends long before its size is the blank 1 x 1 of a frame without a usable size. The
// frame after it reads.
TEST(GifReader, AFrameWhoseDataEndsEarlyCostsWhatItsDataHeld) {
  std::vector<uint8_t> idx(400 * 300);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint8_t((i % 400 * 7 + i / 400) % 16);
  const struct {
    const char* Name;
    int32_t W, H;
    std::vector<uint8_t> Indices;  // what the data holds, in file order
    int32_t WantWidth;
    int64_t Kept;  // pixels of the data the frame shows
  } cases[] = {
      {"400 x 300, whole", 400, 300, idx, 400, 120000},
      {"400 x 300, four fifths", 400, 300, std::vector<uint8_t>(idx.begin(), idx.begin() + 96000), 400,
       96000},
      {"4000 x 3000, four pixels", 4000, 3000, std::vector<uint8_t>(4, 3), 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGifWriter w;
    w.Header(c.W, c.H, GifPalette(16));
    w.Frame(0, 0, c.W, c.H, c.Indices, 4);
    w.Frame(0, 0, 2, 2, {5, 5, 5, 5}, 4);
    w.Trailer();
    TDecoded d = DecodeAll(w.Data);
    ASSERT_EQ(d.Frames.size(), 2u);
    TDirectBitmap* first = d.Frames[0].Get();
    EXPECT_EQ(first->Width, c.WantWidth);
    EXPECT_TRUE(KeptThenBlank(first, c.Kept, [&](int64_t i) { return PalColor(idx[size_t(i)]); }));
    EXPECT_EQ(d.Frames[1]->Rows32[1][1], PalColor(5));
  }
}

TEST(GifReader, SkippingEndsRightAfterTheBlockTerminator) {
  std::vector<uint8_t> idx(900);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint8_t((i * 13 + i / 7) % 64);
  for (size_t blockSize : {size_t(1), size_t(3), size_t(100), size_t(255)}) {
    TGifWriter w;
    w.Header(30, 30, GifPalette(64));
    w.Frame(0, 0, 30, 30, idx, 6);
    w.Control(2, 7, 4);
    w.Frame(2, 3, 30, 30, idx, 6, GifPalette(64), false, blockSize);
    const size_t end = w.Data.size();
    w.Trailer();
    TRef<TFPReaderGif> r = New<TFPReaderGif>();
    TRef<TStringStream> s = StreamOf(w.Data);
    TRef<TDirectBitmap> first;
    r->InternalRead(s.Get(), first);
    ASSERT_TRUE(first);
    EXPECT_TRUE(r->InternalReadNext2(s.Get()));
    EXPECT_EQ(s->GetPosition(), int64_t(end)) << blockSize;
    EXPECT_EQ(r->Descriptor.Left, 2);
    EXPECT_EQ(r->Descriptor.Top, 3);
    EXPECT_EQ(r->GraphicsCtrlExt.DelayTime, 7);
    EXPECT_FALSE(r->InternalReadNext2(s.Get()));
  }
}

TEST(GifReader, FrameAboveThePixelBudgetIsBlankAndSkipped) {
  const int64_t saved = MaxImagePixels;
  MaxImagePixels = 100;
  TGifWriter w;
  w.Header(20, 20, GifPalette(4));
  w.Frame(0, 0, 20, 20, std::vector<uint8_t>(400, 1), 2);
  w.Frame(0, 0, 5, 5, std::vector<uint8_t>(25, 3), 2);
  w.Trailer();
  TDecoded d = DecodeAll(w.Data);
  MaxImagePixels = saved;
  ASSERT_EQ(d.Frames.size(), 2u);
  EXPECT_EQ(d.Frames[0]->Width, 1);
  EXPECT_TRUE(IsBlank(d.Frames[0].Get()));
  EXPECT_EQ(d.Frames[1]->Width, 5);
  EXPECT_EQ(d.Frames[1]->Rows32[4][4].R, 3);
}

TEST(GifReader, PaletteGrowsByDoublingAndSetCountOnlyGrows) {
  TRef<TFPPalette> p = New<TFPPalette>(0);
  p->Add(CLA_GREEN);
  EXPECT_EQ(p->Colors.size(), 16u);
  for (int i = 0; i < 16; ++i) p->Add(CLA_TRANSPARENT);
  EXPECT_EQ(p->Count, 17);
  EXPECT_EQ(p->Colors.size(), 32u);
  p->SetCount(40);
  EXPECT_EQ(p->Colors.size(), 40u);
  p->SetCount(-3);
  EXPECT_EQ(p->Count, 0);
  EXPECT_EQ(p->Colors.size(), 40u);
}

TEST(GifReader, ReadFromStreamAndFileAndProgressStop) {
  TGifWriter w;
  w.Header(3, 2, GifPalette(4));
  w.Frame(0, 0, 3, 2, {1, 2, 3, 3, 2, 1}, 2);
  w.Trailer();
  TRef<TFPReaderGif> r = New<TFPReaderGif>();
  TRef<TStringStream> s = StreamOf(w.Data);
  TRef<TImage> image = r->ReadFromStream(s.Get(), u"x.gif");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Params.Size.cx, 3);
  EXPECT_EQ(image->Params.Size.cy, 2);
  TRef<TStringStream> other = StreamOf("not a gif at all");
  EXPECT_FALSE(r->ReadFromStream(other.Get(), u"x.gif"));
  EXPECT_FALSE(r->ReadFromFile(u"/nonexistent/folder/x.gif"));
  // A listener that clears the continue flag at the first report stops the read: no bitmap.
  std::vector<int> stages;
  r->OnProgress = [&stages](TFPCustomImageReader*, TFPProgressStage stage, uint8_t, bool, const TRect&,
                            const std::u16string&, bool& cont) {
    stages.push_back(int(stage));
    cont = stage != psRunning;
  };
  TRef<TStringStream> again = StreamOf(w.Data);
  TRef<TDirectBitmap> bmp;
  r->InternalRead(again.Get(), bmp);
  EXPECT_FALSE(bmp);
  EXPECT_EQ(stages, (std::vector<int>{psStarting, psRunning}));
  stages.clear();
  r->OnProgress = [&stages](TFPCustomImageReader*, TFPProgressStage stage, uint8_t, bool, const TRect&,
                            const std::u16string&, bool&) { stages.push_back(int(stage)); };
  TRef<TStringStream> third = StreamOf(w.Data);
  r->InternalRead(third.Get(), bmp);
  EXPECT_TRUE(bmp);
  EXPECT_EQ(stages, (std::vector<int>{psStarting, psRunning, psEnding}));
}

}  // namespace
}  // namespace orv
