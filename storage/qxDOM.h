#pragma once
// A small XML document model: elements with attributes and ordered children, text, CDATA and
// comment leaves, and the resolution of entity and character references through the global entity
// table that the unit's start builds.
//
// The tree is filled by Parse, which consumes the tokens of a TAnalyzer; TXMLTextAnalyzer is the
// tokenizer of XML text. A parent owns one reference to each child; releasing a node detaches it
// from its parent first. Walks, copies and teardown of a tree run without recursion, and a parse
// refuses elements nested deeper than MaxXMLNestingDepth, so no input can exhaust the stack.
//
// No locks guard a tree. The entity table guards itself, so references may be resolved on any
// thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/SysLock.h"
#include "foundation/SysObj.h"
#include "foundation/qxHashLists.h"
#include "foundation/ziZevod.h"
#include "storage/XMLEntity.h"

namespace orv {

// The kinds of token a tokenizer reports.
enum TTokenType : int32_t {
  ttEmpty = 0,         // end of the current element's content or of the input
  ttElement = 1,       // an element with content
  ttEmptyElement = 2,  // an element without content
  ttAttribute = 3,
  ttText = 4,
  ttComment = 5,
  ttCDATA = 6,
  ttDTD = 7,
  ttDeclaration = 8,
};

// How deep elements may nest in one parse; a deeper element makes the parse fail.
constexpr int32_t MaxXMLNestingDepth = 512;

// One attribute: name and raw value (references not resolved) and a spare text that is copied along
// with the attribute.
struct TAttribute {
  std::u16string Name;
  std::u16string Value;
  std::u16string Data;
};

class TXMLElement;
class TXMLText;

// The tokenizer interface the parse consumes.
class TAnalyzer : public TRefObject {
 public:
  virtual int64_t GetTokenPos() = 0;
  virtual int64_t GetTokenSize() = 0;
  virtual TTokenType GetNextToken() = 0;
  // The name of the element token just read.
  virtual bool OpenElement(std::u16string& name) = 0;
  // Confirms the end of the element of that name.
  virtual bool CloseElement(const std::u16string& name) = 0;
  // The attribute token just read.
  virtual bool GetAttribute(std::u16string& name, std::u16string& value) = 0;
  // Fill the node's text from the token just read.
  virtual void GetContent(TXMLText* text) = 0;
  virtual void GetComment(TXMLText* text) = 0;
  virtual void GetCData(TXMLText* text) = 0;
  // element->Parse(this); false for nil.
  virtual bool Analize(TXMLElement* element);

  // How many elements the running parse has opened and not yet finished.
  int32_t NestingDepth() const { return FNestingDepth; }

 private:
  friend class TXMLElement;
  int32_t FNestingDepth = 0;
};

// Called for each node of a walk; returns false to skip the node's remaining siblings and may clear
// descend to skip its children.
using TOnFindElement = TMethod<bool(TXMLElement* element, bool& descend)>;

// The abstract node.
class TXMLElement : public TRefObject {
 public:
  // Detaches the node from its parent and drops the attributes.
  void Dispose() override;

  virtual TXMLElement* GetChild(int32_t index);
  virtual int32_t GetChildCount();
  virtual int32_t GetAttributeCount();
  virtual TXMLElement* GetNext();
  virtual TXMLElement* GetPrev();
  virtual std::u16string GetName() = 0;
  // A new node for a child element of that name, or nil when none may be made here.
  virtual TRef<TXMLElement> AllocateElement(const std::u16string& name);
  virtual bool CheckedElement(const std::u16string& name);
  // The entity a reference stands for: text holds the reference at the 1-based index, count units
  // long including "&" and ";". Nil when nothing matches.
  virtual TXMLEntity* FindEntity(std::u16string_view text, int32_t index, int32_t count);
  // Places child at index; the reference passed becomes the element's when the child is placed and
  // is given up when it is refused.
  virtual bool InsertChildInt(int32_t index, TRef<TXMLElement> child) = 0;
  // Takes child out of the children; the reference the element held passes to the caller.
  virtual bool RemoveChildInt(TXMLElement* child) = 0;
  virtual bool SetParseEmptyFlag(bool flag) = 0;
  // 0 when an attribute may be added, -1 when none may.
  virtual int32_t AllocAttribute();
  virtual bool CheckAttribute(const std::u16string& name, const std::u16string& value);
  // The value of an attribute that is not present.
  virtual std::u16string FindDefAttribute(const std::u16string& name);
  // The values of all children joined in order, references resolved.
  virtual std::u16string GetValue();
  // Appends a non-empty text as a new text child.
  virtual void SetValue(const std::u16string& text);
  virtual void SetStartElement(int64_t position);
  virtual bool ParseEmptyElement(TAnalyzer* analyzer);
  virtual bool ParseElement(TAnalyzer* analyzer);
  virtual bool Parse(TAnalyzer* analyzer);
  virtual void SetContent(TAnalyzer* analyzer);
  virtual void SetComment(TAnalyzer* analyzer);
  virtual void SetCData(TAnalyzer* analyzer);
  virtual bool GetFinished();
  virtual void SetFinished(bool flag);
  // Called after a child element was read completely.
  virtual void BuildElement(TXMLElement* child);
  // AllocateElement(name) inserted at index; nil when none was made or it could not be inserted.
  virtual TXMLElement* InsertChild(int32_t index, const std::u16string& name);
  virtual TXMLElement* AddChild(const std::u16string& name);
  // A new empty node of the same class.
  virtual TRef<TXMLElement> DuplicateXML() = 0;
  // Copies the attributes.
  virtual void Assign(TXMLElement* source);

