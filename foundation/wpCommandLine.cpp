/*
 * Turns arguments or a command-line text into a token list and groups the tokens into commands
 * kept in a hash list. Process arguments go through ArgumentsToParams and other text through
 * ParseParams; both kinds of list are then read by AssignCommands, which fills the storage. The
 * unit registration carries the start and finish routines that build and release the globals.
 */
#include "foundation/wpCommandLine.h"

#include "foundation/posix/posixFileAPI.h"
#include "foundation/posix/posixFileNames.h"
#include "foundation/qxStringUtils.h"
#include "foundation/qxUnits.h"
#include "foundation/vuZivuvoRadez.h"

namespace orv {

namespace wpCommandLine {
std::u16string PROGRAMFILE;
}  // namespace wpCommandLine

std::u16string COMMANDLINE;
TStringList* PARAMS = nullptr;
TCommandsStorage* COMMANDS = nullptr;

namespace {

constexpr int32_t kCommandBuckets = 251;

void InitCommandLine() {
  const int argc = ProcessArgCount();
  const char* const* argv = ProcessArgValues();
  // A program whose entry recorded no arguments still has a path: the running executable.
  const char* fallback[1] = {nullptr};
  // Declared outside the branch because fallback[0] points into its buffer, which must last until
  // ArgumentsToParams has read it.
  std::string executable;
  if (argc < 1 || !argv) {
    executable = PosixPath(GetExecutableFile());
    fallback[0] = executable.c_str();
  }
  const int count = argc < 1 || !argv ? 1 : argc;
  const char* const* args = argc < 1 || !argv ? fallback : argv;

  wpCommandLine::PROGRAMFILE = ArgumentToString(args[0]);
  COMMANDLINE = JoinArguments(count, args);
  PARAMS = New<TStringList>().Detach();
  COMMANDS = New<TCommandsStorage>().Detach();
  ArgumentsToParams(count, args, PARAMS);
  AssignCommands(PARAMS, COMMANDS);
}

void FinalizeCommandLine() {
  FreeAndNil(COMMANDS);
  FreeAndNil(PARAMS);
  COMMANDLINE = std::u16string();
  wpCommandLine::PROGRAMFILE = std::u16string();
}

TUnitRegistration CommandLineUnit(uo_wpCommandLine, "wpCommandLine", InitCommandLine, FinalizeCommandLine);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Commands

int32_t TCommandItem::ReadInteger(int32_t def) const {
  return StrToIntDef(Value, def);
}

void TCommand::Dispose() {
  FreeItems();
  TKeyItem::Dispose();
}

TCommandItem* TCommand::GetCommand(int32_t index) const {
  return static_cast<TCommandItem*>(GetItems(index));
}

TCommandsStorage::TCommandsStorage() : THashList(kCommandBuckets), FCommandList(New<TList>()) {}

void TCommandsStorage::Dispose() {
  Clear(false);
  FCommandList.Reset();
  THashList::Dispose();
}

// Making the items as TCommand here is what allows the casts in FindCommand and GetItem. A new key
// changes the enumeration, so the cached list is dropped and CommandList rebuilds it on the next
// request.
TKeyItem* TCommandsStorage::AllocKeyItem(THashItem* bucket, const std::u16string& key) {
  FCommandListValid = false;
  if (FCommandList) FCommandList->Clear();
  return New<TCommand>(bucket, key).Detach();
}

// The cached list is emptied before the item goes, so it keeps no entry for a removed command. The
// null test covers a removal that arrives after Dispose has reset the list.
void TCommandsStorage::RemoveKeyItem(TKeyItem* keyItem) {
  FCommandListValid = false;
  if (FCommandList) FCommandList->Clear();
  THashList::RemoveKeyItem(keyItem);
}

TCommand* TCommandsStorage::FindCommand(const std::u16string& key) {
  TKeyItem* item = nullptr;
  return GetExistingKeyItem(key, item) ? static_cast<TCommand*>(item) : nullptr;
}

TList* TCommandsStorage::CommandList() {
  if (!FCommandList) return nullptr;  // after disposal
  if (!FCommandListValid) {
    FCommandList->Clear();
    GetItems(FCommandList.Get());
    FCommandListValid = true;
  }
  return FCommandList.Get();
}

int32_t TCommandsStorage::GetItemsCount() {
  TList* list = CommandList();
  return list ? list->Count() : 0;
}

TCommand* TCommandsStorage::GetItem(int32_t index) {
  TList* list = CommandList();
  return list ? static_cast<TCommand*>(list->GetItems(index)) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Parsing

void ParseParams(std::u16string_view text, TStringList* list) {
  if (!list) return;
  // The quote state runs on across tokens, so an unbalanced quote makes the rest one token.
  bool quoted = false;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] <= u' ') {
      ++i;
      continue;
    }
    // Quotes may stand anywhere in a token: d"e f"g gives the single token de fg. A pair with
    // nothing around or between it adds an empty token, which AssignCommands skips.
    std::u16string token;
    for (; i < text.size() && (quoted || text[i] > u' '); ++i) {
      if (text[i] == u'"')
        quoted = !quoted;
      else
        token += text[i];
    }
    list->Add(token);
  }
}

// The tokens player, -Open, a.mp3, b.mp3, -Loop put player under the empty key and both files
// under "open". The key "loop" is created with no values, so FindCommand still finds a bare
// switch.
void AssignCommands(TStringList* list, TCommandsStorage* storage) {
  if (!list || !storage) return;
  std::u16string key;
  const int32_t count = list->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string s = list->GetString(i);
    if (s.empty()) continue;
    if (s[0] == u'-') {
      key = WideLowerCase(std::u16string_view(s).substr(1));
      storage->GetKeyItem(key);
    } else {
      TRef<TCommandItem> item = New<TCommandItem>(s);
      // GetKeyItem runs before Detach, so item still owns the value if making the key throws.
      storage->GetKeyItem(key)->Add(item.Detach());
    }
  }
}

// Strings already in the list are assigned too, so a second call with the same list and storage
// adds the earlier values again.
void ParseCommandLine(std::u16string_view text, TStringList* list, TCommandsStorage* storage) {
  ParseParams(text, list);
  AssignCommands(list, storage);
}

std::u16string ArgumentToString(std::string_view argument) {
  return PosixToString(argument);
}

std::u16string JoinArguments(int argc, const char* const* argv) {
  std::u16string line;
  for (int i = 0; i < argc; ++i) {
    const std::u16string arg = ArgumentToString(argv[i] ? argv[i] : "");
    if (i > 0) line += u' ';
    // Only a blank brings quotes, and quotes inside an argument are not escaped, so splitting this
    // text again need not give back the same arguments.
    if (arg.find(u' ') != std::u16string::npos)
      line += u'"' + arg + u'"';
    else
      line += arg;
  }
  return line;
}

void ArgumentsToParams(int argc, const char* const* argv, TStringList* list) {
  if (!list) return;
  for (int i = 0; i < argc; ++i) {
    if (!argv[i] || !*argv[i]) continue;
    list->Add(ArgumentToString(argv[i]));
  }
}

}  // namespace orv
