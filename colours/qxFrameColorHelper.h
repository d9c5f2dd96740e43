#pragma once
// The colour dialog and what goes with it.
//
// The dialog puts the picker pages, the preset grid, the old/new comparison, the component editors,
// the pipette and the recent colours together in one modal window (ShowColorDlg). A change made in
// one place reaches the others at once, except that a picker page or the preset grid moves the
// picker of another tab only when the user leaves its tab. OK records the colour among the recent
// colours.
//
// The recently accepted colours: one cache for the whole process, newest first, which its owner may
// bind to a section of an INI-like tree ("Count", then "Color0", "Color1", ..., each the 32-bit value
// of the colour's bytes blue, green, red, alpha as an unsigned decimal) so that every change is
// written there at once.
//
// The colour button: a helper drawn over any button shows its colour (a checkerboard under a
// translucent one, nothing but a faint frame while no colour is defined) and opens the dialog when
// the button is clicked (GetBtnColorHelper).
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "editorkit/qxFrameModalPanel.h"
#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/ziZevod.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxFrameControls.h"

namespace orv {

class TIniList;
class TFormServices;
class TFrameCheckBox;
class TFrameTabControl;
class TFrameColorPage;
class TFrameColorSamplePanel;
class TFrameColorPanelReg;
class TFrameColorList;
class TFramePipette;
class TColorSamplePanel;
class TFrameColorPanel_Edits;
class TColorModalHelper;

// Whether the dialog may offer its colour-management check box.
extern bool USECOLORMANAGEMENT;
// The state of that check box: each dialog starts from it and leaves its own state here when it
// goes, so it lasts for the process.
extern bool DEFCOLORCORRECT;
// The language table's section of the dialog's texts.
extern std::u16string DEFCOLORSECTIONNAME;
// The names of the three tab pages (also the language keys of their captions) and their captions.
extern const char16_t* CCOLORPAGEIDS[3];
extern const char16_t* CCOLORPAGECAPTIONS[3];

using TFColorAArray = std::vector<TFColorA>;

// The most colours read from a bound section, whatever its "Count" says: a broken or hostile file
// cannot make the cache allocate more than this.
constexpr int32_t kMaxColorCacheRead = 65536;

class TColorCache : public TRefObject {
 public:
  // Bound to an empty section of its own.
  TColorCache();
  // Unbinds (an own section goes with it).
  void Dispose() override;

  // Moves C to the front: a colour already held (all four bytes equal) moves there from its place,
  // a new one takes a new slot while fewer than MaxCount are held, else the oldest slot. True when C
  // was not held yet.
  virtual bool AddColor(const TFColorA& c, int32_t maxCount);

  // Binds Section (borrowed; nil unbinds) and reads the colours from it; from then on every change
  // is mirrored there. Unbinding keeps the colours in memory.
  void SetIniSec(TIniList* section);
  // CLA_TRANSPARENT outside 0 .. Count - 1.
  TFColorA GetColor(int32_t index) const;
  // Nothing outside 0 .. Count - 1.
  void SetColor(int32_t index, const TFColorA& c);
  // A negative count is 0; dropped slots become CLA_TRANSPARENT, new ones 0 in the section.
  void SetCount(int32_t count);
  // One more slot at the end, the capacity growing to 16 or doubling when full; its index.
  int32_t AllocItem();

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return int32_t(FColors.size()); }

 private:
  int32_t FCount = 0;
  TFColorAArray FColors;  // its length is the capacity; slots from FCount on are CLA_TRANSPARENT
  TRef<TIniList> FSection;
};

// The process's cache, made on first use.
TColorCache* ColorCache();
// Replaces the process's cache (its reference passes to the module); the old one is freed unless
// it is the same object.
void SetColorCache(TRef<TColorCache> cache);

// The content of the colour dialog. Made inside its window, whose form services its OK/Cancel row
// closes.
class TFrameColorDlgPanel : public TFramePanel {
 public:
  explicit TFrameColorDlgPanel(TDrawFrame* frame);
  void AfterConstruction() override;
  // Leaves the check box's state in DEFCOLORCORRECT and frees the swatch registry.
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  // At least the required width, exactly the required height.
  void DoAdjustSize(int32_t& width, int32_t& height) override;
  void DoAfterSetSize() override;
  int32_t GetRequiredWidth() override;
  int32_t GetRequiredHeight(int32_t width) override;

