// Shortcut texts, key names, shift comparisons, wheel target binding and the Apple key tables.

#include "app/qxInputTypes.h"

#include <gtest/gtest.h>

#include "app/macInputTypes.h"

namespace orv {
namespace {

// A parsed shortcut gets a Mask of the four keyboard modifiers, not just the ones named, so a
// later comparison also refuses extra modifiers. F5 is 116 because the function keys run on from
// F1 at 112.
TEST(ShortCutText, ParsesModifiersWithCaseAndKeysWithout) {
  TShortCut sc;
  ASSERT_TRUE(Str2ShortCut(u"Ctrl+Shift+F5", sc));
  EXPECT_EQ(sc.Key, 116);
  EXPECT_EQ(sc.Shift, TShiftState({ssShift, ssCtrl}));
  EXPECT_EQ(sc.Mask, TShiftState({ssCmd, ssShift, ssAlt, ssCtrl}));
  // Modifiers print in a fixed order, not in the order typed: Ctrl+Shift comes back as Shift, then
  // Ctrl. The plain form puts no separator between the words.
  EXPECT_EQ(ShortCut2Str(sc, true), u"\u21E7\u2318F5");
  EXPECT_EQ(ShortCut2Str(sc, false), u"ShiftCtrlF5");

  // "#1F" is hexadecimal, 1 * 16 + 15 = 31, while the "g" in "#1g" spoils the whole text. The last
  // word is read as the key, so "Ctrl+Shift" gives key 16, and Num7 is 96 + 7 = 103.
  struct Case {
    const char16_t* Text;
    bool Ok;
    uint16_t Key;
  } cases[] = {
      {u"ctrl+Q", false, 81},  // modifier words compare with case; the key still reads
      {u"Ctrl+", false, 0},      {u"+Q", false, 0},          {u"#", false, 0},
      {u"", false, 0},           {u"pgup", true, 33},        {u"#1F", true, 31},
      {u"#1g", false, 0},        {u"Cmd+Alt+esc", true, 27}, {u"Ctrl++", false, 0},
      {u"Ctrl+Shift", true, 16}, {u"Ctrl+Num7", true, 103},  {u"Hangul", true, 21},
      {u"Kana", false, 0},  // the later name replaced it
      {u"Junja", true, 23},      {u"F24", true, 135},        {u"backspace", true, 8},
      {u"BkSpc", true, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text, c.Text + std::char_traits<char16_t>::length(c.Text)).c_str());
    // The result starts with unrelated values, so a matching key must have been written by the
    // parser.
    TShortCut s{99, {ssAlt}, {}};
    EXPECT_EQ(Str2ShortCut(c.Text, s), c.Ok);
    if (c.Ok) {
      EXPECT_EQ(s.Key, c.Key);
    }
  }
  // Name2Key looks up the whole text as one name and does not split at "+". A single letter is
  // found in either case, so "q" gives 81, the code of "Q".
  EXPECT_EQ(Name2Key(u"ctrl+Q"), 0);
  EXPECT_EQ(Name2Key(u"q"), 81);
}

TEST(ShortCutText, SymbolsAndScreenForm) {
  EXPECT_EQ(ShortCut2Str(TShortCut{81, {ssCtrl}, {}}, true), u"\u2318Q");
  EXPECT_EQ(ShortCut2Str(TShortCut{70, {ssCmd, ssCtrl}, {}}, true), u"\u2303\u2318F");
  EXPECT_EQ(ShortCut2Str(TShortCut{46, {ssCmd, ssShift, ssAlt, ssCtrl}, {}}, false), u"CmdShiftAltCtrlDel");
  EXPECT_EQ(ShortCut2Str(EMPTYSHORTCUT, true), u"");
  // The second argument is the fallback, returned unchanged when the text does not parse. Text
  // that parses is shown with modifier symbols and the short key name.
  EXPECT_EQ(ShortcutStr2ScreenShortCur(u"Alt+PageDown", u"x"), u"\u2325PgDn");
  EXPECT_EQ(ShortcutStr2ScreenShortCur(u"alt+PageDown", u"x"), u"x");
}

// A key without a name prints as "#" and at least two uppercase hex digits: 10 gives #0A, 200
// gives #C8 and 4660 gives #1234.
TEST(KeyNames, DisplayShortAndHexForms) {
  struct Case {
    uint16_t Key;
    bool Short;
    const char16_t* Name;
  } cases[] = {
      {0, false, u"#00"},      {200, true, u"#C8"},           {21, false, u"Hangul"},
      {8, true, u"BkSpc"},     {8, false, u"BackSpace"},      {33, false, u"PageUp"},
      {96, false, u"Numpad0"}, {91, false, u"LWin"},          {20, false, u"CapsLock"},
      {145, true, u"Scroll"},  {191, false, u"QuestionMark"}, {112, true, u"F1"},
      {135, false, u"F24"},    {10, false, u"#0A"},           {256, false, u"#100"},
      {4660, true, u"#1234"},  {25, false, u"Kanji"},         {65, true, u"A"},
      {9, true, u"Tab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    EXPECT_EQ(Key2Name(c.Key, c.Short), c.Name);
  }
  // Every named key reads back from its names.
  for (uint16_t key = 1; key < 256; ++key) {
    // Unnamed keys are skipped. For the others the long and the short name must both lead back to
    // the same code, so two keys sharing a name would fail here.
    const std::u16string name = Key2Name(key, false);
    if (name[0] == u'#') continue;
    EXPECT_EQ(Name2Key(name), key);
    EXPECT_EQ(Name2Key(Key2Name(key, true)), key);
  }
}

TEST(ShortCutCheck, ComparesOnlyTheMaskedKeyboardModifiers) {
  TShortCut sc;
  ASSERT_TRUE(Str2ShortCut(u"Ctrl+Q", sc));
  EXPECT_TRUE(CheckShortCut(sc, 81, {ssCtrl}));
  EXPECT_FALSE(CheckShortCut(sc, 81, {ssCtrl, ssShift}));
  // ssLeft is a mouse button outside the mask, so holding it does not spoil the match.
  EXPECT_TRUE(CheckShortCut(sc, 81, {ssCtrl, ssLeft}));
  EXPECT_FALSE(CheckShortCut(sc, 87, {ssCtrl}));
  // The empty shortcut matches nothing, not even key 0 without modifiers, which equals it field by
  // field.
  EXPECT_FALSE(CheckShortCut(EMPTYSHORTCUT, 0, {}));
  // MakeShortCut strips mouse buttons from both sets. With only Ctrl left in the mask, extra Shift
  // and Alt are ignored.
  const TShortCut loose = MakeShortCut(81, {ssCtrl, ssLeft}, {ssCtrl, ssRight});
  EXPECT_EQ(loose.Shift, TShiftState({ssCtrl}));
  EXPECT_EQ(loose.Mask, TShiftState({ssCtrl}));
  EXPECT_TRUE(CheckShortCut(loose, 81, {ssCtrl, ssShift, ssAlt}));
  EXPECT_EQ(GetMouseShift({ssCtrl, ssLeft, ssMiddle}), TShiftState({ssLeft, ssMiddle}));
}

TEST(WheelParams, TargetBindsOnceAndGatesThePrecisePoint) {
  TRef<TRefObject> a = New<TRefObject>();
  TRef<TRefObject> b = New<TRefObject>();
  TWheelParams p = WheelParams(3, -2, nullptr);
  EXPECT_EQ(p.Delta(), 3);
  EXPECT_EQ(p.Delta2, -2);
  EXPECT_FALSE(p.precise);
  // A null target is accepted while nothing is bound, but it does not bind, so the first real
  // object can still claim the event.
  EXPECT_TRUE(p.CheckTarget(nullptr));
  EXPECT_EQ(p.target, nullptr);
  // FX reads Delta2 and FY reads Delta. Once a is bound, b gets 0 and cannot take over until
  // TargetReset.
  EXPECT_FLOAT_EQ(p.FX(a.Get()), -2.0f);  // binds a
  EXPECT_FLOAT_EQ(p.FY(a.Get()), 3.0f);
  EXPECT_EQ(p.target, a.Get());
  EXPECT_FALSE(p.CheckTarget(b.Get()));
  EXPECT_FLOAT_EQ(p.FX(b.Get()), 0.0f);
  EXPECT_EQ(p.target, a.Get());
  p.TargetReset();
  EXPECT_TRUE(p.CheckTarget(b.Get()));
}

TEST(MacKeys, TablesAndModifierForms) {
  // Codes without an entry give 0 in this direction. The reverse table uses 255 instead, because
  // 0x00 is a real Mac code, the one for "A".
  EXPECT_EQ(MacToWinKeyCode(0x5B), 104);
  EXPECT_EQ(MacToWinKeyCode(0x5A), 0);
  EXPECT_EQ(MacToWinKeyCode(0x0C), 81);  // Q
  EXPECT_EQ(MacToWinKeyCode(0x7A), 0);   // F1 has no entry
  EXPECT_EQ(WinToMacKeyCode(13), 0x4C);
  EXPECT_EQ(WinToMacKeyCode(0), 255);
  EXPECT_EQ(WinToMacKeyCode(65), 0x00);
  EXPECT_EQ(KeyboardModifShiftState(0x100 | 0x1000), TShiftState({ssCmd, ssCtrl}));
  EXPECT_EQ(KeyboardModifShiftState(0x200 | 0x800 | 0x1), TShiftState({ssShift, ssAlt}));
  // Bit 8 means "no command key", as in Carbon menu modifiers, so the empty set gives 8 and the
  // full set gives 1 + 2 + 4 = 7.
  EXPECT_EQ(ShiftStateToModifiers({}), 8u);
  EXPECT_EQ(ShiftStateToModifiers({ssCmd, ssShift, ssAlt, ssCtrl}), 7u);
  const int32_t buttons[] = {0, 1, 4, 5, 0};
  for (uint16_t b = 0; b < 5; ++b) EXPECT_EQ(MacToQxMouseButton(b), buttons[b]);
}

}  // namespace
}  // namespace orv
