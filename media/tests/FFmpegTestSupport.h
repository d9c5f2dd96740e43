#pragma once
// Clips for the FFmpeg tests, made at test time by the ffmpeg program from raw frames the test
// writes: 128 x 96 gray pictures whose frame number i stands as a row of eight 16 x 16 blocks at the
// top (block b white when bit b of i is set, else black) on a mid-gray field. The clips are kept
// beside the test program (the build tree) and made again when missing.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxColorTypes.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUTF8.h"
#include "foundation/veVuvaZedada.h"
#include "media/ff/FFMpegDll2.h"
#include "testsupport/TestSupport.h"

namespace orv::test {

// Points the library folder nowhere and forgets the load, so that FFmpegInit answers false until the
// returned guard goes; then the libraries load again from their folder.
[[nodiscard]] inline auto WithoutFFmpeg() {
  const std::u16string saved = FFMPEGDLLSPATH;
  FFMPEGDLLSPATH.clear();
  ResetFFmpegLoadState();
  return MakeScopeGuard([saved] {
    FFMPEGDLLSPATH = saved;
    ResetFFmpegLoadState();
    FFmpegInit({});
  });
}

inline constexpr int32_t kClipWidth = 128;
inline constexpr int32_t kClipHeight = 96;

// Frame i of the numbered pattern, w x h gray bytes.
inline std::vector<uint8_t> NumberedFrame(int32_t i, int32_t w = kClipWidth, int32_t h = kClipHeight) {
  std::vector<uint8_t> f(size_t(w) * size_t(h), 128);
  for (int32_t b = 0; b < 8; ++b)
    for (int32_t y = 0; y < 16 && y < h; ++y)
      for (int32_t x = 16 * b; x < 16 * b + 16 && x < w; ++x)
        f[size_t(y) * size_t(w) + size_t(x)] = (i >> b) & 1 ? 235 : 16;
  return f;
}

// The number a picture carries, read through Luma(x, y) at the block centres.
template <class TLuma>
int32_t ReadFrameNumber(TLuma luma) {
  int32_t n = 0;
  for (int32_t b = 0; b < 8; ++b)
    if (luma(16 * b + 8, 8) > 128) n |= 1 << b;
  return n;
}

inline std::string ClipFolder() {
  const std::string dir = std::filesystem::path(TestExecutablePath()).parent_path().string() + "/ffclips";
  std::filesystem::create_directories(dir);
  return dir;
}

// Runs "ffmpeg <args> <file>" with what Write(pipe) puts on its standard input, unless the file was
// made before. The file's path; empty (after a test failure) when the program failed.
template <class TWriteFn>
std::string RunFFmpegInto(const std::string& name, const std::string& args, TWriteFn write) {
  const std::string path = ClipFolder() + "/" + name;
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) > 0) return path;
  // The program picks the container by the extension, so the partial file keeps it. Tests run in
  // parallel processes may make the same clip at once: each writes its own partial file, and the
  // renames, which replace the whole file at once, leave one complete clip.
  const std::string part = ClipFolder() + "/part-" + std::to_string(std::random_device{}()) + "-" + name;
  const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " '" + part + "' 2>&1";
  // The program's own diagnostics go to the test output.
  FILE* pipe = popen(cmd.c_str(), "w");
  if (!pipe) {
    ADD_FAILURE() << "cannot run: " << cmd;
    return {};
  }
  write(pipe);
  const int rc = pclose(pipe);
  if (rc != 0) {
    ADD_FAILURE() << "ffmpeg failed (" << rc << "): " << cmd;
    return {};
  }
  std::filesystem::rename(part, path);
  return path;
}

// Runs "ffmpeg <input args> -i - <output args> <file>" with what Write(pipe) puts on its standard
// input, unless the file was made before (RunFFmpegInto).
template <class TWriteFn>
std::string MakeWithFFmpeg(const std::string& name, const std::string& inputArgs,
                           const std::string& outputArgs, TWriteFn write) {
  return RunFFmpegInto(name, inputArgs + " -i - " + outputArgs, write);
}

// Runs the ffmpeg program with raw gray frames on its standard input:
//   ffmpeg -f rawvideo -pix_fmt gray -s WxH -r <rate> -i - <inputs> <output args> <file>
// Frames come from Frame(i) for i < count. The file's path; empty (after a test failure) when the
// program failed.
template <class TFrameFn>
std::string MakeClipWith(const std::string& name, const std::string& outputArgs, int32_t count,
                         const std::string& rate, TFrameFn frame, const std::string& extraInputs = "",
                         int32_t w = kClipWidth, int32_t h = kClipHeight) {
  const std::string input =
      "-f rawvideo -pix_fmt gray -s " + std::to_string(w) + "x" + std::to_string(h) + " -r " + rate;
  return MakeWithFFmpeg(name, input, extraInputs + " " + outputArgs, [&](FILE* pipe) {
    for (int32_t i = 0; i < count; ++i) {
      const std::vector<uint8_t> f = frame(i);
      if (fwrite(f.data(), 1, f.size(), pipe) != f.size()) break;
    }
  });
}

