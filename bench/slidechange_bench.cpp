// Frames around slide changes: a show of slides with two 1920 x 1080 JPEG photos each plays through
// the real engine, slide loader and music clock on an offscreen OpenGL device (llvmpipe under
// SDL_VIDEODRIVER=offscreen), paced like the viewer's animation loop (a turn every 15 ms at most).
// Every turn (posted events, the frame step, the GPU work waited for by a one-pixel read-back) is
// timed; the counters give the frames presented in the first 10 s after the open, the longest turn
// once the first slide is on screen, the longest turn within 0.5 s of a slide change and the median
// turn. The photos are made from the Kodak pictures of the shared test data, scaled up and written
// as JPEG files of their own for every slide, so no two pictures share a decode.
//
//   SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy build/bench/bench/slidechange_bench
//
// ORV_BENCH_FRAME=WxH sets the device size (1920x1080 unless given); ORV_BENCH_UPLOAD_KIB the bytes
// of staged pixels a scene copies (MaxSceneUploadBytes); ORV_BENCH_TRACE=1 prints every turn above
// 100 ms with the show position and the bytes its scene copied.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include "app/qxApplication.h"
#include "engine/qxZylEngine2.h"
#include "engine/qxZylSlideUtils3.h"
#include "foundation/qxStream.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "render3d/Dev3DApp2.h"
#include "storage/qxIni.h"

namespace orv {
namespace {

constexpr int32_t PictureW = 1920, PictureH = 1080;
constexpr int SlideCount = 6;
constexpr int SlideMs = 2000;
constexpr double TurnMs = 15;

struct TRgb {
  int32_t W = 0, H = 0;
  std::vector<uint8_t> Pixels;  // RGB rows
};

TRgb ReadPng(const std::string& path) {
  TRgb r;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return r;
  image.format = PNG_FORMAT_RGB;
  r.W = int32_t(image.width);
  r.H = int32_t(image.height);
  r.Pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, r.Pixels.data(), 0, nullptr)) return TRgb{};
  return r;
}

// The photo scaled bilinearly to the picture size; Variant mirrors it and turns its channels so that
// every file of the show holds a picture of its own.
TRgb MakePicture(const TRgb& s, int variant) {
  TRgb d;
  d.W = PictureW;
  d.H = PictureH;
  d.Pixels.resize(size_t(PictureW) * PictureH * 3);
  const bool mirror = variant & 1;
  const int turn = (variant >> 1) % 3;
  for (int32_t y = 0; y < PictureH; ++y) {
    const double fy = (y + 0.5) * s.H / PictureH - 0.5;
    const int32_t y0 = std::clamp(int32_t(fy), 0, s.H - 1), y1 = std::min(y0 + 1, s.H - 1);
    const double wy = std::clamp(fy - y0, 0.0, 1.0);
    for (int32_t x = 0; x < PictureW; ++x) {
      const int32_t sx = mirror ? PictureW - 1 - x : x;
      const double fx = (sx + 0.5) * s.W / PictureW - 0.5;
      const int32_t x0 = std::clamp(int32_t(fx), 0, s.W - 1), x1 = std::min(x0 + 1, s.W - 1);
      const double wx = std::clamp(fx - x0, 0.0, 1.0);
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int32_t xx, int32_t yy) { return double(s.Pixels[(size_t(yy) * s.W + xx) * 3 + c]); };
        const double v = (at(x0, y0) * (1 - wx) + at(x1, y0) * wx) * (1 - wy) +
                         (at(x0, y1) * (1 - wx) + at(x1, y1) * wx) * wy;
        d.Pixels[(size_t(y) * PictureW + x) * 3 + size_t((c + turn) % 3)] = uint8_t(std::lround(v));
      }
    }
  }
  return d;
}

bool WriteJpeg(const TRgb& p, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = JDIMENSION(p.W);
  c.image_height = JDIMENSION(p.H);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(p.Pixels.data()) + size_t(c.next_scanline) * size_t(p.W) * 3;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

// The show's JPEG files, made once per process in a folder of its own.
const std::vector<std::string>& Pictures() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> r;
    const std::string data = std::string(ORV_SHARED_TESTDATA_DIR) + "/bench/png/";
    const TRgb photos[2] = {ReadPng(data + "kodim02.png"), ReadPng(data + "kodim17.png")};
    if (photos[0].Pixels.empty() || photos[1].Pixels.empty()) return r;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("orv_slidechange_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 2 * SlideCount; ++i) {
      const std::string path = (dir / ("photo" + std::to_string(i) + ".jpg")).string();
      if (!WriteJpeg(MakePicture(photos[i % 2], i / 2), path)) return std::vector<std::string>{};
      r.push_back(path);
    }
    return r;
  }();
  return files;
}

std::string ShowText(const std::vector<std::string>& files) {
  std::string text = "[Main]\nopt_scr_full=0\n[Times]\nopt_slidescount=" + std::to_string(SlideCount) + "\n";
  for (int i = 1; i <= SlideCount; ++i)
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(SlideMs * i) + "\n";
  for (int i = 1; i <= SlideCount; ++i) {
    text += "[Slide" + std::to_string(i) + "]\nbstyle=1\nbcolor=0\nobject Container:Root\n";
    // The first photo fills the slide, the second covers a quarter of it.
    text += "object Back:Image\nGUID=back" + std::to_string(i) + "\nImageName=" + files[size_t(2 * i - 2)] +
            "\nend\n";
    text += "object Front:Image\nGUID=front" + std::to_string(i) + "\nImageName=" + files[size_t(2 * i - 1)] +
            "\nobject K:KeyPoint\nTime=0\nScaleX=50\nScaleY=50\nPosition=20,20\nend\nend\n";
    text += "end\n";
  }
  return text;
}