  // The colour becomes both the old and the new colour.
  void SetColor(const TFColorA& color);
  // The colour becomes Color everywhere but in Sender; the picker pages follow only with
  // UpdatePages.
  void SetRGB(TRefObject* sender, const TFColorA& color, bool updatePages);
  void SetHSB(TRefObject* sender, double h, double s, double b, int32_t alpha, bool updatePages);
  void SetShowAlpha(bool value);
  bool GetShowAlpha() const;
  uint8_t GetAlpha() const { return fColor.A; }
  const TFColorA& GetColor() const { return fColor; }
  // Lays the controls out; the size the dialog needs.
  TSize DoRealign();
  void DoLocalization();
  std::u16string DoGetLocalValue(const std::u16string& key, const std::u16string& def);
  void DoOnChange();
  void UpdateColorManagement();
  // Fills the grid with the preset colours.
  void InitColorTable(TFrameColorSamplePanel* grid);
  // The recent-colour list shows the newest cached colours (only opaque ones unless alpha is edited).
  void InitColorCache();

  TFrameTabControl* fTabs = nullptr;  // the controls are held by the panel's tree
  TFrameColorPage* fPage1 = nullptr;
  TFrameColorPage* fPage2 = nullptr;
  TFrameColorSamplePanel* fGrid = nullptr;
  TRef<TFrameColorPanelReg> fReg;
  TFrameColorList* fList = nullptr;
  TFramePipette* fPipette = nullptr;
  TColorSamplePanel* fSample = nullptr;
  TFrameColorPanel_Edits* fEdits = nullptr;
  TFColorA fColor{};
  TFrameCheckBox* fCheck = nullptr;
  TFramePanel* fButtons = nullptr;
  TColorModalHelper* fModal = nullptr;  // held by the panel's tags
  // After every change of the colour, with the panel as sender.
  TNotifyEvent OnChange;

 private:
  void InitPages();
  void InitPipette();
  void InitColorList();
  void InitSamples();
  void InitEditors();
  void InitModalButtons();
  // The tab (0 to 2) whose page is the tab control's active child; -1 when none is.
  int32_t SelectedPage() const;
  // Runs Change on Control while the panel does not hear its change event.
  template <class F>
  void Quietly(TFrameControl* control, F&& change);
};

// The dialog's OK/Cancel row: closes the window, and on OK records the colour among the recent ones.
class TColorModalHelper : public TModalFormHelper {
 public:
  TColorModalHelper(TFormServices* services, TFrameControl* buttons, TFrameColorDlgPanel* dialog);
  void OnButtonClick(TModalFormHelper* sender, int32_t result);

  TFormServices* fServices;      // the dialog's window, which outlives its panel
  TFrameColorDlgPanel* fDialog;  // holds this helper in its tags
};

// Shows the colour dialog modally over Owner; true, with Color replaced, when the user chose OK.
// OnChange hears every change while the dialog is open (live tracking). False, and nothing shown,
// without an owner.
bool ShowColorDlg(TFormServices* owner, TFColorA& color, bool showAlpha, TNotifyEvent onChange);

enum TColorDlgState : uint8_t { csNone, csShowing, csOk, csCancel };

class TColorDlgHelper;
// Answers the window over which the helper opens its dialog (a TFormServices, else nothing opens).
using TGetFormServicesEvent = TMethod<TRefObject*(TColorDlgHelper* sender)>;

// The colour shown on a button, which opens the dialog on a click. Raises change 1 (no data) when
// the colour changed through the dialog; the button then raises 1 with the helper as data.
class TColorDlgHelper : public TFrameControl {
 public:
  // Drawn over Button's face, following its size.
  explicit TColorDlgHelper(TFrameControl* button);
  void AfterConstruction() override;
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoPaint(TDrawSurface* surface) override;
  void DoAfterSetSize() override;
  // Never: presses reach the button.
  int32_t HitTest(int32_t x, int32_t y) override;

  // NotDefColor while no colour is defined; else the colour, opaque unless ShowAlpha.
  TFColorA GetColor() const;
  void SetColorProp(const TFColorA& color);
  void SetNotDefine(bool value);
  void DoShowColorDlg();
  void DoTraceColor(TRefObject* sender);
  void OnSetSize(TRefObject* sender);
  void UpdateImage();

  TFormServices* fServices = nullptr;  // only while the dialog is open
  TFrameControl* fButton;              // the parent; nil once it went
  TFColorA fColor{};
  TRef<TImage> fImage;
  TColorDlgState fState = csNone;
  bool fNotDefine = false;
  TGetFormServicesEvent OnGetFormServices;
  TFColorA NotDefColor = CLA_WHITE;
  // The colour's alpha is edited and kept.
  bool ShowAlpha = false;
  // The button follows the dialog's colour while the dialog is open.
  bool LiveTracking = false;
};

// The button's colour helper, made when it has none.
TColorDlgHelper* GetBtnColorHelper(TFrameControl* button);

}  // namespace orv
