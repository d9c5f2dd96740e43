/*
 * Tests an XML tree library with GoogleTest: resolving entity references, handling children and
 * attributes, copying trees and parsing. Trees are mostly compared through Dump, which turns a
 * tree into one line of text, so an expected result is a string and not a set of node checks.
 * Parsing is driven in two ways: TScriptAnalyzer feeds a fixed token list to TRecordingElement
 * nodes to test the driver alone, and ParseText runs the text tokenizer on real input.
 * StandardEntity is shared by the whole process, so the named entity one test adds is deleted
 * again, and the test that runs the unit finalizations does so in a child process.
 */
#include "storage/qxDOM.h"

#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxUnits.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Utf8;

// A compact picture of a small tree: name, attributes in brackets, children in parentheses, the raw
// text of text leaves in quotes.
std::string Dump(TXMLElement* e) {
  // Text leaves are caught before anything else, so their attributes do not show in the picture.
  // RawText is the text before entities are resolved: a leaf holding "t &amp; u" gives #text't
  // &amp; u'.
  if (auto* text = dynamic_cast<TXMLText*>(e)) return Utf8(e->GetName()) + "'" + Utf8(text->RawText()) + "'";
  std::string s = Utf8(e->GetName());
  if (e->GetAttributeCount() > 0) {
    s += "[";
    for (int32_t i = 0; i < e->GetAttributeCount(); ++i) {
      const TAttribute a = e->GetAttributeByIndex(i);
      s += (i ? " " : "") + Utf8(a.Name) + "=" + Utf8(a.Value);
    }
    s += "]";
  }
  s += "(";
  bool first = true;
  for (int32_t i = 0; i < e->GetChildCount(); ++i) {
    s += first ? "" : " ";
    first = false;
    TXMLElement* child = e->GetChild(i);
    // GetChild gives null for an empty slot, which is drawn as "-" to keep the later children
    // visibly at their index.
    s += child ? Dump(child) : "-";
  }
  return s + ")";
}

// The root comes back even when parsing fails and may then hold part of the tree, so a caller that
// cares has to pass ok. The analyzer is released on return, while the tree lives on through the
// returned reference.
TRef<TNamedXMLElement> ParseText(const std::u16string& text, bool* ok = nullptr) {
  TRef<TNamedXMLElement> root = New<TNamedXMLElement>(u"#document");
  TRef<TXMLTextAnalyzer> analyzer = New<TXMLTextAnalyzer>(text);
  const bool parsed = analyzer->ParseDocument(root.Get());
  if (ok) *ok = parsed;
  return root;
}

// ---------------------------------------------------------------------------------------------
// Entities

TEST(XMLEntities, StandardTableIsBuiltAtStart) {
  ASSERT_NE(StandardEntity, nullptr);
  const std::pair<std::u16string, std::u16string> expected[] = {
      {u"&lt;", u"<"}, {u"&gt;", u">"}, {u"&amp;", u"&"}, {u"&apos;", u"'"}, {u"&quot;", u"\""}};
  for (const auto& [name, text] : expected) {
    SCOPED_TRACE(Utf8(name));
    TXMLEntity* entity = StandardEntity->GetEntity(name);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->Name(), name);
    EXPECT_EQ(entity->Text(), text);
  }
  EXPECT_EQ(StandardEntity->GetEntity(u"&LT;"), nullptr);  // names compare exactly
  // The key of an entity includes the ampersand and the semicolon, so the bare name finds nothing.
  EXPECT_EQ(StandardEntity->GetEntity(u"lt"), nullptr);
}

// With a null element the references are resolved through the standard table. Decimal and
// hexadecimal codes mix freely: &#65; is A, &#x42; is 66 or B, and &#x4f; is 79 or O.
TEST(XMLEntities, ExtractTextResolvesReferences) {
  struct TCase {
    std::u16string Text, Expected;
  };
  // The failing numbers mark two limits: 1114112 is 0x110000, one past the last Unicode code
  // point, and the twenty nines do not fit in 64 bits. In "&&amp;" the first ampersand stays as
  // text and the second still starts a reference.
  const TCase cases[] = {
      {u"a &lt; b &amp; c", u"a < b & c"},
      {u"&#65;&#x42;&#x4f;", u"ABO"},
      {u"&#X4F;", u"O"},
      {u"&quot;&apos;&gt;", u"\"'>"},
      {u"", u""},
      {u"plain", u"plain"},
      {u"&#65abc;x", u"Ax"},          // reading stops at the first non-digit
      {u"&#65", u"A"},                // a reference may end with the text
      {u"&#x1F600;", u"\U0001F600"},  // beyond 16 bits: a surrogate pair
      // References no entity answers stay as they are written.
      {u"AT&T", u"AT&T"},
      {u"&unknown; x", u"&unknown; x"},
      {u"&LT;", u"&LT;"},
      {u"&#;", u"&#;"},
      {u"&#xZ;", u"&#xZ;"},
      {u"&#1114112;", u"&#1114112;"},
      {u"&#99999999999999999999;", u"&#99999999999999999999;"},
      {u"&&amp;", u"&&"},
      {u"& &lt;", u"& <"},
      {u"a&", u"a&"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.Text));
    EXPECT_EQ(ExtractText(nullptr, c.Text), c.Expected);
  }
  // The start counts from 1: in "xx&lt;yy" start 3 and count 4 cover exactly "&lt;". The calls
  // below show that a range reaching outside the text is cut to it, and that a start past the end
  // or a count of 0 gives an empty string.
  EXPECT_EQ(ExtractTextEx(nullptr, u"xx&lt;yy", 3, 4), u"<");
  EXPECT_EQ(ExtractTextEx(nullptr, u"&lt;yy", -4, 100), u"<yy");
  EXPECT_EQ(ExtractTextEx(nullptr, u"&lt;yy", 9, 2), u"");
  EXPECT_EQ(ExtractTextEx(nullptr, u"&lt;yy", 1, 0), u"");
  // Cut inside a reference, the part is a reference without ";".
  EXPECT_EQ(ExtractTextEx(nullptr, u"&lt;", 1, 3), u"&lt");
}

