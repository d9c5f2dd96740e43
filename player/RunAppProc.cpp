#include "player/RunAppProc.h"

#include <cstdlib>

#include "foundation/posix/posixFileNames.h"
#include "foundation/posix/posixProcess.h"
#include "foundation/qxCaseFolding.h"
#include "foundation/roDeroVidod.h"
#include "show/loading/ZylMainConstants.h"

namespace orv {

namespace {

// The system's bytes of a name, without the zero byte StringToPosix ends with.
std::string PosixArg(const std::u16string& s) {
  std::string bytes = StringToPosix(s);
  if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  return bytes;
}

// Starts the program with the arguments, without waiting; false when it cannot be started.
bool StartDetached(const std::string& program, const std::vector<std::u16string>& args) {
  for (const std::u16string& a : args)
    if (a.find(u'\0') != std::u16string::npos) return false;
  std::vector<std::string> argv{program};
  for (const std::u16string& a : args) argv.push_back(PosixArg(a));
  std::string error;
  const int32_t pid = StartProcess(argv, -1, error);
  if (pid < 0) return false;
  DetachProcess(pid);
  return true;
}

bool IsRefusedName(const std::u16string& name) {
  const std::u16string folded = FoldCase(name, 1, static_cast<int32_t>(name.size()));
  for (const char16_t* ext : {u".app", u".desktop", u".appimage"})
    if (FindAppExtension(ext, folded)) return true;
  if (folded.find(u"/contents/macos/") != std::u16string::npos) return true;
  return IsExecutableFile(PosixArg(UnquoteArg(name)));
}

// "scheme:" at the start: a letter, then letters, digits, "+", "-", ".".
bool HasScheme(const std::u16string& url) {
  if (url.empty() || !((url[0] | 0x20) >= u'a' && (url[0] | 0x20) <= u'z')) return false;
  for (size_t i = 1; i < url.size(); ++i) {
    const char16_t c = url[i];
    if (c == u':') return true;
    const bool ok = ((c | 0x20) >= u'a' && (c | 0x20) <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' ||
                    c == u'-' || c == u'.';
    if (!ok) return false;
  }
  return false;
}

}  // namespace

void TChildProcess::Start() {
  std::vector<std::string> argv{PosixArg(Executable)};
  for (const std::u16string& a : Arguments) {
    if (a.find(u'\0') != std::u16string::npos) throw EProcessError("An argument holds a zero character");
    argv.push_back(PosixArg(a));
  }
  std::string error;
  const int32_t pid = StartProcess(argv, -1, error);
  if (pid < 0) throw EProcessError(error);
  if (!Wait) {
    DetachProcess(pid);
    return;
  }
  int32_t code = 0;
  if (!WaitProcess(pid, code)) throw EProcessError("The process could not be waited for");
  ExitCode = code;
}

std::string OpenerProgram() {
  const char* chosen = std::getenv(ORV_OPEN_PROGRAM_VARIABLE);
  return chosen && *chosen ? std::string(chosen) : std::string("xdg-open");
}

std::u16string UnquoteArg(const std::u16string& s) {
  size_t start = 0;
  size_t end = s.size();
  if (end > 0 && s[0] == u'"') start = 1;
  if (end > start && s[end - 1] == u'"') --end;
  return s.substr(start, end - start);
}

bool FindAppExtension(const std::u16string& ext, const std::u16string& path) {
  if (ext.empty()) return false;
  for (size_t at = path.find(ext); at != std::u16string::npos; at = path.find(ext, at + 1)) {
    const size_t after = at + ext.size();
    if (after == path.size() || path[after] <= u' ' || path[after] == u'"') return true;
  }
  return false;
}

std::vector<std::u16string> SplitCommandLine(const std::u16string& s) {
  std::vector<std::u16string> tokens;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] <= u' ') ++i;
    if (i >= s.size()) {
      if (!tokens.empty()) tokens.emplace_back();
      break;
    }
    if (s[i] == u'"') {
      const size_t close = s.find(u'"', i + 1);
      const size_t end = close == std::u16string::npos ? s.size() : close;
      tokens.push_back(s.substr(i + 1, end - i - 1));
      i = close == std::u16string::npos ? s.size() : close + 1;
    } else {
      size_t end = s.find(u' ', i);
      if (end == std::u16string::npos) end = s.size();
      tokens.push_back(s.substr(i, end - i));
      i = end;
    }
  }
  return tokens;
}

std::u16string SafeFileArgument(const std::u16string& name) {
  return !name.empty() && name[0] == u'-' ? u"./" + name : name;
}

TRef<TChildProcess> MakeProcess(const std::u16string& commandLine, bool wait) {
  const std::vector<std::u16string> tokens = SplitCommandLine(commandLine);
  if (tokens.empty()) return nullptr;
  TRef<TChildProcess> process = New<TChildProcess>();
  const std::u16string& first = tokens[0];
  if (ExtractFileExt(first) == u".app" || CheckExtList(first, VideoExtList) >= 0) {
    // The opener takes one name; the arguments a bundle would be given have no place there.
    process->Executable = PosixToString(OpenerProgram());
    process->Arguments.push_back(SafeFileArgument(first));
  } else {
    process->Executable = first;
    process->Arguments.assign(tokens.begin() + 1, tokens.end());
  }
  process->Wait = wait;
  return process;
}

namespace RunAppProc {

void ShellOpen(const std::u16string& fileName, const std::u16string& appName, bool refuseApps) {
  if (refuseApps && IsRefusedName(fileName)) return;
  const std::u16string name = UnquoteArg(fileName);
  if (name.empty()) return;
  const std::u16string app = UnquoteArg(appName);
  if (!app.empty())
    StartDetached(PosixArg(app), {SafeFileArgument(name)});
  else
    StartDetached(OpenerProgram(), {SafeFileArgument(name)});
}

bool OpenWebPage(const std::u16string& url) {
  if (url.empty() || !HasScheme(url)) return false;
  return StartDetached(OpenerProgram(), {url});
}

void ShellExplore(const std::u16string& path) {
  const std::u16string name = UnquoteArg(path);
  if (name.empty()) return;
  std::u16string folder = FolderExists(name) ? name : ExtractFilePath(name, false);
  if (folder.empty()) folder = u".";
  StartDetached(OpenerProgram(), {SafeFileArgument(folder)});
}

void RunAppForm(TFormServices*, const std::u16string& commandLine, const std::u16string&) {
  TRef<TChildProcess> process = MakeProcess(commandLine, false);
  if (!process) return;
  try {
    process->Start();
  } catch (const Exception&) {
    // A program that cannot start is no error the user is shown.
  }
}

bool RunAppWait(TFormServices*, const std::u16string& commandLine, uint32_t& exitCode) {
  TRef<TChildProcess> process = MakeProcess(commandLine, true);
  if (!process) return false;
  try {
    process->Start();
  } catch (const Exception&) {
    return false;
  }
  exitCode = static_cast<uint32_t>(process->ExitCode);
  return true;
}

void ShellPrint(const std::u16string&) {}

}  // namespace RunAppProc

}  // namespace orv
