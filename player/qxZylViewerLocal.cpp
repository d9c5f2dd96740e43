/*
 * Translates the player's texts from a built-in table held in static state. At unit start the
 * table is parsed, the English section and the user's own are picked, and the global TRANSLATE
 * hook is set; a lookup through the hook then passes TranslateProc to reach DoTranslate. The
 * section pointers belong to the table, so teardown takes the hook away and clears them before
 * letting the table go.
 */
#include "player/qxZylViewerLocal.h"

#include "foundation/qxLocal.h"
#include "foundation/qxStream.h"
#include "foundation/qxUnits.h"
#include "player/PlayerPorting.h"
#include "resources/qxZylViewerMessages.h"
#include "storage/qxIni.h"

namespace orv {

TRef<TIniFile> TTrans::Table;
TIniSection* TTrans::English = nullptr;
TIniSection* TTrans::Current = nullptr;
std::u16string TTrans::LanguageName;

namespace {

// The table's section for the user's language: Dutch by its code, every other language by its
// English name.
std::u16string SectionNameOfLanguage() {
  if (SYSINFO.Get()) {
    const std::u16string id = SYSINFO->GetUserLanguageID();
    // Both "nl_BE" and "nl-NL" are cut to "nl"; an id without a separator is kept whole, since
    // substr accepts npos as its length.
    const std::u16string code = id.substr(0, id.find_first_of(u"_-"));
    if (code.size() == 2 && (code[0] | 0x20) == u'n' && (code[1] | 0x20) == u'l') return u"Nederlands";
  }
  return TTrans::LanguageName;
}

void TranslateProc(void*, std::u16string& result, const std::u16string& section, const std::u16string& key,
                   const std::u16string& def) {
  TTrans::DoTranslate(result, section, key, def);
}

void StartViewerLocal() {
  InitViewerLocal();
}

TUnitRegistration ViewerLocalUnit(uo_qxZylViewerLocal, "qxZylViewerLocal", StartViewerLocal, DoneViewerLocal);

}  // namespace

void TTrans::DoTranslate(std::u16string& result, const std::u16string& section, const std::u16string& key,
                         const std::u16string& def) {
  // The default stands unless something better turns up: with "MNU" and "Quit", "MNU:Quit" missing
  // from both sections gives "Quit", while a missing "BTN:OK" keeps def.
  result = def;
  const std::u16string id = section.empty() ? key : section + u":" + key;
  TIniItem* item = FindIdent(Current, id);
  if (!item) item = FindIdent(English, id);
  if (item)
    result = item->GetValue();
  else if (section == u"MNU")
    result = key;
}

void InitViewerLocal() {
  // Dropping the old state first lets this run again without section pointers left over from the
  // replaced table.
  DoneViewerLocal();
  TTrans::LanguageName = orv::LanguageName();
  TTrans::Table = New<TIniFile>();
  const std::span<const uint8_t> bytes = GetBytes(MESSAGES_TXT);
  TRef<TStringStream> stream = New<TStringStream>(std::string(bytes.begin(), bytes.end()));
  TTrans::Table->LoadFromStream(stream.Get());
  TTrans::English = TTrans::Table->GetSection(u"English");
  const std::u16string name = SectionNameOfLanguage();
  // An empty name would find the root's own lines.
  TTrans::Current = name.empty() ? nullptr : TTrans::Table->FindSection(name);
  TRANSLATE = TTranslateProc::FromProc(&TranslateProc, nullptr);
}

void DoneViewerLocal() {
  // Cleared only while it is still this hook, so a translator installed later by other code stays
  // in place.
  if (TRANSLATE == TTranslateProc::FromProc(&TranslateProc, nullptr)) TRANSLATE = nullptr;
  TTrans::English = nullptr;
  TTrans::Current = nullptr;
  TTrans::Table = nullptr;
}

}  // namespace orv
