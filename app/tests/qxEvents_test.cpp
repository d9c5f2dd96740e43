/*
 * Tests the TEvents table, which ties event ids to listeners, and the chain of links that leads
 * from each listener back to its slots. The recorders share one journal, so the order of calls
 * across listeners reads as a single list. The tests change the table while it dispatches, nest
 * one dispatch in another, free either side first, and watch how slots grow and are reused.
 */
#include "app/qxEvents.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A listener that records its calls in a shared journal and runs an optional action.
class TRecorder : public TEventHandler {
 public:
  TRecorder(std::string name, std::vector<std::string>* journal) : Name(std::move(name)), Journal(journal) {}
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject*) override {
    Journal->push_back(Name + ":" + std::to_string(eventID));
    LastSender = sender;
    // Runs after the journal entry was made, so a listener that removes itself or throws has
    // already been recorded.
    if (Action) Action();
  }
  std::string Name;
  std::vector<std::string>* Journal;
  TRefObject* LastSender = nullptr;
  std::function<void()> Action;
};

class EventsTest : public ::testing::Test {
 public:
  TRef<TRefObject> Owner = New<TRefObject>();
  // Must stay below Owner: members are built in the order they are declared, and the table is
  // given the owner at construction.
  TRef<TEvents> Events = New<TEvents>(Owner.Get(), 16);
  std::vector<std::string> Journal;
  // Holds a listener made inside an action. The table keeps no reference of its own, so without
  // this the new listener would be gone as soon as the action ended.
  TRef<TRecorder> Extra;
  TRef<TRecorder> Make(const std::string& name) { return New<TRecorder>(name, &Journal); }

  // How many used slots of a table point at the listener.
  static int SlotsOf(const TEvents& events, const TEventHandler* handler) {
    int n = 0;
    for (int32_t i = 0; i < events.ItemsLength(); ++i) {
      // A slot marked FREE_ID is not in use, so whatever handler it holds does not count.
      if (events.Item(i).ID != TEvents::FREE_ID && events.Item(i).Handler == handler) ++n;
    }
    return n;
  }
};

TEST_F(EventsTest, NewestRegistrationIsCalledFirstAndTwiceRegisteredTwice) {
  auto a = Make("a");
  auto b = Make("b");
  Events->Add(3, a.Get());
  Events->Add(3, b.Get());
  Events->Add(3, a.Get());
  Events->Add(4, b.Get());
  EXPECT_TRUE(Events->Perform(3, nullptr));
  // The newest registration comes first: a was added last, b before it, and a's first registration
  // ends the list. The entry for event 4 is not touched.
  EXPECT_EQ(Journal, (std::vector<std::string>{"a:3", "b:3", "a:3"}));
  EXPECT_EQ(a->LastSender, Owner.Get());
}