TEST(XMLEntities, CharacterEntitiesAreMadeOnceAndKept) {
  TXMLEntity* a = StandardEntity->GetCharRef(65);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Name(), u"65");
  EXPECT_EQ(a->Text(), u"A");
  // Comparing pointers, not texts, proves that the second request returns the stored entity
  // instead of making another. Both lookups share one entry for the same code.
  EXPECT_EQ(StandardEntity->GetCharRef(65), a);
  EXPECT_EQ(StandardEntity->GetCodePointRef(65), a);
  // The string is built with an explicit length because a literal holding just a zero character
  // would convert to an empty string.
  EXPECT_EQ(StandardEntity->GetCharRef(0)->Text(), std::u16string(1, u'\0'));
  TXMLEntity* smile = StandardEntity->GetCodePointRef(0x1F600);
  ASSERT_NE(smile, nullptr);
  // Entities for code points are named by their decimal digits: 0x1F600 is 128512.
  EXPECT_EQ(smile->Name(), u"128512");
  EXPECT_EQ(StandardEntity->GetCodePointRef(0x1F600), smile);
  EXPECT_EQ(StandardEntity->GetCodePointRef(0x110000), nullptr);
}

TEST(XMLEntities, AddAndDeleteNamedEntities) {
  ASSERT_TRUE(StandardEntity->AddEntity(u"&nbsp;", u"\u00A0"));
  EXPECT_EQ(ExtractText(nullptr, u"a&nbsp;b"), u"a\u00A0b");
  TXMLEntity* entity = StandardEntity->GetEntity(u"&nbsp;");
  // Adding a name that exists succeeds and changes the text of the existing entity, so pointers
  // handed out earlier stay valid and show the new text.
  ASSERT_TRUE(StandardEntity->AddEntity(u"&nbsp;", u" "));
  EXPECT_EQ(StandardEntity->GetEntity(u"&nbsp;"), entity);  // replaced in place
  EXPECT_EQ(ExtractText(nullptr, u"a&nbsp;b"), u"a b");
  // Deleting also restores the shared table for the tests that run after this one. The second call
  // returns false because the name is gone.
  EXPECT_TRUE(StandardEntity->DeleteEntity(u"&nbsp;"));
  EXPECT_FALSE(StandardEntity->DeleteEntity(u"&nbsp;"));
  EXPECT_EQ(ExtractText(nullptr, u"a&nbsp;b"), u"a&nbsp;b");
}

// The table guards itself: threads that meet new character references at the same moment each get
// the one entity made for the code.
TEST(XMLEntities, ResolvingOnSeveralThreads) {
  // The vector gets its full size before the threads start and each thread writes its own slot, so
  // the results need no lock. Growing it while they run would invalidate those slots.
  std::vector<std::u16string> results(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < results.size(); ++t) {
    // The index is captured by value, since the loop changes t while the thread runs.
    threads.emplace_back([&results, t] {
      std::u16string text;
      // The range covers 1024 codes, 0x3000 to 0x33FF, and each thread asks for them in the same
      // order, which makes collisions on a new entry likely. The "&lt;" in between mixes lookups
      // of an existing entity with the making of new ones.
      for (int code = 0x3000; code < 0x3400; ++code) text += u"&#" + IntToStr(code) + u";&lt;";
      results[t] = ExtractText(nullptr, text);
    });
  }
  for (auto& th : threads) th.join();
  std::u16string expected;
  for (int code = 0x3000; code < 0x3400; ++code)
    expected += std::u16string(1, static_cast<char16_t>(code)) + u"<";
  for (const auto& r : results) EXPECT_EQ(r, expected);
}

// An element with an entity of its own, ahead of the standard ones.
class TMacroElement : public TNamedXMLElement {
 public:
  // The index counts from 1, hence the subtraction before substr. Handing other references to the
  // base class keeps the standard entities working for this element.
  TXMLEntity* FindEntity(std::u16string_view text, int32_t index, int32_t count) override {
    if (text.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)) == u"&me;") return FMe.Get();
    return TNamedXMLElement::FindEntity(text, index, count);
  }

 private:
  // The element owns this entity, so the raw pointer FindEntity returns is good as long as the
  // element lives.
  TRef<TXMLEntity> FMe = New<TXMLEntity>(u"&me;", u"Orvandel");
};

TEST(XMLEntities, ElementsResolveThroughTheirOwnFindEntity) {
  TRef<TMacroElement> e = New<TMacroElement>();
  EXPECT_EQ(ExtractText(e.Get(), u"&me; &lt;3"), u"Orvandel <3");
  // The attribute holds the raw "&me;", and reading it resolves the reference through the
  // element's own FindEntity. Without an element, as in the last check, the same reference stays
  // as written.
  e->WriteAttribute(u"by", u"&me;");
  EXPECT_EQ(e->ReadAttribute(u"by"), u"Orvandel");
  EXPECT_EQ(ExtractText(nullptr, u"&me;"), u"&me;");
}

// The table's end releases every entity it made, and a table released without being cleared keeps
// none alive.
TEST(XMLEntities, NothingOutlivesTheUnitEnd) {
  // Running the finalizations takes away process-wide state such as StandardEntity, which the
  // other tests still need, so this happens in a child process.
  const test::TChildResult r = test::RunInChild(
      [] {
        // The empty output checked at the end is the evidence that nothing is left over, so the
        // setting that turns leak reports off must be false.
        DISABLESHOWLEAKS = false;
        ExtractText(nullptr, u"&#65;&#x1F600;&#x263A;&amp;");
        TRef<TEntityStorage> own = New<TEntityStorage>(16);
        own->AddEntity(u"&a;", u"a");
        own->AddEntity(u"&b;", u"b");
        own->GetCharRef(32);
        own->GetCodePointRef(0x10000);
        own.Reset();
        RunUnitFinalizations();
        if (StandardEntity) WriteStdOutLine("table still there");
        // With the table gone, references stay as they are.
        if (ExtractText(nullptr, u"&lt;") != u"&lt;") WriteStdOutLine("resolved without a table");
      },
      false);
  EXPECT_EQ(r.ExitCode, 0);
  // The child writes a line for each thing that goes wrong, so silence is the passing result.
  EXPECT_EQ(r.Output, "");
}

