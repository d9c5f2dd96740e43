#include "app/sdl/SdlFrameDialogs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/qxApplication.h"
#include "app/sdl/SdlApplicationWrapper.h"
#include "foundation/posix/posixFileAPI.h"
#include "foundation/posix/posixRetry.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUTF8.h"
#include "foundation/roDeroVidod.h"

extern char** environ;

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

// The arguments common to one kind of dialog; the filter entry only when it has patterns.
struct TDialogRequest {
  enum TKind { Open, Save, Folder } Kind = Open;
  bool Multiple = false;
  std::string StartFolder;
  std::string StartName;
  std::string Title;
  std::string FilterName;
  std::vector<std::string> Patterns;
};

std::vector<std::string> BuildArguments(const std::string& program, const TDialogRequest& r) {
  std::vector<std::string> a{program};
  std::string start = r.StartFolder;
  if (!r.StartName.empty())
    start = (start.empty() ? std::string() : start + "/") + r.StartName;
  else if (!start.empty())
    start += "/";
  if (IsKdialog(program)) {
    if (!r.Title.empty()) a.insert(a.end(), {"--title", r.Title});
    if (r.Kind == TDialogRequest::Folder) {
      a.insert(a.end(), {"--getexistingdirectory", SafePathArgument(start)});
      return a;
    }
    if (r.Kind == TDialogRequest::Open && r.Multiple) a.insert(a.end(), {"--multiple", "--separate-output"});
    a.push_back(r.Kind == TDialogRequest::Save ? "--getsavefilename" : "--getopenfilename");
    a.push_back(SafePathArgument(start));
    if (!r.Patterns.empty()) a.push_back(Joined(r.Patterns) + "|" + r.FilterName);
    return a;
  }
  a.push_back("--file-selection");
  if (!r.Title.empty()) a.push_back("--title=" + r.Title);
  if (r.Kind == TDialogRequest::Save) a.push_back("--save");
  if (r.Kind == TDialogRequest::Folder) a.push_back("--directory");
  if (r.Kind == TDialogRequest::Open && r.Multiple) a.insert(a.end(), {"--multiple", "--separator=\n"});
  // The option form keeps every file name one value, whatever it starts with.
  if (!start.empty()) a.push_back("--filename=" + start);
  if (!r.Patterns.empty()) a.push_back("--file-filter=" + r.FilterName + " | " + Joined(r.Patterns));
  return a;
}

TDialogAnswer RunRequest(const TDialogRequest& r) {
  const std::string program = FindDialogProgram();
  if (program.empty()) {
    WriteStdOutLine("File dialog: no dialog program found (install zenity or kdialog)");
    return TDialogAnswer();
  }
  return RunDialogProgram(BuildArguments(program, r));
}

// A character of an escape that is no hexadecimal digit counts as 0.
int EscapeDigit(uint8_t c) {
  return std::max(HexValue(c), 0);
}

}  // namespace

void NextFilterToken(std::u16string& token, const std::u16string& text, int32_t& pos, char16_t delimiter,
                     bool trim) {
  const int32_t len = int32_t(text.size());
  if (pos < 1) pos = 1;
  if (trim)
    while (pos <= len && text[size_t(pos - 1)] <= 32) ++pos;
  int32_t end = pos;  // the delimiter's position, or len + 1
  while (end <= len && text[size_t(end - 1)] != delimiter) ++end;
  int32_t last = end - 1;
  if (trim)
    while (last > pos && text[size_t(last - 1)] <= 32) --last;
  token = pos <= last ? text.substr(size_t(pos - 1), size_t(last - pos + 1)) : std::u16string();
  pos = end + 1;
}

void ParseFilterItem(TFilterItem& item, const std::u16string& filter, int32_t& pos) {
  item = TFilterItem();
  std::u16string patterns;
  NextFilterToken(item.Name, filter, pos, u'|', true);
  NextFilterToken(patterns, filter, pos, u'|', true);
  int32_t p = 1;
  while (p <= int32_t(patterns.size())) {
    std::u16string t;
    NextFilterToken(t, patterns, p, u';', true);
    if (!t.empty() && t[0] == u'*') t.erase(0, 1);
    if (!t.empty() && t[0] == u'.') t.erase(0, 1);
    if (t.empty()) break;
    item.Extensions.push_back(t);
  }
  item.Count = int32_t(item.Extensions.size());
}

