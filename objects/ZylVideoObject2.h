#pragma once
// Video and audio objects. A video object shows a clip on the slide in step with the show clock: it
// never decodes itself but asks a frame extractor for the frame of a clip time, and the extractor
// decodes on its own thread. The video objects that play one clip in one cycle of one slide share
// one extractor through a counted holder that the slide host lists, so a clip shown twice is
// decoded once. An audio object stands for a sound file and shows nothing in the player; the sound
// of both kinds is played by the music layer from the show's description. The unit chains both
// kinds into the object factory and teaches the main-picture finders that a video object can be a
// slide's main picture.
//
// Threads: objects are read on the slide loader thread and set to times and drawn on the main
// thread; decoding runs on the extractor's thread.

#include <atomic>
#include <cstdint>
#include <string>

#include "media/qxVideoFrameExtractor.h"
#include "media/qxVideoSource.h"
#include "objects/qxZylImage.h"
#include "objects/qxZylObjFactory.h"
#include "objects/qxZylObjects.h"
#include "objects/qxZylSlideHost.h"

namespace orv {

enum : uint8_t { vek_Open = 0, vek_NotFound = 2 };

// The shared decoder of one clip in one slide cycle. Its identity (Name) is the cycle in decimal,
// ":" and the clip ident; video objects hold it, the host lists it until its teardown.
// How far a clip of Clip's size can be reduced (as a power of two) and still cover Slide.
int32_t SlideReduction(TSize clip, TFloatSize slide);

class TExtractorWrapper : public TAbstractExtractorWrapper {
 public:
  // Stores the host (not owned), the identity and the ident without its cycle number.
  TExtractorWrapper(TZylSlideHost* host, const std::u16string& ident);
  // Frees the source, closes the extractor and takes itself off the host's list.
  void Dispose() override;

  // The engine's frame factory through the host; nil without a host.
  TVideoFrameFactory* GetFactory();
  // Opens the clip of SrcIni, or opens it again when its identity or its kind changed.
  void GetVideoSource();
  // Play: the extractor's play time (false); otherwise a seek (true). False without an extractor.
  bool SetPos(double t, bool play);
  // A seek to T (with Wait until its frame is ready); done once unless Wait is set.
  void Preload(double t, bool wait);
  // The extractor is there, knows its clip and has the frame of the current time; or the clip
  // could not be opened, so there is nothing to wait for.
  bool IsPreloaded(double t);
  // The clip's parameters; nil without an extractor or before the clip told its size.
  const TVideoParams* GetVideoParams() const;
  // An object sharing the clip shows its frames at 1 / 2^Level of their size or smaller: the frames
  // are kept at the smallest level any of them asked for, for this clip and for the clips the
  // wrapper opens later (none asked: whole frames). Any thread.
  void WantReduction(int32_t level);

  std::u16string Ident;
  TIniList* SrcIni = nullptr;  // the description of the last object that read it; not owned
  TRef<TFrameSource> VideoSource;
  TVideoFrameExtractor* Extractor = nullptr;  // belongs to the factory until Close
  std::u16string VideoID;
  bool Preloaded = false;
  uint8_t ErrorKind = vek_Open;
  std::atomic<int32_t> Reduction{-1};  // -1 until an object asks
  TFloatSize SlideSize{0, 0};          // of the slide of the object that last opened the clip
};

class TZylVideo : public TZylObject {
 public:
  using TZylObject::TZylObject;
  void Dispose() override;

  void DrawTo(T3DDrawer* drawer) override;
  // A clip that could not be opened shows its error picture: its texture is made with the slide's
  // other pictures.
  void Preload(T3DDrawer* drawer) override;
  void PreloadEx(T3DDrawer* drawer, double time1, double time2) override;
  void InternalDraw(T3DDrawer* drawer) override;
  TSysBitmap* GetEmbeddedProfile() override;
  // The grade of the object's key frames; without one, the table of the clip's own colour space
  // (GetEmbeddedProfile), so that a clip is converted into the show's profile whether or not its
  // description grades it.
  TColorGradeParams GetColorGrade(T3DDrawer* drawer) override;
  void ReadParams(TZylObjectProps* props, bool reload) override;
  void InternalSetTime(double t, bool play, bool recursive) override;
  void InitParams() override;
  TSize GetOrigSize() override;
  bool IsPreloaded(double t) override;
  void VisSizeChanged() override;

