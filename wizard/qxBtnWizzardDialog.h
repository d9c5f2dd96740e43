#pragma once
// The button wizard's modal dialog: the wizard panel above an OK/Cancel row that also carries the
// preset button and the add-preset link; the pop-up of presets (the read-only ones, and behind a
// "Saved presets" row the user's own) and the adding, replacing and deleting of the user's presets,
// each saved to its preset file at once.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "app/qxEvents.h"
#include "editorkit/qxFrameModalPanel.h"
#include "foundation/SysObj.h"
#include "generators/qxBtnWizzard.h"
#include "storage/qxIni.h"
#include "storage/qxJSON.h"
#include "wizard/qxBtnWizzardPresets.h"

namespace orv {

class TBtnWizardPanel;
class TButtonGenerationDialog;
class TFormServices;
class TFrameButton;
class TFrameCaption;
class TFrameListBox;
class TFramePanel;
class TImage;
class TPopupForm;

// The description a new dialog starts from, before any preset is read.
extern const std::u16string DEF_BTNWIZARDDESCRIPTION;

class TButtonPresetManager : public TEventHandler {
 public:
  TButtonPresetManager(TFrameControl* presetButton, TButtonGenerationDialog* dialog);
  void AfterConstruction() override;
  // Frees the pop-up's window.
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  // Opens the pop-up below the preset button, unless it closed less than CPOPUPDELAY ms ago.
  void DoShowPresetList();
  void DoShowSubList(TButtonSubListItem* item);
  void DoHideSubList();
  void DoSizePopup();
  void DoAddPreset();
  void DoDeletePreset(TButtonListItem* item);
  void OnItemClick(TButtonListItem* item);
  void OnPopupClose(TPopupForm* sender);

  TFrameControl* PresetButton;      // not owned; nil once it went
  TButtonGenerationDialog* Dialog;  // not owned: the dialog owns the manager through its helper
  TRef<TPopupForm> Popup;
  TFrameListBox* MainList = nullptr;  // children of the pop-up
  TFrameListBox* SubList = nullptr;
  TFramePanel* Separator = nullptr;
  TButtonSubListItem* SubListItem = nullptr;  // a row of the main list; nil while there is none
  TRef<TButtonPresetList> SubListPresets;     // the list the sub list shows
  bool HidePending = false;
  uint32_t LeaveTime = 0;
  uint32_t CloseTime = 0;
  bool Closed = false;  // the pop-up closed at least once: CloseTime means something

 private:
  void CreatePopup();
  void Listen(TFrameControl* control, std::initializer_list<int32_t> ids);
  bool InSubList(TRefObject* sender, TRefObject* data);
};

class TBTNWizardModalHelper : public TModalFormHelper {
 public:
  TBTNWizardModalHelper(TFrameControl* panel, TButtonGenerationDialog* dialog);
  void AfterConstruction() override;
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;
  void DoLocalization() override;
  void RealignControls() override;

  TFrameButton* PresetButton = nullptr;  // in the row's tree
  TFrameCaption* AddLink = nullptr;      // in the row's tree
  TRef<TButtonPresetManager> PresetManager;
  TButtonGenerationDialog* Dialog;  // not owned
};

class TButtonGenerationDialog : public TEventHandler {
 public:
  // Owner: the window the dialog opens over (may be nil).
  explicit TButtonGenerationDialog(TFormServices* owner);
  void AfterConstruction() override;
  void Dispose() override;
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject* data) override;

  // Runs the dialog modally over the owner; true when closed with OK.
  bool ShowDialog();
  void SetData(const std::u16string& text);
  void SetJSON(TJSONItem* json);
  std::u16string GetData();
  TRef<TJSONItem> GetJSON();
  void SetButtonName(const std::u16string& name);
  TRef<TImage> GetButton(TBTNState state);
  TRect GetMargins(TBTNState state);
  TFColorA GetButtonBkgnd();
  void SetButtonBkgnd(const TFColorA& color);

  void AddPresetList(const std::u16string& folder, bool readOnly);
  void AddPresetListIni(TIniList* tree, bool readOnly, const std::u16string& fileName);
  void DoInitPresetList();
  // Nil saves every editable list.
  void DoSavePresetList(TButtonPresetList* list);
  bool FindPreset(const std::u16string& name, int32_t& listIndex, int32_t& itemIndex);
  TButtonPresetList* GetUserPresets();
  void OnModalResult(TModalFormHelper* sender, int32_t result);

  // The wizard dialog's text of Key, else the common one.
  static std::u16string GetLocalValue(const std::u16string& key, const std::u16string& def);

  TFormServices* Owner;  // not owned
  TRef<TFormServices> Form;
  TFramePanel* BottomPanel = nullptr;  // in the form's tree
  TFramePanel* TopPanel = nullptr;
  TRef<TBTNWizardModalHelper> ModalHelper;
  int32_t ModalResult = 0;
  TBtnWizardPanel* WizardPanel = nullptr;  // on the top panel
  TRef<TJSONItem> CurrentJSON;
  std::vector<TRef<TButtonPresetList>> PresetLists;

 private:
  void DoRealign();
  void Rebuild();
  std::u16string LocalText(const std::u16string& key, const std::u16string& def) {
    return GetLocalValue(key, def);
  }
};

}  // namespace orv
