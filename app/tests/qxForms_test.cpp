// The platform-neutral form: creation, the setter protocol with its notifications, bounds, input
// events on the form's table, modal and closing rules, and the form list.

#include "app/qxForms.h"

#include <functional>

#include <gtest/gtest.h>

#include "app/tests/FormTestSupport.h"
#include "app/tests/InputClientSupport.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TJournalForm;
using test::TPlainController;

// A listener that runs a function for each event it hears.
class TFnListener : public TEventHandler {
 public:
  void EventProc(TRefObject*, int32_t eventID, TRefObject* data) override {
    // The id is noted before the function runs, so the event is on record whatever Fn does.
    Ids.push_back(eventID);
    if (Fn) Fn(eventID, data);
  }
  std::function<void(int32_t, TRefObject*)> Fn;
  std::vector<int32_t> Ids;
};

TEST(Form, CreationTakesTheControllerBoundsAndListsTheForm) {
  // Counts are compared with this starting value, so the test does not depend on the list being
  // empty.
  const int32_t before = GetFormsCount();
  TRef<TJournalForm> f = New<TJournalForm>();
  EXPECT_EQ(GetFormsCount(), before + 1);
  EXPECT_EQ(GetFirstForm(), f.Get());
  EXPECT_EQ(f->GetBoundsRect(), (TRect{10, 20, 110, 70}));
  EXPECT_EQ(f->GetFormStyle(), fsNormal);
  EXPECT_EQ(f->GetBorderIcons(), TQxBorderIcons({biSystemMenu, biMinimize, biMaximize}));
  EXPECT_TRUE(IsEqualColorsA(f->GetBkColor(), CLA_WHITE, false));
  TRef<TJournalForm> g = New<TJournalForm>();
  // New forms enter at the head of the list, so walking it goes from the newest form to the
  // oldest.
  EXPECT_EQ(GetFirstForm(), g.Get());
  EXPECT_EQ(GetNextForm(g.Get()), f.Get());
  EXPECT_EQ(GetNextForm(nullptr), nullptr);
  EXPECT_EQ(FindFormByHandle(f->Plain()->Handle), f.Get());
  EXPECT_EQ(FindFormByHandle(987654321), nullptr);

  auto listener = New<TFnListener>();
  g->GetEvents()->Add(0, listener.Get());
  g = nullptr;
  // Dropping the last reference to g raises event 0 on its own table while the listener can still
  // be reached, and then takes g off the list.
  EXPECT_EQ(listener->Ids, std::vector<int32_t>({0}));
  EXPECT_EQ(GetFormsCount(), before + 1);
  EXPECT_EQ(GetFirstForm(), f.Get());
}

TEST(Form, SettersNotifyOnlyOnChange) {
  TRef<TJournalForm> f = New<TJournalForm>();
  // Every setter in this block is given the value the form already has, so not one notification
  // may reach the journal.
  f->SetCaption(u"");
  f->SetCursor(0);
  f->SetVisible(false);
  f->SetTaskBarVisible(false);
  f->SetStayOnTop(false);
  f->SetFormState({});
  f->SetFormStyle(fsNormal);
  f->SetBorderIcons({biSystemMenu, biMinimize, biMaximize});
  f->SetBoundsRect(f->GetBoundsRect());
  EXPECT_TRUE(f->Journal.empty());

  f->SetCaption(u"A");
  // Captions are compared with regard to case, so going from A to a counts as a change and puts a
  // second 3 in the journal.
  f->SetCaption(u"a");
  f->SetCursor(3);
  f->SetVisible(true);
  f->SetTaskBarVisible(true);
  f->SetStayOnTop(true);
  f->SetFormState({wfMaximized});
  f->SetFormStyle(fsDialog);
  f->SetBorderIcons({biHelp});
  EXPECT_EQ(f->Journal, std::vector<int32_t>({3, 3, 5, 6, 9, 10, 11, 12, 13}));
  EXPECT_EQ(f->GetCaption(), u"a");
  EXPECT_EQ(f->GetCursor(), 3);
  EXPECT_TRUE(f->GetVisible());
  EXPECT_EQ(f->GetFormState(), TQxFormState({wfMaximized}));
}

