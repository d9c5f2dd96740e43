/*
 * Builds, searches, copies and tears down a tree of XML nodes, and resolves the entity references
 * in their text. Parse pulls tokens from the analyzer; for a child element it makes the node
 * through AllocateElement, links it with InsertChildInt and lets the child parse its own content.
 * The parent's slot array holds the reference to a child, while parent and sibling pointers are
 * plain links that insertion and removal must keep in step. Text and attribute values are stored
 * as written and expanded on reading, through FindEntity and the shared StandardEntity table,
 * which StartDOM must have filled first.
 */
#include "storage/qxDOM.h"

#include <algorithm>

#include "foundation/qxLists.h"
#include "foundation/qxUnits.h"

namespace orv {

// Null until StartDOM has run. While it is null no standard reference resolves, and the text keeps
// it as written.
TEntityStorage* StandardEntity = nullptr;

namespace {

// Set while a deep copy assigns single nodes: a node then copies only itself, and the copy loop
// takes care of its children.
thread_local bool ShallowAssign = false;

// Puts back the value it found instead of clearing the flag, so a scope inside another leaves the
// outer one in force, also when the block is left early.
class TShallowAssignScope {
 public:
  TShallowAssignScope() : FSaved(ShallowAssign) { ShallowAssign = true; }
  ~TShallowAssignScope() { ShallowAssign = FSaved; }
  TShallowAssignScope(const TShallowAssignScope&) = delete;
  TShallowAssignScope& operator=(const TShallowAssignScope&) = delete;

 private:
  bool FSaved;
};

// Counts one open element of a parse for as long as it is read.
class TNestingScope {
 public:
  explicit TNestingScope(int32_t& depth) : FDepth(depth) { ++FDepth; }
  ~TNestingScope() { --FDepth; }
  TNestingScope(const TNestingScope&) = delete;
  TNestingScope& operator=(const TNestingScope&) = delete;

