#pragma once
// What a desktop file dialog is asked and what it answers, whichever back end runs it: the request
// the toolkit's dialogs fill (kind, start, title, the first filter entry) and the paths chosen. The
// filter and save-URL readers are the dialogs' own rules, kept here so every back end reads the same.
// The back end that runs a request is the RunDialogRequest hook of AppPorting.h.

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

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

// What one run of a dialog asks for.
struct TDialogRequest {
  enum TKind { Open, Save, Folder } Kind = Open;
  bool Multiple = false;       // open: several files may be chosen
  std::u16string StartFolder;  // shown first
  std::u16string StartName;    // proposed in the name field
  std::u16string Title;        // empty: the dialog program's own
  TFilterItem Filter;          // the file types offered ("*": any file); none without extensions
};

// What the dialog answered.
struct TDialogAnswer {
  bool Started = false;  // false: the back end has no dialog to show (no dialog program found or started)
  bool Confirmed = false;
  std::vector<std::u16string> Paths;
};

}  // namespace orv