  // Takes the shared decoder of the object's clip in the slide's cycle, or makes and lists one.
  void GetNewWrapper();
  void ReleaseWrapper();
  // True without a wrapper or when the wrapper serves another clip.
  bool WrapperIDChanged();
  // True when ClipGUID names a clip of the project's "Tracks"; otherwise ClipGUID is cleared.
  bool CheckVideoTrack();
  // Opens the clip; a clip that cannot be opened gives the error picture and its size.
  void LoadSource();
  // The clip's identity text, or "Error: No SrcIni".
  std::u16string GetFileName();
  // The clip's values when ClipGUID names one, else the object's own.
  double GetDuration();
  double GetStartVideoTime();
  double GetStartZylTime();
  // 1 when the frame source makes the speed changes itself; a factor that is not a positive finite
  // number counts as 1.
  double GetFpsMult();
  // Where the clip's track starts on the show time line ("opt_synchpos" of its first slide).
  double GetTrackStartTime();
  // The clip time (ms) to show at T ms on the slide's own time line.
  double LocalTime2ExtractorTime(double t);
  // Size, crop and aspect from the clip's parameters and the object's border settings.
  void UpdateSizeCropAspect();
  // Where the frame's pixel (0, 0) lies relative to the basis origin, in frame pixels.
  TFloatPoint GetCenterPos(float sx, float sy);
  // Makes the shadow, or asks the text and shadow worker for a new one while the old one stays.
  void NeedShadow();
  void ReceiveShadow(const std::u16string& key, TRef<TImage> image, TRef<TShadow> shadow);
  // The total rotation the frames are turned by (0 without "AutoRotate" or parameters), 0..359.
  int32_t GetRotation();
  // The clip can be drawn: a wrapper with an extractor that knows its clip, and a length above 0.
  bool IsPlayable();
  // The clip's file failed under its decoder while it played (cut short, a failed read).
  bool ClipFailed();
  // The error picture of a clip that failed while it played, as large as fits the clip's place and
  // centred in it.
  void DrawErrorImage(T3DDrawer* drawer);
  // How far the clip's frames can be reduced (as a power of two) and still give every pixel the
  // object shows on the screen: the part of the frame it shows, halved while it stays at least as
  // large as the object at its largest on the screen. 0 before that size is known, for frames drawn
  // by fields and for frames with alpha.
  int32_t WantedReduction();
  // Tells the wrapper the reduction the object can take.
  void AskReduction();

  std::u16string ClipGUID;
  TRef<TExtractorWrapper> Wrapper;
  TRef<TShadow> Shadow;
  TRef<TImage> ErrorImage;    // the clip could not be opened, or failed while it played
  bool FailureDrawn = false;  // the error picture of a clip that failed while it played was drawn
  double AspectCoeff = 1.0;
  int32_t ImageIndex = NOIMAGEINDEX;
  double Duration = 0;
  double StartZylTime = 0;
  double StartVideoTime = 0;
  double FpsMultiplier = 1;
  bool Reverse = false;
  bool AntialiasedBorder = true;
  uint8_t DeinterlaceType = 0;  // 0 "Auto", 1 "Wave", 2 "BobEven", 3 "BobOdd"
  bool ChromaEnable = false;
  T3DPoint ChromaKey{0, 0, 0};
  float ChromaDelta = 0;
  bool AutoRotate = false;
  int32_t VideoRotateAngle = 0;
  int32_t LastFrameNumber = 0;

 protected:
  // A new frame of the clip, or the error picture still to draw, changes it too.
  bool OwnModified() override;

 private:
  // The clip of ClipGUID in the project's "Tracks"; nil when unset or missing.
  TIniList* FindClip();
  TIniList* ProjSection(const std::u16string& name);
  TRef<TSysBitmap> FProfile;  // the colour volume GetEmbeddedProfile answers
  // The table of the clip's colour space when the key frames give no grade (its Profile is the
  // volume it was made from).
  TRef<TCustomColorGradeTexture> FSpaceTable;
};

class TZylAudio : public TZylObject {
 public:
  using TZylObject::TZylObject;
  void Dispose() override;

  void InternalDraw(T3DDrawer* drawer) override;
  // Nothing in the player; the editor's picture of the sound covers the object's rectangle.
  bool GetOwnDrawnCorners(TDrawnCorners& corners) override;
  void ReadParams(TZylObjectProps* props, bool reload) override;

  std::u16string ClipGUID;
  std::u16string FileName;
  TRef<TImage> Preview;
};

// Videos and audio objects; every other type goes to the hook this one replaced.
TRef<TZylObject> VideoObjFunc(TZylObjectType objType, TZylObject* owner, TZylObjectProps* props);
// A video object proper with a main-picture index answers itself; anything else goes to the kept
// finders.
TZylObject* VideoFindMainObject(TZylObject* root, std::u16string& name, TSize& size);
TZylObject* VideoFindMainObjectWithIndex(TZylObject* root, int32_t index, std::u16string& name, TSize& size);

}  // namespace orv
