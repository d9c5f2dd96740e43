#pragma once
// A sound file placed as a clip. So that the video machinery handles it like any clip, the file is
// presented as a frame source: a still picture of the file (what the image loaders give for it, the
// music-note preview for instance) shown for the length of the sound at 60 frames a second. The
// sound itself is played by the audio player, not by this source.
//
// The unit start installs the sound-file pair of the opener chain (after the FFmpeg source, before
// the GIF source, so that it is asked second).

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "imaging/SysBitmap.h"
#include "media/MediaPorting.h"
#include "media/qxVideoSource.h"

namespace orv {

class TSoundVideoSource : public TFrameSource {
 public:
  // Keeps the stream (handed over with OwnsStream); the frame count comes from the duration of the
  // sound the stream holds (999999 frames when it cannot be read), and the picture from the stream
  // too, never from a file of the name on the disk.
  TSoundVideoSource(TStream* stream, bool ownsStream, const std::u16string& fileName);
  void Dispose() override;

  // Every frame is the same picture: nothing to decode.
  bool DecodeFrame(int32_t index) override;
  // The file's picture into the RGBA plane, which is unlocked also when loading raises; false when
  // the plane cannot be locked or the loaders have no picture (the plane is then left as it was).
  bool GetFrameYUV(TYUVImage* image) override;
  // The file's picture into the bitmap, when the loaders have one; always true.
  bool GetFrameRGB(TSysBitmap* bitmap) override;

  TRef<TStream> Stream;
  std::u16string FileName;

 private:
  // The file's picture as the loaders give it, into the bitmap; false when there is none.
  bool AssignPicture(TSysBitmap* bitmap);
};

// The hooks of the opener chain: a name whose extension is one of "mp3 wma ogg wav m4a flac" (any
// letter case) is the sound-file source's; every other name goes to the pair installed before
// (SoundSourceNextOpen/Check).
bool IsSoundSource(const std::u16string& fileName);
TRef<TFrameSource> OpenSoundSource(TStream* stream, bool ownsStream, const std::u16string& fileName,
                                   const qxVideoSource::TVideoExtParams& extParams);
// The pair the sound-file hooks replaced at the unit start (nil when there was none).
extern TOpenVideoFunc SoundSourceNextOpen;
extern TCheckVideoFunc SoundSourceNextCheck;

}  // namespace orv
