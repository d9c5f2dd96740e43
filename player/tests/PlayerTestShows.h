#pragma once
// What the main window's tests share: shows made by the tests (project files and packed shows of
// slides in plain colours), the process's command line for a test, the start folder, the message
// boxes and the open-file dialog answered by the test, and the desktop's opener as a stub that writes
// what it received.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dialogs/qxFrameMessageBox.h"
#include "foundation/SysLock.h"
#include "foundation/posix/posixFileAPI.h"
#include "foundation/posix/posixProcess.h"
#include "foundation/wpCommandLine.h"
#include "player/RunAppProc.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"
#include "toolkit/ToolkitPorting.h"
#include "toolkit/qxDrawFormServices.h"
#include "toolkit/qxFrameDialogs.h"
#include "toolkit/tests/WindowTestSupport.h"

namespace orv::test {

// The process's command line, as the command-line unit makes it from an argument vector, for the
// rest of a test; the previous globals come back when it goes.
class TCommandLineScope {
 public:
  explicit TCommandLineScope(std::vector<std::string> args) : FSavedParams(PARAMS), FSavedCommands(COMMANDS) {
    args.insert(args.begin(), "/opt/orvandel/orvandel-player");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    ArgumentsToParams(static_cast<int>(argv.size()), argv.data(), FParams.Get());
    AssignCommands(FParams.Get(), FCommands.Get());
    PARAMS = FParams.Get();
    COMMANDS = FCommands.Get();
  }
  ~TCommandLineScope() {
    PARAMS = FSavedParams;
    COMMANDS = FSavedCommands;
  }
  TCommandLineScope(const TCommandLineScope&) = delete;
  TCommandLineScope& operator=(const TCommandLineScope&) = delete;
  TCommandsStorage* Commands() const { return FCommands.Get(); }

 private:
  TStringList* FSavedParams;
  TCommandsStorage* FSavedCommands;
  TRef<TStringList> FParams = New<TStringList>();
  TRef<TCommandsStorage> FCommands = New<TCommandsStorage>();
};

// The folder the program counts as the one it was started in, for the rest of a test.
class TStartFolderScope {
 public:
  explicit TStartFolderScope(const std::string& folder) : FSaved(INITIALPATH) { INITIALPATH = U(folder); }
  ~TStartFolderScope() { INITIALPATH = FSaved; }
  TStartFolderScope(const TStartFolderScope&) = delete;
  TStartFolderScope& operator=(const TStartFolderScope&) = delete;

