/*
 * Serves the music player's volume and file streams, and reports audio durations as whole numbers,
 * 0 on failure.
 */
#include "media/daZeded3.h"

#include <cmath>

#include "media/qxAudioSource.h"

namespace orv {

TMusicAllocFunc MUSICALLOC = nullptr;

namespace {

int32_t RoundMs(double duration) {
  // Negated so that NaN gives 0 too.
  if (!(duration > 0)) return 0;
  // Capped first, since casting a double beyond int32_t is undefined.
  if (duration >= 2147483647.0) return 2147483647;
  return int32_t(std::nearbyint(duration));
}

}  // namespace

void TMusicPlayer::SetVolume(float value) {
  FVolume = value;
}

TRef<TStream> TMusicPlayer::DoGetStream(TRefObject* sender, const std::u16string& fileName) {
  // A handler's result is final, even nil; the file is read here only without one.
  if (OnGetStream) return OnGetStream(sender, fileName);
  return ReadFile(fileName);
}

int32_t GetMusicFileDuration(const std::u16string& fileName) {
  double duration = 0;
  if (!GetAudioFileDuration(fileName, duration)) return 0;
  return RoundMs(duration);
}

int32_t GetMusicFileDuration(TStream* stream, const std::u16string& fileName) {
  double duration = 0;
  if (!GetAudioDuration(stream, fileName, duration)) return 0;
  return RoundMs(duration);
}

}  // namespace orv
