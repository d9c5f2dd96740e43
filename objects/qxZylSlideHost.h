#pragma once
// The per-show context of slides and objects: the show's file accessor, the generators and producers
// that make button, text, mask and shadow pictures, the shared video decoders, the callbacks through
// which objects ask the slide producer for the visible slide size, project sections, effect
// resources and the video frame factory, and a few show-wide values. Its resolver of generated
// picture names is registered with the accessor's file source, so an object asks the accessor for
// "Button: ", "Shadow: ", "Text: ", "Mask: " ... names as if they were files.
//
// Threads: the loader thread builds slides through the host while the main thread reloads pictures
// and builds dialog slides and slide-made transitions through the same host. The host's recursive
// lock guards the resolver, the button producers, the text producer and the video-host list.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"
#include "generators/ButtonGenerator2.h"
#include "generators/MaskGenerator.h"
#include "generators/qxBtnWizzard.h"
#include "generators/qxZylTextThread.h"
#include "imaging/qxColorProfile.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "storage/qxIni.h"
#include "text/qxTextProducer2.h"

namespace orv {

class TZylObject;
// The video frame factory of the media folder; the host only hands it through.
class TVideoFrameFactory;

// The visible slide size.
using TSlideSizeCallBack = TMethod<TSize()>;
// The effect resource image of an index; the caller owns the result.
using TGetEffResCallBack = TMethod<TRef<TImage>(int32_t index)>;
using TIsSelectedCallBack = TMethod<bool(TZylObject* obj)>;
// A project section by name.
using TGetProjSectionCallback = TMethod<TIniList*(const std::u16string& name)>;
using TGetFactoryCallBack = TMethod<TVideoFrameFactory*()>;

struct TZylSlideHostCallbacks {
  TSlideSizeCallBack OnSlideSize;
  TGetFactoryCallBack OnGetFactory;
  TGetProjSectionCallback OnGetProjSection;
  TGetEffResCallBack OnGetEffRes;
};

class TZylSlideHost;

// The holder of one decoder shared by the video objects that play one clip in one slide cycle. The
// video objects hold it; the host lists it (without a reference) until its teardown takes it off.
class TAbstractExtractorWrapper : public TRefObject {
 public:
  void Dispose() override;

  std::u16string Name;            // the clip identity it is registered under
  TZylSlideHost* Host = nullptr;  // the host listing it; not owned
};

// The longest "ExeGUID" text accepted.
inline constexpr int32_t MaxExeGUIDChars = 1024;
// The sides a "TextWithSize:" placeholder may have.
inline constexpr int32_t MaxPlaceholderSide = 16384;

// While it lives, conversions on the calling thread through Host target Profile instead of the
// host's ColorProfile, which stays untouched for the other threads (slides of the same show are
// built on the loader thread while the main thread draws). Scopes nest.
class TTargetProfileScope {
 public:
  TTargetProfileScope(TZylSlideHost* host, TColorProfile* profile);
  ~TTargetProfileScope();
  TTargetProfileScope(const TTargetProfileScope&) = delete;
  TTargetProfileScope& operator=(const TTargetProfileScope&) = delete;

 private:
  TZylSlideHost* FSavedHost;
  TColorProfile* FSavedProfile;
};

class TZylSlideHost : public TRefObject {
 public:
  // Callbacks.OnSlideSize and OnGetProjSection must be given.
  TZylSlideHost(TFileAccessor* accessor, bool ownsAccessor, const std::u16string& buttonsPath,
                const TZylSlideHostCallbacks& callbacks);
  void Dispose() override;

  TSize GetSlideVisibleSize();
  TVideoFrameFactory* GetFactory();
  TButtonProducer* GetBtnProd(const std::u16string& skinName);
  TRef<TImage> FGetBtnBmp(const std::u16string& name);
  void OnProgress(TRefObject* sender, bool& abort);
  // The entry registered as Name (exact comparison) with one reference for the caller; nil when none.
  TRef<TAbstractExtractorWrapper> FindVideoHost(const std::u16string& name);
  // Lists W (no reference); its teardown takes it off.
  void AddVideoHost(TAbstractExtractorWrapper* w);
  void RemVideoHost(TAbstractExtractorWrapper* w);
  // The resolver of generated picture names; nil for a name it does not know.
  TRef<TImage> OnLoadImageCallback(TFileSource* sender, const std::u16string& name);
  // The text producer of "TextWithSize:" placeholders, under the generators' lock.
  TRef<TImage> RenderText(TRef<TVectorText> text, const TFColorA& c1, const TFColorA& c2,
                          const std::u16string& name, double scale);
  // C converted into the target profile; C itself when colour management is off or there is none.
  TFColor ProfileColor(const TFColor& c);
  // The profile colours and pictures are converted into on the calling thread: the one a
  // TTargetProfileScope of this host set, else ColorProfile.
  TColorProfile* TargetProfile();

  TRef<TButtonProducerHost> ButtonProducerHost;
  TRef<TButtonGenerator> ButtonGenerator;
  TRef<TMaskGenerator> MaskGenerator;
  std::vector<TAbstractExtractorWrapper*> VideoHosts;  // no references
  TSlideSizeCallBack OnSlideSize;
  TGetEffResCallBack OnGetEffRes;
  TIsSelectedCallBack OnIsSelected;
  TGetProjSectionCallback OnGetProjSection;
  TGetFactoryCallBack OnGetFactory;
  TRef<TCallbackHandle> LoadCallbackHandle;
  double ImageScaleCoeff;
  TRef<TFileAccessor> Accessor;
  std::u16string ButtonsPath;
  TRef<TTextProducer> TextProducer;
  TRef<TAsynTextProducer> AsyncTextProducer;
  int32_t SlidesCount = 0;
  TSize VirtualSize{0, 0};
  bool VideoSwitch1 = false;
  bool VideoSwitch2 = false;
  bool VideoFlag = false;
  TRef<TColorProfile> ColorProfile;
  // Guards the list of video decoders and whatever a caller changes of the host for a while (an
  // effect slide's design size). Pictures may be loaded under it, so it is never taken under a
  // picture's lock of the file accessor (the name resolver does not take it).
  std::recursive_mutex Lock;

 private:
  // Guards the shared text producer, the button and mask generators and the skin producers' list.
  // Nothing under it enters the file accessor, so the name resolver may take it.
  std::recursive_mutex FGeneratorLock;

  TRef<TImage> Resolve(const std::u16string& name);
  TRef<TImage> MaskImage(const std::u16string& name);
  TRef<TImage> EffectResourceImage(const std::u16string& name);
  TRef<TImage> TextWithSizeImage(const std::u16string& name);
  TRef<TImage> ShadowImage(const std::u16string& name);
  void ReadExeGUID();
};

}  // namespace orv
