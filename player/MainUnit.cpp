#include "player/MainUnit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/qxApplication.h"
#include "app/qxTimer2.h"
#include "app/wpScreen.h"
#include "dialogs/qxFrameMessageBox.h"
#include "foundation/SysLock.h"
#include "foundation/posix/posixFileAPI.h"
#include "foundation/qxFileUtils.h"
#include "foundation/qxGuards.h"
#include "foundation/qxLocal.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "foundation/vuZivuvoRadez.h"
#include "foundation/wpCommandLine.h"
#include "foundation/zuVed.h"
#include "player/RunAppProc.h"
#include "player/qxScreenSaverUtils.h"
#include "player/qxViewerUtils.h"
#include "player/qxZylDialogUtils.h"
#include "player/qxZylViewerActions.h"
#include "render3d/Dev3DExt2.h"
#include "show/loading/qxZylLoader2.h"
#include "show/loading/qxZylSource2.h"
#include "show/loading/qxZylUnpack.h"
#include "toolkit/ToolkitPorting.h"
#include "toolkit/qxDrawFormServices.h"
#include "toolkit/qxFrameDialogs.h"

namespace orv {

TMainForm* MainForm = nullptr;
std::u16string ZylProgramFile;

namespace {

// Show time per unit of wheel delta.
constexpr int64_t kWheelStep = 700;
// Mouse input is ignored for this long after the window was made.
constexpr uint32_t kMouseDeadTime = 1000;
// The smallest window, in design pixels.
constexpr int32_t kMinWidth = 320;
constexpr int32_t kMinHeight = 180;
// Why a name that exists is not opened as a show.
constexpr char16_t kNotARegularFile[] = u"Not a regular file";
// What the error box says of a packed show whose container is there but cannot be read.
constexpr char16_t kDamagedShow[] = u"Slide-show File Damaged";
// What it says of a show that cannot be read, when nothing more precise is known.
constexpr char16_t kCannotLoadShow[] = u"Can\u0060t Load Show";
constexpr char16_t kCannotLoadProject[] = u"Can\u0060t Load .zyl File";
// Accepted minor versions of packed shows.
constexpr int32_t kMinShowVersion = 33;
constexpr int32_t kMaxShowVersion = 34;
// Seconds of "opt_hc2_hideinterval" whose milliseconds still fit 32 bits.
constexpr int32_t kMaxHideSeconds = std::numeric_limits<int32_t>::max() / 1000;

constexpr uint16_t VK_RETURN = 13;
constexpr uint16_t VK_ESCAPE = 27;
constexpr uint16_t VK_F1 = 112;
constexpr uint16_t VK_APPS = 93;
constexpr uint16_t kBarrierKeys[] = {19, 32, 34, 39, 167, 176, 179};

// A position of the show clamped into the 32-bit range; halves go to the even neighbour.
int32_t RoundPos(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::nearbyint(value);
  if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

int32_t ClampPos(int64_t value) {
  return int32_t(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

TIniFile* CurrentIni() {
  return CurrentShow ? CurrentShow->Project() : nullptr;
}

// A [Main] key of the current show.
bool MainBool(const std::u16string& key, bool def) {
  TIniFile* ini = CurrentIni();
  return ini ? ini->ReadBool(u"Main", key, def) : def;
}
int32_t MainInt(const std::u16string& key, int32_t def) {
  TIniFile* ini = CurrentIni();
  return ini ? ini->ReadInteger(u"Main", key, def) : def;
}
std::u16string MainString(const std::u16string& key) {
  TIniFile* ini = CurrentIni();
  return ini ? ini->ReadString(u"Main", key, u"") : std::u16string();
}

// The index just past the last slide of a show that does not repeat.
bool IsLastSlideIn(TZylSource* source, int32_t index) {
  return source && source->RepMode != rm_Repeat && index == source->SlidesCount;
}

// Where a slide is entered: its start, 1 ms later when it has no incoming transition (so the
// position already belongs to it).
int32_t SlidePositionIn(TZylSource* source, int32_t index) {
  if (!source) return 0;
  if (index < 0) index = 0;
  TSlideTimes times;
  source->GetSlideTimesWithRep(index, times);
  const int32_t result = RoundPos(times.StartTime);
  if (times.EffectDuration == 0 && !IsLastSlideIn(source, index)) return ClampPos(int64_t(result) + 1);
  return result;
}

// A file name as an error box shows it. The box breaks its lines only at blanks: a name longer
// than a screen is wide would make a box wider than the screen. Such a name keeps its start and its
// end (the file's own name), with an ellipsis for the middle; the log keeps it whole.
constexpr size_t kShownNameHead = 40;
constexpr size_t kShownNameTail = 70;

std::u16string ShownName(const std::u16string& name) {
  if (name.size() <= kShownNameHead + kShownNameTail + 10) return name;
  // No cut between the two halves of a surrogate pair.
  const auto isLowSurrogate = [](char16_t c) { return (c & 0xFC00) == 0xDC00; };
  size_t head = kShownNameHead;
  size_t tail = name.size() - kShownNameTail;
  if (isLowSurrogate(name[head])) --head;
  if (isLowSurrogate(name[tail])) --tail;
  return name.substr(0, head) + u"\u2026" + name.substr(tail);
}

// The error box of a show that cannot be read names the show as it was asked for and, where that is
// another file, as it was read.
std::u16string NamesForBox(const std::u16string& name, const std::u16string& file) {
  return name == file ? u"\r\"" + ShownName(name) + u"\""
                      : u"\r\"" + ShownName(name) + u"\" or \"" + ShownName(file) + u"\"";
}

bool IsBarrierKey(uint16_t key) {
  return std::find(std::begin(kBarrierKeys), std::end(kBarrierKeys), key) != std::end(kBarrierKeys);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Run stack

TRunStackItem::TRunStackItem(const std::u16string& fileName, int32_t slideIndex)
    : FileName(fileName), SlideIndex(slideIndex) {}

std::u16string TRunStackItem::CommandLine() const {
  return u"\"" + FileName + u"\" -slide " +
         IntToStr(SlideIndex == std::numeric_limits<int32_t>::max() ? SlideIndex : SlideIndex + 1);
}

// ---------------------------------------------------------------------------------------------
// Creation and teardown

TQxForm* GetDrawForm(TFormServices* services) {
  auto* draw = dynamic_cast<TDrawFormServices*>(services);
  return draw ? draw->GetForm() : nullptr;
}

TMainForm::TMainForm(TFormServices* formServices)
    : TFormComponent(formServices ? formServices->Root : nullptr, true, false, false) {}

void TMainForm::AfterConstruction() {
  TFormComponent::AfterConstruction();
  if (!FormServices) return;
  // Closing only hides the window: StartViewer frees it after the loop.
  FormServices->FreeOnClose = false;
  FormServices->OnCloseQuery = TCloseQueryEvent::Of<&TMainForm::OnClose>(this);
  FormServices->SetConstraints(TSize{IScaleX(kMinWidth), IScaleY(kMinHeight)});
  // The caption a show without one of its own gives the window, which the window's dialogs carry
  // (the open-file dialog is offered before any show is open).
  FormServices->SetCaption(u"Orvandel Player");
  Actions = qxZylViewerActions::InitActions();
  Actions->SetCallbacks(TActionsCallback::Of<&TMainForm::OnMnuExec>(this),
                        TActionsCallback::Of<&TMainForm::OnMnuUpdate>(this));
  MainMenu = qxZylViewerActions::CreateZylViewerMainMenu(Actions.Get(), FormServices);

  TRef<TZylShowViewer> viewer = New<TZylShowViewer>(FormServices);
  Viewer = viewer.Get();
  Viewer->SetEnabledRepStop(true);
  Viewer->OnMouse = TViewerMouseEvent::Of<&TMainForm::Mouse>(this);
  Viewer->OnWheel = TViewerWheelEvent::Of<&TMainForm::Wheel>(this);
  Viewer->OnKey = TViewerKeyEvent::Of<&TMainForm::KeyPress>(this);
  Viewer->OnChangePos = TViewerPosEvent::Of<&TMainForm::DoChangePos>(this);
  Viewer->OnAction = TViewerActionEvent::Of<&TMainForm::DoZylAction>(this);
  Viewer->OnSnapshot = TViewerSnapshotEvent::Of<&TMainForm::DoSnapshotReturn>(this);

  if (TQxForm* form = GetDrawForm(FormServices)) {
    MouseMonitor = New<TMouseMonitor>(form, true);
    MouseMonitor->SetOnMouseEnter(TNotifyEvent::Of<&TMainForm::DoMouseEnterLeave>(this));
    MouseMonitor->SetOnMouseLeave(TNotifyEvent::Of<&TMainForm::DoMouseEnterLeave>(this));
    MouseMonitor->OnMouseFreezedChange = TNotifyEvent::Of<&TMainForm::DoMouseFreezedChange>(this);
    MouseMonitor->OnCheckCursor = TNotifyEvent::Of<&TMainForm::CheckMouseCursor>(this);
    MouseMonitor->OnFormActiveChange =
        TMethod<void(TRefObject*, bool)>::Of<&TMainForm::OnFormActiveChange>(this);
    MouseMonitor->NoMouse = qxViewerUtils::FindCommandParam(u"-nomouse");
  }
  CreateTime = AppTimeGetTime();
}

void TMainForm::Dispose() {
  if (MouseMonitor) {
    MouseMonitor->OnMouseEnter = {};
    MouseMonitor->OnMouseLeave = {};
    MouseMonitor->OnMouseFreezedChange = {};
    MouseMonitor->OnCheckCursor = {};
    MouseMonitor->OnFormActiveChange = {};
    // The self-owning monitor lets go of itself with its window; ours is the last reference then.
    MouseMonitor->ReleaseForm();
    MouseMonitor = nullptr;
  }
  InputMapping = nullptr;
  RunStack.clear();
  MainMenu = nullptr;
  Actions = nullptr;
  if (Viewer) {
    Viewer->OnMouse = {};
    Viewer->OnWheel = {};
    Viewer->OnKey = {};
    Viewer->OnChangePos = {};
    Viewer->OnAction = {};
    Viewer->OnSnapshot = {};
    Viewer = nullptr;
  }
  if (FormServices && FormServices->OnCloseQuery) FormServices->OnCloseQuery = {};
  if (MainForm == this) MainForm = nullptr;
  TFormComponent::Dispose();
}

TRef<TFormServices> AllocMainForm(TMainForm*& form) {
  form = nullptr;
  TRef<TFormServices> services = AllocDrawFrameForm(ffs_Standard, CL_BLACK);
  if (!services) return nullptr;
  TRef<TMainForm> made = New<TMainForm>(services.Get());
  form = made.Get();
  return services;
}

void StartViewer(bool async) {
  MINRETURNDELAY = 4;
  TRef<TFormServices> services;
  try {
    services = AllocMainForm(MainForm);
    if (MainForm && async) {
      MainForm->AsyncInit();
      App->Run();
    } else if (MainForm) {
      if (MainForm->Init(std::u16string()))
        services->Show();
      else
        MainForm->AsyncTerminate();
      App->Run();
    } else {
      App->Terminate();
    }
  } catch (...) {
    // The start failed (the window, its graphics, memory): the log says what ended it, standard error
    // says why, and the status is that of a start that played nothing.
    LogCaughtException("StartViewer");
    FailStart(StartFailureText(std::current_exception()));
    if (App) App->Terminate();
  }
  MainForm = nullptr;
  services = nullptr;
}

void TMainForm::AsyncInit() {
  App->AsyncCall(TAsyncCallEventProc::Of<&TMainForm::OnAsynInit>(this), this, int32_t(App->RegiterEventID()),
                 nullptr);
}

void TMainForm::AsyncTerminate() {
  App->AsyncCall(TAsyncCallEventProc::Of<&TMainForm::OnAsynTerminate>(this), this,
                 int32_t(App->RegiterEventID()), nullptr);
}

void TMainForm::OnAsynInit(TRefObject* /*sender*/, int32_t /*eventID*/, TRefObject* /*data*/) {
  const std::u16string fileName = LastOpenFileFN;
  OnOpenFileCallBack = TOpenFileCallBack::Of<&TMainForm::DoSystemFileOpen>(this);
  Log()->Str(u"DragDrop FN: " + fileName);
  try {
    if (Init(fileName)) {
      Log()->Str(u"Init Ok");
      FormServices->Show();
    } else {
      // Without a message of its own when the password prompt refused: the lines before say why.
      Log()->Str(u"No show opened: the program ends");
      App->Terminate();
    }
  } catch (...) {
    // What the start could not get (memory, a thread, the graphics): the queue that called this would
    // drop the failure and go on, leaving a program that nobody sees and nothing ends. It ends here,
    // saying why.
    LogCaughtException("TMainForm.OnAsynInit");
    FailStart(StartFailureText(std::current_exception()));
    TerminatePlayer();
  }
  Log()->Str(u"Init Finish");
}

void TMainForm::OnAsynTerminate(TRefObject* /*sender*/, int32_t /*eventID*/, TRefObject* /*data*/) {
  App->Terminate();
}

// ---------------------------------------------------------------------------------------------
// Choosing the start show

bool TMainForm::Init(const std::u16string& fileName) {
  StartupMode = qxViewerUtils::FindCommandParam(u"-startup");
  IsCommandCover = COMMANDS && COMMANDS->FindCommand(u"cover");
  std::u16string name;
  // Whether the desktop or the command line named a show; else the program's own file is tried.
  bool named = true;
  if (!fileName.empty()) {
    name = fileName;
    FromFileNameCommand = false;
  } else {
    FromFileNameCommand = qxViewerUtils::GetCommandValue(u"filename", 0, name);
    if (!FromFileNameCommand && !qxViewerUtils::GetCommandValue(u"exename", 0, name)) {
      name = ZylProgramFile;
      named = false;
      // The first token without a dash ends the scan, also when it is the value of a command.
      for (int32_t i = 1; PARAMS && i < PARAMS->GetCount(); ++i) {
        const std::u16string token = PARAMS->GetString(i);
        if (token.empty() || token[0] == u'-') continue;
        if (qxViewerUtils::CheckExtList(token, PACKED_SHOW_EXT_LIST)) {
          name = token;
          named = true;
        }
        break;
      }
    }
    // Relative names are taken from the folder the program was started in.
    name = RestoreAbsolutePath(INITIALPATH, name, u'\\');
  }
  CommandFileName = FromFileNameCommand ? name : std::u16string();
  bool isTime = false;
  const int32_t position = qxViewerUtils::GetCommandSlideIndex(COMMANDS, isTime);
  FDialogCancelled = false;
  const bool result = OpenShow(name, !FromFileNameCommand, position, isTime, false);
  if (result) {
    ShowVersion = CurrentShow ? CurrentShow->Version() : std::u16string();
    Viewer->SetPause(false);
  } else if (ExitCode == 0 && !(FDialogCancelled && !named)) {
    // The player ends without having played: whoever started it with a show must not take that for
    // a show that played to its end, nor for the show's close-dialog action. Only a start that named
    // nothing, whose open-file dialog the user left, is a plain end.
    ExitCode = EXIT_FAILED_START;
  }
  return result;
}

void TMainForm::DoSystemFileOpen(const std::u16string& fileName) {
  if (!FileExists(fileName)) {
    // Ignored without a message: the desktop named a file that is gone.
    LogOpenFailure(fileName, u"file not found");
    return;
  }
  if (!OpenShowOrEnd(fileName, true, 0, false)) return;
  ShowVersion = CurrentShow ? CurrentShow->Version() : std::u16string();
  Viewer->SetPause(false);
}

void TMainForm::OnFormActiveChange(TRefObject* /*sender*/, bool active) {
  if (!Viewer || !CurrentShow || !MainBool(u"opt_pausewheninactive", true)) return;
  if (!active) {
    PausedBeforeInactive = Viewer->GetPause();
    InactivePauseSaved = true;
    Viewer->SetPause(true);
  } else {
    // Only an activation that follows a deactivation gives back the state saved then: the first
    // activation of the window must not start a show that was never running.
    TakeBackInactivePause();
  }
}

void TMainForm::TakeBackInactivePause() {
  if (!InactivePauseSaved) return;
  InactivePauseSaved = false;
  if (Viewer) Viewer->SetPause(PausedBeforeInactive);
}

void TMainForm::OnMnuExec(TActionsSet* /*sender*/, TAction* action) {
  if (!action) return;
  switch (action->Id) {
    case qxZylViewerActions::constMainMenuAbout:
      qxViewerUtils::ShowAboutMessage(FormServices);
      break;
    case qxZylViewerActions::constMainMenuQuit:
      FormServices->CloseForm(true);
      break;
    default:
      break;
  }
}

void TMainForm::OnMnuUpdate(TActionsSet* /*sender*/, TAction* /*action*/) {}

void TMainForm::DoAnimate() {
  TFormComponent::DoAnimate();
  if (!ResumeWhenReady || !Viewer) return;
  TZylEngine* engine = Viewer->GetEngine();
  if (engine && engine->IsReadyForDraw()) {
    ResumeWhenReady = false;
    Viewer->SetPause(false);
  } else {
    PulseAnimate();
  }
}

void TMainForm::DoMouse(qxDrawFrameUtils::TMouseData* mouse) {
  TFormComponent::DoMouse(mouse);
}

void TMainForm::DoMouseLeave() {
  TFormComponent::DoMouseLeave();
}

// ---------------------------------------------------------------------------------------------
// Opening a show

void TMainForm::ShowVersionBox(int32_t minorVersion) {
  std::vector<std::u16string> buttons;
  std::u16string text;
  int32_t downloadIndex = -1;
  if (minorVersion < kMinShowVersion) {
    buttons = {LangID(u"BTN:CLOSE:Close")};
    text = LangID(u"MSG:INVALID_FILE_VERSION:Orvandel Show File version is out of date.");
  } else {
    buttons = {LangID(u"BTN:DOWNLOAD_PLAYER:Download ZylPlayer"), LangID(u"BTN:CLOSE:Close")};
    text = LangID(
        u"MSG:INVALID_PLAYER_VERSION:The \"Orvandel Player\" version is out of date. Download new "
        u"version.");
    downloadIndex = 0;
  }
  const int32_t answer =
      ShowFrameMessageBox(FormServices, text, u"Orvandel Player", buttons, 0, GetDlgIcon(dit_Warning), 1);
  if (answer == downloadIndex) RunAppProc::OpenWebPage(PLAYERDOWNLOADADDRESS);
}

bool TMainForm::OpenShowDialog(bool& dialogShown) {
  dialogShown = true;
  if (!AllocOpenDialog) return false;
  TRef<TFrameFormOpenDialog> dialog = AllocOpenDialog(FormServices);
  if (!dialog) return false;
  dialog->Filter =
      u"Zyl Slideshow|" + qxViewerUtils::JoinExtFilter(PACKED_SHOW_EXT_LIST, true) + u"|All Files|*.*";
  if (!dialog->Execute()) {
    Log()->Str(u"No show chosen in the open-file dialog");
    FDialogCancelled = true;
    return false;
  }
  return OpenShow(dialog->FileName, true, 0, false, true);
}

void TMainForm::LogOpenFailure(const std::u16string& fileName, const std::u16string& reason) {
  Log()->Str(u"Can\u0060t open show \"" + fileName + u"\": " + reason);
}

void TMainForm::RefuseShow(const std::u16string& fileName, const std::u16string& reason,
                           const std::u16string& boxText) {
  LogOpenFailure(fileName, reason);
  qxViewerUtils::ZylErrorMessage(FormServices, boxText);
}

void TMainForm::ApplyCursorHiding(TIniFile* ini) {
  if (!MouseMonitor) return;
  switch (ini->ReadInteger(u"Main", u"opt_hidecursor", 0)) {
    case 1:
      MouseMonitor->SetMouseFreezeInterval(0);
      MouseMonitor->SetMouseFreezed(true);
      break;
    case 2: {
      const int32_t seconds =
          std::clamp(ini->ReadInteger(u"Main", u"opt_hc2_hideinterval", 0), 0, kMaxHideSeconds);
      MouseMonitor->SetMouseFreezeInterval(seconds * 1000);
      MouseMonitor->SetMouseFreezed(true);
      break;
    }
    default:
      MouseMonitor->SetMouseFreezeInterval(0);
      MouseMonitor->SetMouseFreezed(false);
      break;
  }
}

std::optional<TMainForm::TShowRefusal> TMainForm::ReadPackedShow(const std::u16string& name, bool noDialog,
                                                                 TRef<TZylShowLocator>& locator) {
  // The file read: the packed show's real file beside or inside a bundle.
  const std::u16string file = qxViewerUtils::RestoreBundle(name);
  std::u16string errorText;
  std::u16string damage;
  // A pipe or a device would be opened and then waited on for ever: it is refused unopened, as is a
  // folder.
  if (!RegularFileExists(file) && (FileExists(file) || FolderExists(file))) {
    errorText = kNotARegularFile;
  } else {
    try {
      locator = GetExeShow(file, errorText);
    } catch (const std::exception& e) {
      // The container is there, but its directory or its project cannot be read.
      errorText = kDamagedShow;
      damage = OEM2String(e.what());
    }
  }
  if (!locator) {
    TShowRefusal refusal;
    refusal.File = file;
    refusal.Reason = errorText.empty() ? std::u16string(u"not a packed show")
                     : damage.empty()  ? errorText
                                       : errorText + u" (" + damage + u")";
    // A name that leads to no show lets the user choose one; a show that is there but cannot be read
    // is said so, or the user would only choose it again.
    if (!noDialog && !(RegularFileExists(file) && IsZylShowFile(file))) {
      refusal.Kind = TShowRefusal::sr_OpenDialog;
    } else {
      refusal.Kind = TShowRefusal::sr_ErrorBox;
      refusal.BoxText =
          (errorText.empty() ? std::u16string(kCannotLoadShow) : errorText) + NamesForBox(name, file);
    }
    return refusal;
  }
  const int32_t version = locator->MinorVersion();
  if (version < kMinShowVersion || version > kMaxShowVersion) {
    locator = nullptr;
    TShowRefusal refusal;
    refusal.Kind = TShowRefusal::sr_VersionBox;
    refusal.File = file;
    refusal.Reason = u"show version " + IntToStr(version) + u" is not " + IntToStr(kMinShowVersion) +
                     u" to " + IntToStr(kMaxShowVersion);
    refusal.Version = version;
    return refusal;
  }
  return std::nullopt;
}

std::optional<TMainForm::TShowRefusal> TMainForm::ReadProjectShow(const std::u16string& name,
                                                                  TRef<TZylShowLocator>& locator) {
  qxViewerUtils::InitVideoDlls();
  // The file read: the project file's name with "/" for "\".
  const std::u16string file = qxViewerUtils::RestoreRightPath(name);
  std::u16string reason;
  if (RegularFileExists(file)) {
    try {
      locator = GetFileShow(file);
      if (!locator) {
        // A file the user may not read is no file of the wrong kind: the system says what stops it.
        reason = FileReadErrorText(file);
        if (reason.empty()) reason = u"not a project file";
      }
    } catch (const std::exception& e) {
      // The project could be opened but not read through: the show does not open, the log says why.
      reason = OEM2String(e.what());
    }
  } else {
    reason = FileExists(file) || FolderExists(file) ? kNotARegularFile : u"file not found";
  }
  if (locator) return std::nullopt;
  return TShowRefusal{TShowRefusal::sr_ErrorBox, file, reason, kCannotLoadProject + NamesForBox(name, name),
                      0};
}

std::optional<TMainForm::TShowRefusal> TMainForm::AdmitShow(TZylShowLocator* locator,
                                                            const std::u16string& name, bool packed,
                                                            TZylSource*& source) {
  qxViewerUtils::InitShow(locator);
  const std::u16string file =
      packed ? qxViewerUtils::RestoreBundle(name) : qxViewerUtils::RestoreRightPath(name);
  try {
    source = locator->GetSource();
  } catch (const std::exception& e) {
    // Options that cannot be read make a show that cannot be played: refused like one that cannot be
    // read at all.
    return TShowRefusal{
        TShowRefusal::sr_ErrorBox, file, OEM2String(e.what()),
        (packed ? kCannotLoadShow : kCannotLoadProject) + NamesForBox(name, packed ? file : name), 0};
  }
  std::u16string refused;
  if (!qxZylDialogUtils::ZylProtection(FormServices, locator, &refused)) {
    // The prompt is all the user sees of a refusal; the log says which one it was.
    return TShowRefusal{TShowRefusal::sr_LogOnly, name, refused, {}, 0};
  }
  // Screen-saver start; without it display sleep stays blocked while the show plays.
  if (source && source->IsScreenSaver &&
      (qxViewerUtils::FindCommandParam(u"/s") || qxViewerUtils::FindCommandParam(u"/S"))) {
    TScreenSaverUtils* saver = ScreenSaver();
    if (!saver || saver->IsStarted() || !saver->Start()) {
      return TShowRefusal{TShowRefusal::sr_LogOnly,
                          name,
                          saver && saver->IsStarted() ? u"the screen saver runs already"
                                                      : u"the screen saver cannot be started",
                          {},
                          0};
    }
  } else {
    Screen()->SetBlockPowerSave(true);
  }
  return std::nullopt;
}

bool TMainForm::RefuseShow(const TShowRefusal& refusal) {
  switch (refusal.Kind) {
    case TShowRefusal::sr_ErrorBox:
      RefuseShow(refusal.File, refusal.Reason, refusal.BoxText);
      return false;
    case TShowRefusal::sr_VersionBox:
      LogOpenFailure(refusal.File, refusal.Reason);
      ShowVersionBox(refusal.Version);
      return false;
    case TShowRefusal::sr_OpenDialog: {
      LogOpenFailure(refusal.File, refusal.Reason);
      bool shown = false;
      return OpenShowDialog(shown);
    }
    case TShowRefusal::sr_LogOnly:
      LogOpenFailure(refusal.File, refusal.Reason);
      return false;
  }
  return false;
}

bool TMainForm::OpenShow(const std::u16string& fileName, bool packed, int32_t position, bool isTime,
                         bool noDialog) {
  if (!Viewer) return false;
  const std::u16string name = fileName;
  const bool wasRunning = !Viewer->GetPause();
  if (wasRunning) Viewer->SetPause(true);

  TRef<TZylShowLocator> locator;
  TZylSource* source = nullptr;
  std::optional<TShowRefusal> refusal =
      packed ? ReadPackedShow(name, noDialog, locator) : ReadProjectShow(name, locator);
  if (!refusal) refusal = AdmitShow(locator.Get(), name, packed, source);
  if (refusal) return RefuseShow(*refusal);

  TIniFile* ini = locator->Project();
  int32_t start = 0;
  if (position > 0 || isTime) {
    if (isTime) {
      start = position;
    } else {
      // The slide position is the new show's, which is not current yet.
      start = SlidePositionIn(source, position);
    }
  }
  // The engine plays copies of the accessor and tree; the previous show goes only once the new one
  // is in the viewer, so nothing the engine still reads is freed under it.
  Viewer->Open(locator->Accessor(), ini, start);
  SetCurrentShow(locator.Get(), false);

  InputMapping = New<TInputMappingClass>(ini);
  WheelEnabled = !ini->ReadBool(u"Main", u"opt_lockwheel", false);
  FormServices->SetCaption(ini->ReadString(u"Main", u"opt_scr_caption", u"Orvandel Player"));
  ApplyCursorHiding(ini);

  if (wasRunning) Viewer->SetPause(false);
  ShowExeName = name;
  ShowFileName = name;
  const std::u16string exeName = ini->ReadString(u"Main", u"opt_exefn", u"");
  if (!exeName.empty() && !packed) {
    ShowExeName = exeName;
    ReplaceExeByPreviewFile = TPreviewReplacement{exeName, name};
  }
  ShowDir = ExtractFilePath(ShowExeName, false);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Positions

TZylSource* TMainForm::Source() {
  return CurrentShow ? CurrentShow->GetSource() : nullptr;
}

bool TMainForm::IsLastSlide(int32_t index) {
  return IsLastSlideIn(Source(), index);
}

int32_t TMainForm::GetSlidePosition(int32_t index) {
  return SlidePositionIn(Source(), index);
}

int32_t TMainForm::SlideID2Index(const std::u16string& id) {
  TZylSource* source = Source();
  if (!source) return -1;
  for (size_t i = 0; i < source->Slides.size(); ++i)
    if (source->Slides[i].SlideId == id) return int32_t(i);
  return -1;
}

int32_t TMainForm::GetCurSlideIndex() {
  TZylSource* source = Source();
  if (!source || !Viewer) return 0;
  return source->GetSlideIndex(Viewer->GetPosition());
}

int32_t TMainForm::GetNextSlideBegin(int32_t position, bool withEffect) {
  TZylSource* source = Source();
  if (!source) return position;
  // A repeating show without length lays every pass onto the first: nothing starts later than its
  // last slide, and the walk would go on to the largest index.
  const int32_t last =
      source->RepMode == rm_Repeat && source->ShowLength > 0 ? 2147483646 : source->SlidesCount - 1;
  int32_t i = std::min(source->GetSlideIndex(position), last);
  TSlideTimes times;
  int32_t start = 0;
  do {
    ++i;
    source->GetSlideTimesWithRep(i, times);
    start = RoundPos(times.StartTime);
  } while (!(position < start || i >= last));
  if (times.EffectDuration == 0 && !IsLastSlide(i)) return ClampPos(int64_t(start) + 1);
  if (withEffect) return ClampPos(int64_t(start) + RoundPos(times.EffectDuration));
  return start;
}

int32_t TMainForm::GetPrevSlideAfterEffect(int32_t position) {
  TZylSource* source = Source();
  if (!source) return 0;
  int32_t i = source->GetSlideIndex(position);
  TSlideTimes times;
  source->GetSlideTimesWithRep(i, times);
  if (position < times.EndTime) {
    --i;
    if (i <= 0) return 0;
    source->GetSlideTimesWithRep(i, times);
  }
  const int32_t p = RoundPos(times.StartTime + times.EffectDuration);
  if (int64_t(position) - p >= 500) return p;
  --i;
  if (i == 0) return 0;
  source->GetSlideTimesWithRep(i, times);
  return RoundPos(times.StartTime + times.EffectDuration);
}

// ---------------------------------------------------------------------------------------------
// Actions

std::u16string AddUrlPrefix(const std::vector<std::u16string>& prefixes, const std::u16string& link) {
  for (const std::u16string& prefix : prefixes)
    if (WideLowerCase(link.substr(0, prefix.size())) == prefix) return link;
  return prefixes.empty() ? link : prefixes.front() + link;
}

void TMainForm::TerminatePlayer() {
  if (OnTerminate)
    OnTerminate();
  else if (App)
    App->Terminate();
}

void TMainForm::RequestClose() {
  if (FormServices) FormServices->CloseForm(true);
}

bool TMainForm::OpenShowOrEnd(const std::u16string& fileName, bool packed, int32_t position, bool isTime) {
  try {
    return OpenShow(fileName, packed, position, isTime, false);
  } catch (...) {
    // Neither the show asked for nor the one that played can be trusted to go on, and a window that
    // stayed would show neither; the queue that called this would drop the failure and go on.
    LogCaughtException("TMainForm.OpenShow");
    FailStart(StartFailureText(std::current_exception()));
    TerminatePlayer();
    return false;
  }
}

bool TMainForm::PerformZylAction(const TZylActionInfo& info) {
  if (!Viewer) return false;
  TZylEngine* engine = Viewer->GetEngine();
  switch (info.Action) {
    case tpa_Exit:
      ExitRequested = true;
      RequestClose();
      return true;
    case tpa_Prev:
      Viewer->SetPosition(GetPrevSlideAfterEffect(Viewer->GetPosition()), Viewer->GetPause());
      return true;
    case tpa_Next:
      if (engine && engine->GetStoppedAtBarrier()) {
        engine->ClearStoppedAtBarrier();
        return true;
      }
      ResumeWhenReady = !Viewer->GetPause();
      Viewer->SetPause(true);
      Viewer->SetPosition(GetNextSlideBegin(Viewer->GetPosition(), !ResumeWhenReady), true);
      if (ResumeWhenReady) PulseAnimate();
      return true;
    case tpa_Pause:
      if (engine && engine->GetStoppedAtBarrier()) {
        engine->ClearStoppedAtBarrier();
      } else if (ResumeWhenReady) {
        // A playing show that jumped waits paused for its slides, and plays on once they are ready:
        // to the user it plays, and the key pauses it.
        ResumeWhenReady = false;
        Viewer->SetPause(true);
      } else {
        Viewer->SetPause(!Viewer->GetPause());
      }
      return true;
    case tpa_Print:
      Viewer->AsyncGetSnapshot();
      return true;
    case tpa_GoToSlide: {
      ResumeWhenReady = !Viewer->GetPause();
      Viewer->SetPause(true);
      const int32_t slide = info.Index == -1 ? SlideID2Index(info.Param) : ClampPos(int64_t(info.Index) - 1);
      Viewer->SetPosition(GetSlidePosition(slide));
      if (ResumeWhenReady) PulseAnimate();
      return true;
    }
    case tpa_OpenWebPage:
      RunAppProc::OpenWebPage(AddUrlPrefix({u"http://", u"https://"}, info.Param));
      return true;
    case tpa_WriteEmail:
      RunAppProc::ShellOpen(AddUrlPrefix({u"mailto:"}, info.Param), u"", true);
      return true;
    case tpa_RunApp:
    case tpa_RunAppAndExit: {
      TRef<TStringList> tokens = New<TStringList>();
      ParseParams(info.Param, tokens.Get());
      if (tokens->GetCount() > 0 && qxViewerUtils::CheckExtList(tokens->GetString(0), PACKED_SHOW_EXT_LIST)) {
        TZylActionInfo again = info;
        again.Action = info.Action == tpa_RunApp ? tpa_RunPresentationAndReturn : tpa_RunPresentation;
        return PerformZylAction(again);
      }
      if (info.Action == tpa_RunAppAndExit) RequestClose();
      RunAppProc::ShellOpen(info.Param, u"", true);
      return true;
    }
    case tpa_RunPresentation:
    case tpa_RunPresentationAndReturn:
      return RunPresentation(info.Param, info.Action == tpa_RunPresentationAndReturn);
    case tpa_Stop:
      Viewer->SetPause(true);
      Viewer->SetPosition(0, true);
      return true;
    case tpa_CloseDialog:
      ExitRequested = true;
      ExitCode = EXIT_CLOSE_DIALOG;
      RequestClose();
      return true;
    case tpa_SetPosition:
      Viewer->SetPosition(info.Index, Viewer->GetPause());
      return true;
    default:
      return false;
  }
}

bool TMainForm::RunPresentation(const std::u16string& param, bool withReturn) {
  TRef<TStringList> list = New<TStringList>();
  TRef<TCommandsStorage> commands = New<TCommandsStorage>();
  ParseCommandLine(param, list.Get(), commands.Get());
  std::u16string file;
  qxViewerUtils::GetCommandValueEx(commands.Get(), u"", 0, file);
  StdDebugOut(u"Info.URI " + ExtractFileName(file));
  bool isTime = false;
  const int32_t position = qxViewerUtils::GetCommandSlideIndex(commands.Get(), isTime);
  TRef<TRunStackItem> item;
  if (withReturn) item = New<TRunStackItem>(ShowFileName, GetCurSlideIndex());
  bool isShow = false;
  const bool result = RunShowFile(file, position, isTime, item, isShow);
  // A show that failed to open ends the player; a file that is no show only gets its box.
  if (!result && isShow && !withReturn) {
    ExitRequested = true;
    RequestClose();
  }
  return result;
}

bool TMainForm::RunShowFile(std::u16string file, int32_t position, bool isTime,
                            TRef<TRunStackItem> returnItem, bool& isShow) {
  isShow = false;
  file = qxViewerUtils::RestoreRightPath(file);
  if (!FileExists(file)) {
    const std::u16string beside = SmartConcatPath(ShowDir, ExtractFileName(file));
    if (FileExists(beside)) file = beside;
  }
  const std::u16string exeFn = MainString(u"opt_exefn");
  if (!FileExists(qxViewerUtils::RestoreBundle(file)) && !exeFn.empty()) {
    const std::u16string exeDir =
        qxViewerUtils::RestoreRightPath(ExtractFilePath(qxViewerUtils::RestoreRightPath(exeFn), false));
    const std::u16string rel = ExtractRelativePath(exeDir, ExtractFilePath(file, false));
    const std::u16string a = SmartConcatPath(RestoreAbsolutePath(ShowDir, rel, u'\\'), ExtractFileName(file));
    if (FileExists(qxViewerUtils::RestoreBundle(a))) {
      file = a;
    } else {
      const std::u16string b = SmartConcatPath(ShowDir, ExtractFileName(file));
      if (FileExists(qxViewerUtils::RestoreBundle(b))) file = b;
    }
  }
  const std::u16string real = qxViewerUtils::RestoreBundle(file);
  isShow = !CommandFileName.empty() && file == CommandFileName;
  std::u16string reason;
  if (!isShow) {
    // Only a regular file is read for its version: a pipe would hold the player in its opening.
    if (!RegularFileExists(real)) {
      reason = FileExists(real) || FolderExists(real) ? kNotARegularFile : u"file not found";
    } else {
      std::u16string version;
      try {
        isShow = GetZylExeFileVersion(real, version, &reason);
        if (!isShow && reason.empty()) reason = u"not a packed show";
      } catch (const std::exception& e) {
        // A container whose directory cannot be read is a corrupted file, not a show.
        reason = std::u16string(kDamagedShow) + u" (" + OEM2String(e.what()) + u")";
      }
    }
  }
  if (!isShow) {
    RefuseShow(real, reason,
               (FileExists(file) ? u"Not a Orvandel Studio show or file corrupted:\r"
                                 : u"Orvandel Studio show file not found:\r") +
                   ShownName(file));
    return false;
  }
  Log()->Str(u"Open show: " + file);
  const bool wasPaused = Viewer->GetPause();
  if (!OpenShowOrEnd(file, file != CommandFileName, position, isTime)) {
    if (returnItem) Viewer->SetPause(wasPaused);
    return false;
  }
  if (returnItem) RunStack.push_back(returnItem);
  Viewer->SetPause(false);
  return true;
}

void TMainForm::DoZylAction(TRefObject* /*sender*/, const TZylActionInfo& info) {
  if (!Viewer || InAction) return;
  InAction = true;
  auto done = MakeScopeGuard([this] { InAction = false; });
  PerformZylAction(info);
}

void TMainForm::DoChangePos(TRefObject* /*sender*/, int32_t /*position*/, bool ended) {
  if (Closing || !ended || !Source() || Source()->RepMode != rm_Exit) return;
  LastSlideReached = true;
  ExitRequested = true;
  RequestClose();
}

void TMainForm::DoSnapshotReturn(TRefObject* /*sender*/, TImage* image) {
  if (!Viewer) return;
  const bool paused = Viewer->GetPause();
  Viewer->SetPause(true);
  auto restore = MakeScopeGuard([this, paused] {
    if (Viewer) Viewer->SetPause(paused);
  });
  qxZylDialogUtils::ZylPrintDialog(FormServices, image, GetCurSlideIndex());
}

bool TMainForm::OnClose(TFormServices* /*sender*/) {
  if (Closing) return false;
  Closing = true;
  bool answer = true;
  if (CurrentShow) {
    int32_t runMode = MainInt(u"opt_runapponexit", 0);
    if (MainBool(u"opt_runapponexitiflastslide", true) && !LastSlideReached) runMode = 0;
    LastSlideReached = false;
    const bool exit = ExitRequested;
    if (!exit) runMode = 0;
    ExitRequested = false;
    bool handled = false;
    const std::u16string target = MainString(u"opt_runapponexitfn");
    if (runMode > 0 && !target.empty()) {
      const bool ran =
          PerformZylAction(TZylActionInfo{runMode == 2 ? tpa_RunPresentation : tpa_RunApp, 0, target});
      handled = runMode == 2 && ran;
    }
    if (!handled && exit && !RunStack.empty()) {
      TRef<TRunStackItem> item = RunStack.back();
      RunStack.pop_back();
      StdDebugOut(u"RunItem.URI " + ExtractFileName(item->CommandLine()));
      bool isShow = false;
      handled = RunShowFile(item->FileName, item->SlideIndex, false, nullptr, isShow);
    }
    if (!handled && Viewer) {
      Viewer->OnChangePos = {};
      Viewer->OnAction = {};
      Viewer->OnSnapshot = {};
    }
    answer = !handled;
  }
  Closing = false;
  if (answer) {
    if (Viewer) Viewer->SetPause(true);
    TerminatePlayer();
  }
  return answer;
}

// ---------------------------------------------------------------------------------------------
// Keys, mouse, wheel and cursor

void TMainForm::KeyPress(TShiftState shift, uint16_t& key, TKeyAction action) {
  // A key that reaches the window shows it has the keyboard, whatever order the desktop's word of
  // its activation comes in: the pause state kept while it was inactive comes back before the key
  // acts, and a word of activation that comes after finds nothing to give back that would undo it.
  if (action == kDown) TakeBackInactivePause();
  if (StartupMode) {
    if (action == kDown && key == VK_RETURN) PerformZylAction(TZylActionInfo{tpa_CloseDialog, 0, u""});
    return;
  }
  TZylEngine* engine = Viewer ? Viewer->GetEngine() : nullptr;
  if (engine && engine->IsDialogMode()) {
    if (action == kDown && key == VK_ESCAPE) Viewer->PostCloseDialog();
    if (key != VK_F1) return;
  }
  if (!InputMapping) return;
  const uint16_t code = key;
  if (TKeyMap* map = InputMapping->ProcessKey(shift, key, action)) {
    if (map->Action.Action == tpa_Help) {
      if (Viewer && engine) Viewer->PostHelp();
      return;
    }
    const TZylActionInfo info = map->Action;
    key = 0;
    PerformZylAction(info);
  } else if (action == kDown && code == VK_RETURN && shift == TShiftState{ssAlt}) {
    FullScreenSwitch();
  } else if (action == kDown && code == VK_APPS && shift.IsEmpty() && Actions) {
    // No menu bar here: the application menu comes up as a pop-up over the window, at its centre (a
    // pop-up's place is a point of the screen).
    const TPoint centre = ClientToAbsolute(GetWidth() / 2, GetHeight() / 2);
    TFormServices::TrackPopupMenu(
        FormServices,
        Actions
            ->MakeMenuI({qxZylViewerActions::constMainMenuAbout, -1, qxZylViewerActions::constMainMenuQuit})
            .Detach(),
        centre.X, centre.Y, true);
  }
  engine = Viewer ? Viewer->GetEngine() : nullptr;
  if (InputMapping && !InputMapping->SynchPermitControl && action == kDown && engine &&
      engine->GetStoppedAtBarrier() && IsBarrierKey(code))
    engine->ClearStoppedAtBarrier();
}

void TMainForm::DoKeyboardAfter(TKeyboardData* data) {
  TFormComponent::DoKeyboardAfter(data);
  if (data->Handled) return;
  uint16_t key = data->Key;
  KeyPress(data->Shift, key, data->Action);
  data->Key = key;
  if (key == 0) data->Handled = true;
}

void TMainForm::Mouse(TShiftState shift, int32_t x, int32_t y, int32_t button, TMouseAction action) {
  if ((MouseMonitor && MouseMonitor->NoMouse) || uint32_t(AppTimeGetTime() - CreateTime) < kMouseDeadTime ||
      !Viewer)
    return;
  CheckMouseCursor(this);
  TZylActionInfo info;
  if (InputMapping) InputMapping->ProcessMouse(info, shift, x, y, button, action);
  if (MouseMonitor && MouseMonitor->Freezed && info.Action != tpa_Help) {
    if (info.Action != tpa_None) PerformZylAction(info);
    return;
  }
  const bool handled = info.Action != tpa_None ? Viewer->ProcessMouseEx(shift, x, y, button, action, info)
                                               : Viewer->ProcessMouse(shift, x, y, button, action);
  if (!handled && action == mDblClick && info.Action == tpa_None && CurrentShow &&
      MainInt(u"opt_hidecursor", 0) != 1 && MainBool(u"opt_fcp", false))
    FullScreenSwitch();
}

void TMainForm::Wheel(TShiftState shift, int32_t /*x*/, int32_t /*y*/, int32_t delta) {
  if (!WheelEnabled || !Viewer) return;
  if (shift == TShiftState{ssCtrl}) {
    const int32_t position = delta < 0 ? GetNextSlideBegin(Viewer->GetPosition(), Viewer->GetPause())
                                       : GetPrevSlideAfterEffect(Viewer->GetPosition());
    Viewer->SetPosition(position, Viewer->GetPause());
  } else {
    Viewer->SetPosition(ClampPos(int64_t(Viewer->GetPosition()) - int64_t(delta) * kWheelStep));
  }
}

void TMainForm::FullScreenSwitch() {
  if (FormServices) FormServices->SetFullScreen(!FormServices->GetFullScreen());
}

void TMainForm::SetCursor(int32_t id) {
  if (!Viewer || Viewer->Cursor == id) return;
  Viewer->Cursor = id;
  Viewer->UpdateMouse();
}

void TMainForm::CheckMouseCursor(TRefObject* /*sender*/) {
  if (!Viewer || Viewer->Cursor == -1) return;
  TZylEngine* engine = Viewer->GetEngine();
  if (!engine) return;
  SetCursor(engine->GetMouseOverObject() && engine->GetMouseOverName() != "TZylButton" ? 4 : 0);
}

void TMainForm::DoMouseEnterLeave(TRefObject* /*sender*/) {
  if (!Viewer || !MouseMonitor || MouseMonitor->IsMouseInFormClientArea()) return;
  Viewer->ProcessMouse(TShiftState{}, 2147483647, 2147483647, 0, mMove);
}

void TMainForm::DoMouseFreezedChange(TRefObject* /*sender*/) {
  if (!MouseMonitor) return;
  if (!MouseMonitor->Freezed) {
    SetCursor(0);
    return;
  }
  TZylEngine* engine = Viewer ? Viewer->GetEngine() : nullptr;
  if (engine && engine->GetMouseOverName() == "NavPanel")
    MouseMonitor->SetMouseFreezed(false);
  else
    SetCursor(-1);
}

// ---------------------------------------------------------------------------------------------
// Unit

namespace {

void StartMainUnit() {
  ZylProgramFile = PROGRAMFILE;
}

void EndMainUnit() {
  ZylProgramFile.clear();
}

TUnitRegistration MainUnitRegistration(uo_MainUnit, "MainUnit", StartMainUnit, EndMainUnit);

}  // namespace

}  // namespace orv
