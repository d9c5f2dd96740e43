/*
 * Checks how a program's arguments become a list of tokens and then commands with values, both
 * from an argument vector and from one line of text. A token that begins with "-" opens a command
 * under its lower-case name, and the tokens after it become that command's values; those before
 * the first command go under the empty key. ArgumentsToParams or ParseParams produces the tokens,
 * AssignCommands groups them, and ParseCommandLine does both steps for text. Parsing adds to the
 * list and storage it is given, so the tests create fresh ones unless they check that very effect.
 */
#include "foundation/wpCommandLine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/posix/posixFileAPI.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TStdOutCapture;

std::vector<std::u16string> StringsOf(TStringList* list) {
  std::vector<std::u16string> r;
  for (int32_t i = 0; i < list->GetCount(); ++i) r.push_back(list->GetString(i));
  return r;
}

// A null command gives an empty vector, the same as a command without values. A test that must
// tell the two apart has to check the pointer first.
std::vector<std::u16string> ValuesOf(TCommand* command) {
  std::vector<std::u16string> r;
  if (!command) return r;
  for (int32_t i = 0; i < command->GetCount(); ++i) r.push_back(command->GetCommand(i)->Value);
  return r;
}

// A command line parsed from an argument vector, as the unit's start parses the process's.
struct TParsedArgs {
  TRef<TStringList> Params = New<TStringList>();
  TRef<TCommandsStorage> Commands = New<TCommandsStorage>();

  explicit TParsedArgs(const std::vector<const char*>& args) {
    // The order matters: AssignCommands reads the tokens that ArgumentsToParams has just put into
    // the list.
    ArgumentsToParams(static_cast<int>(args.size()), args.data(), Params.Get());
    AssignCommands(Params.Get(), Commands.Get());
  }
};

TEST(CommandLine, ArgumentsGiveTokensAndCommands) {
  TParsedArgs parsed({"/opt/orv/player", "a", "-Slide", "5"});
  // The token keeps its dash and its case; only the key made from it is stripped and lowered.
  EXPECT_EQ(StringsOf(parsed.Params.Get()),
            (std::vector<std::u16string>{u"/opt/orv/player", u"a", u"-Slide", u"5"}));
  EXPECT_EQ(ValuesOf(parsed.Commands->FindCommand(u"")),
            (std::vector<std::u16string>{u"/opt/orv/player", u"a"}));
  EXPECT_EQ(ValuesOf(parsed.Commands->FindCommand(u"slide")), std::vector<std::u16string>{u"5"});
  EXPECT_EQ(parsed.Commands->FindCommand(u"Slide"), nullptr);  // keys are stored in lower case
  EXPECT_EQ(parsed.Commands->GetItemsCount(), 2);
}

TEST(CommandLine, RepeatedCommandsAndSwitches) {
  struct TCase {
    std::vector<const char*> Args;
    const char16_t* Key;
    std::vector<std::u16string> Values;
  };
  // Values gather under one key in the order they come, so "-time 10 -time 20" gives 10 and 20. In
  // the "-offset" row the "-5" is no value: it leaves "offset" empty and opens a second command
  // named "5".
  const std::vector<TCase> cases = {
      {{"p", "-log", "-log"}, u"log", {}},
      {{"p", "-time", "10", "-time", "20"}, u"time", {u"10", u"20"}},
      {{"p", "-time", "10", "-", "x"}, u"", {u"p", u"x"}},             // a lone "-" goes back
      {{"p", "-offset", "-5"}, u"5", {}},                              // "-5" opens a command
      {{"p", "-SLIDE", "3", "-slide", "4"}, u"slide", {u"3", u"4"}},   // one key, any case
      {{"p", "-icc", "My Profile.icc"}, u"icc", {u"My Profile.icc"}},  // a blank stays inside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Args));
    TParsedArgs parsed(c.Args);
    TCommand* command = parsed.Commands->FindCommand(c.Key);
    // Without this check a missing command would pass the "-log" row, which expects no values.
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(ValuesOf(command), c.Values);
  }
  TParsedArgs logTwice({"p", "-log", "-log"});
  EXPECT_EQ(logTwice.Commands->GetItemsCount(), 2);  // "" with the program path, and "log"
}

