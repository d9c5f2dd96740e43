#pragma once
// Writes small GIF files for the tests: header, colour tables, extensions and frames whose indices
// are LZW-packed here (variable code sizes, table resets at 4096 codes) and split into sub-blocks of
// a chosen length, or packed as plain literals for large frames.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orv::test {

struct TGifRGB {
  uint8_t R, G, B;
};

// LZW codes for Indices with minimum code size B, exactly as a decoder grows its code size.
inline std::vector<uint8_t> GifLzwPack(const std::vector<uint8_t>& indices, int b, bool endCode = true) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  const int clear = 1 << b;
  int codeSize = b + 1;
  auto emit = [&](int code) {
    acc |= uint32_t(code) << bits;
    bits += codeSize;
    while (bits >= 8) {
      out.push_back(uint8_t(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  std::map<std::pair<int, int>, int> dict;
  int next = clear + 2;
  // The decoder's view: its next free code and limit move one code behind the encoder's table.
  int decNext = clear + 2;
  int decLimit = 2 * clear;
  int sinceClear = 0;
  auto afterEmit = [&]() {
    ++sinceClear;
    if (sinceClear >= 2 && decNext < 4096) {
      ++decNext;
      if (decNext >= decLimit && decLimit < 4096) {
        decLimit *= 2;
        ++codeSize;
      }
    }
  };
  auto reset = [&]() {
    emit(clear);
    dict.clear();
    next = clear + 2;
    decNext = clear + 2;
    decLimit = 2 * clear;
    codeSize = b + 1;
    sinceClear = 0;
  };
  reset();
  if (!indices.empty()) {
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
      const int k = indices[i];
      auto it = dict.find({prefix, k});
      if (it != dict.end()) {
        prefix = it->second;
        continue;
      }
      emit(prefix);
      afterEmit();
      dict[{prefix, k}] = next++;
      if (next >= 4095) reset();
      prefix = k;
    }
    emit(prefix);
    afterEmit();
  }
  if (endCode) emit(clear + 1);
  if (bits > 0) out.push_back(uint8_t(acc & 0xFF));
  return out;
}

// Codes for Indices with minimum code size 8 that are all literals: a clear code before every 250
// keeps them at 9 bits, so the data grows with the pixels and a file cut at a share of its pixel
// data ends that share of the pixels in. No dictionary: fast for frames of millions of pixels.
inline std::vector<uint8_t> GifLiteralPack(const std::vector<uint8_t>& indices) {
  std::vector<uint8_t> out;
  out.reserve(indices.size() * 9 / 8 + indices.size() / 200 + 8);
  uint32_t acc = 0;
  int bits = 0;
  auto emit = [&](uint32_t code) {
    acc |= code << bits;
    bits += 9;
    while (bits >= 8) {
      out.push_back(uint8_t(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i % 250 == 0) emit(256);
    emit(indices[i]);
  }
  emit(257);
  if (bits > 0) out.push_back(uint8_t(acc & 0xFF));
  return out;
}

class TGifWriter {
 public:
  std::string Data;

  void Byte(int v) { Data.push_back(char(uint8_t(v))); }
  void Word(int v) {
    Byte(v & 0xFF);
    Byte((v >> 8) & 0xFF);
  }
  void Table(const std::vector<TGifRGB>& colors) {
    for (const TGifRGB& c : colors) {
      Byte(c.R);
      Byte(c.G);
      Byte(c.B);
    }
  }
  // The exponent field of a table of N entries (N a power of two from 2 to 256).
  static int SizeBits(size_t n) {
    int e = 0;
    while ((size_t(2) << e) < n) ++e;
    return e;
  }
  void Header(int w, int h, const std::vector<TGifRGB>& global, int background = 0,
              const char* version = "GIF89a") {
    Data.append(version, 6);
    Word(w);
    Word(h);
    Byte(global.empty() ? 0 : 0x80 | SizeBits(global.size()));
    Byte(background);
    Byte(0);
    Table(global);
  }
  void Netscape(int loops) {
    Byte(0x21);
    Byte(0xFF);
    Byte(11);
    Data += "NETSCAPE2.0";
    Byte(3);
    Byte(1);
    Word(loops);
    Byte(0);
  }
  void Comment(const std::string& text) {
    Byte(0x21);
    Byte(0xFE);
    Byte(int(text.size()));
    Data += text;
    Byte(0);
  }
  // Transparent < 0: no transparent colour.
  void Control(int disposal, int delay, int transparent = -1) {
    Byte(0x21);
    Byte(0xF9);
    Byte(4);
    Byte((disposal << 2) | (transparent >= 0 ? 1 : 0));
    Word(delay);
    Byte(transparent >= 0 ? transparent : 0);
    Byte(0);
  }
  // Raw LZW data after the minimum code size, cut into sub-blocks of at most BlockSize bytes.
  void SubBlocks(const std::vector<uint8_t>& data, size_t blockSize = 255, bool terminator = true) {
    for (size_t i = 0; i < data.size(); i += blockSize) {
      const size_t n = std::min(blockSize, data.size() - i);
      Byte(int(n));
      Data.append(reinterpret_cast<const char*>(&data[i]), n);
    }
    if (terminator) Byte(0);
  }
  void Descriptor(int left, int top, int w, int h, const std::vector<TGifRGB>& local = {},
                  bool interlaced = false) {
    Byte(0x2C);
    Word(left);
    Word(top);
    Word(w);
    Word(h);
    Byte((local.empty() ? 0 : 0x80 | SizeBits(local.size())) | (interlaced ? 0x40 : 0));
    Table(local);
  }
  // A whole frame: descriptor, table and the packed indices (given in file order).
  void Frame(int left, int top, int w, int h, const std::vector<uint8_t>& indices, int minCodeSize = 8,
             const std::vector<TGifRGB>& local = {}, bool interlaced = false, size_t blockSize = 255) {
    Descriptor(left, top, w, h, local, interlaced);
    Byte(minCodeSize);
    SubBlocks(GifLzwPack(indices, minCodeSize), blockSize);
  }
  void Trailer() { Byte(0x3B); }
};

// The picture rows in the order a frame of H rows stores them: top to bottom, or interlaced in four
// passes (every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1).
inline std::vector<int> GifRowOrder(int h, bool interlaced) {
  std::vector<int> rows;
  if (!interlaced) {
    for (int y = 0; y < h; ++y) rows.push_back(y);
    return rows;
  }
  const int start[4] = {0, 4, 2, 1};
  const int step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = start[pass]; y < h; y += step[pass]) rows.push_back(y);
  return rows;
}

// The indices of a W x H picture (row by row) in the order its frame stores them.
inline std::vector<uint8_t> GifFileOrder(const std::vector<uint8_t>& picture, int w, int h, bool interlaced) {
  std::vector<uint8_t> out;
  out.reserve(picture.size());
  for (int y : GifRowOrder(h, interlaced))
    out.insert(out.end(), picture.begin() + ptrdiff_t(y) * w, picture.begin() + ptrdiff_t(y + 1) * w);
  return out;
}

// A GIF of one W x H frame in entry 1 of the table {black, Colour}, its pixels packed as literals,
// cut at Share of its pixel data: that share of its pixels in (1: the whole file).
inline std::string CutGif(int w, int h, bool interlaced, double share, TGifRGB colour = {200, 40, 40}) {
  TGifWriter g;
  g.Header(w, h, {{0, 0, 0}, colour});
  g.Descriptor(0, 0, w, h, {}, interlaced);
  g.Byte(8);
  const size_t start = g.Data.size();
  g.SubBlocks(GifLiteralPack(std::vector<uint8_t>(size_t(w) * size_t(h), 1)));
  g.Trailer();
  return g.Data.substr(0, start + size_t(double(g.Data.size() - start) * share));
}

// A palette of N distinct opaque colours: entry i is (i, 255 - i, i * 7).
inline std::vector<TGifRGB> GifPalette(int n) {
  std::vector<TGifRGB> p;
  for (int i = 0; i < n; ++i) p.push_back(TGifRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  return p;
}

}  // namespace orv::test