// ---------------------------------------------------------------------------------------------
// Children

TEST(XMLTree, InsertingPastTheEndLeavesEmptySlots) {
  TRef<TXMLElement> parent = AllocNamedXMLElement(u"p");
  TXMLElement* c0 = parent->AddChild(u"c0");
  TXMLElement* c1 = parent->AddChild(u"c1");
  ASSERT_EQ(parent->GetChildCount(), 2);
  // Inserting at 5 into two children makes six slots: c0 and c1 keep 0 and 1, slots 2 to 4 are
  // null and c5 takes the last. GetChildCount counts slots, not nodes.
  TXMLElement* c5 = parent->InsertChild(5, u"c5");
  ASSERT_NE(c5, nullptr);
  EXPECT_EQ(parent->GetChildCount(), 6);
  EXPECT_EQ(parent->GetChild(3), nullptr);
  EXPECT_EQ(parent->GetChild(5), c5);
  // Sibling links join real nodes and skip the empty slots, so c5 follows c1 directly although
  // three slots lie between them.
  EXPECT_EQ(c5->GetPrev(), c1);
  EXPECT_EQ(c1->GetNext(), c5);
  EXPECT_EQ(c5->GetNext(), nullptr);
  EXPECT_EQ(c5->Parent(), parent.Get());
  EXPECT_EQ(Dump(parent.Get()), "p(c0() c1() - - - c5())");

  // Inserting inside the children shifts the later ones up.
  TXMLElement* mid = parent->InsertChild(1, u"mid");
  EXPECT_EQ(Dump(parent.Get()), "p(c0() mid() c1() - - - c5())");
  EXPECT_EQ(c0->GetNext(), mid);
  EXPECT_EQ(mid->GetNext(), c1);
  EXPECT_EQ(c1->GetPrev(), mid);

  // Removing moves the later ones down and joins the siblings.
  ASSERT_TRUE(parent->RemoveChildInt(mid));
  // The node can still be read here because RemoveChildInt does not release it: the parent's
  // reference passes to the caller, who has to give it up, as Free does below.
  EXPECT_EQ(mid->Parent(), nullptr);
  EXPECT_EQ(mid->GetNext(), nullptr);
  EXPECT_EQ(mid->GetPrev(), nullptr);
  EXPECT_EQ(c0->GetNext(), c1);
  EXPECT_EQ(c1->GetPrev(), c0);
  EXPECT_EQ(parent->GetChildCount(), 6);
  EXPECT_FALSE(parent->RemoveChildInt(mid));
  EXPECT_FALSE(parent->RemoveChildInt(nullptr));
  Free(mid);  // the reference the parent held

  // Walks pass over the empty slots.
  EXPECT_EQ(parent->FindFirst(u"c5"), c5);
  EXPECT_EQ(parent->GetChild(-1), nullptr);
  EXPECT_EQ(parent->GetChild(6), nullptr);
}

TEST(XMLTree, NegativeInsertIndexIsAnAssertion) {
  TRef<TXMLElement> parent = AllocNamedXMLElement(u"p");
  TRef<TXMLElement> child = AllocNamedXMLElement(u"c");
  // The assertion reports on standard output and the call then returns, so the capture has to be
  // in place before the refused insert.
  test::TStdOutCapture capture;
  EXPECT_FALSE(parent->InsertChildInt(-1, child));
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // Calling rfind with position 0 and comparing with 0 tests for a prefix, which leaves the source
  // line number at the end of the message free to change.
  EXPECT_EQ(lines[0].rfind("Assertion: Child Insert Index is out of Range at qxDOM.cpp line:", 0), 0u)
      << lines[0];
  EXPECT_EQ(parent->GetChildCount(), 0);
  EXPECT_EQ(child->Parent(), nullptr);
  EXPECT_EQ(child->RefCount(), 1);  // the reference passed to the refused call was given up
  capture.Clear();
  EXPECT_EQ(parent->InsertChild(-3, u"x"), nullptr);
  EXPECT_EQ(capture.Lines().size(), 1u);
}

TEST(XMLTree, ANodeHasOnePlace) {
  TRef<TXMLElement> a = AllocNamedXMLElement(u"a");
  TRef<TXMLElement> b = AllocNamedXMLElement(u"b");
  TXMLElement* inner = a->AddChild(u"inner");
  TXMLElement* deeper = inner->AddChild(u"deeper");
  // Already a child elsewhere, the node itself, an ancestor: refused, nothing changes.
  EXPECT_FALSE(b->InsertChildInt(0, TRef<TXMLElement>(inner)));
  // Passing a makes a temporary second reference to it. If the node were accepted as its own
  // child, or as a child of its descendant below, the tree would contain a cycle that reference
  // counts could not free.
  EXPECT_FALSE(a->InsertChildInt(0, a));
  EXPECT_FALSE(deeper->InsertChildInt(0, a));
  EXPECT_FALSE(a->InsertChildInt(0, nullptr));
  EXPECT_EQ(Dump(a.Get()), "a(inner(deeper()))");
  EXPECT_EQ(Dump(b.Get()), "b()");
  // The references passed to the refused calls were given up, none twice.
  EXPECT_EQ(a->RefCount(), 1);
  EXPECT_EQ(inner->RefCount(), 1);

  TRef<TXMLElement> loose = AllocNamedXMLElement(u"loose");
  EXPECT_FALSE(InsertXMLElement(0, nullptr, loose));
  EXPECT_FALSE(InsertXMLElement(0, b.Get(), nullptr));
  EXPECT_FALSE(InsertXMLElement(0, a.Get(), TRef<TXMLElement>(inner)));  // already among the children
  EXPECT_EQ(loose->RefCount(), 1);
  // Moving hands over the one reference the test held, so from here b alone keeps the node alive.
  ASSERT_TRUE(InsertXMLElement(0, b.Get(), std::move(loose)));  // b holds it now
  EXPECT_EQ(Dump(b.Get()), "b(loose())");
}