std::u16string PathToSaveURL(const std::u16string& path) {
  std::u16string url = u"file://";
  for (char16_t c : path) {
    if (c == u'%')
      url += u"%25";
    else
      url += c;
  }
  return url;
}

std::u16string DecodeSaveURL(const std::u16string& url, const std::u16string& defaultExt) {
  std::u16string s = url;
  if (s.compare(0, 7, u"file://") == 0) s.erase(0, 7);
  if (ExtractFileExt(ExtractFileName(s)).empty() && !defaultExt.empty()) s = ChangeFileExt(s, defaultExt);
  const std::string bytes = ToUtf8(s);
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t c = uint8_t(bytes[i]);
    if (c != '%') {
      out += char(c);
      ++i;
      continue;
    }
    if (i + 2 >= bytes.size()) {
      // Too short to be an escape: the rest stays as it is.
      out.append(bytes, i, std::string::npos);
      break;
    }
    const int value = EscapeDigit(uint8_t(bytes[i + 1])) * 16 + EscapeDigit(uint8_t(bytes[i + 2]));
    if (value >= 32) {
      out += char(value);
      i += 3;
    } else {
      // Only the "%" goes; the two characters are kept and not read again as part of an escape.
      out.append(bytes, i + 1, 2);
      i += 3;
    }
  }
  return UTF8ToWideString(out);
}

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
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    WriteStdOutLine("File dialog: " + args[0] + " could not be started: " + std::strerror(rc));
    return answer;
  }
  answer.Started = true;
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
  endPanel.Run();
  int status = 0;
  RetryOnInterrupt([&] { return waitpid(pid, &status, 0); });
  answer.Confirmed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

bool TSdlOpenDialog::Execute() {
  Files.clear();
  const bool ok = DoExecute();
  FileName = ok && !Files.empty() ? Files[0] : std::u16string();
  return ok;
}

bool TSdlOpenDialog::DoExecute() {
  TDialogRequest r;
  r.Kind = TDialogRequest::Open;
  r.Multiple = (Options & (1u << odo_AllowMultipleFiles)) != 0;
  r.StartFolder = ToUtf8(RemovePathDelimiter(InitialDir));
  r.StartName = ToUtf8(FileName);
  r.Title = ToUtf8(Title);
  TFilterItem item;
  int32_t pos = 1;
  ParseFilterItem(item, Filter, pos);
  if (item.Count > 0 && item.Extensions[0] != u"*") {
    r.FilterName = ToUtf8(item.Name);
    r.Patterns = Patterns(item);
  }
  const TDialogAnswer a = RunRequest(r);
  if (!a.Confirmed) return false;
  // A program that answers several paths to a single choice gives the first.
  for (size_t i = 0; i < a.Paths.size() && (r.Multiple || i == 0); ++i) Files.push_back(a.Paths[i]);
  return true;
}

bool TSdlSaveDialog::DoExecute() {
  TDialogRequest r;
  r.Kind = TDialogRequest::Save;
  std::u16string folder = ExtractFilePath(FileName, false);
  if (folder.empty()) folder = RemovePathDelimiter(InitialDir);
  r.StartFolder = ToUtf8(folder);
  r.StartName = ToUtf8(ExtractFileName(FileName));
  r.Title = ToUtf8(Title);
  TFilterItem item;
  int32_t pos = 1;
  ParseFilterItem(item, Filter, pos);
  if (item.Count > 0) {
    r.FilterName = ToUtf8(item.Name);
    r.Patterns = Patterns(item);
  }
  const TDialogAnswer a = RunRequest(r);
  if (!a.Confirmed) return false;
  FileName = DecodeSaveURL(PathToSaveURL(a.Paths[0]), DefaultExt);
  return true;
}

bool TSdlFolderDialog::DoExecute() {
  TDialogRequest r;
  r.Kind = TDialogRequest::Folder;
  r.StartFolder = ToUtf8(RemovePathDelimiter(Folder));
  r.Title = ToUtf8(Title);
  const TDialogAnswer a = RunRequest(r);
  if (!a.Confirmed) return false;
  Folder = a.Paths[0];
  return true;
}

}  // namespace orv
