// The player's main window on SDL's offscreen driver (OpenGL on llvmpipe) with the real viewer,
// engine and loader: which show opens at start, the version test and the error boxes, the open-file
// dialog, the real file of a packed show, a failed open that leaves the previous show playing, memory
// the start cannot get, the password prompt, and a show drawn in the window and read back as
// pictures.

#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/qxApplication.h"
#include "dialogs/qxFrameEdit.h"
#include "dialogs/qxFrameInputBox.h"
#include "dialogs/qxStdFrameEdit.h"
#include "dialogs/tests/DialogTestSupport.h"
#include "engine/tests/MusicTestSupport.h"
#include "foundation/qxGuards.h"
#include "player/MainUnit.h"
#include "player/qxViewerUtils.h"
#include "player/qxZylDialogUtils.h"
#include "player/tests/MainWindowTest.h"
#include "player/tests/PlayerTestShows.h"
#include "show/loading/qxZylLoader2.h"
#include "show/loading/qxZylUnpack.h"
#include "testsupport/GoldenPicture.h"
#include "toolkit/tests/ToolkitTestSupport.h"

namespace orv {
namespace {

using test::N;
using test::U;

using test::MainWindowTest;
using test::Rgb;
using test::Unwrapped;

// ---------------------------------------------------------------------------------------------
// The window

TEST_F(MainWindowTest, TheWindowAndItsShow) {
  const std::string file = test::WriteProject(
      Dir.File("caption.zyl"), test::ColourShowText("opt_scr_caption=Gallery\n", test::RedBlue()));
  EXPECT_EQ(FServices->Constraints.cx, Form->IScaleX(320));
  EXPECT_EQ(FServices->Constraints.cy, Form->IScaleY(180));
  EXPECT_FALSE(FServices->FreeOnClose);
  ASSERT_TRUE(Form->OpenShow(U(file), false, 0, false, true));
  EXPECT_EQ(FServices->GetCaption(), u"Gallery");
  EXPECT_EQ(CurrentShow->ProjectName(), U(file));
  EXPECT_EQ(Form->ShowFileName, U(file));
  EXPECT_EQ(Form->ShowDir, U(Dir.Path()));
  ASSERT_NE(Form->InputMapping, nullptr);
  EXPECT_TRUE(Form->WheelEnabled);
  // Without a caption of its own the player's name.
  const std::string plain =
      test::WriteProject(Dir.File("plain.zyl"), test::ColourShowText("opt_lockwheel=1\n", test::RedBlue()));
  ASSERT_TRUE(Form->OpenShow(U(plain), false, 0, false, true));
  EXPECT_EQ(FServices->GetCaption(), u"Orvandel Player");
  EXPECT_FALSE(Form->WheelEnabled);
}

TEST_F(MainWindowTest, AShowIsDrawnInTheWindow) {
  const std::string file = test::WritePackedShow(Dir.File("colours.orvandel"),
                                                 test::ColourShowText("minorversion=34\n", test::RedBlue()));
  FServices->Show();
  ASSERT_TRUE(Form->OpenShow(U(file), true, 0, false, true));
  struct TCase {
    int32_t Position;
    TFColorA Colour;
    const char* Name;
  };
  for (const TCase& c :
       {TCase{500, Rgb(255, 0, 0), "main_window_500ms"}, TCase{3000, Rgb(0, 0, 255), "main_window_3000ms"}}) {
    SCOPED_TRACE(c.Name);
    TRef<TSysBitmap> frame = FrameAt(c.Position);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(test::WritePngFile(frame.Get(), test::TestOutputDir() + "/" + c.Name + ".png"));
    const TFColorA centre = test::PixelAt(frame.Get(), frame->Width / 2, frame->Height / 2);
    EXPECT_NEAR(centre.R, c.Colour.R, 2);
    EXPECT_NEAR(centre.G, c.Colour.G, 2);
    EXPECT_NEAR(centre.B, c.Colour.B, 2);
  }
}

// ---------------------------------------------------------------------------------------------
// Opening: the version test and the boxes

TEST_F(MainWindowTest, TheVersionTest) {
  test::TOpenerStub opener;
  struct TCase {
    const char* Key;
    bool Opens;
    std::vector<std::u16string> Buttons;
    std::u16string Text;
    int32_t Answer;
    bool Downloads;
  };
  const std::u16string oldShow = u"This show file is out of date and is not supported by Orvandel Player.";
  const std::u16string newShow = u"Orvandel Player is out of date. Download and install the new version.";
  const TCase cases[] = {
      {"minorversion=33\n", true, {}, u"", 0, false},
      {"minorversion=34\n", true, {}, u"", 0, false},
      {"minorversion=32\n", false, {u"Close"}, oldShow, 0, false},
      {"", false, {u"Close"}, oldShow, 0, false},
      {"minorversion=many\n", false, {u"Close"}, oldShow, 0, false},
      {"minorversion=35\n", false, {u"Download new Orvandel Player", u"Close"}, newShow, 1, false},
      {"minorversion=35\n", false, {u"Download new Orvandel Player", u"Close"}, newShow, 0, true},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Key);
    const std::string file = test::WritePackedShow(Dir.File("v" + std::to_string(++n) + ".orvandel"),
                                                   test::ColourShowText(c.Key, test::RedBlue()));
    test::TSeenBox seen;
    if (!c.Opens) test::AnswerNextBox(seen, c.Answer);
    EXPECT_EQ(Form->OpenShow(U(file), true, 0, false, true), c.Opens);
    Pump();
    if (c.Opens) {
      EXPECT_EQ(CurrentShow->Project()->ReadString(u"Main", u"minorversion", u""), U(c.Key).substr(13, 2));
      continue;
    }
    ASSERT_TRUE(seen.Seen);
    EXPECT_EQ(seen.Caption, u"Orvandel Player");
    EXPECT_EQ(seen.Buttons, c.Buttons);
    EXPECT_EQ(seen.Default, 0);
    EXPECT_EQ(Unwrapped(seen.Text), c.Text);
    EXPECT_EQ(opener.Opened(), c.Downloads ? N(PLAYERDOWNLOADADDRESS) + '\0' : std::string());
  }
}

TEST_F(MainWindowTest, ErrorBoxesOfShowsThatCannotBeOpened) {
  const std::string garbage = Dir.File("garbage.orvandel");
  test::MakeFile(garbage, std::string(4000, 'x'));
  const std::string missing = Dir.File("gone");
  // Any bytes read as some tree; without a [Main] section they are no project.
  const std::string noise = Dir.File("noise.zyl");
  std::string bytes(5000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919 + 13) % 251);
  test::MakeFile(noise, bytes);
  const std::string folder = Dir.File("folder.zyl");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // A name longer than any screen is wide keeps its start and its end.
  const std::string longName = Dir.Path() + "/" + std::string(300, 'n') + "/Holiday.zyl";
  const std::u16string shortened =
      U(longName.substr(0, 40)) + u"\u2026" + U(longName.substr(longName.size() - 70));
  // A packed show whose project is no project: bytes of a picture where the project should be.
  const std::string unparsable = test::WritePackedShow(
      Dir.File("unparsable.orvandel"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe\x01", 19));
  // A name asked for whose packed file is a sibling of another extension.
  const std::string asked = Dir.File("sibling.vorshow");
  const std::string sibling = Dir.File("sibling.orvandel");
  test::MakeFile(sibling, std::string(4000, 'x'));
  struct TCase {
    std::string File;
    bool Packed;
    std::u16string Text;
  };
  const TCase cases[] = {
      // The loader's own words, then the name asked for, once when it is the file tried.
      {missing, true, u"Slideshow File not Found\"" + U(missing) + u"\""},
      // Without words of the loader.
      {garbage, true, u"Can\u0060t Load Show\"" + U(garbage) + u"\""},
      // The name asked for and the file tried, where they differ.
      {asked, true, u"Can\u0060t Load Show\"" + U(asked) + u"\" or \"" + U(sibling) + u"\""},
      // A project that cannot be read as one: the loader's reason, not the version box.
      {unparsable, true, u"Executable SlideShow Open Error\"" + U(unparsable) + u"\""},
      {missing + ".zyl", false, u"Can\u0060t Load .zyl File\"" + U(missing) + u".zyl\""},
      {noise, false, u"Can\u0060t Load .zyl File\"" + U(noise) + u"\""},
      {folder, false, u"Can\u0060t Load .zyl File\"" + U(folder) + u"\""},
      {longName, false, u"Can\u0060t Load .zyl File\"" + shortened + u"\""},
      {longName, true, u"Slideshow File not Found\"" + shortened + u"\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    test::TSeenBox seen;
    test::AnswerNextBox(seen, 0);
    EXPECT_FALSE(Form->OpenShow(U(c.File), c.Packed, 0, false, true));
    ASSERT_TRUE(seen.Seen);
    EXPECT_EQ(seen.Caption, ErrorCaption());
    EXPECT_EQ(seen.Buttons, std::vector<std::u16string>{u"Ok"});
    EXPECT_EQ(Unwrapped(seen.Text), c.Text);
    EXPECT_EQ(CurrentShow, nullptr);
  }
}

TEST_F(MainWindowTest, TheOpenFileDialogForAShowThatIsNotThere) {
  const std::string good = test::WritePackedShow(Dir.File("chosen.vorshow"),
                                                 test::ColourShowText("minorversion=34\n", test::RedBlue()));
  const std::u16string filter = u"Zyl Slideshow|*.orvandel;*.vorshow;*.exe|All Files|*.*";
  {
    // Cancelled: nothing opens, no box.
    test::TScriptedOpenDialogScope dialog(u"");
    EXPECT_FALSE(Form->OpenShow(U(Dir.File("none.orvandel")), true, 0, false, false));
    EXPECT_EQ(test::TScriptedOpenDialog::Runs(), 1);
    EXPECT_EQ(test::TScriptedOpenDialog::Filters(), std::vector<std::u16string>{filter});
    EXPECT_EQ(CurrentShow, nullptr);
  }
  {
    // A wrong choice ends in the error box, not in a second dialog.
    test::TScriptedOpenDialogScope dialog(U(Dir.File("wrong.orvandel")));
    test::TSeenBox seen;
    test::AnswerNextBox(seen, 0);
    EXPECT_FALSE(Form->OpenShow(U(Dir.File("none.orvandel")), true, 0, false, false));
    EXPECT_EQ(test::TScriptedOpenDialog::Runs(), 1);
    EXPECT_TRUE(seen.Seen);
  }
  {
    test::TScriptedOpenDialogScope dialog(U(good));
    EXPECT_TRUE(Form->OpenShow(U(Dir.File("none.orvandel")), true, 0, false, false));
    ASSERT_NE(CurrentShow, nullptr);
    EXPECT_EQ(Form->ShowFileName, U(good));
  }
}

// Memory the start cannot get, here for the open-file dialog it offers for a show that is not there,
// ends the player with the status of a failed start: it never stays without its window.
TEST_F(MainWindowTest, MemoryTheStartCannotGetEndsThePlayer) {
  const auto savedDialog = AllocOpenDialog;
  const std::u16string savedFile = LastOpenFileFN;
  const TOpenFileCallBack savedCallBack = OnOpenFileCallBack;
  const auto restore = MakeScopeGuard([&] {
    AllocOpenDialog = savedDialog;
    LastOpenFileFN = savedFile;
    OnOpenFileCallBack = savedCallBack;
  });
  AllocOpenDialog = [](TFormServices*) -> TRef<TFrameFormOpenDialog> { throw std::bad_alloc(); };
  LastOpenFileFN = U(Dir.File("none.orvandel"));
  Form->AsyncInit();
  Pump();
  EXPECT_EQ(FEnds, 1) << "the player did not end";
  EXPECT_EQ(ExitCode, EXIT_FAILED_START);
  EXPECT_FALSE(FServices->GetVisible());
}

TEST_F(MainWindowTest, AFailedOpenLeavesThePreviousShowPlaying) {
  const std::string first = test::WritePackedShow(Dir.File("first.orvandel"),
                                                  test::ColourShowText("minorversion=34\n", test::RedBlue()));
  const std::string old = test::WritePackedShow(Dir.File("old.orvandel"),
                                                test::ColourShowText("minorversion=30\n", test::RedBlue()));
  ASSERT_TRUE(Form->OpenShow(U(first), true, 0, false, true));
  Form->Viewer->SetPause(false);
  TZylShowLocator* playing = CurrentShow.Get();
  for (const std::string& bad : {old, Dir.File("missing.orvandel")}) {
    test::TSeenBox seen;
    test::AnswerNextBox(seen, 0);
    EXPECT_FALSE(Form->OpenShow(U(bad), true, 0, false, true));
    EXPECT_TRUE(seen.Seen);
    EXPECT_EQ(CurrentShow.Get(), playing);
    EXPECT_EQ(Form->ShowFileName, U(first));
    // The viewer stays paused after a failure.
    EXPECT_TRUE(Form->Viewer->GetPause());
    Form->Viewer->SetPause(false);
  }
}

// ---------------------------------------------------------------------------------------------
// The password prompt

using test::AnswerPrompt;
using test::TAnswer;
using test::TSeenPrompt;
using test::VisibleInputBox;

TEST_F(MainWindowTest, AShowsPasswordIsAskedForOnce) {
  const std::string first = test::WritePackedShow(Dir.File("first.orvandel"),
                                                  test::ColourShowText("minorversion=34\n", test::RedBlue()));
  ASSERT_TRUE(Form->OpenShow(U(first), true, 0, false, true));
  // A show without a password of its own is guarded by the placeholder setting, which is long enough
  // to need several text events.
  ASSERT_EQ(DEFAULTSHOWPASSWORD.size(), 57u);
  const std::string placeholder = N(DEFAULTSHOWPASSWORD);
  const std::string captions =
      "opt_lng_password_caption=Passwort erforderlich\nopt_lng_password_label=Passwort eingeben:\n"
      "opt_lng_button_ok=Weiter\nopt_lng_button_cancel=Abbrechen\n";
  const struct {
    const char* Name;
    std::string Keys;
    std::string Entry;
    TAnswer Answer;
    bool Opens;
  } cases[] = {
      {"right", "opt_pass=Abc\n", "Abc", TAnswer::Return, true},
      {"right by button", "opt_pass=Abc\n", "Abc", TAnswer::OkButton, true},
      {"other case", "opt_pass=Abc\n", "abc", TAnswer::Return, false},
      {"longer", "opt_pass=Abc\n", "Abcd", TAnswer::Return, false},
      {"empty entry", "opt_pass=Abc\n", "", TAnswer::Return, false},
      {"empty password", "opt_pass=\n", "", TAnswer::Return, true},
      {"placeholder", "", placeholder, TAnswer::Return, true},
      {"no password, empty entry", "", "", TAnswer::Return, false},
      {"escape", "opt_pass=Abc\n", "Abc", TAnswer::Escape, false},
      {"cancel", "opt_pass=Abc\n", "Abc", TAnswer::CancelButton, false},
      {"close", "opt_pass=Abc\n", "Abc", TAnswer::Close, false},
      {"own captions", captions + "opt_pass=Abc\n", "Abc", TAnswer::Return, true},
  };
  int32_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string locked = test::WritePackedShow(
        Dir.File("locked" + std::to_string(++n) + ".orvandel"),
        test::ColourShowText("minorversion=34\nopt_usepass=1\n" + c.Keys, test::RedBlue()));
    TZylShowLocator* playing = CurrentShow.Get();
    const std::u16string playingName = Form->ShowFileName;
    TSeenPrompt prompt;
    AnswerPrompt(prompt, c.Entry, c.Answer);
    bool opened = false;
    {
      // A refusal shows nothing besides the prompt: a message box left unanswered would hang here.
      test::TWatchdog dog(60, "the password prompt");
      opened = Form->OpenShow(U(locked), true, 0, false, true);
    }
    EXPECT_EQ(opened, c.Opens);
    EXPECT_TRUE(prompt.Seen);
    EXPECT_TRUE(prompt.Masked);
    if (c.Opens) {
      EXPECT_NE(CurrentShow.Get(), playing);
      EXPECT_EQ(Form->ShowFileName, U(locked));
    } else {
      EXPECT_EQ(CurrentShow.Get(), playing);
      EXPECT_EQ(Form->ShowFileName, playingName);
    }
    const bool own = c.Keys.starts_with(captions);
    EXPECT_EQ(prompt.Caption, own ? u"Passwort erforderlich" : u"Password required");
    EXPECT_EQ(prompt.Label, own ? u"Passwort eingeben:" : u"Enter password:");
    EXPECT_EQ(prompt.Ok, own ? u"Weiter" : u"OK");
    EXPECT_EQ(prompt.Cancel, own ? u"Abbrechen" : u"Cancel");
  }
}

TEST_F(MainWindowTest, AShowWithoutPasswordOrTreeIsNotPrompted) {
  // No prompt comes up: a box would hang the open until the watchdog.
  const std::string open = test::WritePackedShow(
      Dir.File("open.orvandel"),
      test::ColourShowText("minorversion=34\nopt_usepass=0\nopt_pass=Abc\n", test::RedBlue()));
  {
    test::TWatchdog dog(60, "opening a show without password");
    EXPECT_TRUE(Form->OpenShow(U(open), true, 0, false, true));
  }
  EXPECT_EQ(VisibleInputBox(), nullptr);
  EXPECT_FALSE(qxZylDialogUtils::ZylProtection(FServices.Get(), nullptr));
}

// ---------------------------------------------------------------------------------------------
// Which show opens at start

TEST_F(MainWindowTest, ChoosingTheStartShow) {
  const std::string start = Dir.Path() + "/start";
  ASSERT_EQ(mkdir(start.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((start + "/rel").c_str(), 0700), 0);
  const std::string project = test::ColourShowText("minorversion=34\n", {"255", "16711680", "65280"});
  test::WriteProject(start + "/rel/show.zyl", project);
  test::WritePackedShow(start + "/rel/show.orvandel", project);
  test::WritePackedShow(start + "/x.orvandel", project);
  test::WritePackedShow(start + "/dropped.vorshow", project);
  // The program's own file with a show appended to it.
  test::TPackOptions appended;
  appended.Prefix =
      "\x7f"
      "ELF program bytes";
  appended.Appended = true;
  test::WritePackedShow(start + "/player", project, {}, appended);
  const std::u16string savedProgram = ZylProgramFile;
  ZylProgramFile = U(start + "/player");
  test::TStartFolderScope folder(start);
  FServices->Show();

  struct TCase {
    const char* What;
    std::vector<std::string> Args;
    std::string Dropped;
    std::string Opens;
    bool Packed;
    int32_t Position;
  };
  const TCase cases[] = {
      {"only -slide 2: the program's own show", {"-slide", "2"}, "", start + "/player", true, 2001},
      {"-filename: a project from the start folder",
       {"-filename", "rel/show.zyl"},
       "",
       start + "/rel/show.zyl",
       false,
       0},
      {"-exename: a packed show",
       {"-exename", "rel/show.orvandel"},
       "",
       start + "/rel/show.orvandel",
       true,
       0},
      {"a token with a packed extension", {"x.vorshow"}, "", start + "/x.vorshow", true, 0},
      {"a dropped file wins",
       {"-filename", "rel/show.zyl"},
       start + "/dropped.vorshow",
       start + "/dropped.vorshow",
       true,
       0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    test::TCommandLineScope line(c.Args);
    ASSERT_TRUE(Form->Init(U(c.Dropped)));
    EXPECT_EQ(N(Form->ShowFileName), c.Opens);
    EXPECT_EQ(Form->FromFileNameCommand, !c.Packed);
    EXPECT_EQ(N(Form->CommandFileName), c.Packed ? std::string() : c.Opens);
    EXPECT_EQ(CurrentShow->Packed, c.Packed);
    EXPECT_FALSE(Form->Viewer->GetPause());
    EXPECT_NE(Drawn(), nullptr);
    EXPECT_NEAR(Form->Viewer->GetEngine()->GetLoaderTime(), c.Position, 1);
  }
  ZylProgramFile = savedProgram;
}

TEST_F(MainWindowTest, LaterOpenRequestsOfTheDesktop) {
  const std::string first = test::WritePackedShow(Dir.File("first.orvandel"),
                                                  test::ColourShowText("minorversion=34\n", test::RedBlue()));
  const std::string second = test::WritePackedShow(
      Dir.File("second.orvandel"), test::ColourShowText("minorversion=34\n", test::RedBlue()));
  ASSERT_TRUE(Form->OpenShow(U(first), true, 0, false, true));
  Form->DoSystemFileOpen(U(Dir.File("nothing.orvandel")));
  EXPECT_EQ(Form->ShowFileName, U(first));
  Form->DoSystemFileOpen(U(second));
  EXPECT_EQ(Form->ShowFileName, U(second));
  EXPECT_FALSE(Form->Viewer->GetPause());
  Form->Viewer->SetPause(true);
}

// ---------------------------------------------------------------------------------------------
// The real file of a packed show

TEST(PackedShowFile, SiblingsAndBundles) {
  test::TTempDir dir;
  const std::string d = dir.Path();
  test::MakeFile(d + "/a.orvandel");
  test::MakeFile(d + "/a.vorshow");
  test::MakeFile(d + "/b.exe");
  test::MakeFile(d + "/c");
  ASSERT_EQ(mkdir((d + "/e.app").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((d + "/e.app/Contents").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((d + "/e.app/Contents/Resources").c_str(), 0700), 0);
  test::MakeFile(d + "/e.app/Contents/Resources/slideshow.dat");
  struct TCase {
    std::string Given, Real;
  };
  const TCase cases[] = {
      {d + "/a.vorshow", d + "/a.orvandel"},  // orvandel, vorshow, exe in that order
      {d + "/a", d + "/a.orvandel"},
      {d + "/b.orvandel", d + "/b.exe"},
      {d + "/e.app", d + "/e.app/Contents/Resources/slideshow.dat"},
      {d + "/e", d + "/e.app/Contents/Resources/slideshow.dat"},
      {d + "/c", d + "/c"},  // a show appended to an executable
      {d + "/none.orvandel", d + "/none.orvandel"},
  };
  for (const TCase& c : cases) EXPECT_EQ(N(qxViewerUtils::RestoreBundle(U(c.Given))), c.Real) << c.Given;
  // The executable name of a previewed project stays as it is.
  ReplaceExeByPreviewFile = {U(d + "/a.vorshow"), U(d + "/project.zyl")};
  EXPECT_EQ(N(qxViewerUtils::RestoreBundle(U(d + "/a.vorshow"))), d + "/a.vorshow");
  ReplaceExeByPreviewFile = {};
}

TEST(PackedShowFile, ExtensionsAndFilters) {
  EXPECT_TRUE(qxViewerUtils::CheckExtList(u"/x/Show.ORVANDEL", PACKED_SHOW_EXT_LIST));
  EXPECT_TRUE(qxViewerUtils::CheckExtList(u"a.exe", PACKED_SHOW_EXT_LIST));
  EXPECT_FALSE(qxViewerUtils::CheckExtList(u"/x.orvandel/show", PACKED_SHOW_EXT_LIST));
  EXPECT_FALSE(qxViewerUtils::CheckExtList(u"2", PACKED_SHOW_EXT_LIST));
  EXPECT_FALSE(qxViewerUtils::CheckExtList(u"show.zyl", PACKED_SHOW_EXT_LIST));
  EXPECT_EQ(qxViewerUtils::JoinExtFilter(PACKED_SHOW_EXT_LIST, false), u"*.exe;*.vorshow;*.orvandel");
  EXPECT_EQ(qxViewerUtils::JoinExtFilter(PACKED_SHOW_EXT_LIST, true), u"*.orvandel;*.vorshow;*.exe");
  EXPECT_EQ(qxViewerUtils::RestoreRightPath(u"a\\b\\c.zyl"), u"a/b/c.zyl");
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// ---------------------------------------------------------------------------------------------
// Show actions

TEST(ShowLinks, PrefixesAreAddedOnlyWhenMissing) {
  struct TCase {
    std::vector<std::u16string> Prefixes;
    std::u16string Link, Result;
  };
  const TCase cases[] = {
      {{u"http://", u"https://"}, u"example.org", u"http://example.org"},
      {{u"http://", u"https://"}, u"HTTPS://x.org", u"HTTPS://x.org"},
      {{u"http://", u"https://"}, u"http://x.org", u"http://x.org"},
      {{u"mailto:"}, u"a@b", u"mailto:a@b"},
      {{u"mailto:"}, u"MAILTO:a@b", u"MAILTO:a@b"},
      {{u"mailto:"}, u"", u"mailto:"},
  };
  for (const TCase& c : cases) EXPECT_EQ(AddUrlPrefix(c.Prefixes, c.Link), c.Result) << N(c.Link);
  EXPECT_EQ(TRunStackItem(u"/a/b c.orvandel", 4).CommandLine(), u"\"/a/b c.orvandel\" -slide 5");
}

TEST_F(MainWindowTest, PagesAndMailGoToTheOpener) {
  test::TOpenerStub opener;
  const std::string file = test::WritePackedShow(Dir.File("a.orvandel"),
                                                 test::ColourShowText("minorversion=34\n", test::RedBlue()));
  ASSERT_TRUE(Form->OpenShow(U(file), true, 0, false, true));
  EXPECT_TRUE(Form->PerformZylAction(TZylActionInfo{tpa_OpenWebPage, 0, u"example.org"}));
  EXPECT_EQ(opener.Opened(), std::string("http://example.org") + '\0');
  EXPECT_TRUE(Form->PerformZylAction(TZylActionInfo{tpa_WriteEmail, 0, u"a@b"}));
  EXPECT_EQ(opener.Opened(), std::string("mailto:a@b") + '\0');
  const std::string notes = Dir.File("notes.txt");
  test::MakeFile(notes, "text");
  EXPECT_TRUE(Form->PerformZylAction(TZylActionInfo{tpa_RunApp, 0, U(notes)}));
  EXPECT_EQ(opener.Opened(), notes + '\0');
  // Kinds the player does not handle.
  EXPECT_FALSE(Form->PerformZylAction(TZylActionInfo{tpa_Help, 0, u""}));
  EXPECT_FALSE(Form->PerformZylAction(TZylActionInfo{tpa_SaveSlide, 0, u""}));
}

TEST_F(MainWindowTest, AnotherShowRunsAndReturnsToItsCaller) {
  const std::string caller = test::WritePackedShow(
      Dir.File("caller.orvandel"), test::ColourShowText("minorversion=34\n", {"255", "65280", "16711680"}));
  const std::string other = test::WritePackedShow(
      Dir.File("other.orvandel"), test::ColourShowText("minorversion=34\n", {"255", "65280", "16711680"}));
  FServices->Show();
  ASSERT_TRUE(Form->OpenShow(U(caller), true, 1, false, true));
  EXPECT_NE(Drawn(), nullptr);
  ASSERT_EQ(Form->GetCurSlideIndex(), 1);
  {
    test::TStdOutCapture out;
    EXPECT_TRUE(Form->PerformZylAction(TZylActionInfo{tpa_RunApp, 0, u"\"" + U(other) + u"\" -slide 3"}));
    EXPECT_TRUE(out.Contains("Info.URI other.orvandel"));
  }
  EXPECT_EQ(Form->ShowFileName, U(other));
  ASSERT_EQ(Form->RunStack.size(), 1u);
  EXPECT_EQ(Form->RunStack.back()->SlideIndex, 1);
  EXPECT_NE(Drawn(), nullptr);
  EXPECT_NEAR(Form->Viewer->GetEngine()->GetLoaderTime(), 4001, 1);
  // An exit action returns to the caller at the slide it was on (the close query keeps the window).
  Form->ExitRequested = true;
  {
    test::TStdOutCapture out;
    EXPECT_FALSE(Form->OnClose(FServices.Get()));
    EXPECT_TRUE(out.Contains("RunItem.URI caller.orvandel"));
  }
  EXPECT_EQ(Form->ShowFileName, U(caller));
  EXPECT_TRUE(Form->RunStack.empty());
  EXPECT_NE(Drawn(), nullptr);
  EXPECT_NEAR(Form->Viewer->GetEngine()->GetLoaderTime(), 2001, 1);

  // Files that are no show, or not there.
  const std::string text = Dir.File("text.orvandel");
  test::MakeFile(text, "no show");
  struct TCase {
    std::string File;
    std::u16string Message;
  };
  for (const TCase& c : {TCase{text, u"Not a Orvandel Studio show or file corrupted:" + U(text)},
                         TCase{Dir.File("gone.orvandel"),
                               u"Orvandel Studio show file not found:" + U(Dir.File("gone.orvandel"))}}) {
    test::TSeenBox seen;
    test::AnswerNextBox(seen, 0);
    EXPECT_FALSE(Form->PerformZylAction(TZylActionInfo{tpa_RunPresentationAndReturn, 0, U(c.File)}));
    ASSERT_TRUE(seen.Seen);
    EXPECT_EQ(Unwrapped(seen.Text), c.Message);
    EXPECT_EQ(Form->ShowFileName, U(caller));
    EXPECT_TRUE(Form->RunStack.empty());
  }
}

TEST_F(MainWindowTest, SlidePositions) {
  // Slides of 2000 ms without transitions.
  const std::string file = test::WritePackedShow(
      Dir.File("p.orvandel"),
      test::ColourShowText("minorversion=34\nopt_repeat=stop\n", {"255", "65280", "16711680"}));
  ASSERT_TRUE(Form->OpenShow(U(file), true, 0, false, true));
  EXPECT_EQ(Form->GetSlidePosition(-5), 1);
  EXPECT_EQ(Form->GetSlidePosition(1), 2001);
  // Past the last slide of a show that does not repeat: its start, not one after.
  EXPECT_TRUE(Form->IsLastSlide(3));
  struct TCase {
    int32_t From, Next, Prev;
  };
  for (const TCase& c :
       {TCase{500, 2001, 0}, TCase{2500, 4001, 0}, TCase{5000, 6000, 2000}, TCase{4200, 6000, 2000}}) {
    EXPECT_EQ(Form->GetNextSlideBegin(c.From, false), c.Next) << c.From;
    EXPECT_EQ(Form->GetPrevSlideAfterEffect(c.From), c.Prev) << c.From;
  }
  EXPECT_EQ(Form->SlideID2Index(u"nothing"), -1);
}

// A repeating show without length (its last slide has no sync position) lays every pass onto the
// first: the next slide's beginning is looked for in that one pass, and past every start in it the
// answer is its last slide's, instead of a walk through every later pass up to the largest index.
TEST_F(MainWindowTest, NextSlideInARepeatingShowWithoutLength) {
  test::TStdOutCapture output;  // the falling sync position is asserted
  const std::string file = test::WritePackedShow(
      Dir.File("nolength.orvandel"),
      "[Main]\nminorversion=34\nopt_repeat=repeat\nopt_scr_full=0\nopt_scr_width=320\nopt_scr_height=180\n"
      "[Times]\nopt_slidescount=3\nopt_synchpos1=2000\nopt_synchpos2=4000\n"
      "[Slide1]\nbstyle=1\nbcolor=255\nobject Container:Root\nend\n");
  ASSERT_TRUE(Form->OpenShow(U(file), true, 0, false, true));
  ASSERT_EQ(CurrentShow->GetSource()->ShowLength, 0);
  struct TCase {
    int32_t From, Next;
  };
  // The last slide runs backwards from 4000 to 0; its start is where it is entered.
  for (const TCase& c : {TCase{0, 2001}, TCase{3000, 4000}, TCase{5000, 4000}, TCase{90000, 4000}})
    EXPECT_EQ(Form->GetNextSlideBegin(c.From, false), c.Next) << c.From;
}

}  // namespace
}  // namespace orv
