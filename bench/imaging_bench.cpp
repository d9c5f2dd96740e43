// Speed of image decoding: the PNG decoder against libpng on real photos and pictures, both giving
// 8-bit blue-green-red(-alpha) rows, and the JPEG loader's scaled decode against a full one.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include "imaging/SysPng.h"
#include "imaging/SysPngUtils.h"
#include "imaging/qxJpegPas.h"

namespace orv {
namespace {

std::vector<TBytes> BenchPngs() {
  std::vector<TBytes> files;
  const std::filesystem::path dir = std::filesystem::path(ORV_SHARED_TESTDATA_DIR) / "bench" / "png";
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream f(e.path(), std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  return files;
}

int64_t PixelBytes(const std::vector<TBytes>& files) {
  int64_t n = 0;
  for (const TBytes& f : files) n += int64_t(f.size());
  return n;
}

void BM_PngDecoder(benchmark::State& state) {
  const std::vector<TBytes> files = BenchPngs();
  if (files.empty()) {
    state.SkipWithError("no bench/png folder");
    return;
  }
  for (auto _ : state) {
    for (const TBytes& f : files) {
      TRef<TMemoryStream> s = New<TMemoryStream>();
      s->WriteBuffer(f);
      s->SetPosition(0);
      TPNGObject png;
      png.LoadFromStream(s.Get());
      TRef<TSysBitmap> bmp = AllocSysBitmap(png.GetWidth(), png.GetHeight(), GetDstPixelFormat(&png, false));
      CopyPngToSysBitmap(&png, bmp.Get());
      benchmark::DoNotOptimize(bmp->ScanLines[0][0]);
    }
  }
  state.SetBytesProcessed(state.iterations() * PixelBytes(files));
}
BENCHMARK(BM_PngDecoder)->Unit(benchmark::kMillisecond);

struct TPngSource {
  const TBytes* Bytes;
  size_t Pos;
};

void ReadFromMemory(png_structp p, png_bytep out, size_t n) {
  auto* src = static_cast<TPngSource*>(png_get_io_ptr(p));
  if (src->Pos + n > src->Bytes->size()) png_error(p, "read past the end");
  std::memcpy(out, src->Bytes->data() + src->Pos, n);
  src->Pos += n;
}

void BM_Libpng(benchmark::State& state) {
  const std::vector<TBytes> files = BenchPngs();
  if (files.empty()) {
    state.SkipWithError("no bench/png folder");
    return;
  }
  for (auto _ : state) {
    for (const TBytes& f : files) {
      TPngSource src{&f, 0};
      png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
      png_infop info = png_create_info_struct(p);
      png_set_read_fn(p, &src, ReadFromMemory);
      png_read_png(p, info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_BGR, nullptr);
      benchmark::DoNotOptimize(png_get_rows(p, info)[0][0]);
      png_destroy_read_struct(&p, &info, nullptr);
    }
  }
  state.SetBytesProcessed(state.iterations() * PixelBytes(files));
}
BENCHMARK(BM_Libpng)->Unit(benchmark::kMillisecond);

// A 24-megapixel photo-like JPEG made once.
const TBytes& BigJpeg() {
  static const TBytes bytes = [] {
    const int w = 6000, h = 4000;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3);
    while (c.next_scanline < c.image_height) {
      const int y = int(c.next_scanline);
      for (int x = 0; x < w; ++x) {
        row[size_t(x) * 3] = uint8_t((x * 7 + y * 3) ^ (x * y >> 8));
        row[size_t(x) * 3 + 1] = uint8_t(x + y);
        row[size_t(x) * 3 + 2] = uint8_t((x * x + y) >> 4);
      }
      JSAMPROW p = row.data();
      jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    TBytes b(out, out + size);
    std::free(out);
    return b;
  }();
  return bytes;
}

void BM_JpegDecode(benchmark::State& state) {
  TRef<TJpegLoader> loader = New<TJpegLoader>();
  TRef<TMemoryStream> s = New<TMemoryStream>();
  s->WriteBuffer(BigJpeg());
  s->SetPosition(0);
  loader->LoadFromStream(s.Get(), 2147483647);
  for (auto _ : state) {
    TRef<TDibBitmap> bmp = loader->GetBitmap(TJpegScale(state.range(0)));
    benchmark::DoNotOptimize(bmp->ScanLines[0][0]);
  }
}
BENCHMARK(BM_JpegDecode)->Arg(js_FullSize)->Arg(js_Quarter)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
