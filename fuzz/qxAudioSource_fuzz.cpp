// Feeds arbitrary bytes to the sound opener as a WAV file. Whatever opens must read to its end (or
// a bound) without reading outside its data, convert to the output format without a library, and
// measure its duration the same way; anything that does not open must leave the stream where it was.
// Any crash, hang, leak or undefined behaviour is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "media/qxAudioSource.h"

namespace {

using namespace orv;
using orv::fuzz::Check;

// Reads at most limit bytes; the count read.
int64_t Drain(TAudioSource* source, int64_t limit) {
  std::vector<uint8_t> buffer(8192);
  int64_t total = 0;
  while (total < limit) {
    const int32_t n = source->GetData(buffer.data(), int32_t(buffer.size()));
    if (n <= 0) break;
    Check(n <= int32_t(buffer.size()));
    total += n;
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->WriteBuffer(std::span<const uint8_t>(data, size));
  stream->SetPosition(0);
  const double start = size > 0 ? data[0] * 10.0 : 0;

  // A header with format tag 0 reads as well: the filled record tells success from failure.
  TWavInfo info{};
  info.DataOffset = -1;
  const int32_t tag = ReadWavHeader(stream.Get(), info);
  if (info.DataOffset < 0) {
    Check(tag == 0);
    Check(stream->GetPosition() == 0);
  } else {
    Check(info.DataOffset + info.DataSize <= int64_t(size));
  }
  stream->SetPosition(0);

  TRef<TAudioSource> source = LoadAudio(stream.Get(), u"fuzz.wav", false, start);
  // Integer PCM opens unless the start lies at or after the end of its data. A header the WAV reader
  // refuses may still open through the general decoder, which reads what it can of broken headers.
  const int64_t soundSize = info.Format.Position2BytePos(info.Format.BytePos2Position(info.DataSize));
  if (tag == 1) Check(!source == (info.Format.Position2BytePos(start) >= soundSize));
  if (source) {
    const int64_t read = Drain(source.Get(), 1 << 20);
    // PCM is the sound the header describes whoever opens it: its rate, its channels, and at most
    // the frames of its data (in the sample type the opener delivers). What the general decoder
    // opened of a header the WAV reader refuses may decode to more.
    if (tag == 1) {
      Check(source->GetFormat().SampleRate == info.Format.SampleRate);
      Check(source->GetFormat().ChannelLayout.Count == info.Format.ChannelLayout.Count);
      Check(read / source->GetStep() <= info.DataSize / info.Format.GetStep());
    }
    stream->SetPosition(0);
    double duration = -1;
    Check(GetAudioDuration(stream.Get(), u"fuzz.wav", duration));
    Check(duration == source->GetDuration());
    stream->SetPosition(0);
    if (TRef<TAudioSource> converted =
            ConvertAudioSource(LoadAudio(stream.Get(), u"fuzz.wav", false, 0), DEFAUDIOFORMAT)) {
      Drain(converted.Get(), 1 << 20);
    }
  }
  return 0;
}