 private:
  int32_t& FDepth;
};

// The first non-empty child slot of element, or nil.
TXMLElement* FirstChild(TXMLElement* element) {
  const int32_t count = element->GetChildCount();
  // A slot can be empty, because InsertChildInt accepts an index beyond the end, so slot 0 says
  // nothing about the later ones.
  for (int32_t i = 0; i < count; ++i)
    if (TXMLElement* child = element->GetChild(i)) return child;
  return nullptr;
}

// Depth first over the descendants of root, without recursion so that no depth exhausts the stack.
// visit(node, descend) may clear descend to pass over node's children, and returns false to pass
// over node's later siblings. The next sibling is taken before the visit, which may take node out.
template <class F>
void WalkDescendants(TXMLElement* root, F&& visit) {
  // For a root holding a and c, with b inside a, the visit of a pushes c, b is visited, and then c
  // is taken back from here. A level with nothing left pushes null, which the loop pops and passes
  // over.
  std::vector<TXMLElement*> resume;  // where each open level goes on
  TXMLElement* node = FirstChild(root);
  while (node || !resume.empty()) {
    if (!node) {
      node = resume.back();
      resume.pop_back();
      continue;
    }
    TXMLElement* next = node->GetNext();
    bool descend = true;
    // Returning false drops the later siblings but not the children of node, which are still
    // walked while descend is set.
    TXMLElement* after = visit(node, descend) ? next : nullptr;
    if (descend) {
      // The children are read after the visit, so a visitor that releases node has to clear
      // descend.
      if (TXMLElement* first = FirstChild(node)) {
        resume.push_back(after);
        node = first;
        continue;
      }
    }
    node = after;
  }
}

// The test is strict: a node is not its own ancestor, and a null node has none.
bool IsAncestorOf(const TXMLElement* ancestor, const TXMLElement* node) {
  for (const TXMLElement* p = node ? node->Parent() : nullptr; p; p = p->Parent())
    if (p == ancestor) return true;
  return false;
}

// The standard resolution of a reference (see TXMLElement::FindEntity).
TXMLEntity* FindStandardEntity(std::u16string_view text, int32_t index, int32_t count) {
  // The index counts from 1. Only the start has to lie within the text, since substr cuts a count
  // that runs past the end.
  if (!StandardEntity || index < 1 || count < 1 || static_cast<size_t>(index - 1) >= text.size())
    return nullptr;
  const std::u16string_view ref = text.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
  // A numeric reference is computed here: "&#65;" and "&#x41;" both give code 65. The size test
  // guarantees that ref[2] can be read.
  if (ref.size() > 2 && ref[1] == u'#') {
    size_t i = 2;
    uint32_t base = 10;
    if (ref[i] == u'x' || ref[i] == u'X') {
      base = 16;
      ++i;
    }
    uint32_t code = 0;
    bool anyDigit = false;
    for (; i < ref.size(); ++i) {
      const int32_t digit = HexValue(ref[i]);
      // The first character that is no digit of the base ends the number, normally the closing
      // ";".
      if (digit < 0 || uint32_t(digit) >= base) break;
      const uint32_t d = uint32_t(digit);
      code = code * base + d;
      // Beyond Unicode no character answers; stopping here also keeps the value from wrapping.
      if (code > 0x10FFFF) return nullptr;
      anyDigit = true;
    }
    // A form such as "&#x;" has no digits and must not pass for code 0.
    return anyDigit ? StandardEntity->GetCodePointRef(code) : nullptr;
  }
  // The key is the whole reference with "&" and ";", which is how StartDOM enters the names.
  return StandardEntity->GetEntity(std::u16string(ref));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TAnalyzer

bool TAnalyzer::Analize(TXMLElement* element) {
  return element && element->Parse(this);
}

// ---------------------------------------------------------------------------------------------
// TXMLElement

void TXMLElement::Dispose() {
  // The node leaves its parent's slots and sibling chain before it goes, so that none of them
  // still points to it.
  if (FParent) FParent->RemoveChildInt(this);
  DropAttributes();
  TRefObject::Dispose();
}

TXMLElement* TXMLElement::GetChild(int32_t) {
  return nullptr;
}
int32_t TXMLElement::GetChildCount() {
  return 0;
}
int32_t TXMLElement::GetAttributeCount() {
  return FAttrCount;
}
TXMLElement* TXMLElement::GetNext() {
  return FNext;
}
TXMLElement* TXMLElement::GetPrev() {
  return FPrev;
}
// The base class makes no children, so ReadChildElement fails on a child element unless a derived
// class overrides this.
TRef<TXMLElement> TXMLElement::AllocateElement(const std::u16string&) {
  return nullptr;
}
bool TXMLElement::CheckedElement(const std::u16string&) {
  return true;
}

TXMLEntity* TXMLElement::FindEntity(std::u16string_view text, int32_t index, int32_t count) {
  return FindStandardEntity(text, index, count);
}

// Parse takes 0 or more as leave to store an attribute; a negative result refuses it.
int32_t TXMLElement::AllocAttribute() {
  return 0;
}
bool TXMLElement::CheckAttribute(const std::u16string&, const std::u16string&) {
  return true;
}
std::u16string TXMLElement::FindDefAttribute(const std::u16string&) {
  return std::u16string();
}

std::u16string TXMLElement::GetValue() {
  // A node with children contributes its descendants' values, a node without children its own.
  std::u16string result;
  WalkDescendants(this, [&result](TXMLElement* node, bool&) {
    // Asking only nodes without children keeps text from being counted twice, and the walk inside
    // such a node's own GetValue, if it uses this one, ends at once.
    if (!FirstChild(node)) result += node->GetValue();
    return true;
  });
  return result;
}

// Appends a text node and leaves existing content in place: setting "a" and then "b" on an empty
// element reads back as "ab". Empty text adds no node.
void TXMLElement::SetValue(const std::u16string& text) {
  if (text.empty()) return;
  TRef<TXMLText> node = New<TXMLText>();
  node->SetValue(text);
  InsertChildInt(GetChildCount(), std::move(node));
}

void TXMLElement::SetStartElement(int64_t) {}

namespace {

// The part ParseElement and ParseEmptyElement share: open, make, insert, read the content when
// asked, and confirm the end.
bool ReadChildElement(TXMLElement* parent, TAnalyzer* analyzer, int32_t& depth, bool withContent) {
  // Each element read with content adds a level of recursion through Parse, so the depth is tested
  // before anything is consumed. The counter lives in the analyzer and is shared by all elements
  // of one parse.
  if (!analyzer || depth >= MaxXMLNestingDepth) return false;
  std::u16string name;
  if (!analyzer->OpenElement(name)) return false;
  TRef<TXMLElement> made = parent->AllocateElement(name);
  if (!made) return false;
  TXMLElement* child = made.Get();
  if (!parent->InsertChildInt(parent->GetChildCount(), std::move(made)))
    return false;  // the parent holds it now
  // From here on a failure leaves the partly read child in the tree; it is not taken out again.
  child->SetStartElement(analyzer->GetTokenPos());
  if (withContent) {
    TNestingScope scope(depth);
    if (!child->Parse(analyzer)) return false;
  }
  if (!analyzer->CloseElement(name)) return false;
  // The parent hears of the child only after its content and end have been read, so BuildElement
  // sees it complete.
  parent->BuildElement(child);
  return true;
}

}  // namespace

bool TXMLElement::ParseEmptyElement(TAnalyzer* analyzer) {
  return analyzer && ReadChildElement(this, analyzer, analyzer->FNestingDepth, false);
}

bool TXMLElement::ParseElement(TAnalyzer* analyzer) {
  return analyzer && ReadChildElement(this, analyzer, analyzer->FNestingDepth, true);
}

bool TXMLElement::Parse(TAnalyzer* analyzer) {
  if (!analyzer) return false;
  for (;;) {
    // Asked before each token, so an override that reports finished leaves the next token unread.
    if (GetFinished()) return true;
    switch (analyzer->GetNextToken()) {
      case ttEmpty:
        return true;
      case ttElement:
        if (!ParseElement(analyzer)) return false;
        break;
      case ttEmptyElement:
        if (!ParseEmptyElement(analyzer)) return false;
        break;
      case ttAttribute: {
        std::u16string name;
        std::u16string value;
        analyzer->GetAttribute(name, value);
        // A refused attribute is dropped and the parse goes on; it does not count as an error.
        if (CheckAttribute(name, value) && AllocAttribute() >= 0) WriteAttribute(name, value);
        break;
      }
      case ttText:
        SetContent(analyzer);
        break;
      case ttComment:
        SetComment(analyzer);
        break;
      case ttCDATA:
        SetCData(analyzer);
        break;
      case ttDTD:
      case ttDeclaration:
        break;
      default:
        return false;  // a token kind no tokenizer may report
    }
  }
}

namespace {

// Shared by the three text kinds, which differ in the node class and in the analyzer method that
// fills it. The node is filled before it is inserted, and without an analyzer it goes in as
// constructed.
template <class T, class TFill>
void AppendTextNode(TXMLElement* parent, TAnalyzer* analyzer, TFill fill) {
  TRef<T> node = New<T>();
  if (analyzer) (analyzer->*fill)(node.Get());
  parent->InsertChildInt(parent->GetChildCount(), std::move(node));
}

}  // namespace

void TXMLElement::SetContent(TAnalyzer* analyzer) {
  AppendTextNode<TXMLText>(this, analyzer, &TAnalyzer::GetContent);
}
void TXMLElement::SetComment(TAnalyzer* analyzer) {
  AppendTextNode<TXMLComments>(this, analyzer, &TAnalyzer::GetComment);
}
void TXMLElement::SetCData(TAnalyzer* analyzer) {
  AppendTextNode<TXMLCDATA>(this, analyzer, &TAnalyzer::GetCData);
}

bool TXMLElement::GetFinished() {
  return false;
}
void TXMLElement::SetFinished(bool) {}
void TXMLElement::BuildElement(TXMLElement*) {}

TXMLElement* TXMLElement::InsertChild(int32_t index, const std::u16string& name) {
  TRef<TXMLElement> made = AllocateElement(name);
  // The plain pointer is taken before the move empties made; after that the parent's reference
  // keeps the node alive.
  TXMLElement* placed = made.Get();
  if (!made || !InsertChildInt(index, std::move(made))) return nullptr;
  return placed;
}

TXMLElement* TXMLElement::AddChild(const std::u16string& name) {
  return InsertChild(GetChildCount(), name);
}

void TXMLElement::Assign(TXMLElement* source) {
  if (!source || source == this) return;
  // Sizing comes first: it gives copy_n enough records to write to and empties those beyond the
  // source's count.
  SetAttrCount(source->FAttrCount);
  std::copy_n(source->FAttributes.begin(), source->FAttrCount, FAttributes.begin());
}

bool TXMLElement::Traverse(const TOnFindElement& callback) {
  if (!callback) return false;
  WalkDescendants(this, [&callback](TXMLElement* node, bool& descend) { return callback(node, descend); });
  // True means that the walk took place, even if the callback cut it short.
  return true;
}

bool TXMLElement::DeleteChild(const std::u16string& name, bool free) {
  TXMLElement* child = FindFirst(name);
  if (!child) return false;
  // RemoveChildInt unlinks the child but does not release the reference its slot held. Free gives
  // that reference back; with free false it passes to the caller, who needs a pointer obtained
  // beforehand.
  RemoveChildInt(child);
  if (free) Free(child);
  return true;
}

TXMLElement* TXMLElement::FindFirst(const std::u16string& name) {
  return FindNext(name, nullptr);
}

TXMLElement* TXMLElement::FindNext(const std::u16string& name, TXMLElement* after) {
  // Looks at direct children only. Passing the last hit as after continues behind it, and null
  // starts again at the first child.
  for (TXMLElement* node = after ? after->GetNext() : FirstChild(this); node; node = node->GetNext())
    if (node->GetName() == name) return node;
  return nullptr;
}

int32_t TXMLElement::FindAttribute(const std::u16string& name) {
  for (int32_t i = FAttrCount - 1; i >= 0; --i)
    if (FAttributes[i].Name == name) return i;
  return -1;
}

std::u16string TXMLElement::ReadAttribute(const std::u16string& name) {
  const int32_t i = FindAttribute(name);
  // A stored value such as "a&lt;b" is expanded to "a<b" here, while a default from
  // FindDefAttribute is returned as it comes.
  return i < 0 ? FindDefAttribute(name) : ExtractText(this, FAttributes[i].Value);
}

void TXMLElement::WriteAttribute(const std::u16string& name, const std::u16string& value) {
  int32_t i = FindAttribute(name);
  if (i < 0) {
    // The old count is the index of the new record, so it has to be taken before SetAttrCount
    // raises it.
    i = FAttrCount;
    SetAttrCount(FAttrCount + 1);
    FAttributes[i].Name = name;
  }
  FAttributes[i].Value = value;
}

void TXMLElement::SetAttrCount(int32_t count) {
  if (count < 0) count = 0;
  // The vector's size is the capacity and FAttrCount the number of records in use. Capacity starts
  // at 4 and doubles: a fifth attribute makes it 8.
  int32_t capacity = static_cast<int32_t>(FAttributes.size());
  if (count > capacity) {
    capacity = std::max(capacity, 4);
    while (capacity < count) capacity *= 2;
    FAttributes.resize(static_cast<size_t>(capacity));
  }
  // Records given up read empty when the count grows again.
  for (int32_t i = count; i < FAttrCount; ++i) FAttributes[i] = TAttribute{};
  FAttrCount = count;
}

bool TXMLElement::RemoveAttribute(const std::u16string& name) {
  const int32_t i = FindAttribute(name);
  if (i < 0) return false;
  // The later records close the gap while FAttrCount still has its old value; SetAttrCount then
  // empties the last one, which is left over.
  std::move(FAttributes.begin() + i + 1, FAttributes.begin() + FAttrCount, FAttributes.begin() + i);
  SetAttrCount(FAttrCount - 1);
  return true;
}

TAttribute TXMLElement::GetAttributeByIndex(int32_t index) {
  return index >= 0 && index < FAttrCount ? FAttributes[index] : TAttribute{};
}

void TXMLElement::DropAttributes() {
  // Swapping with an empty vector gives the storage back, which clear() need not do.
  std::vector<TAttribute>().swap(FAttributes);
  FAttrCount = 0;
}

// ---------------------------------------------------------------------------------------------
// TBaseXMLElement

void TBaseXMLElement::Dispose() {
  Clear();
  std::vector<TXMLElement*>().swap(FChildren);
  TXMLElement::Dispose();
}

TXMLElement* TBaseXMLElement::GetChild(int32_t index) {
  // Null can also mean an empty slot within the range, so callers have to test for it.
  return index >= 0 && index < FChildCount ? FChildren[index] : nullptr;
}

int32_t TBaseXMLElement::GetChildCount() {
  return FChildCount;
}

std::u16string TBaseXMLElement::GetName() {
  return std::u16string();
}

bool TBaseXMLElement::InsertChildInt(int32_t index, TRef<TXMLElement> given) {
  TXMLElement* child = given.Get();
  // An element that gets a child can no longer be marked as empty. The flag is cleared even if the
  // insertion is refused below.
  const bool result = SetParseEmptyFlag(false);
  if (index < 0) {
    ORV_ASSERT_FAIL("Child Insert Index is out of Range");
    return false;
  }
  // A node has one place in one tree: one that already has a parent, or that would become its own
  // ancestor, is refused rather than linked twice. Without a parent the child can only be the root
  // of this element's tree, which has children; a new leaf needs no walk up the tree.
  if (!child || child->FParent || child == this) return false;
  if (child->GetChildCount() > 0 && IsAncestorOf(child, this)) return false;
  if (index >= MaxListSize - 1) return false;
  // An index past the end leaves a gap: with 2 children and index 5 the count becomes 6 and slots
  // 2 to 4 stay null.
  const int32_t newCount = index < FChildCount ? FChildCount + 1 : index + 1;
  int32_t capacity = static_cast<int32_t>(FChildren.size());
  // One slot beyond the count is kept spare: 4 children in a capacity of 4 already double it to 8.
  if (newCount >= capacity) {
    capacity = std::max(capacity, 4);
    while (capacity <= newCount) capacity *= 2;
    FChildren.resize(static_cast<size_t>(capacity), nullptr);
  }
  if (index < FChildCount)
    std::move_backward(FChildren.begin() + index, FChildren.begin() + FChildCount,
                       FChildren.begin() + FChildCount + 1);
  // Detach hands the caller's reference to the slot. On the refusals above, given still holds it
  // and lets it go on return.
  FChildren[index] = given.Detach();
  FChildCount = newCount;
  child->FParent = this;
  TXMLElement* prev = nullptr;
  // Sibling links skip empty slots, so the nearest real child on either side is searched for.
  for (int32_t i = index - 1; i >= 0 && !prev; --i) prev = FChildren[i];
  TXMLElement* next = nullptr;
  for (int32_t i = index + 1; i < FChildCount && !next; ++i) next = FChildren[i];
  child->FPrev = prev;
  child->FNext = next;
  if (prev) prev->FNext = child;
  if (next) next->FPrev = child;
  return result;
}

bool TBaseXMLElement::RemoveChildInt(TXMLElement* child) {
  if (!child) return false;
  int32_t i = FChildCount - 1;
  while (i >= 0 && FChildren[i] != child) --i;
  if (i < 0) return false;
  // Closing the gap lowers the index of all later children by one, so a loop that removes by index
  // has to allow for it.
  std::move(FChildren.begin() + i + 1, FChildren.begin() + FChildCount, FChildren.begin() + i);
  FChildren[--FChildCount] = nullptr;
  // The neighbours are joined while the child still knows them; its own links are cleared only
  // afterwards.
  if (child->FPrev) child->FPrev->FNext = child->FNext;
  if (child->FNext) child->FNext->FPrev = child->FPrev;
  child->FPrev = nullptr;
  child->FNext = nullptr;
  child->FParent = nullptr;
  return true;
}

bool TBaseXMLElement::SetParseEmptyFlag(bool flag) {
  // Only setting the flag can fail, and empty slots count as children here.
  if (flag && FChildCount > 0) return false;
  FParseEmptyFlag = flag;
  return true;
}

TRef<TXMLElement> TBaseXMLElement::DuplicateXML() {
  // Makes an empty node of the same class; Assign fills it afterwards. Derived classes override
  // this so that a copy keeps its class.
  return New<TBaseXMLElement>();
}

void TBaseXMLElement::Assign(TXMLElement* source) {
  if (!source || source == this) return;
  auto* from = dynamic_cast<TBaseXMLElement*>(source);
  if (from && !ShallowAssign && IsAncestorOf(from, this)) {
    // Copying a tree into a part of itself would copy the copy as it grows: copy a snapshot.
    TRef<TXMLElement> snapshot = from->DuplicateXML();
    snapshot->Assign(from);
    // The qualified call repeats this class's step alone. A derived Assign that is still running
    // goes on to copy its own fields from the original source.
    TBaseXMLElement::Assign(snapshot.Get());
    return;
  }
  TRef<TXMLElement> keep(source);  // the source may live in the subtree that Clear releases
  Clear();
  TXMLElement::Assign(source);
  // A source of another kind passes on its attributes only, and this element is left without
  // children.
  if (!from) return;
  if (!ShallowAssign) {
    // A deep copy without recursion: each copied node copies only itself, and the pairs of source
    // and copy whose children are still to be copied wait in a list.
    TShallowAssignScope shallow;
    std::vector<std::pair<TBaseXMLElement*, TBaseXMLElement*>> pending{{from, this}};
    while (!pending.empty()) {
      const auto [src, dst] = pending.back();
      pending.pop_back();
      for (int32_t i = 0; i < src->FChildCount; ++i) {
        TXMLElement* child = src->FChildren[i];
        // Empty slots are not copied: slots a, null, b become a, b in the copy.
        if (!child) continue;
        TRef<TXMLElement> copy = child->DuplicateXML();
        if (!copy) continue;
        // With the flag set, this copies the node's own data, such as attributes, name or text,
        // and leaves its children to the list.
        copy->Assign(child);
        // Taken before the move below empties copy. It is used only after the insertion has
        // succeeded, since a refused copy is released.
        auto* childTo = dynamic_cast<TBaseXMLElement*>(copy.Get());
        if (!dst->InsertChildInt(dst->FChildCount, std::move(copy))) continue;
        auto* childFrom = dynamic_cast<TBaseXMLElement*>(child);
        if (childFrom && childTo && childFrom->FChildCount > 0) pending.emplace_back(childFrom, childTo);
      }
    }
  }
  // Set last, because each InsertChildInt on this element clears the flag.
  FParseEmptyFlag = from->FParseEmptyFlag;
}

// Moves the slots' references into doomed, so the caller has to free each entry.
void TBaseXMLElement::DetachChildren(std::vector<TXMLElement*>& doomed) {
  for (int32_t i = 0; i < FChildCount; ++i) {
    TXMLElement* child = FChildren[i];
    if (!child) continue;
    // With no parent set, a child that dies later does not call RemoveChildInt on an element that
    // has already given up its slots.
    child->FParent = nullptr;
    child->FPrev = nullptr;
    child->FNext = nullptr;
    doomed.push_back(child);
  }
  std::vector<TXMLElement*>().swap(FChildren);
  FChildCount = 0;
}

void TBaseXMLElement::Clear() {
  // Children go from the last to the first. A child that dies with this release has its own
  // children taken out first and queued here, so a deep tree is torn down without recursion; a
  // child that someone else still holds keeps its subtree.
  std::vector<TXMLElement*> doomed;
  DetachChildren(doomed);
  while (!doomed.empty()) {
    TXMLElement* node = doomed.back();
    doomed.pop_back();
    // A count of 1 means that the queue holds the last reference and Free will end the node. With
    // its children already queued, its own Dispose finds none to descend into.
    if (node->RefCount() == 1)
      if (auto* element = dynamic_cast<TBaseXMLElement*>(node)) element->DetachChildren(doomed);
    Free(node);
  }
  // Clear drops the attributes too, so Assign has to call it before it copies the source's.
  DropAttributes();
}

// ---------------------------------------------------------------------------------------------
// TNamedXMLElement

std::u16string TNamedXMLElement::GetName() {
  return FName;
}

TRef<TXMLElement> TNamedXMLElement::AllocateElement(const std::u16string& name) {
  // A name that CheckedElement refuses yields null, which fails the parse and makes InsertChild
  // return null.
  if (!CheckedElement(name)) return nullptr;
  return New<TNamedXMLElement>(name);
}

TRef<TXMLElement> TNamedXMLElement::DuplicateXML() {
  return New<TNamedXMLElement>();
}

void TNamedXMLElement::Assign(TXMLElement* source) {
  if (!source || source == this) return;
  TRef<TXMLElement> keep(source);  // the inherited step may release the tree the source lived in
  TBaseXMLElement::Assign(source);
  if (auto* from = dynamic_cast<TNamedXMLElement*>(source)) FName = from->FName;
}

// ---------------------------------------------------------------------------------------------
// Text leaves

int32_t TXMLText::GetAttributeCount() {
  return 0;
}
std::u16string TXMLText::GetName() {
  return u"#text";
}
bool TXMLText::InsertChildInt(int32_t, TRef<TXMLElement>) {
  return false;
}
bool TXMLText::RemoveChildInt(TXMLElement*) {
  return false;
}
bool TXMLText::SetParseEmptyFlag(bool) {
  return false;
}
int32_t TXMLText::AllocAttribute() {
  // Negative, so that Parse would not store an attribute on a text node.
  return -1;
}
std::u16string TXMLText::GetValue() {
  // FText keeps the references as written and they are expanded on each read, so a later change to
  // an entity shows in the value.
  return ExtractText(this, FText);
}
void TXMLText::SetValue(const std::u16string& text) {
  FText = text;
}
bool TXMLText::Parse(TAnalyzer*) {
  return false;
}
TRef<TXMLElement> TXMLText::DuplicateXML() {
  return New<TXMLText>();
}

void TXMLText::Assign(TXMLElement* source) {
  if (!source || source == this) return;
  TXMLElement::Assign(source);
  // A source that is no text node leaves FText as it was.
  if (auto* from = dynamic_cast<TXMLText*>(source)) FText = from->FText;
}

std::u16string TXMLCDATA::GetName() {
  return u"#CDATA";
}
TRef<TXMLElement> TXMLCDATA::DuplicateXML() {
  return New<TXMLCDATA>();
}

std::u16string TXMLComments::GetName() {
  return u"#comment";
}
TRef<TXMLElement> TXMLComments::DuplicateXML() {
  return New<TXMLComments>();
}

// ---------------------------------------------------------------------------------------------
// TEntityStorage

TEntityStorage::TEntityStorage(int32_t size) : THashList(size) {
  FLock.Init();
}

void TEntityStorage::Dispose() {
  {
    // The inner block ends the guard before FLock.Done, so the lock is not destroyed while held.
    TSysLockGuard guard(FLock);
    ReleaseCharRefs();
    // The named entities belong to the table too; a table released without Clear keeps none alive.
    Clear(true);
  }
  THashList::Dispose();
  FLock.Done();
}

// The caller holds FLock, as Dispose does.
void TEntityStorage::ReleaseCharRefs() {
  for (TXMLEntity*& entity : FCharRefs) FreeAndNil(entity);
  std::vector<TXMLEntity*>().swap(FCharRefs);
  for (auto& [code, entity] : FSupplementaryRefs) Free(entity);
  FSupplementaryRefs.clear();
}

bool TEntityStorage::AddEntity(const std::u16string& name, const std::u16string& text) {
  TSysLockGuard guard(FLock);
  TKeyItem* keyItem = GetKeyItem(name);
  if (!keyItem) return true;
  if (auto* entity = dynamic_cast<TXMLEntity*>(keyItem->GetItems(0))) {
    // A known entity changes in place, so pointers handed out earlier stay valid and show the new
    // text.
    entity->SetText(text);
  } else {
    keyItem->Add(New<TXMLEntity>(name, text).Detach());
  }
  return true;
}

bool TEntityStorage::DeleteEntity(const std::u16string& name) {
  TSysLockGuard guard(FLock);
  return DeleteKeyEx(name, true);
}

TXMLEntity* TEntityStorage::GetEntity(const std::u16string& name) {
  TSysLockGuard guard(FLock);
  TKeyItem* keyItem = nullptr;
  if (!GetExistingKeyItem(name, keyItem)) return nullptr;
  // The table keeps its reference; the caller gets a borrowed pointer and must not free it.
  return dynamic_cast<TXMLEntity*>(keyItem->GetItems(0));
}

TXMLEntity* TEntityStorage::GetCharRef(uint16_t code) {
  TSysLockGuard guard(FLock);
  // The table of 65536 slots is made on first use and entities are added on demand. Code 65 gets
  // an entity named "65" with the text "A", which later calls return again.
  if (FCharRefs.empty()) FCharRefs.resize(0x10000, nullptr);
  TXMLEntity*& slot = FCharRefs[code];
  if (!slot) slot = New<TXMLEntity>(IntToStr(code), std::u16string(1, static_cast<char16_t>(code))).Detach();
  return slot;
}

TXMLEntity* TEntityStorage::GetCodePointRef(uint32_t code) {
  // Passed on before the guard is taken, since GetCharRef locks for itself.
  if (code <= 0xFFFF) return GetCharRef(static_cast<uint16_t>(code));
  if (code > 0x10FFFF) return nullptr;
  TSysLockGuard guard(FLock);
  TXMLEntity*& slot = FSupplementaryRefs[code];
  if (!slot) {
    // Codes above 0xFFFF need two UTF-16 units. For 0x1F600, v is 0xF600; its upper bits give
    // 0xD83D and its lower ten bits 0xDE00.
    const uint32_t v = code - 0x10000;
    const std::u16string pair{static_cast<char16_t>(0xD800 + (v >> 10)),
                              static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
    slot = New<TXMLEntity>(IntToStr(static_cast<int32_t>(code)), pair).Detach();
  }
  return slot;
}

// ---------------------------------------------------------------------------------------------
// Routines

std::u16string ExtractText(TXMLElement* element, std::u16string_view text) {
  return ExtractTextEx(element, text, 1, static_cast<int32_t>(text.size()));
}

std::u16string ExtractTextEx(TXMLElement* element, std::u16string_view chars, int32_t start, int32_t count) {
  // The start counts from 1 and anything lower is read as 1; a count past the end is cut to what
  // is there.
  const int64_t first = start < 1 ? 0 : int64_t(start) - 1;
  if (count <= 0 || first >= static_cast<int64_t>(chars.size())) return std::u16string();
  const std::u16string_view text = chars.substr(static_cast<size_t>(first), static_cast<size_t>(count));
  constexpr size_t none = std::u16string_view::npos;
  std::u16string result;
  result.reserve(text.size());
  // The next ";" and "&" after the current reference, found again only once passed, so that a text
  // full of "&" is still read in one pass.
  size_t nextSemi = 0;
  size_t nextAmp = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != u'&') {
      result += text[i++];
      continue;
    }
    // A position at or before i has been passed and is searched again. Both start at 0, so the
    // first "&" triggers the first search, and npos stops further searches for good.
    if (nextSemi != none && nextSemi <= i) nextSemi = text.find(u';', i + 1);
    if (nextAmp != none && nextAmp <= i) nextAmp = text.find(u'&', i + 1);
    // In "a&lt;b" the "&" is at 1 and the ";" at 4, so end is 5 and the entity is asked for index
    // 2, length 4. Without any ";" the rest of the text is tried as one reference.
    const size_t end = nextSemi == none ? text.size() : nextSemi + 1;
    TXMLEntity* entity = nullptr;
    // A reference never holds another "&": that one starts the next reference.
    if (nextAmp == none || nextAmp >= end) {
      const auto index = static_cast<int32_t>(i + 1);
      const auto length = static_cast<int32_t>(end - i);
      entity = element ? element->FindEntity(text, index, length) : FindStandardEntity(text, index, length);
    }
    if (entity) {
      // The replacement is not read again: "&amp;lt;" becomes "&lt;" and not "<".
      result += entity->Text();
      i = end;
    } else {
      result += text[i++];  // no entity answers: the reference stays as written
    }
  }
  return result;
}

bool InsertXMLElement(int32_t index, TXMLElement* parent, TRef<TXMLElement> child) {
  // Applies the parent's own name check, which InsertChildInt does not make.
  if (!parent || !child || !parent->CheckedElement(child->GetName())) return false;
  const int32_t count = parent->GetChildCount();
  for (int32_t i = 0; i < count; ++i)
    if (parent->GetChild(i) == child.Get()) return false;
  return parent->InsertChildInt(index, std::move(child));
}

TRef<TXMLElement> AllocNamedXMLElement(const std::u16string& name) {
  return New<TNamedXMLElement>(name);
}

void ClearXMLElement(TXMLElement* element) {
  if (!element) return;
  // Attributes are dropped for a node of any class; children only where the node is a
  // TBaseXMLElement.
  element->DropAttributes();
  if (auto* base = dynamic_cast<TBaseXMLElement*>(element)) base->Clear();
}

// ---------------------------------------------------------------------------------------------
// Unit start and end

namespace {

void StartDOM() {
  StandardEntity = New<TEntityStorage>(251).Detach();
  // The names carry "&" and ";" because FindStandardEntity looks a reference up exactly as it
  // stands in the text.
  StandardEntity->AddEntity(u"&lt;", u"<");
  StandardEntity->AddEntity(u"&gt;", u">");
  StandardEntity->AddEntity(u"&amp;", u"&");
  StandardEntity->AddEntity(u"&apos;", u"'");
  StandardEntity->AddEntity(u"&quot;", u"\"");
}

void EndDOM() {
  if (!StandardEntity) return;
  // The entities are cleared while the table is still whole, before its own reference is given up.
  StandardEntity->Clear(true);
  FreeAndNil(StandardEntity);
}

// Hands both routines to the unit registration; references resolve through the standard table only
// between the two.
TUnitRegistration DOMUnit(uo_qxDOM, "qxDOM", StartDOM, EndDOM);

}  // namespace

}  // namespace orv