TEST(XMLTree, ReleasingDetaches) {
  TRef<TXMLElement> parent = AllocNamedXMLElement(u"p");
  TXMLElement* a = parent->AddChild(u"a");
  TXMLElement* b = parent->AddChild(u"b");
  TXMLElement* c = parent->AddChild(u"c");
  b->AddChild(u"b1");
  // Building a TRef from a raw pointer adds a reference of its own, which keeps b usable after the
  // parent lets it go. Adopt, used further down, takes over an existing reference instead.
  TRef<TXMLElement> heldB(b);

  ASSERT_TRUE(parent->DeleteChild(u"b", true));
  EXPECT_EQ(b->Parent(), nullptr);  // alive through heldB, out of the tree
  EXPECT_EQ(a->GetNext(), c);
  EXPECT_EQ(c->GetPrev(), a);
  EXPECT_EQ(Dump(b), "b(b1())");
  EXPECT_FALSE(parent->DeleteChild(u"b", true));

  // Releasing a child through its own last reference takes it out of its parent.
  TXMLElement* d = parent->AddChild(u"d");
  parent->RemoveChildInt(d);  // the parent's reference passes to the caller
  // Adopt wraps the reference that RemoveChildInt passed out. A plain TRef would add a second one,
  // and the first would have no owner left to release it.
  ASSERT_TRUE(parent->InsertChildInt(0, TRef<TXMLElement>::Adopt(d)));
  EXPECT_EQ(Dump(parent.Get()), "p(d() a() c())");

  // A child someone holds outlives its parent, without a link to it.
  TRef<TXMLElement> heldC(c);
  // The parent goes while heldC still refers to one of its children, so the parent and sibling
  // links of c have to be cleared, or they would point to released nodes.
  parent.Reset();
  EXPECT_EQ(c->Parent(), nullptr);
  EXPECT_EQ(c->GetPrev(), nullptr);
  EXPECT_EQ(c->GetNext(), nullptr);
}

TEST(XMLTree, ParseEmptyFlag) {
  TRef<TNamedXMLElement> e = New<TNamedXMLElement>(u"e");
  EXPECT_TRUE(e->SetParseEmptyFlag(true));
  EXPECT_TRUE(e->ParseEmptyFlag());
  e->AddChild(u"c");
  EXPECT_FALSE(e->ParseEmptyFlag());  // inserting a child resets it
  // With a child present the flag cannot be set, while clearing it is still accepted.
  EXPECT_FALSE(e->SetParseEmptyFlag(true));
  EXPECT_TRUE(e->SetParseEmptyFlag(false));
}

TEST(XMLTree, TextLeaves) {
  TRef<TXMLText> text = New<TXMLText>();
  text->SetValue(u"1 &lt; 2");
  EXPECT_EQ(text->RawText(), u"1 &lt; 2");
  EXPECT_EQ(text->GetValue(), u"1 < 2");
  // Text leaves refuse structure: no attribute can be allocated, and neither a ready-made node nor
  // a new name can be added as a child. Each refusal is told by the return value, -1, false or
  // null.
  EXPECT_EQ(text->AllocAttribute(), -1);
  EXPECT_EQ(text->GetAttributeCount(), 0);
  EXPECT_FALSE(text->SetParseEmptyFlag(false));
  TRef<TXMLText> other = New<TXMLText>();
  EXPECT_FALSE(text->InsertChildInt(0, other));
  EXPECT_EQ(text->AddChild(u"x"), nullptr);
  EXPECT_EQ(text->GetChildCount(), 0);

  struct TCase {
    TRef<TXMLElement> Node;
    std::u16string Name;
  };
  const TCase names[] = {{New<TXMLText>(), u"#text"},
                         {New<TXMLCDATA>(), u"#CDATA"},
                         {New<TXMLComments>(), u"#comment"},
                         {New<TBaseXMLElement>(), u""},
                         {AllocNamedXMLElement(u"n"), u"n"}};
  for (const auto& c : names) {
    SCOPED_TRACE(Utf8(c.Name));
    EXPECT_EQ(c.Node->GetName(), c.Name);
    TRef<TXMLElement> dup = c.Node->DuplicateXML();
    // Dereferencing makes typeid report the class at run time, so this shows that a duplicate made
    // through the base pointer keeps its real class.
    EXPECT_EQ(typeid(*dup.Get()), typeid(*c.Node.Get()));
  }
}

TEST(XMLTree, ValuesOfChildren) {
  TRef<TNamedXMLElement> p = New<TNamedXMLElement>(u"p");
  // On a named element SetValue appends a text leaf and does not replace what is there. The calls
  // below therefore give three children: "Hello ", the element b and " &amp; world".
  p->SetValue(u"Hello ");
  p->AddChild(u"b")->SetValue(u"big");
  p->SetValue(u"");  // nothing appended
  p->SetValue(u" &amp; world");
  EXPECT_EQ(p->GetChildCount(), 3);
  // The value joins the values of the children in order with their references resolved, so the
  // text inside b lands between the two text leaves.
  EXPECT_EQ(p->GetValue(), u"Hello big & world");
  EXPECT_EQ(p->FindFirst(u"#text"), p->GetChild(0));
  // The search begins after the given child, so passing each match back in walks through all
  // children of that name.
  EXPECT_EQ(p->FindNext(u"#text", p->GetChild(0)), p->GetChild(2));
  EXPECT_EQ(p->FindNext(u"#text", p->GetChild(2)), nullptr);
  EXPECT_EQ(p->FindFirst(u"B"), nullptr);  // names compare with regard to case
  EXPECT_EQ(p->FindFirst(u"b")->GetValue(), u"big");
}

