/*
 * Gives captions a link look under the mouse and splits a file path over a caption and its child.
 * The link helper sits in the caption's tags and keeps a base font and a hot colour; changes of
 * font, colour or hover lead to UpdateFont, which builds the shown font afresh. The path functions
 * share one convention: a first child named "fn" holds the name part, and joining both texts gives
 * the full path back.
 */
#include "dialogs/qxFrameCaptionUtils.h"

#include "foundation/roDeroVidod.h"
#include "toolkit/qxFrameControlStyles.h"

namespace orv {

THyperlinkHelper::THyperlinkHelper(TFrameCaption* caption) : fCaption(caption) {}

void THyperlinkHelper::AfterConstruction() {
  TEventHandler::AfterConstruction();
  if (!fCaption) return;
  fCaption->MouseTransparent = false;
  fCaption->GetEvents()->AddEx({0, 11, 12, 6}, this);
  // This reference is the one the tag list keeps; GetHyperlinkHelper hands out a bare pointer and
  // relies on it.
  _AddRef();
  fCaption->GetTags()->Add(this);
  // Taken before the first UpdateFont, while the caption still has its own font; the hot look is
  // undone by starting again from this copy.
  fFont = fCaption->Font;
  if (TControlStyles* styles = fCaption->GetControlStyles()) fHotColor = TintInk(styles);
  UpdateFont();
}

THyperlinkHelper* GetHyperlinkHelper(TFrameCaption* caption) {
  if (!caption) return nullptr;
  if (THyperlinkHelper* h = caption->FindTag<THyperlinkHelper>()) return h;
  return New<THyperlinkHelper>(caption).Get();  // the tag list holds it
}

void THyperlinkHelper::UpdateFont() {
  if (!fCaption) return;
  TFontParams font = fFont;
  // A disabled caption takes the shadow colour and skips both hot settings, so it shows no
  // underline even while fHot is set.
  if (!fCaption->GetEnabled()) {
    if (TControlStyles* styles = fCaption->GetControlStyles()) font.Colors.Text = styles->Shadow3D.Color();
  } else {
    if (fHot || fAlwaysHotColor) font.Colors.Text = fHotColor;
    if (fHot) font.Style = TFontStyleSet{fs_Underline};
  }
  fCaption->SetFont(font, TFontParamSet{});
}

void THyperlinkHelper::SetAlwaysHotColor(bool on) {
  if (fAlwaysHotColor == on) return;
  fAlwaysHotColor = on;
  UpdateFont();
}

void THyperlinkHelper::SetFont(const TFontParams& font) {
  fFont = font;
  UpdateFont();
}

void THyperlinkHelper::SetTextColor(int32_t which, const TFColor& color) {
  TFColor& target = which != 0 ? fHotColor : fFont.Colors.Text;
  if (target == color) return;
  target = color;
  UpdateFont();
}

void THyperlinkHelper::UpdateHot(bool hot) {
  if (fHot == hot) return;
  fHot = hot;
  UpdateFont();
}

void THyperlinkHelper::SetDisableHyperlink(bool off) {
  if (fDisabled == off) return;
  fDisabled = off;
  if (!fCaption) return;
  if (off) {
    if (fTransparentInactive) fCaption->MouseTransparent = true;
    fCaption->UpdateMouse();
  } else {
    fCaption->MouseTransparent = false;
    UpdateFont();
  }
}

void THyperlinkHelper::SetTransparentInactive(bool on) {
  if (fTransparentInactive == on) return;
  fTransparentInactive = on;
  if (on && fDisabled) {
    // Clearing the flag lets the call below get past its equality test, so a caption that is
    // already disabled becomes transparent to the mouse now.
    fDisabled = false;
    SetDisableHyperlink(true);
  }
}

void THyperlinkHelper::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TEventHandler::EventProc(sender, eventID, data);
  // After event 0 fCaption is nil, and a nil sender would then compare equal; the second test
  // stops that case.
  if (sender != fCaption || !fCaption) return;
  switch (eventID) {
    case 0:
      fCaption = nullptr;
      break;
    case 6:
      UpdateFont();
      break;
    case 11:
      if (!fDisabled)
        if (auto* mouse = dynamic_cast<qxDrawFrameUtils::TMouseData*>(data))
          UpdateHot(fCaption->HitTest(mouse->Pos.X, mouse->Pos.Y) != 0);
      break;
    case 12:
      if (!fDisabled) UpdateHot(false);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------

void TCaption2::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFrameCaption::EventProc(sender, eventID, data);
  if (eventID == 8 && sender == fParent && fParent) SetSize(fWidth, fParent->GetHeight());
}

namespace {

TFrameCaption* FindNameChild(TFrameCaption* caption) {
  auto* child = dynamic_cast<TFrameCaption*>(caption->FirstChild());
  return child && child->GetName() == u"fn" ? child : nullptr;
}

}  // namespace

TFrameCaption* SetFileNameToCaption(TFrameCaption* caption, const std::u16string& fileName) {
  if (!caption) return nullptr;
  const std::u16string folder = ExtractFilePath(fileName, true);
  TFrameCaption* child = FindNameChild(caption);
  if (folder.empty()) {
    // A child left from an earlier path would still be appended by GetFileNameFromCaption.
    if (child) Free(caption->Delete(child->fIndex));
    caption->SetText(fileName);
    return nullptr;
  }
  if (!child) {
    TRef<TCaption2> made = New<TCaption2>(caption->AddFrame());
    made->SetName(u"fn");
    caption->GetEvents()->Add(8, made.Get());
    caption->SetControlsAlign(cca_AfterText);
    child = made.Get();
  }
  const std::u16string name = fileName.substr(folder.size());
  // The slash moves to the child, so it stays visible when the folder is cut: a folder "a/b/" of
  // "a/b/c.txt" gives "a/b" and "/c.txt".
  if (folder.back() == u'/') {
    child->SetText(u"/" + name);
    caption->SetText(folder.substr(0, folder.size() - 1));
  } else {
    child->SetText(name);
    caption->SetText(folder);
  }
  // The required width depends on the text just set, so the sizing comes after it.
  child->SetSize(child->GetRequiredWidth(), caption->GetHeight());
  // A long folder part is cut at the caption's edge while the name stays whole.
  if (caption->fFrame) caption->fFrame->SetClip(TRect{0, 0, caption->GetWidth(), caption->GetHeight()}, true);
  return child;
}

std::u16string GetFileNameFromCaption(TFrameCaption* caption) {
  if (!caption) return {};
  std::u16string s = caption->GetText();
  if (TFrameCaption* child = FindNameChild(caption)) s += child->GetText();
  return s;
}

}  // namespace orv
