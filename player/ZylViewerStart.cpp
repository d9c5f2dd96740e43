#include "player/ZylViewerStart.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "app/AppPorting.h"
#include "app/qxApplication.h"
#include "app/wpScreen.h"
#include "foundation/SysLock.h"
#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "foundation/qxUTF8.h"
#include "foundation/roDeroVidod.h"
#include "foundation/zuVed.h"
#include "media/MediaPorting.h"
#include "player/MainUnit.h"
#include "player/qxViewerUtils.h"
#include "resources/startup_options_txt.h"
#include "show/loading/ZylMainConstants.h"

namespace orv::ZylViewerX {

void Log(const std::u16string& text) {
  orv::Log()->Str(text);
}

void CheckRead(const std::u16string& fileName) {
  TRef<TStream> stream = ReadFile(fileName);
  Log((stream ? u"Check Open Ok: " : u"Check Open Fail: ") + fileName);
  if (!stream) return;
  std::array<uint8_t, 16> buffer{};
  try {
    Log((stream->Read(buffer, 16) == 16 ? u"Cehck Read Ok: " : u"Check Read Fail: ") + fileName);
  } catch (const std::exception&) {
    Log(u"Check Read Except: " + fileName);
  }
}

namespace {

// What escapes the start (no display could be opened, no application could be made, memory or a
// thread the start could not get) ends the program before any show played: it says why and ends
// with a failure status, so that whoever started it does not take the start for a show that played
// and ended. No window can tell it, so the line goes to standard error, in the form of the start-up
// error lines.
void FailedStart() noexcept {
  try {
    FailStart(StartFailureText(std::current_exception()));
  } catch (...) {
    // Short of memory even for the text: the status still tells the failure.
    ExitCode = EXIT_FAILED_START;
  }
}

void PrintUsage() {
  WriteStdOutLine("Usage: " + WideStringToUTF8(ExtractFileName(PROGRAMFILE)) + " [SHOW] [OPTIONS...]");
  WriteStdOutLine(
      "Plays SHOW, a packed show (\".orvandel\", \".vorshow\" or \".exe\"); without one, the show");
  WriteStdOutLine("packed into the program, else the one chosen in the open-file dialog.");
  WriteStdOutLine("Options:");
  const std::span<const uint8_t> text = embedded::startup_options_txt();
  std::string_view lines(reinterpret_cast<const char*>(text.data()), text.size());
  while (!lines.empty()) {
    const size_t end = std::min(lines.find('\n'), lines.size());
    WriteStdOutLine(lines.substr(0, end));
    lines.remove_prefix(std::min(end + 1, lines.size()));
  }
}

// The address space the graphics driver takes from its start to a show's frames (its libraries, its
// compiler and rasterizer threads, the heaps they share): the example show's program held 107 MB
// before its first context and 752 MB at most while it played; at a limit of 700 MB the driver's
// compiler aborted, at 900 MB the show played.
constexpr size_t kGraphicsStartSpace = size_t(768) << 20;

}  // namespace

int32_t RunPlayer() {
  try {
    if (qxViewerUtils::FindCommandParam(u"--help")) {
      PrintUsage();
      return 0;
    }
    if (WatchEndSignals) WatchEndSignals();
    DisableAllFPUExceptions();
    DISABLESHOWLEAKS = true;
    // A display of too few colours ends the program before any window exists; the line said why.
    if (!qxViewerUtils::CheckRequirements()) return ExitCode = EXIT_FAILED_START;
    qxViewerUtils::InitZylParams();
    // The foreign decoder reads the still pictures the player's own codecs do not.
    if (REGISTERIMAGEDECODER) REGISTERIMAGEDECODER(ExtList2DynArray(u"tif tiff webp", u""));
    if (!CreateQxApplication) {
      Log(u"No application back end: the program ends");
      return ExitCode = EXIT_FAILED_START;
    }
    CreateQxApplication();
    // The graphics driver ends the process where it cannot get the address space it starts with (its
    // compiler aborts, its context's start crashes): that much is asked for first, and a limit that
    // leaves less ends the start as any memory the start cannot get.
    if (!AddressSpaceLeft(kGraphicsStartSpace)) throw std::bad_alloc();
    // Without the OpenGL everything is drawn with, the window would stay black while the music
    // played: the user has been told instead, and nothing plays.
    if (!CheckGLSupport || CheckGLSupport()) {
      Screen()->SetBlockPowerSave(true);
      StartViewer(true);
    } else {
      Log(u"No OpenGL 3.3: the program ends");
      ExitCode = EXIT_FAILED_START;
    }
    WriteEndBanner();
  } catch (...) {
    // Said on standard error by FailedStart, with the rest of what ended the start.
    FailedStart();
  }
  return ExitCode;
}

}  // namespace orv::ZylViewerX
