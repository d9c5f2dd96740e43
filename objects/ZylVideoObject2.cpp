#include "objects/ZylVideoObject2.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <typeinfo>

#include "foundation/qxUnits.h"
#include "foundation/wpExceptions.h"
#include "imaging/ColorGradeGenerator.h"
#include "media/SysMusIcoLoader.h"
#include "media/YUVImage.h"
#include "media/ZylVideoSource.h"
#include "media/qxVideoFrameUtils.h"
#include "objects/qxZylSlide.h"
#include "show/loading/ZylConversionUtils2.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "show/loading/qxZylUtils.h"

namespace orv {

namespace {

TCreateObjFunc PreviousObjFunc = nullptr;
TFindMainObject PreviousFindMainObject = nullptr;
TFindMainObjectWithIndex PreviousFindMainObjectWithIndex = nullptr;

void StartVideoObjects() {
  PreviousObjFunc = OBJFUNC;
  OBJFUNC = VideoObjFunc;
  PreviousFindMainObject = FINDMAINOBJECT;
  FINDMAINOBJECT = VideoFindMainObject;
  PreviousFindMainObjectWithIndex = FINDMAINOBJECTWITHINDEX;
  FINDMAINOBJECTWITHINDEX = VideoFindMainObjectWithIndex;
}

void EndVideoObjects() {
  if (OBJFUNC == VideoObjFunc) OBJFUNC = PreviousObjFunc;
  if (FINDMAINOBJECT == VideoFindMainObject) FINDMAINOBJECT = PreviousFindMainObject;
  if (FINDMAINOBJECTWITHINDEX == VideoFindMainObjectWithIndex)
    FINDMAINOBJECTWITHINDEX = PreviousFindMainObjectWithIndex;
}

TUnitRegistration VideoObjectsUnit(uo_ZylVideoObject2, "ZylVideoObject2", StartVideoObjects, EndVideoObjects);

TZylVideo* ExactVideo(TZylObject* obj) {
  return obj && typeid(*obj) == typeid(TZylVideo) ? static_cast<TZylVideo*>(obj) : nullptr;
}

// Every video object of the tree below (and including) Root, depth first.
template <class TFn>
void ForEachVideo(TZylObject* root, TFn fn) {
  if (!root) return;
  if (auto* video = dynamic_cast<TZylVideo*>(root)) fn(video);
  for (int32_t i = 0; i < root->GetCount(); ++i) ForEachVideo(root->GetItem(i), fn);
}

// A clip length, start or speed factor from show data: what is not a finite number counts as Def.
double Finite(double v, double def) {
  return std::isfinite(v) ? v : def;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Factory and main-picture hooks

TRef<TZylObject> VideoObjFunc(TZylObjectType objType, TZylObject* owner, TZylObjectProps* props) {
  switch (objType) {
    case pot_Video:
      return New<TZylVideo>(owner, props);
    case pot_Audio:
      return New<TZylAudio>(owner, props);
    default:
      return PreviousObjFunc ? PreviousObjFunc(objType, owner, props) : nullptr;
  }
}

TZylObject* VideoFindMainObject(TZylObject* root, std::u16string& name, TSize& size) {
  if (TZylVideo* video = ExactVideo(root); video && video->ImageIndex != NOIMAGEINDEX) {
    name = video->GetFileName();
    size = video->GetOrigSize();
    return video;
  }
  return PreviousFindMainObject ? PreviousFindMainObject(root, name, size) : nullptr;
}

TZylObject* VideoFindMainObjectWithIndex(TZylObject* root, int32_t index, std::u16string& name, TSize& size) {
  if (TZylVideo* video = ExactVideo(root); video && video->ImageIndex == index) {
    name = video->GetFileName();
    size = video->GetOrigSize();
    return video;
  }
  return PreviousFindMainObjectWithIndex ? PreviousFindMainObjectWithIndex(root, index, name, size) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// TExtractorWrapper

TExtractorWrapper::TExtractorWrapper(TZylSlideHost* host, const std::u16string& ident) {
  Host = host;
  Name = ident;
  Ident = RemoveCycleNumberFromClipIdent(ident);
}

void TExtractorWrapper::Dispose() {
  VideoSource = nullptr;
  if (Extractor) Extractor->Close();
  Extractor = nullptr;
  TAbstractExtractorWrapper::Dispose();
}

TVideoFrameFactory* TExtractorWrapper::GetFactory() {
  return Host ? Host->GetFactory() : nullptr;
}

void TExtractorWrapper::GetVideoSource() {
  ORV_ASSERT(SrcIni, "TExtractorWrapper.GetVideoSource: no description");
  if (!SrcIni) return;
  TIniList* tracks = Host && Host->OnGetProjSection ? Host->OnGetProjSection(u"Tracks") : nullptr;
  const std::u16string id = GetZylVideoID(SrcIni, tracks);
  if (id != VideoID) VideoSource = nullptr;
  VideoID = id;
  TFileAccessor* accessor = Host ? Host->Accessor.Get() : nullptr;
  const bool made = GetZylObjectVideoSource(VideoSource, accessor, SrcIni, tracks, Host && Host->VideoSwitch1,
                                            Host && Host->VideoSwitch2);
  if (made) {
    if (Extractor) Extractor->Close();
    Extractor = nullptr;
    Preloaded = false;
    TVideoFrameFactory* factory = GetFactory();
    if (!factory || !VideoSource) {
      ErrorKind = vek_NotFound;
    } else {
      ErrorKind = vek_Open;
      // Until its objects know their size on the screen, the clip is kept at the reduction that still
      // covers the whole slide: a clip shown larger than that is decoded again at once when its
      // object asks (most clips are shown at most as large as their slide).
      const TVideoParams& p = VideoSource->Params;
      const int32_t known = Reduction;
      const int32_t first = known >= 0                   ? known
                            : p.Interlaced || p.HasAlpha ? 0
                                                         : SlideReduction(p.Size, SlideSize);
      Extractor = factory->Open(VideoSource, 0, first);
    }
  }
  if (Extractor) Extractor->SetInterp(GetBool(SrcIni, u"InterpFrames", false));
}

bool TExtractorWrapper::SetPos(double t, bool play) {
  if (!Extractor) return false;
  if (play) {
    Extractor->SetPlayTime(t);
    return false;
  }
  Extractor->Seek(t);
  return true;
}

void TExtractorWrapper::Preload(double t, bool wait) {
  if (!Extractor || (Preloaded && !wait)) return;
  Extractor->Seek(t);
  if (wait) Extractor->WaitPlayReady();
  Preloaded = true;
}

bool TExtractorWrapper::IsPreloaded(double) {
  // A clip whose opening failed will never have a frame: its objects show the error picture, and
  // the show must not wait for it. A clip that opened is waited for until its frame is decoded.
  if (!Extractor) return ErrorKind != vek_Open;
  return GetVideoParams() && Extractor->IsPlayReady();
}

namespace {

// How many times W x H samples can be halved (each side rounded up) and still cover Width x Height.
int32_t HalvingsToCover(double w, double h, double width, double height) {
  int32_t level = 0;
  while (level < T3DYUV::MaxReduction) {
    const double next = double(2 << level);
    if (std::ceil(w / next) < width || std::ceil(h / next) < height) break;
    ++level;
  }
  return level;
}

}  // namespace

int32_t SlideReduction(TSize clip, TFloatSize slide) {
  const double w = std::ceil(double(slide.CX)), h = std::ceil(double(slide.CY));
  if (!(w > 0) || !(h > 0)) return 0;
  return HalvingsToCover(clip.cx, clip.cy, w, h);
}

void TExtractorWrapper::WantReduction(int32_t level) {
  level = std::max(level, 0);
  int32_t current = Reduction;
  while ((current < 0 || level < current) && !Reduction.compare_exchange_weak(current, level)) {
  }
  if (Extractor) Extractor->SetReduction(Reduction);
}

const TVideoParams* TExtractorWrapper::GetVideoParams() const {
  if (!Extractor || !Extractor->Source) return nullptr;
  const TVideoParams& p = Extractor->Source->Params;
  return p.Size.cx > 0 && p.Size.cy > 0 ? &p : nullptr;
}

// ---------------------------------------------------------------------------------------------
// TZylVideo: clip and wrapper

void TZylVideo::InitParams() {
  TZylObject::InitParams();
  AntialiasedBorder = true;
  BorderParams = DEF_BORDERPARAMS;
  CropParams = DEF_BORDERPARAMS;
  AspectCoeff = 1.0;
  BorderOffset = TFloatPoint{0, 0};
  DeinterlaceType = 0;
  ChromaDelta = 0;
  ImageIndex = NOIMAGEINDEX;
}

void TZylVideo::Dispose() {
  ReleaseWrapper();
  ErrorImage = nullptr;
  Shadow = nullptr;
  FProfile = nullptr;
  FSpaceTable = nullptr;
  TZylObject::Dispose();
}

TIniList* TZylVideo::ProjSection(const std::u16string& name) {
  TZylSlideHost* host = GetHost();
  return host && host->OnGetProjSection ? host->OnGetProjSection(name) : nullptr;
}

TIniList* TZylVideo::FindClip() {
  if (ClipGUID.empty()) return nullptr;
  return FindVideoClipByGUID(ProjSection(u"Tracks"), ClipGUID);
}

bool TZylVideo::CheckVideoTrack() {
  if (!ClipGUID.empty() && FindClip()) return true;
  ClipGUID.clear();
  return false;
}

void TZylVideo::GetNewWrapper() {
  ReleaseWrapper();
  TZylSlide* slide = GetSlide();
  const std::u16string ident =
      AddCycleNumberToClipIdent(ClipGUID.empty() ? GetGUID() : ClipGUID, slide ? slide->Cycle : 0);
  TZylSlideHost* host = GetHost();
  if (!host) {
    Wrapper = New<TExtractorWrapper>(nullptr, ident);
    return;
  }
  // The loader thread and the main thread may both look for the clip's decoder.
  std::lock_guard<std::recursive_mutex> guard(host->Lock);
  TRef<TAbstractExtractorWrapper> found = host->FindVideoHost(ident);
  if (auto* shared = dynamic_cast<TExtractorWrapper*>(found.Get())) {
    Wrapper = TRef<TExtractorWrapper>(shared);
    return;
  }
  Wrapper = New<TExtractorWrapper>(host, ident);
  host->AddVideoHost(Wrapper.Get());
}

void TZylVideo::ReleaseWrapper() {
  Wrapper = nullptr;
}

bool TZylVideo::WrapperIDChanged() {
  if (!Wrapper) return true;
  return Wrapper->Ident != (ClipGUID.empty() ? GetGUID() : ClipGUID);
}

void TZylVideo::LoadSource() {
  ORV_ASSERT(Wrapper, "TZylVideo.LoadSource: no wrapper");
  if (!Wrapper) return;
  if (TZylSlide* slide = GetSlide()) Wrapper->SlideSize = slide->Size;
  Wrapper->GetVideoSource();
  ErrorImage = nullptr;
  FailureDrawn = false;
  if (Wrapper->ErrorKind != vek_Open) {
    // The identity text is the file name written backwards; the picture names the file itself.
    std::u16string fileName(Wrapper->VideoID.rbegin(), Wrapper->VideoID.rend());
    ErrorImage = CreateErrorBitmap(fileName, false, true);
    if (ErrorImage) SetSize(TFloatSize{float(ErrorImage->Params.Size.cx), float(ErrorImage->Params.Size.cy)});
    return;
  }
  if (const TVideoParams* p = Wrapper->GetVideoParams(); p && p->FrameRate > 0)
    Duration = p->GetDurationInMs();
}

std::u16string TZylVideo::GetFileName() {
  if (!Wrapper || !Wrapper->SrcIni) return u"Error: No SrcIni";
  return GetZylVideoID(Wrapper->SrcIni, ProjSection(u"Tracks"));
}

TSize TZylVideo::GetOrigSize() {
  const TVideoParams* p = Wrapper ? Wrapper->GetVideoParams() : nullptr;
  return p ? p->Size : TSize{0, 0};
}

double TZylVideo::GetDuration() {
  if (TIniList* clip = FindClip()) return Finite(ToFloat(clip->FindIdent(u"Duration"), 0), 0);
  return Duration;
}

double TZylVideo::GetStartVideoTime() {
  if (TIniList* clip = FindClip()) return Finite(ToFloat(clip->FindIdent(u"StartVideoTime"), 0), 0);
  return StartVideoTime;
}

double TZylVideo::GetStartZylTime() {
  if (TIniList* clip = FindClip()) return Finite(ToFloat(clip->FindIdent(u"StartZYLTime"), 0), 0);
  return StartZylTime;
}

double TZylVideo::GetFpsMult() {
  if (Wrapper && GetBool(Wrapper->SrcIni, u"UseSpeeds", false)) return 1;
  TIniList* clip = FindClip();
  const double m = clip ? ToFloat(clip->FindIdent(u"FPSMultiplier"), 1) : FpsMultiplier;
  // A factor of 0, below 0 or not a number would divide the clip into infinities.
  return std::isfinite(m) && m > 0 ? m : 1;
}

double TZylVideo::GetTrackStartTime() {
  TIniList* clip = FindClip();
  const int32_t n = clip ? ToInt(clip->FindIdent(u"StartSlideIdx"), 0) : 0;
  if (n == 0) return 0;
  return Finite(ToFloat(FindIdentNum(ProjSection(u"Times"), u"opt_synchpos", n), 0), 0);
}

double TZylVideo::LocalTime2ExtractorTime(double t) {
  const double m = GetFpsMult();
  double s = GetStartZylTime();
  const double v = GetStartVideoTime() / m;
  const double d = GetDuration() / m;
  TZylSlide* slide = GetSlide();
  const double e = !ClipGUID.empty() ? (slide ? slide->StartTime : 0.0) - GetTrackStartTime() : 0.0;
  s -= e;
  double lower = s;
  if (std::fabs(e) < 0.00001) lower = std::max(s, Props ? Props->GetVisDelta(0) : 0.0);
  double r;
  if (t < lower)
    r = Reverse ? v + d : v;
  else if (t > s + d)
    r = Reverse ? v : v + d;
  else
    r = Reverse ? s + d - t + v : t - s + v;
  return r * m;
}

int32_t TZylVideo::GetRotation() {
  const TVideoParams* p = Wrapper ? Wrapper->GetVideoParams() : nullptr;
  if (!AutoRotate || !p) return 0;
  return ((p->Rotation + VideoRotateAngle) % 360 + 360) % 360;
}

void TZylVideo::UpdateSizeCropAspect() {
  const TVideoParams* p = Wrapper ? Wrapper->GetVideoParams() : nullptr;
  if (!p) return;
  const TSize size = GetOrigSize();
  const double w = size.cx, h = size.cy;
  switch (p->Aspect) {
    case tva_43:
      AspectCoeff = h * 1.333333 / w;
      break;
    case tva_169:
      AspectCoeff = h * 1.777778 / w;
      break;
    default:
      AspectCoeff = 1;
      break;
  }
  float bw = 0;
  CropRect = GetFoolproofRect(BorderParams, size, float(AspectCoeff), bw);
  ParticleSize = TFloatSize{float(CropRect.GetW() * AspectCoeff + 2 * bw), CropRect.GetH() + 2 * bw};
  const bool turned = AutoRotate && GetRotation() % 180 == 90;
  if (turned && ParticleSize.CX > 0)
    ParticleSize = TFloatSize{ParticleSize.CY * ParticleSize.CY / ParticleSize.CX, ParticleSize.CY};
  SetSize(ParticleSize);
  BorderOffset = TFloatPoint{bw, bw};
  if (turned && ParticleSize.CY > 0) {
    const float k = bw * ParticleSize.CX / ParticleSize.CY;
    BorderOffset = TFloatPoint{k, k};
  }
}

TSysBitmap* TZylVideo::GetEmbeddedProfile() {
  TZylSlideHost* host = GetHost();
  const TVideoParams* p = Wrapper ? Wrapper->GetVideoParams() : nullptr;
  // Frames that come as one RGBA plane are full-range pictures.
  FProfile = GetIdentityVideoProfile(p ? p->HasAlpha : false, host ? host->TargetProfile() : nullptr,
                                     p ? p->ColorSpace : DEFVIDEOCOLORSPACE);
  return FProfile.Get();
}

TColorGradeParams TZylVideo::GetColorGrade(T3DDrawer* drawer) {
  TColorGradeParams result = TZylObject::GetColorGrade(drawer);
  // The key frames bring the clip's volume into their grade. An object without key frames has no
  // grade, and its frames would show the YUV conversion alone: a BT.2020 clip in the wrong primaries,
  // any clip outside the show's profile.
  if (result.Type != cgt_None || !drawer || !drawer->Screen) return result;
  TSysBitmap* volume = GetEmbeddedProfile();
  if (!volume) return result;
  if (!FSpaceTable || FSpaceTable->Profile.Get() != volume) {
    FSpaceTable = New<TCustomColorGradeTexture>(drawer->Screen, ctt_Volume);
    FSpaceTable->SetProfile(volume, false);
  }
  result.LutA = FSpaceTable.Get();
  result.LutB = FSpaceTable.Get();
  result.Mix = 0;
  result.Type = cgt_Cube;
  return result;
}

// ---------------------------------------------------------------------------------------------
// Reading

void TZylVideo::ReadParams(TZylObjectProps* props, bool reload) {
  if (props) {
    ClipGUID = GetValue(props->FindIdent(u"ClipGUID"));
    CheckVideoTrack();
    if (!reload || WrapperIDChanged()) GetNewWrapper();
    Wrapper->SrcIni = props->Src;
    LoadSource();
    StartZylTime = Finite(ToFloat(props->FindIdent(u"StartZYLTime"), 0), 0);
    Duration = Finite(ToFloat(props->FindIdent(u"Duration"), 0), 0);
    StartVideoTime = Finite(ToFloat(props->FindIdent(u"StartVideoTime"), 0), 0);
    Reverse = ToBool(props->FindIdent(u"Reverse"), false);
    FpsMultiplier = ToFloat(props->FindIdent(u"FPSMultiplier"), 1);
    const bool antialiasedBorder = ToBool(props->FindIdent(u"AntialiasedBorder"), true);
    AntialiasedBorder = ToBool(props->FindIdent(u"Antialiased"), antialiasedBorder);
    DeinterlaceType =
        uint8_t(SelectOf(props->FindIdent(u"DeinterlaceType"), {u"Auto", u"Wave", u"BobEven", u"BobOdd"}, 0));
    ChromaEnable = ToBool(props->FindIdent(u"ChromaEnable"), false);
    ChromaKey = Read3DPoint(props->FindIdent(u"Chromakey"), T3DPoint{0, 0, 0});
    ChromaDelta = float(ToFloat(props->FindIdent(u"ChromaDelta"), 0));
    ImageIndex = ToInt(props->FindIdent(u"ImageIndex"), NOIMAGEINDEX);
    AutoRotate = ToBool(props->FindIdent(u"AutoRotate"), false);
    VideoRotateAngle = ToInt(props->FindIdent(u"VideoRotateAngle"), 0);

    TBorderParams b = ReadBorderParams(props, GetHost(), BorderProfileColor);
    // The crop is given on the picture as seen; the frames are stored before the turn.
    const TFloatRect crop{b.CropLeft, b.CropTop, b.CropRight, b.CropBottom};
    TFloatRect turned = crop;
    switch (GetRotation()) {
      case 90:
        turned = TFloatRect{crop.Top, crop.Right, crop.Bottom, crop.Left};
        break;
      case 180:
        turned = TFloatRect{crop.Right, crop.Bottom, crop.Left, crop.Top};
        break;
      case 270:
        turned = TFloatRect{crop.Bottom, crop.Left, crop.Top, crop.Right};
        break;
      default:
        break;
    }
    b.CropLeft = turned.Left;
    b.CropTop = turned.Top;
    b.CropRight = turned.Right;
    b.CropBottom = turned.Bottom;
    if (!IsEqualBorderParams(BorderParams, b)) PropsFlag() = true;
    BorderParams = b;
    CropParams = b;

    if (ImageIndex == NOIMAGEINDEX) {
      UpdateSizeCropAspect();
    } else {
      // Main pictures of one clip or one index share their size and crop.
      const std::u16string ident = Wrapper->Ident;
      const int32_t index = ImageIndex;
      ForEachVideo(GetSlide(), [&](TZylVideo* video) {
        if (video->ClipGUID == ident || video->ImageIndex == index) {
          video->UpdateSizeCropAspect();
          video->UpdateCoord(true);
        }
      });
    }
    const TSize orig = GetOrigSize();
    props->SetFramingSize(TFloatSize{float(orig.cx), float(orig.cy)});
    if (ToBool(props->FindIdent(u"DoStabilize"), false) && StartVideoTime > 0 && Wrapper->Extractor)
      Wrapper->Extractor->Seek(StartVideoTime);
  }
  TZylObject::ReadParams(props, reload);
}

// ---------------------------------------------------------------------------------------------
// Time, preloading and change tracking

void TZylVideo::InternalSetTime(double t, bool play, bool recursive) {
  TZylSlide* slide = GetSlide();
  const double start = slide ? slide->StartTime : 0.0;
  // A new time alone changes nothing on the screen: the extractor counts a change when another frame
  // (or another blend of two) comes to be shown, and GetModified follows that count.
  if (Wrapper && !(slide && slide->InVisSizeCalc)) {
    TZylSlideHost* host = GetHost();
    Wrapper->SetPos(LocalTime2ExtractorTime(t - start), play || (host && host->VideoFlag));
  }
  TZylObject::InternalSetTime(t, play, recursive);
}

void TZylVideo::Preload(T3DDrawer* drawer) {
  if (!drawer || !drawer->GetInited()) return;
  // Made here, on the loader thread, as a picture object's texture is: left to the first draw, the
  // picture's texture and its levels would be made on the main thread in the frame that first shows
  // the slide, while the show's clock runs on, and a slow machine would show the slide late.
  if (ErrorImage && !IsPlayable()) drawer->PreloadImage(ErrorImage.Get(), DEFBITMAPEXTPARAMS);
  TZylObject::Preload(drawer);
}

void TZylVideo::PreloadEx(T3DDrawer* drawer, double time1, double time2) {
  const double d = GetDuration();
  AskReduction();
  if (Wrapper && (d > 0 || std::isnan(d)))
    Wrapper->Preload(LocalTime2ExtractorTime(ClipGUID.empty() ? time1 : time2), true);
  TZylObject::PreloadEx(drawer, time1, time2);
}

bool TZylVideo::IsPreloaded(double t) {
  // Without a wrapper the object has no clip that could ever become ready.
  return !Wrapper || Wrapper->IsPreloaded(t);
}

int32_t TZylVideo::WantedReduction() {
  const TVideoParams* p = Wrapper ? Wrapper->GetVideoParams() : nullptr;
  if (!p || p->HasAlpha || !(VisSize.CX > 0) || !(VisSize.CY > 0)) return 0;
  // Fields are drawn from the rows of the whole frame.
  uint8_t deinterlace = DeinterlaceType;
  if (deinterlace == 0) deinterlace = p->Interlaced ? 2 : 1;
  if (deinterlace == 2 || deinterlace == 3) return 0;
  const double cw = CropRect.GetW(), ch = CropRect.GetH();
  if (!(cw > 0) || !(ch > 0) || !std::isfinite(cw) || !std::isfinite(ch)) return 0;
  // The visual size is the object's largest size on the screen times its frame zoom; a zoom below
  // 100 % shows the object larger than that.
  const double zoom = GetFrameZoom();
  const double k = zoom > 0 && zoom < 100 ? 100 / zoom : 1;
  // The frame's rows run along the object's width when it is turned a quarter.
  const bool turned = GetRotation() % 180 == 90;
  const double vw = std::round(k * (turned ? VisSize.CY : VisSize.CX));
  const double vh = std::round(k * (turned ? VisSize.CX : VisSize.CY));
  return HalvingsToCover(cw, ch, vw, vh);
}

void TZylVideo::AskReduction() {
  TZylSlide* slide = GetSlide();
  if (Wrapper && !(slide && slide->InVisSizeCalc)) Wrapper->WantReduction(WantedReduction());
}

void TZylVideo::VisSizeChanged() {
  AskReduction();
}

bool TZylVideo::IsPlayable() {
  return Wrapper && Wrapper->Extractor && Wrapper->GetVideoParams() && GetDuration() > 0;
}

bool TZylVideo::ClipFailed() {
  return Wrapper && Wrapper->VideoSource && Wrapper->VideoSource->ReadFailed();
}

bool TZylVideo::OwnModified() {
  const bool base = TZylObject::OwnModified();
  // No new frame comes once the file failed: the error picture is the change to draw.
  if (ClipFailed() && !FailureDrawn && Visible && GetOpacity() != 0) return true;
  if (IsPlayable() && Visible && GetOpacity() != 0)
    return Wrapper->Extractor->ChangeCount != LastFrameNumber || base;
  return LastFrameNumber != 0 || base;
}

// ---------------------------------------------------------------------------------------------
// Shadow

void TZylVideo::NeedShadow() {
  if (!ShadowEnable || !(Size.CX > 0) || !(Size.CY > 0)) return;
  TShadowParams params = ShadowParams;
  params.SetAlpha1(255);
  params.SetAlpha2(255);
  params.SetDir(d_Center);
  params.SetCropRect(TFloatRect{0, 0, Size.CX - 2 * BorderOffset.X, Size.CY - 2 * BorderOffset.Y});
  params.SetMipIndex(0);
  params.SetBorderOffs(BorderOffset);
  params.SetBorderAlpha(BorderParams.BorderColor.A);
  if (Shadow && Shadow->IsEqualParams(params)) return;
  TZylSlideHost* host = GetHost();
  TAsynTextProducer* worker = host ? host->AsyncTextProducer.Get() : nullptr;
  if (Shadow && worker) {
    worker->NeedBitmap(TImageCallback::Of<&TZylVideo::ReceiveShadow>(this), GetGUID(), std::u16string(),
                       ShadowParamsToString(params), true);
    return;
  }
  if (worker) worker->ForgetReceiver(GetGUID());
  Shadow = nullptr;
  Shadow = GetShadowBox(params, host ? host->Accessor.Get() : nullptr);
}

void TZylVideo::ReceiveShadow(const std::u16string&, TRef<TImage>, TRef<TShadow> shadow) {
  Shadow = std::move(shadow);
  PropsFlag() = true;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TZylVideo::DrawTo(T3DDrawer* drawer) {
  // The object decides about its visibility itself, so that a hidden video still keeps its
  // extractor in step with the show.
  try {
    InternalDraw(drawer);
  } catch (const std::exception&) {
    // One clip that fails to draw must not stop the slide: its siblings and children still draw.
  }
  ResetModifiedFlags(false);
  DrawChildren(drawer);
}

TFloatPoint TZylVideo::GetCenterPos(float sx, float sy) {
  const bool border = BorderParams.EnableBorder;
  const float bx = border ? BorderOffset.X / sx : 0, by = border ? BorderOffset.Y / sy : 0;
  TFloatPoint c{OriginShift.X / sx + bx, OriginShift.Y / sy + by};
  if (AutoRotate && GetRotation() % 180 == 90 && ParticleSize.CX > 0 && ParticleSize.CY > 0) {
    // The frame's top edge runs down the object's right side: turn the corner about the centre of
    // the particle. Its border lies inside the right edge, hence -bx.
    const float a = ParticleSize.CX / ParticleSize.CY;
    const float dx = OriginShift.X / sx - bx + ParticleSize.CX / 2;
    const float dy = OriginShift.Y / sy + by + ParticleSize.CY / 2;
    c = TFloatPoint{dy * a - ParticleSize.CX / 2, -dx / a - ParticleSize.CY / 2};
  }
  return TFloatPoint{CropRect.Left - c.X, CropRect.Top - c.Y};
}

void TZylVideo::DrawErrorImage(T3DDrawer* drawer) {
  const TSize image = ErrorImage->Params.Size;
  if (image.cx <= 0 || image.cy <= 0) return;
  float scale = std::min(Size.CX / float(image.cx), Size.CY / float(image.cy));
  if (!std::isfinite(scale) || !(scale > 0)) scale = 1;
  // The corner of the picture, in the object's units from its own corner.
  const TFloatPoint corner{(Size.CX - image.cx * scale) / 2, (Size.CY - image.cy * scale) / 2};
  drawer->DrawImage(ErrorImage.Get(), DEFBITMAPEXTPARAMS, Basis.Origin,
                    TFloatPoint{-(OriginShift.X + corner.X) / scale, -(OriginShift.Y + corner.Y) / scale},
                    _3DVectorScale(Basis.AxisX, scale), _3DVectorScale(Basis.AxisY, scale));
}

void TZylVideo::InternalDraw(T3DDrawer* drawer) {
  const bool hidden = !(Visible && IsVisibleSide() && !Hidden && GetOpacity() != 0);
  LastFrameNumber = 0;
  if (!IsPlayable()) {
    // The object took the picture's size when the clip could not be opened.
    if (!hidden && ErrorImage)
      drawer->DrawImage(ErrorImage.Get(), DEFBITMAPEXTPARAMS, Basis.Origin,
                        TFloatPoint{-OriginShift.X, -OriginShift.Y}, Basis.AxisX, Basis.AxisY);
    return;
  }
  if (ClipFailed()) {
    // The file was cut short or failed under the decoder: the rest of the clip will never come, and
    // the last frame decoded is no picture of it.
    if (!ErrorImage) {
      const std::u16string fileName(Wrapper->VideoID.rbegin(), Wrapper->VideoID.rend());
      ErrorImage = CreateErrorBitmap(fileName, true, true);
    }
    if (!hidden && ErrorImage) {
      DrawErrorImage(drawer);
      FailureDrawn = true;
    }
    return;
  }
  AskReduction();
  TVideoFrameExtractor* x = Wrapper->Extractor;
  const TVideoParams params = *Wrapper->GetVideoParams();
  double t = LocalTime2ExtractorTime(Props ? Props->LastTime : 0.0);
  TZylSlideHost* host = GetHost();
  if (host && host->VideoFlag) {
    if (params.FrameRate > 0) t += 500 / params.FrameRate;
    x->SetPlayTime(t);
    x->WaitPlayReady();
  } else if (drawer->RenderMode == rm_Bitmap) {
    Wrapper->Preload(t, true);
  }
  TVideoFrame* f0 = x->GetFrame(0);
  if (!f0) return;
  auto* frame = dynamic_cast<TVideoFrame3D*>(f0);
  if (!frame) {
    ORV_ASSERT_FAIL("TZylVideo.InternalDraw: the frame is no 3D frame");
    return;
  }
  const float p = x->InterpProp;
  TVideoFrame3D* next = nullptr;
  if (x->Interp && p > 0) next = dynamic_cast<TVideoFrame3D*>(x->GetFrame(1));
  if (hidden) return;

  NeedShadow();
  if (ShadowEnable && Shadow) {
    const TFloatRect& crop = Shadow->Params.CropRect;
    Shadow->DistanceScale = float(std::sqrt(std::fabs(double(crop.GetW()) * crop.GetH())));
    T3DPoint c[4];
    GetAroundBox3D(c, 4, 0);
    Shadow->DrawShadow(drawer, ShadowProfileColor, c[0], TFloatPoint{0, 0}, Get3DVector(c[0], c[1]),
                       Get3DVector(c[0], c[3]), ShadowDistance, float(ShadowAngle),
                       GetOpacity() * ShadowOpacity / 100);
  }

  qxVideoFrameUtils::TVideoExtParams e;
  e.Opacity = IsOpacityInheritable() ? 100.0f : GetOpacity();
  e.Antialias = AntialiasedBorder;
  e.TexRect = CropRect;
  uint8_t deinterlace = DeinterlaceType;
  if (deinterlace == 0) deinterlace = !params.Interlaced ? 1 : (params.TopFieldFirst ? 2 : 3);
  switch (deinterlace) {
    case 2:
      e.Stage = p < 0.5f ? ds_FirstInterlaceFrame : ds_SecondInterlaceFrame;
      break;
    case 3:
      e.Stage = p < 0.5f ? ds_SecondInterlaceFrame : ds_FirstInterlaceFrame;
      break;
    default:
      e.Stage = ds_Progressive;
      break;
  }
  e.ColorSpace = params.ColorSpace;
  e.Chromakey.Enabled = ChromaEnable;
  e.Chromakey.Key = ChromaKey;
  e.Chromakey.Tolerance = ChromaDelta;
  e.ColorGrade = IsColorisationInheritable() ? DEFCOLORGRADEPARAMS : GetColorGrade(drawer);
  e.InterpProp = p;

  float sx = ParticleSize.CX != 0 ? Size.CX / ParticleSize.CX : 1;
  float sy = ParticleSize.CY != 0 ? Size.CY / ParticleSize.CY : 1;
  if (!std::isfinite(sx) || sx == 0) sx = 1;
  if (!std::isfinite(sy) || sy == 0) sy = 1;
  T3DVector ax = _3DVectorScale(Basis.AxisX, sx);
  T3DVector ay = _3DVectorScale(Basis.AxisY, sy);
  const int32_t r = GetRotation();
  if (AutoRotate && r % 180 == 90 && ParticleSize.CX > 0 && ParticleSize.CY > 0) {
    const T3DVector turnedX = _3DVectorScale(ay, ParticleSize.CY / ParticleSize.CX);
    const T3DVector turnedY = _3DVectorScale(ax, -(ParticleSize.CX / ParticleSize.CY));
    ax = turnedX;
    ay = turnedY;
  }
  if (r / 180 == 1) {
    ax = _3DVectorScale(ax, -1);
    ay = _3DVectorScale(ay, -1);
  }
  if (BorderParams.EnableBorder)
    drawer->DrawBorderBoxes(Basis.Origin, Basis.AxisX, Basis.AxisY, BorderProfileColor, AntialiasedBorder,
                            TFloatPoint{-OriginShift.X, -OriginShift.Y},
                            TFloatSize{BorderOffset.X, BorderOffset.Y}, Size, e.Opacity);
  const TFloatPoint center = GetCenterPos(sx, sy);
  drawer->UpdateBlurAroundBox(Basis, center, CropRect, ax, ay);
  frame->DrawEx(next, Basis.Origin, center, ax, ay, e);
  LastFrameNumber = x->ChangeCount;
}

// ---------------------------------------------------------------------------------------------
// TZylAudio

void TZylAudio::Dispose() {
  Preview = nullptr;
  TZylObject::Dispose();
}

void TZylAudio::ReadParams(TZylObjectProps* props, bool reload) {
  if (props) {
    ClipGUID = GetValue(props->FindIdent(u"ClipGUID"));
    TZylSlideHost* host = GetHost();
    TIniList* tracks = host && host->OnGetProjSection ? host->OnGetProjSection(u"Tracks") : nullptr;
    TIniList* clip = ClipGUID.empty() ? nullptr : FindVideoClipByGUID(tracks, ClipGUID);
    FileName = GetValue(FindIdent(clip ? clip : props->Src, u"FileName"));
    // The preview picture of the sound file: the note with the file's type.
    Preview = GetAudioPreviewImage(FileName);
    if (Preview) SetSize(TFloatSize{float(Preview->Params.Size.cx), float(Preview->Params.Size.cy)});
  }
  TZylObject::ReadParams(props, reload);
}

bool TZylAudio::GetOwnDrawnCorners(TDrawnCorners& corners) {
  if (!IsInEditor()) return true;
  T3DPoint c[4];
  GetAroundBox3D(c, 4, 0);
  corners.Add(c);
  return true;
}

void TZylAudio::InternalDraw(T3DDrawer* drawer) {
  // Only the editor shows the sound as a picture; the player draws nothing for it.
  if (!IsInEditor() || !Preview || !Visible || !IsVisibleSide() || Hidden || GetOpacity() == 0) return;
  drawer->DrawImage(Preview.Get(), DEFBITMAPEXTPARAMS, Basis.Origin,
                    TFloatPoint{-OriginShift.X, -OriginShift.Y}, Basis.AxisX, Basis.AxisY);
}

}  // namespace orv