TEST(XMLTree, Attributes) {
  TRef<TNamedXMLElement> e = New<TNamedXMLElement>(u"e");
  e->WriteAttribute(u"a", u"1");
  e->WriteAttribute(u"b", u"x &amp; y");
  e->WriteAttribute(u"c", u"3");
  // Writing a name that exists replaces its value in place: a keeps index 0 and the count stays at
  // 3.
  e->WriteAttribute(u"a", u"one");
  EXPECT_EQ(e->GetAttributeCount(), 3);
  EXPECT_EQ(e->FindAttribute(u"a"), 0);
  EXPECT_EQ(e->FindAttribute(u"A"), -1);
  EXPECT_EQ(e->ReadAttribute(u"a"), u"one");
  EXPECT_EQ(e->ReadAttribute(u"b"), u"x & y");
  EXPECT_EQ(e->GetAttributeByIndex(1).Value, u"x &amp; y");  // held raw
  EXPECT_EQ(e->ReadAttribute(u"missing"), u"");
  EXPECT_FALSE(e->RemoveAttribute(u"missing"));
  EXPECT_TRUE(e->RemoveAttribute(u"b"));
  // Removing b closes the gap, so c moves from index 2 to 1. Index 2 is then out of range and
  // reads as an empty record, not as the old c.
  EXPECT_EQ(Dump(e.Get()), "e[a=one c=3]()");
  EXPECT_EQ(e->GetAttributeByIndex(2).Name, u"");
  EXPECT_EQ(e->GetAttributeByIndex(-1).Name, u"");
  e->SetAttrCount(3);  // a record given up comes back empty
  EXPECT_EQ(e->GetAttributeByIndex(2).Name, u"");
  for (int i = 0; i < 20; ++i) e->WriteAttribute(u"n" + IntToStr(i), IntToStr(i));
  // The count is the two remaining attributes, the empty record SetAttrCount added and the twenty
  // new ones, 2 + 1 + 20 = 23.
  EXPECT_EQ(e->GetAttributeCount(), 23);
  EXPECT_EQ(e->ReadAttribute(u"n19"), u"19");

  ClearXMLElement(e.Get());
  EXPECT_EQ(e->GetAttributeCount(), 0);
  ClearXMLElement(nullptr);
}

TEST(XMLTree, Traverse) {
  TRef<TNamedXMLElement> root = New<TNamedXMLElement>(u"root");
  TXMLElement* x = root->AddChild(u"x");
  x->AddChild(u"x1");
  x->AddChild(u"x2")->AddChild(u"x21");
  root->AddChild(u"y")->AddChild(u"y1");
  root->AddChild(u"z");

  struct TWalker {
    std::u16string Stop, Prune;
    std::string Visited;
    // The two answers work apart: clearing descend skips the children of this node, while
    // returning false skips its later siblings. The descend flag must arrive true on each call,
    // whatever an earlier call left in it.
    bool Visit(TXMLElement* e, bool& descend) {
      EXPECT_TRUE(descend);
      Visited += Utf8(e->GetName()) + " ";
      if (e->GetName() == Prune) descend = false;
      return e->GetName() != Stop;
    }
  };
  struct TCase {
    std::u16string Stop, Prune;
    std::string Expected;
  };
  // The root itself is not visited, so each walk starts at x. Stopping at y still visits its child
  // y1 but not the sibling z; stopping and pruning at x leaves x as the one visit.
  const TCase cases[] = {
      {u"", u"", "x x1 x2 x21 y y1 z "}, {u"", u"x", "x y y1 z "},
      {u"x1", u"", "x x1 y y1 z "},  // the rest of x1's siblings is skipped
      {u"y", u"", "x x1 x2 x21 y y1 "},  {u"x", u"x", "x "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.Stop) + "/" + Utf8(c.Prune));
    TWalker walker{c.Stop, c.Prune, ""};
    // Traverse returns true even when a visit stopped the walk, so the result does not tell
    // whether something was found.
    EXPECT_TRUE(root->Traverse(TOnFindElement::Of<&TWalker::Visit>(&walker)));
    EXPECT_EQ(walker.Visited, c.Expected);
  }
  EXPECT_FALSE(root->Traverse(nullptr));
}

TEST(XMLTree, AssignCopiesDeeply) {
  bool ok = false;
  TRef<TNamedXMLElement> source =
      ParseText(u"<a k=\"v\"><b x='1'>t &amp; u</b><c/><!--n--><![CDATA[d]]></a>", &ok);
  ASSERT_TRUE(ok);
  // The target starts with a name, a child and an attribute of its own, so the comparison below
  // also proves that Assign drops the old content and takes over the name.
  TRef<TNamedXMLElement> copy = New<TNamedXMLElement>(u"old");
  copy->AddChild(u"gone");
  copy->WriteAttribute(u"gone", u"1");
  copy->Assign(source.Get());
  const std::string expected = "#document(a[k=v](b[x=1](#text't &amp; u') c() #comment'n' #CDATA'd'))";
  EXPECT_EQ(Dump(copy.Get()), expected);

  // The copy stands alone.
  copy->FindFirst(u"a")->WriteAttribute(u"k", u"changed");
  copy->FindFirst(u"a")->AddChild(u"new");
  EXPECT_EQ(Dump(source.Get()), expected);

  // Only what the classes share is copied between classes.
  TRef<TXMLText> text = New<TXMLText>();
  text->SetValue(u"raw");
  text->WriteAttribute(u"q", u"1");
  TRef<TNamedXMLElement> fromText = New<TNamedXMLElement>(u"keep");
  fromText->Assign(text.Get());
  // From a text leaf a named element takes the attribute but neither the name nor the text. In the
  // other direction, further down, the leaf keeps its raw text.
  EXPECT_EQ(Dump(fromText.Get()), "keep[q=1]()");
  TRef<TXMLText> textCopy = New<TXMLText>();
  textCopy->Assign(text.Get());
  EXPECT_EQ(textCopy->RawText(), u"raw");
  textCopy->Assign(copy.Get());
  EXPECT_EQ(textCopy->RawText(), u"raw");

  // The parse-empty flag comes along.
  TRef<TNamedXMLElement> empty = New<TNamedXMLElement>(u"e");
  empty->SetParseEmptyFlag(true);
  TRef<TNamedXMLElement> flagged = New<TNamedXMLElement>();
  flagged->Assign(empty.Get());
  EXPECT_TRUE(flagged->ParseEmptyFlag());

  copy->Assign(copy.Get());  // from itself: nothing changes
  // The copy was changed above, so just the first 13 characters are compared, which is as far as
  // the "k" in "#document(a[k".
  EXPECT_EQ(Dump(copy.Get()).substr(0, 13), "#document(a[k");
}