TEST(Form, BoundsRaiseSizeThenPosition) {
  TRef<TJournalForm> f = New<TJournalForm>();
  f->SetBoundsRect(TRect{30, 40, 130, 90});  // move only
  // The size stays 100 by 50, so only the position notification is raised.
  EXPECT_EQ(f->Journal, std::vector<int32_t>({7}));
  f->Journal.clear();
  f->SetBounds(0, 0, 300, 200);  // move and resize
  // A change of size adds 8 followed by -1, and both come before the 7 for the position.
  EXPECT_EQ(f->Journal, std::vector<int32_t>({8, -1, 7}));
  EXPECT_EQ(f->GetBoundsRect(), (TRect{0, 0, 300, 200}));
  f->Journal.clear();
  f->SetClientSize(TSize{310, 200});
  EXPECT_EQ(f->Journal, std::vector<int32_t>({8, -1}));
  // The client size becomes the size of the whole rectangle, because this form's window has no
  // frame to add.
  EXPECT_EQ(f->GetBoundsRect(), (TRect{0, 0, 310, 200}));

  // Listeners of event 23 may change the rectangle.
  auto adjust = New<TFnListener>();
  // The listener edits the rectangle in place before it is applied, so the form ends with a right
  // edge of 50 instead of 500.
  adjust->Fn = [](int32_t, TRefObject* data) { static_cast<TAdjustBoundsData*>(data)->R.Right = 50; };
  f->GetEvents()->Add(FORM_EVENT_ADJUSTBOUNDS, adjust.Get());
  f->SetBoundsRect(TRect{5, 5, 500, 105});
  EXPECT_EQ(f->GetBoundsRect(), (TRect{5, 5, 50, 105}));
}

TEST(Form, UpdatesApplyLastToFirstAndNotifyFirstToLast) {
  TRef<TJournalForm> f = New<TJournalForm>();
  TFormUpdate u[3];
  u[0].Kind = fneStateChanged;
  u[0].State = {wfMinimized};
  u[1].Kind = fneSizeChanged;
  u[1].Size = TSize{100, 50};  // unchanged
  u[2].Kind = fnePosChanged;
  u[2].Position = TPoint{0, 0};
  f->UpdateForm(u, 3);
  // The notifications follow the array, state before position. The size entry matches the current
  // 100 by 50 and is left out.
  EXPECT_EQ(f->Journal, std::vector<int32_t>({11, 7}));

  test::TStdOutCapture out;
  TFormUpdate bad;
  bad.Kind = fneCaptureChanged;
  f->Journal.clear();
  f->UpdateForm(&bad, 1);
  f->UpdateForm(u, 0);
  EXPECT_TRUE(f->Journal.empty());
  // One line comes from the kind that UpdateForm does not accept and one from the count of zero.
  // Neither call changes the form.
  EXPECT_EQ(test::AssertionLines(out), 2);
}

TEST(Form, InputEventsReachTheTable) {
  TRef<TJournalForm> f = New<TJournalForm>();
  uint16_t key = 65;
  // The key is passed by reference, so a listener can change it for the caller. With no listener
  // it must come back as it went in.
  f->KeyPress({ssShift}, key, kDown);
  EXPECT_EQ(key, 65);  // nobody listens

  auto keys = New<TFnListener>();
  keys->Fn = [](int32_t, TRefObject* data) {
    auto* k = static_cast<TKeybordData*>(data);
    // Setting the key to 0 tells the caller that it was used up. Other keys pass through, as 82
    // does below.
    if (k->Key == 81) k->Key = 0;
  };
  f->GetEvents()->Add(FORM_EVENT_KEY, keys.Get());
  key = 81;
  f->KeyPress({ssCtrl}, key, kDown);
  EXPECT_EQ(key, 0);
  key = 82;
  f->KeyPress({}, key, kPress);
  EXPECT_EQ(key, 82);

  TMouseData* seen = nullptr;
  auto mouse = New<TFnListener>();
  mouse->Fn = [&](int32_t, TRefObject* data) {
    auto* m = static_cast<TMouseData*>(data);
    EXPECT_TRUE(seen == nullptr || seen == m);  // one data object for every event
    seen = m;
  };
  // The result tells whether anyone listens: false here, true once the mouse listener is added.
  EXPECT_FALSE(f->Mouse({}, 1, 2, 1, mDown));
  f->GetEvents()->Add(FORM_EVENT_MOUSE, mouse.Get());
  EXPECT_TRUE(f->Mouse({ssLeft}, 3, 4, 1, mDown));
  EXPECT_TRUE(f->Mouse({}, 5, 6, 4, mUp));
  ASSERT_NE(seen, nullptr);
  // The shared data object still holds the last event, so the pointer saved during dispatch shows
  // the button release at 5, 6.
  EXPECT_EQ(seen->X, 5);
  EXPECT_EQ(seen->Button, 4);
  EXPECT_EQ(seen->Action, mUp);

  // A control that binds itself while the wheel event is dispatched is told to the caller.
  TRef<TRefObject> control = New<TRefObject>();
  auto wheel = New<TFnListener>();
  wheel->Fn = [&](int32_t, TRefObject* data) {
    auto* w = static_cast<TMouseWheelData*>(data);
    EXPECT_EQ(w->Params.Delta(), -2);
    // Stores the control as the target in the params. WheelEx hands them back through p, which
    // started with a null target.
    w->Params.CheckTarget(control.Get());
  };
  f->GetEvents()->Add(FORM_EVENT_WHEEL, wheel.Get());
  TWheelParams p = WheelParams(-2, 0, nullptr);
  f->WheelEx({}, 0, 0, p);
  EXPECT_EQ(p.target, control.Get());
  f->Wheel({}, 0, 0, -2);
  // Wheel takes only a delta, but its event goes to the same listener, which has now heard two.
  EXPECT_EQ(wheel->Ids.size(), 2u);
}

