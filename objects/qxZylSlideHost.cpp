/*
 * Serves pictures that exist as names rather than files, and keeps what the slides of a show
 * share. The constructor registers a callback with the accessor's source; a request for a
 * generated name then reaches Resolve, which picks a generator by the name's prefix and may ask
 * the accessor for a further picture as raw material. FGeneratorLock covers the shared generators,
 * whose set-then-render calls must not interleave between threads, while Lock covers the list of
 * video decoders. Colour conversion uses the host's profile unless the calling thread has a
 * TTargetProfileScope open for this host.
 */
#include "objects/qxZylSlideHost.h"

#include <algorithm>
#include <cmath>

#include "foundation/qxFileUtils.h"
#include "foundation/qxStrings.h"
#include "foundation/wpExceptions.h"
#include "generators/ShadowGenerator2.h"
#include "generators/qxGeneratorTypes.h"
#include "imaging/SysBilinearUtils.h"
#include "imaging/SysBitmap.h"
#include "imaging/SysBitmapUtils.h"
#include "imaging/qxPixelFormat.h"
#include "imaging/wpLoadCallBack.h"
#include "objects/qxZylObjects.h"
#include "show/loading/ZylConversionUtils2.h"
#include "text/qxGlyphCache.h"
#include "text/qxTextImage.h"
#include "text/qxTextVectorizer.h"

