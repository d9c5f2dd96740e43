#include "app/sdl/SdlFrameDialogs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "app/AppPorting.h"
#include "app/qxApplication.h"
#include "app/sdl/SdlApplicationWrapper.h"
#include "app/sdl/SdlEndSignals.h"
#include "foundation/posix/posixFileAPI.h"
#include "foundation/posix/posixProcess.h"
#include "foundation/posix/posixRetry.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"

namespace orv {

namespace {

std::string ToUtf8(std::u16string_view s) {
  const TBytes b = StringToUTF8(s, 0, int32_t(s.size()));
  return std::string(b.begin(), b.end());
}

bool IsKdialog(const std::string& program) {
  const size_t slash = program.rfind('/');
  return program.substr(slash == std::string::npos ? 0 : slash + 1) == "kdialog";
}

// A path given to kdialog as a plain argument: one starting with "-" would be read as an option.
std::string SafePathArgument(const std::string& path) {
  if (path.empty()) return ".";
  if (path[0] == '-') return "./" + path;
  return path;
}

// The patterns of a filter entry: "*.ext" for each extension, "*" for the extension "*".
std::vector<std::string> Patterns(const TFilterItem& item) {
  std::vector<std::string> result;
  for (const std::u16string& ext : item.Extensions) result.push_back(ext == u"*" ? "*" : "*." + ToUtf8(ext));
  return result;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : " ") + p;
  return s;
}

std::vector<std::string> BuildArguments(const std::string& program, const TDialogRequest& r) {
  std::vector<std::string> a{program};
  const std::string title = ToUtf8(r.Title);
  const std::string filterName = ToUtf8(r.Filter.Name);
  const std::vector<std::string> patterns = Patterns(r.Filter);
  std::string start = ToUtf8(r.StartFolder);
  const std::string name = ToUtf8(r.StartName);
  if (!name.empty())
    start = (start.empty() ? std::string() : start + "/") + name;
  else if (!start.empty())
    start += "/";
  if (IsKdialog(program)) {
    if (!title.empty()) a.insert(a.end(), {"--title", title});
    if (r.Kind == TDialogRequest::Folder) {
      a.insert(a.end(), {"--getexistingdirectory", SafePathArgument(start)});
      return a;
    }
    if (r.Kind == TDialogRequest::Open && r.Multiple) a.insert(a.end(), {"--multiple", "--separate-output"});
    a.push_back(r.Kind == TDialogRequest::Save ? "--getsavefilename" : "--getopenfilename");
    a.push_back(SafePathArgument(start));
    if (!patterns.empty()) a.push_back(Joined(patterns) + "|" + filterName);
    return a;
  }
  a.push_back("--file-selection");
  if (!title.empty()) a.push_back("--title=" + title);
  if (r.Kind == TDialogRequest::Save) a.push_back("--save");
  if (r.Kind == TDialogRequest::Folder) a.push_back("--directory");
  if (r.Kind == TDialogRequest::Open && r.Multiple) a.insert(a.end(), {"--multiple", "--separator=\n"});
  // The option form keeps every file name one value, whatever it starts with.
  if (!start.empty()) a.push_back("--filename=" + start);
  if (!patterns.empty()) a.push_back("--file-filter=" + filterName + " | " + Joined(patterns));
  return a;
}

}  // namespace

std::string FindDialogProgram() {
  const char* chosen = std::getenv(DIALOG_PROGRAM_VARIABLE);
  if (chosen && *chosen) {
    const std::string found = std::strchr(chosen, '/')
                                  ? (access(chosen, X_OK) == 0 ? std::string(chosen) : "")
                                  : FindProgramOnPath(chosen);
    if (!found.empty()) return found;
    // A wrong setting must not cost the user the dialog: say so and use the desktop's program.
    WriteStdOutLine(std::string("File dialog: ") + DIALOG_PROGRAM_VARIABLE + " names \"" + chosen +
                    "\", which was not found; trying zenity and kdialog");
  }
  std::string program = FindProgramOnPath("zenity");
  if (program.empty()) program = FindProgramOnPath("kdialog");
  return program;
}

TDialogAnswer RunDialogProgram(const std::vector<std::string>& args) {
  TDialogAnswer answer;
  if (args.empty()) return answer;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return answer;
  std::string error;
  const int32_t pid = StartProcess(args, out[1], error);
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    WriteStdOutLine("File dialog: " + error);
    return answer;
  }
  answer.Started = true;
  // A signal that ends the program ends the dialog too, until the dialog is about to be reaped.
  SetRunningDialogProgram(pid);
  auto forget = MakeScopeGuard([] { SetRunningDialogProgram(0); });
  // The dialog is application-modal: the windows beneath it keep drawing but take no input.
  BeginModalPanel();
  auto endPanel = MakeScopeGuard([] { EndModalPanel(); });
  std::string text;
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    // The application keeps running while the dialog is up, as in a modal run.
    const int ready = RetryOnInterrupt([&] { return poll(&p, 1, App ? 20 : -1); });
    if (ready < 0) break;
    if (ready > 0) {
      char buf[4096];
      const ssize_t n = RetryOnInterrupt([&] { return read(out[0], buf, sizeof buf); });
      if (n <= 0) break;
      text.append(buf, size_t(n));
    }
    if (App) App->ProcessMessages();
  }
  close(out[0]);
  forget.Run();
  endPanel.Run();
  int32_t exitCode = -1;
  answer.Confirmed = WaitProcess(pid, exitCode) && exitCode == 0;
  if (!answer.Confirmed) return answer;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start)
      answer.Paths.push_back(UTF8ToWideString(std::string_view(text).substr(start, end - start)));
    start = end + 1;
  }
  // A confirmation without a path is no choice.
  if (answer.Paths.empty()) answer.Confirmed = false;
  return answer;
}

TDialogAnswer RunSdlDialogRequest(const TDialogRequest& request) {
  const std::string program = FindDialogProgram();
  if (program.empty()) {
    WriteStdOutLine("File dialog: no dialog program found (install zenity or kdialog)");
    return TDialogAnswer();
  }
  return RunDialogProgram(BuildArguments(program, request));
}

namespace {

void StartSdlFrameDialogs() {
  RunDialogRequest = RunSdlDialogRequest;
}

TUnitRegistration SdlFrameDialogsUnit(uo_SdlFrameDialogs, "SdlFrameDialogs", StartSdlFrameDialogs, nullptr);

}  // namespace

}  // namespace orv