TEST(CommandLine, FileNamesWithQuotesTabsAndLineBreaksSurvive) {
  // The arguments arrive already separated, so quotes, blanks and line breaks in them are plain
  // content. Even a name of three blanks stays one token, which keeps the count at 3.
  const std::vector<const char*> names = {"my \"best\" show.orvandel", "tab\there.zyl", "two\nlines.zyl",
                                          "\"", "   "};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TParsedArgs parsed({"p", "-filename", name});
    EXPECT_EQ(ValuesOf(parsed.Commands->FindCommand(u"filename")),
              std::vector<std::u16string>{UTF8ToWideString(name)});
    EXPECT_EQ(parsed.Params->GetCount(), 3);
  }
}

TEST(CommandLine, ArgumentsAsText) {
  EXPECT_EQ(ArgumentToString("caf\xC3\xA9 \xF0\x9F\x8E\xB5.zyl"), u"caf\u00E9 \U0001F3B5.zyl");
  // A name that is not UTF-8 (Latin-1) arrives without an assertion and names the same file again.
  TStdOutCapture capture;
  EXPECT_EQ(PosixPath(ArgumentToString("caf\xE9.zyl")), "caf\xE9.zyl");
  EXPECT_TRUE(capture.Lines().empty());

  const std::vector<const char*> args = {"/usr/bin/orv player", "My Shows/a.zyl", "-slide", "", "5"};
  // Only the arguments that contain a blank get quotes. The empty one adds nothing between its two
  // separators, hence the double blank before the 5.
  EXPECT_EQ(JoinArguments(static_cast<int>(args.size()), args.data()),
            u"\"/usr/bin/orv player\" \"My Shows/a.zyl\" -slide  5");
  TParsedArgs parsed(args);  // an empty argument gives no token
  EXPECT_EQ(StringsOf(parsed.Params.Get()),
            (std::vector<std::u16string>{u"/usr/bin/orv player", u"My Shows/a.zyl", u"-slide", u"5"}));
}

TEST(CommandLine, ParsedTextMatchesArgumentsForOrdinaryArguments) {
  // These rows hold blanks but no quote characters, because splitting text removes every quote and
  // the two routes would then differ.
  const std::vector<std::vector<const char*>> lines = {
      {"/opt/orv/player", "a", "-Slide", "5"},
      {"/opt/orv/player", "-filelog", "-startup", "/s", "My Shows/show.zyl"},
      {"player", "-time", "10", "-time", "20", "-cover", "-nomouse"},
  };
  for (const auto& args : lines) {
    SCOPED_TRACE(testing::PrintToString(args));
    TParsedArgs fromArgs(args);
    auto params = New<TStringList>();
    auto commands = New<TCommandsStorage>();
    ParseCommandLine(JoinArguments(static_cast<int>(args.size()), args.data()), params.Get(), commands.Get());
    EXPECT_EQ(StringsOf(params.Get()), StringsOf(fromArgs.Params.Get()));
    // The counts have to match first: the loop walks only the commands parsed from text, so an
    // extra one from the arguments would go unnoticed.
    ASSERT_EQ(commands->GetItemsCount(), fromArgs.Commands->GetItemsCount());
    for (int32_t i = 0; i < commands->GetItemsCount(); ++i) {
      TCommand* command = commands->GetItem(i);
      // Commands are matched by key, so the two storages may list them in different orders.
      EXPECT_EQ(ValuesOf(command), ValuesOf(fromArgs.Commands->FindCommand(command->Key())));
    }
  }
}

