/*
 * Translates between key codes, their names and shortcut text, matches key presses against
 * shortcuts, and lets one control at a time claim a wheel gesture. Names live in a table of 256
 * keys that is built on first use and indexed by two sets of hash chains, one for display names
 * and one for short names. Str2ShortCut goes through Name2Key and ShortCut2Str through Key2Name,
 * so both directions share that table.
 */
#include "app/qxInputTypes.h"

#include <array>
#include <memory>

#include "foundation/qxByteStringUtils.h"
#include "foundation/qxCaseFolding.h"
#include "foundation/qxUTF8.h"

namespace orv {

namespace {

constexpr int32_t KEY_BUCKETS = 127;

// One key: its display and short name with the next code of the same bucket for each (0 = end).
struct TKeyName {
  std::u16string Name;
  std::u16string Short;
  // Chains are linked by key code instead of by pointer. 0 can mark the end because AddKeyName
  // accepts codes 1 to 255.
  uint8_t NextName = 0;
  uint8_t NextShort = 0;
};

struct TKeyNameTable {
  std::array<TKeyName, 256> Keys;
  std::array<uint8_t, KEY_BUCKETS> NameBuckets{};
  std::array<uint8_t, KEY_BUCKETS> ShortBuckets{};
};

// Null until FillKeyTable has run. The chain helpers dereference it directly, so a new entry point
// has to call FillKeyTable first, as Key2Name and Name2Key do.
std::unique_ptr<TKeyNameTable> KeyTable;

int32_t BucketOf(std::u16string_view s) {
  // The hash ignores case, as the comparison in FindInChain does; if the two differed, a name in
  // another case would be looked up in the wrong bucket.
  return static_cast<int32_t>(GetStringHashFoldCase(s, 0, static_cast<int32_t>(s.size())) % KEY_BUCKETS);
}

// Takes Code out of a bucket chain; a renamed key must not keep the link of its old chain, or the
// codes behind it there would fall out of their bucket.
void Unchain(std::array<uint8_t, KEY_BUCKETS>& buckets, uint8_t TKeyName::*link, int32_t bucket,
             uint8_t code) {
  TKeyNameTable& t = *KeyTable;
  // Points at the link that leads to the current code, first the bucket head and then the previous
  // key's link, so removing the head needs no special case.
  uint8_t* at = &buckets[static_cast<size_t>(bucket)];
  while (*at != 0) {
    if (*at == code) {
      *at = t.Keys[code].*link;
      t.Keys[code].*link = 0;
      return;
    }
    at = &(t.Keys[*at].*link);
  }
}

// Turns an identifier into its display form: the first underscore is dropped and the character
// after it keeps its case, while the other capitals become lower case. "PAGE_UP" gives "PageUp"
// and "NUMPAD5" gives "Numpad5". A second underscore would stay in the name.
std::u16string DisplayName(std::u16string_view ident) {
  std::u16string name;
  bool underscoreSeen = false;
  bool keepNext = true;  // the first character stays as it is
  for (char16_t c : ident) {
    if (c == u'_' && !underscoreSeen) {
      underscoreSeen = true;
      keepNext = true;
      continue;
    }
    if (keepNext) {
      name += c;
      keepNext = false;
    } else {
      name += (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    }
  }
  return name;
}

void AddKeyName(int32_t code, std::u16string_view ident, std::u16string_view shortName = {}) {
  if (code < 1 || code > 255 || ident.empty()) {
    ORV_ASSERT_FAIL("qxInputTypes");
    return;
  }
  TKeyNameTable& t = *KeyTable;
  TKeyName& k = t.Keys[static_cast<size_t>(code)];
  const uint8_t c = static_cast<uint8_t>(code);
  // The old names must leave their chains before they are overwritten, because the bucket to
  // search is computed from the old text.
  if (!k.Name.empty()) Unchain(t.NameBuckets, &TKeyName::NextName, BucketOf(k.Name), c);
  if (!k.Short.empty()) Unchain(t.ShortBuckets, &TKeyName::NextShort, BucketOf(k.Short), c);
  k.Short = std::u16string(shortName);
  if (!k.Short.empty()) {
    const int32_t b = BucketOf(k.Short);
    k.NextShort = t.ShortBuckets[static_cast<size_t>(b)];
    t.ShortBuckets[static_cast<size_t>(b)] = c;
  }
  k.Name = DisplayName(ident);
  const int32_t b = BucketOf(k.Name);
  // New codes go in at the head of the chain, so the link is set before the bucket is pointed at
  // this key.
  k.NextName = t.NameBuckets[static_cast<size_t>(b)];
  t.NameBuckets[static_cast<size_t>(b)] = c;
}

void FillKeyTable() {
  if (KeyTable) return;
  // Must exist before the first AddKeyName, which writes through KeyTable.
  KeyTable = std::make_unique<TKeyNameTable>();
  AddKeyName(3, u"BREAK");
  AddKeyName(8, u"BACK_SPACE", u"BkSpc");
  AddKeyName(9, u"TAB");
  AddKeyName(12, u"CLEAR");
  AddKeyName(13, u"ENTER");
  AddKeyName(16, u"SHIFT");
  AddKeyName(17, u"CONTROL", u"Ctrl");
  AddKeyName(18, u"MENU", u"Alt");
  AddKeyName(19, u"PAUSE");
  AddKeyName(20, u"CAPS_LOCK", u"Caps");
  AddKeyName(21, u"KANA");
  // Registering a code again replaces its name: 21 ends up as "Hangul" and "Kana" is no longer
  // found. Code 25 likewise ends up as "Kanji".
  AddKeyName(21, u"HANGUL");
  AddKeyName(23, u"JUNJA");
  AddKeyName(24, u"FINAL");
  AddKeyName(25, u"HANJA");
  AddKeyName(25, u"KANJI");
  AddKeyName(28, u"CONVERT");
  AddKeyName(29, u"NONCONVERT");
  AddKeyName(30, u"ACCEPT");
  AddKeyName(31, u"MODECHANGE");
  AddKeyName(27, u"ESCAPE", u"Esc");
  AddKeyName(32, u"SPACE");
  AddKeyName(33, u"PAGE_UP", u"PgUp");
  AddKeyName(34, u"PAGE_DOWN", u"PgDn");
  AddKeyName(35, u"END");
  AddKeyName(36, u"HOME");
  AddKeyName(37, u"LEFT");
  AddKeyName(38, u"UP");
  AddKeyName(39, u"RIGHT");
  AddKeyName(40, u"DOWN");
  AddKeyName(41, u"SELECT");
  AddKeyName(42, u"PRINT");
  AddKeyName(43, u"EXECUTE");
  AddKeyName(44, u"SNAPSHOT", u"PrnScr");
  AddKeyName(45, u"INSERT", u"Ins");
  AddKeyName(46, u"DELETE", u"Del");
  AddKeyName(47, u"HELP");
  // Codes 96 to 105, so 101 is "Numpad5" with the short name "Num5".
  for (int32_t i = 0; i <= 9; ++i) {
    const std::u16string digit(1, char16_t(u'0' + i));
    AddKeyName(96 + i, u"NUMPAD" + digit, u"Num" + digit);
  }
  AddKeyName(106, u"MULTIPLY", u"Mul");
  AddKeyName(107, u"ADD");
  AddKeyName(108, u"SEPARATOR");
  AddKeyName(109, u"SUBTRACT", u"Sub");
  AddKeyName(110, u"DECIMAL");
  AddKeyName(111, u"DIVIDE", u"Div");
  AddKeyName(144, u"NUM_LOCK", u"Num");
  AddKeyName(145, u"SCROLL_LOCK", u"Scroll");
  AddKeyName(91, u"L_WIN");
  AddKeyName(92, u"R_WIN");
  AddKeyName(93, u"APPS", u"Mnu");
  AddKeyName(186, u"SEMICOLON");
  AddKeyName(187, u"PLUS");
  AddKeyName(188, u"COMMA");
  AddKeyName(189, u"MINUS");
  AddKeyName(190, u"PERIOD");
  AddKeyName(191, u"QUESTION_MARK", u"Question");
  AddKeyName(192, u"TILDE");
  AddKeyName(219, u"LEFT_BRACKET");
  AddKeyName(220, u"BACK_SLASH");
  AddKeyName(221, u"RIGHT_BRACKET");
  AddKeyName(222, u"QUOTES");
  for (int32_t i = 0; i <= 9; ++i) AddKeyName(48 + i, std::u16string(1, char16_t(u'0' + i)));
  for (int32_t i = 0; i < 26; ++i) AddKeyName(65 + i, std::u16string(1, char16_t(u'A' + i)));
  // F1 is 112 and F24 is 135.
  for (int32_t i = 1; i <= 24; ++i) AddKeyName(111 + i, u"F" + IntToStr(i));
}

uint16_t FindInChain(std::u16string_view text, const std::array<uint8_t, KEY_BUCKETS>& buckets,
                     std::u16string TKeyName::*name, uint8_t TKeyName::*link) {
  const TKeyNameTable& t = *KeyTable;
  for (uint8_t code = buckets[static_cast<size_t>(BucketOf(text))]; code != 0; code = t.Keys[code].*link) {
    if (CompareFold(t.Keys[code].*name, text)) return code;
  }
  return 0;
}

void AppendModifiers(std::u16string& s, TShiftState shift, bool symbols) {
  if (shift.Contains(ssCmd)) s += symbols ? u"\u2303" : u"Cmd";
  if (shift.Contains(ssShift)) s += symbols ? u"\u21E7" : u"Shift";
  if (shift.Contains(ssAlt)) s += symbols ? u"\u2325" : u"Alt";
  if (shift.Contains(ssCtrl)) s += symbols ? u"\u2318" : u"Ctrl";
}

}  // namespace

// The first control that asks becomes the target, and later calls with another control get false
// until TargetReset. A null argument passes without binding anything.
bool TWheelParams::CheckTarget(TRefObject* obj) {
  if (!obj) return true;
  if (!target) target = obj;
  return obj == target;
}

// Asking for the data also claims the gesture. A control other than the bound one reads zero
// movement, so nested controls do not scroll together.
TFloatPoint TWheelParams::GetHiResData(TRefObject* obj) {
  if (CheckTarget(obj)) return Precise;
  return TFloatPoint{0.0f, 0.0f};
}

void TWheelParams::LogTarget() const {
  const std::string name = target ? target->ClassName() : std::string("nil");
  fwrite(name.data(), 1, name.size(), stdout);
  fflush(stdout);
}

TShortCut MakeShortCut(uint16_t key, TShiftState shift, TShiftState mask) {
  return TShortCut{key, GetKeyboardShift(shift), GetKeyboardShift(mask)};
}

// Modifiers outside Mask are ignored and those inside must match exactly. With Mask set to
// KEYBOARD_SHIFTS, Ctrl+Q still matches while a mouse button is down, but not while Shift is held
// too. Key 0 matches nothing.
bool CheckShortCut(const TShortCut& sc, uint16_t key, TShiftState shift) {
  return sc.Key != 0 && key == sc.Key && ShiftAnd(shift, sc.Mask) == sc.Shift;
}

std::u16string Key2Name(uint16_t key, bool shortName) {
  if (key >= 1 && key <= 255) {
    FillKeyTable();
    const TKeyName& k = KeyTable->Keys[key];
    if (shortName && !k.Short.empty()) return k.Short;
    if (!k.Name.empty()) return k.Name;
  }
  // Codes without a name are written in a form Name2Key reads back: 255 becomes "#FF".
  return u"#" + IntToHex(key, 2);
}

uint16_t Name2Key(std::u16string_view name) {
  if (name.empty()) return 0;
  if (name[0] == u'#') {
    uint32_t v = 0;
    for (char16_t c : name.substr(1)) {
      int32_t d;
      if (c >= u'0' && c <= u'9') {
        d = c - u'0';
      } else if (c >= u'A' && c <= u'F') {
        d = c - u'A' + 10;
      } else if (c >= u'a' && c <= u'f') {
        d = c - u'a' + 10;
      } else {
        return 0;
      }
      v = (v << 4) | static_cast<uint32_t>(d);
      // Checking after every digit keeps v within 16 bits before the next shift, so long input
      // cannot wrap around. "#1F4" gives 500, and "#" alone gives 0.
      if (v > 0xFFFF) return 0;  // no key code is that large
    }
    return static_cast<uint16_t>(v);
  }
  FillKeyTable();
  // Display names take precedence; the short names are searched when no display name matches.
  if (uint16_t key = FindInChain(name, KeyTable->NameBuckets, &TKeyName::Name, &TKeyName::NextName))
    return key;
  return FindInChain(name, KeyTable->ShortBuckets, &TKeyName::Short, &TKeyName::NextShort);
}

bool Str2ShortCut(std::u16string_view text, TShortCut& sc) {
  // Set before parsing, so a failed call still overwrites sc, possibly with the modifiers read so
  // far. Callers must go by the result.
  sc = TShortCut{0, {}, KEYBOARD_SHIFTS};
  if (text.empty()) return false;
  size_t start = 0;
  // The last character is not treated as a separator. "Ctrl+Shift+pgup" yields two modifiers and
  // key 33; modifier names must match in case, while the key name need not.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'+') continue;
    const std::u16string_view part = text.substr(start, i - start);
    if (part == u"Ctrl") {
      sc.Shift.Include(ssCtrl);
    } else if (part == u"Alt") {
      sc.Shift.Include(ssAlt);
    } else if (part == u"Shift") {
      sc.Shift.Include(ssShift);
    } else if (part == u"Cmd") {
      sc.Shift.Include(ssCmd);
    } else {
      return false;
    }
    start = i + 1;
  }
  sc.Key = Name2Key(text.substr(start));
  return sc.Key != 0;
}

std::u16string ShortCut2Str(const TShortCut& sc, bool symbols) {
  // Without a key there is no text, even if modifiers are set. Mask is not part of the text
  // either.
  if (sc.Key == 0) return std::u16string();
  std::u16string s;
  AppendModifiers(s, sc.Shift, symbols);
  return s + Key2Name(sc.Key, true);
}

std::u16string ShortcutStr2ScreenShortCur(std::u16string_view text, std::u16string_view def) {
  TShortCut sc;
  if (Str2ShortCut(text, sc)) return ShortCut2Str(sc, true);
  return std::u16string(def);
}

TWheelParams WheelParams(int32_t delta, int32_t delta2, TRefObject* target) {
  TWheelParams p = EMPTYWHEEL;
  p.FDelta = delta;
  p.Delta2 = delta2;
  // X takes the other axis and Y the main one, so a delta of 3 with delta2 of 0 gives (0, 3).
  p.Precise = TFloatPoint{static_cast<float>(delta2), static_cast<float>(delta)};
  p.precise = false;
  p.target = target;
  return p;
}

}  // namespace orv
