#include "player/qxViewerUtils.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <string_view>

#include "app/qxApplication.h"
#include "app/wpScreen.h"
#include "dialogs/qxFrameMessageBox.h"
#include "foundation/qxFileUtils.h"
#include "foundation/qxLocal.h"
#include "foundation/qxLog.h"
#include "foundation/qxStream.h"
#include "foundation/qxStringUtils.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "foundation/vuZivuvoRadez.h"
#include "foundation/wpSystemFolders.h"
#include "foundation/zuVed.h"
#include "imaging/qxColorProfile.h"
#include "media/MediaPorting.h"
#include "player/RunAppProc.h"
#include "show/loading/qxZylLoader2.h"
#include "show/loading/qxZylUnpack.h"
#include "toolkit/qxControlStyles.h"

namespace orv {

std::u16string ABOUTSITEADDRESS = u"https://orvandel.example/";
std::u16string PLAYERDOWNLOADADDRESS = u"https://orvandel.example/download/";

const std::vector<std::u16string> PACKED_SHOW_EXT_LIST{u"exe", u"vorshow", u"orvandel"};

namespace {

constexpr char16_t kLowColorsMessage[] =
    u"Currently you have 256 or 16 colors display mode.\rSet True color or High color display mode.";

// The libraries stay loaded for the rest of the run once a load succeeded; until then every call
// tries again.
bool VideoDllsLoaded = false;
std::u16string LoadedVideoFolder;

// Where the ICC header keeps its signature "acsp", and the header's size.
constexpr size_t kICCSignatureOffset = 36;
constexpr size_t kICCHeaderSize = 128;

bool LooksLikeICC(const TBytes& data) {
  return data.size() >= kICCHeaderSize && data[kICCSignatureOffset] == 'a' &&
         data[kICCSignatureOffset + 1] == 'c' && data[kICCSignatureOffset + 2] == 's' &&
         data[kICCSignatureOffset + 3] == 'p';
}

// The profile the "icc" value names; nil when it names a file that does not exist.
TRef<TColorProfile> ProfileFromOption(std::u16string value) {
  if (value.empty() || WideLowerCase(value) == u"auto") value = DisplayProfileName;
  const std::u16string folded = WideLowerCase(value);
  if (folded == u"srgb") return sRGB;
  if (folded == u"adobergb") return AdobeRGB;
  if (folded == u"funkyrgb") return FunkyRGB;
  if (!FileExists(value)) return nullptr;
  TBytes data;
  // A file that is not an ICC profile would only fail later, inside every colour transform: it
  // counts as unreadable.
  if (!ReadBytesFromFile(value, data) || !LooksLikeICC(data)) return sRGB;
  TRef<TColorProfile> profile = ColorProfileData2ColorProfile(std::move(data), value);
  return profile ? profile : sRGB;
}

// Loads the libraries of folder (empty: the system's) and reports where they came from.
bool LoadVideoDlls(const std::u16string& folder, const std::u16string& label) {
  if (!LOADDECODERLIBRARIES || !LOADDECODERLIBRARIES(folder)) return false;
  StdDebugOut(u"FFMpeg Inited from : " + label);
  VideoDllsLoaded = true;
  LoadedVideoFolder = folder;
  return true;
}

// The About box, made on first use and kept for the rest of the run.
TRef<TFrameMessageBox> AboutBox;

constexpr char16_t kProductVersion[] = u"12";
constexpr char16_t kProductBeta[] = u"1";
// Nothing shows the build text; it stays beside the version it belongs to.
[[maybe_unused]] constexpr char16_t kProductBuild[] = u"Build 1";
constexpr char16_t kAboutNotice[] =
    u"Copyright \u00A9 2026 the makers of Orvandel Player. All rights reserved.";
constexpr int32_t kAboutMaxTextWidth = 420;

TFrameMessageBox* MakeAboutBox(TFormServices* formServices) {
  AboutBox = AllocFrameMessageBox();
  if (!AboutBox) return nullptr;
  TFormServices* window = AboutBox->Window.Get();
  // Closing only hides the window: the box is shown again by the next call.
  window->FreeOnClose = false;
  window->SetCaption(qxViewerUtils::GetProductName());
  SetIconImageToFrameImage(AboutBox->GetIcon(), GetDlgIcon(dit_Information), true);
  if (TFrameButton* visit = AboutBox->AddBtn(LangID(u"BTN:VISIT_SITE:Visit Site"))) {
    visit->SetDefaulted(true);
    visit->SetFocus();
  }
  if (TFrameButton* ok = AboutBox->AddBtn(LangID(u"BTN:OK:Ok"))) ok->SetCancel(true);
  AboutBox->ModalResult = -1;
  TControlStyles* styles = AboutBox->GetControlStyles();
  const int32_t wrap =
      static_cast<int32_t>(std::lround(kAboutMaxTextWidth * (styles ? styles->ScaleX : 1.0)));
  AboutBox->AddCaptionEx(LangID(u"MSG:About:Orvandel Player") + u"\r\r" + kAboutNotice, u'\r', wrap);
  if (formServices && formServices->GetVisible())
    window->ToCenterOf(formServices->GetBounds());
  else
    window->ToScreenCenter();
  return AboutBox.Get();
}

void FinalizeViewerUtils();

// Says on standard error that no log file could be written, naming where it was looked for: beside
// the program, then in the user's state folder.
void NoLogFileLine() {
  const std::u16string beside = DefaultLogFileName();
  const std::u16string folder = LogStateFolder();
  std::u16string places = u"\"" + beside + u"\"";
  if (!folder.empty()) places += u" nor in \"" + folder + u"\"";
  const std::string line = WideStringToUTF8(ErrorCaption() + u":  no log file can be written at " + places +
                                            u": the log is not kept") +
                           "\n";
  std::fputs(line.c_str(), stderr);
}

TUnitRegistration ViewerUtilsUnit(uo_qxViewerUtils, "qxViewerUtils", nullptr, FinalizeViewerUtils);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start-up errors and options

std::u16string ErrorCaption() {
  return ChangeFileExt(ExtractFileName(PROGRAMFILE), u"") + u" Error";
}

void PrintStartupError(const std::u16string& message) {
  WriteStdOutLine(WideStringToUTF8(ErrorCaption() + u":  " + message));
}

void FailStart(std::string_view why) noexcept {
  ExitCode = EXIT_FAILED_START;
  try {
    const std::string line = WideStringToUTF8(ErrorCaption() + u":  ") + std::string(why) + "\n";
    std::fputs(line.c_str(), stderr);
  } catch (...) {
    // Short of memory even for the line: the status alone tells the failure.
  }
}

std::string StartFailureText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return "not enough memory to play the show";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    // Nothing but its kind can be told of it.
    return "unknown error";
  }
  return "unknown error";
}

