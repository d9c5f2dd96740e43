#include "player/qxViewerUtils.h"

#include "app/wpScreen.h"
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
#include "show/loading/qxZylLoader2.h"

namespace orv {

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

void FinalizeViewerUtils();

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
  if (Screen()->GetScreenBPP() > 15) return true;
  PrintStartupError(kLowColorsMessage);
  return false;
}

void InitZylParams() {
  if (COMMANDS && COMMANDS->FindCommand(u"filelog"))
    SetLog(New<TFileLog>(std::u16string(), false).Detach());
  else if (COMMANDS && COMMANDS->FindCommand(u"log"))
    SetLog(New<TConsoleLog>().Detach());
  Log()->StdProlog();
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
  VideoDllsLoaded = false;
  LoadedVideoFolder.clear();
}

}  // namespace

}  // namespace orv