  // Depth first over the descendants; false only when no callback is given.
  bool Traverse(const TOnFindElement& callback);
  // Detaches the first child of that name, releasing it when free is set; true when found.
  bool DeleteChild(const std::u16string& name, bool free);
  TXMLElement* FindFirst(const std::u16string& name);
  // The first node named name in the sibling chain after after (from child 0 when after is nil).
  TXMLElement* FindNext(const std::u16string& name, TXMLElement* after);
  // Index of the last attribute of exactly that name, -1 when none.
  int32_t FindAttribute(const std::u16string& name);
  // The value with references resolved, or FindDefAttribute when there is no such attribute.
  std::u16string ReadAttribute(const std::u16string& name);
  void WriteAttribute(const std::u16string& name, const std::u16string& value);
  void SetAttrCount(int32_t count);
  bool RemoveAttribute(const std::u16string& name);
  // The record at an index from 0 to count - 1; an empty record outside.
  TAttribute GetAttributeByIndex(int32_t index);

  TXMLElement* Parent() const { return FParent; }
  // Drops the attributes: count 0, capacity released.
  void DropAttributes();

 protected:
  TXMLElement* FNext = nullptr;
  TXMLElement* FPrev = nullptr;
  TXMLElement* FParent = nullptr;
  // Its length is the capacity; FAttrCount records are in use.
  std::vector<TAttribute> FAttributes;
  int32_t FAttrCount = 0;

 private:
  friend class TBaseXMLElement;
};

// An element with children.
class TBaseXMLElement : public TXMLElement {
 public:
  void Dispose() override;

  TXMLElement* GetChild(int32_t index) override;
  int32_t GetChildCount() override;
  std::u16string GetName() override;
  bool InsertChildInt(int32_t index, TRef<TXMLElement> child) override;
  bool RemoveChildInt(TXMLElement* child) override;
  bool SetParseEmptyFlag(bool flag) override;
  TRef<TXMLElement> DuplicateXML() override;
  // Clears itself, copies the attributes, and from a source with children a deep copy of them, then
  // the parse-empty flag.
  void Assign(TXMLElement* source) override;

  // Releases the children and drops the attributes.
  void Clear();
  bool ParseEmptyFlag() const { return FParseEmptyFlag; }

 protected:
  // Its length is the capacity; FChildCount slots are in use, some of which may be empty.
  std::vector<TXMLElement*> FChildren;
  int32_t FChildCount = 0;
  bool FParseEmptyFlag = false;

 private:
  // Moves every child into doomed (each with the reference this element held), last first.
  void DetachChildren(std::vector<TXMLElement*>& doomed);
};

class TNamedXMLElement : public TBaseXMLElement {
 public:
  TNamedXMLElement() = default;
  explicit TNamedXMLElement(std::u16string name) : FName(std::move(name)) {}

  std::u16string GetName() override;
  TRef<TXMLElement> AllocateElement(const std::u16string& name) override;
  TRef<TXMLElement> DuplicateXML() override;
  void Assign(TXMLElement* source) override;

 protected:
  std::u16string FName;
};

// A leaf with raw text (references not resolved).
class TXMLText : public TXMLElement {
 public:
  int32_t GetAttributeCount() override;
  std::u16string GetName() override;
  bool InsertChildInt(int32_t index, TRef<TXMLElement> child) override;
  bool RemoveChildInt(TXMLElement* child) override;
  bool SetParseEmptyFlag(bool flag) override;
  int32_t AllocAttribute() override;
  // The text with references resolved.
  std::u16string GetValue() override;
  // Sets the raw text.
  void SetValue(const std::u16string& text) override;
  bool Parse(TAnalyzer* analyzer) override;
  TRef<TXMLElement> DuplicateXML() override;
  void Assign(TXMLElement* source) override;

