// The player's start-up: the display test, the command-line options and switches read from argument
// vectors as the process would receive them, the log and colour options, and the FFmpeg load.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/tests/FakeDisplay.h"
#include "foundation/qxLog.h"
#include "foundation/qxUTF8.h"
#include "foundation/zuVed.h"
#include "imaging/qxColorProfile.h"
#include "media/MediaPorting.h"
#include "player/qxViewerUtils.h"
#include "player/tests/PlayerTestShows.h"
#include "show/loading/qxZylLoader2.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"
#include "testsupport/VirtualX.h"

namespace orv {
namespace {

using test::N;
using test::U;

using test::TCommandLineScope;

TEST(StartPosition, SlideAndTimeValues) {
  struct TCase {
    std::vector<std::string> Args;
    int32_t Index;
    bool IsTime;
  };
  const TCase cases[] = {
      {{"-slide", "5"}, 4, false},
      {{"-slide", "0"}, 0, false},
      {{"-slide", "word"}, 0, false},
      {{"-slide"}, 0, false},
      {{"-slide", "-3"}, 0, false},
      {{"-slide", "99999999999"}, 0, false},
      {{"-time", "1"}, 0, true},
      {{"-time", "2500"}, 2499, true},
      {{"-slide", "3", "-time", "9000"}, 2, false},
      {{"-time", "9000", "-SLIDE", "3"}, 2, false},
      {{"show.zyl"}, 0, false},
  };
  for (const TCase& c : cases) {
    TCommandLineScope line(c.Args);
    bool isTime = !c.IsTime;
    EXPECT_EQ(qxViewerUtils::GetCommandSlideIndex(line.Commands(), isTime), c.Index) << c.Args[0];
    EXPECT_EQ(isTime, c.IsTime) << c.Args[0];
  }
}

TEST(StartPosition, CommandValuesByIndex) {
  TCommandLineScope line({"-icc", "a", "b"});
  std::u16string value = u"x";
  EXPECT_TRUE(qxViewerUtils::GetCommandValue(u"ICC", 1, value));
  EXPECT_EQ(value, u"b");
  EXPECT_FALSE(qxViewerUtils::GetCommandValue(u"icc", 2, value));
  EXPECT_EQ(value, u"");
  EXPECT_FALSE(qxViewerUtils::GetCommandValueEx(nullptr, u"icc", 0, value));
}

TEST(RawSwitches, WholeTokensCompareExactly) {
  struct TCase {
    std::vector<std::string> Args;
    std::u16string Switch;
    bool Found;
  };
  const TCase cases[] = {
      {{"-startup"}, u"-startup", true},
      {{"-Startup"}, u"-startup", false},
      {{"show.zyl", "/s"}, u"/s", true},
      {{"/S"}, u"/S", true},
      {{"/S"}, u"/s", false},
      {{"-nomouse", "x"}, u"-nomouse", true},
      {{"-nomousex"}, u"-nomouse", false},
      // The program path is not a switch.
      {{}, u"/opt/orvandel/orvandel-player", false},
  };
  for (const TCase& c : cases) {
    TCommandLineScope line(c.Args);
    EXPECT_EQ(qxViewerUtils::FindCommandParam(c.Switch), c.Found) << N(c.Switch);
  }
  TRef<TStringList> list = New<TStringList>();
  list->Add(u"a b");
  EXPECT_TRUE(FindParamInList(list.Get(), u"a b"));
  EXPECT_FALSE(FindParamInList(list.Get(), u"A b"));
}

// The options "--help" prints (player/options.txt, which play.sh prints too): every spelling at the
// start of an option line, up to its value's name, alternatives joined by ", ".
std::set<std::string> ListedOptions() {
  std::set<std::string> listed;
  std::istringstream lines(test::FileContent(std::string(ORV_SOURCE_DIR) + "/player/options.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  ")) continue;
    std::istringstream usage(line.substr(2, line.find("  ", 2) - 2));
    for (std::string word; usage >> word;) {
      if (word.ends_with(",")) word.pop_back();
      if (word.starts_with("-") || word.starts_with("/")) listed.insert(word);
    }
  }
  return listed;
}

// Source text with its comments blanked out; string and character literals stay as they are.
std::string WithoutComments(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 2, "R\"") == 0 && (i == 0 || !std::isalnum(static_cast<unsigned char>(out[i - 1])))) {
      const size_t open = out.find('(', i);
      const std::string close = ")" + out.substr(i + 2, open - i - 2) + "\"";
      i = std::min(out.find(close, open), out.size()) + close.size() - 1;
    } else if (out[i] == '"' || out[i] == '\'') {
      const char quote = out[i];
      for (++i; i < out.size() && out[i] != quote; ++i)
        if (out[i] == '\\') ++i;
    } else if (out.compare(i, 2, "//") == 0) {
      for (; i < out.size() && out[i] != '\n'; ++i) out[i] = ' ';
    } else if (out.compare(i, 2, "/*") == 0) {
      const size_t end = std::min(out.find("*/", i + 2), out.size() - 2) + 2;
      for (; i < end; ++i)
        if (out[i] != '\n') out[i] = ' ';
      --i;
    }
  }
  return out;
}

