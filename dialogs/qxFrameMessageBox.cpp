/*
 * Builds a modal message box from an icon, wrapped text lines, optional extra controls and a row
 * of buttons, and returns the index of the button pressed. Each line, button or extra control
 * added calls Realign, which computes the whole layout again and sizes the window to it. A pressed
 * button stores its index in ModalResult and closes the form, after which the show function reads
 * the answer and frees the box. The box and its window refer to each other, so they are released
 * through FreeMessageBox.
 */
#include "dialogs/qxFrameMessageBox.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "foundation/qxGuards.h"
#include "toolkit/qxFrameControlStyles.h"

namespace orv {

// Unscaled; the show function multiplies it by the horizontal scale, 420 at 1.5 giving 630.
// INT32_MAX is passed on as it is, which means lines are not wrapped.
int32_t MAXTEXTWIDTH = 420;

namespace {

std::u16string RemoveAmpersands(const std::u16string& text) {
  std::u16string r;
  r.reserve(text.size());
  for (char16_t c : text)
    if (c != u'&') r += c;
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFrameMessageBox

void TFrameMessageBox::EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) {
  TFormComponent::EventProc(sender, eventID, data);
  if (eventID == 8 && sender == Host) {
    Realign();
  } else if (eventID == 13) {
    auto* button = dynamic_cast<TFrameButton*>(sender);
    if (!button) return;
    const auto it = std::find(FButtons.begin(), FButtons.end(), button);
    // The answer is the position in FButtons, so the order of the AddBtn calls decides it. It is
    // stored before the form closes because the show function reads it afterwards. A button that
    // is not in the list gives -1 and leaves the window open.
    ModalResult = it == FButtons.end() ? -1 : static_cast<int32_t>(it - FButtons.begin());
    if (ModalResult >= 0 && FormServices) FormServices->CloseForm(true);
  }
}

void TFrameMessageBox::OnCreate() {
  TFormComponent::OnCreate();
  FTextPanel = AllocFramePanel(AddFrame(), u"").Get();
  FButtonsPanel = AllocFramePanel(AddFrame(), u"").Get();
  if (TControlStyles* styles = GetControlStyles()) {
    FTextPanel->SetColor(styles->DlgFone);
    FButtonsPanel->SetColor(styles->DefFone);
  }
  FIcon = AllocFrameImage(FTextPanel->AddFrame(), u"").Get();
  // Realign takes a width of 0 as no icon and moves the text to the left margin.
  FIcon->SetSize(0, 0);
  if (Host) Host->GetEvents()->Add(8, this);
}

TFrameButton* TFrameMessageBox::AddBtn(const std::u16string& caption) {
  if (!ALLOCFRAMEBUTTON) return nullptr;
  TRef<TFrameButton> button = ALLOCFRAMEBUTTON(FButtonsPanel->AddFrame(), u"");
  if (!button) return nullptr;
  button->SetHSizeMode(CSM_AUTO);
  // The caption comes before Realign, which lays out the row by the button's width.
  button->GetCaption()->SetText(RemoveAmpersands(caption));
  button->GetEvents()->Add(13, this);
  FButtons.push_back(button.Get());
  Realign();
  return button.Get();
}

TFrameButton* TFrameMessageBox::GetBtn(int32_t index) const {
  return index >= 0 && index < GetBtnCount() ? FButtons[size_t(index)] : nullptr;
}

// The loop body runs at least once, so an empty text still adds one empty line. Otherwise each
// pass cuts at least one character off the rest, which is why the loop ends.
TFrameCaption* TFrameMessageBox::AddCaption(const std::u16string& text, int32_t maxWidth) {
  std::u16string rest = RemoveAmpersands(text);
  TFrameCaption* last = nullptr;
  do {
    // A line may end before any word that follows a blank, keeping the blanks before that word; the
    // words and blanks cut off begin the next line. The longest such line that fits is taken (the
    // shortest one when none fits: a word too wide for any line stays whole). Widths grow with the
    // line, so the search halves the candidates at each measurement and a long text costs few.
    std::vector<size_t> ends;
    // For "one two  three" the possible ends are 4, 9 and 14: each line keeps the blanks before
    // the next word.
    for (size_t i = 1; i < rest.size(); ++i)
      if (rest[i - 1] <= u' ' && rest[i] > u' ') ends.push_back(i);
    ends.push_back(rest.size());
    TRef<TFrameCaption> caption = AllocFrameCaption(FTextPanel->AddFrame(), u"");
    const auto widthOf = [&](size_t end) {
      caption->SetText(rest.substr(0, end));
      return caption->GetRequiredWidth();
    };
    size_t lo = 0, hi = ends.size() - 1, chosen = 0;
    if (widthOf(ends[hi]) <= maxWidth) {
      chosen = hi;
    } else {
      // ends[hi] does not fit; find the last that does, if any.
      while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (widthOf(ends[mid]) <= maxWidth) {
          chosen = mid;
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
    }
    const size_t end = ends[chosen];
    // Measuring leaves the caption with the last text tried, which need not be the chosen one.
    caption->SetText(rest.substr(0, end));
    caption->Format(caption->GetRequiredWidth());
    FLines.push_back(caption.Get());
    last = caption.Get();
    rest.erase(0, end);
  } while (!rest.empty());
  Realign();
  return last;
}

// Two separators in a row, or one at the end, give an empty line. The result counts all lines in
// the box, including those added by earlier calls.
int32_t TFrameMessageBox::AddCaptionEx(const std::u16string& text, char16_t separator, int32_t maxWidth) {
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    AddCaption(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start),
               maxWidth);
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return static_cast<int32_t>(FLines.size());
}

// The control must already be a child of the text panel and have its size, because Realign places
// it in that panel's coordinates and reads its width and height.
int32_t TFrameMessageBox::AddExtraControl(TFrameControl* control) {
  FExtra.push_back(control);
  Realign();
  return static_cast<int32_t>(FExtra.size()) - 1;
}

// Returns while the panels do not exist yet, so it may be called before OnCreate has run.
void TFrameMessageBox::Realign() {
  if (!FTextPanel) return;
  const int32_t n = GetBtnCount();
  int32_t rowWidth = IScale(10) + IScale(10) + (n > 0 ? (n - 1) * IScale(8) : 0);
  for (TFrameButton* b : FButtons) rowWidth += b->GetWidth();

  int32_t blockHeight = 0;
  int32_t contentWidth = 0;
  for (TFrameCaption* line : FLines) {
    blockHeight += line->GetHeight();
    contentWidth = std::max(contentWidth, line->GetWidth());
  }
  int32_t contentHeight = blockHeight;
  int32_t textLeft = IScale(16);
  // Icon and text are centred on the taller of the two. With an icon of 32 by 32 and 48 of text at
  // scale 1, the icon sits at 24 + 8 = 32, the text starts at 24, and its left edge is 24 + 32 +
  // 16 = 72.
  if (FIcon->GetWidth() > 0) {
    contentHeight = std::max(FIcon->GetHeight(), blockHeight);
    FIcon->SetOrigin(IScale(24), IScale(24) + (contentHeight - FIcon->GetHeight()) / 2);
    textLeft = IScale(24) + FIcon->GetWidth() + IScale(16);
  }
  int32_t y = IScale(24) + (contentHeight - blockHeight) / 2;
  for (TFrameCaption* line : FLines) {
    line->SetOrigin(textLeft, y);
    y += line->GetHeight();
  }
  if (!FExtra.empty()) {
    ++contentHeight;
    for (TFrameControl* extra : FExtra) {
      extra->SetOrigin(textLeft, IScale(24) + IScale(15) + contentHeight);
      contentHeight += extra->GetHeight();
      contentWidth = std::max(contentWidth, extra->GetWidth());
    }
  }
  int32_t panelHeight = contentHeight + 2 * IScale(24);
  int32_t width = std::max({textLeft + contentWidth + IScale(16), rowWidth, IScale(250)});
  width += width & 1;
  panelHeight += panelHeight & 1;
  FTextPanel->SetBoundsRect(TRect{0, 0, width, panelHeight});

  int32_t rowHeight = 0;
  if (n > 0) {
    const int32_t h = FButtons[0]->GetHeight();
    // The first button sets the height for the whole row: 25 gives 25 + 24 = 49, rounded up to an
    // even 50.
    rowHeight = h + 2 * (h / 2);
    rowHeight += rowHeight & 1;
  }
  FButtonsPanel->SetBoundsRect(TRect{0, panelHeight, width, panelHeight + rowHeight});
  int32_t x = width - IScale(10);
  // Placed from the right edge leftwards, so the last button added is the rightmost.
  for (int32_t i = n - 1; i >= 0; --i) {
    TFrameButton* b = FButtons[size_t(i)];
    x -= b->GetWidth();
    b->SetOrigin(x, (rowHeight - b->GetHeight()) / 2);
    x -= IScale(8);
  }
  const int32_t bottom = panelHeight + rowHeight;
  SetSize(width, bottom);
  if (FormServices) FormServices->SetClientSize(width, bottom);
}

// ---------------------------------------------------------------------------------------------
// Free functions

TIconImage GetDlgIcon(TDlgIconType iconType) {
  TRef<TIconUtils> utils = IconUtils();
  if (!utils) return TIconImage{};
  return GetIconImage(utils->GetDlgIconID(iconType), 0, 0);
}

void SetIconImageToFrameImage(TFrameImage* imageCtrl, const TIconImage& icon, bool) {
  if (!imageCtrl) return;
  if (!icon.Image) {
    imageCtrl->SetImage(nullptr, false, ism_ResetTransformAndAutoSize);
    return;
  }
  imageCtrl->SetImage(icon.Image.Get(), false, ism_ResetTransformAndAutoSize);
  const TSize own = icon.Image->Params.Size;
  // Scales only when a size is asked for that differs from the image's own: 32 from an image of 64
  // gives a factor of 0.5. The tests for positive sizes also keep the divisions from zero.
  if (icon.Size.cx > 0 && icon.Size.cy > 0 && (icon.Size.cx != own.cx || icon.Size.cy != own.cy) &&
      own.cx > 0 && own.cy > 0) {
    const float sx = float(icon.Size.cx) / float(own.cx);
    const float sy = float(icon.Size.cy) / float(own.cy);
    imageCtrl->SetTransformation(TFloatPoint{0, 0}, TFloatPoint{0, 0}, TFlatVector{sx, 0},
                                 TFlatVector{0, sy});
    imageCtrl->SetSize(icon.Size.cx, icon.Size.cy);
  }
}

TRef<TFrameMessageBox> AllocFrameMessageBox() {
  const bool saved = HWAccelerated;
  auto restore = MakeScopeGuard([saved] { HWAccelerated = saved; });
  // Switched off only while the window is made. Run puts the saved value back before the box is
  // built; the guard covers leaving early through an exception.
  HWAccelerated = false;
  TRef<TFormServices> window = AllocFrameForm(ffs_Dialog, true);
  restore.Run();
  if (!window || !window->Root) return nullptr;
  window->FormID = u"MessageBox";
  TRef<TFrameMessageBox> box = New<TFrameMessageBox>(window->Root, false, true, true);
  box->Window = window;
  box->Realign();
  return box;
}

void FreeMessageBox(TRef<TFrameMessageBox>& box) {
  if (!box) return;
  // The window is taken out of the box first, so that releasing the box cannot release the window
  // it lives in. The window goes last.
  TRef<TFormServices> window = std::move(box->Window);
  box = nullptr;
  window = nullptr;
}

// Shows the box without a check box. The function called takes the icon before the default button,
// and both button indexes are plain integers, so a mixed-up order would still compile.
int32_t ShowFrameMessageBox(TFormServices* owner, const std::u16string& text, const std::u16string& caption,
                            const std::vector<std::u16string>& buttons, int32_t defaultBtn,
                            const TIconImage& icon, int32_t cancelBtn) {
  bool checked = false;
  return ShowFrameMessageBoxChecked(owner, text, caption, std::u16string(), buttons, checked, icon,
                                    defaultBtn, cancelBtn);
}

int32_t ShowFrameMessageBoxChecked(TFormServices* owner, const std::u16string& text,
                                   const std::u16string& caption, const std::u16string& checkText,
                                   const std::vector<std::u16string>& buttons, bool& checked,
                                   const TIconImage& icon, int32_t defaultBtn, int32_t cancelBtn) {
  TRef<TFrameMessageBox> box = AllocFrameMessageBox();
  if (!box) return cancelBtn;
  auto release = MakeScopeGuard([&box] { FreeMessageBox(box); });
  TFormServices* window = box->Window.Get();
  window->SetCaption(caption);
  // The window must survive its closing, because ModalResult and the check box are read after
  // ShowModal.
  window->FreeOnClose = false;

  TFrameCheckBox* checkBox = nullptr;
  if (!checkText.empty() && ALLOCFRAMECHECKBOX) {
    TRef<TFrameCheckBox> made = ALLOCFRAMECHECKBOX(box->GetTextPanel()->AddFrame(), u"");
    if (made) {
      checkBox = made.Get();
      checkBox->GetCaption()->SetText(RemoveAmpersands(checkText));
      checkBox->SetChecked(checked);
      box->AddExtraControl(checkBox);
    }
  }
  // Nothing is laid out here; the captions added below always bring a Realign that takes in the
  // icon's size.
  SetIconImageToFrameImage(box->GetIcon(), icon, true);

  for (size_t i = 0; i < buttons.size(); ++i) {
    TFrameButton* button = box->AddBtn(buttons[i]);
    if (!button) continue;
    if (static_cast<int32_t>(i) == defaultBtn) {
      button->SetDefaulted(true);
      button->SetFocus();
    } else {
      button->SetCancel(static_cast<int32_t>(i) == cancelBtn);
    }
  }
  if (box->GetBtnCount() == 0) {
    TFrameButton* button = box->AddBtn(u"Ok");
    if (button && defaultBtn == 0) {
      button->SetDefaulted(true);
      button->SetFocus();
    }
  }
  // A sole button also becomes the cancel button, whatever cancelBtn says.
  if (box->GetBtnCount() == 1) box->GetBtn(0)->SetCancel(true);

  int32_t wrap = MAXTEXTWIDTH;
  if (MAXTEXTWIDTH != INT32_MAX) {
    TControlStyles* styles = box->GetControlStyles();
    wrap = static_cast<int32_t>(std::lround(double(MAXTEXTWIDTH) * (styles ? styles->ScaleX : 1.0)));
  }
  box->AddCaptionEx(text, u'\r', wrap);

  // Centred only now, when the last caption has settled the window's size.
  if (owner && owner->GetVisible())
    window->ToCenterOf(owner->GetBounds());
  else
    window->ToScreenCenter();

  // Cleared before showing, so that closing without a button press cannot return an earlier
  // answer. When ShowModal gives false, cancelBtn is returned instead.
  box->ModalResult = -1;
  const int32_t result = window->ShowModal(owner) ? box->ModalResult : cancelBtn;
  if (checkBox) checked = checkBox->GetChecked();
  return result;
}

}  // namespace orv
