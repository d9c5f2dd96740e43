#pragma once
// The player's one window. TMainForm fills it with the show viewer, chooses and opens the show to
// play (the command line, the desktop's open requests, the program's own file), turns the viewer's
// positions and actions into navigation, other shows, pages and programs, maps keys, mouse and wheel
// through the show's own table, keeps the cursor right, remembers the shows that called another one,
// and decides at every close request whether the player ends, returns to a calling show or runs what
// the show names for its end.
//
// StartViewer is the bridge from the program's start into the application's run loop.
//
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/qxInputTypes.h"
#include "engine/qxZylInputMapping.h"
#include "engine/qxZylShowViewer.h"
#include "foundation/SysObj.h"
#include "player/qxActions.h"
#include "player/qxFormUtils.h"
#include "show/loading/ZylActionTypes.h"
#include "toolkit/qxFormServices.h"

namespace orv {

class TQxForm;
class TZylShowLocator;
class TZylSource;

// A show that ran another one and waits to come back: its file and the slide it was on. The text form
// is what the player prints when it returns.
class TRunStackItem : public TRefObject {
 public:
  TRunStackItem(const std::u16string& fileName, int32_t slideIndex);
  // A double quote, the file name, a double quote, " -slide " and the 1-based slide number.
  std::u16string CommandLine() const;

  std::u16string FileName;
  int32_t SlideIndex = 0;
};

class TMainForm : public TFormComponent {
 public:
  // Fills the window of formServices (which must be the toolkit's own window services).
  explicit TMainForm(TFormServices* formServices);
  void AfterConstruction() override;
  void Dispose() override;

  // Program start: which show opens (a file the desktop named at launch, else the command line, else
  // the program's own file) and opening it; true when a show plays.
  bool Init(const std::u16string& fileName);
  void AsyncInit();
  void OnAsynInit(TRefObject* sender, int32_t eventID, TRefObject* data);
  void AsyncTerminate();
  void OnAsynTerminate(TRefObject* sender, int32_t eventID, TRefObject* data);
  // The desktop asks the running player to open a file; a file that does not exist is ignored.
  void DoSystemFileOpen(const std::u16string& fileName);
  void OnFormActiveChange(TRefObject* sender, bool active);
  // The pause state kept while the window was inactive is the viewer's again (once).
  void TakeBackInactivePause();
  void OnMnuExec(TActionsSet* sender, TAction* action);
  void OnMnuUpdate(TActionsSet* sender, TAction* action);
  void DoAnimate() override;
  void DoMouse(qxDrawFrameUtils::TMouseData* mouse) override;
  void DoMouseLeave() override;
  void DoKeyboardAfter(TKeyboardData* data) override;

  // Opening. Packed: a packed show (else a project file); Position: a slide index, or ms with
  // IsTime; NoDialog: never the open-file dialog. True when the show plays.
  bool OpenShow(const std::u16string& fileName, bool packed, int32_t position, bool isTime, bool noDialog);

  // Actions and ending.
  bool PerformZylAction(const TZylActionInfo& info);
  void DoZylAction(TRefObject* sender, const TZylActionInfo& info);
  void DoChangePos(TRefObject* sender, int32_t position, bool ended);
  void DoSnapshotReturn(TRefObject* sender, TImage* image);
  // The close query: true lets the window close (and ends the player).
  bool OnClose(TFormServices* sender);

  // Positions of the current show, in ms.
  bool IsLastSlide(int32_t index);
  int32_t GetSlidePosition(int32_t index);
  int32_t SlideID2Index(const std::u16string& id);
  int32_t GetCurSlideIndex();
  int32_t GetNextSlideBegin(int32_t position, bool withEffect);
  int32_t GetPrevSlideAfterEffect(int32_t position);

  // Keys, mouse, wheel and cursor.
  void KeyPress(TShiftState shift, uint16_t& key, TKeyAction action);
  void Mouse(TShiftState shift, int32_t x, int32_t y, int32_t button, TMouseAction action);
  void Wheel(TShiftState shift, int32_t x, int32_t y, int32_t delta);
  void FullScreenSwitch();
  void SetCursor(int32_t id);
  void CheckMouseCursor(TRefObject* sender);
  void DoMouseEnterLeave(TRefObject* sender);
  void DoMouseFreezedChange(TRefObject* sender);

