#include "media/qxReverseAudioSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orv {

void ReverseFrames(uint8_t* data, int32_t count, int32_t step) {
  if (step < 1 || count < step) return;
  int32_t front = 0;
  int32_t back = count - step;
  if (step == 2) {
    for (; front < back; front += 2, back -= 2) {
      uint16_t a;
      uint16_t b;
      std::memcpy(&a, data + front, 2);
      std::memcpy(&b, data + back, 2);
      std::memcpy(data + front, &b, 2);
      std::memcpy(data + back, &a, 2);
    }
  } else if (step == 4) {
    for (; front < back; front += 4, back -= 4) {
      uint32_t a;
      uint32_t b;
      std::memcpy(&a, data + front, 4);
      std::memcpy(&b, data + back, 4);
      std::memcpy(data + front, &b, 4);
      std::memcpy(data + back, &a, 4);
    }
  } else {
    for (; front < back; front += step, back -= step) {
      for (int32_t i = 0; i < step; ++i) std::swap(data[front + i], data[back + i]);
    }
  }
}

TReverseAudioSource::TReverseAudioSource(TRef<TAudioSource> source, double duration)
    : TBlockAudioSource(source->GetFormat(), duration, 0), FSource(std::move(source)) {
  FBuffer.resize(size_t(BlockFrames) * size_t(std::max(FStep, 0)));
  FRemaining = std::max<int64_t>(FSize, 0);
}

void TReverseAudioSource::Dispose() {
  ReleaseData();
  ReleaseSource();
  TBlockAudioSource::Dispose();
}

TRef<TStream> TReverseAudioSource::AllocData() {
  return New<TMemoryStream>();
}

void TReverseAudioSource::ReleaseData() {
  FData.Reset();
}

void TReverseAudioSource::ReleaseSource() {
  FSource.Reset();
}

void TReverseAudioSource::ReadSource() {
  if (FData) return;
  FData = AllocData();
  // Only the bytes that Duration covers are ever delivered, so only those are read: an inner sound
  // that never ends (a nested composite track) must not be read for ever.
  int64_t left = std::max<int64_t>(FSize, 0);
  while (FSource && left > 0 && !FBuffer.empty()) {
    const int32_t want = int32_t(std::min<int64_t>(int64_t(FBuffer.size()), left));
    const int32_t n = FSource->GetData(FBuffer.data(), want);
    if (n <= 0) break;
    const int32_t written = FData->Write(std::span<const uint8_t>(FBuffer), 0, n);
    ORV_ASSERT(written == n, "");
    // A store that takes no more ends the reading: an endless inner sound would otherwise be read
    // for the whole of an absurd Duration.
    if (written < n) break;
    left -= n;
  }
  ReleaseSource();
}

int32_t TReverseAudioSource::NextBlock(uint8_t*& block) {
  if (!FData) ReadSource();
  const int32_t n = int32_t(std::min<int64_t>(int64_t(FBuffer.size()), FRemaining));
  FRemaining -= n;
  int32_t got = 0;
  if (FData->GetSize() > FRemaining) {
    FData->SetPosition(FRemaining);
    got = std::max(FData->Read(std::span<uint8_t>(FBuffer), 0, n), 0);
  }
  if (got < n) std::memset(FBuffer.data() + got, 0, size_t(n - got));
  if (got > 0) ReverseFrames(FBuffer.data(), n, FStep);
  block = FBuffer.data();
  return n;
}

}  // namespace orv