TEST(Form, ModalAndCloseRules) {
  TRef<TJournalForm> owner = New<TJournalForm>();
  TRef<TJournalForm> child = New<TJournalForm>();
  TRef<TJournalForm> other = New<TJournalForm>();

  // Visible: nothing.
  other->SetVisible(true);
  other->ShowModal(owner.Get());
  EXPECT_EQ(owner->Plain()->GetModalChild(), nullptr);

  // An owner with a modal child: nothing, and the owner cannot be closed.
  owner->Plain()->SetModalChild(child->GetController());
  // Hidden again, so it is the owner's existing modal child alone that stops the next ShowModal.
  other->SetVisible(false);
  other->ShowModal(owner.Get());
  EXPECT_FALSE(other->GetVisible());
  owner->SetVisible(true);
  owner->Close();
  // The refused close does not even get as far as the controller, whose journal stays empty.
  EXPECT_TRUE(owner->Plain()->Journal.empty());
  EXPECT_TRUE(owner->GetVisible());

  // Activating the owner activates and flashes the child instead.
  TFormUpdate act;
  act.Kind = fneActivate;
  owner->UpdateForm(&act, 1);
  EXPECT_FALSE(owner->GetActive());
  EXPECT_EQ(child->Plain()->Journal, std::vector<std::string>({"activate", "flash"}));

  owner->Plain()->SetModalChild(nullptr);
  owner->Close();
  EXPECT_EQ(owner->Plain()->Journal, std::vector<std::string>({"close"}));
  EXPECT_FALSE(owner->GetVisible());  // CloseQuery answers caHide
  // The same update that was passed on to the child above now activates the owner, as no modal
  // child is left.
  owner->UpdateForm(&act, 1);
  EXPECT_TRUE(owner->GetActive());
}

TEST(Form, InputClientBindingChainsTheClientsHandler) {
  TRef<TJournalForm> f = New<TJournalForm>();
  TRef<test::TStringClient> c = New<test::TStringClient>();
  // The client gets its own handler before it is bound, so the test can tell whether binding keeps
  // that handler in the chain.
  c->InstallRecorder();
  f->GetController()->SetInputClient(c.Get());
  c->SetSelection(TextSelection(1, 2));
  EXPECT_EQ(c->Events.size(), 1u);  // passed on to the handler it had
  f->GetController()->SetInputClient(nullptr);
  c->SetSelection(TextSelection(2, 2));
  EXPECT_EQ(c->Events.size(), 2u);
  // Unbinding must put back the very handler that was there before, not merely one that also
  // records.
  EXPECT_TRUE(c->Handler == TTextInputClientEventHandler::Of<&test::TStringClient::Record>(c.Get()));

  // A client whose handler was replaced behind the window's back.
  test::TStdOutCapture out;
  f->GetController()->SetInputClient(c.Get());
  // The handler is no longer the one that binding installed, so unbinding finds a mismatch and
  // reports it as an assertion.
  c->Handler = nullptr;
  f->GetController()->SetInputClient(nullptr);
  EXPECT_EQ(test::AssertionLines(out), 1);
  EXPECT_TRUE(out.Contains("Invalid InputClient handler"));
}

TEST(Form, BackgroundOverride) {
  TFColor c{};
  // Expects that no override has been set yet. The result is false, but the colour is still filled
  // in with white.
  EXPECT_FALSE(GetFormBkColor(c));
  EXPECT_EQ(FColorToInt(c), FColorToInt(CL_WHITE));
  // The override is not tied to a form: those created after this call start with the colour, made
  // opaque with alpha 255. A test that expects the white default has to run before it.
  SetFormBkColor(FColor(10, 20, 30));
  EXPECT_TRUE(GetFormBkColor(c));
  TRef<TJournalForm> f = New<TJournalForm>();
  EXPECT_TRUE(IsEqualColorsA(f->GetBkColor(), FColorA(10, 20, 30, 255), false));
}

}  // namespace
}  // namespace orv
