// Writes the media of the bundled example show (examples/demo/): its pictures, drawn here from
// anti-aliased shapes (four by four samples a pixel) and written through the imaging layer's PNG
// writer; its music, a tune synthesized from tools/DemoScore.h into a WAV file; and its video clip,
// drawn frame by frame and encoded through the installed FFmpeg libraries (tools/ff/). The
// project file beside them is written by hand.
//   make_demo <show folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/veVuvaZedada.h"
#include "imaging/SysPng.h"
#include "imaging/SysPngTypes.h"
#include "tools/DemoScore.h"
#include "tools/ff/ffClipEncoder.h"

namespace orv {
namespace {

struct TRgb {
  double R, G, B;
};

TRgb Hex(uint32_t v) {
  return {double((v >> 16) & 0xFF), double((v >> 8) & 0xFF), double(v & 0xFF)};
}

TRgb Mix(const TRgb& a, const TRgb& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}

// Answers whether the point (x, y) in pixels lies inside a shape.
using TShape = std::function<bool(double x, double y)>;

TShape Circle(double cx, double cy, double r) {
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

TShape Box(double l, double t, double r, double b) {
  return [=](double x, double y) { return x >= l && x < r && y >= t && y < b; };
}

// Below a ridge line given as a function of x.
TShape Below(std::function<double(double)> ridge) {
  return [=](double x, double y) { return y >= ridge(x); };
}

// A closed polygon by the even-odd rule.
TShape Polygon(std::vector<std::pair<double, double>> p) {
  return [=](double x, double y) {
    bool inside = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
      const auto [xi, yi] = p[i];
      const auto [xj, yj] = p[j];
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
  };
}

TShape Minus(TShape a, TShape b) {
  return [=](double x, double y) { return a(x, y) && !b(x, y); };
}

// A picture being painted: colours and coverage in floating point, so edges blend exactly.
class TCanvas {
 public:
  TCanvas(int32_t w, int32_t h)
      : W(w), H(h), FPx(size_t(w) * size_t(h), {0, 0, 0}), FA(size_t(w) * size_t(h), 0) {}

  // Every row in one colour running from Top to Bottom.
  void VerticalGradient(const std::vector<std::pair<double, TRgb>>& stops) {
    for (int32_t y = 0; y < H; ++y) {
      const double t = (y + 0.5) / H;
      TRgb c = stops.front().second;
      for (size_t i = 1; i < stops.size(); ++i)
        if (t <= stops[i].first) {
          c = Mix(stops[i - 1].second, stops[i].second,
                  (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first));
          break;
        } else {
          c = stops[i].second;
        }
      for (int32_t x = 0; x < W; ++x) Put(x, y, c, 1);
    }
  }

  // Paints Shape within the pixel rectangle [l, r) x [t, b) in the colour Paint gives per pixel.
  void Fill(const TShape& shape, const std::function<TRgb(double x, double y)>& paint, double opacity = 1,
            int32_t l = 0, int32_t t = 0, int32_t r = -1, int32_t b = -1) {
    if (r < 0) r = W;
    if (b < 0) b = H;
    for (int32_t y = std::max(0, t); y < std::min(H, b); ++y)
      for (int32_t x = std::max(0, l); x < std::min(W, r); ++x) {
        int32_t hits = 0;
        for (int32_t sy = 0; sy < 4; ++sy)
          for (int32_t sx = 0; sx < 4; ++sx)
            if (shape(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)) ++hits;
        if (hits) Put(x, y, paint(x + 0.5, y + 0.5), opacity * hits / 16.0);
      }
  }
  void Fill(const TShape& shape, const TRgb& colour, double opacity = 1) {
    Fill(
        shape, [&](double, double) { return colour; }, opacity);
  }

  // Writes the picture as PNG: 24 bits a pixel, or 32 with its coverage as alpha.
  bool Save(const std::string& path, bool withAlpha) const {
    try {
      const int32_t bits = withAlpha ? 32 : 24;
      TMaxBitmapInfo info{};
      info.Header = TBMInfoHeader{40, W, H, 1, uint16_t(bits), 0, 0, 0, 0, 0, 0};
      TRef<HDC> dc = CreateCompatibleDC(nullptr);
      uint8_t* section = nullptr;
      TRef<HBITMAP> handle = CreateDIBSection(dc.Get(), info, 0, section, nullptr, 0);
      if (!section) {
        DeleteDC(std::move(dc));
        return false;
      }
      // Bottom-up rows of blue, green, red.
      const int64_t stride = DIBSectionStride(bits, W);
      for (int32_t y = 0; y < H; ++y) {
        uint8_t* row = section + stride * (H - 1 - y);
        for (int32_t x = 0; x < W; ++x) {
          const TRgb& c = FPx[Index(x, y)];
          uint8_t* p = row + x * (bits / 8);
          p[0] = Byte(c.B);
          p[1] = Byte(c.G);
          p[2] = Byte(c.R);
        }
      }
      TPNGObject png;
      png.AssignHandle(handle.Get(), false, 0);
      if (withAlpha) {
        png.CreateAlpha();
        for (int32_t y = 0; y < H; ++y) {
          uint8_t* alpha = png.GetAlphaScanline(y);
          for (int32_t x = 0; alpha && x < W; ++x) alpha[x] = Byte(FA[Index(x, y)] * 255);
        }
      }
      DeleteDC(std::move(dc));
      TRef<TStream> f = WriteFile(UTF8ToWideString(path), true);
      png.SaveToStream(f.Get());
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  const int32_t W, H;

 private:
  size_t Index(int32_t x, int32_t y) const { return size_t(y) * size_t(W) + size_t(x); }
  static uint8_t Byte(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }
  // Source-over: colour and coverage blend into what is there.
  void Put(int32_t x, int32_t y, const TRgb& c, double a) {
    const size_t i = Index(x, y);
    const double out = a + FA[i] * (1 - a);
    if (out <= 0) return;
    const TRgb& d = FPx[i];
    const double k = FA[i] * (1 - a);
    FPx[i] = {(c.R * a + d.R * k) / out, (c.G * a + d.G * k) / out, (c.B * a + d.B * k) / out};
    FA[i] = out;
  }

  std::vector<TRgb> FPx;
  std::vector<double> FA;
};

// A small fixed random sequence, so every run draws the same stars.
struct TSequence {
  uint32_t State = 20261213;
  double Next() {
    State = State * 1664525u + 1013904223u;
    return (State >> 8) / double(1 << 24);
  }
};

// Dawn over mountains and a lake.
TCanvas Dawn() {
  TCanvas c(960, 540);
  c.VerticalGradient({{0, Hex(0x1D2B64)}, {0.45, Hex(0xC86B98)}, {0.72, Hex(0xFBD786)}, {1, Hex(0xF7A35C)}});
  c.Fill(Circle(800, 250, 56), Hex(0xFFF3B0));
  c.Fill(Below([](double x) { return 300 + 60 * std::sin(x / 97.0) + 25 * std::sin(x / 31.0 + 1); }),
         Hex(0x6B4E7E));
  c.Fill(Below([](double x) { return 360 + 40 * std::sin(x / 140.0 + 2) + 12 * std::sin(x / 23.0); }),
         Hex(0x3A3560));
  c.Fill(Box(0, 420, 960, 540),
         [](double, double y) { return Mix(Hex(0x4A5A8C), Hex(0x23284A), (y - 420) / 120); });
  for (int32_t i = 0; i < 6; ++i) {
    const double y = 432 + i * 17, half = 60 - i * 8;
    c.Fill(Box(610 - half, y, 610 + half, y + 5), Hex(0xFFE9A8), 0.8);
  }
  return c;
}

// A meadow under a summer sky, with clouds and a tree.
TCanvas Meadow() {
  TCanvas c(960, 540);
  c.VerticalGradient({{0, Hex(0x3F8FD6)}, {0.6, Hex(0xBFE6FF)}, {1, Hex(0xE8F7FF)}});
  const double clouds[][3] = {{180, 110, 1.0}, {560, 80, 0.8}, {800, 150, 0.6}};
  for (const auto& k : clouds) {
    const double x = k[0], y = k[1], s = k[2];
    TShape cloud = [=](double px, double py) {
      return Circle(x, y, 40 * s)(px, py) || Circle(x + 45 * s, y + 10 * s, 32 * s)(px, py) ||
             Circle(x - 45 * s, y + 12 * s, 30 * s)(px, py) ||
             Box(x - 70 * s, y + 10 * s, x + 75 * s, y + 40 * s)(px, py);
    };
    c.Fill(cloud, Hex(0xFFFFFF));
  }
  c.Fill(Below([](double x) { return 330 + 40 * std::sin(x / 180.0 + 0.5); }), Hex(0x8CCF5E));
  c.Fill(Below([](double x) { return 400 + 30 * std::sin(x / 120.0 + 2.2); }), Hex(0x5DAA3F));
  c.Fill(Box(722, 250, 742, 380), Hex(0x6B4423));
  c.Fill(
      [](double x, double y) {
        return Circle(732, 230, 62)(x, y) || Circle(690, 265, 40)(x, y) || Circle(775, 262, 42)(x, y);
      },
      Hex(0x2F7D32));
  TSequence seq;
  const uint32_t petals[] = {0xFFFFFF, 0xFFD54F, 0xF06292};
  for (int32_t i = 0; i < 40; ++i) {
    const double x = seq.Next() * 960, y = 440 + seq.Next() * 90;
    c.Fill(Circle(x, y, 4), Hex(petals[i % 3]));
  }
  return c;
}

// A city under the moon and the stars.
TCanvas Night() {
  TCanvas c(960, 540);
  c.VerticalGradient({{0, Hex(0x070B1F)}, {0.7, Hex(0x22305F)}, {1, Hex(0x3A4A80)}});
  TSequence seq;
  for (int32_t i = 0; i < 90; ++i) {
    const double x = seq.Next() * 960, y = seq.Next() * 330, r = 0.8 + seq.Next() * 1.4;
    c.Fill(Circle(x, y, r), Hex(0xFFFFFF), 0.6 + 0.4 * seq.Next());
  }
  c.Fill(Minus(Circle(760, 110, 55), Circle(785, 95, 50)), Hex(0xF4F1C9));
  const double towers[][3] = {{0, 90, 380},    {90, 70, 330},  {160, 110, 410}, {270, 60, 300},
                              {330, 120, 360}, {450, 80, 280}, {530, 100, 390}, {630, 70, 320},
                              {700, 130, 350}, {830, 130, 400}};
  for (const auto& t : towers) {
    const double l = t[0], w = t[1], top = t[2];
    c.Fill(Box(l, top, l + w, 540), Hex(0x10142A));
    for (double y = top + 14; y < 520; y += 22)
      for (double x = l + 10; x + 10 < l + w; x += 18)
        if (seq.Next() < 0.45) c.Fill(Box(x, y, x + 8, y + 10), Hex(0xFFD97A));
  }
  return c;
}

// A shaded ball on transparent ground.
TCanvas Ball() {
  TCanvas c(160, 160);
  c.Fill(Circle(80, 80, 76), [](double x, double y) {
    const double d = std::hypot(x - 58, y - 56) / 120;
    return Mix(Hex(0xFFB199), Hex(0xC0392B), d * 1.4);
  });
  return c;
}

// A five-pointed star on transparent ground.
TCanvas Star() {
  TCanvas c(160, 160);
  std::vector<std::pair<double, double>> points;
  for (int32_t i = 0; i < 10; ++i) {
    const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5, r = i % 2 ? 30 : 76;
    points.push_back({80 + r * std::cos(a), 84 + r * std::sin(a)});
  }
  c.Fill(Polygon(points), [](double, double y) { return Mix(Hex(0xFFE36E), Hex(0xF5A623), (y - 8) / 140); });
  return c;
}

// One frame of the clip: a turning colour wheel, a ball crossing the picture, and the frame's number
// as eight blocks along the bottom (white for a one, most significant first).
void ClipFrame(int32_t index, uint8_t* rgb, int32_t stride) {
  constexpr int32_t W = 480, H = 270;
  const double turn = index * 2 * std::numbers::pi / 50;
  const double ballX = 40 + index * (400.0 / 74),
               ballY = 135 - 80 * std::abs(std::sin(index * std::numbers::pi / 25));
  const TRgb wheel[] = {Hex(0xE74C3C), Hex(0xF39C12), Hex(0xF1C40F),
                        Hex(0x2ECC71), Hex(0x3498DB), Hex(0x9B59B6)};
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      TRgb c = Mix(Hex(0x0E2A47), Hex(0x154360), double(y) / H);
      const double dx = x + 0.5 - 150, dy = y + 0.5 - 120, d = std::hypot(dx, dy);
      if (d < 80) {
        double a = std::atan2(dy, dx) + turn;
        a = std::fmod(a + 8 * std::numbers::pi, 2 * std::numbers::pi);
        c = wheel[int32_t(a / (std::numbers::pi / 3)) % 6];
      }
      if (std::hypot(x + 0.5 - ballX, y + 0.5 - ballY) < 22) c = Hex(0xFFF1E0);
      if (y >= 238 && y < 262 && x >= 48 && x < 48 + 8 * 48) {
        const int32_t bit = (x - 48) / 48;
        const bool on = (index >> (7 - bit)) & 1;
        c = (x - 48) % 48 < 4 ? Hex(0x808080) : on ? Hex(0xFFFFFF) : Hex(0x000000);
      }
      uint8_t* p = rgb + size_t(y) * size_t(stride) + size_t(x) * 3;
      p[0] = uint8_t(std::lround(c.R));
      p[1] = uint8_t(std::lround(c.G));
      p[2] = uint8_t(std::lround(c.B));
    }
}

// One voice of the tune: a tone with a soft start and end.
void AddNote(std::vector<double>& out, double startMs, double lengthMs, double frequency, double level,
             double second) {
  const double rate = demo::kMusicRate;
  const size_t first = size_t(startMs * rate / 1000), count = size_t(lengthMs * rate / 1000);
  for (size_t i = 0; i < count && first + i < out.size(); ++i) {
    const double t = i / rate, ms = t * 1000;
    double envelope = std::min(1.0, ms / 10);
    envelope *= 0.7 + 0.3 * std::exp(-ms / 80);
    envelope *= std::min(1.0, (lengthMs - ms) / 60);
    const double phase = 2 * std::numbers::pi * frequency * t;
    out[first + i] += level * envelope * (std::sin(phase) + second * std::sin(2 * phase));
  }
}

bool WriteMusic(const std::string& path) {
  std::vector<double> mix(size_t(demo::kMusicLengthMs) * demo::kMusicRate / 1000, 0.0);
  double at = 0;
  for (const demo::TNote& n : demo::kMelody) {
    AddNote(mix, at, n.Beats * demo::kBeatMs, demo::NoteFrequency(n.Midi), 0.40, 0.12);
    at += n.Beats * demo::kBeatMs;
  }
  for (size_t i = 0; i < demo::kBass.size(); ++i)
    AddNote(mix, double(i) * 2 * demo::kBeatMs, 2 * demo::kBeatMs, demo::NoteFrequency(demo::kBass[i]), 0.16,
            0.3);
  std::vector<uint8_t> bytes;
  const auto put = [&](uint32_t v, int32_t size) {
    for (int32_t i = 0; i < size; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  };
  const uint32_t data = uint32_t(mix.size() * 2);
  bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
  put(36 + data, 4);
  bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);  // integer PCM
  put(1, 2);  // one channel
  put(demo::kMusicRate, 4);
  put(demo::kMusicRate * 2, 4);
  put(2, 2);
  put(16, 2);
  bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
  put(data, 4);
  for (double v : mix) put(uint16_t(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767))), 2);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

bool MakeDemo(const std::string& folder) {
  const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  bool ok = Dawn().Save(dir + "dawn.png", false) && Meadow().Save(dir + "meadow.png", false) &&
            Night().Save(dir + "night.png", false) && Ball().Save(dir + "ball.png", true) &&
            Star().Save(dir + "star.png", true) && WriteMusic(dir + "melody.wav");
  if (!ok) return false;
  std::string error;
  if (!tools::EncodeClip(dir + "clip.mp4", 480, 270, 25, 75, ClipFrame, error)) {
    std::fprintf(stderr, "make_demo: the clip: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo <show folder>\n");
    return 2;
  }
  // The unit starts move the process into the program's folder: the folder named is taken first.
  const std::string folder = std::filesystem::absolute(argv[1]).string();
  orv::RunUnitInitializations();
  const bool ok = orv::MakeDemo(folder);
  orv::RunUnitFinalizations();
  if (!ok) std::fprintf(stderr, "make_demo: could not write the media into %s\n", argv[1]);
  return ok ? 0 : 1;
}