TEST(CommandLine, ParseParamsSplitsTextAtBlanksOutsideQuotes) {
  struct TCase {
    const char16_t* Text;
    std::vector<std::u16string> Tokens;
  };
  // A quote switches blank splitting off or on without ending the token, so a"b c"d joins into "ab
  // cd". Control characters such as \x01 separate tokens just as blanks do, and a run of
  // separators yields no empty token.
  const std::vector<TCase> cases = {
      {u"a\"b c\"d", {u"ab cd"}},  // every quote goes, not only the outer ones
      {u"  one\ttwo\r\nthree\x01x  ", {u"one", u"two", u"three", u"x"}},
      {u"a \"b c d", {u"a", u"b c d"}},  // unbalanced: the rest is one token
      {u"\"My Shows\" -slide 5", {u"My Shows", u"-slide", u"5"}},
      {u"", {}},
      {u" \t ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.Text)));
    auto list = New<TStringList>();
    ParseParams(c.Text, list.Get());
    EXPECT_EQ(StringsOf(list.Get()), c.Tokens);
  }
}

TEST(CommandLine, ParseCommandLineAppendsToWhatIsThere) {
  auto list = New<TStringList>();
  auto storage = New<TCommandsStorage>();
  ParseCommandLine(u"prog -time 10", list.Get(), storage.Get());
  ParseCommandLine(u"-time 20", list.Get(), storage.Get());
  // The second pass runs over the whole list again, so the first line's values come twice.
  EXPECT_EQ(list->GetCount(), 5);
  // The first call stores 10. The second reads prog, -time, 10, -time, 20 and adds 10 and 20 to
  // the same key, since nothing is cleared between the calls.
  EXPECT_EQ(ValuesOf(storage->FindCommand(u"time")), (std::vector<std::u16string>{u"10", u"10", u"20"}));
  EXPECT_EQ(ValuesOf(storage->FindCommand(u"")), (std::vector<std::u16string>{u"prog", u"prog"}));
}

TEST(CommandLine, ReadIntegerAndOutOfRangeValues) {
  struct TCase {
    const char16_t* Value;
    int32_t Expected;
  };
  const std::vector<TCase> cases = {
      {u"42", 42}, {u"12x", -7}, {u"", -7}, {u"2147483647", 2147483647}, {u"2147483648", -7}, {u"x", -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.Value)));
    // The fallback -7 comes back unless the whole text is a number that fits in int32_t: "12x" is
    // not cut to 12, and 2147483648 is one past the maximum.
    EXPECT_EQ(New<TCommandItem>(c.Value)->ReadInteger(-7), c.Expected);
  }
  TParsedArgs parsed({"p", "-time", "10", "20"});
  TCommand* time = parsed.Commands->FindCommand(u"time");
  EXPECT_EQ(time->GetCommand(5), nullptr);
  EXPECT_EQ(time->GetCommand(-1), nullptr);
  // The storage holds two commands, the empty key and "time", so 2 is the first index past the
  // end. An index out of range gives null.
  EXPECT_EQ(parsed.Commands->GetItem(2), nullptr);
  EXPECT_EQ(parsed.Commands->GetItem(-1), nullptr);
}

TEST(CommandLine, CommandListFollowsKeysComingAndGoing) {
  auto storage = New<TCommandsStorage>();
  // Three keys result: the empty one that holds "p", then "a" and "b".
  ParseCommandLine(u"p -a -b", New<TStringList>().Get(), storage.Get());
  EXPECT_EQ(storage->GetItemsCount(), 3);
  ASSERT_TRUE(storage->DeleteKey(u"a"));
  EXPECT_EQ(storage->GetItemsCount(), 2);
  for (int32_t i = 0; i < storage->GetItemsCount(); ++i) EXPECT_NE(storage->GetItem(i)->Key(), u"a");
  // Unlike FindCommand, which answers null for an unknown key, GetKeyItem adds it, so the count
  // goes from 2 back to 3.
  storage->GetKeyItem(u"c");
  EXPECT_EQ(storage->GetItemsCount(), 3);
}

TEST(CommandLine, ProcessGlobalsComeFromMainsArguments) {
  // The next line reads the first argument, so there must be one.
  ASSERT_GE(ProcessArgCount(), 1);
  const std::u16string program = UTF8ToWideString(ProcessArgValues()[0]);
  EXPECT_EQ(wpCommandLine::PROGRAMFILE, program);
  ASSERT_NE(PARAMS, nullptr);
  ASSERT_NE(COMMANDS, nullptr);
  EXPECT_EQ(PARAMS->GetString(0), program);
  // (The test main's flags have been taken out of the argument vector since the unit started.)
  EXPECT_EQ(COMMANDLINE.substr(0, program.size()), program);
  TCommand* unnamed = COMMANDS->FindCommand(u"");
  ASSERT_NE(unnamed, nullptr);
  // The program path is the first token and precedes any command, so it is the first value under
  // the empty key.
  EXPECT_EQ(unnamed->GetCommand(0)->Value, program);
}

}  // namespace
}  // namespace orv