void ShowColorOptions() {
  if (!COMMANDS) return;
  if (COMMANDS->FindCommand(u"noicc")) {
    GlobalDisableColorManagement = true;
    return;
  }
  TCommand* icc = COMMANDS->FindCommand(u"icc");
  if (!icc) return;
  TCommandItem* first = icc->GetCommand(0);
  GlobalColorProfileOverride = ProfileFromOption(first ? first->Value : std::u16string());
}

bool InitFFMpegFromFolder(const std::u16string& folder, const std::u16string& label) {
  if (folder.empty() || !FolderExists(folder)) return false;
  return LoadVideoDlls(folder, label);
}

bool FindParamInList(TStringList* list, const std::u16string& text) {
  if (!list) return false;
  for (int32_t i = 0; i < list->GetCount(); ++i)
    if (list->GetString(i) == text) return true;
  return false;
}

namespace qxViewerUtils {

bool CheckRequirements() {
  // A depth of 0 is no display at all, not one of few colours: the application's start that
  // follows fails and says why.
  const int32_t bits = Screen()->GetScreenBPP();
  if (bits == 0 || bits > 15) return true;
  PrintStartupError(kLowColorsMessage);
  return false;
}

void InitZylParams() {
  if (COMMANDS && COMMANDS->FindCommand(u"filelog")) {
    TRef<TFileLog> log = New<TFileLog>(std::u16string(), false);
    // A log asked for and silently kept nowhere would look like a run that had nothing to say.
    if (log->FileName().empty()) NoLogFileLine();
    SetLog(log.Detach());
  } else if (COMMANDS && COMMANDS->FindCommand(u"log"))
    SetLog(New<TConsoleLog>().Detach());
  WriteStartBanner();
  ShowColorOptions();
}

void InitVideoDlls(TZylShowLocator* /*locator*/) {
  if (VideoDllsLoaded) return;
  const std::u16string bundled = AddPathDelimiter(GetBundleFrameworksDir()) + u"LibAV";
  if (FolderExists(bundled)) {
    InitFFMpegFromFolder(bundled, u"Bundle");
    return;
  }
  // No copy of the program's own: the system's libraries, as a Linux install provides them.
  LoadVideoDlls(std::u16string(), u"System");
}

void ShowAboutMessage(TFormServices* formServices) {
  TFrameMessageBox* box = AboutBox ? AboutBox.Get() : MakeAboutBox(formServices);
  if (!box) return;
  // Each showing starts on the default button, whichever button closed the box last time.
  if (TFrameButton* visit = box->GetBtn(0)) visit->SetFocus();
  box->ModalResult = -1;
  if (box->Window->ShowModal(formServices) && box->ModalResult == 0)
    RunAppProc::OpenWebPage(ABOUTSITEADDRESS);
}

std::u16string GetProductName() {
  std::u16string version = kProductVersion;
  if (version.find(u'.') == std::u16string::npos) version += u".0";
  std::u16string name = u"Orvandel Player " + version;
  if (!std::u16string_view(kProductBeta).empty()) name += u" Beta " + std::u16string(kProductBeta);
  return name;
}

std::u16string RestoreBundle(const std::u16string& fileName) {
  if (IsPreviewedExe(fileName)) return fileName;
  for (auto ext = PACKED_SHOW_EXT_LIST.rbegin(); ext != PACKED_SHOW_EXT_LIST.rend(); ++ext) {
    const std::u16string candidate =
        CheckExtList(fileName, {*ext}) ? fileName : ChangeFileExt(fileName, u"." + *ext);
    if (FileExists(candidate)) return candidate;
  }
  const std::u16string bundle =
      CheckExtList(fileName, {u"app"}) ? fileName : ChangeFileExt(fileName, u".app");
  if (FolderExists(bundle)) {
    const std::u16string data = bundle + u"/Contents/Resources/slideshow.dat";
    if (FileExists(data)) return data;
  }
  return fileName;
}

std::u16string RestoreRightPath(const std::u16string& path) {
  std::u16string result = path;
  RestPathDelimiters(result);
  return result;
}

bool CheckExtList(const std::u16string& fileName, const std::vector<std::u16string>& extensions) {
  // The position is 1-based: the extension starts at that index.
  const size_t pos = size_t(GetFileExtPos(fileName));
  if (pos > fileName.size()) return false;
  const std::u16string ext = WideLowerCase(fileName.substr(pos));
  for (const std::u16string& e : extensions)
    if (ext == WideLowerCase(e)) return true;
  return false;
}

void ZylErrorMessage(TFormServices* formServices, const std::u16string& text) {
  DarkMode = false;
  ShowFrameMessageBox(formServices, text, ErrorCaption(), {u"Ok"}, 0, GetDlgIcon(dit_Error), 1);
}

std::u16string JoinExtFilter(const std::vector<std::u16string>& extensions, bool reverse) {
  std::u16string result;
  const size_t n = extensions.size();
  for (size_t i = 0; i < n; ++i) {
    if (!result.empty()) result += u";";
    result += u"*." + extensions[reverse ? n - 1 - i : i];
  }
  return result;
}

void InitShow(TZylShowLocator* locator) {
  InitVideoDlls(locator);
}

bool FindCommandParam(const std::u16string& text) {
  if (!PARAMS) return false;
  for (int32_t i = 1; i < PARAMS->GetCount(); ++i)
    if (PARAMS->GetString(i) == text) return true;
  return false;
}

bool GetCommandValueEx(TCommandsStorage* storage, const std::u16string& key, int32_t index,
                       std::u16string& value) {
  value.clear();
  TCommand* command = storage ? storage->FindCommand(WideLowerCase(key)) : nullptr;
  TCommandItem* item = command ? command->GetCommand(index) : nullptr;
  if (!item) return false;
  value = item->Value;
  return true;
}

bool GetCommandValue(const std::u16string& key, int32_t index, std::u16string& value) {
  return GetCommandValueEx(COMMANDS, key, index, value);
}

int32_t GetCommandSlideIndex(TCommandsStorage* storage, bool& isTime) {
  isTime = false;
  auto position = [](const std::u16string& text) {
    const int32_t n = StrToIntDef(text, 0);
    return n < 1 ? 0 : n - 1;
  };
  std::u16string value;
  if (GetCommandValueEx(storage, u"slide", 0, value)) return position(value);
  if (GetCommandValueEx(storage, u"time", 0, value)) {
    isTime = true;
    return position(value);
  }
  return 0;
}

}  // namespace qxViewerUtils

namespace {

void FinalizeViewerUtils() {
  if (AboutBox) FreeMessageBox(AboutBox);
  VideoDllsLoaded = false;
  LoadedVideoFolder.clear();
}

}  // namespace

}  // namespace orv