  TZylShowViewer* Viewer = nullptr;  // a child of the window, which owns it
  TRef<TMouseMonitor> MouseMonitor;
  TRef<TInputMappingClass> InputMapping;
  bool WheelEnabled = true;
  std::u16string CommandFileName;
  std::u16string ShowExeName;
  std::u16string ShowFileName;
  std::u16string ShowDir;
  std::u16string ShowVersion;
  bool FromFileNameCommand = false;
  bool LastSlideReached = false;
  bool ExitRequested = false;
  bool InAction = false;
  std::vector<TRef<TRunStackItem>> RunStack;  // the newest last
  bool StartupMode = false;
  bool Closing = false;
  uint32_t CreateTime = 0;
  bool PausedBeforeInactive = false;
  bool InactivePauseSaved = false;
  bool ResumeWhenReady = false;
  TRef<TActionsSet> Actions;
  TRef<TMainMenuActionsHelper> MainMenu;
  // What ends the player once the close query let the window go; unset, the application ends.
  TProcedure OnTerminate;

 private:
  // The current show's source; nil without a show.
  TZylSource* Source();
  // The show-running procedure of the actions that open another show.
  bool RunPresentation(const std::u16string& param, bool withReturn);
  // Opens File at the position; with a return item that is pushed when the show opens.
  // IsShow tells whether File was a show at all (a failure before the open shows its own box).
  bool RunShowFile(std::u16string file, int32_t position, bool isTime, TRef<TRunStackItem> returnItem,
                   bool& isShow);
  bool OpenShowDialog(bool& dialogShown);
  // Why a show could not be opened, for the log (the user may see only the dialog or the box).
  void LogOpenFailure(const std::u16string& fileName, const std::u16string& reason);
  // The refusal of a show that cannot be opened: the log line, then the error box with BoxText.
  void RefuseShow(const std::u16string& fileName, const std::u16string& reason,
                  const std::u16string& boxText);
  // Why a show is not opened, and how the user learns it: the error box, the version box, the
  // open-file dialog (a name that leads to no show), or the log alone (the password prompt or the
  // screen saver said what there was to say).
  struct TShowRefusal {
    enum TKind { sr_ErrorBox, sr_VersionBox, sr_OpenDialog, sr_LogOnly };
    TKind Kind = sr_LogOnly;
    std::u16string File;     // the file the log line names
    std::u16string Reason;   // what the log line says of it
    std::u16string BoxText;  // the error box's text
    int32_t Version = 0;     // the show's minor version, for the version box
  };
  // The show of Name, or why not. The packed show's reader includes the version test.
  std::optional<TShowRefusal> ReadPackedShow(const std::u16string& name, bool noDialog,
                                             TRef<TZylShowLocator>& locator);
  std::optional<TShowRefusal> ReadProjectShow(const std::u16string& name, TRef<TZylShowLocator>& locator);
  // The show's options, its password and its screen-saver start; Source is the show's source when
  // it may play.
  std::optional<TShowRefusal> AdmitShow(TZylShowLocator* locator, const std::u16string& name, bool packed,
                                        TZylSource*& source);
  // Tells the user (and the log) of the refusal; the result of the open-file dialog where one is
  // offered, else false.
  bool RefuseShow(const TShowRefusal& refusal);
  // The version box; false.
  void ShowVersionBox(int32_t minorVersion);
  void ApplyCursorHiding(TIniFile* ini);
  void RequestClose();
  void TerminatePlayer();
  // OpenShow while a show plays. What the opening cannot get (memory, a thread) may have been
  // missed halfway, in the playing show's engine: then the player ends, saying why, and the answer
  // is false.
  bool OpenShowOrEnd(const std::u16string& fileName, bool packed, int32_t position, bool isTime);

  // The last open-file dialog was left without a choice (or could not be shown).
  bool FDialogCancelled = false;
};

// The one main window (owned by its window), nil before StartViewer makes it and after it ends.
extern TMainForm* MainForm;
// The program's own file: the show played when nothing else is named.
extern std::u16string ZylProgramFile;

// The window's services (standard style, black) with a new TMainForm on them; the caller holds the
// services, which hold the form.
TRef<TFormServices> AllocMainForm(TMainForm*& form);
// Makes the window and runs the application loop until the application ends (Async: the window
// opens its show on the first turn of the loop; else before the loop starts), then frees the window.
void StartViewer(bool async);
// The platform window of toolkit window services; nil for other services.
TQxForm* GetDrawForm(TFormServices* services);
// Link unchanged when it starts, letter case folded, with one of the prefixes; else the first prefix
// put before it.
std::u16string AddUrlPrefix(const std::vector<std::u16string>& prefixes, const std::u16string& link);

}  // namespace orv
