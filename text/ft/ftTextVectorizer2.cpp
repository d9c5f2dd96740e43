// The vectorizer over the installed fonts: glyph-level elements, outlines by glyph identity with y
// pointing down, and the metrics of vector text.

#include "foundation/qxUnits.h"
#include "imaging/qxDisplayScale.h"
#include "text/ft/ftTextElement2.h"
#include "text/qxTextServices.h"
#include "text/qxTextVectorizer.h"

namespace orv {

namespace {

class TFtVectorizer2 : public TVectorizer {
 public:
  void Dispose() override {
    SharedElement = nullptr;
    TVectorizer::Dispose();
  }

  TRef<TTextElementEx> AllocText(const TFontParams& font, const std::u16string& text, int32_t,
                                 int32_t) override {
    return New<TTextElement2>(font, text, false);
  }

  bool GetGlyph(const TGlyphID& id, TPath& path) override {
    path = TPath{};
    if (!SharedElement) SharedElement = New<TTextElement2>(DEFFONTPARAMS, u"", false);
    path = SharedElement->GetGlyphPath2(id);
    for (int32_t i = 0; i < path.Count; ++i) path.Items[i].Pt.Y = -path.Items[i].Pt.Y;
    return path.Count > 0;
  }

  TFontMetrics GetFontMetrics(const TFontParams& font) override {
    TFontMetrics m;
    TRef<TTextElement2> e = New<TTextElement2>(font, u"", false);
    const TFontSize fs = e->GetFontSize();
    m.Ascent = fs.Ascent;
    m.Descent = fs.Descent;
    if (FONTUTILS) {
      int32_t pos = 0, width = 0;
      FONTUTILS->GetUnderlineInfo(font, pos, width);
      const double s = GetFirstWindowScaleY();
      m.UnderlinePos = static_cast<float>(pos / s);
      m.UnderlineWidth = static_cast<float>(width / s);
    }
    // Strike-out from the face itself, at the element's size, so that the producer draws it where
    // the font designer put it.
    if (TFtFont* f = e->GetFont()) {
      m.StrikeOutPos = static_cast<float>(f->StrikeOutPos(e->GetSize()));
      m.StrikeOutWidth = static_cast<float>(f->StrikeOutSize(e->GetSize()));
    }
    return m;
  }

  bool TrueTypeCheck(const TFontParams&) override { return true; }

  TRef<TTextElement2> SharedElement;
};

TRef<TVectorizer> AllocFtVectorizer() {
  return New<TFtVectorizer2>();
}

TAllocVectorizerFunc g_PrevVectorizer = nullptr;

void StartFtVectorizer() {
  g_PrevVectorizer = ALLOCVECTORIZER;
  ALLOCVECTORIZER = AllocFtVectorizer;
}

void EndFtVectorizer() {
  if (ALLOCVECTORIZER == AllocFtVectorizer) ALLOCVECTORIZER = g_PrevVectorizer;
}

TUnitRegistration FtVectorizerUnit(uo_ftTextVectorizer2, "ftTextVectorizer2", StartFtVectorizer,
                                   EndFtVectorizer);

}  // namespace

}  // namespace orv
