// Selections, replacing the selected text, offering keys to the input method and caret moves.

#include "app/qxTextInputClient.h"

#include <gtest/gtest.h>

#include "app/tests/InputClientSupport.h"

namespace orv {
namespace {

using test::TStringClient;

TEST(TextSelection, OrderFreeBounds) {
  // The anchor may lie after the caret. Left and right are the smaller and larger of the two, so
  // (5, 2) runs from 2 to 5 with length 3.
  const TTextSelection s = TextSelection(5, 2);
  EXPECT_EQ(s.GetLeft(), 2);
  EXPECT_EQ(s.GetRight(), 5);
  EXPECT_EQ(s.GetSelLen(), 3);
  EXPECT_FALSE(s.IsEmpty());
  // Equality respects direction: the same range selected the other way round is a different
  // selection.
  EXPECT_FALSE(s.IsEqual(TextSelection(2, 5)));
  // TextSelectionEx takes a start and a length, so (3, 2) equals the anchor and caret pair (3, 5).
  const TTextSelection e = TextSelectionEx(4, 0);
  EXPECT_TRUE(e.IsEmpty());
  EXPECT_EQ(e.Anchor, 4);
  EXPECT_EQ(e.Caret, 4);
  EXPECT_TRUE(TextSelectionEx(3, 2).IsEqual(TextSelection(3, 5)));
}

TEST(TextInputClient, SelectionEventsOnlyOnChange) {
  TRef<TStringClient> c = New<TStringClient>();
  c->InstallRecorder();
  // A new client already has the selection (0, 0), so setting it again is no change and raises no
  // event.
  c->SetSelection(TextSelection(0, 0));
  EXPECT_TRUE(c->Events.empty());
  c->SetSelection(TextSelection(1, 3));
  c->SetSelection(TextSelection(1, 3));
  ASSERT_EQ(c->Events.size(), 1u);
  EXPECT_EQ(c->Events[0], ice_SelectionCange);
}

TEST(TextInputClient, ReplaceSelectedTextPutsTheCaretAfterTheText) {
  TRef<TStringClient> c = New<TStringClient>();
  c->Text = u"0123456789";
  c->Selection = TextSelection(7, 2);
  // The backward selection becomes start 2 and length 5. "01" + "abc" + "789" remains, and the
  // caret lands at 2 + 3 = 5.
  c->ReplaceSelectedText(u"abc");
  ASSERT_EQ(c->Calls.size(), 1u);
  EXPECT_EQ(c->Calls[0].Start, 2);
  EXPECT_EQ(c->Calls[0].Len, 5);
  EXPECT_EQ(c->Text, u"01abc789");
  EXPECT_TRUE(c->Selection.IsEqual(TextSelection(5, 5)));

  // A refused replacement leaves the selection alone.
  c->Selection = TextSelection(6, 40);
  // The selection reaches to 40 in a text of 8 characters, so the client refuses. Moving the caret
  // anyway would put it after text that was not inserted.
  c->ReplaceSelectedText(u"x");
  EXPECT_TRUE(c->Selection.IsEqual(TextSelection(6, 40)));
  EXPECT_EQ(c->Text, u"01abc789");
}

TEST(TextInputClient, TranslateKeyboardOffersOnlyTextKeys) {
  TRef<TStringClient> c = New<TStringClient>();
  EXPECT_FALSE(c->TranslateKeyboard(65, {}));  // no handler: nobody took it
  c->InstallRecorder();
  // Ctrl chords, arrows, Home, Tab, Enter and Escape are kept from the input method. Cmd chords,
  // Delete and letters with Shift or Alt are offered.
  struct Case {
    int32_t Key;
    TShiftState Shift;
    bool Offered;
  } cases[] = {
      {65, {ssCtrl}, false}, {37, {}, false},        {9, {}, false}, {13, {}, false},
      {27, {}, false},       {36, {ssShift}, false}, {65, {}, true}, {65, {ssShift, ssAlt}, true},
      {65, {ssCmd}, true},   {46, {}, true},
  };
  // Whether a key is offered must not depend on the handler's answer; only the result does, so the
  // table runs once with each answer.
  for (bool take : {false, true}) {
    c->TakeKeys = take;
    for (const Case& k : cases) {
      SCOPED_TRACE(k.Key);
      c->Events.clear();
      const bool result = c->TranslateKeyboard(k.Key, k.Shift);
      EXPECT_EQ(c->Events.size(), k.Offered ? 1u : 0u);
      EXPECT_EQ(result, k.Offered && take);
      if (k.Offered) {
        TKeyData d{0, {}};
        // The key data stays readable after the call and must hold the key just offered, not an
        // earlier one.
        ASSERT_TRUE(InputClientGetKeyData(c.Get(), d));
        EXPECT_EQ(d.Key, k.Key);
        EXPECT_EQ(d.Shift, k.Shift);
      }
    }
  }
}

TEST(TextInputClient, UnitRoutinesAcceptNil) {
  EXPECT_FALSE(SetInputClientEventHandler(nullptr, nullptr));
  EXPECT_FALSE(InputClientPerformEvent(nullptr, ice_BeginUpdate, nullptr));
  InputClientHandleKey(nullptr);
  // The 7 shows that a failed read leaves the caller's data untouched.
  TKeyData d{7, {}};
  EXPECT_FALSE(InputClientGetKeyData(nullptr, d));
  EXPECT_EQ(d.Key, 7);

  TRef<TStringClient> c = New<TStringClient>();
  const auto h = TTextInputClientEventHandler::Of<&TStringClient::Record>(c.Get());
  // Installing a handler returns the previous one: nothing the first time, then h when it is
  // cleared.
  EXPECT_FALSE(SetInputClientEventHandler(c.Get(), h));
  EXPECT_TRUE(SetInputClientEventHandler(c.Get(), nullptr) == h);
}

TEST(CaretMoves, KeysAndModifiers) {
  // Several modifiers can be held at once, so their priority matters: Left with Cmd and Alt goes
  // to the line begin, not to the previous word. Up and Down react only to Ctrl, while Left and
  // Right treat Ctrl or Cmd as a line move. Shift changes no move, and other keys give cm_None.
  struct Case {
    int32_t Key;
    TShiftState Shift;
    TCaretMove Move;
  } cases[] = {
      {33, {ssCtrl}, cm_PageUp},
      {34, {}, cm_PageDown},
      {35, {ssAlt}, cm_TextEnd},
      {36, {}, cm_TextBegin},
      {37, {ssCtrl}, cm_LineBegin},
      {37, {ssCmd, ssAlt}, cm_LineBegin},
      {37, {ssAlt, ssShift}, cm_PrevWord},
      {37, {ssShift}, cm_Left},
      {38, {ssCtrl}, cm_TextBegin},
      {38, {ssCmd}, cm_Up},
      {39, {ssCmd}, cm_LineEnd},
      {39, {ssAlt}, cm_NextWord},
      {39, {}, cm_Right},
      {40, {ssCtrl}, cm_TextEnd},
      {40, {ssAlt}, cm_Down},
      {65, {}, cm_None},
      {0, {}, cm_None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    EXPECT_EQ(Key2CaretMove(c.Key, c.Shift), c.Move);
  }
}

}  // namespace
}  // namespace orv