TRef<TIniFile> IniOf(const std::string& text) {
  TRef<TIniFile> ini = New<TIniFile>();
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  stream->SetPosition(0);
  ini->LoadFromStream(stream.Get());
  return ini;
}

TSize FrameSize() {
  TSize s{PictureW, PictureH};
  if (const char* v = std::getenv("ORV_BENCH_FRAME")) std::sscanf(v, "%dx%d", &s.cx, &s.cy);
  return s;
}

struct TTurn {
  double Start;     // ms since the open
  double Duration;  // ms
  double Position;  // show position after the turn
  bool Drawn;       // a slide was on screen
};

void BM_SlideChangeTwoPhotos(benchmark::State& state) {
  const std::vector<std::string>& files = Pictures();
  if (files.empty()) {
    state.SkipWithError("the Kodak photos of the shared test data are missing");
    return;
  }
  if (!App && CreateQxApplication) CreateQxApplication();
  if (!App || !D3D()) {
    state.SkipWithError("no application or no 3D engine");
    return;
  }
  const TSize size = FrameSize();
  if (const char* v = std::getenv("ORV_BENCH_UPLOAD_KIB")) MaxSceneUploadBytes = int64_t(std::atoll(v)) << 10;
  std::vector<double> firstTen, maxAfter, maxAtChange, median;
  for (auto _ : state) {
    TRef<TRendererDevice> device = D3D()->AllocOffscreenDevice(size.cx, size.cy);
    if (!device) {
      state.SkipWithError("no OpenGL device");
      return;
    }
    TRef<T3DScreen> screen = New<T3DScreen>();
    screen->AssignDevice(device.Get());
    TRef<TZylEngine> engine = New<TZylEngine>(App, screen.Get(), true);
    engine->GetDrawController()->SetDrawRect(TRect{0, 0, size.cx, size.cy});
    TRef<TIniFile> ini = IniOf(ShowText(files));
    TRef<TFileAccessor> accessor = New<TFileAccessor>(New<TRealFileSource>().Get());
    TRef<TSysBitmap> pixel = AllocSysBitmap(1, 1, PF_BGRA8);
    const auto open = std::chrono::steady_clock::now();
    const auto ms = [&](std::chrono::steady_clock::time_point t) {
      return std::chrono::duration<double, std::milli>(t - open).count();
    };
    engine->Open(accessor.Get(), ini, TShowSourceKind::Plays, 0);
    engine->SetPaused(false);
    std::vector<TTurn> turns;
    const double showEnd = double(SlideMs) * (SlideCount - 1);
    while (ms(std::chrono::steady_clock::now()) < 60000) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 100 && !App->QueueEmpty(); ++i) App->ProcessMessages();
      T3DDrawer* drawer = engine->GetDrawController()->GetDrawer();
      if (drawer) drawer->RenderMode = rm_Bitmap;
      engine->DirectUpdate(false);
      if (drawer) drawer->GetBuffer(pixel.Get());
      const auto end = std::chrono::steady_clock::now();
      const double position = engine->GetLoaderTime();
      if (std::getenv("ORV_BENCH_TRACE") && ms(end) - ms(start) > 100)
        std::printf("TRACE start %.0f dur %.0f pos %.0f up %lld slides %d\n", ms(start), ms(end) - ms(start),
                    position, (long long)screen->SceneUploadBytes, engine->GetSlides()->Count());
      turns.push_back(TTurn{ms(start), ms(end) - ms(start), position,
                            engine->GetActive() && engine->GetSlides()->Count() > 0});
      if (position >= showEnd) break;
      const double left = TurnMs - (ms(end) - ms(start));
      if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(left));
    }
    engine->SetPaused(true);
    engine.Reset();
    for (int i = 0; i < 100 && !App->QueueEmpty(); ++i) App->ProcessMessages();
    screen.Reset();
    device.Reset();

    int frames10 = 0;
    double worst = 0, worstChange = 0;
    std::vector<double> steady;
    for (size_t i = 0; i < turns.size(); ++i) {
      const TTurn& t = turns[i];
      if (t.Drawn && t.Start + t.Duration <= 10000) ++frames10;
      // The first frame of the show (its first uploads) is the open's, not a slide change's.
      if (!t.Drawn || i == 0 || !turns[i - 1].Drawn) continue;
      worst = std::max(worst, t.Duration);
      steady.push_back(t.Duration);
      for (int k = 1; k < SlideCount; ++k)
        if (std::abs(t.Position - double(SlideMs) * k) <= 500)
          worstChange = std::max(worstChange, t.Duration);
    }
    std::sort(steady.begin(), steady.end());
    firstTen.push_back(frames10);
    maxAfter.push_back(worst);
    maxAtChange.push_back(worstChange);
    median.push_back(steady.empty() ? 0 : steady[steady.size() / 2]);
  }
  const auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / double(v.size());
  };
  state.counters["frames_first_10s"] = mean(firstTen);
  state.counters["max_turn_ms"] = mean(maxAfter);
  state.counters["max_turn_at_change_ms"] = mean(maxAtChange);
  state.counters["median_turn_ms"] = mean(median);
}
// One show per iteration; repetitions give the spread.
BENCHMARK(BM_SlideChangeTwoPhotos)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace orv