TEST(XMLTree, AssignWithinOneTree) {
  // From a descendant: the element becomes a copy of it.
  TRef<TNamedXMLElement> root = New<TNamedXMLElement>(u"root");
  TXMLElement* a = root->AddChild(u"a");
  a->AddChild(u"b")->AddChild(u"c");
  // The source lies inside the children that Assign replaces, so it must survive until it has been
  // copied. The element a takes over the name b and the child c, and the old level disappears.
  a->Assign(a->FindFirst(u"b"));
  EXPECT_EQ(Dump(root.Get()), "root(b(c()))");

  // From an ancestor: a copy of the tree as it was before.
  TRef<TNamedXMLElement> top = New<TNamedXMLElement>(u"top");
  TXMLElement* b = top->AddChild(u"a")->AddChild(u"b");
  // The target lies inside the source, so copying from the live tree would keep meeting the nodes
  // just added. The old picture top(a(b())) takes the place of b, which gives top(a(top(a(b())))).
  b->Assign(top.Get());
  EXPECT_EQ(Dump(top.Get()), "top(a(top(a(b()))))");
}

// ---------------------------------------------------------------------------------------------
// Parsing through a tokenizer

struct TStep {
  // Name and Value are read just by the token kinds that need them: elements use the name, text
  // kinds the value and attributes both.
  TTokenType Type;
  std::u16string Name, Value;
};

// Reports a fixed list of tokens; token i sits at position 10 * i.
class TScriptAnalyzer : public TAnalyzer {
 public:
  explicit TScriptAnalyzer(std::vector<TStep> steps) : FSteps(std::move(steps)) {}

  int64_t GetTokenPos() override { return 10 * FIndex; }
  int64_t GetTokenSize() override { return 1; }
  TTokenType GetNextToken() override {
    ++FIndex;
    // Past the end of the list each further call reports ttEmpty, which the driver also takes as
    // the end of the current element, so a script may leave out its last closing tokens.
    return Current() ? Current()->Type : ttEmpty;
  }
  bool OpenElement(std::u16string& name) override {
    if (!Current()) return false;
    name = Current()->Name;
    return true;
  }
  bool CloseElement(const std::u16string& name) override {
    // The name is recorded before the answer is given, so Closed also lists a closing that
    // FailClose then refuses.
    Closed += Utf8(name) + " ";
    return name != FailClose;
  }
  bool GetAttribute(std::u16string& name, std::u16string& value) override {
    if (!Current()) return false;
    name = Current()->Name;
    value = Current()->Value;
    return true;
  }
  // This and the next two methods use the current step without a null check, so they may be called
  // just while a token of the list is current.
  void GetContent(TXMLText* text) override { text->SetValue(Current()->Value); }
  void GetComment(TXMLText* text) override { text->SetValue(Current()->Value); }
  void GetCData(TXMLText* text) override { text->SetValue(Current()->Value); }

  std::string Closed;
  std::u16string FailClose;

 private:
  // Gives null before the first GetNextToken, when the index is -1, and after the last step. The
  // pointer leads into FSteps, so the list must not change while it is in use.
  const TStep* Current() const {
    return FIndex >= 0 && FIndex < static_cast<int32_t>(FSteps.size()) ? &FSteps[FIndex] : nullptr;
  }
  std::vector<TStep> FSteps;
  int32_t FIndex = -1;
};

// Records what the parse tells an element, refuses the attribute "secret" and the element
// "forbidden", and reports itself finished after a child named "last".
class TRecordingElement : public TNamedXMLElement {
 public:
  // The log belongs to the test and is shared by the whole tree, so it has to be declared before
  // the root in order to outlive it.
  TRecordingElement(std::u16string name, std::string* log) : TNamedXMLElement(std::move(name)), FLog(log) {}

  // Children are made as the same class with the same log, so nested elements are recorded and
  // checked by the same rules. Returning null refuses the element and makes the parse fail.
  TRef<TXMLElement> AllocateElement(const std::u16string& name) override {
    if (!CheckedElement(name)) return nullptr;
    return New<TRecordingElement>(name, FLog);
  }
  bool CheckedElement(const std::u16string& name) override { return name != u"forbidden"; }
  bool CheckAttribute(const std::u16string& name, const std::u16string&) override {
    return name != u"secret";
  }
  void SetStartElement(int64_t position) override {
    *FLog += "start " + Utf8(FName) + "@" + std::to_string(position) + " ";
  }
  void BuildElement(TXMLElement* child) override {
    *FLog += "built " + Utf8(child->GetName()) + " ";
    if (child->GetName() == u"last") FFinished = true;
  }
  bool GetFinished() override { return FFinished; }
  // Supplies the value when an attribute is absent, so reading the refused "secret" gives "no
  // secret".
  std::u16string FindDefAttribute(const std::u16string& name) override { return u"no " + name; }

 private:
  std::string* FLog;
  bool FFinished = false;
};

