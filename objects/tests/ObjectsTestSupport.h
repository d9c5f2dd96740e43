#pragma once
// What the slide object tests share: a show host over the disk, slides loaded from project text,
// and a probe kind that counts its drawings (made for the type codes the tests pick through a hook
// chained into the object factory).

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "objects/qxZylObjFactory.h"
#include "objects/qxZylSlide.h"
#include "objects/qxZylSlideHost.h"
#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/GoldenPicture.h"
#include "text/ft/ftFontLibrary.h"

namespace orv::test {

// A host over the disk whose visible slide size the test sets.
struct TTestHost {
  TTestHost() {
    // Placeholders and error pictures are drawn in the text tests' own font set.
    static const bool fonts = FtUseFontConfigFile(ORV_TEST_FONTS_CONF);
    (void)fonts;
    Accessor = New<TFileAccessor>(Source.Get());
    TZylSlideHostCallbacks cb;
    cb.OnSlideSize = TSlideSizeCallBack::Of<&TTestHost::SlideSize>(this);
    cb.OnGetProjSection = TGetProjSectionCallback::Of<&TTestHost::Section>(this);
    if (WithEffRes) cb.OnGetEffRes = TGetEffResCallBack::Of<&TTestHost::EffRes>(this);
    Host = New<TZylSlideHost>(Accessor.Get(), false, u"", cb);
    Host->VirtualSize = TSize{1920, 1080};
  }
  TSize SlideSize() { return Visible; }
  TIniList* Section(const std::u16string&) { return nullptr; }
  TRef<TImage> EffRes(int32_t index) {
    LastEffRes = index;
    return EffResImage;
  }

  bool WithEffRes = false;
  TSize Visible{1920, 1080};
  int32_t LastEffRes = -1;
  TRef<TImage> EffResImage;
  TRef<TFileSource> Source = New<TRealFileSource>();
  TRef<TFileAccessor> Accessor;
  TRef<TZylSlideHost> Host;
};

// A slide of Size loaded from the section Name of Text (its [Main] and [Times] sections too).
inline TRef<TZylSlide> LoadSlideText(TZylSlideHost* host, const std::string& text,
                                     TFloatSize size = {1920, 1080}, int32_t index = 0, double in = 0,
                                     double out = 0, std::u16string_view name = u"Slide1",
                                     TRef<TIniFile>* keep = nullptr) {
  TRef<TIniFile> ini = LoadIniText(text);
  TRef<TZylSlide> slide = New<TZylSlide>(host, 0, nullptr);
  slide->SetSize(size);
  slide->LoadNew(ini->FindSection(u"Main"), ini->FindSection(name), ini->FindSection(u"Times"), true, index,
                 in, out, false);
  if (keep) *keep = ini;
  return slide;
}

// A slide section with one root and the given objects (and an end time of 10 s).
inline std::string SlideText(const std::string& objects, const std::string& slideKeys = "",
                             const std::string& mainKeys = "") {
  return "[Main]\n" + mainKeys + "[Times]\nopt_slidescount=1\nopt_synchpos1=10000\n[Slide1]\n" + slideKeys +
         "object Container:Root\n" + objects + "end\n";
}

inline std::string KeyPoint(int time, const std::string& keys) {
  return "object K" + std::to_string(time) + ":KeyPoint\nTime=" + std::to_string(time) + "\n" + keys +
         "end\n";
}

// Straight colours by red, green and blue, as the tests state them.
constexpr TFColorA Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return TFColorA{b, g, r, 255};
}

// The expected picture of a flat box: Inside within [Left, Right) x [Top, Bottom), Outside elsewhere.
inline TPixelFormula BoxPicture(TRect box, TFColorA inside, TFColorA outside) {
  return [=](int32_t x, int32_t y) {
    return x >= box.Left && x < box.Right && y >= box.Top && y < box.Bottom ? inside : outside;
  };
}

// Frames read back from the device compare by colour; their alpha is the device's.
inline constexpr TPictureCompare kFrameColours{0, 0, true};

// A kind that counts its drawings and may raise while drawing.
class TProbeObject : public TZylObject {
 public:
  using TZylObject::TZylObject;
  void InternalDraw(T3DDrawer*) override {
    ++Draws;
    if (Raise) throw std::runtime_error("probe");
  }
  int Draws = 0;
  bool Raise = false;
};

// Type 1000 + n makes a probe; the hook is chained in front of the factory while it lives.
struct TProbeHook {
  TProbeHook() {
    Previous = OBJFUNC;
    OBJFUNC = &Make;
  }
  ~TProbeHook() { OBJFUNC = Previous; }
  static TRef<TZylObject> Make(TZylObjectType t, TZylObject* owner, TZylObjectProps* props) {
    ++Asked;
    if (t == pot_Text) return New<TProbeObject>(owner, props);
    return Previous ? Previous(t, owner, props) : nullptr;
  }
  static inline TCreateObjFunc Previous = nullptr;
  static inline int Asked = 0;
};

}  // namespace orv::test