 private:
  std::u16string FSaved;
};

// A show of slides of 2000 ms each without transitions, in the colours given (INI colour numbers,
// blue in the high byte), in a window of 320 x 180.
inline std::string ColourShowText(const std::string& mainKeys, const std::vector<std::string>& colours) {
  std::string text = "[Main]\n" + mainKeys + "opt_scr_full=0\nopt_scr_width=320\nopt_scr_height=180\n";
  text += "[Times]\nopt_slidescount=" + std::to_string(colours.size()) + "\n";
  for (size_t i = 1; i <= colours.size(); ++i)
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(2000 * i) + "\n";
  for (size_t i = 1; i <= colours.size(); ++i)
    text += "[Slide" + std::to_string(i) + "]\nbstyle=1\nbcolor=" + colours[i - 1] +
            "\nobject Container:Root\nend\n";
  return text;
}
inline const std::vector<std::string>& RedBlue() {
  static const std::vector<std::string> colours{"255", "16711680"};
  return colours;
}

// A packed show file of the project text (and more items); its path.
inline std::string WritePackedShow(const std::string& path, const std::string& project,
                                   std::vector<TPackItem> items = {}, const TPackOptions& options = {}) {
  items.insert(items.begin(), TPackItem{"Project.zyl", project});
  WriteFileBytes(path, BuildPackedShow(items, options));
  return path;
}

// A project file of the text; its path.
inline std::string WriteProject(const std::string& path, const std::string& project) {
  MakeFile(path, project);
  return path;
}

// A message box while its window is up, as the test saw it.
struct TSeenBox {
  bool Seen = false;
  std::u16string Caption;
  std::u16string Text;  // the lines joined with "\r"
  std::vector<std::u16string> Buttons;
  int32_t Default = -1;
};

inline TFrameMessageBox* VisibleMessageBox() {
  for (TQxForm* f = GetFirstForm(); f; f = GetNextForm(f)) {
    auto* form = dynamic_cast<TServiceForm*>(f);
    TFormServices* services = form ? form->Services : nullptr;
    if (!services || !services->GetVisible() || services->FormID != u"MessageBox") continue;
    for (int32_t i = 0; services->Root && i < services->Root->GetCount(); ++i)
      if (auto* box = dynamic_cast<TFrameMessageBox*>(services->Root->GetControl(i))) return box;
  }
  return nullptr;
}

// Answers the next message box that comes up within 30 s with the button of Answer (-1: closes the
// window), recording what it showed.
inline void AnswerNextBox(TSeenBox& seen, int32_t answer, uint32_t deadline = 0) {
  if (deadline == 0) deadline = TimeGetTime() + 30000;
  Later([&seen, answer, deadline] {
    TFrameMessageBox* box = VisibleMessageBox();
    if (!box) {
      if (int32_t(deadline - TimeGetTime()) > 0) AnswerNextBox(seen, answer, deadline);
      return;
    }
    seen.Seen = true;
    seen.Caption = box->Window->GetCaption();
    seen.Text.clear();
    for (TFrameCaption* line : box->GetLines()) {
      if (!seen.Text.empty()) seen.Text += u"\r";
      seen.Text += line->GetText();
    }
    seen.Buttons.clear();
    for (int32_t i = 0; i < box->GetBtnCount(); ++i) {
      seen.Buttons.push_back(box->GetBtn(i)->GetCaption()->GetText());
      if (box->GetBtn(i)->GetDefaulted()) seen.Default = i;
    }
    if (answer >= 0) box->ModalResult = answer;
    box->Window->CloseForm(answer >= 0);
  });
}

// The open-file dialog as the test scripts it: it records its filter and answers Choice (empty:
// cancelled).
class TScriptedOpenDialog : public TFrameFormOpenDialog {
 public:
  using TFrameFormOpenDialog::TFrameFormOpenDialog;
  bool DoExecute(TFrameControl* /*owner*/) override {
    ++Runs();
    Filters().push_back(Filter);
    if (Choice().empty()) return false;
    Files = {Choice()};
    return true;
  }
  static std::u16string& Choice() {
    static std::u16string choice;
    return choice;
  }
  static int& Runs() {
    static int runs = 0;
    return runs;
  }
  static std::vector<std::u16string>& Filters() {
    static std::vector<std::u16string> filters;
    return filters;
  }
};

class TScriptedOpenDialogScope {
 public:
  explicit TScriptedOpenDialogScope(const std::u16string& choice) : FSaved(AllocOpenDialog) {
    TScriptedOpenDialog::Choice() = choice;
    TScriptedOpenDialog::Runs() = 0;
    TScriptedOpenDialog::Filters().clear();
    AllocOpenDialog = [](TFormServices* services) -> TRef<TFrameFormOpenDialog> {
      return New<TScriptedOpenDialog>(services, services ? services->Root : nullptr);
    };
  }
  ~TScriptedOpenDialogScope() { AllocOpenDialog = FSaved; }
  TScriptedOpenDialogScope(const TScriptedOpenDialogScope&) = delete;
  TScriptedOpenDialogScope& operator=(const TScriptedOpenDialogScope&) = delete;

 private:
  TAllocOpenDialogFunc FSaved;
};

// The desktop's opener replaced by a script that writes its arguments, each ended by a NUL.
class TOpenerStub {
 public:
  TOpenerStub() {
    Stub = Dir.File("opener.sh");
    Output = Dir.File("args");
    MakeFile(Stub, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '" + Output + "'\n");
    chmod(Stub.c_str(), 0755);
    Env.Set(ORV_OPEN_PROGRAM_VARIABLE, Stub);
  }
  // What the opener received once every child ended; empty when it did not run.
  std::string Opened() {
    EXPECT_TRUE(WaitDetachedProcesses(20000));
    const std::string text = Exists(Output) ? FileContent(Output) : std::string();
    std::remove(Output.c_str());
    return text;
  }

  TTempDir Dir;
  std::string Stub;
  std::string Output;
  TEnvOverride Env;
};

}  // namespace orv::test