inline std::string MakeClip(const std::string& name, const std::string& outputArgs, int32_t count = 50,
                            const std::string& rate = "25", const std::string& extraInputs = "") {
  return MakeClipWith(
      name, outputArgs, count, rate, [](int32_t i) { return NumberedFrame(i); }, extraInputs);
}

// Two seconds of H.264 at 25 frames a second, 128 x 96 in 4:2:0, of one flat colour ("0xRRGGBB")
// from the program's own colour source, converted with the YUV matrix Matrix ("bt709", "bt2020") and
// tagged with the colour space, primaries and transfer of Tags ("-colorspace ... -color_primaries
// ... -color_trc ...").
inline std::string MakeFlatClip(const std::string& name, const std::string& colour, const std::string& matrix,
                                const std::string& tags) {
  return RunFFmpegInto(name,
                       "-f lavfi -i color=c=" + colour + ":s=" + std::to_string(kClipWidth) + "x" +
                           std::to_string(kClipHeight) + ":r=25:d=2 -vf scale=out_color_matrix=" + matrix +
                           ":out_range=tv,format=yuv420p -c:v libx264 -pix_fmt yuv420p " + tags,
                       [](FILE*) {});
}

struct TYUVSample {
  int32_t Y, U, V;
};

// The samples at the middle of the first picture of a clip of the test size, as the ffmpeg program
// decodes them; all -1 when the program failed.
inline TYUVSample MiddleSamples(const std::string& path) {
  const int32_t w = kClipWidth, h = kClipHeight;
  const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -i '" + path +
                          "' -frames:v 1 -f rawvideo -pix_fmt yuv420p -";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return {-1, -1, -1};
  std::vector<uint8_t> picture(size_t(w) * size_t(h) * 3 / 2);
  const size_t got = fread(picture.data(), 1, picture.size(), pipe);
  if (pclose(pipe) != 0 || got != picture.size()) return {-1, -1, -1};
  const size_t chroma = size_t(h / 4) * size_t(w / 2) + size_t(w / 4);
  const size_t quarter = size_t(w / 2) * size_t(h / 2);
  return {picture[size_t(h / 2) * size_t(w) + size_t(w / 2)], picture[size_t(w) * size_t(h) + chroma],
          picture[size_t(w) * size_t(h) + quarter + chroma]};
}

// The colour that samples of a clip stand for on an sRGB screen: the limited-range YUV conversion with the
// luma weights of the clip's matrix (BT.709: red 0.2126, blue 0.0722; BT.2020: red 0.2627, blue 0.0593), and
// for BT.2020 the change from its primaries to sRGB's (ITU-R BT.2087) in linear light, the clip's values
// decoded with gamma 2.4 and encoded with the sRGB curve.
inline TFColorA ScreenColourOf(const TYUVSample& s, bool bt2020) {
  const double kr = bt2020 ? 0.2627 : 0.2126, kb = bt2020 ? 0.0593 : 0.0722, kg = 1 - kr - kb;
  const double y = (s.Y - 16) / 219.0, u = (s.U - 128) / 224.0, v = (s.V - 128) / 224.0;
  double rgb[3] = {y + 2 * (1 - kr) * v, y - 2 * (1 - kr) * kr / kg * v - 2 * (1 - kb) * kb / kg * u,
                   y + 2 * (1 - kb) * u};
  if (bt2020) {
    constexpr double m[3][3] = {
        {1.6605, -0.5876, -0.0728}, {-0.1246, 1.1329, -0.0083}, {-0.0182, -0.1006, 1.1187}};
    double linear[3];
    for (int i = 0; i < 3; ++i) linear[i] = std::pow(std::clamp(rgb[i], 0.0, 1.0), 2.4);
    for (int i = 0; i < 3; ++i) {
      const double c = std::clamp(m[i][0] * linear[0] + m[i][1] * linear[1] + m[i][2] * linear[2], 0.0, 1.0);
      rgb[i] = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    }
  }
  auto byte = [](double c) { return uint8_t(std::lround(std::clamp(c, 0.0, 1.0) * 255)); };
  return TFColorA{byte(rgb[2]), byte(rgb[1]), byte(rgb[0]), 255};
}