  const std::u16string& RawText() const { return FText; }

 protected:
  std::u16string FText;
};

class TXMLCDATA : public TXMLText {
 public:
  std::u16string GetName() override;
  TRef<TXMLElement> DuplicateXML() override;
};

class TXMLComments : public TXMLText {
 public:
  std::u16string GetName() override;
  TRef<TXMLElement> DuplicateXML() override;
};

// The entity table: named entities under their names (compared exactly) and the character
// entities, made on first request and kept. Every operation holds the table's lock.
class TEntityStorage : public THashList {
 public:
  explicit TEntityStorage(int32_t size);
  // Releases every entity, then the hash list.
  void Dispose() override;

  // A new entity under name, or the text of the existing one replaced; always true.
  bool AddEntity(const std::u16string& name, const std::u16string& text);
  // Removes the entity of that name and releases it; true when it existed.
  bool DeleteEntity(const std::u16string& name);
  TXMLEntity* GetEntity(const std::u16string& name);
  // The entity of one UTF-16 code unit (name: the code in decimal).
  TXMLEntity* GetCharRef(uint16_t code);
  // The entity of a code point: GetCharRef up to FFFFh, a surrogate pair up to 10FFFFh, nil beyond.
  TXMLEntity* GetCodePointRef(uint32_t code);

 private:
  void ReleaseCharRefs();

  TSysLock FLock;
  std::vector<TXMLEntity*> FCharRefs;  // 65536 slots once the first is requested
  std::unordered_map<uint32_t, TXMLEntity*> FSupplementaryRefs;
};

// The table built by the unit's start: "&lt;", "&gt;", "&amp;", "&apos;", "&quot;".
extern TEntityStorage* StandardEntity;

// The text with every reference resolved through element->FindEntity (the standard table when
// element is nil). A reference that matches no entity stays in the text as it is.
std::u16string ExtractText(TXMLElement* element, std::u16string_view text);
// The same over the count units from the 1-based start.
std::u16string ExtractTextEx(TXMLElement* element, std::u16string_view chars, int32_t start, int32_t count);
// Inserts child when both exist, parent accepts its name and it is not yet among the parent's
// children; true when inserted (the parent then holds the reference passed, else it is given up).
bool InsertXMLElement(int32_t index, TXMLElement* parent, TRef<TXMLElement> child);
TRef<TXMLElement> AllocNamedXMLElement(const std::u16string& name);
// Drops the attributes, and the children of an element that has them.
void ClearXMLElement(TXMLElement* element);

// Tokenizer of XML text held in memory. An empty-element tag with attributes is reported as an
// element (its attributes, then the end of its content), so that its attributes reach the tree.
// Malformed text makes every later token ttEmpty and every confirmation fail, so the parse fails.
class TXMLTextAnalyzer : public TAnalyzer {
 public:
  explicit TXMLTextAnalyzer(std::u16string text);

  int64_t GetTokenPos() override;
  int64_t GetTokenSize() override;
  TTokenType GetNextToken() override;
  bool OpenElement(std::u16string& name) override;
  bool CloseElement(const std::u16string& name) override;
  bool GetAttribute(std::u16string& name, std::u16string& value) override;
  void GetContent(TXMLText* text) override;
  void GetComment(TXMLText* text) override;
  void GetCData(TXMLText* text) override;

  // Parses the whole text into element: true when the text was well formed to its end.
  bool ParseDocument(TXMLElement* element);
  // The text could not be read; the 0-based position where that was found.
  bool Failed() const { return FFailed; }
  int64_t ErrorPos() const { return FErrorPos; }

 private:
  TTokenType Fail(size_t pos);
  TTokenType ReadContentToken();
  TTokenType ReadTagToken();
  TTokenType ReadMarkup();
  bool ReadName(std::u16string& name);
  void SkipBlanks();
  bool StartsWith(std::u16string_view s) const;
  TTokenType Token(TTokenType type, size_t start);

  std::u16string FText;
  size_t FPos = 0;
  size_t FTokenPos = 0;
  size_t FTokenSize = 0;
  TTokenType FToken = ttEmpty;
  std::u16string FTokenName;          // element name, or attribute name
  std::u16string FTokenValue;         // attribute value or text of a text, comment or CDATA token
  std::vector<std::u16string> FOpen;  // names of the open elements, innermost last
  bool FInTag = false;                // between an element's name and the end of its start tag
  bool FHaveClosed = false;           // an element's end was just read
  std::u16string FClosedName;
  bool FFailed = false;
  int64_t FErrorPos = -1;
};

}  // namespace orv
