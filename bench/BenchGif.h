#pragma once
// The animation the GIF benchmarks decode, written by giflib (the reference decoder, never linked
// into the player): a moving gradient with bands of noise, so that LZW packs runs and fills its
// table alike. Every frame covers the whole screen, with disposal 1 and 100 ms.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>

namespace orv::bench {

inline int WriteGifToString(GifFileType* gif, const GifByteType* data, int len) {
  auto* out = static_cast<std::string*>(gif->UserData);
  out->append(reinterpret_cast<const char*>(data), size_t(len));
  return len;
}

inline std::string WriteBenchAnimation(int32_t width, int32_t height, int32_t frames) {
  std::string file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, WriteGifToString, &error);
  if (!gif) return {};
  GifColorType colors[256];
  for (int i = 0; i < 256; ++i) colors[i] = GifColorType{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
  ColorMapObject* map = GifMakeMapObject(256, colors);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  const GifByteType loop[3] = {1, 0, 0};
  EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
  EGifPutExtensionBlock(gif, 3, loop);
  EGifPutExtensionTrailer(gif);
  std::vector<GifPixelType> line(static_cast<size_t>(width));
  uint32_t seed = 1;
  for (int f = 0; f < frames; ++f) {
    const GifByteType control[4] = {4, 10, 0, 0};  // disposal 1, 100 ms
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        seed = seed * 1103515245u + 12345u;
        const bool noise = y % 60 < 10;
        line[size_t(x)] = GifPixelType(noise ? (seed >> 16) & 0xFF : ((x + f * 4) / 5 + y / 16) & 0xFF);
      }
      EGifPutLine(gif, line.data(), width);
    }
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return file;
}

// giflib's input function over a file held in memory.
struct TGifMemoryInput {
  const std::string* Data;
  size_t Pos;
};

inline int ReadGifFromMemory(GifFileType* gif, GifByteType* buf, int len) {
  auto* in = static_cast<TGifMemoryInput*>(gif->UserData);
  const size_t n = std::min(size_t(len), in->Data->size() - in->Pos);
  std::memcpy(buf, in->Data->data() + in->Pos, n);
  in->Pos += n;
  return int(n);
}

}  // namespace orv::bench
