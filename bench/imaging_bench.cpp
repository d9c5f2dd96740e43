// Speed of image decoding: the PNG decoder against libpng on real photos and pictures, both giving
// 8-bit blue-green-red(-alpha) rows, the JPEG loader's scaled decode against a full one, and a
// 24-megapixel JPEG slide made ready at screen size against a plain full-size libjpeg-turbo decode.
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

#include "imaging/SysBitmap.h"
#include "imaging/SysPng.h"
#include "imaging/SysPngUtils.h"
#include "imaging/qxImage.h"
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

// A photo of about 24 megapixels from the shared test data (bench/jpeg/*.jpg, the largest one); empty
// when there is none.
const TBytes& PhotoJpeg() {
  static const TBytes bytes = [] {
    TBytes best;
    const std::filesystem::path dir = std::filesystem::path(ORV_SHARED_TESTDATA_DIR) / "bench" / "jpeg";
    if (!std::filesystem::is_directory(dir)) return best;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.path().extension() != ".jpg" && e.path().extension() != ".jpeg") continue;
      std::ifstream f(e.path(), std::ios::binary);
      TBytes b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      if (b.size() > best.size()) best = std::move(b);
    }
    return best;
  }();
  return bytes;
}

// A 6000 x 4000 JPEG whose content compresses like a photo: smooth gradients with a mild texture
// (the noise-like BigJpeg is the entropy decoder's worst case).
const TBytes& SmoothJpeg() {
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
    uint32_t seed = 1;
    while (c.next_scanline < c.image_height) {
      const int y = int(c.next_scanline);
      for (int x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int grain = int(seed >> 29);  // 0..7
        row[size_t(x) * 3] = uint8_t(x * 200 / w + grain);
        row[size_t(x) * 3 + 1] = uint8_t(y * 200 / h + grain);
        row[size_t(x) * 3 + 2] = uint8_t((x + y) * 100 / (w + h) + 60 + grain);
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

const TBytes& SlideJpeg(int64_t which) {
  switch (which) {
    case 0:
      return BigJpeg();
    case 1:
      return SmoothJpeg();
    default:
      return PhotoJpeg();
  }
}

// A slide ready at screen size: the file's bytes in memory through the loader registry, the mip level
// for 1920 x 1080 and that level as a 32-bit system bitmap (the JPEG store decodes it at the library's
// scale). Arg 0: the noise-like generated 6000 x 4000 JPEG; 1: the smooth generated one; 2: the largest
// photo of bench/jpeg. Target: 150 ms.
void BM_JpegSlideAtScreenSize(benchmark::State& state) {
  const TBytes& file = SlideJpeg(state.range(0));
  if (file.empty()) {
    state.SkipWithError("no photo in bench/jpeg");
    return;
  }
  int32_t level = 0;
  for (auto _ : state) {
    TRef<TMemoryStream> s = New<TMemoryStream>();
    s->WriteBuffer(file);
    s->SetPosition(0);
    TRef<TImage> image = LoadImage(s.Get(), u"slide.jpg");
    if (!image) {
      state.SkipWithError("the JPEG did not load");
      return;
    }
    level = GetMipLevelIndex(image->Params.Size, 1920, 1080);
    TBitmap* bmp = image->Store->GetBitmap(level, PF_BGRA8, TSysBitmap::StaticClass());
    benchmark::DoNotOptimize(bmp);
  }
  state.counters["level"] = level;
  state.counters["MB"] = double(file.size()) / 1e6;
}
BENCHMARK(BM_JpegSlideAtScreenSize)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The reference: a plain full-size libjpeg-turbo decode of the same file into RGB rows.
void BM_LibjpegFullDecode(benchmark::State& state) {
  const TBytes& file = SlideJpeg(state.range(0));
  if (file.empty()) {
    state.SkipWithError("no photo in bench/jpeg");
    return;
  }
  for (auto _ : state) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    std::vector<uint8_t> pixels(size_t(d.output_width) * d.output_components * d.output_height);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = pixels.data() + size_t(d.output_scanline) * d.output_width * d.output_components;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LibjpegFullDecode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