TEST_F(EventsTest, RemovalsAndAdditionsDuringADispatch) {
  struct TCase {
    const char* name;
    std::function<void(EventsTest&, TRecorder&, TRecorder&, TRecorder&)> setup;  // first, middle, last
    std::vector<std::string> expected;
  };
  // Registered c, b, a: the dispatch visits a, b, c.
  const std::vector<TCase> cases = {
      {"removes itself",
       [](EventsTest& t, TRecorder& a, TRecorder&, TRecorder&) {
         a.Action = [&t, &a] { t.Events->Remove(1, &a); };
       },
       {"a:1", "b:1", "c:1"}},
      {"removes the next one",
       [](EventsTest& t, TRecorder& a, TRecorder& b, TRecorder&) {
         // b is next in line when a removes it, so the dispatch must step over it and go on to c.
         a.Action = [&t, &b] { t.Events->Remove(1, &b); };
       },
       {"a:1", "c:1"}},
      {"middle one frees the last listener's registrations",
       [](EventsTest& t, TRecorder&, TRecorder& b, TRecorder& c) {
         // RemoveAll names no event; it drops every registration c has in this table, including
         // the one that the running dispatch has yet to reach.
         b.Action = [&t, &c] { t.Events->RemoveAll(&c); };
       },
       {"a:1", "b:1"}},
      {"adds a listener",
       [](EventsTest& t, TRecorder& a, TRecorder&, TRecorder&) {
         a.Action = [&t] {
           t.Extra = t.Make("late");
           // A new registration goes in front of the older ones, and the dispatch is already past
           // that point, so the late listener is not heard in this run.
           t.Events->Add(1, t.Extra.Get());
         };
       },
       {"a:1", "b:1", "c:1"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Journal.clear();
    // A fresh table for each case keeps registrations of the previous one out of the expected
    // calls.
    Events = New<TEvents>(Owner.Get(), 16);
    auto a = Make("a");
    auto b = Make("b");
    auto c = Make("c");
    Events->Add(1, c.Get());
    Events->Add(1, b.Get());
    Events->Add(1, a.Get());
    tc.setup(*this, *a, *b, *c);
    EXPECT_TRUE(Events->Perform(1, nullptr));
    EXPECT_EQ(Journal, tc.expected);
    Events = nullptr;
    Extra = nullptr;
  }
}

TEST_F(EventsTest, ResultSaysWhetherAListenerWasRegistered) {
  EXPECT_FALSE(Events->Perform(7, nullptr));
  auto idle = New<TEventHandler>();
  Events->Add(7, idle.Get());
  EXPECT_TRUE(Events->IsEventAssigned(7));
  // The plain handler does nothing, yet the result is true: it tells that a listener was
  // registered, not that one acted on the event.
  EXPECT_TRUE(Events->Perform(7, nullptr));
  EXPECT_TRUE(Events->Remove(7, idle.Get()));
  EXPECT_FALSE(Events->Remove(7, idle.Get()));
  EXPECT_FALSE(Events->Perform(7, nullptr));
}

TEST_F(EventsTest, MappedIdReachesTheListenerAndIdsShareBuckets) {
  auto h = Make("h");
  // The listener is registered for event 5 but is told 9, which is why the journal reads h:9 after
  // Perform(5).
  Events->AddMap(5, 9, h.Get());
  Events->AddEx({21, 37}, h.Get());  // 5, 21 and 37 share a bucket of 16
  EXPECT_TRUE(Events->Perform(5, nullptr));
  EXPECT_TRUE(Events->Perform(37, nullptr));
  // 53 is 3 * 16 + 5 and falls in the same bucket as 5, 21 and 37. Sharing the bucket is not
  // enough, the id itself must match.
  EXPECT_FALSE(Events->Perform(53, nullptr));
  EXPECT_EQ(Journal, (std::vector<std::string>{"h:9", "h:37"}));
}

TEST_F(EventsTest, PerformExRestoresTheOwnerWhenAListenerRaises) {
  auto other = New<TRefObject>();
  auto h = Make("h");
  h->Action = [] { throw std::runtime_error("listener"); };
  Events->Add(2, h.Get());
  EXPECT_THROW(Events->PerformEx(other.Get(), 2, nullptr), std::runtime_error);
  EXPECT_EQ(h->LastSender, other.Get());
  // PerformEx replaces the owner as sender for one dispatch only, and the old owner must return
  // even when a listener throws out of it.
  EXPECT_EQ(Events->GetOwner(), Owner.Get());
  h->Action = nullptr;
  Events->Perform(2, nullptr);
  EXPECT_EQ(h->LastSender, Owner.Get());
}

TEST_F(EventsTest, FreeingAListenerOrATableDetachesBothSides) {
  auto t2 = New<TEvents>(Owner.Get(), 16);
  auto t3 = New<TEvents>(Owner.Get(), 16);
  auto keep = Make("keep");
  {
    auto h = Make("gone");
    Events->Add(1, h.Get());
    Events->Add(1, keep.Get());
    t2->Add(1, h.Get());
    t2->Add(2, h.Get());
    t3->Add(1, keep.Get());
    t3->Add(1, h.Get());
    TEventHandler* raw = h.Get();
    // The raw pointer outlives the listener but is only compared with slot contents afterwards,
    // never followed.
    h = nullptr;  // the last reference: the listener goes
    EXPECT_EQ(SlotsOf(*Events, raw) + SlotsOf(*t2, raw) + SlotsOf(*t3, raw), 0);
  }
  EXPECT_TRUE(Events->Perform(1, nullptr));
  EXPECT_FALSE(t2->Perform(1, nullptr));
  EXPECT_TRUE(t3->Perform(1, nullptr));
  EXPECT_EQ(Journal, (std::vector<std::string>{"keep:1", "keep:1"}));
  // Freeing a table leaves the listener's chain without links into it.
  t3 = nullptr;
  // The links run from the listener to a table and slot index, and from that slot to the next.
  // With t3 gone, keep has one registration left, so the chain starts in Events and ends right
  // there.
  EXPECT_EQ(keep->FirstLink.Events, Events.Get());
  EXPECT_EQ(keep->FirstLink.Index >= 0, true);
  EXPECT_EQ(Events->Item(keep->FirstLink.Index).NextLink.Events, nullptr);
}

TEST_F(EventsTest, SlotsGrowByDoublingAndFreedSlotsAreReused) {
  auto h = Make("h");
  for (int32_t id = 0; id < 4; ++id) Events->Add(id, h.Get());
  EXPECT_EQ(Events->ItemsLength(), 4);
  Events->Add(4, h.Get());
  EXPECT_EQ(Events->ItemsLength(), 8);
  EXPECT_TRUE(Events->Remove(2, h.Get()));
  Events->Add(40, h.Get());
  EXPECT_EQ(Events->Item(2).ID, 40);  // the freed slot is taken first
  // After the reuse five slots are taken, by ids 0, 1, 40, 3 and 4. Ids 5, 6 and 7 fill the table
  // to exactly 8, and only the next one makes it double to 16.
  for (int32_t id = 5; id < 8; ++id) Events->Add(id, h.Get());
  EXPECT_EQ(Events->ItemsLength(), 8);
  Events->Add(8, h.Get());
  EXPECT_EQ(Events->ItemsLength(), 16);
}

TEST_F(EventsTest, NestedDispatchOnTheSameTableResumesTheOuterOne) {
  auto a = Make("a");
  auto b = Make("b");
  auto c = Make("c");
  Events->Add(1, c.Get());
  Events->Add(1, b.Get());
  Events->Add(1, a.Get());
  Events->Add(2, c.Get());
  bool once = false;
  a->Action = [&] {
    // The nested Perform(1) calls a again, so without this flag the recursion would have no end.
    if (once) return;
    once = true;
    Events->Perform(1, nullptr);
    Events->Perform(2, nullptr);
  };
  Events->Perform(1, nullptr);
  // The first a:1 is the outer call. The nested run adds a:1, b:1, c:1 and then c:2, after which
  // the outer dispatch continues with its own b:1 and c:1.
  EXPECT_EQ(Journal, (std::vector<std::string>{"a:1", "a:1", "b:1", "c:1", "c:2", "b:1", "c:1"}));
}

TEST_F(EventsTest, ProxyHandlerCallsItsProcWhenAssigned) {
  struct TSink {
    std::vector<int32_t> ids;
    void Proc(TRefObject*, int32_t id, TRefObject*) { ids.push_back(id); }
  } sink;
  auto proxy = New<TProxyHandler>(TEventProc::Of<&TSink::Proc>(&sink));
  auto empty = New<TProxyHandler>(TEventProc());
  Events->Add(6, proxy.Get());
  // Being the newest, the proxy without a proc is visited first. It must do nothing and let the
  // dispatch reach the one that has a proc.
  Events->Add(6, empty.Get());
  EXPECT_TRUE(Events->Perform(6, nullptr));
  EXPECT_EQ(sink.ids, std::vector<int32_t>{6});
}

TEST_F(EventsTest, AddWithoutHandlerIsAnAssertion) {
  test::TStdOutCapture out;
  // The assertion is reported as text on standard output and the call returns, leaving the table
  // without an entry.
  Events->Add(1, nullptr);
  EXPECT_TRUE(out.Contains("Assertion: qxEvents"));
  EXPECT_FALSE(Events->IsEventAssigned(1));
}

}  // namespace
}  // namespace orv