// The top-level arguments of the call whose "(" is at Open, trimmed.
std::vector<std::string> CallArguments(const std::string& text, size_t open) {
  std::vector<std::string> arguments(1);
  int depth = 0;
  for (size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const size_t start = i;
      for (++i; i < text.size() && text[i] != c; ++i)
        if (text[i] == '\\') ++i;
      arguments.back() += text.substr(start, i - start + 1);
      continue;
    }
    if (c == '(' || c == '{' || c == '[') ++depth;
    if ((c == ')' || c == '}' || c == ']') && depth-- == 0) break;
    if (c == ',' && depth == 0) {
      arguments.emplace_back();
      continue;
    }
    arguments.back() += c;
  }
  for (std::string& a : arguments) {
    a.erase(0, a.find_first_not_of(" \n\t"));
    a.erase(a.find_last_not_of(" \n\t") + 1);
  }
  return arguments;
}

// What the program reads of its command line, found in its sources: every key given to the command
// storage's look-ups (a command "-key") and every whole token looked for among the raw tokens. A
// look-up whose key is not written out could read an option nobody listed: it is reported, but for
// the forwarding helpers of the command-line routines.
struct TReadOptions {
  std::set<std::string> Options;
  std::vector<std::string> Unreadable;  // "file: call" of keys that are not literals
};

bool IsWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The calls of the command-line look-ups in Text: the function and the position of its "(".
// Declarations and definitions ("bool FindCommandParam(", "TCommand* TCommandsStorage::FindCommand(")
// are no calls.
std::vector<std::pair<std::string, size_t>> LookUpCalls(const std::string& text) {
  std::vector<std::pair<std::string, size_t>> calls;
  for (const std::string function :
       {"FindCommandParam", "FindCommand", "GetCommandValueEx", "GetCommandValue"}) {
    for (size_t at = text.find(function); at != std::string::npos; at = text.find(function, at + 1)) {
      size_t open = at + function.size();
      while (open < text.size() && std::isspace(static_cast<unsigned char>(text[open]))) ++open;
      if ((at > 0 && IsWordCharacter(text[at - 1])) || open >= text.size() || text[open] != '(') continue;
      const size_t lineStart = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
      std::string before = text.substr(lineStart, at - lineStart);
      if (before.ends_with("::")) {
        before.resize(before.size() - 2);
        while (!before.empty() && IsWordCharacter(before.back())) before.pop_back();
      }
      while (!before.empty() && before.back() == ' ') before.pop_back();
      if (before.ends_with("bool") || before.ends_with("TCommand*")) continue;
      calls.emplace_back(function, open);
    }
  }
  return calls;
}

TReadOptions OptionsReadBySources() {
  namespace fs = std::filesystem;
  const fs::path root = ORV_SOURCE_DIR;
  // Tests, benchmarks, fuzz targets and build tools are programs of their own.
  const std::set<std::string> skipped = {"tests", "bench", "fuzz", "tools", "testsupport", ".git", ".ci"};
  TReadOptions read;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (skipped.contains(name) || name.starts_with("build"))) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string file = fs::relative(it->path(), root).string();
    // The command-line unit itself.
    if (!it->is_regular_file() || !(file.ends_with(".cpp") || file.ends_with(".h")) ||
        file.starts_with("foundation/wpCommandLine."))
      continue;
    const std::string content = test::FileContent(it->path().string());
    if (content.find("FindCommand") == std::string::npos &&
        content.find("GetCommandValue") == std::string::npos)
      continue;
    const std::string text = WithoutComments(content);
    for (const auto& [function, open] : LookUpCalls(text)) {
      const std::vector<std::string> arguments = CallArguments(text, open);
      const size_t keyIndex = function == "GetCommandValueEx" ? 1 : 0;
      const std::string key = arguments.size() > keyIndex ? arguments[keyIndex] : std::string();
      const bool literal = key.size() >= 3 && key.starts_with("u\"") && key.ends_with("\"") &&
                           key.find('"', 2) == key.size() - 1;
      if (literal) {
        std::string option = key.substr(2, key.size() - 3);
        // The empty key holds the leading tokens: the show's name, no option.
        if (option.empty()) continue;
        if (function != "FindCommandParam") {
          for (char& c : option) c = char(std::tolower(static_cast<unsigned char>(c)));
          option = "-" + option;
        }
        read.Options.insert(option);
      } else if (!(file == "player/qxViewerUtils.cpp" && (key == "key" || key == "WideLowerCase(key)"))) {
        // Only the routines that hand a caller's key on to the storage take a key that is not written
        // out.
        read.Unreadable.push_back(file + ": " + function + "(" + key + ")");
      }
    }
  }
  return read;
}

