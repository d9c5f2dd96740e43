#pragma once
// The open, save and folder dialogs on Linux: the desktop's dialog program (zenity, else kdialog)
// runs as a child, started with an argument vector and never through a shell, while the application
// keeps pumping its messages as a modal run does. The environment variable named by
// DIALOG_PROGRAM_VARIABLE may name another program that speaks zenity's (or, when its file name is
// "kdialog", kdialog's) arguments. The program answers plain paths.
//
// The platform-neutral dialog bases and their allocator hooks arrive with the frame toolkit; until
// then these classes carry the fields the bases will hold, and Execute does what the base will do
// around DoExecute.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SysObj.h"

namespace orv {

inline constexpr const char* DIALOG_PROGRAM_VARIABLE = "ORV_DIALOG_PROGRAM";

// One entry of a filter while it is read.
struct TFilterItem {
  std::vector<std::u16string> Extensions;
  int32_t Count = 0;
  std::u16string Name;
};

// Reads the token at Pos (1-based) up to Delimiter or the end into Token; with Trim, characters of code
// 32 or less are dropped at both ends. Pos ends one past the delimiter.
void NextFilterToken(std::u16string& token, const std::u16string& text, int32_t& pos, char16_t delimiter,
                     bool trim);
// Reads the first "name|patterns" pair of Filter from Pos: each ";" pattern loses one leading "*" and
// then one leading "."; the extensions end at the first empty one.
void ParseFilterItem(TFilterItem& item, const std::u16string& filter, int32_t& pos);

// The save dialog's treatment of a confirmed path given as a file URL: "file://" removed, DefaultExt
// given to a name without extension, percent escapes decoded once (escapes below 32 only lose their
// "%"), the bytes read as UTF-8.
std::u16string DecodeSaveURL(const std::u16string& url, const std::u16string& defaultExt);
// The file URL whose decoding gives Path back: "file://" and the path with every "%" as "%25".
std::u16string PathToSaveURL(const std::u16string& path);

// What the dialog program answered.
struct TDialogAnswer {
  bool Started = false;  // false: no dialog program was found or it could not be started
  bool Confirmed = false;
  std::vector<std::u16string> Paths;
};

// The program to run: the variable's value when set and found, else zenity, else kdialog on PATH;
// empty when there is none. A set variable whose program is missing is named in one log line.
std::string FindDialogProgram();
// Runs the program with Args (Args[0] is the program), pumping the application's messages while it
// runs; the lines it printed when it ended with code 0.
TDialogAnswer RunDialogProgram(const std::vector<std::string>& args);

enum TOpenDialogOption { odo_AllowMultipleFiles };

class TSdlOpenDialog : public TRefObject {
 public:
  // Empties Files, runs DoExecute; FileName becomes the first chosen file, or empty when cancelled.
  bool Execute();
  bool DoExecute();

  std::vector<std::u16string> Files;
  uint32_t Options = 0;  // bits of TOpenDialogOption
  std::u16string FileName;
  std::u16string InitialDir;
  std::u16string Filter;
  std::u16string Title;
};

class TSdlSaveDialog : public TRefObject {
 public:
  bool Execute() { return DoExecute(); }
  bool DoExecute();

  std::u16string FileName;
  std::u16string Filter;
  std::u16string InitialDir;
  std::u16string DefaultExt;
  std::u16string Title;
};

class TSdlFolderDialog : public TRefObject {
 public:
  bool Execute() { return DoExecute(); }
  bool DoExecute();

  std::u16string Folder;
  std::u16string Title;
};

}  // namespace orv
