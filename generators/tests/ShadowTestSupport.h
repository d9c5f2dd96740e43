#pragma once
// What the shadow tests share: a show whose file accessor answers generated names as the slide host
// does ("Shadow: " names through the shadow generator, "Text: " names as text pictures), plus
// pictures the tests put in by name; and the long ident of a text.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/qxStrings.h"
#include "generators/ShadowGenerator2.h"
#include "imaging/qxPixelFormat.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "testsupport/GoldenPicture.h"
#include "text/qxTextIdentParser.h"
#include "text/qxTextImage.h"

namespace orv::test {

// The long ident of a text in the given font at the given scale.
inline std::u16string TextIdent(const std::u16string& font, const std::vector<std::u16string>& lines,
                                double scale, bool perGlyph = false) {
  TTextParams p = DEFTEXTPARAMS;
  p.FontName = font;
  p.Scale = scale;
  TRef<TStringList> l = New<TStringList>();
  for (const auto& s : lines) l->Add(s);
  TRef<TStringList> marked = MarkUpperCase(l.Get());
  return TxtParamsToString(marked.Get(), p, TTextTransformParams{perGlyph});
}

// A text picture of a long ident, rendered on first use like the slide host's.
inline TRef<TImage> MakeTextImage(const std::u16string& ident, TFileAccessor* accessor) {
  TRef<TVectorText> vt;
  TTextParams params;
  TTextTransformParams transform;
  const TSize size = GetSizeForTextBitmapStore(ident, accessor, vt, params, transform);
  if (size.cx < 1 || size.cy < 1) return nullptr;
  TRef<TTextBitmapStore> store =
      New<TTextBitmapStore>(ident, size, PF_BGRA8, vt, nullptr, params, transform.PerGlyph);
  return New<TImage>(TRef<TBitmapStore>(std::move(store)));
}

// The image callback of a show: named pictures of the test, text pictures, and shadows.
class TShadowShow {
 public:
  TShadowShow() { Handle = Source->RegisterLoadCallback(TLoadCallback::Of<&TShadowShow::Answer>(this)); }

  void Put(const std::u16string& name, TRef<TImage> image) {
    std::lock_guard<std::mutex> guard(Lock);
    Pictures[name] = std::move(image);
  }
  std::vector<std::u16string> Requests() {
    std::lock_guard<std::mutex> guard(Lock);
    return Asked;
  }
  // Names beginning with Prefix are held inside the callback until Release (a bounded wait each).
  void Hold(const std::u16string& prefix) {
    std::lock_guard<std::mutex> guard(Lock);
    HeldPrefix = prefix;
    Released = false;
  }
  void Release() {
    std::lock_guard<std::mutex> guard(Lock);
    Released = true;
    Changed.notify_all();
  }
  // Waits (at most Seconds) until a held request has arrived.
  bool WaitHeld(int32_t seconds) {
    std::unique_lock<std::mutex> guard(Lock);
    return Changed.wait_for(guard, std::chrono::seconds(seconds), [this] { return Holding; });
  }

  TRef<TImage> Answer(TFileSource*, const std::u16string& name) {
    {
      std::unique_lock<std::mutex> guard(Lock);
      Asked.push_back(name);
      if (!HeldPrefix.empty() && name.rfind(HeldPrefix, 0) == 0) {
        Holding = true;
        Changed.notify_all();
        Changed.wait_for(guard, std::chrono::seconds(20), [this] { return Released; });
        Holding = false;
      }
      const auto it = Pictures.find(name);
      if (it != Pictures.end()) return it->second;
    }
    if (name.rfind(TEXT_IDENT_PREFIX, 0) == 0) return MakeTextImage(name, Accessor.Get());
    if (name.rfind(u"Shadow: ", 0) != 0) return nullptr;
    // The slide host's answer: a glyph-list shadow for a text drawn glyph by glyph, else one shadow.
    TShadowParams params = StringToShadowParams(name);
    TRef<TShadowGenerator> generator = New<TShadowGenerator>(nullptr);
    if (params.Multi) {
      TRef<TImage> source = Accessor->GetImage(params.FileName);
      auto* text = source ? dynamic_cast<TTextBitmapStore*>(source->Store.Get()) : nullptr;
      if (text && text->GetBitmap(0, nullptr, nullptr) && !text->Tiles.empty()) {
        TRef<TList> glyphs = New<TList>();
        for (const TRef<TImage>& tile : text->Tiles) glyphs->Add(tile.Get());
        return generator->CreateShadowList(params, glyphs.Get());
      }
    }
    return generator->CreateShadow(params, Accessor.Get());
  }

  std::mutex Lock;
  std::condition_variable Changed;
  std::map<std::u16string, TRef<TImage>> Pictures;
  std::vector<std::u16string> Asked;
  std::u16string HeldPrefix;
  bool Released = true;
  bool Holding = false;
  TRef<TFileSource> Source = New<TRealFileSource>();
  TRef<TFileAccessor> Accessor = New<TFileAccessor>(Source.Get());
  TRef<TCallbackHandle> Handle;
};

// A shadow picture (white with alpha) as it looks drawn in black on white, written beside the test
// output under Name.
inline void SaveShadowView(TImage* shadow, const std::string& name) {
  TBitmap* b = shadow && shadow->Store ? shadow->Store->GetBitmap(0, PF_BGRA8, nullptr) : nullptr;
  if (!b) return;
  TRef<TSysBitmap> view = AllocSysBitmap(b->Width, b->Height, PF_BGRA8);
  for (int32_t y = 0; y < b->Height; ++y)
    for (int32_t x = 0; x < b->Width; ++x) {
      const uint8_t v = uint8_t(255 - PixelAt(b, x, y).A);
      view->Pixels32[y][x] = TFColorA{v, v, v, 255};
    }
  WritePngFile(view.Get(), TestOutputDir() + "/" + name + ".png");
}

// The picture's alpha-weighted centre; (-1, -1) without any alpha.
struct TCentroid {
  double X = -1, Y = -1, Mass = 0;
};

inline TCentroid AlphaCentroid(TBitmap* b) {
  TCentroid c;
  double sx = 0, sy = 0;
  for (int32_t y = 0; y < b->Height; ++y)
    for (int32_t x = 0; x < b->Width; ++x) {
      TFColorA p[1];
      b->GetPixels32(p, 0, x, y, 1);
      c.Mass += p[0].A;
      sx += double(p[0].A) * (x + 0.5);
      sy += double(p[0].A) * (y + 0.5);
    }
  if (c.Mass > 0) {
    c.X = sx / c.Mass;
    c.Y = sy / c.Mass;
  }
  return c;
}

}  // namespace orv::test
