// What a show asks of the main window: navigation over slides with transitions, pause, stop and
// barriers, other shows with their returns, the programs, pages and shows named for the end, the
// end of the player with its exit status, and the password kept out of the log.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxLog.h"
#include "foundation/zuVed.h"
#include "player/qxZylDialogUtils.h"
#include "player/tests/MainWindowTest.h"

namespace orv {
namespace {

using test::MainWindowTest;
using test::N;
using test::U;
using test::Unwrapped;

// A show whose slides end at the given times, each entered through a 1000 ms fade, with the slide
// ids "S1", "S2", ... and the extra keys of [Main] and of each slide.
std::string FadeShowText(const std::string& mainKeys, const std::vector<int32_t>& ends,
                         const std::vector<std::string>& slideKeys = {}) {
  std::string text = "[Main]\nminorversion=34\n" + mainKeys +
                     "opt_scr_full=0\nopt_scr_width=320\nopt_scr_height=180\n"
                     "object TheEffect:AnEffect\ntime=2000\nend\n";
  text += "[Times]\nopt_slidescount=" + std::to_string(ends.size()) + "\n";
  for (size_t i = 0; i < ends.size(); ++i)
    text += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(ends[i]) + "\n";
  const char* colours[] = {"255", "16711680", "65280", "16776960"};
  for (size_t i = 0; i < ends.size(); ++i)
    text += "[Slide" + std::to_string(i + 1) + "]\nbstyle=1\nbcolor=" + colours[i % 4] + "\nslideid=S" +
            std::to_string(i + 1) + "\n" + (i < slideKeys.size() ? slideKeys[i] : std::string()) +
            "object TheEffect:AnEffect\nref=Dissolve\ntime=1000\nend\nobject Container:Root\nend\n";
  return text;
}

const std::vector<int32_t> kNavigationEnds{5000, 10000, 11200, 20000};

class ShowActions : public MainWindowTest {
 protected:
  // Opens the navigation show (repeat mode Mode) and checks its transitions are as built.
  void OpenNavigationShow(const std::string& mode, const std::vector<std::string>& slideKeys = {}) {
    const std::string file =
        test::WritePackedShow(Dir.File("nav-" + mode + ".orvandel"),
                              FadeShowText("opt_repeat=" + mode + "\n", kNavigationEnds, slideKeys));
    FServices->Show();
    ASSERT_TRUE(Form->OpenShow(U(file), true, 0, false, true));
    TSlideTimes times;
    CurrentShow->GetSource()->GetSlideTimesWithRep(2, times);
    ASSERT_EQ(times.StartTime, 10000);
    ASSERT_EQ(times.EffectDuration, 1000);
  }
  bool Act(TZylAction action, int32_t index = 0, const std::u16string& param = u"") {
    return Form->PerformZylAction(TZylActionInfo{action, index, param});
  }
  int32_t Position() { return Form->Viewer->GetPosition(); }
  // Whether the paused viewer plays again once its slides can be drawn.
  bool Resumes() {
    return PlayUntil([&] { return !Paused(); }, false);
  }
  bool Paused() { return Form->Viewer->GetPause(); }
};

// ---------------------------------------------------------------------------------------------
// Navigation

TEST_F(ShowActions, PreviousSlideGoesToTheEndOfItsTransition) {
  OpenNavigationShow("repeat");
  struct TCase {
    int32_t From, To;
  };
  // Less than 500 ms after the transition of the slide before ended, one slide further back.
  for (const TCase& c :
       {TCase{12000, 11000}, TCase{11400, 6000}, TCase{7000, 0}, TCase{3000, 0}, TCase{0, 0}}) {
    for (const bool paused : {true, false}) {
      SCOPED_TRACE(std::to_string(c.From) + (paused ? " paused" : " playing"));
      Form->Viewer->SetPosition(c.From, paused);
      EXPECT_TRUE(Act(tpa_Prev));
      EXPECT_EQ(Position(), c.To);
      EXPECT_EQ(Paused(), paused);
    }
  }
  Form->Viewer->SetPause(true);
}

TEST_F(ShowActions, GoToSlideByNumberOrId) {
  OpenNavigationShow("repeat");
  struct TCase {
    int32_t Index;
    std::u16string Id;
    int32_t To;
  };
  const TCase cases[] = {
      {3, u"", 10000},     {-1, u"S4", 11200}, {-1, u"s4", 0},             // ids are compared exactly
      {-1, u"nothing", 0}, {1, u"", 0},        {-2147483647 - 1, u"", 0},  // far outside: the first slide
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(N(c.Id) + " " + std::to_string(c.Index));
    Form->Viewer->SetPosition(15000, true);
    EXPECT_TRUE(Act(tpa_GoToSlide, c.Index, c.Id));
    EXPECT_EQ(Position(), c.To);
    EXPECT_TRUE(Paused());
  }
  // A playing show goes on once the engine can draw the slide.
  Form->Viewer->SetPosition(15000, false);
  EXPECT_TRUE(Act(tpa_GoToSlide, 2));
  EXPECT_EQ(Position(), 5000);
  EXPECT_TRUE(Paused());
  EXPECT_TRUE(Resumes());
  Form->Viewer->SetPause(true);
}

TEST_F(ShowActions, NextSlideResumesOnceTheEngineIsReady) {
  OpenNavigationShow("repeat");
  // Playing: the next round's first slide at its start, paused until it can be drawn, then on.
  Form->Viewer->SetPosition(12000, false);
  EXPECT_TRUE(Act(tpa_Next));
  EXPECT_EQ(Position(), 20000);
  EXPECT_TRUE(Paused());
  EXPECT_TRUE(Resumes());
  EXPECT_GE(Form->Viewer->GetEngine()->GetLoaderTime(), 20000);
  // Paused: after the transition, so the still picture shows the whole slide; it stays paused.
  Form->Viewer->SetPosition(12000, true);
  EXPECT_TRUE(Act(tpa_Next));
  EXPECT_EQ(Position(), 21000);
  EXPECT_NE(Drawn(), nullptr);
  EXPECT_TRUE(Paused());
  EXPECT_FALSE(Form->ResumeWhenReady);
}

TEST_F(ShowActions, PauseStopAndPositions) {
  OpenNavigationShow("stop", {"", "Pers_EndAction=pause\n"});
  Form->Viewer->SetPosition(3000, false);
  EXPECT_TRUE(Act(tpa_SetPosition, 4000));
  EXPECT_EQ(Position(), 4000);
  EXPECT_FALSE(Paused());
  EXPECT_TRUE(Act(tpa_Pause));
  EXPECT_TRUE(Paused());
  EXPECT_TRUE(Act(tpa_SetPosition, 4500));
  EXPECT_EQ(Position(), 4500);
  EXPECT_TRUE(Paused());
  EXPECT_TRUE(Act(tpa_Pause));
  EXPECT_FALSE(Paused());
  EXPECT_TRUE(Act(tpa_Stop));
  EXPECT_EQ(Position(), 0);
  EXPECT_TRUE(Paused());

  // At a barrier the pause key and the next slide only let the show go on.
  TZylEngine* engine = Form->Viewer->GetEngine();
  for (const TZylAction action : {tpa_Pause, tpa_Next}) {
    SCOPED_TRACE(action);
    Form->Viewer->SetPause(true);
    Form->Viewer->SetPosition(9800, false);
    ASSERT_TRUE(PlayUntil([&] { return engine->GetStoppedAtBarrier(); }));
    EXPECT_EQ(engine->GetLoaderTime(), 10000);
    EXPECT_TRUE(Act(action));
    EXPECT_FALSE(engine->GetStoppedAtBarrier());
    EXPECT_FALSE(Paused());
  }
  Form->Viewer->SetPause(true);
}

// ---------------------------------------------------------------------------------------------
// The end of the player

TEST_F(ShowActions, TheEndAndTheExitStatus) {
  const std::string file = test::WritePackedShow(Dir.File("end.orvandel"), FadeShowText("", kNavigationEnds));
  struct TCase {
    const char* What;
    TZylAction Action;
    int32_t Status;
  };
  for (const TCase& c : {TCase{"exit", tpa_Exit, 0}, TCase{"close dialog", tpa_CloseDialog, 1}}) {
    SCOPED_TRACE(c.What);
    NewWindow();
    FServices->Show();
    ASSERT_TRUE(Form->OpenShow(U(file), true, 0, false, true));
    Form->Viewer->SetPause(false);
    ExitCode = 0;
    EXPECT_TRUE(Act(c.Action));
    EXPECT_EQ(FEnds, 1);
    EXPECT_EQ(ExitCode, c.Status);
    EXPECT_FALSE(FServices->GetVisible());
    EXPECT_TRUE(Paused());
    EXPECT_FALSE(Form->ExitRequested);
  }
  // A show in repeat mode "close" ends the player at its end; one that stops does not.
  for (const std::string mode : {"close", "stop"}) {
    SCOPED_TRACE(mode);
    NewWindow();
    ExitCode = 0;
    const std::string show = test::WritePackedShow(Dir.File(mode + ".orvandel"),
                                                   FadeShowText("opt_repeat=" + mode + "\n", {1000, 2000}));
    FServices->Show();
    ASSERT_TRUE(Form->OpenShow(U(show), true, 0, false, true));
    Form->Viewer->SetPosition(1800, false);
    const bool closes = mode == "close";
    const double start = FFake->Now.load();
    EXPECT_TRUE(PlayUntil([&] { return FEnds > 0 || FFake->Now.load() > start + 1000; }));
    EXPECT_EQ(FEnds, closes ? 1 : 0);
    Form->Viewer->SetPause(true);
    EXPECT_EQ(FServices->GetVisible(), !closes);
    EXPECT_EQ(ExitCode, 0);
  }
}

TEST_F(ShowActions, ProgramsAndShowsNamedForTheEnd) {
  test::TOpenerStub opener;
  const std::string target =
      test::WritePackedShow(Dir.File("target.orvandel"), FadeShowText("", {1000, 2000}));
  const std::string document = Dir.File("after.txt");
  test::MakeFile(document, "notes");
  struct TCase {
    const char* What;
    std::string Keys;
    bool ByEnd;      // the show reached its end; else an exit action before the last slide
    bool UserClose;  // the window's close button instead
    bool TargetOpens;
    std::string Opened;
  };
  const TCase cases[] = {
      {"show at the end", "opt_runapponexit=2\nopt_runapponexitfn=" + target + "\n", true, false, true, ""},
      {"show, exit before the last slide", "opt_runapponexit=2\nopt_runapponexitfn=" + target + "\n", false,
       false, false, ""},
      {"show, exit before the last slide allowed",
       "opt_runapponexit=2\nopt_runapponexitiflastslide=0\nopt_runapponexitfn=" + target + "\n", false, false,
       true, ""},
      {"show, the user closes",
       "opt_runapponexit=2\nopt_runapponexitiflastslide=0\nopt_runapponexitfn=" + target + "\n", false, true,
       false, ""},
      {"document at the end", "opt_runapponexit=1\nopt_runapponexitfn=" + document + "\n", true, false, false,
       document + '\0'},
      {"nothing named", "opt_runapponexit=2\n", true, false, false, ""},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string file = test::WritePackedShow(Dir.File("first" + std::to_string(++n) + ".orvandel"),
                                                   FadeShowText("opt_repeat=close\n" + c.Keys, {1000, 2000}));
    NewWindow();
    FServices->Show();
    ASSERT_TRUE(Form->OpenShow(U(file), true, 0, false, true));
    if (c.ByEnd) {
      Form->Viewer->SetPosition(1800, false);
      ASSERT_TRUE(PlayUntil([&] { return FEnds > 0 || Form->ShowFileName != U(file); }));
    } else if (c.UserClose) {
      FServices->CloseForm(false);
    } else {
      EXPECT_TRUE(Form->PerformZylAction(TZylActionInfo{tpa_Exit, 0, u""}));
    }
    EXPECT_EQ(N(Form->ShowFileName), c.TargetOpens ? target : file);
    EXPECT_EQ(FEnds, c.TargetOpens ? 0 : 1);
    EXPECT_EQ(FServices->GetVisible(), c.TargetOpens);
    EXPECT_EQ(opener.Opened(), c.Opened);
    EXPECT_FALSE(Form->LastSlideReached);
    EXPECT_FALSE(Form->ExitRequested);
  }
}

// ---------------------------------------------------------------------------------------------
// Other shows

TEST_F(ShowActions, ReturnsReachCallersWithQuotesInTheirNames) {
  const std::string caller =
      test::WritePackedShow(Dir.File("the \"best\" show.orvandel"), FadeShowText("", kNavigationEnds));
  const std::string other = test::WritePackedShow(Dir.File("other.orvandel"), FadeShowText("", {1000, 2000}));
  FServices->Show();
  ASSERT_TRUE(Form->OpenShow(U(caller), true, 0, false, true));
  EXPECT_NE(FrameAt(10500), nullptr);
  ASSERT_EQ(Form->GetCurSlideIndex(), 2);
  ASSERT_TRUE(Act(tpa_RunPresentationAndReturn, 0, U(other)));
  EXPECT_EQ(Form->ShowFileName, U(other));
  // The window's close button quits, returns or not.
  FServices->CloseForm(false);
  EXPECT_EQ(FEnds, 1);
  EXPECT_EQ(Form->ShowFileName, U(other));
  // An exit action returns.
  NewWindow();
  FServices->Show();
  ASSERT_TRUE(Form->OpenShow(U(caller), true, 0, false, true));
  EXPECT_NE(FrameAt(10500), nullptr);
  ASSERT_TRUE(Act(tpa_RunPresentationAndReturn, 0, U(other)));
  ASSERT_EQ(Form->RunStack.size(), 1u);
  EXPECT_EQ(Form->RunStack.back()->CommandLine(), u"\"" + U(caller) + u"\" -slide 3");
  EXPECT_TRUE(Act(tpa_Exit));
  EXPECT_EQ(FEnds, 0);
  EXPECT_EQ(Form->ShowFileName, U(caller));
  EXPECT_TRUE(Form->RunStack.empty());
  EXPECT_NE(Drawn(), nullptr);
  EXPECT_NEAR(Form->Viewer->GetEngine()->GetLoaderTime(), 10000, 1);
}

TEST_F(ShowActions, ShowsThatFailToOpen) {
  const std::string caller =
      test::WritePackedShow(Dir.File("caller.orvandel"), FadeShowText("", kNavigationEnds));
  const std::string old = test::WritePackedShow(
      Dir.File("old.orvandel"), FadeShowText("", {1000}).replace(0, 21, "[Main]\nminorversion=30\n"));
  const std::string text = Dir.File("text.orvandel");
  test::MakeFile(text, "no show");
  FServices->Show();
  ASSERT_TRUE(Form->OpenShow(U(caller), true, 0, false, true));
  // With return: the caller goes on in the pause state it had.
  for (const bool paused : {true, false}) {
    Form->Viewer->SetPause(paused);
    test::TSeenBox seen;
    test::AnswerNextBox(seen, 1);
    EXPECT_FALSE(Act(tpa_RunPresentationAndReturn, 0, U(old)));
    EXPECT_TRUE(seen.Seen);
    EXPECT_EQ(Paused(), paused);
    EXPECT_EQ(Form->ShowFileName, U(caller));
    EXPECT_TRUE(Form->RunStack.empty());
    EXPECT_EQ(FEnds, 0);
  }
  // A file that is no show only gets its box; a show that fails to open ends the player.
  {
    test::TSeenBox seen;
    test::AnswerNextBox(seen, 0);
    EXPECT_FALSE(Act(tpa_RunPresentation, 0, U(text)));
    EXPECT_EQ(Unwrapped(seen.Text), u"Not a Orvandel Studio show or file corrupted:" + U(text));
    EXPECT_EQ(FEnds, 0);
    EXPECT_TRUE(FServices->GetVisible());
  }
  {
    test::TSeenBox seen;
    test::AnswerNextBox(seen, 1);
    EXPECT_FALSE(Act(tpa_RunPresentation, 0, U(old)));
    EXPECT_TRUE(seen.Seen);
    EXPECT_EQ(FEnds, 1);
  }
}

TEST_F(ShowActions, AnActionWhileAnotherRunsIsDropped) {
  const std::string caller =
      test::WritePackedShow(Dir.File("caller.orvandel"), FadeShowText("", kNavigationEnds));
  const std::string text = Dir.File("text.orvandel");
  test::MakeFile(text, "no show");
  FServices->Show();
  ASSERT_TRUE(Form->OpenShow(U(caller), true, 0, false, true));
  Form->Viewer->SetPosition(3000, true);
  // The error box of the first action runs the loop; an action arriving then is not performed.
  bool asked = false;
  std::function<void()> whileBoxUp = [&] {
    if (!test::VisibleMessageBox()) {
      test::Later(whileBoxUp);
      return;
    }
    asked = true;
    Form->DoZylAction(nullptr, TZylActionInfo{tpa_SetPosition, 7777, u""});
    test::VisibleMessageBox()->Window->CloseForm(true);
  };
  test::Later(whileBoxUp);
  Form->DoZylAction(nullptr, TZylActionInfo{tpa_RunPresentationAndReturn, 0, U(text)});
  EXPECT_TRUE(asked);
  EXPECT_EQ(Position(), 3000);
  EXPECT_FALSE(Form->InAction);
  Form->DoZylAction(nullptr, TZylActionInfo{tpa_SetPosition, 7777, u""});
  EXPECT_EQ(Position(), 7777);
}

// ---------------------------------------------------------------------------------------------
// Programs and pages: names from shows never become command lines

TEST_F(ShowActions, NamesFromShowsReachTheOpenerAsOneArgument) {
  test::TOpenerStub opener;
  const std::string file = test::WritePackedShow(Dir.File("a.orvandel"), FadeShowText("", {1000, 2000}));
  ASSERT_TRUE(Form->OpenShow(U(file), true, 0, false, true));
  const std::string marker = Dir.File("marker");
  const std::string hostile = "x; touch '" + marker + "' $(touch '" + marker + "') `touch '" + marker + "'`";
  struct TCase {
    TZylAction Action;
    std::string Param, Opened;
  };
  const TCase cases[] = {
      {tpa_OpenWebPage, "example.org/" + hostile, "http://example.org/" + hostile},
      {tpa_OpenWebPage, "HTTPS://x.org", "HTTPS://x.org"},
      {tpa_WriteEmail, "a@b?subject=" + hostile, "mailto:a@b?subject=" + hostile},
      {tpa_WriteEmail, "MAILTO:a@b", "MAILTO:a@b"},
      {tpa_RunApp, hostile, hostile},
      {tpa_RunApp, "--help", "./--help"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Param);
    EXPECT_TRUE(Act(c.Action, 0, U(c.Param)));
    EXPECT_EQ(opener.Opened(), c.Opened + '\0');
  }
  EXPECT_FALSE(test::Exists(marker));
  // A program named by a show is not started, nor handed to the opener.
  const std::string program = Dir.File("program.sh");
  test::MakeFile(program, "#!/bin/sh\ntouch '" + marker + "'\n");
  chmod(program.c_str(), 0755);
  EXPECT_TRUE(Act(tpa_RunApp, 0, U(program)));
  EXPECT_EQ(opener.Opened(), "");
  EXPECT_FALSE(test::Exists(marker));
  // Run and exit: the window closes, then the document opens.
  const std::string notes = Dir.File("notes.txt");
  test::MakeFile(notes, "text");
  FServices->Show();
  EXPECT_TRUE(Act(tpa_RunAppAndExit, 0, U(notes)));
  EXPECT_EQ(FEnds, 1);
  EXPECT_EQ(opener.Opened(), notes + '\0');
}

// ---------------------------------------------------------------------------------------------
// The password and the log

TEST_F(ShowActions, ThePasswordNeverReachesTheLog) {
  const std::string caller =
      test::WritePackedShow(Dir.File("caller.orvandel"), FadeShowText("", {1000, 2000}));
  ASSERT_TRUE(Form->OpenShow(U(caller), true, 0, false, true));
  const std::string secret = "Zq7SecretPass";
  const std::string locked = test::WritePackedShow(
      Dir.File("locked.orvandel"), FadeShowText("opt_usepass=1\nopt_pass=" + secret + "\n", {1000, 2000}));
  const std::string guarded =
      test::WritePackedShow(Dir.File("guarded.orvandel"), FadeShowText("opt_usepass=1\n", {1000, 2000}));
  const std::string logFile = Dir.File("player.log");
  // Both logs of the program: the file ("-filelog") and standard output ("-log").
  for (const bool toFile : {true, false}) {
    SCOPED_TRACE(toFile ? "file" : "standard output");
    if (toFile)
      SetLog(New<TFileLog>(U(logFile), false).Detach());
    else
      SetLog(New<TConsoleLog>().Detach());
    test::TStdOutCapture out;
    // Wrong, then right, then the placeholder of a show without its own password.
    for (const auto& [show, entry] :
         {std::pair{locked, std::string("wrong-") + secret}, std::pair{locked, secret},
          std::pair{guarded, N(DEFAULTSHOWPASSWORD)}}) {
      test::TSeenPrompt prompt;
      test::AnswerPrompt(prompt, entry, test::TAnswer::Return);
      Act(tpa_RunPresentation, 0, U(show));
    }
    EXPECT_EQ(N(Form->ShowFileName), guarded);
    ResetLog();
    const std::string written = (toFile ? test::FileContent(logFile) : std::string()) + out.Text();
    EXPECT_NE(written.find("Open show: " + locked), std::string::npos) << written;
    EXPECT_EQ(written.find(secret), std::string::npos) << written;
    EXPECT_EQ(written.find(N(DEFAULTSHOWPASSWORD)), std::string::npos) << written;
    ASSERT_TRUE(Form->OpenShow(U(caller), true, 0, false, true));
  }
}

}  // namespace
}  // namespace orv
