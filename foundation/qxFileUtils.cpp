/*
 * Turns stored path text into usable absolute paths. RestorePath and RestPath drive the chain:
 * backslashes become slashes, FindEnvVariable picks out the %...% names, GetEnvVariable looks each
 * one up in the built-ins, the custom table and then the process environment, and
 * RestoreAbsolutePath resolves what is left against the program's folder. The custom table is
 * shared state, read and written only under CustomEnvLock; the registered start function seeds it
 * and the finish function empties it.
 */
#include "foundation/qxFileUtils.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/posix/posixFileAPI.h"
#include "foundation/posix/posixFileNames.h"
#include "foundation/qxCaseFolding.h"
#include "foundation/qxUnits.h"
#include "foundation/reDezoVuvuvIr.h"
#include "foundation/roDeroVidod.h"
#include "foundation/wpSystemFolders.h"

namespace orv {

std::u16string ALTPRODUCTBASE;

namespace {

// The custom variables: a growable array with a separate count. Variables are registered at start-up;
// the lock keeps a late registration from racing a look-up on another thread.
std::mutex CustomEnvLock;
// Entries from CustomEnvCount up to size() are blank spare room, so a loop has to stop at the
// count and not at the size.
std::vector<TEnvItem> CustomEnv;
int32_t CustomEnvCount = 0;

constexpr char16_t kRootVariable[] = u"%QXROOT%";
constexpr char16_t kLibraryVariable[] = u"%LIBPATH%";
constexpr char16_t kLibraryFolder[] = u"%QXROOT%/lib";

// The table is built on the first call. Characters from 128 up fail the size test before the
// look-up, so they count as valid and can't index past the array.
bool IsInvalidFileNameChar(char16_t c) {
  static const std::array<bool, 128> invalid = [] {
    std::array<bool, 128> set{};
    for (char16_t i = 0; i < 0x20; ++i) set[i] = true;
    set[u'\\'] = set[u':'] = set[u'/'] = true;
    return set;
  }();
  return c < invalid.size() && invalid[c];
}

// The name with a "%" at each end.
std::u16string Enclosed(std::u16string_view name) {
  std::u16string result(name);
  if (result.empty() || result.front() != u'%') result.insert(result.begin(), u'%');
  // The size test keeps a lone "%" from serving as both its own opening and closing sign: "TEMP"
  // gives "%TEMP%", while "%" gives "%%".
  if (result.size() < 2 || result.back() != u'%') result += u'%';
  return result;
}

// The index of the custom variable, or -1. The caller holds CustomEnvLock.
int32_t FindCustomEnv(std::u16string_view name) {
  for (int32_t i = 0; i < CustomEnvCount; ++i)
    if (CompareFold(CustomEnv[size_t(i)].Name, name)) return i;
  return -1;
}

bool IsVariable(std::u16string_view name, std::u16string_view builtIn) {
  return CompareFold(name, builtIn);
}

// found tells a built-in whose value is empty from a name that is no built-in, so that only the
// latter is looked up elsewhere.
std::u16string BuiltInValue(std::u16string_view name, bool& found) {
  found = true;
  if (IsVariable(name, u"%TEMP%")) return GetTempFolder(false, false);
  if (IsVariable(name, u"%TARGETOS%")) return u"darwin";
  if (IsVariable(name, u"%APPNAME%")) return ChangeFileExt(ExtractFileName(PROGRAMFILE), u"");
  if (IsVariable(name, u"%APPPATH%")) return ExtractFilePath(PROGRAMFILE, true);
  if (IsVariable(name, u"%EXENAME%")) return PROGRAMFILE;
  if (IsVariable(name, u"%APPDATA%")) return GetAppDataFolderEx(adft_SharedUser, false);
  if (IsVariable(name, u"%LOCALAPPDATA%")) return GetAppDataFolderEx(adft_LocalUser, false);
  if (IsVariable(name, u"%PROGRAMDATA%")) return GetAppDataFolderEx(adft_Common, false);
  if (IsVariable(name, u"%SYSTEMROOT%")) return GetSystemRoot(false);
  found = false;
  return {};
}

// Cancels at the first folder met, because HasSubFolders asks only whether there is one.
bool CountFolder(TRefObject*, int32_t, const TFileParams& params, bool& cancel) {
  cancel = params.IsFolder;
  return cancel;
}

bool CountVisibleFolder(TRefObject*, int32_t, const TFileParams& params, bool& cancel) {
  // The size test guards the look at the first character; an entry with an empty name counts as
  // visible.
  cancel = params.IsFolder && !(params.Name.size() > 0 && params.Name[0] == u'.');
  return cancel;
}

void FinalizeFileUtils() {
  std::lock_guard<std::mutex> lock(CustomEnvLock);
  // The count has to be reset together with the array, or FindCustomEnv would index entries that
  // are gone.
  CustomEnv = std::vector<TEnvItem>();
  CustomEnvCount = 0;
  ALTPRODUCTBASE = std::u16string();
}

TUnitRegistration FileUtilsUnit(uo_qxFileUtils, "qxFileUtils", InitFileUtils, FinalizeFileUtils);

}  // namespace

void InitFileUtils() {
  const std::u16string root = GetSysVariable(kRootVariable);
  if (root.empty()) return;
  ALTPRODUCTBASE = AddPathDelimiter(root);
  // The value is expanded on registration: with QXROOT set to "/opt/qx" it is stored as
  // "/opt/qx/lib". The result is ignored on purpose of the call's contract: without that folder
  // %LIBPATH% simply stays undefined.
  SetCustomEnv(kLibraryVariable, kLibraryFolder, true);
}

char16_t RecognizePathDelimiter(std::u16string_view path) {
  // The test for an empty path has to come first, since the first character is read right after
  // it. A relative path such as "a/b" gives "\".
  return path.empty() || path[0] == u'/' ? u'/' : u'\\';
}

void RestPathDelimiters(std::u16string& path) {
  std::replace(path.begin(), path.end(), u'\\', u'/');
}

std::u16string RestoreAbsolutePath(std::u16string_view base, std::u16string_view relative,
                                   char16_t delimiter) {
  // Works on converted copies and calls itself with "/", which this test turns away, so the
  // recursion is one level deep and the code below deals with "/" alone.
  if (delimiter != u'/' && (base.find(delimiter) != std::u16string_view::npos ||
                            relative.find(delimiter) != std::u16string_view::npos)) {
    std::u16string b(base);
    std::u16string r(relative);
    std::replace(b.begin(), b.end(), delimiter, u'/');
    std::replace(r.begin(), r.end(), delimiter, u'/');
    return RestoreAbsolutePath(b, r, u'/');
  }
  if (IsFullUnixPath(relative)) return std::u16string(relative);

  // The leading "../" steps of the relative path, then one "/" after them.
  const size_t len = relative.size();
  size_t pos = 0;  // 0-based
  int32_t steps = 0;
  // The bound also keeps pos inside the text, as substr throws for a start beyond the end.
  while (pos + 1 < len && relative.substr(pos, 3) == u"../") {
    ++steps;
    pos += 3;
  }
  if (pos + 1 < len && relative[pos] == u'/') ++pos;

  // c: the length of the part of the base that is kept, ending on its "/".
  size_t c = base.size();
  if (steps > 0) {
    // A closing "/" is left out first; otherwise it would be taken for the boundary of the first
    // step and "../" would go nowhere.
    if (!base.empty() && base.back() == u'/') --c;
    // Walks back one "/" per step and stops on the last one. For base "/a/b/" and "../x", c goes
    // from 5 to 4 and then 3, which keeps "/a/" and gives "/a/x". More steps than the base has
    // folders bring c to 0, and nothing of the base is kept.
    while (c > 0) {
      if (base[c - 1] == u'/') {
        if (steps == 1) break;
        --steps;
      }
      --c;
    }
  }
  // Nothing follows the steps, so the folder itself is the answer, without its closing "/": "/a/b"
  // with "../" gives "/a". An empty relative path gives the base.
  if (pos >= len) return RemovePathDelimiter(base.substr(0, c));
  return SmartConcatPath(base.substr(0, c), relative.substr(pos));
}

std::u16string RelativeToFullPath(std::u16string_view relative, char16_t delimiter) {
  return RestoreAbsolutePath(PROGRAMSTARTPATH, relative, delimiter);
}

std::u16string RelativeToFullName(std::u16string_view relative, bool fromProgramFolder, char16_t delimiter) {
  if (fromProgramFolder) return RelativeToFullPath(relative, delimiter);
  return RestoreAbsolutePath(GetCurrentPath(true), relative, delimiter);
}

int32_t ReplaceIvalidFileNameChars(std::u16string& fileName, char16_t replacement) {
  // An invalid replacement would put back the very characters this function removes.
  ORV_ASSERT(!IsInvalidFileNameChar(replacement), "");
  int32_t count = 0;
  for (char16_t& c : fileName) {
    if (!IsInvalidFileNameChar(c)) continue;
    // With "_" as the replacement, "a:b" followed by a tab and "c" becomes "a_b c", and the count
    // is 2.
    c = c < 0x20 ? u' ' : replacement;
    ++count;
  }
  return count;
}

void RestPath(std::u16string& path) {
  RestPathDelimiters(path);
  // Variables have to be replaced before the path is made absolute: "%APPDATA%/x" does not begin
  // with "/" and would be attached to the program's folder.
  ReplaceEnvVariables(path, false);
  // Passing "\" also converts backslashes that a variable's value has just brought in.
  path = RelativeToFullPath(path, u'\\');
}

std::u16string RestorePath(std::u16string_view path) {
  std::u16string result(path);
  RestPath(result);
  return result;
}

bool FindEnvVariable(std::u16string_view text, int32_t& pos, std::u16string& name, bool foldCase,
                     bool search) {
  const int32_t len = static_cast<int32_t>(text.size());
  // Positions are 1-based while the text is indexed from 0, hence the "- 1" at each access. A pos
  // below 2 means the beginning.
  int32_t start = pos < 2 ? 1 : pos;
  if (search) {
    while (start < len && text[size_t(start - 1)] != u'%') ++start;
  } else if (!(start == 1 && pos <= 1 && len >= 1 && text[0] == u'%')) {
    // pos is left as it was here, unlike in the failure below.
    return false;
  }
  // The closing "%" after start (start itself holds the opening one unless the text ran out).
  const size_t close =
      size_t(start) < text.size() ? text.find(u'%', size_t(start)) : std::u16string_view::npos;
  // start can lie past the end, for an empty text or a pos beyond it, so that is tested before the
  // character is read.
  if (start > len || text[size_t(start - 1)] != u'%' || close == std::u16string_view::npos) {
    pos = len + 1;
    return false;
  }
  // For "a/%TEMP%/b" from pos 1, start is 3 and close is 7, so j is 8, pos becomes 9 and name is
  // the 6 characters "%TEMP%".
  const int32_t j = static_cast<int32_t>(close) + 1;  // 1-based
  pos = j + 1;
  name = std::u16string(text.substr(size_t(start - 1), size_t(j - start + 1)));
  if (foldCase) name = FoldCase(name, 1, static_cast<int32_t>(name.size()));
  return true;
}

bool ReplaceEnvVariables(std::u16string& text, bool onlyAtStart) {
  bool replaced = false;
  int32_t pos = 1;
  std::u16string name;
  while (FindEnvVariable(text, pos, name, false, !onlyAtStart)) {
    const std::u16string value = GetEnvVariable(name, false);
    // A variable without a value stays in the text; pos is already behind it, so the loop still
    // moves on.
    if (!value.empty()) {
      // pos stands just after the variable, so its start is found by going back the length of the
      // name. In "%TEMP%/b" with the value "/tmp", pos 7 gives start 1, the text becomes "/tmp/b"
      // and pos 5. Going on behind the value means that a value naming its own variable can't loop
      // forever.
      const int32_t start = pos - static_cast<int32_t>(name.size());
      text.replace(size_t(start - 1), name.size(), value);
      pos = start + static_cast<int32_t>(value.size());
      replaced = true;
    }
    if (onlyAtStart) break;
  }
  return replaced;
}

std::u16string GetEnvVariable(std::u16string_view name, bool withDelimiter) {
  if (name.empty() || name == u"%") return {};
  const std::u16string variable =
      name.front() != u'%' && name.back() != u'%' ? Enclosed(name) : std::u16string(name);
  bool found = false;
  std::u16string value = BuiltInValue(variable, found);
  // The order sets the precedence: a custom variable can't override a built-in one but hides an
  // environment variable of the same name, even when its own value is empty.
  if (!found && !GetCustomEnv(variable, value)) value = GetSysVariable(variable);
  if (IsRootPath(value)) return u"/";
  CorrectLastDelim(value, withDelimiter);
  return value;
}

bool SetCustomEnv(std::u16string_view name, std::u16string_view value, bool isPath) {
  if (name.empty()) return false;
  std::u16string stored(value);
  if (isPath) {
    stored = RemovePathDelimiter(RestorePath(value));
    if (!FolderExists(stored)) return false;
  }
  const std::u16string variable = Enclosed(name);
  // Taken only now, because RestorePath above may look up custom variables through GetCustomEnv,
  // which takes this same non-recursive lock and would deadlock.
  std::lock_guard<std::mutex> lock(CustomEnvLock);
  const int32_t i = FindCustomEnv(variable);
  if (i >= 0) {
    CustomEnv[size_t(i)].Value = stored;
    return true;
  }
  // Room grows 8, 16, 32 and so on; the 8 is needed because doubling a count of 0 would add
  // nothing.
  if (CustomEnvCount >= static_cast<int32_t>(CustomEnv.size()))
    CustomEnv.resize(size_t(std::max(CustomEnvCount * 2, 8)));
  CustomEnv[size_t(CustomEnvCount++)] = TEnvItem{variable, stored};
  return true;
}

bool GetCustomEnv(std::u16string_view name, std::u16string& value) {
  if (name.empty()) return false;
  std::lock_guard<std::mutex> lock(CustomEnvLock);
  const int32_t i = FindCustomEnv(Enclosed(name));
  if (i < 0) return false;
  // Copied while the lock is held, since a registration on another thread may move the array or
  // change the value.
  value = CustomEnv[size_t(i)].Value;
  return true;
}

std::u16string GetSysVariable(std::u16string_view name) {
  if (name.empty() || name == u"%") return {};
  // The size test keeps a lone "%" from being cut at both ends. "%HOME%" becomes "HOME", and "%%"
  // becomes empty and is turned away below.
  if (name.size() >= 2 && name.front() == u'%' && name.back() == u'%') name = name.substr(1, name.size() - 2);
  const std::string native = PosixPath(name);
  if (native.empty() || native.find('=') != std::string::npos) return {};
  const char* value = std::getenv(native.c_str());
  // getenv returns null for a variable that is not set, so to the caller an unset variable and an
  // empty one look the same.
  return value ? PosixToString(std::string_view(value)) : std::u16string();
}

bool HasSubFolders(std::u16string_view folder, bool hiddenCount) {
  if (!FolderExists(folder)) return false;
  try {
    // The receiver is null because both callbacks ignore their first argument.
    return ReadFiles(nullptr, folder, u"*.*", hiddenCount ? CountFolder : CountVisibleFolder) > 0;
  } catch (...) {
    // A question: a folder that cannot be listed shows no sub-folders.
    return false;
  }
}

}  // namespace orv