TEST(StartupOptions, TheHelpListsEveryOptionTheProgramReads) {
  const TReadOptions read = OptionsReadBySources();
  EXPECT_TRUE(read.Unreadable.empty()) << testing::PrintToString(read.Unreadable);
  // The scan found the readers of every layer: the player's and the draw controller's.
  for (const char* known : {"-filename", "-startup", "--help", "-display"})
    EXPECT_TRUE(read.Options.contains(known)) << known;
  const std::set<std::string> listed = ListedOptions();
  std::vector<std::string> unlisted;
  std::set_difference(read.Options.begin(), read.Options.end(), listed.begin(), listed.end(),
                      std::back_inserter(unlisted));
  std::vector<std::string> unread;
  std::set_difference(listed.begin(), listed.end(), read.Options.begin(), read.Options.end(),
                      std::back_inserter(unread));
  EXPECT_TRUE(unlisted.empty()) << "read but not listed: " << testing::PrintToString(unlisted);
  EXPECT_TRUE(unread.empty()) << "listed but not read: " << testing::PrintToString(unread);
}

TEST(DisplayTest, FifteenBitsAreRefusedWithOneLine) {
  test::TFakeDisplayScope display;
  display.Fake->Displays = {{1, {0, 0, 800, 600}, {800, 600}, 15, 60}};
  FreeScreen();
  test::TStdOutCapture out;
  EXPECT_FALSE(qxViewerUtils::CheckRequirements());
  EXPECT_EQ(out.Lines(), std::vector<std::string>{N(ErrorCaption()) +
                                                  ":  Currently you have 256 or 16 colors display mode.\r"
                                                  "Set True color or High color display mode."});
  EXPECT_EQ(ErrorCaption(), u"player_tests Error");

  display.Fake->Displays[0].ColorBits = 16;
  FreeScreen();
  out.Clear();
  EXPECT_TRUE(qxViewerUtils::CheckRequirements());
  EXPECT_TRUE(out.Lines().empty());
  FreeScreen();
}

// The program itself on a virtual X server of the depth asked for: what it printed and its status.
// The system's D-Bus library keeps an allocation past the end of SDL's video: the sanitizer's leak
// check is not this test's business.
// The program started alone finds no show of its own and offers the open-file dialog: the desktop's
// dialog program is a script that records it ran and answers "cancelled".
std::string RunPlayerOnDepth(const std::string& depth, const std::string& dialog = "/bin/false") {
  const std::string xvfb = test::FindProgram("Xvfb");
  const std::filesystem::path program =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvandel-player";
  if (xvfb.empty() || !std::filesystem::exists(program)) return "skip";
  test::TVirtualX x;
  if (!x.Start(xvfb, "640x480x" + depth)) return "no X server";
  // A program that waits for an answer (a box it should not have shown) is ended at a bound.
  const std::string command = "DISPLAY=" + x.Display + " SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0 " +
                              "ORV_DIALOG_PROGRAM='" + dialog + "' timeout -s KILL 120 '" + program.string() +
                              "' 2>/dev/null; echo \"status $?\"";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

// A display of too few colours is a start that fails: the line says why, the status is a failed
// start's. A display of palette colours (256 of them) is one, though its pixel format names no colour
// bits.
TEST(DisplayTest, TheProgramEndsOnAFifteenBitDisplay) {
  for (const char* depth : {"15", "8"}) {
    SCOPED_TRACE(depth);
    const std::string refused = RunPlayerOnDepth(depth);
    if (refused == "skip") GTEST_SKIP() << "Xvfb or the program is missing";
    EXPECT_EQ(refused,
              "orvandel-player Error:  Currently you have 256 or 16 colors display mode.\r"
              "Set True color or High color display mode.\nstatus 2\n");
  }
  // Sixteen bits pass: the program goes on to look for its show, offers the dialog and ends when it
  // is cancelled.
  test::TTempDir dir;
  const std::string dialog = dir.File("dialog.sh");
  test::MakeFile(dialog, "#!/bin/sh\necho ran > '" + dir.File("ran") + "'\nexit 1\n");
  chmod(dialog.c_str(), 0755);
  EXPECT_EQ(RunPlayerOnDepth("16", dialog), "status 0\n");
  EXPECT_TRUE(test::Exists(dir.File("ran")));
}

// A display that cannot be opened is no display of few colours: the program says why it could not
// start, on standard error as no window can, and ends with the status of a failed start.
TEST(DisplayTest, TheProgramWithoutADisplaySaysSoAndFails) {
  const std::filesystem::path program =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvandel-player";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "the program is missing";
  const std::string command = "DISPLAY=:65000 SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0 '" +
                              program.string() + "' 2>&1 >/dev/null; echo \"status $?\"";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);
  }
  EXPECT_EQ(output.rfind("orvandel-player Error:  SDL could not start: ", 0), 0u) << output;
  EXPECT_EQ(output.find("colors"), std::string::npos) << output;
  EXPECT_TRUE(output.ends_with("\nstatus 2\n")) << output;
}

