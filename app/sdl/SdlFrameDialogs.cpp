#include "app/sdl/SdlFrameDialogs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "app/qxApplication.h"
#include "app/sdl/SdlApplicationWrapper.h"
#include "foundation/posix/posixFileAPI.h"
#include "foundation/posix/posixProcess.h"
#include "foundation/posix/posixRetry.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUTF8.h"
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
  std::string error;
  const int32_t pid = StartProcess(args, out[1], error);
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    WriteStdOutLine("File dialog: " + error);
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

TDialogAnswer RunDialogRequest(const TDialogRequest& request) {
  const std::string program = FindDialogProgram();
  if (program.empty()) {
    WriteStdOutLine("File dialog: no dialog program found (install zenity or kdialog)");
    return TDialogAnswer();
  }
  return RunDialogProgram(BuildArguments(program, request));
}

}  // namespace orv
