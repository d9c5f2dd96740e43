#pragma once
// The player's translation hook: the built-in table of texts (MESSAGES_TXT) read into an INI tree,
// the section of the user's language chosen, and TRANSLATE pointed at TTrans::DoTranslate at unit
// start. A text is looked up in the user's section, then in [English]; an untranslated menu caption
// shows its ident, any other text its default.

#include <string>

#include "foundation/SysObj.h"

namespace orv {

class TIniFile;
class TIniSection;

// The state of the hook; no instances.
class TTrans {
 public:
  TTrans() = delete;

  // TRANSLATE: result := the text of Section:Key (Key alone for an empty section) in Current, else
  // in English; else Key when Section is exactly "MNU"; else Default.
  static void DoTranslate(std::u16string& result, const std::u16string& section, const std::u16string& key,
                          const std::u16string& def);

  static TRef<TIniFile> Table;
  // The [English] section (made empty when the table lacks it) and the user's language's, or nil.
  static TIniSection* English;
  static TIniSection* Current;
  static std::u16string LanguageName;
};

// Reads the table, chooses the section and installs the hook. The section is the one named like the
// language (qxLocal's LanguageName, without regard to case); Dutch, whose English name is "Dutch",
// is chosen by its language code ("nl") for the table's [Nederlands]. The unit start runs it, after
// the locale data; running it again re-reads both.
void InitViewerLocal();
// Removes the hook and frees the table.
void DoneViewerLocal();

}  // namespace orv