TEST(XMLParse, DriverBuildsTheTreeFromTokens) {
  std::string log;
  TRef<TRecordingElement> root = New<TRecordingElement>(u"root", &log);
  TRef<TScriptAnalyzer> analyzer = New<TScriptAnalyzer>(std::vector<TStep>{
      {ttDeclaration, u"", u""},
      {ttElement, u"a", u""},
      {ttAttribute, u"id", u"1"},
      {ttAttribute, u"secret", u"x"},
      {ttText, u"", u"t&amp;"},
      {ttEmptyElement, u"b", u""},
      {ttComment, u"", u"c"},
      {ttCDATA, u"", u"d"},
      {ttEmpty, u"", u""},
      {ttDTD, u"", u""},
      {ttEmpty, u"", u""},
  });
  ASSERT_TRUE(analyzer->Analize(root.Get()));
  // The declaration and the DTD leave no node. The first ttEmpty closes a and the second ends the
  // root; the refused attribute is skipped without failing the parse.
  EXPECT_EQ(Dump(root.Get()), "root(a[id=1](#text't&amp;' b() #comment'c' #CDATA'd'))");
  // Token a is at index 1 and b at index 5, hence positions 10 and 50. An element is reported as
  // started when it opens and as built to its parent when it closes, so b is built before a.
  EXPECT_EQ(log, "start a@10 start b@50 built b built a ");
  EXPECT_EQ(analyzer->Closed, "b a ");
  EXPECT_EQ(root->FindFirst(u"a")->ReadAttribute(u"secret"), u"no secret");
  EXPECT_EQ(analyzer->NestingDepth(), 0);
  EXPECT_FALSE(analyzer->Analize(nullptr));
}

TEST(XMLParse, DriverFailures) {
  struct TCase {
    const char* What;
    std::vector<TStep> Steps;
    std::u16string FailClose;
  };
  const TCase cases[] = {
      {"closing not confirmed", {{ttElement, u"a", u""}, {ttEmpty, u"", u""}}, u"a"},
      {"empty element not confirmed", {{ttEmptyElement, u"a", u""}}, u"a"},
      {"element refused", {{ttElement, u"forbidden", u""}, {ttEmpty, u"", u""}}, u""},
      {"unknown token", {{static_cast<TTokenType>(42), u"", u""}}, u""},
      {"failure deep inside", {{ttElement, u"a", u""}, {ttElement, u"b", u""}, {ttEmpty, u"", u""}}, u"b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::string log;
    TRef<TRecordingElement> root = New<TRecordingElement>(u"root", &log);
    TRef<TScriptAnalyzer> analyzer = New<TScriptAnalyzer>(c.Steps);
    analyzer->FailClose = c.FailClose;
    EXPECT_FALSE(analyzer->Analize(root.Get()));
    // The depth has to return to 0 after a failure too, as in the last case, where b fails while a
    // is still open.
    EXPECT_EQ(analyzer->NestingDepth(), 0);
  }
}

TEST(XMLParse, FinishedElementStopsReading) {
  std::string log;
  TRef<TRecordingElement> root = New<TRecordingElement>(u"root", &log);
  TRef<TScriptAnalyzer> analyzer = New<TScriptAnalyzer>(std::vector<TStep>{
      {ttEmptyElement, u"first", u""}, {ttEmptyElement, u"last", u""}, {ttEmptyElement, u"never", u""}});
  EXPECT_TRUE(analyzer->Analize(root.Get()));
  // The element reports itself finished once "last" is built, so the third token never becomes a
  // node, and stopping early still counts as success.
  EXPECT_EQ(Dump(root.Get()), "root(first() last())");
}

TEST(XMLParse, AttributesInsideTextAreRefused) {
  TRef<TXMLText> text = New<TXMLText>();
  TRef<TScriptAnalyzer> analyzer = New<TScriptAnalyzer>(std::vector<TStep>{{ttAttribute, u"a", u"1"}});
  // The leaf stands in as the root of the parse. It cannot hold the attribute, so the whole parse
  // fails, unlike an attribute refused by CheckAttribute.
  EXPECT_FALSE(analyzer->Analize(text.Get()));
  EXPECT_EQ(text->AllocAttribute(), -1);
  EXPECT_EQ(text->FindAttribute(u"a"), -1);
}

// ---------------------------------------------------------------------------------------------
// XML text

const std::u16string SampleDocument =
    u"<?xml version=\"1.0\"?>\n"
    u"<!DOCTYPE show [<!ENTITY x \"]>\">]>\n"
    u"<show id=\"7\" title='A &amp; B'>"
    u"<slide n=\"1\" />"
    u"<slide/>"
    u"<note>Hi &lt;there&gt;<![CDATA[<raw>]]></note>"
    u"<!-- c -->"
    u"</show>\n";

TEST(XMLText, ParsesADocument) {
  bool ok = false;
  TRef<TNamedXMLElement> doc = ParseText(SampleDocument, &ok);
  ASSERT_TRUE(ok);
  // Line breaks outside the show element become text leaves of their own, while the declaration
  // and DOCTYPE between them leave nothing. The "]>" inside the quoted entity value does not end
  // the DOCTYPE.
  EXPECT_EQ(Dump(doc.Get()),
            "#document(#text'\n' #text'\n' show[id=7 title=A &amp; B](slide[n=1]() slide() "
            "note(#text'Hi &lt;there&gt;' #CDATA'<raw>') #comment' c ') #text'\n')");
  TXMLElement* show = doc->FindFirst(u"show");
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->ReadAttribute(u"title"), u"A & B");
  TXMLElement* first = show->FindFirst(u"slide");
  TXMLElement* second = show->FindNext(u"slide", first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->ReadAttribute(u"n"), u"1");
  EXPECT_EQ(second->GetAttributeCount(), 0);
  // The value joins the resolved text "Hi <there>" with the CDATA content "<raw>".
  EXPECT_EQ(show->FindFirst(u"note")->GetValue(), u"Hi <there><raw>");
}

