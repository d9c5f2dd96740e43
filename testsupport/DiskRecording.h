#pragma once
// What SDL's disk audio driver has written so far (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE=path): 16-bit
// signed interleaved frames, read on as the file grows, for the tests that hear what a program played.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace orv::test {

class TDiskRecording {
 public:
  explicit TDiskRecording(std::string path, size_t channels = 2)
      : FPath(std::move(path)), FChannels(channels) {}

  // Reads what was added since the last call; a frame written in part is read whole next time. The
  // number of frames recorded now.
  size_t Update() {
    std::ifstream in(FPath, std::ios::binary);
    if (!in) return Frames();
    const size_t frameBytes = 2 * FChannels;
    in.seekg(std::streamoff(Frames() * frameBytes));
    std::string bytes(size_t(1) << 16, '\0');
    for (;;) {
      in.read(bytes.data(), std::streamsize(bytes.size() / frameBytes * frameBytes));
      const size_t frames = size_t(in.gcount()) / frameBytes;
      if (frames == 0) return Frames();
      const size_t at = Samples.size();
      Samples.resize(at + frames * FChannels);
      std::memcpy(Samples.data() + at, bytes.data(), frames * frameBytes);
      if (frames * frameBytes < bytes.size() / frameBytes * frameBytes) return Frames();
    }
  }

  size_t Channels() const { return FChannels; }
  size_t Frames() const { return Samples.size() / FChannels; }
  // One channel's samples (0 is the left one).
  std::vector<int16_t> Channel(size_t channel) const {
    std::vector<int16_t> one;
    one.reserve(Frames());
    for (size_t i = channel; i < Samples.size(); i += FChannels) one.push_back(Samples[i]);
    return one;
  }
  // The first frame from From on whose sample in Channel reaches Level (in magnitude); Frames() when
  // none does yet.
  size_t FirstLoud(size_t channel, int level, size_t from = 0) const {
    for (size_t f = from; f < Frames(); ++f) {
      const int s = Samples[f * FChannels + channel];
      if (s >= level || s <= -level) return f;
    }
    return Frames();
  }

  // Interleaved, as the driver wrote them.
  std::vector<int16_t> Samples;

 private:
  std::string FPath;
  size_t FChannels;
};

}  // namespace orv::test
