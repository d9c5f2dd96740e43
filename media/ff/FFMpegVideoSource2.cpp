/*
 * Plays video files through FFmpeg as a frame source, and hooks itself into the program's chain of
 * video openers and checkers. Opening picks the filter text, hardware use and thread count and
 * decodes a first picture. Later Decode, Seek and DecodeFrame calls move the current picture in
 * Video->OutputPicture, which the GetFrame methods convert for the caller. Hardware decoding is
 * rationed by one slot counter shared by all sources, and UseHW records whether a source holds a
 * slot. For stabilizing, StabilizeVideo decodes a clip through a filter given a transform path,
 * and a source opened with DoStabilize looks for its transform file under the name from
 * Name2TrfName.
 */
#include "media/ff/FFMpegVideoSource2.h"

#include <atomic>
#include <cmath>
#include <vector>

#include "foundation/SysLock.h"
#include "foundation/qxFileCopyUtils.h"
#include "foundation/qxGuards.h"
#include "foundation/qxHashUtils.h"
#include "foundation/qxTempManager.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/vuViziriv2.h"
#include "foundation/vuZivuvoRadez.h"
#include "foundation/wpSystemFolders.h"
#include "foundation/ziZevod.h"
#include "foundation/zuVed.h"
#include "imaging/qxPixelFormat.h"
#include "media/MediaPorting.h"
#include "render3d/Dev3DCore.h"
#include "show/loading/ZylMainConstants.h"