TEST(XMLText, TokenPositions) {
  TRef<TXMLTextAnalyzer> analyzer = New<TXMLTextAnalyzer>(u"ab<c d='1'>x</c>");
  EXPECT_EQ(analyzer->GetNextToken(), ttText);
  EXPECT_EQ(analyzer->GetTokenPos(), 0);
  EXPECT_EQ(analyzer->GetTokenSize(), 2);
  EXPECT_EQ(analyzer->GetNextToken(), ttElement);
  EXPECT_EQ(analyzer->GetTokenPos(), 2);
  std::u16string name, value;
  ASSERT_TRUE(analyzer->OpenElement(name));
  EXPECT_EQ(name, u"c");
  EXPECT_EQ(analyzer->GetNextToken(), ttAttribute);
  ASSERT_TRUE(analyzer->GetAttribute(name, value));
  EXPECT_EQ(name + u"=" + value, u"d=1");
  EXPECT_EQ(analyzer->GetNextToken(), ttText);
  // Positions count from 0: "ab" fills 0 and 1, the tag runs from 2 to 10, and so x is at 11.
  EXPECT_EQ(analyzer->GetTokenPos(), 11);
  EXPECT_EQ(analyzer->GetNextToken(), ttEmpty);
  // Asking with the wrong name is refused without using up the closing tag, so the right name
  // still succeeds afterwards.
  EXPECT_FALSE(analyzer->CloseElement(u"d"));
  EXPECT_TRUE(analyzer->CloseElement(u"c"));
  EXPECT_EQ(analyzer->GetNextToken(), ttEmpty);
  // ttEmpty stands both for a closing tag and for the end of the text, so Failed is what tells a
  // regular end from an error.
  EXPECT_FALSE(analyzer->Failed());
}

TEST(XMLText, MalformedTextFailsCleanly) {
  const std::u16string bad[] = {
      u"<a>",
      u"<a></b>",
      u"</a>",
      u"<a></a></a>",
      u"<a><b></a></b>",
      u"<a x=1/>",
      u"<a x='1>",
      u"<a x='<'/>",
      u"<a x='1'y='2'/>",
      u"<a x/>",
      u"<a",
      u"<",
      u"<1a/>",
      u"< a/>",
      u"<!-- open",
      u"<![CDATA[open",
      u"<?xml",
      u"<!DOCTYPE x [",
      u"<!DOCTYPE x ]>",
      u"<a></a",
      u"<a>\u00E9</",
  };
  for (const auto& s : bad) {
    SCOPED_TRACE(Utf8(s));
    // The flag starts as the opposite of the expected result, so a parse that left it unset would
    // be noticed.
    bool ok = true;
    TRef<TNamedXMLElement> doc = ParseText(s, &ok);
    EXPECT_FALSE(ok);
  }
  // A document needs no element at all: empty input and bare text both pass. Spaces are allowed
  // around "=" and before the ">" of a closing tag.
  const std::u16string good[] = {
      u"", u"text only", u"<a/>", u"<a ></a >", u"<\u00E9l\u00E9ment x = \"1\"/>", u"<a:b c-d.e=''/>"};
  for (const auto& s : good) {
    SCOPED_TRACE(Utf8(s));
    bool ok = false;
    ParseText(s, &ok);
    EXPECT_TRUE(ok);
  }
}

TEST(XMLText, EveryCutOfADocumentFailsCleanly) {
  const size_t open = SampleDocument.find(u"<show");
  const size_t close = SampleDocument.rfind(u'>');
  for (size_t len = 0; len < SampleDocument.size(); ++len) {
    bool ok = true;
    ParseText(SampleDocument.substr(0, len), &ok);
    // A cut keeps the characters before len. Once len is past the "<" of show and up to the index
    // of the last ">", the element is open or incomplete and must fail. For other cuts the result
    // is left unchecked, and it is enough that the call returns.
    if (len > open && len <= close) {
      EXPECT_FALSE(ok) << len;
    }
  }
}

// For depth 2 this gives "<e><e>x</e></e>".
std::u16string Nested(int32_t depth) {
  std::u16string s;
  for (int32_t i = 0; i < depth; ++i) s += u"<e>";
  s += u"x";
  for (int32_t i = 0; i < depth; ++i) s += u"</e>";
  return s;
}

TEST(XMLText, NestingIsLimited) {
  bool ok = false;
  // The deepest allowed nesting still passes, and one level more fails, so neither the #document
  // root nor the innermost text counts as a level. The far deeper text below must be stopped by
  // the limit before it can exhaust the call stack.
  TRef<TNamedXMLElement> doc = ParseText(Nested(MaxXMLNestingDepth), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(doc->GetValue(), u"x");
  ParseText(Nested(MaxXMLNestingDepth + 1), &ok);
  EXPECT_FALSE(ok);
  ParseText(Nested(200000), &ok);
  EXPECT_FALSE(ok);
}

// A tree far deeper than any call stack could walk recursively.
TEST(XMLTree, DeepTreesNeedNoRecursion) {
  constexpr int32_t depth = 200000;
  TRef<TNamedXMLElement> root = New<TNamedXMLElement>(u"root");
  TXMLElement* node = root.Get();
  // AddChild returns the new child, so each round goes one level down. The limit on nesting
  // applies to parsing, not to trees built this way.
  for (int32_t i = 0; i < depth; ++i) node = node->AddChild(u"e");
  node->SetValue(u"&lt;bottom&gt;");

  EXPECT_EQ(root->GetValue(), u"<bottom>");
  struct TCounter {
    int32_t Count = 0;
    bool Visit(TXMLElement*, bool&) {
      ++Count;
      return true;
    }
  } counter;
  root->Traverse(TOnFindElement::Of<&TCounter::Visit>(&counter));
  // The count is the 200000 elements plus the text leaf at the bottom; the root is not visited.
  EXPECT_EQ(counter.Count, depth + 1);

  TRef<TNamedXMLElement> copy = New<TNamedXMLElement>();
  copy->Assign(root.Get());
  EXPECT_EQ(copy->GetValue(), u"<bottom>");
  TXMLElement* inner = copy.Get();
  // Stepping down by hand ends at the last element, whose child is the text leaf, which proves
  // that the copy reaches the full depth.
  for (int32_t i = 0; i < depth; ++i) inner = inner->GetChild(0);
  EXPECT_EQ(inner->FindFirst(u"#text")->GetValue(), u"<bottom>");

  // Releasing the copy and clearing the original are checked as well, since freeing each child
  // from inside its parent's release would recurse 200000 levels.
  copy.Reset();
  ClearXMLElement(root.Get());
  EXPECT_EQ(root->GetChildCount(), 0);
  for (int32_t i = 0; i < depth; ++i) root->AddChild(u"e");  // and a wide one goes the same way
  root.Reset();
}

}  // namespace
}  // namespace orv
