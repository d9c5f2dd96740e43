#pragma once
// The parsed command line: the process arguments as tokens, and the commands ("-name") with the
// values that follow each. The unit's start fills the globals below from main's arguments; the same
// parser runs on any other command-line text through ParseCommandLine.
//
// Commands. A token that begins with "-" opens a command whose key is the rest of the token in lower
// case; the tokens after it are its values until the next command. The program path and any tokens
// before the first command are values of the command with the empty key. A command given twice
// collects the values of both; a lone "-" switches back to the empty key; a value beginning with "-"
// (a negative number) opens a command instead.
//
// Tokens of the process come straight from the argument vector, one token per argument, so a file
// name holding a quote, a tab or a line break arrives whole. COMMANDLINE is the same arguments joined
// into one text for display; it is not parsed again. Text given to ParseParams is split at blanks and
// control characters outside double quotes, and every double quote is removed.
//
// The globals are written once by the unit's start and read-only afterwards, so any thread may read
// them. A storage of one's own has no lock.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/SysObj.h"
#include "foundation/qxHashLists.h"
#include "foundation/qxLists.h"
#include "foundation/qxStrings.h"

namespace orv {

// One value of a command, as it stood on the line (quotes removed).
class TCommandItem : public TRefObject {
 public:
  explicit TCommandItem(const std::u16string& value) : Value(value) {}

  // The whole value as a 32-bit signed integer, or def when it is not one.
  int32_t ReadInteger(int32_t def) const;

  std::u16string Value;
};

// One command: its values in the order of the line. The command owns them.
class TCommand : public TKeyItem {
 public:
  using TKeyItem::TKeyItem;
  void Dispose() override;

  int32_t GetCount() const { return Count(); }
  // Nil when index is outside the values.
  TCommandItem* GetCommand(int32_t index) const;
};

// Command key (lower case) -> TCommand. Keys compare exactly.
class TCommandsStorage : public THashList {
 public:
  TCommandsStorage();
  void Dispose() override;

  TKeyItem* AllocKeyItem(THashItem* bucket, const std::u16string& key) override;
  void RemoveKeyItem(TKeyItem* keyItem) override;

  // Nil when absent; give the key in lower case.
  TCommand* FindCommand(const std::u16string& key);
  int32_t GetItemsCount();
  // The command at index of the hash list's enumeration order; nil when out of range.
  TCommand* GetItem(int32_t index);

 private:
  // The commands in enumeration order, rebuilt on first use after any key came or went.
  TList* CommandList();

  TRef<TList> FCommandList;
  bool FCommandListValid = false;
};

// The program path as argument 0 gives it (named apart from the path unit's PROGRAMFILE).
namespace wpCommandLine {
extern std::u16string PROGRAMFILE;
}  // namespace wpCommandLine

// The process arguments joined for display; every token of the process; its commands.
extern std::u16string COMMANDLINE;
extern TStringList* PARAMS;
extern TCommandsStorage* COMMANDS;

// Appends the tokens of text to list.
void ParseParams(std::u16string_view text, TStringList* list);
// ParseParams, then the command assignment over every string of list. Neither is cleared first.
void ParseCommandLine(std::u16string_view text, TStringList* list, TCommandsStorage* storage);
// The command assignment over every string of list.
void AssignCommands(TStringList* list, TCommandsStorage* storage);

// One argument of the process as text, read as a file-system name: valid UTF-8 is decoded, and a byte
// outside it becomes the unit that PosixPath writes back as that byte, so a file name in another
// encoding still opens the file it names.
std::u16string ArgumentToString(std::string_view argument);
// The arguments joined with one blank between them, an argument holding a blank in double quotes.
std::u16string JoinArguments(int argc, const char* const* argv);
// Appends one token per non-empty argument to list.
void ArgumentsToParams(int argc, const char* const* argv, TStringList* list);

}  // namespace orv