namespace orv {

bool ForceHWEligible = false;

namespace {

constexpr std::u16string_view kVideoExtensions =
    u"avi mpg mpeg mpe mp2 mov mp4 m4v mkv divx xvid 3gp wmv flv rm ram rmvb mts m2ts m2v m2t f4v webm ts";
constexpr int32_t kMaxHWSlots = 10;

std::atomic<int32_t> HWSlots{0};

TOpenVideoFunc FFNextOpen = nullptr;
TCheckVideoFunc FFNextCheck = nullptr;

// The transform-file table: file name (UTF-8, no folder) -> index into TrfPaths.
TRef<TSafeCriticalSection> TrfLock;
TIntHashList TrfNames;
std::vector<std::u16string> TrfPaths;
std::u16string TrfFolder;

void StartFFMpegVideoSource2() {
  TrfLock = New<TSafeCriticalSection>();
  IntHashList_Init(TrfNames);
  TrfPaths.reserve(16);
  // The present functions are saved before they are replaced. In the other order FFNextOpen would
  // point at OpenFFMpegVideo itself and a refused file would be passed round for ever.
  FFNextOpen = OPENVIDEOFUNC;
  FFNextCheck = CHECKVIDEOFUNC;
  OPENVIDEOFUNC = OpenFFMpegVideo;
  CHECKVIDEOFUNC = IsFFMpegVideo;
}

void EndFFMpegVideoSource2() {
  // This puts back what was in place at the start, so a unit that hooked itself in later has to be
  // unhooked first.
  OPENVIDEOFUNC = FFNextOpen;
  CHECKVIDEOFUNC = FFNextCheck;
  FFNextOpen = nullptr;
  FFNextCheck = nullptr;
  TrfLock = nullptr;
  TrfFolder.clear();
  TrfPaths.clear();
  IntHashList_Free(TrfNames);
}

TUnitRegistration FFMpegVideoSource2Unit(uo_FFMpegVideoSource2, "FFMpegVideoSource2", StartFFMpegVideoSource2,
                                         EndFFMpegVideoSource2);

// Microseconds of a computed time, kept inside the 64-bit range.
int64_t ClampUs(double us) {
  // Converting a double outside the 64-bit range to an integer is undefined in C++. The limit of
  // 9e18 lies a little below the largest int64_t, about 9.22e18.
  return us >= 9.0e18 ? int64_t(9e18) : us <= -9.0e18 ? -int64_t(9e18) : int64_t(us);
}

std::u16string CodecLabel(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MPEG2VIDEO:
      return u"MPEG2";
    case AV_CODEC_ID_MPEG4:
      return u"MPEG4";
    case AV_CODEC_ID_H264:
      return u"H264";
    case AV_CODEC_ID_VP9:
      return u"VP9";
    case AV_CODEC_ID_HEVC:
      return u"HEVC";
    default:
      return u"OTHER";
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Hardware slots

bool TakeHWSlot() {
  // Counting first and testing afterwards keeps two threads from both taking the last slot. The
  // tenth caller sees 10 and keeps it; the eleventh sees 11, counts back down and is refused.
  if (++HWSlots < kMaxHWSlots + 1) return true;
  --HWSlots;
  return false;
}

void ReleaseHWSlot() {
  // Each call must answer one successful TakeHWSlot. The callers clear UseHW right after it, so
  // that a slot is not given back twice.
  --HWSlots;
}

int32_t HWSlotsInUse() {
  return HWSlots;
}

// ---------------------------------------------------------------------------------------------
// TVideoSource2

TVideoSource2::TVideoSource2(TStream* stream, bool ownsStream, const std::u16string& fileName,
                             const qxVideoSource::TVideoExtParams& extParams) {
  ORV_ASSERT(stream != nullptr, "TVideoSource2: no stream");
  FileName = fileName;
  Stream = TRef<TStream>::Hold(stream, ownsStream);
  // The video need not begin at the head of the stream, so a second try must return to this
  // position and not to 0.
  StartPosition = stream ? stream->GetPosition() : 0;
  DoStabilize = extParams.DoStabilize;
  FilterGraph = extParams.FilterGraph;
  DoDenoise = extParams.DoDenoise;
  StabilizeStrength = extParams.StabilizeStrength;
  DenoiseStrength = extParams.DenoiseStrength;
  Zoom = extParams.Zoom;
  UseThreads = extParams.UseThreads;
  // TakeHWSlot has to come last: the && chain reaches it only when hardware is wanted and no
  // filter is asked for, so no slot is taken that UseHW would not record.
  UseHW = extParams.UseHardware && !DoStabilize && !DoDenoise && FilterGraph.empty() && TakeHWSlot();
  Filters = New<TIniFile>();
  Filters->LoadFromFile(SmartConcatPath(GetBundleResourcesDir(), u"videofilters.ini"));
  if (!Stream) return;
  // This runs at most twice, since the second round has UseHW off and a failure then ends the
  // loop.
  for (;;) {
    if (OpenInt(Stream.Get(), FileName)) break;
    // Only a first frame that did not decode may decode in software; a file that did not open (or
    // was refused) would not open there either.
    const bool opened = Video->Stream->CheckHandle();
    Video = nullptr;
    // A null Video together with a null Stream marks the source as failed, and OpenFFMpegVideo
    // tests Video for that. A slot still held at this point is given back by Dispose.
    if (!UseHW || !opened) {
      Stream = nullptr;
      break;
    }
    ReleaseHWSlot();
    UseHW = false;
    Stream->SetPosition(StartPosition);
  }
}

void TVideoSource2::Dispose() {
  Filters = nullptr;
  YUVConvertor = RGBConvertor = BGRAConvertor = nullptr;
  // The decoder goes before the stream it was opened on.
  Video = nullptr;
  Stream = nullptr;
  if (UseHW) ReleaseHWSlot();
  UseHW = false;
  TFrameSource::Dispose();
}

bool TVideoSource2::OpenInt(TStream* stream, const std::u16string& fileName) {
  Video = New<TFFMpegVideo>();
  FirstFrameOK = false;
  std::u16string filter;
  if (!FilterGraph.empty()) {
    // A filter graph given by the caller replaces the stabilizing and denoising settings
    // altogether.
    filter = FilterGraph;
  } else {
    // A strength of 1 selects the strong entry and other values the medium one. A missing entry
    // reads as empty text.
    const std::u16string denoise =
        Filters->ReadString(u"Main", DenoiseStrength == 1 ? u"DenoiseStrong" : u"DenoiseMedium", u"");
    const std::u16string zoom = u":zoom=" + IntToStr(Zoom);
    if (DoStabilize) {
      const std::u16string trf = Name2TrfName(fileName);
      // Without a transform file the clip opens unstabilized, with denoising alone if that was
      // asked for.
      if (FileExists(trf)) {
        const std::u16string folder = AllocTempDir(false, false);
        const std::u16string copy =
            folder.empty() ? std::u16string() : SmartConcatPath(folder, ExtractFileName(trf));
        const bool copied = !copy.empty() && CopyFile(trf, copy, false, false, true) == fcr_Ok;
        const std::u16string key = StabilizeStrength == 1   ? u"StabilizationStrong"
                                   : StabilizeStrength == 2 ? u"StabilizationTripod"
                                                            : u"StabilizationMedium";
        const std::u16string s = Filters->ReadString(u"Main", key, u"");
        // The text is the ini entry followed by the zoom and the file, as in
        // entry:zoom=5:input=path. The copied file is named when copying worked, otherwise the
        // original. Denoising is added after a comma, which in an FFmpeg graph makes it run on the
        // stabilized picture.
        filter = MakeFilter(copied ? copy : trf, s + zoom + u":input=");
        if (DoDenoise) filter += u", " + denoise;
      } else if (DoDenoise) {
        filter = denoise;
      }
    } else if (DoDenoise) {
      filter = denoise;
    }
  }
  Video->FilterText = filter;
  if (!Video->Open(stream, fileName)) return false;
  // A frame no texture of the screen can hold would never be seen: the clip is refused before its
  // first frame is decoded.
  const int32_t side = MaxTextureSide();
  const TVideoStreamInfo& stated = Video->VideoInfo;
  if (side > 0 && (stated.Width > side || stated.Height > side)) {
    LogRefusalInOwnWords(u"ffmpeg: ", fileName,
                         u"a frame of " + IntToStr(stated.Width) + u" x " + IntToStr(stated.Height) +
                             u" is larger than the largest texture (" + IntToStr(side) + u")");
    Video->CloseFile();
    return false;
  }
  // The codec is known only after opening. A clip that will not use hardware gives its slot back
  // at once, so another source can take it.
  if (UseHW && ((!Video->IsVideoCodecNeedHW() && !ForceHWEligible) ||
                WideLowerCase(ExtractFileExt(fileName)) == u".mts")) {
    ReleaseHWSlot();
    UseHW = false;
  }
  // Hardware and thread requests are both set before the first DecodeFrame below.
  Video->HWRequested = UseHW;
  int32_t threads = 1;
  if (Video->IsVideoCodecSupportsThreading() && UseThreads) threads = GetCoresCount();
  // Exactly 8 threads become 6; other counts pass unchanged, so 4 stays 4 and 12 stays 12.
  if (threads == 8) threads = 6;
  Video->ThreadsRequested = threads;
  CurrentIndex = -1;
  // The first picture is decoded while opening. With CurrentIndex at 0, a following DecodeFrame(0)
  // finds it in place and needs no seek.
  if (Video->DecodeFrame(-2147483647) && Video->FrameInfo.Valid) {
    FirstFrameOK = Video->OutputPicture && Video->FrameInfo.PixelFormat != AV_PIX_FMT_NONE;
    Params.Interlaced = Video->FrameInfo.Interlaced;
    Params.TopFieldFirst = Video->FrameInfo.TopFieldFirst;
    CurrentIndex = 0;
  }
  const TVideoStreamInfo& vi = Video->VideoInfo;
  Params.Rotation = vi.Rotation;
  Params.HasAlpha = vi.HasAlpha;
  Params.ColorSpace = vi.ColorSpace == AVCOL_SPC_BT2020_NCL || vi.ColorSpace == AVCOL_SPC_BT2020_CL
                          ? vcs_BT2020
                          : DEFVIDEOCOLORSPACE;
  Params.HighBitDepth = vi.PixelFormat == AV_PIX_FMT_YUV420P10LE || vi.PixelFormat == AV_PIX_FMT_P010LE;
  Params.Size = TSize{vi.Width, vi.Height};
  switch (GetAspectRatioOfVideo(vi.DisplayAspect)) {
    case ar169:
      Params.Aspect = tva_169;
      break;
    case ar43:
      Params.Aspect = tva_43;
      break;
    default:
      Params.Aspect = tva_none;
      break;
  }
  // Both parts are tested because each serves as a divisor. A rate of 30000/1001 gives about 29.97
  // frames per second and a FrameDurationUs of about 33366.67.
  if (vi.FrameRate.num != 0 && vi.FrameRate.den != 0) {
    Params.FrameRate = double(vi.FrameRate.num) / vi.FrameRate.den;
    FrameDurationUs = double(vi.FrameRate.den) * 1000000.0 / vi.FrameRate.num;
    FramesPerUs = 1.0 / FrameDurationUs;
  } else {
    Params.FrameRate = 0;
  }
  Params.FrameRateNum = vi.FrameRate.num;
  Params.FrameRateDen = vi.FrameRate.den;
  Params.FrameCount = int32_t(Video->FrameCount);
  Params.Codec = CodecLabel(vi.CodecID);
  Params.TotalDelay = 0;
  // False sends the constructor to its second try in software if a hardware slot was held.
  return FirstFrameOK;
}

bool TVideoSource2::ReadFrameInfo(TFrameInfo& info) {
  info.Index = -1;
  // FrameInfo.Time is in microseconds and the caller gets milliseconds. The end is set a thirtieth
  // of a second after the start, whatever the clip's own frame rate.
  info.StartTime = double(Video->FrameInfo.Time) / 1000.0;
  info.EndTime = info.StartTime + 33.333333333333336;
  info.IsLast = false;
  return true;
}

bool TVideoSource2::Decode(TFrameInfo& info) {
  if (!Video) return false;
  const bool ok = Video->DecodeFrame(0);
  // The info is filled in even when decoding failed, so the caller must go by the returned value.
  ReadFrameInfo(info);
  return ok;
}

bool TVideoSource2::Seek(double time, TFrameInfo& info) {
  if (!Video) return false;
  // Time comes in milliseconds. In a 10 second clip of 250 frames, a time of 1000 gives t =
  // 1000000, an interval of 40000 and m = 960000, so the search stops at the first picture no more
  // than one average frame before the wanted time.
  const int64_t t = ClampUs(std::trunc(time * 1000));
  const int64_t interval = Video->FrameCount < 1 ? 0 : int64_t(uint32_t(Video->Duration / Video->FrameCount));
  const int64_t m = t - interval;
  int64_t seekedTo = t;
  if (!Video->SeekAndDecodeFirst(t, m, seekedTo)) return false;
  // n counts the pictures decoded since the seek and p holds the time of the one before the
  // current. Both are needed to step back by one picture further down.
  int32_t n = 1;
  int64_t p = 0;
  bool ok = true;
  // A wanted time of 0 takes the first decoded picture as it is. A picture without a time stamp
  // also ends the loop, as it cannot be compared.
  while (t != 0 && !Video->EndReached && Video->FrameInfo.Time != AV_NOPTS_VALUE &&
         Video->FrameInfo.Time < m) {
    p = Video->FrameInfo.Time;
    ok = Video->DecodeFrame(m);
    if (!ok) break;
    ++n;
  }
  if (!ok && Video->EndReached) {
    // The file ended before the wanted time (a time at or past the clip's end, or a container whose
    // duration reaches beyond its last decodable picture): the pictures on the way were skipped
    // unconverted, so go back and stop on the last one, which is what the clip shows there.
    if (!Video->SeekAndDecodeFirst(p, p, seekedTo)) return false;
    while (Video->FrameInfo.Time != AV_NOPTS_VALUE && Video->FrameInfo.Time < p)
      if (!Video->DecodeFrame(p)) return false;
    if (!Video->OutputPicture) return false;
    return ReadFrameInfo(info);
  }
  if (ok && Video->FrameInfo.Time > t && n > 1 && !Video->EndReached) {
    // The picture passed Time: go back to the one before it.
    ok = Video->SeekKeyFrameBeforeTime(seekedTo);
    for (int32_t done = 0; ok && done < n - 1;) {
      if (!Video->DecodeFrame(p)) {
        if (Video->EndReached) break;
        continue;
      }
      ++done;
    }
  }
  if (ok) ReadFrameInfo(info);
  return ok;
}

bool TVideoSource2::DecodeFrame(int32_t index) {
  if (!Video) return false;
  if (index < 0) index = 0;
  // LastIndex is set once a seek has run into the end of the file. Later requests beyond it go
  // straight to the last picture instead of searching for the end again.
  if (LastIndex > 0 && index > LastIndex) index = LastIndex;
  // The window is the number of frames in a tenth of a second, within which decoding onward
  // replaces a seek. At 25 frames per second that is 2.5, cut to 2: from frame 10, frames 10 to 12
  // are reached by decoding and frame 13 by seeking.
  const int32_t window = int32_t(std::min(std::trunc(100000 * FramesPerUs), 1.0e9));
  bool ok = false;
  // The number of the current picture; -1 when its time is unknown or out of reach.
  auto pictureIndex = [this] {
    if (Video->FrameInfo.Time == AV_NOPTS_VALUE) return -1;
    // Adding half a frame rounds to the nearest number, so small errors in the time stamp do no
    // harm. With frames of 40000 microseconds, a time of 79999 gives 119999 / 40000, hence 2.
    const double n = std::trunc((FrameDurationUs * 0.5 + double(Video->FrameInfo.Time)) * FramesPerUs);
    return n >= 0 && n < 2147483647.0 ? int32_t(n) : -1;
  };
  if (CurrentIndex >= 0 && CurrentIndex <= index && index <= CurrentIndex + window) {
    ok = true;
    while (CurrentIndex < index) {
      if (!Video->DecodeFrame(0)) {
        // After a failure the position is unknown, and -1 makes the next call seek.
        CurrentIndex = -1;
        ok = false;
        break;
      }
      ++CurrentIndex;
    }
  } else {
    FailCount = 0;
    auto seekTo = [this](int64_t us) { return Video->Seek(us, {}) && Video->OutputPicture != nullptr; };
    const int64_t target = ClampUs(std::trunc(index * FrameDurationUs));
    ok = seekTo(target);
    // A failed seek is tried once more a microsecond later, unless the file has ended.
    if (!ok && !Video->EndReached) ok = seekTo(target + 1);
    // The wanted frame lies past the end: the last picture met tells the real last number, and the
    // seek is repeated to that.
    if (!ok && Video->EndReached && pictureIndex() >= 0) {
      index = pictureIndex();
      ok = seekTo(ClampUs(std::trunc(index * FrameDurationUs)));
      if (ok) LastIndex = index;
    }
    // The number comes from the picture's own time and not from the request, so later steps count
    // from where the decoder really stands.
    CurrentIndex = ok ? pictureIndex() : -1;
    ok = ok && CurrentIndex >= 0;
  }
  if (!ok && !Video->GetEndOfFile() && FirstFrameOK && UseHW) {
    if (++FailCount > 5) {
      Video = nullptr;
      ReleaseHWSlot();
      UseHW = false;
      FirstFrameOK = false;
      Stream->SetPosition(StartPosition);
      if (OpenInt(Stream.Get(), FileName)) return DecodeFrame(index);
      return false;
    }
  }
  return ok;
}

bool TVideoSource2::GetFrameYUV(TYUVImage* image) {
  if (!Video || !Video->OutputPicture || !image) return false;
  const TAVPicture picture = PictureOf(Video->OutputPicture);
  // The format is read from the frame about to be converted, so the choice of route below matches
  // its data.
  const AVPixelFormat format = AVPixelFormat(Video->OutputPicture->format);
  // Each kind of target has a convertor of its own, so switching between them does not throw away
  // a scaler or buffer.
  const bool ok = IsBGRAPixelFormat(format) ? AVPictureToBGRA(image, picture, format, BGRAConvertor)
                                            : AVPictureToYUV(image, picture, format, YUVConvertor);
  if (ok) image->Preload();
  return ok;
}

bool TVideoSource2::GetFrameRGB(TSysBitmap* bitmap) {
  if (!Video || !Video->OutputPicture) return false;
  // A null bitmap or one that is not 24 bits deep is refused inside AVPictureToRGB.
  return AVPictureToRGB(bitmap, PictureOf(Video->OutputPicture), AVPixelFormat(Video->OutputPicture->format),
                        RGBConvertor);
}

std::u16string TVideoSource2::GetFramePixelFormat() {
  const AVPixelFormat f = Video ? Video->FrameInfo.PixelFormat : AV_PIX_FMT_NONE;
  switch (f) {
    case AV_PIX_FMT_YUV420P:
      return u"YUV420P";
    case AV_PIX_FMT_YUVJ420P:
      return u"YUVJ420P";
    case AV_PIX_FMT_NV12:
      return u"NV12";
    case AV_PIX_FMT_YUV420P10LE:
      return u"YUV420P10LE";
    case AV_PIX_FMT_P010LE:
      return u"YUVP010LE";
    case AV_PIX_FMT_NONE:
      return u"None";
    default:
      return u"Unknown #" + IntToStr(int32_t(f));
  }
}

// ---------------------------------------------------------------------------------------------
// Transform files and filter paths

std::u16string Name2TrfName(const std::u16string& fileName) {
  // The key is the name without its folder, so a clip keeps its transform path for the session
  // when it is opened from another folder.
  const std::string key = WideStringToUTF8(ExtractFileName(fileName));
  {
    TSafeLockGuard guard(TrfLock.Get());
    const int32_t i = IntHashList_GetValue(TrfNames, key, -1);
    if (i >= 0) return TrfPaths[size_t(i)];
  }
  // The folder is made outside the lock; a second folder made by a racing thread stays unused.
  std::u16string folder;
  {
    TSafeLockGuard guard(TrfLock.Get());
    folder = TrfFolder;
  }
  if (folder.empty()) folder = AllocTempDir(true, false);
  const std::u16string path = folder + GUID2Str(CreateGUID()) + u".trf";
  TSafeLockGuard guard(TrfLock.Get());
  if (TrfFolder.empty()) TrfFolder = folder;
  // Another thread may have entered the same name while the lock was free. Its path wins and the
  // one made here is dropped, so that all callers get the same file.
  const int32_t existing = IntHashList_GetValue(TrfNames, key, -1);
  if (existing >= 0) return TrfPaths[size_t(existing)];
  if (TrfPaths.size() == TrfPaths.capacity()) TrfPaths.reserve(std::max<size_t>(16, TrfPaths.capacity() * 2));
  TrfPaths.push_back(path);
  // The path is appended before its index is stored, so the table never points past the end of
  // TrfPaths. Entries stay until the unit ends, which keeps the indices valid.
  IntHashList_SetValue(TrfNames, key, int32_t(TrfPaths.size() - 1));
  return path;
}

std::u16string MakeFilter(const std::u16string& path, const std::u16string& prefix) {
  std::u16string escaped;
  // A path of less than two characters counts as none, and the prefix is returned alone.
  if (path.size() > 1) {
    for (char16_t c : path) {
      if (c == u':')
        escaped += u"//:";
      else if (c == u'/')
        escaped += u"////";
      else
        escaped += c;
    }
  }
  return prefix + escaped;
}

bool StabilizeVideo(const std::u16string& fileName, const std::u16string& trfPath,
                    const std::u16string& filterPrefix, TSize previewSize, int32_t startFrame,
                    int32_t endFrame, double startTime, TStabilizeProgress onProgress, void* progressData) {
  TRef<TStream> file = veVuvaZedada::ReadFile(fileName);
  if (!file) return false;
  qxVideoSource::TVideoExtParams options = qxVideoSource::DEFVIDEOEXTPARAMS;
  // With a filter graph set, the source takes no hardware slot and ignores the stabilizing
  // settings.
  options.FilterGraph = MakeFilter(trfPath, filterPrefix);
  TRef<TFrameSource> opened = OpenVideoEx(file.Detach(), true, fileName, options);
  // The opener chain may have handed the file to another kind of source. That one has no FFmpeg
  // decoder to run the filter, so the call answers false.
  TRef<TVideoSource2> source(dynamic_cast<TVideoSource2*>(opened.Get()));
  if (!source || !source->Video) return false;
  // The last frame is meant inclusively: frames 10 to 19 give 20 - 10 = 10. A count below 1 or
  // above the clip's own means the whole clip.
  endFrame += 1;
  int32_t count = endFrame - startFrame;
  if (count < 1 || count > source->Params.FrameCount) count = source->Params.FrameCount;
  bool goOn = true;
  TRef<TSysBitmap> preview;
  TRef<TFFVideoFormatConvertor> convertor;
  TFrameInfo info;
  for (int32_t k = 0; goOn && !source->Video->GetEndOfFile() && k <= count;) {
    if (k == 0) {
      // The first round decodes from the head of the clip and then seeks to the start time if the
      // range begins later. Further rounds just step on. Apart from the preview the pictures are
      // not used: decoding is what drives them through the filter.
      source->DecodeFrame(0);
      if (startFrame > 0) source->Seek(startTime, info);
    } else {
      source->Decode(info);
    }
    ++k;
    if (!preview && previewSize.cx > 0 && previewSize.cy > 0) preview = AllocSysBitmap(previewSize, PF_BGR8);
    if (onProgress) {
      // The preview is renewed on every tenth picture, while progress is reported on each one.
      // Without a preview size the callback receives a null bitmap. When the callback answers
      // false, the loop ends and so does the function, with false.
      if (k % 10 == 0 && preview && source->Video->OutputPicture)
        AVPictureToRGB(preview.Get(), PictureOf(source->Video->OutputPicture),
                       AVPixelFormat(source->Video->OutputPicture->format), convertor);
      goOn = onProgress(progressData, preview.Get(), count > 0 ? double(k) / count : 1.0);
    }
  }
  return goOn;
}

// ---------------------------------------------------------------------------------------------
// Opener chain

TRef<TFrameSource> OpenFFMpegVideo(TStream* stream, bool ownsStream, const std::u16string& fileName,
                                   const qxVideoSource::TVideoExtParams& extParams) {
  if (!stream) return nullptr;
  // The next opener gets the stream, where it stood, only when this one did not take it.
  const int64_t start = stream->GetPosition();
  // The source is told that it does not own the stream, so a refusal leaves the stream alive for
  // the next opener.
  TRef<TVideoSource2> source = New<TVideoSource2>(stream, false, fileName, extParams);
  if (source->Video) {
    if (ownsStream) Free(stream);  // the source holds a reference of its own
    return source;
  }
  // The failed source is let go before the stream is put back to its start.
  source = nullptr;
  stream->SetPosition(start);
  return PassToNextOpener(FFNextOpen, stream, ownsStream, fileName, extParams);
}

bool IsFFMpegVideo(const std::u16string& fileName) {
  // Names with other extensions are left to the next checker. If there is none, they are accepted
  // too, and opening decides.
  if (CheckExtList(fileName, kVideoExtensions) < 0 && FFNextCheck) return FFNextCheck(fileName);
  return true;
}

void BuildGrayTable2(uint16_t* table) {
  for (int32_t i = 0; i < 256; ++i) {
    // The full range is squeezed to begin at 16: level 0 gives 16 and level 128 gives 125.
    const int32_t a = int32_t(std::trunc(i * 0.8588235294117647 + 16));
    // The value is packed as 5, 6 and 5 bits: 32 shifts a / 4 to the middle field, and 2049, which
    // is 2048 + 1, puts a / 8 in the top and bottom ones. For a = 125 that is 31 * 32 + 15 * 2049
    // = 31727.
    table[i] = uint16_t((a / 4) * 32 + (a / 8) * 2049);
  }
}

}  // namespace orv