TEST(LogOptions, FileLogWinsAndRecreatesTheProgramLog) {
  const std::string file = N(DefaultLogFileName());
  test::MakeFile(file, "old lines\r\n");
  {
    TCommandLineScope line({"-log", "-filelog"});
    test::TStdOutCapture out;
    qxViewerUtils::InitZylParams();
    ResetLog();
    EXPECT_FALSE(out.Contains("Program : "));
  }
  const std::string text = test::FileContent(file);
  std::remove(file.c_str());
  EXPECT_EQ(text.find("old lines"), std::string::npos);
  EXPECT_NE(text.find(std::string(64, '=') + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("Program : "), std::string::npos);
  EXPECT_NE(text.find("started : "), std::string::npos);
}

TEST(LogOptions, LogAloneGoesToStandardOutput) {
  TCommandLineScope line({"-log"});
  test::TStdOutCapture out;
  qxViewerUtils::InitZylParams();
  ResetLog();
  EXPECT_TRUE(out.Contains(std::string(64, '=')));
  EXPECT_TRUE(out.Contains("Program : "));
  EXPECT_TRUE(out.Contains("started : "));
}

class ColorOptions : public testing::Test {
 protected:
  void SetUp() override {
    FSavedDisable = GlobalDisableColorManagement;
    FSavedOverride = GlobalColorProfileOverride;
    GlobalDisableColorManagement = false;
    GlobalColorProfileOverride = nullptr;
  }
  void TearDown() override {
    GlobalDisableColorManagement = FSavedDisable;
    GlobalColorProfileOverride = FSavedOverride;
  }
  // The override after ShowColorOptions on a command line, from a fresh state.
  TColorProfile* Apply(std::vector<std::string> args) {
    GlobalDisableColorManagement = false;
    GlobalColorProfileOverride = nullptr;
    TCommandLineScope line(std::move(args));
    ShowColorOptions();
    return GlobalColorProfileOverride.Get();
  }

  bool FSavedDisable = false;
  TRef<TColorProfile> FSavedOverride;
  test::TTempDir Dir;
};

TEST_F(ColorOptions, BuiltInNamesAndTheDisplayProfile) {
  struct TCase {
    std::vector<std::string> Args;
    TColorProfile* Expected;
  };
  const TCase cases[] = {
      {{"-icc"}, sRGB.Get()},
      {{"-icc", "AUTO"}, sRGB.Get()},
      {{"-icc", "adobergb"}, AdobeRGB.Get()},
      {{"-icc", "FunkyRGB"}, FunkyRGB.Get()},
      {{"-icc", "srgb"}, sRGB.Get()},
      {{"-icc", Dir.File("missing.icc")}, nullptr},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Apply(c.Args), c.Expected) << c.Args.back();
    EXPECT_FALSE(GlobalDisableColorManagement);
  }
  const std::u16string saved = DisplayProfileName;
  DisplayProfileName = u"AdobeRGB";
  EXPECT_EQ(Apply({"-icc", "auto"}), AdobeRGB.Get());
  DisplayProfileName = saved;
}

TEST_F(ColorOptions, NoIccOnlyTurnsColourManagementOff) {
  GlobalColorProfileOverride = FunkyRGB;
  TCommandLineScope line({"-noicc", "-icc", "AdobeRGB"});
  ShowColorOptions();
  EXPECT_TRUE(GlobalDisableColorManagement);
  EXPECT_EQ(GlobalColorProfileOverride.Get(), FunkyRGB.Get());
  TCommandLineScope none({"show.zyl"});
  ShowColorOptions();
  EXPECT_EQ(GlobalColorProfileOverride.Get(), FunkyRGB.Get());
}

