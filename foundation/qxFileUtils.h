#pragma once
// Stored paths made usable: relative paths resolved against a base or the program's folder, "\"
// turned into "/", and path variables written between percent signs ("%APPDATA%", "%TEMP%", custom
// ones) replaced by their values. Also the repair of file names, the test for sub-folders, and the
// folder snapshot that tells which entries of a folder came and went (TFolderSnapshot).
//
// Variables:
//   %TEMP%         the user's temporary folder ("/var/tmp" when there is none)
//   %TARGETOS%     "darwin" (the value shows were written for)
//   %APPNAME%      the program's name without folder and extension
//   %APPPATH%      the folder that holds the program
//   %EXENAME%      the program (PROGRAMFILE)
//   %APPDATA%, %LOCALAPPDATA%, %PROGRAMDATA%   the user's preferences folder
//   %SYSTEMROOT%   "/"
//   then the custom variables (SetCustomEnv), then the process environment.
// Built-in and custom names match without regard to case; environment variables are looked up with
// the name as written. A variable that nothing defines stays in the text with its percent signs.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/SysObj.h"
#include "foundation/qxHashUtils.h"

namespace orv {

class TList;
class TFileInfo;

// A folder of the product's own resources on a development machine: the value of the environment
// variable QXROOT with a trailing "/" when it is set, else empty. Set by the unit's start.
extern std::u16string ALTPRODUCTBASE;

// The unit's start: ALTPRODUCTBASE, and the custom variable %LIBPATH% (the folder lib below QXROOT)
// when that folder exists.
void InitFileUtils();

struct TEnvItem {
  std::u16string Name;  // with its percent signs, in the case it was first registered in
  std::u16string Value;
};

// "/" when the path is empty or begins with "/", else "\".
char16_t RecognizePathDelimiter(std::u16string_view path);
// Every "\" becomes "/".
void RestPathDelimiters(std::u16string& path);

// The relative path resolved against the base folder: leading "../" steps go up from the base (an
// absolute path is the result unchanged). With a delimiter other than "/" that occurs in either
// path, both are read with it turned into "/"; the result always uses "/".
std::u16string RestoreAbsolutePath(std::u16string_view base, std::u16string_view relative,
                                   char16_t delimiter);
// Against PROGRAMSTARTPATH.
std::u16string RelativeToFullPath(std::u16string_view relative, char16_t delimiter);
// Against PROGRAMSTARTPATH, or against the current folder when fromProgramFolder is not set.
std::u16string RelativeToFullName(std::u16string_view relative, bool fromProgramFolder, char16_t delimiter);

// Control characters become blanks, "\", ":" and "/" the replacement (which must itself be a valid
// character: an assertion reports one that is not). Returns the number of characters replaced.
int32_t ReplaceIvalidFileNameChars(std::u16string& fileName, char16_t replacement);

// "\" to "/", path variables anywhere replaced, then the path made absolute against the program's
// folder.
void RestPath(std::u16string& path);
// RestPath of a copy: the form in which every stored path is made usable.
std::u16string RestorePath(std::u16string_view path);

// Finds the next variable from the 1-based pos (searching forward when search is set, else only a
// "%" at position 1). On success pos is after its closing "%" and name is the variable with both
// percent signs (case-folded when asked). Without a closing "%" pos goes past the end of the text.
bool FindEnvVariable(std::u16string_view text, int32_t& pos, std::u16string& name, bool foldCase,
                     bool search);
// Replaces the variables of the text that have a value (only one at its very beginning when
// onlyAtStart is set); values are not scanned again. True when anything was replaced.
bool ReplaceEnvVariables(std::u16string& text, bool onlyAtStart);
// The value of a variable (with or without its percent signs), with a trailing "/" or without as
// asked; empty when it has none. The root "/" keeps its "/" either way.
std::u16string GetEnvVariable(std::u16string_view name, bool withDelimiter);
// Registers a custom variable (percent signs are added where missing); a path value is repaired
// (RestorePath) and registered only when that folder exists. An existing name gets the new value.
bool SetCustomEnv(std::u16string_view name, std::u16string_view value, bool isPath);
// True, with the value, when a custom variable of that name exists; value is untouched otherwise.
bool GetCustomEnv(std::u16string_view name, std::u16string& value);
// The process environment variable (enclosing percent signs are dropped); empty when it is not set.
std::u16string GetSysVariable(std::u16string_view name);

// The folder exists and holds a sub-folder (folders whose name begins with "." count only when
// hiddenCount is set); any failure of the listing gives false.
bool HasSubFolders(std::u16string_view folder, bool hiddenCount);

// ---------------------------------------------------------------------------------------------
// Folder snapshots

// The entries of one folder kept between two looks at it: Update reads the folder again and tells
// which entries came and went through the virtual notifications. Items are kept in the order of
// CompareItems (creation time, then name); IDs maps each item's identifier (Fn2ID of its name) to
// its index. Two names that share an identifier (names that differ only in letter case) count as
// one entry: the first in that order is kept.
class TFolderSnapshot : public TRefObject {
 public:
  TFolderSnapshot();
  void Dispose() override;

  int32_t GetCount() const;
  // Nil outside the items.
  TFileInfo* GetItem(int32_t index) const;
  // The index of the item with the name's identifier; -1 when there is none.
  int32_t IndexOf(std::u16string_view fileName) const;
  // Reads the folder again; true when entries were added or removed. A missing folder removes every
  // item. An entry whose size changed is replaced without a notification.
  bool Update(std::u16string_view folder);

  // The name in lower case, as UTF-8.
  virtual std::string Fn2ID(std::u16string_view fileName);
  // True when the entry belongs in the snapshot: every entry here.
  virtual bool Filter(TFileInfo* info);
  // Names or sizes differ.
  virtual bool IsItemChanged(TFileInfo* oldItem, TFileInfo* newItem);
  virtual void AddItemNotify(TFileInfo* info);
  virtual void RemoveItemNotify(TFileInfo* info);
  // By creation time; equal times by name in code-unit order.
  virtual int32_t CompareItems(TFileInfo* item1, TFileInfo* item2);
  // The sort adapter that hands two list items to CompareItems.
  int32_t CompareGate(TRefObject* item1, TRefObject* item2);

 protected:
  // Owned: one reference per item.
  TList* Items = nullptr;  // NOLINT(readability-identifier-naming): the design's name
  TIntHashList IDs;        // NOLINT(readability-identifier-naming): the design's name
};

}  // namespace orv
