// Speed of image decoding: the PNG decoder against libpng on real photos and pictures and on files of
// every colour type written here, both giving 8-bit blue-green-red(-alpha) rows, the JPEG loader's scaled
// decode against a full one, and a 24-megapixel JPEG slide made ready at screen size against a plain
// full-size libjpeg-turbo decode.
#include <algorithm>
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

#include "bench/BenchRatio.h"
#include "imaging/SysBitmap.h"
#include "imaging/SysPng.h"
#include "imaging/SysPngUtils.h"
#include "imaging/qxImage.h"
#include "imaging/qxJpegPas.h"

namespace orv {
namespace {

// Times decoders on encoded bytes held in memory, with the disk reads and the generated pictures
// finished before the timed loops start. PNG bytes go through DecodeOurs or DecodeLibpng, either
// as a whole folder per iteration or, for PngCases, one file at a time with both sides
// interleaved. The PNG cases and the JPEGs sit in function-local statics, so the first caller
// builds them and later ones share them. SlideJpeg maps an argument to a file for both slide
// benchmarks, so results with equal arguments belong to the same bytes. Without the test folders,
// benchmarks that depend on them are skipped.
std::vector<TBytes> BenchPngs() {
  std::vector<TBytes> files;
  const std::filesystem::path dir = std::filesystem::path(ORV_SHARED_TESTDATA_DIR) / "bench" / "png";
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    // Whatever lies in the folder is taken as a PNG, since no extension is checked. The order does
    // not matter here because one iteration decodes the whole set.
    std::ifstream f(e.path(), std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  return files;
}

// Adds up the encoded file sizes, so the bytes per second that both folder benchmarks report is
// compressed input consumed, not pixels produced.
int64_t PixelBytes(const std::vector<TBytes>& files) {
  int64_t n = 0;
  for (const TBytes& f : files) n += int64_t(f.size());
  return n;
}

// One file through the decoder into the system bitmap the PNG store makes.
void DecodeOurs(const TBytes& f) {
  TRef<TMemoryStream> s = New<TMemoryStream>();
  s->WriteBuffer(f);
  // Loading has to start at the first byte, so the stream is rewound after the write.
  s->SetPosition(0);
  TPNGObject png;
  png.LoadFromStream(s.Get());
  // The bitmap can be made only after the load, because its width, height and pixel format all
  // come from png.
  TRef<TSysBitmap> bmp = AllocSysBitmap(png.GetWidth(), png.GetHeight(), GetDstPixelFormat(&png, false));
  CopyPngToSysBitmap(&png, bmp.Get());
  benchmark::DoNotOptimize(bmp->ScanLines[0][0]);
}

void BM_PngDecoder(benchmark::State& state) {
  const std::vector<TBytes> files = BenchPngs();
  if (files.empty()) {
    state.SkipWithError("no bench/png folder");
    return;
  }
  for (auto _ : state)
    for (const TBytes& f : files) DecodeOurs(f);
  state.SetBytesProcessed(state.iterations() * PixelBytes(files));
}
BENCHMARK(BM_PngDecoder)->Unit(benchmark::kMillisecond);

// A read cursor over bytes it does not own. Both the bytes and the cursor must outlive the libpng
// struct that reads through them.
struct TPngSource {
  const TBytes* Bytes;
  size_t Pos;
};

void ReadFromMemory(png_structp p, png_bytep out, size_t n) {
  auto* src = static_cast<TPngSource*>(png_get_io_ptr(p));
  // libpng expects exactly n bytes or an error. png_error does not return, so a short source never
  // reaches the copy below.
  if (src->Pos + n > src->Bytes->size()) png_error(p, "read past the end");
  std::memcpy(out, src->Bytes->data() + src->Pos, n);
  src->Pos += n;
}

// The same file through libpng into 8-bit blue-green-red(-alpha) rows.
void DecodeLibpng(const TBytes& f) {
  TPngSource src{&f, 0};
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_set_read_fn(p, &src, ReadFromMemory);
  // EXPAND turns palette indexes into colours and tRNS into alpha, STRIP_16 leaves 8 bits per
  // sample and BGR swaps the channel order. All of it happens inside this call, so the conversion
  // is part of libpng's measured time.
  png_read_png(p, info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_BGR, nullptr);
  // The rows belong to info, so they are touched before the destroy call frees them.
  benchmark::DoNotOptimize(png_get_rows(p, info)[0][0]);
  png_destroy_read_struct(&p, &info, nullptr);
}

void BM_Libpng(benchmark::State& state) {
  const std::vector<TBytes> files = BenchPngs();
  if (files.empty()) {
    state.SkipWithError("no bench/png folder");
    return;
  }
  for (auto _ : state)
    for (const TBytes& f : files) DecodeLibpng(f);
  state.SetBytesProcessed(state.iterations() * PixelBytes(files));
}
BENCHMARK(BM_Libpng)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Each kind of PNG on its own against libpng, both sides in one iteration.

struct TPngSink {
  TBytes Bytes;
};

// libpng hands over its output in pieces of varying size, so each one is appended to what the sink
// already holds.
void WriteToMemory(png_structp p, png_bytep data, size_t n) {
  auto* sink = static_cast<TPngSink*>(png_get_io_ptr(p));
  sink->Bytes.insert(sink->Bytes.end(), data, data + n);
}

// The empty function is needed: given a null flush callback, libpng falls back to one that treats
// the io pointer as a FILE, and here that pointer is a TPngSink.
void FlushNothing(png_structp) {}

// Rows of W x H pixels of Channels samples of Depth bits (16-bit samples big-endian), written by
// libpng with its default filters and compression.
TBytes EncodePng(int32_t w, int32_t h, int colorType, int depth, const std::vector<uint8_t>& pixels,
                 bool interlaced = false, const std::vector<png_color>& palette = {},
                 const std::vector<uint8_t>& trns = {}) {
  TPngSink sink;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_set_write_fn(p, &sink, WriteToMemory, FlushNothing);
  // The header comes before the palette and the transparency because libpng checks those against
  // the colour type set here.
  png_set_IHDR(p, info, png_uint_32(w), png_uint_32(h), depth, colorType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(p, info, palette.data(), int(palette.size()));
  if (!trns.empty()) png_set_tRNS(p, info, trns.data(), int(trns.size()), nullptr);
  // Derived from the data instead of from depth and channels, so pixels must be exactly h equal
  // rows. An 800 x 600 picture at 4 bits has 240000 bytes, which gives 400 per row.
  const size_t stride = pixels.size() / size_t(h);
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  // png_set_rows takes non-const pointers although writing only reads the rows, hence the cast.
  // The pixels must stay alive until png_write_png returns.
  for (int32_t y = 0; y < h; ++y) rows[size_t(y)] = const_cast<png_bytep>(pixels.data() + size_t(y) * stride);
  png_set_rows(p, info, rows.data());
  png_write_png(p, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&p, &info);
  // A member of a local is not moved implicitly on return; without std::move the whole encoded
  // file would be copied.
  return std::move(sink.Bytes);
}

// An RGB photo of the bench folder (kodim, 768 x 512) or, without it, a generated picture.
std::vector<uint8_t> PhotoRgb(int32_t& w, int32_t& h) {
  const std::filesystem::path file =
      std::filesystem::path(ORV_SHARED_TESTDATA_DIR) / "bench" / "png" / "kodim02.png";
  std::vector<uint8_t> rgb;
  if (std::filesystem::exists(file)) {
    std::ifstream f(file, std::ios::binary);
    const TBytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    TPngSource src{&bytes, 0};
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_set_read_fn(p, &src, ReadFromMemory);
    png_read_png(p, info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_STRIP_ALPHA, nullptr);
    w = int32_t(png_get_image_width(p, info));
    h = int32_t(png_get_image_height(p, info));
    png_bytepp rows = png_get_rows(p, info);
    // Only three-channel rows are kept. A grey file has one channel, leaves rgb empty and so falls
    // through to the generated picture.
    if (png_get_channels(p, info) == 3)
      for (int32_t y = 0; y < h; ++y) rgb.insert(rgb.end(), rows[y], rows[y] + size_t(w) * 3);
    png_destroy_read_struct(&p, &info, nullptr);
    if (!rgb.empty()) return rgb;
  }
  // These replace any size that a rejected photo left in w and h, so the size matches the pixels
  // on both paths.
  w = 768;
  h = 512;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      rgb.push_back(uint8_t(x * 255 / w));
      rgb.push_back(uint8_t(y * 255 / h));
      rgb.push_back(uint8_t((x ^ y) & 0x3F));
    }
  return rgb;
}

// A palette picture like a diagram or a chart: flat areas, bands and edges over Colors entries.
std::vector<uint8_t> DiagramIndices(int32_t w, int32_t h, int colors, int depth) {
  // Rows are rounded up to whole bytes: 800 pixels of 4 bits give (3200 + 7) / 8 = 400.
  const int32_t stride = (w * depth + 7) / 8;
  std::vector<uint8_t> out(size_t(stride) * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t cx = x - w / 2, cy = y - h / 2;
      // Rings around the centre plus a pattern of blocks, kept below colors by the remainder. At x
      // = y = 0 of the 3840 x 2160 picture with 200 colours, 4852800 / 15360 is 315, so v is 115;
      // the stroke rule below then applies and makes it 808 % 200 = 8.
      int v = ((cx * cx + cy * cy) / (w * 4) + (x / 37) * ((y / 53) & 1)) % colors;
      if ((x / 5 + y / 7) % 11 == 0) v = (v * 7 + 3) % colors;  // text-like strokes
      const int32_t perByte = 8 / depth;
      uint8_t& b = out[size_t(y) * size_t(stride) + size_t(x / perByte)];
      // PNG packs the leftmost pixel into the highest bits. At depth 4 an even x shifts by 4 and
      // an odd x by 0; at depth 8 the shift is always 0. The OR relies on out starting as zeros
      // and on v fitting into depth bits, so colors must not exceed 1 << depth.
      b = uint8_t(b | (v << (8 - depth * (x % perByte + 1))));
    }
  return out;
}

std::vector<png_color> RampPalette(int colors) {
  std::vector<png_color> pal;
  // Since 97 is odd, j * 97 % 256 differs for each j below 256, so no two entries are the same
  // colour. Entry 1 of 16 is red 97, green 53, blue 255 - 15 = 240.
  for (int j = 0; j < colors; ++j)
    pal.push_back(png_color{uint8_t(j * 97 % 256), uint8_t(j * 53 % 256), uint8_t(255 - j * 255 / colors)});
  return pal;
}

struct TPngCase {
  std::string Name;
  TBytes Bytes;
};

// The files of the bench folder and one of every other kind a show meets, made once.
const std::vector<TPngCase>& PngCases() {
  static const std::vector<TPngCase> cases = [] {
    std::vector<TPngCase> out;
    const std::filesystem::path dir = std::filesystem::path(ORV_SHARED_TESTDATA_DIR) / "bench" / "png";
    if (std::filesystem::is_directory(dir)) {
      std::vector<std::filesystem::path> paths;
      for (const auto& e : std::filesystem::directory_iterator(dir)) paths.push_back(e.path());
      // Directory order is unspecified, and the benchmark picks a case by index, so sorting keeps
      // each index on the same file from run to run.
      std::sort(paths.begin(), paths.end());
      for (const auto& path : paths) {
        std::ifstream f(path, std::ios::binary);
        out.push_back({path.stem().string(),
                       TBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>())});
      }
    }
    out.push_back(
        {"palette-3840x2160", EncodePng(3840, 2160, PNG_COLOR_TYPE_PALETTE, 8,
                                        DiagramIndices(3840, 2160, 200, 8), false, RampPalette(200))});
    out.push_back(
        {"palette4-screenshot-800x600", EncodePng(800, 600, PNG_COLOR_TYPE_PALETTE, 4,
                                                  DiagramIndices(800, 600, 16, 4), false, RampPalette(16))});
    std::vector<uint8_t> trns(64);
    // One alpha per palette entry, from 0 for the first to 252 for the last of the 64.
    for (size_t j = 0; j < trns.size(); ++j) trns[j] = uint8_t(j * 4);
    out.push_back(
        {"palette-trns-1024x768", EncodePng(1024, 768, PNG_COLOR_TYPE_PALETTE, 8,
                                            DiagramIndices(1024, 768, 64, 8), false, RampPalette(64), trns)});
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> rgb = PhotoRgb(w, h);
    const size_t n = size_t(w) * size_t(h);
    std::vector<uint8_t> grey(n), greyAlpha(n * 2), rgba(n * 4), rgb16(n * 6);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t r = rgb[i * 3], g = rgb[i * 3 + 1], b = rgb[i * 3 + 2];
      // The weights add up to 256, so the shift by 8 keeps white at 255 and the sum cannot leave
      // the byte range.
      const uint8_t lum = uint8_t((r * 77 + g * 150 + b * 29) >> 8);
      // Alpha rises from left to right across each row, so the file holds transparent, partial and
      // nearly opaque pixels; at a width of 768 it runs from 0 to 254.
      const uint8_t a = uint8_t((i % size_t(w)) * 255 / size_t(w));
      grey[i] = lum;
      greyAlpha[i * 2] = lum;
      greyAlpha[i * 2 + 1] = a;
      rgba[i * 4] = r;
      rgba[i * 4 + 1] = g;
      rgba[i * 4 + 2] = b;
      rgba[i * 4 + 3] = a;
      for (int c = 0; c < 3; ++c) {
        // Multiplying by 257 repeats the byte in both halves, 0x12 becoming 0x1212. The added 0 to
        // 198 makes the low byte differ from the high one, as in real 16-bit data.
        const uint16_t v = uint16_t(rgb[i * 3 + size_t(c)] * 257 + (i * 31 + size_t(c)) % 199);
        rgb16[i * 6 + size_t(c) * 2] = uint8_t(v >> 8);
        rgb16[i * 6 + size_t(c) * 2 + 1] = uint8_t(v);
      }
    }
    out.push_back({"grey", EncodePng(w, h, PNG_COLOR_TYPE_GRAY, 8, grey)});
    out.push_back({"grey-alpha", EncodePng(w, h, PNG_COLOR_TYPE_GRAY_ALPHA, 8, greyAlpha)});
    out.push_back({"rgb16", EncodePng(w, h, PNG_COLOR_TYPE_RGB, 16, rgb16)});
    out.push_back({"rgba", EncodePng(w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba)});
    out.push_back({"rgb-interlaced", EncodePng(w, h, PNG_COLOR_TYPE_RGB, 8, rgb, true)});
    return out;
  }();
  return cases;
}

// Arg: the case's index in PngCases. ratio = our median time / libpng's (the target is 1 / 1.5).
void BM_PngKindAgainstLibpng(benchmark::State& state) {
  const std::vector<TPngCase>& cases = PngCases();
  const size_t i = size_t(state.range(0));
  // The registered range is fixed while the number of cases depends on the folder, so an index
  // past the end is skipped.
  if (i >= cases.size()) {
    state.SkipWithError("no such file");
    return;
  }
  state.SetLabel(cases[i].Name);
  RunInterleaved(
      state, [&] { DecodeOurs(cases[i].Bytes); }, [&] { DecodeLibpng(cases[i].Bytes); });
}
// The fourteen indexes fit six folder files followed by the eight generated cases. With no folder
// the generated ones move to 0 to 7 and the rest are skipped; with more than six files the last
// generated cases fall outside the range.
BENCHMARK(BM_PngKindAgainstLibpng)->DenseRange(0, 13)->Unit(benchmark::kMillisecond);

// A 24-megapixel photo-like JPEG made once.
const TBytes& BigJpeg() {
  static const TBytes bytes = [] {
    const int w = 6000, h = 4000;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // errors through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With out null the library allocates the buffer itself and replaces it with a larger one as
    // the file grows, so out and size are to be read only after jpeg_finish_compress.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality comes after, since
    // the defaults would overwrite it.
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
    // jpeg_destroy_compress does not release the memory destination's buffer; it was allocated
    // with malloc and belongs to the caller.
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
  // Loaded once ahead of the loop, so the timing covers GetBitmap at the requested scale and not
  // the load.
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
      // Largest means bytes in the file, not pixels. On a tie the file met first stays.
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
    // A fixed start value gives the same grain, and so the same file, on every run.
    uint32_t seed = 1;
    while (c.next_scanline < c.image_height) {
      const int y = int(c.next_scanline);
      for (int x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        // The top three bits are taken because the low bits of such a generator repeat after short
        // periods.
        const int grain = int(seed >> 29);  // 0..7
        // The same grain goes into all three channels, so the texture is mostly brightness. The
        // sums peak at 199 + 7 = 206, so no gradient wraps around.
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
    // This is the one choice that can be empty, which is why both callers check before they start
    // timing.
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
    // A new stream and a new image in each pass keep one pass from reusing what an earlier one
    // decoded.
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
    // The size fields are valid only after jpeg_start_decompress. Allocating and clearing this
    // buffer counts towards the measured time.
    std::vector<uint8_t> pixels(size_t(d.output_width) * d.output_components * d.output_height);
    while (d.output_scanline < d.output_height) {
      // output_scanline moves on by the rows actually delivered, so the next write position is
      // taken from it each time.
      JSAMPROW row = pixels.data() + size_t(d.output_scanline) * d.output_width * d.output_components;
      jpeg_read_scanlines(&d, &row, 1);
    }
    // Finishing is allowed only once all rows have been read, which the loop above ensures.
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LibjpegFullDecode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