TEST_F(ColorOptions, ProfileFiles) {
  const std::string adobe = Dir.File("copy of adobe.icc");
  const std::span<const uint8_t> adobeBytes = AdobeRGB->Data.Bytes();
  test::MakeFile(adobe, std::string(adobeBytes.begin(), adobeBytes.end()));
  TColorProfile* fromFile = Apply({"-icc", adobe});
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(fromFile->Name, U(adobe));
  EXPECT_TRUE(std::ranges::equal(fromFile->Data.Bytes(), adobeBytes));

  // A file whose bytes are no ICC profile, a cut profile and an empty file: the built-in sRGB.
  const std::string text = Dir.File("notes.icc");
  test::MakeFile(text, std::string(4096, 'x'));
  EXPECT_EQ(Apply({"-icc", text}), sRGB.Get());
  const std::string cut = Dir.File("cut.icc");
  test::MakeFile(cut, std::string(adobeBytes.begin(), adobeBytes.begin() + 100));
  EXPECT_EQ(Apply({"-icc", cut}), sRGB.Get());
  const std::string empty = Dir.File("empty.icc");
  test::MakeFile(empty, "");
  EXPECT_EQ(Apply({"-icc", empty}), sRGB.Get());
}

TEST(VideoLibraries, FolderThatIsEmptyOrMissingLoadsNothing) {
  test::TStdOutCapture out;
  EXPECT_FALSE(InitFFMpegFromFolder(u"", u"Bundle"));
  EXPECT_FALSE(InitFFMpegFromFolder(u"/nonexistent/LibAV", u"Bundle"));
  EXPECT_TRUE(out.Lines().empty());
}

// Runs Body in a fresh run of this test program (other tests of this process may have loaded the
// libraries already): what it wrote to standard output.
test::TChildResult InFreshProcess(const std::string& test, const std::function<void()>& body) {
  test::TChildResult r;
  if (getenv("ORV_FRESH_VIDEO_LIBRARIES")) {
    body();
    return r;
  }
  r.ExitCode = test::RunSelf("VideoLibraries." + test, {}, {"ORV_FRESH_VIDEO_LIBRARIES=1"}, r.Output) ? 0 : 1;
  return r;
}

TEST(VideoLibraries, SystemLibrariesLoadOnce) {
  const test::TChildResult r = InFreshProcess("SystemLibrariesLoadOnce", [] {
    std::string firstReport, secondReport;
    {
      test::TStdOutCapture first;
      qxViewerUtils::InitVideoDlls();
      int inited = 0;
      for (const std::string& l : first.Lines())
        if (l.starts_with("FFMpeg Inited from")) ++inited;
      firstReport = inited == 1 && first.Contains("FFMpeg Inited from : System") ? "first: one line"
                                                                                 : "first: " + first.Text();
    }
    {
      test::TStdOutCapture second;
      qxViewerUtils::InitVideoDlls();
      secondReport = second.Lines().empty() ? "second: silent" : "second: " + second.Text();
    }
    WriteStdOutLine(firstReport);
    WriteStdOutLine(secondReport);
  });
  if (getenv("ORV_FRESH_VIDEO_LIBRARIES")) return;
  EXPECT_NE(r.Output.find("first: one line"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("second: silent"), std::string::npos) << r.Output;
}

int LoadCalls = 0;
bool FailFirstLoad(const std::u16string& folder) {
  ++LoadCalls;
  return folder.empty() && LoadCalls > 1;
}

TEST(VideoLibraries, FailedLoadIsTriedAgain) {
  const test::TChildResult r = InFreshProcess("FailedLoadIsTriedAgain", [] {
    LOADDECODERLIBRARIES = FailFirstLoad;
    qxViewerUtils::InitVideoDlls();
    qxViewerUtils::InitVideoDlls();
    qxViewerUtils::InitVideoDlls();
    WriteStdOutLine("calls " + std::to_string(LoadCalls));
  });
  if (getenv("ORV_FRESH_VIDEO_LIBRARIES")) return;
  EXPECT_NE(r.Output.find("calls 2"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("FFMpeg Inited from : System"), r.Output.rfind("FFMpeg Inited from : System"));
  EXPECT_NE(r.Output.find("FFMpeg Inited from : System"), std::string::npos) << r.Output;
}

}  // namespace
}  // namespace orv