// Colours that differ by at most Tolerance levels in every channel.
inline ::testing::AssertionResult ColourNear(const TFColorA& got, const TFColorA& want, int32_t tolerance) {
  const int32_t d = std::max({std::abs(got.R - want.R), std::abs(got.G - want.G), std::abs(got.B - want.B)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (r " << int(got.R) << ", g " << int(got.G) << ", b " << int(got.B) << "), want (r "
         << int(want.R) << ", g " << int(want.G) << ", b " << int(want.B) << ")";
}

// The bytes of an MP4 clip with its track header's matrix set to a rotation by Degrees as FFmpeg's
// display matrix reads it (av_display_rotation_get): -90, 90 or 0; empty without a track header.
inline std::string WithTrackRotation(std::string bytes, int32_t degrees) {
  const size_t tkhd = bytes.find("tkhd");
  if (tkhd == std::string::npos) return {};
  // Version 0 header: flags, times, track, reserved, duration, reserved, layer, group, volume,
  // reserved, then the nine 32-bit matrix entries a b u c d v x y w.
  const size_t matrix = tkhd + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 8 + 2 + 2 + 2 + 2;
  const int32_t s = degrees == -90 ? 1 : degrees == 90 ? -1 : 0;
  const int32_t c = degrees == 0 ? 1 : 0;
  const int32_t values[9] = {c << 16, s << 16, 0, -s * 65536, c << 16, 0, 0, 0, 1 << 30};
  for (int i = 0; i < 9; ++i)
    for (int b = 0; b < 4; ++b)
      bytes[matrix + size_t(i) * 4 + size_t(b)] = char(uint32_t(values[i]) >> (24 - 8 * b));
  return bytes;
}

// The bytes of an MP4 clip of Frames pictures of one duration each, as FFmpeg writes it (one track,
// the movie box after the data, an edit list), rewritten as a muxer writes it when the packets carry
// no duration: the last picture lasts nothing, and the movie, track, media and edit durations end
// where it starts, so readers drop that picture. Empty when the layout is not the expected one.
inline std::string WithDurationsEndingAtLastPicture(std::string bytes, int32_t frames) {
  auto read32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t b = 0; b < 4; ++b) v = v << 8 | uint8_t(bytes[at + b]);
    return v;
  };
  auto write32 = [&](size_t at, uint32_t v) {
    for (size_t b = 0; b < 4; ++b) bytes[at + b] = char(v >> (24 - 8 * b));
  };
  const size_t moov = bytes.rfind("moov");
  const size_t stts = moov == std::string::npos ? moov : bytes.find("stts", moov);
  if (stts == std::string::npos || stts + 20 > bytes.size() || read32(stts + 8) != 1 ||
      read32(stts + 12) != uint32_t(frames))
    return {};
  // The one entry "Frames x Delta" becomes "Frames - 1 x Delta, 1 x 0": eight bytes more in the
  // sample-time box and in every box around it. The data lie before the movie box, so no chunk
  // offset moves.
  write32(stts + 8, 2);
  write32(stts + 12, uint32_t(frames - 1));
  bytes.insert(stts + 20, std::string(8, '\0'));
  write32(stts + 20, 1);
  for (const char* box : {"moov", "trak", "mdia", "minf", "stbl", "stts"}) {
    const size_t at = box == std::string_view("moov") ? moov : bytes.find(box, moov);
    if (at == std::string::npos || at < 4) return {};
    write32(at - 4, read32(at - 4) + 8);
  }
  // Offset of the 32-bit duration after each box's name (version 0 boxes).
  const std::pair<const char*, size_t> durations[] = {{"mvhd", 20}, {"tkhd", 24}, {"mdhd", 20}, {"elst", 12}};
  for (const auto& [box, offset] : durations) {
    const size_t at = bytes.find(box, moov);
    if (at == std::string::npos || at + offset + 4 > bytes.size()) return {};
    write32(at + offset, uint32_t(uint64_t(read32(at + offset)) * uint64_t(frames - 1) / uint64_t(frames)));
  }
  return bytes;
}

inline TRef<TStream> OpenClip(const std::string& path) {
  return TRef<TStream>(veVuvaZedada::ReadFile(UTF8ToWideString(path)).Get());
}

// Runs the ffmpeg program with interleaved signed 16-bit samples on its standard input:
//   ffmpeg -f s16le -ar <rate> -ac <channels> -i - <output args> <file>
inline std::string MakeSound(const std::string& name, const std::vector<int16_t>& samples, int32_t rate,
                             int32_t channels, const std::string& outputArgs) {
  const std::string input = "-f s16le -ar " + std::to_string(rate) + " -ac " + std::to_string(channels);
  return MakeWithFFmpeg(name, input, outputArgs,
                        [&](FILE* pipe) { fwrite(samples.data(), sizeof(int16_t), samples.size(), pipe); });
}

// Zero crossings from negative to positive per second of interleaved 16-bit frames (channel 0).
inline double ToneFrequency(const int16_t* frames, size_t count, int32_t channels, int32_t rate) {
  size_t first = 0, last = 0, rises = 0;
  for (size_t i = 1; i < count; ++i) {
    if (frames[(i - 1) * channels] < 0 && frames[i * channels] >= 0) {
      if (rises == 0) first = i;
      last = i;
      ++rises;
    }
  }
  if (rises < 2) return 0;
  return double(rises - 1) * rate / double(last - first);
}

// Root mean square of channel 0.
inline double Rms(const int16_t* frames, size_t count, int32_t channels) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += double(frames[i * channels]) * frames[i * channels];
  return count ? std::sqrt(sum / double(count)) : 0;
}

}  // namespace orv::test