namespace orv {

namespace {

bool StartsWith(const std::u16string& s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && std::u16string_view(s).substr(0, prefix.size()) == prefix;
}

}  // namespace

TZylSlideHost::TZylSlideHost(TFileAccessor* accessor, bool ownsAccessor, const std::u16string& buttonsPath,
                             const TZylSlideHostCallbacks& callbacks) {
  // Both callbacks are required, so a missing one stops construction before anything is
  // registered. The other two may be empty: GetFactory then returns nil and "EffectResource:"
  // names resolve to nil.
  ORV_ASSERT(bool(callbacks.OnSlideSize), "TZylSlideHost: no slide size callback");
  ORV_ASSERT(bool(callbacks.OnGetProjSection), "TZylSlideHost: no project section callback");
  // The flag passed by the caller decides whether this reference owns the accessor. A nil accessor
  // is accepted, and the methods below that load through it test for it.
  Accessor = TRef<TFileAccessor>::Hold(accessor, ownsAccessor);
  if (accessor && accessor->Source())
    LoadCallbackHandle = accessor->Source()->RegisterLoadCallback(
        TLoadCallback::Of<&TZylSlideHost::OnLoadImageCallback>(this));
  ButtonsPath = buttonsPath;
  OnSlideSize = callbacks.OnSlideSize;
  OnGetFactory = callbacks.OnGetFactory;
  OnGetProjSection = callbacks.OnGetProjSection;
  OnGetEffRes = callbacks.OnGetEffRes;
  // One callback serves the button, text and mask producers, so a long rendering in one of them
  // can be stopped through OnProgress.
  const TProgressCallBack progress = TProgressCallBack::Of<&TZylSlideHost::OnProgress>(this);
  ButtonProducerHost =
      New<TButtonProducerHost>(TBtnLoadImageEvent::Of<&TZylSlideHost::FGetBtnBmp>(this), progress);
  ButtonGenerator = New<TButtonGenerator>();
  TextProducer = New<TTextProducer>();
  TextProducer->OnCheckAbort = progress;
  MaskGenerator = New<TMaskGenerator>();
  MaskGenerator->OnProgress = progress;
  ImageScaleCoeff = DEFLOADIMAGESCALECOEFF;
  ReadExeGUID();
}

// The registration with the file source points at this object, so it is dropped before the
// accessor is released. A text worker is closed before its reference goes.
void TZylSlideHost::Dispose() {
  ButtonGenerator = nullptr;
  ButtonProducerHost = nullptr;
  TextProducer = nullptr;
  LoadCallbackHandle = nullptr;
  MaskGenerator = nullptr;
  if (AsyncTextProducer) {
    AsyncTextProducer->Close();
    AsyncTextProducer = nullptr;
  }
  Accessor = nullptr;
  // Decoders still listed belong to the video objects that hold them; they only lose the host.
  {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (TAbstractExtractorWrapper* w : VideoHosts) w->Host = nullptr;
    VideoHosts.clear();
  }
  ColorProfile = nullptr;
  TRefObject::Dispose();
}

// Reads a length and that many UTF-16 units from "ExeGUID" and hands them to the glyph storage. A
// missing stream, an unacceptable length, a short read or an exception leaves the text empty, and
// SetGUID is then called with the empty text.
void TZylSlideHost::ReadExeGUID() {
  std::u16string guid;
  try {
    TRef<TStream> s = Accessor ? Accessor->GetStream(u"ExeGUID") : nullptr;
    if (s) {
      // Measured before the length is read, which is why the check below takes 4 bytes off. Ten
      // characters need 4 + 20 bytes, so they are accepted only when at least 24 are left.
      const int64_t left = s->GetSize() - s->GetPosition();
      const int32_t n = s->ReadInteger();
      // The length comes from show data: it must fit the bytes the file still holds.
      if (n >= 0 && n <= MaxExeGUIDChars && int64_t(n) * 2 <= left - 4) {
        std::u16string text(size_t(n), u'\0');
        if (n == 0 || s->ReadWideChars(text, 1, n) == n) guid = text;
      }
    }
  } catch (const std::exception&) {
    // An exception here means no usable text, not a failed host: construction goes on.
    guid.clear();
  }
  // The glyph storage is global and shared beyond this host, so it has a lock of its own, and it
  // may not exist.
  TSysLockGuard guard(GLYPHSTORAGELOCK);
  if (GLYPHSTORAGE) GLYPHSTORAGE->SetGUID(guid);
}

TSize TZylSlideHost::GetSlideVisibleSize() {
  return OnSlideSize ? OnSlideSize() : TSize{0, 0};
}

TVideoFrameFactory* TZylSlideHost::GetFactory() {
  return OnGetFactory ? OnGetFactory() : nullptr;
}

// The lock covers just the lookup. The returned pointer carries no reference, so the skin's
// producer must stay in ButtonProducerHost while a caller uses it.
TButtonProducer* TZylSlideHost::GetBtnProd(const std::u16string& skinName) {
  std::lock_guard<std::recursive_mutex> guard(FGeneratorLock);
  return ButtonProducerHost ? ButtonProducerHost->GetProducer(skinName) : nullptr;
}

// Skin picture names may use either slash. They are turned to the one ButtonsPath uses before
// joining: with a path "skins/", the name "a\b.png" is asked for as "skins/a/b.png".
TRef<TImage> TZylSlideHost::FGetBtnBmp(const std::u16string& name) {
  std::u16string n = name;
  const char16_t delim = RecognizePathDelimiter(ButtonsPath);
  const char16_t other = delim == u'/' ? u'\\' : u'/';
  std::replace(n.begin(), n.end(), other, delim);
  return Accessor ? Accessor->GetImage(ButtonsPath + n) : nullptr;
}

// LOADCALLBACK answers whether to go on, while the producers ask whether to stop, hence the
// negation.
void TZylSlideHost::OnProgress(TRefObject* sender, bool& abort) {
  abort = !LOADCALLBACK(sender);
}

// The reference is taken while the lock is held, and the first entry of that name wins.
TRef<TAbstractExtractorWrapper> TZylSlideHost::FindVideoHost(const std::u16string& name) {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  for (TAbstractExtractorWrapper* w : VideoHosts)
    if (w && w->Name == name) return TRef<TAbstractExtractorWrapper>(w);
  return nullptr;
}

// Host is set under the same lock that guards the list, so a listed wrapper points back here and
// its Dispose can take it off.
void TZylSlideHost::AddVideoHost(TAbstractExtractorWrapper* w) {
  if (!w) return;
  std::lock_guard<std::recursive_mutex> guard(Lock);
  w->Host = this;
  VideoHosts.push_back(w);
}

// A wrapper that is not listed is left untouched, including its Host, so a second removal does
// nothing.
void TZylSlideHost::RemVideoHost(TAbstractExtractorWrapper* w) {
  std::lock_guard<std::recursive_mutex> guard(Lock);
  const auto it = std::find(VideoHosts.begin(), VideoHosts.end(), w);
  if (it == VideoHosts.end()) return;
  (*it)->Host = nullptr;
  VideoHosts.erase(it);
}

// Host is nil once the host has been torn down or the wrapper was removed, and the list is then
// not touched.
void TAbstractExtractorWrapper::Dispose() {
  if (Host) Host->RemVideoHost(this);
  TRefObject::Dispose();
}

namespace {

// The override of the calling thread: the host it applies to and its profile.
thread_local TZylSlideHost* OverrideHost = nullptr;
thread_local TColorProfile* OverrideProfile = nullptr;

}  // namespace

// The previous pair is kept in the scope object and put back by the destructor, so scopes must end
// in reverse order on the thread that opened them.
TTargetProfileScope::TTargetProfileScope(TZylSlideHost* host, TColorProfile* profile)
    : FSavedHost(OverrideHost), FSavedProfile(OverrideProfile) {
  OverrideHost = host;
  OverrideProfile = profile;
}

TTargetProfileScope::~TTargetProfileScope() {
  OverrideHost = FSavedHost;
  OverrideProfile = FSavedProfile;
}

// A scope of this host wins even when its profile is nil, which turns conversion off for the
// thread. An inner scope for another host hides the outer one, and this host answers with
// ColorProfile until the inner scope ends.
TColorProfile* TZylSlideHost::TargetProfile() {
  return OverrideHost == this ? OverrideProfile : ColorProfile.Get();
}

TFColor TZylSlideHost::ProfileColor(const TFColor& c) {
  TColorProfile* target = TargetProfile();
  if (DisableColorManagement.load() || !target) return c;
  return TColorProfile::SRGB2ProfileColor(target, c);
}

// The text producer is shared, so setting the text and rendering it happen under one lock.
// Otherwise another thread could replace the text between the two calls.
TRef<TImage> TZylSlideHost::RenderText(TRef<TVectorText> text, const TFColorA& c1, const TFColorA& c2,
                                       const std::u16string& name, double scale) {
  std::lock_guard<std::recursive_mutex> guard(FGeneratorLock);
  if (!TextProducer) return nullptr;
  TextProducer->SetText(std::move(text), true);
  return TextProducer->GetBitmap(c1, c2, false, false, name, scale, TFloatPoint{0, 0});
}

// ---------------------------------------------------------------------------------------------
// Generated picture names

// Runs under the accessor's lock of the picture asked for, so it takes no lock under which anyone
// enters the accessor: not the host's lock (held while effect slides load their pictures), only the
// generators' own. Making a generated picture may itself ask the accessor for another picture (a
// shadow's or a mask's source); that happens under no lock of the host.
TRef<TImage> TZylSlideHost::OnLoadImageCallback(TFileSource*, const std::u16string& name) {
  return Resolve(name);
}

// The prefixes are matched exactly, including the space after the colon where there is one. Each
// branch takes the generator lock for itself, because the shadow and mask branches go back into
// the accessor.
TRef<TImage> TZylSlideHost::Resolve(const std::u16string& name) {
  if (StartsWith(name, u"CustomBtn:")) {
    TButtonState state = bs_Normal;
    std::u16string data;
    StringToBtnPresParams(name, state, data);
    std::lock_guard<std::recursive_mutex> guard(FGeneratorLock);
    if (!ButtonGenerator) return nullptr;
    // The generator keeps the data between these two calls, so both stay under the lock.
    ButtonGenerator->SetData(data);
    return ButtonGenerator->GetButton(TBTNState(state));
  }
  if (StartsWith(name, u"Button: ")) {
    std::u16string skin;
    TButtonState state = bs_Normal;
    int32_t width = 0, hue = 0, saturation = 0, lightness = 0;
    StringToBtnParams(name, skin, state, width, hue, saturation, lightness);
    // GetBtnProd locks and unlocks by itself, so the button picture is made outside the generator
    // lock. A skin that did not load gives no picture.
    TButtonProducer* producer = GetBtnProd(skin);
    if (!producer || !producer->Loaded) return nullptr;
    return producer->GetBtnBitmap(state, StartsWith(skin, u"CustomBtn:"), width, hue, saturation, lightness);
  }
  if (StartsWith(name, u"Shadow: ")) return ShadowImage(name);
  if (StartsWith(name, u"Text: ")) {
    TRef<TVectorText> vt;
    TTextParams params;
    TTextTransformParams transform;
    // The size is worked out before any pixels exist. The store receives the vector text and the
    // parameters, and a size outside the limits ends the request here.
    const TSize size = GetSizeForTextBitmapStore(name, Accessor.Get(), vt, params, transform);
    if (!IsGeneratedSizeValid(size.cx, size.cy)) return nullptr;
    TRef<TTextBitmapStore> store =
        New<TTextBitmapStore>(name, size, PF_BGRA8, vt, nullptr, params, transform.PerGlyph);
    return New<TImage>(TRef<TBitmapStore>(std::move(store)));
  }
  if (StartsWith(name, u"Mask: ")) return MaskImage(name);
  if (StartsWith(name, u"PresetedMask:")) {
    std::lock_guard<std::recursive_mutex> guard(FGeneratorLock);
    return MaskGenerator ? MaskGenerator->CreateMask(StringToMaskParams(name)) : nullptr;
  }
  if (StartsWith(name, u"SlideEffectBuffer:")) {
    // The buffer takes the visible slide size at the moment of the request; nothing is drawn into
    // it here.
    const TSize s = GetSlideVisibleSize();
    if (!IsGeneratedSizeValid(s.cx, s.cy)) return nullptr;
    return AllocImageFromBitmap(AllocSysBitmap(s.cx, s.cy, PF_BGR8), u"zaglushka for slide-effect buffer");
  }
  if (StartsWith(name, u"EffectResource:")) return EffectResourceImage(name);
  if (StartsWith(name, u"TextWithSize:")) return TextWithSizeImage(name);
  return nullptr;
}

// Each call makes its own generator, so no lock is needed while a source picture is loaded from
// the accessor.
TRef<TImage> TZylSlideHost::ShadowImage(const std::u16string& name) {
  TShadowParams params = StringToShadowParams(name);
  TRef<TShadowGenerator> generator =
      New<TShadowGenerator>(TProgressCallBack::Of<&TZylSlideHost::OnProgress>(this));
  if (params.Multi && Accessor) {
    TRef<TImage> source = Accessor->GetImage(params.FileName);
    // Per-letter shadows need the rendered letter tiles, so the source must be a text store.
    // GetBitmap runs before Tiles is looked at; if no tiles result, one shadow of the whole
    // picture is made below.
    auto* text = source ? dynamic_cast<TTextBitmapStore*>(source->Store.Get()) : nullptr;
    if (text && text->GetBitmap(0, nullptr, nullptr) && !text->Tiles.empty()) {
      TRef<TList> glyphs = New<TList>();
      for (const TRef<TImage>& tile : text->Tiles) glyphs->Add(tile.Get());
      return generator->CreateShadowList(params, glyphs.Get());
    }
  }
  return generator->CreateShadow(params, Accessor.Get());
}

TRef<TImage> TZylSlideHost::MaskImage(const std::u16string& name) {
  if (!Accessor) return nullptr;
  // Six is the length of "Mask: "; the rest is the name of the source picture.
  TRef<TImage> source = Accessor->GetImage(name.substr(6));
  TBitmap* original = source ? source->GetOriginalBitmap() : nullptr;
  if (!original || original->Width < 1 || original->Height < 1) return nullptr;
  // The store converts its own level into 32 bits, whatever its decoder's format.
  TBitmap* converted = source->Store ? source->Store->GetBitmap(0, PF_BGRA8, nullptr) : nullptr;
  if (!converted) return nullptr;
  TRef<TSysBitmap> copy = AllocSysBitmap(original->Width, original->Height, PF_BGRA8);
  copy->Assign(converted);
  // A mask works through alpha. When the source format has none, or the converted pixels are fully
  // opaque, alpha is derived from the colours instead.
  const bool hasAlpha = original->PixelFormat && original->PixelFormat->HasAlpha;
  if (!hasAlpha || IsOpaqueBitmap(copy.Get())) RestoreAlphaChannelByRGB(copy.Get());
  source = nullptr;
  return AllocImageFromBitmap(std::move(copy), name);
}

// The index is the single digit after the prefix: "EffectResource:3" asks for resource 3, and a
// name without a digit there gives nil.
TRef<TImage> TZylSlideHost::EffectResourceImage(const std::u16string& name) {
  constexpr size_t prefix = 15;  // "EffectResource:"
  if (name.size() <= prefix || name[prefix] < u'0' || name[prefix] > u'9' || !OnGetEffRes) return nullptr;
  TRef<TImage> given = OnGetEffRes(int32_t(name[prefix] - u'0'));
  TBitmap* original = given ? given->GetOriginalBitmap() : nullptr;
  const TSize s = GetSlideVisibleSize();
  if (!original || !IsGeneratedSizeValid(s.cx, s.cy)) return nullptr;
  TBitmap* converted = given->Store ? given->Store->GetBitmap(0, PF_BGR8, nullptr) : nullptr;
  if (!converted) return nullptr;
  TRef<TSysBitmap> b = AllocSysBitmap(s.cx, s.cy, PF_BGR8);
  // Resized straight to the slide's visible size, without regard to the resource's proportions.
  BilinearResizeAuto(b.Get(), converted);
  given = nullptr;
  return AllocImageFromBitmap(std::move(b), u"effect resource");
}

TRef<TImage> TZylSlideHost::TextWithSizeImage(const std::u16string& name) {
  TSize size{0, 0};
  const std::u16string text = String2TextAndSize(name, size);
  // Sizes come from show data: outside the canvas limits there is no placeholder.
  if (!IsGeneratedSizeValid(size.cx, size.cy)) return nullptr;
  const double w = size.cx, h = size.cy;
  TRef<TImage> rendered;
  if (!text.empty()) {
    TRef<TStringList> lines = New<TStringList>();
    lines->Add(text);
    TRef<TVectorText> vt = AllocVectorText(DEFFONTPARAMS, lines.Get());
    if (vt) {
      const TFloatSize one = vt->GetBmpSize(1, 0);
      // The text is fitted into 90% of the width and 20% of the height, by whichever side is
      // tighter. On 800x600 that box is 720x120; a text of 400x40 has ratio 10 against 6, so width
      // decides and the scale is 720 / 400 = 1.8, giving a height of 72.
      if (one.CX > 0 && one.CY > 0) {
        const double scale =
            double(one.CX) / one.CY >= (w * 0.9) / (h * 0.2) ? w * 0.9 / one.CX : h * 0.2 / one.CY;
        rendered = RenderText(vt, TFColorA{170, 170, 170, 255}, TFColorA{100, 100, 100, 255},
                              u"Text Zaglushka", scale);
      }
    }
  }
  TRef<TSysBitmap> b = AllocSysBitmap(size.cx, size.cy, PF_BGR8);
  // The light fill stays visible as a frame around the darker one, 2% of the height wide: 12
  // pixels at height 600.
  b->FillRect(TRect{0, 0, size.cx, size.cy}, TFColorA{170, 170, 170, 255});
  const int32_t inset = RoundToInt32(h * 0.02);
  b->FillRect(TRect{inset, inset, size.cx - inset, size.cy - inset}, TFColorA{100, 100, 100, 255});
  if (TBitmap* t = rendered ? rendered->GetOriginalBitmap() : nullptr) {
    // Centred in whole pixels: a text 720 wide on 800 starts at 40. If there is no rendered text,
    // the framed box alone is returned.
    const TPoint at{(size.cx - t->Width) / 2, (size.cy - t->Height) / 2};
    b->AssignPixels(TRect{at.X, at.Y, at.X + t->Width, at.Y + t->Height}, t, TPoint{0, 0}, PremultiplyNone);
  }
  return AllocImageFromBitmap(std::move(b), u"Sized Text Zaglushka");
}

}  // namespace orv
