#include "media/SoundVideoSource.h"

#include <cmath>

#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "imaging/qxImage.h"
#include "imaging/qxPixelFormat.h"
#include "media/qxAudioSource.h"
#include "show/loading/ZylMainConstants.h"

namespace orv {

TOpenVideoFunc SoundSourceNextOpen = nullptr;
TCheckVideoFunc SoundSourceNextCheck = nullptr;

namespace {

// The sound files a clip may name.
constexpr std::u16string_view kSoundExts = u"mp3 wma ogg wav m4a flac";
// The picture of a sound file is shown at this rate, and of this size.
constexpr double kSoundFrameRate = 60;
constexpr int32_t kSoundPictureSize = 256;
// The frames of a sound whose duration cannot be read (about 4 hours 38 minutes).
constexpr int32_t kUnknownDurationFrames = 999999;

bool HasSoundExt(const std::u16string& fileName) {
  return CheckExtList(fileName, kSoundExts) >= 0;
}

void InitSoundVideoSource() {
  SoundSourceNextOpen = OPENVIDEOFUNC;
  SoundSourceNextCheck = CHECKVIDEOFUNC;
  OPENVIDEOFUNC = OpenSoundSource;
  CHECKVIDEOFUNC = IsSoundSource;
}

void FinalizeSoundVideoSource() {
  OPENVIDEOFUNC = SoundSourceNextOpen;
  CHECKVIDEOFUNC = SoundSourceNextCheck;
  SoundSourceNextOpen = nullptr;
  SoundSourceNextCheck = nullptr;
}

TUnitRegistration SoundVideoSourceUnit(uo_SoundVideoSource, "SoundVideoSource", InitSoundVideoSource,
                                       FinalizeSoundVideoSource);

}  // namespace

TSoundVideoSource::TSoundVideoSource(TStream* stream, bool ownsStream, const std::u16string& fileName)
    : Stream(TRef<TStream>::Hold(stream, ownsStream)), FileName(fileName) {
  Params.Size = TSize{kSoundPictureSize, kSoundPictureSize};
  Params.Aspect = tva_none;
  Params.FrameRate = kSoundFrameRate;
  Params.HasAlpha = true;
  // Read from the sound's own stream, not from a file of its name: in a packed show the name is the
  // item's, and a file of that name on the disk may be another sound.
  double duration = 0;
  Params.FrameCount = GetAudioDuration(Stream.Get(), fileName, duration)
                          ? int32_t(std::nearbyint(duration * 0.001 * kSoundFrameRate))
                          : kUnknownDurationFrames;
  Params.Codec = ExtractFileExt(fileName);
}

void TSoundVideoSource::Dispose() {
  Stream.Reset();
  TFrameSource::Dispose();
}

bool TSoundVideoSource::DecodeFrame(int32_t) {
  return true;
}

bool TSoundVideoSource::AssignPicture(TSysBitmap* bitmap) {
  // Loaded anew each time, from the sound's own stream as its length was: the loaders own what picture
  // a sound file has, and they keep it cached.
  if (!Stream) return false;
  TRef<TImage> image;
  try {
    Stream->SetPosition(0);
    image = LoadImageEx(Stream, FileName, false);
  } catch (const std::exception&) {
    // No picture, as for a file the loaders do not read: the plane keeps what it holds.
    return false;
  }
  if (!image || !image->Store) return false;
  TBitmap* picture = image->Store->GetBitmap(0, PF_BGRA8, TSysBitmap::StaticClass());
  if (!picture) return false;
  bitmap->Assign(picture);
  return true;
}

bool TSoundVideoSource::GetFrameYUV(TYUVImage* image) {
  if (!image) return false;
  TRef<TSysBitmap> plane = image->LockTexture(fc_alpha);
  if (!plane) return false;
  const auto unlock = MakeScopeGuard([&] { image->UnlockTexture(fc_alpha, std::move(plane)); });
  return AssignPicture(plane.Get());
}

bool TSoundVideoSource::GetFrameRGB(TSysBitmap* bitmap) {
  // Without a picture the bitmap keeps what it holds, which is the slot's own picture.
  if (bitmap) AssignPicture(bitmap);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Opener chain

bool IsSoundSource(const std::u16string& fileName) {
  if (HasSoundExt(fileName)) return true;
  return SoundSourceNextCheck ? SoundSourceNextCheck(fileName) : true;
}

TRef<TFrameSource> OpenSoundSource(TStream* stream, bool ownsStream, const std::u16string& fileName,
                                   const qxVideoSource::TVideoExtParams& extParams) {
  if (!stream) return nullptr;
  if (HasSoundExt(fileName)) return New<TSoundVideoSource>(stream, ownsStream, fileName);
  return PassToNextOpener(SoundSourceNextOpen, stream, ownsStream, fileName, extParams);
}

}  // namespace orv
