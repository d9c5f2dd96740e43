/*
 * Checks the JSON tree from both ends: texts read into nodes, nodes written back as text, and the
 * edits in between. Parse and Written form the usual path, since comparing the written text checks
 * structure, order and values in one go; indices, parents and reference counts are looked at where
 * the text cannot show them. Containers get their items through the list that GetItems returns,
 * and whether one is an array or an object follows from its keys. The file tests share a map of
 * memory streams behind the global file hooks, which their fixture sets and restores.
 */
#include "storage/qxJSON.h"

#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/SysObjBlocks.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Text;

// An empty result means that the item was nil or the write failed, since even an empty container
// gives two characters.
std::string Written(TJSONItem* item, TJSONWriteOptions options = 0) {
  return Text(JSONItemToText(item, options));
}

TRef<TJSONItem> Parse(std::string_view text) {
  return ParseJSONStr(text);
}

// The object a = 1, b = [true, null], c = {}.
TRef<TJSONObject> SampleObject() {
  TRef<TJSONObject> root = JSONObject();
  root->GetItems()->Add(u"a", JSONInt(1));
  TRef<TJSONObject> b = JSONArray();
  b->GetItems()->AddItem(JSONBool(true));
  b->GetItems()->AddItem(JSONNull());
  root->GetItems()->Add(u"b", std::move(b));
  root->GetItems()->Add(u"c", JSONObject());
  return root;
}

// A chain of depth nested arrays, built from the inside out.
TRef<TJSONItem> DeepArrays(int32_t depth) {
  TRef<TJSONItem> node = JSONArray();
  // Starts at 1 because the innermost array already counts: a depth of 3 takes two rounds and is
  // written as [[{}]]. Moving node in hands over the one reference, so that an inner array is held
  // by the one around it alone.
  for (int32_t i = 1; i < depth; ++i) {
    TRef<TJSONObject> outer = JSONArray();
    outer->GetItems()->AddItem(std::move(node));
    node = std::move(outer);
  }
  return node;
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(JSONWriter, SampleObjectInEveryLayout) {
  TRef<TJSONObject> root = SampleObject();
  EXPECT_EQ(Written(root.Get(), jwo_Multiline),
            "{\n"
            "  \"a\":1,\n"
            "  \"b\":[\n"
            "    true,\n"
            "    null\n"
            "  ],\n"
            "  \"c\":{}\n"
            "}");
  // Without options the text is compact with quoted keys. The two options are independent bits,
  // and JSONItemToCompactStr stands for the one that leaves the quotation marks off.
  EXPECT_EQ(Written(root.Get()), R"({"a":1,"b":[true,null],"c":{}})");
  EXPECT_EQ(Written(root.Get(), jwo_NoQuotesIdents), "{a:1,b:[true,null],c:{}}");
  EXPECT_EQ(JSONItemToCompactStr(root.Get()), "{a:1,b:[true,null],c:{}}");
  EXPECT_EQ(Written(root.Get(), jwo_Multiline | jwo_NoQuotesIdents),
            "{\n  a:1,\n  b:[\n    true,\n    null\n  ],\n  c:{}\n}");
}

TEST(JSONWriter, EscapesStringsAndKeys) {
  struct TCase {
    std::string Value;
    std::string Escaped;
  };
  // Control bytes with a letter form get it; the other ones below 0x20 become a backslash and the
  // raw byte, so 0x02 is written as two bytes. That reads back because the parser takes an unknown
  // escaped byte as itself.
  const std::vector<TCase> cases = {
      {"\"\\\t\x01", "\\\"\\\\\\t\\\x01"},
      {std::string("\0\a\b\t\n\v\f\r\x1B", 9), "\\0\\a\\b\\t\\n\\v\\f\\r\\e"},
      {"\x02\x1F", "\\\x02\\\x1F"},
      {"/\x7F\xC3\xA9\xED\xA0\xBD", "/\x7F\xC3\xA9\xED\xA0\xBD"},  // copied unchanged, never \u
      {"plain", "plain"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Escaped);
    TRef<TJSONItem> value = JSONValue(TByteString(c.Value), jit_String);
    const std::string text = Written(value.Get());
    EXPECT_EQ(text, "\"" + c.Escaped + "\"");
    TRef<TJSONItem> back = Parse(text);  // the reader takes every form back
    ASSERT_TRUE(back);
    EXPECT_EQ(Text(back->_GetValue()), c.Value);

    // Keys go through the same escaping as values.
    TRef<TJSONObject> keyed = JSONObject();
    keyed->GetItems()->AddID(TByteString(c.Value), JSONInt(1));
    EXPECT_EQ(Written(keyed.Get()), "{\"" + c.Escaped + "\":1}");
  }
}

TEST(JSONWriter, BareKeysOnlyWhereTheReaderTakesThemBack) {
  struct TCase {
    std::string Key;
    std::string Written;
  };
  // A key stays bare if the reader would take it as an identifier. The word null qualifies because
  // a literal means nothing in a key's place; 1x starts with a digit, and a blank, a point or a
  // quotation mark inside also calls for quotation marks.
  const std::vector<TCase> cases = {
      {"$x_1", "$x_1"},     {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"null", "null"},     {"a b", "\"a b\""},
      {"1x", "\"1x\""},     {"a.b", "\"a.b\""},
      {"q\"", "\"q\\\"\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Key);
    TRef<TJSONObject> obj = JSONObject();
    obj->GetItems()->AddID(TByteString(c.Key), JSONInt(1));
    const std::string text = JSONItemToCompactStr(obj.Get());
    EXPECT_EQ(text, "{" + c.Written + ":1}");
    TRef<TJSONItem> back = Parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(Text(back->GetItems()->GetID(0)), c.Key);
  }
  // An item without a key in an object keeps its quotation marks.
  TRef<TJSONObject> mixed = JSONObject();
  mixed->GetItems()->AddItem(JSONInt(1));
  mixed->GetItems()->Add(u"k", JSONInt(2));
  EXPECT_EQ(JSONItemToCompactStr(mixed.Get()), R"({"":1,k:2})");
}

TEST(JSONWriter, NilItems) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  // A nil item gives the word null on a stream but an empty text from the two functions that
  // return one.
  EXPECT_TRUE(JSONItemToStream(stream.Get(), nullptr, 0));
  EXPECT_EQ(std::string(stream->Bytes().begin(), stream->Bytes().end()), "null");
  EXPECT_FALSE(JSONItemToStream(nullptr, JSONNull().Get(), 0));
  EXPECT_TRUE(JSONItemToText(nullptr, 0).IsEmpty());
  EXPECT_EQ(JSONItemToCompactStr(nullptr), "");
  EXPECT_EQ(Written(JSONNull().Get()), "null");
}

// A node of a kind the writer does not know.
class TStrangeItem : public TJSONItem {
 public:
  TJSONItemTip GetTip() override { return TJSONItemTip(9); }
};

TEST(JSONWriter, UnknownKindFailsTheWrite) {
  TRef<TJSONObject> list = JSONArray();
  list->GetItems()->AddItem(JSONInt(1));
  list->GetItems()->AddItem(New<TStrangeItem>());
  list->GetItems()->AddItem(JSONInt(3));
  // The text form gives nothing rather than a part. The stream form has already sent its bytes by
  // then, up to the indentation of the node that failed, so the caller has to look at the result.
  EXPECT_TRUE(JSONItemToText(list.Get(), 0).IsEmpty());
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  EXPECT_FALSE(JSONItemToStream(stream.Get(), list.Get(), jwo_Multiline));
  // What was produced before the failure reaches the stream.
  EXPECT_EQ(std::string(stream->Bytes().begin(), stream->Bytes().end()), "[\n  1,\n  ");
}

// Records the size of every write; accepts at most Limit bytes of each.
class TRecordingStream : public TMemoryStream {
 public:
  using TStream::Write;
  // Notes the size that was asked for, not the one accepted, and passes on a cut count to imitate
  // a stream that takes part of a write.
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    Writes.push_back(count);
    return TMemoryStream::Write(buffer, offset, std::min(count, Limit));
  }
  std::vector<int32_t> Writes;
  int32_t Limit = INT32_MAX;
};

TEST(JSONWriter, StreamsInBlocksOfTheBufferSize) {
  TRef<TJSONObject> list = JSONArray();
  for (int i = 0; i < 2000; ++i) list->GetItems()->AddItem(JSONString(u"item"));
  const std::string expected = Written(list.Get());
  ASSERT_GT(expected.size(), 8192u);

  TRef<TRecordingStream> stream = New<TRecordingStream>();
  EXPECT_TRUE(JSONItemToStream(stream.Get(), list.Get(), 0));
  EXPECT_EQ(std::string(stream->Bytes().begin(), stream->Bytes().end()), expected);
  ASSERT_GE(stream->Writes.size(), 3u);
  // 2000 items of six bytes, 1999 commas and two brackets make 14001 bytes: three blocks of 4096
  // and a rest of 1713. The last write carries that rest and is left out of the check.
  for (size_t i = 0; i + 1 < stream->Writes.size(); ++i) EXPECT_EQ(stream->Writes[i], 4096);

  TRef<TRecordingStream> small = New<TRecordingStream>();
  TJSONWriter writer;
  writer.Init(0, small.Get(), 8);
  // Twenty bytes go through a buffer of eight: two full blocks are written at once and four bytes
  // wait until CloseStream sends them, returns the stream and lets go of it.
  writer.Add(TByteString("0123456789abcdefghij"));
  EXPECT_EQ(writer.GetBufSize(), 4);
  EXPECT_EQ(small->Writes, (std::vector<int32_t>{8, 8}));
  EXPECT_EQ(writer.CloseStream(), small.Get());
  EXPECT_EQ(writer.Stream, nullptr);
  EXPECT_EQ(std::string(small->Bytes().begin(), small->Bytes().end()), "0123456789abcdefghij");
}

TEST(JSONWriter, ShortWriteRaises) {
  TRef<TRecordingStream> stream = New<TRecordingStream>();
  // The sample takes 30 bytes, and the stream accepts 10 of them. The writer raises here instead
  // of returning false, which sets a short write apart from a node it does not know.
  stream->Limit = 10;
  TRef<TJSONObject> root = SampleObject();
  EXPECT_THROW(JSONItemToStream(stream.Get(), root.Get(), 0), EStreamWriteError);
}

TEST(JSONWriter, InMemoryBufferAndCopies) {
  TJSONWriter writer;
  writer.Init(jwo_Multiline, nullptr, 0);
  EXPECT_TRUE(writer.Buffer.empty());
  // Nothing is allocated until the first byte, which brings 64. One byte and then 100 more need
  // 101, and doubling 64 gives 128.
  writer.AddByte('x');
  EXPECT_EQ(writer.Buffer.size(), 64u);
  const std::string big(100, 'y');
  writer.Add(TByteString(big));
  EXPECT_EQ(writer.Buffer.size(), 128u);
  EXPECT_EQ(writer.GetBufSize(), 101);
  EXPECT_EQ(Text(writer.GetByteString()), "x" + big);
  uint8_t head[4] = {};
  EXPECT_EQ(writer.GetBufBytes(head, 3), 3);
  EXPECT_EQ(std::string(head, head + 3), "xyy");
  // The limit here is the room in head: it takes 4 bytes, although 1000 are asked for and the
  // writer holds 101.
  EXPECT_EQ(writer.GetBufBytes(head, 1000), 4);  // no more than the buffer holds
  EXPECT_EQ(writer.CloseStream(), nullptr);

  TJSONWriter spaces;
  spaces.Init(jwo_Multiline, nullptr, 0);
  // Two blanks per level give 80 for level 40. Without the multiline option AddSpaces adds
  // nothing, so the second call leaves the count at 80.
  spaces.Level = 40;
  spaces.AddSpaces();
  EXPECT_EQ(Text(spaces.GetByteString()), std::string(80, ' '));
  spaces.Options = 0;
  spaces.AddSpaces();
  EXPECT_EQ(spaces.GetBufSize(), 80);

  TJSONWriter first;
  first.Init(0, nullptr, 0);
  first.Add(TByteString(std::string(200, 'z')));  // a first request above 64 bytes sets the size
  EXPECT_EQ(first.Buffer.size(), 200u);
}

TEST(JSONWriter, WrittenTextReadsBackToTheSameText) {
  const std::string texts[] = {
      R"({"name":"box","size":[1.5,-2,3e-7],"flags":{"on":true,"off":false,"none":null},"e":{},"s":"\"q\"\\"})",
      R"([[],[[]],{"a":[{"b":[]}]},"\u00e9"])",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    TRef<TJSONItem> tree = Parse(text);
    ASSERT_TRUE(tree);
    for (TJSONWriteOptions options : {0, 1, 2, 3}) {
      const std::string once = Written(tree.Get(), options);
      TRef<TJSONItem> again = Parse(once);
      ASSERT_TRUE(again) << once;
      EXPECT_EQ(Written(again.Get(), options), once);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Deep trees

TEST(JSONModel, DeepTreesAreWrittenCopiedAndReleasedWithoutRecursion) {
  constexpr int32_t kDepth = 100000;
  TRef<TJSONItem> deep = DeepArrays(kDepth);
  const TByteString text = JSONItemToText(deep.Get(), 0);
  ASSERT_EQ(text.GetLen(), 2 * kDepth);  // the innermost array is empty: "{}"
  // There are 99999 opening brackets at 0 to 99998, then the two bytes of the innermost array,
  // then as many closing ones: 200000 in total.
  EXPECT_EQ(text.GetChar(kDepth - 2), '[');
  EXPECT_EQ(Text(text).substr(size_t(kDepth - 1), 2), "{}");

  TRef<TJSONItem> copy = deep->Clone();
  EXPECT_TRUE(JSONItemToText(copy.Get(), 0).IsEqual(text));
  // Both releases take down 100000 nested nodes. Done by a call per level, that could use up the
  // stack.
  deep = nullptr;
  copy = nullptr;

  TRef<TJSONItem> indented = DeepArrays(300);
  const std::string lines = Written(indented.Get(), jwo_Multiline);
  EXPECT_NE(lines.find("\n" + std::string(2 * 299, ' ') + "{}\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The model

TEST(JSONModel, EmptyContainersAreArraysAndObjects) {
  TRef<TJSONObject> emptied = JSONObject();
  emptied->GetItems()->Add(u"k", JSONInt(1));
  EXPECT_EQ(emptied->GetTip(), jit_Object);
  EXPECT_TRUE(emptied->GetItems()->Delete(u"k"));
  // Being empty counts, not how the container was made: five ways lead to the same state, and each
  // must answer as an array and as an object and be written as {}.
  std::vector<TRef<TJSONItem>> empties = {JSONArray(), JSONObject(), TRef<TJSONItem>(emptied), Parse("[]"),
                                          Parse("{}")};
  for (const TRef<TJSONItem>& e : empties) {
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetTip(), jit_Array);
    EXPECT_TRUE(e->IsArray());
    EXPECT_TRUE(e->IsObject());
    EXPECT_EQ(Written(e.Get(), jwo_Multiline), "{}");
  }
  EXPECT_FALSE(TJSONItem::IsArray(nullptr));
  EXPECT_FALSE(TJSONItem::IsObject(nullptr));
  EXPECT_FALSE(JSONInt(1)->IsArray());
}

TEST(JSONModel, OneKeyedItemMakesAnObject) {
  TRef<TJSONObject> c = JSONArray();
  c->GetItems()->AddItem(JSONInt(1));
  c->GetItems()->AddItem(JSONInt(2));
  EXPECT_EQ(c->GetTip(), jit_Array);
  EXPECT_TRUE(c->IsArray());
  EXPECT_FALSE(c->IsObject());
  c->GetItems()->Add(u"k", JSONInt(3));
  EXPECT_EQ(c->GetTip(), jit_Object);
  EXPECT_FALSE(c->IsArray());
  EXPECT_TRUE(c->IsObject());
  // The key table is filled up with empty keys as far as the keyed item, so one key at position 2
  // gives a count of 3.
  EXPECT_EQ(c->GetItems()->KeyCount(), 3);
  EXPECT_EQ(Written(c.Get()), R"({"":1,"":2,"k":3})");
  EXPECT_EQ(Text(c->GetItems()->GetItem(2)->GetID()), "k");
  EXPECT_TRUE(c->GetItems()->GetItem(0)->GetID().IsEmpty());

  // Once the keyed item is gone it is an array again.
  EXPECT_TRUE(c->GetItems()->Delete(u"k"));
  EXPECT_EQ(c->GetTip(), jit_Array);
  EXPECT_EQ(Written(c.Get()), "[1,2]");
}

TEST(JSONModel, EmptyKeyInTheTextGivesAnItemWithoutKey) {
  TRef<TJSONItem> tree = Parse(R"({"":1})");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->GetItems()->GetCount(), 1);
  // With an empty key the braces of the source are lost: no item has a key, so the container
  // counts as an array and is written with square brackets.
  EXPECT_EQ(tree->GetTip(), jit_Array);
  EXPECT_EQ(Written(tree.Get()), "[1]");
}

TEST(JSONModel, FindFollowsDottedPaths) {
  TRef<TJSONItem> tree = Parse(R"({"a":{"b":5,"list":[1,2]},"name":"x"})");
  ASSERT_TRUE(tree);
  TJSONItem* b = tree->Find(u"a.b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->ToInt(0), 5);
  struct TCase {
    std::u16string Path;
    TJSONItem* Expected;
  };
  // Empty parts of a path are skipped, so a..b and .a.b. mean a.b, and a path of points means the
  // item itself. Parts are compared with their case, and a number is a key like others: a.list.0
  // does not reach the first element of the array.
  const std::vector<TCase> cases = {
      {u"a..b", b},         {u".a.b.", b},          {u"", tree.Get()},
      {u"...", tree.Get()}, {u"a.list.0", nullptr}, {u"a.b.c", nullptr},
      {u"Name", nullptr},   {u"a.B", nullptr},      {u"missing", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Path.begin(), c.Path.end()));
    EXPECT_EQ(tree->Find(c.Path), c.Expected);
  }
  EXPECT_EQ(TJSONItem::Find(nullptr, u"a"), nullptr);
  EXPECT_EQ(TJSONItem::Find(nullptr, u""), nullptr);
  EXPECT_EQ(tree->Find(u"name")->ToString(), u"x");
  EXPECT_EQ(tree->FindID(TByteString("name")), tree->Find(u"name"));
  EXPECT_EQ(tree->FindID(TByteString()), nullptr);
  EXPECT_EQ(b->FindID(TByteString("x")), nullptr);
}

TEST(JSONModel, GetObjectReplacesAScalarOnThePath) {
  TRef<TJSONItem> tree = Parse(R"({"a":5,"z":1})");
  ASSERT_TRUE(tree);
  // The extra reference keeps the scalar alive, so that its parent and count can be checked after
  // the tree has dropped it.
  TRef<TJSONItem> five(tree->Find(u"a"));
  // Makes what the path lacks. The 5 under a cannot hold b, so it gives way to a new container at
  // the end of the list, whereas SetValue puts a new item in the old one's place.
  TJSONItem* b = tree->GetObject(u"a.b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(five->Parent(), nullptr);  // taken out and released by the tree
  EXPECT_EQ(five->RefCount(), 1);
  TJSONItem* a = tree->Find(u"a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Index(), 1);  // appended after z
  EXPECT_EQ(b->Parent()->Owner(), a);
  EXPECT_EQ(Written(tree.Get()), R"({"z":1,"a":{"b":{}}})");

  EXPECT_EQ(tree->GetObject(u"a.b"), b);  // existing containers are kept
  EXPECT_EQ(tree->GetObject(u""), tree.Get());
  EXPECT_EQ(tree->Find(u"z")->GetObject(u"q"), nullptr);
  EXPECT_EQ(TJSONItem::GetObject(nullptr, u"q"), nullptr);
}

TEST(JSONModel, SetValueStoresAndReplaces) {
  TRef<TJSONObject> root = JSONObject();
  TRef<TJSONValue> first = JSONInt(1);
  EXPECT_EQ(root->SetValue(u"x.y", TRef<TJSONItem>(first)), first.Get());
  EXPECT_EQ(root->SetValue(u"x.z", JSONInt(2))->ToInt(0), 2);
  TJSONItem* second = root->SetValue(u"x.y", JSONInt(3));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->RefCount(), 1);  // the tree gave the first value up
  EXPECT_EQ(first->Parent(), nullptr);
  EXPECT_EQ(second->Index(), 0);  // in the first one's place
  EXPECT_EQ(Written(root.Get()), R"({"x":{"y":3,"z":2}})");

  struct TCase {
    std::u16string Path;
    TJSONItem* Item;
  };
  TRef<TJSONValue> scalar = JSONInt(7);
  // Refused are a path that ends without a key, a start that is a scalar, and no start. The item
  // passed in is released in these cases too, which the count of 1 shows.
  const std::vector<TCase> refused = {
      {u"x.", root.Get()}, {u"", root.Get()}, {u"y", scalar.Get()}, {u"p.q", scalar.Get()}, {u"q", nullptr},
  };
  for (const TCase& c : refused) {
    SCOPED_TRACE(std::string(c.Path.begin(), c.Path.end()));
    TRef<TJSONValue> value = JSONInt(9);
    EXPECT_EQ(TJSONItem::SetValue(c.Item, c.Path, TRef<TJSONItem>(value)), nullptr);
    EXPECT_EQ(value->RefCount(), 1);  // given up
  }
  EXPECT_EQ(Written(root.Get()), R"({"x":{"y":3,"z":2}})");
}

TEST(JSONModel, ParseJSONPathSplitsOffTheLastPart) {
  TRef<TJSONObject> root = JSONObject();
  std::u16string path = u"a.b.c";
  // The path is changed in place: the containers for a.b are made and c is left as the key to use
  // in the holder. A path without a point stays as it is, and the holder is the item passed in.
  TJSONItem* holder = ParseJSONPath(root.Get(), path);
  EXPECT_EQ(path, u"c");
  EXPECT_EQ(holder, root->Find(u"a.b"));
  path = u"plain";
  EXPECT_EQ(ParseJSONPath(root.Get(), path), root.Get());
  EXPECT_EQ(path, u"plain");
}

TEST(JSONModel, KeysAreCaseSensitive) {
  TRef<TJSONItem> tree = Parse(R"({"name":1,"Name":2})");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->GetItems()->GetCount(), 2);
  EXPECT_EQ(tree->Find(u"Name")->ToInt(0), 2);
  EXPECT_EQ(tree->Find(u"name")->ToInt(0), 1);
  EXPECT_EQ(tree->Find(u"NAME"), nullptr);
  EXPECT_EQ(tree->GetItems()->IndexOf(u"NAME"), -1);
}

TEST(JSONModel, RepeatedKeysKeepTheFirstPosition) {
  TRef<TJSONItem> tree = Parse(R"({"a":1,"b":2,"a":{"c":3}})");
  ASSERT_TRUE(tree);
  EXPECT_EQ(Written(tree.Get()), R"({"a":{"c":3},"b":2})");
}

// Small objects are built without a key hash and large ones with it; either way a repeated key
// replaces the item in its first position, and look-ups afterwards find every key.
TEST(JSONModel, RepeatedKeysInSmallAndLargeObjects) {
  for (const int32_t keys : {1, 3, 16, 17, 40}) {
    SCOPED_TRACE(keys);
    std::string text = "{";
    for (int32_t i = 0; i < keys; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // With 3 keys the text is {"k0":0,"k1":1,"k2":2,"k0":100,"k2":200,"":7}. The two repeats
    // replace items and the empty key appends one, so the count is 4.
    text += "\"k0\":100,\"k" + std::to_string(keys - 1) + "\":200,\"\":7}";
    TRef<TJSONItem> tree = Parse(text);
    ASSERT_TRUE(tree);
    TJSONList* items = tree->GetItems();
    ASSERT_EQ(items->GetCount(), keys + 1);
    // With one key both repeats are of k0: the last one wins.
    EXPECT_EQ(items->GetItem(0)->ToInt(0), keys == 1 ? 200 : 100);
    EXPECT_EQ(items->GetItem(keys - 1)->ToInt(0), 200);
    EXPECT_EQ(items->GetKey(keys), u"");
    // Leaves out the first and the last key, whose values the repeats have changed.
    for (int32_t i = 1; i + 1 < keys; ++i) {
      EXPECT_EQ(items->IndexOf(u"k" + test::Wide(std::to_string(i))), i);
      EXPECT_EQ(items->GetItem(i)->ToInt(-1), i);
    }
    EXPECT_EQ(items->IndexOf(u"k" + test::Wide(std::to_string(keys))), -1);
  }
}

TEST(JSONModel, NumbersKeepTheirTextAndConvertOnRead) {
  struct TCase {
    std::string Text;
    std::string Written;
    TJSONItemTip Tip;
    int32_t Int;  // ToInt with the default -7
    int64_t Int64;
    double Float;
  };
  // On reading, a plus sign, needless zeros in front and zeros at the end of a fraction go, while
  // the exponent stays as written: -00.100E+02 becomes -0.1E+02. ToInt takes whole values that fit
  // into 32 bits, signed or unsigned, so 4294967295 comes out as -1; one more gives the default.
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so ToFloat gives its neighbour
  // below.
  const std::vector<TCase> cases = {
      {"4294967295", "4294967295", jit_Int, -1, 4294967295, 4294967295.0},  // an ARGB colour
      {"4294967296", "4294967296", jit_Int, -7, 4294967296, 4294967296.0},
      {"-2147483648", "-2147483648", jit_Int, INT32_MIN, INT32_MIN, -2147483648.0},
      {"-2147483649", "-2147483649", jit_Int, -7, -2147483649LL, -2147483649.0},
      {"9007199254740993", "9007199254740993", jit_Int, -7, 9007199254740993LL, 9007199254740992.0},
      {"7", "7", jit_Int, 7, 7, 7},
      {"+5", "5", jit_Int, 5, 5, 5},
      {"007", "7", jit_Int, 7, 7, 7},
      {"-0", "-0", jit_Int, 0, 0, 0},
      {"1e-9", "1e-9", jit_Float, -7, -7, 1e-9},
      {"2.50", "2.5", jit_Float, -7, -7, 2.5},
      {"2.0", "2", jit_Float, 2, 2, 2},
      {"1.5e3", "1.5e3", jit_Float, 1500, 1500, 1500},
      {".5", "0.5", jit_Float, -7, -7, 0.5},
      {"5.", "5", jit_Float, 5, 5, 5},
      {"-00.100E+02", "-0.1E+02", jit_Float, -10, -10, -10},
      {"0.123456789", "0.123456789", jit_Float, -7, -7, 0.123456789},
      {"0", "0", jit_Int, 0, 0, 0},
      {"100", "100", jit_Int, 100, 100, 100},
      {"0.05", "0.05", jit_Float, -7, -7, 0.05},
      {"-0.0", "-0", jit_Float, 0, 0, 0},
      {"-10.250", "-10.25", jit_Float, -7, -7, -10.25},
      {"1.10e2", "1.1e2", jit_Float, 110, 110, 110},
      {"20E-1", "20E-1", jit_Float, 2, 2, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TRef<TJSONItem> value = Parse(c.Text);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->GetTip(), c.Tip);
    EXPECT_EQ(Written(value.Get()), c.Written);
    EXPECT_EQ(value->ToInt(-7), c.Int);
    EXPECT_EQ(value->ToInt64(-7), c.Int64);
    EXPECT_DOUBLE_EQ(value->ToFloat(-7), c.Float);
  }
}

TEST(JSONModel, ScalarReadsAndNilItems) {
  EXPECT_TRUE(JSONBool(true)->ToBool(false));
  EXPECT_FALSE(JSONBool(false)->ToBool(true));
  EXPECT_TRUE(JSONString(u"true")->ToBool(true));  // only "1" and "0" are booleans
  EXPECT_FALSE(JSONString(u"true")->ToBool(false));
  EXPECT_EQ(JSONString(u"x")->ToInt(4), 4);
  EXPECT_EQ(JSONString(u"é")->ToString(), u"é");
  EXPECT_EQ(Text(JSONString(u"é")->_GetValue()), "\xC3\xA9");
  EXPECT_EQ(JSONObject()->ToInt(3), 3);
  EXPECT_EQ(JSONObject()->ToString(), u"");

  // The static forms take a nil item and answer with jit_Null, an empty text, nil or the default
  // that was passed in.
  EXPECT_TRUE(TJSONItem::_GetValue(nullptr).IsEmpty());
  EXPECT_EQ(TJSONItem::_GetItems(nullptr), nullptr);
  EXPECT_EQ(TJSONItem::_GetTip(nullptr), jit_Null);
  EXPECT_TRUE(TJSONItem::GetID(nullptr).IsEmpty());
  EXPECT_EQ(TJSONItem::GetKey(nullptr), u"");
  EXPECT_EQ(TJSONItem::ToString(nullptr), u"");
  EXPECT_EQ(TJSONItem::ToInt(nullptr, 8), 8);
  EXPECT_EQ(TJSONItem::ToInt64(nullptr, 8), 8);
  EXPECT_EQ(TJSONItem::ToFloat(nullptr, 1.5), 1.5);
  EXPECT_TRUE(TJSONItem::ToBool(nullptr, true));
  EXPECT_EQ(TJSONItem::Clone(nullptr), nullptr);
  EXPECT_EQ(TJSONItem::Remove(nullptr), nullptr);
  EXPECT_EQ(TJSONItem::FindID(nullptr, TByteString("a")), nullptr);
}

TEST(JSONModel, Factories) {
  struct TCase {
    TRef<TJSONItem> Item;
    TJSONItemTip Tip;
    std::string Value;
  };
  // The node stores a text, not a number: JSONValue keeps its text unexamined, even "raw" as a
  // float. JSONFloat rounds to the decimals given, 0.123456789 with 8 to 0.12345679, and 1500 gets
  // no needless zeros. A character beyond 16 bits is stored as its two surrogates of three bytes
  // each. New containers are empty and so report jit_Array.
  const std::vector<TCase> cases = {
      {JSONNull(), jit_Null, ""},
      {JSONBool(true), jit_Bool, "1"},
      {JSONBool(false), jit_Bool, "0"},
      {JSONString(u"\U0001F600"), jit_String, "\xED\xA0\xBD\xED\xB8\x80"},
      {JSONValue(TByteString("raw"), jit_Float), jit_Float, "raw"},
      {JSONInt(-5), jit_Int, "-5"},
      {JSONInt64(-9000000000LL), jit_Int, "-9000000000"},
      {JSONFloat(2.5, 8), jit_Float, "2.5"},
      {JSONFloat(0.123456789, 8), jit_Float, "0.12345679"},
      {JSONFloat(1500.0, 2), jit_Float, "1500"},
      {JSONArray(), jit_Array, ""},
      {JSONObject(), jit_Array, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(c.Item->GetTip(), c.Tip);
    EXPECT_EQ(Text(c.Item->_GetValue()), c.Value);
    EXPECT_EQ(c.Item->Parent(), nullptr);
    EXPECT_EQ(c.Item->RefCount(), 1);
  }
}

// Every true and every false, read or made, holds the one shared text of its value.
TEST(JSONModel, BooleansShareTheirTexts) {
  const TRef<TJSONItem> read = ParseJSONStr("[true, FALSE, true, false]");
  ASSERT_TRUE(read);
  const TRef<TJSONValue> madeTrue = JSONBool(true);
  const TRef<TJSONValue> madeFalse = JSONBool(false);
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const TByteString value = read->GetItems()->GetItem(i)->_GetValue();
    EXPECT_TRUE(IsEqualByteStringBytes(value, (i % 2 == 0 ? madeTrue : madeFalse)->_GetValue()));
  }
}

TEST(JSONModel, CloneIsADeepCopy) {
  TRef<TJSONItem> tree = Parse(R"({"a":[1,{"b":"x"}],"c":null,"":2})");
  ASSERT_TRUE(tree);
  const std::string before = Written(tree.Get());
  TRef<TJSONItem> copy = tree->Find(u"a")->Clone();
  EXPECT_EQ(copy->Parent(), nullptr);
  EXPECT_EQ(Written(copy.Get()), R"([1,{"b":"x"}])");
  // Changes the copy at its top and one level down. If the copy shared a node with the source, the
  // source would be written differently below. The empty path in GetObject gives the copy itself.
  copy->SetValue(u"extra", JSONInt(1));
  TJSONItem::GetObject(copy.Get(), u"")->GetItems()->GetItem(1)->SetValue(u"b", JSONInt(0));
  EXPECT_EQ(Written(tree.Get()), before);

  TRef<TJSONItem> whole = tree->Clone();
  EXPECT_EQ(Written(whole.Get()), before);
  EXPECT_EQ(Written(JSONValue(TByteString("1.5"), jit_Float)->Clone().Get()), "1.5");
  EXPECT_EQ(JSONNull()->Clone()->GetTip(), jit_Null);
}

TEST(JSONModel, AssignCopiesObjectsArraysAndNothingElse) {
  TRef<TJSONObject> target = JSONObject();
  target->GetItems()->Add(u"old", JSONInt(1));
  TRef<TJSONItem> source = Parse(R"({"k":[1,2],"m":{}})");
  target->Assign(source.Get());
  EXPECT_EQ(Written(target.Get()), R"({"k":[1,2],"m":{}})");
  // A scalar source has no items to copy, so the target ends up empty and does not keep its former
  // items.
  target->Assign(JSONInt(5).Get());
  EXPECT_EQ(target->GetItems()->GetCount(), 0);
  target->Assign(Parse("[true]").Get());
  EXPECT_EQ(Written(target.Get()), "[true]");
  target->Assign(target.Get());  // itself: unchanged
  EXPECT_EQ(Written(target.Get()), "[true]");
  TJSONObject::Assign(nullptr, source.Get());

  // From a node inside the target's own tree.
  TRef<TJSONItem> tree = Parse(R"({"a":{"b":{"c":1}}})");
  auto* root = static_cast<TJSONObject*>(tree.Get());
  // The source lies in the tree that the assignment replaces. It must be copied or held before the
  // old items go, or it would be released while still needed; the result is the content of b in
  // the root.
  root->Assign(tree->Find(u"a.b"));
  EXPECT_EQ(Written(tree.Get()), R"({"c":1})");
}

TEST(JSONList, InsertMovesAndRenumbers) {
  TRef<TJSONObject> obj = JSONObject();
  TJSONList* list = obj->GetItems();
  list->Add(u"a", JSONInt(1));
  list->Add(u"b", JSONInt(2));
  // The slot at 1 lies below the two keys, so an empty key has to go in there too. Otherwise the
  // keys behind it would belong to the wrong items, and b would no longer be found at 2.
  EXPECT_TRUE(list->InsertItem(1, JSONInt(9)));  // below the key count: an empty key
  EXPECT_EQ(Written(obj.Get()), R"({"a":1,"":9,"b":2})");
  for (int32_t i = 0; i < list->GetCount(); ++i) EXPECT_EQ(list->GetItem(i)->Index(), i);
  EXPECT_EQ(list->IndexOf(u"b"), 2);
  EXPECT_FALSE(list->InsertItem(4, JSONInt(0)));
  EXPECT_FALSE(list->InsertItem(-1, JSONInt(0)));

  // Moving within the list: an index beyond the shortened list means its end.
  TRef<TJSONItem> first(list->GetItem(0));
  // The index 3 is accepted because three items are there before the move; once the item has been
  // taken out, two are left and it goes to the end. Its key a is lost on the way, as the text
  // shows.
  EXPECT_TRUE(list->InsertItem(3, first));
  EXPECT_EQ(Written(obj.Get()), R"({"":9,"b":2,"":1})");
  EXPECT_EQ(first->RefCount(), 2);  // the list's and ours

  // Moving to another list: the former list gives its reference up.
  TRef<TJSONObject> other = JSONArray();
  EXPECT_EQ(other->GetItems()->AddItem(first), 0);
  // Still 2: the former list's reference is replaced by the new list's, beside the one held here.
  EXPECT_EQ(first->RefCount(), 2);
  EXPECT_EQ(first->Parent(), other->GetItems());
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(Written(obj.Get()), R"({"":9,"b":2})");
  EXPECT_EQ(other->GetItems()->AddItem(first), 0);  // appended to its own list: stays the only item
  EXPECT_EQ(other->GetItems()->GetCount(), 1);
}

TEST(JSONList, AddIDReplacesInPlace) {
  TRef<TJSONObject> obj = JSONObject();
  TJSONList* list = obj->GetItems();
  TRef<TJSONValue> old = JSONInt(1);
  EXPECT_EQ(list->AddID(TByteString("a"), TRef<TJSONItem>(old)), 0);
  EXPECT_EQ(list->AddID(TByteString("b"), JSONInt(2)), 1);
  // The known key sends the new item to index 0, where the old one stood, and the old one is let
  // go without a parent.
  EXPECT_EQ(list->AddID(TByteString("a"), JSONInt(3)), 0);
  EXPECT_EQ(old->RefCount(), 1);
  EXPECT_EQ(old->Parent(), nullptr);
  EXPECT_EQ(list->AddID(TByteString(), JSONInt(4)), 2);  // no key
  EXPECT_EQ(list->KeyCount(), 2);
  EXPECT_EQ(Written(obj.Get()), R"({"a":3,"b":2,"":4})");
  // The third item had no key and did not count. A key at position 3 fills the gap before it with
  // an empty one, so the count goes from 2 to 4.
  EXPECT_EQ(list->Add(u"é", JSONInt(5)), 3);
  EXPECT_EQ(list->GetKey(3), u"é");
  EXPECT_EQ(list->KeyCount(), 4);
}

TEST(JSONList, RemoveHandsTheReferenceOver) {
  TRef<TJSONItem> tree = Parse(R"({"a":1,"b":2,"c":3})");
  TJSONList* list = tree->GetItems();
  TRef<TJSONItem> b = list->RemoveItem(1);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->RefCount(), 1);
  EXPECT_EQ(b->Parent(), nullptr);
  // The key belongs to the list, not to the item, so an item taken out has none.
  EXPECT_TRUE(b->GetID().IsEmpty());
  EXPECT_EQ(list->GetItem(1)->Index(), 1);
  EXPECT_EQ(list->IndexOf(u"c"), 1);
  EXPECT_EQ(list->RemoveItem(5), nullptr);

  TRef<TJSONItem> a = tree->Find(u"a")->Remove();
  EXPECT_EQ(a->RefCount(), 1);
  EXPECT_EQ(Written(tree.Get()), R"({"c":3})");
  TRef<TJSONItem> again = a->Remove();  // in no list: itself
  EXPECT_EQ(again.Get(), a.Get());
  EXPECT_EQ(a->RefCount(), 2);

  EXPECT_FALSE(list->Delete(u"zz"));
  EXPECT_TRUE(list->Delete(u"c"));
  EXPECT_EQ(list->GetCount(), 0);
}

TEST(JSONList, ClearReleasesEveryItem) {
  TRef<TJSONItem> tree = Parse(R"([1,{"x":[2]},3])");
  TRef<TJSONItem> kept(tree->GetItems()->GetItem(1));
  tree->GetItems()->Clear();
  EXPECT_EQ(tree->GetItems()->GetCount(), 0);
  EXPECT_EQ(kept->Parent(), nullptr);
  EXPECT_EQ(kept->RefCount(), 1);
  EXPECT_EQ(Written(kept.Get()), R"({"x":[2]})");  // a node held elsewhere keeps its subtree
}

TEST(JSONList, NilAndMisuseAreRefused) {
  TRef<TJSONObject> obj = JSONObject();
  TJSONList* list = obj->GetItems();
  list->Add(u"k", JSONInt(1));
  test::TStdOutCapture out;
  EXPECT_EQ(list->AddItem(nullptr), -1);
  EXPECT_FALSE(list->InsertItem(0, nullptr));
  EXPECT_EQ(list->AddID(TByteString("none"), nullptr), -1);
  EXPECT_EQ(list->AddID(TByteString("k"), nullptr), 0);  // takes the item under the key away
  EXPECT_EQ(list->GetCount(), 0);
  const std::vector<std::string> lines = out.Lines();
  // The fourth line comes from the call with the key k: it reports the nil item and still answers
  // with the index of the item it took away.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with("Assertion: TJSONList.AddItem: Item not Assigned at qxJSON.cpp"));
  EXPECT_TRUE(lines[1].starts_with("Assertion: TJSONList.InsertItem: Item not Assigned at qxJSON.cpp"));
  EXPECT_TRUE(lines[2].starts_with("Assertion: TJSONList.Add{ID}: Item not Assigned at qxJSON.cpp"));

  // A container never goes into its own subtree.
  out.Clear();
  TJSONItem* inner = obj->GetObject(u"x.y");
  // The three calls would put a container below itself: the root under y, y under y, and x under
  // y. A ring of references like that would never be released. The tree stays as it was, and the
  // refused references are given back.
  EXPECT_EQ(inner->GetItems()->AddItem(TRef<TJSONItem>(obj)), -1);
  EXPECT_EQ(inner->GetItems()->Add(u"self", TRef<TJSONItem>(inner)), -1);
  EXPECT_EQ(TJSONItem::SetValue(inner, u"loop", TRef<TJSONItem>(obj->Find(u"x"))), nullptr);
  EXPECT_EQ(out.Lines().size(), 3u);
  EXPECT_EQ(Written(obj.Get()), R"({"x":{"y":{}}})");
  EXPECT_EQ(obj->RefCount(), 1);

  // Through a nil list the static forms answer with 0, -1, nil, false or an empty key.
  EXPECT_EQ(TJSONList::GetCount(nullptr), 0);
  EXPECT_EQ(TJSONList::GetItem(nullptr, 0), nullptr);
  EXPECT_TRUE(TJSONList::GetID(nullptr, 0).IsEmpty());
  EXPECT_EQ(TJSONList::IndexOf(nullptr, u"k"), -1);
  EXPECT_EQ(TJSONList::AllocItem(nullptr), -1);
  EXPECT_EQ(TJSONList::AddItem(nullptr, JSONInt(1)), -1);
  EXPECT_EQ(TJSONList::AddID(nullptr, TByteString("k"), JSONInt(1)), -1);
  EXPECT_FALSE(TJSONList::InsertItem(nullptr, 0, JSONInt(1)));
  EXPECT_EQ(TJSONList::RemoveItem(nullptr, 0), nullptr);
  EXPECT_FALSE(TJSONList::Delete(nullptr, u"k"));
  TJSONList::Clear(nullptr);
  EXPECT_EQ(list->IndexOf(u""), -1);
}

TEST(JSONList, AllocItemGrowsByDoubling) {
  TRef<TJSONObject> obj = JSONArray();
  TJSONList* list = obj->GetItems();
  EXPECT_EQ(list->AllocItem(), 0);  // an empty slot until an item is placed
  EXPECT_EQ(list->GetItem(0), nullptr);
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_EQ(Written(obj.Get()), "[null]");
  for (int i = 0; i < 20; ++i) list->AddItem(JSONInt(i));
  EXPECT_EQ(list->GetCount(), 21);
  EXPECT_EQ(list->GetItem(20)->ToInt(0), 19);
}

// ---------------------------------------------------------------------------------------------
// Building from the reader

TEST(JSONBuilder, ParseResultsAndFailures) {
  EXPECT_EQ(ParseJSON(TByteString()), nullptr);
  EXPECT_EQ(ParseJSONStr(""), nullptr);
  EXPECT_EQ(ParseJSONStr("[1,"), nullptr);
  // An error deep inside discards what was built so far; no partial tree comes back.
  EXPECT_EQ(ParseJSONStr("{\"a\":[1,{\"b\":nul}]}"), nullptr);
  const std::string deepest = std::string(MaxJSONNestingDepth, '[') + std::string(MaxJSONNestingDepth, ']');
  EXPECT_TRUE(ParseJSONStr(deepest));
  EXPECT_EQ(ParseJSONStr("[" + deepest + "]"), nullptr);
  TRef<TJSONItem> first = ParseJSONStr("[1] [2]");  // text after the value is not read
  EXPECT_EQ(Written(first.Get()), "[1]");
}

TEST(JSONBuilder, EventsOutsideTheTreeAreReported) {
  TRef<TJSONBuilder> builder = New<TJSONBuilder>();
  test::TStdOutCapture out;
  EXPECT_EQ(builder->NewList(TByteString(), false), 0);
  builder->NewValue(TByteString(), TByteString("1"), jvt_Int);
  builder->EndList();
  EXPECT_EQ(builder->Depth(), 0);
  EXPECT_EQ(builder->CurrentList(), nullptr);
  EXPECT_TRUE(out.Lines().empty());

  builder->NewValue(TByteString(), TByteString("2"), jvt_Int);  // a second top-level value: dropped
  EXPECT_EQ(builder->NewList(TByteString(), true), 0);          // a second top-level container too
  builder->NewValue(TByteString("k"), TByteString("3"), jvt_Int);
  builder->EndList();
  builder->EndList();  // nothing is open
  builder->NewValue(TByteString(), TByteString(), TJSONValueTip(7));
  const std::vector<std::string> lines = out.Lines();
  ASSERT_EQ(lines.size(), 6u) << out.Text();
  EXPECT_TRUE(lines[0].starts_with("Assertion: Duplicate JSON Item at qxJSON.cpp"));
  EXPECT_TRUE(lines[1].starts_with("Assertion: Duplicate JSON List Item at qxJSON.cpp"));
  EXPECT_TRUE(lines[2].starts_with("Assertion:  at qxJSON.cpp"));  // depth below 1
  EXPECT_TRUE(lines[3].starts_with("Assertion:  at qxJSON.cpp"));  // no current list
  EXPECT_TRUE(lines[4].starts_with("Assertion: Duplicate JSON Item at qxJSON.cpp"));
  EXPECT_TRUE(lines[5].starts_with("Assertion:  at qxJSON.cpp"));  // no such kind
  // The refused events left the first tree alone: neither the 2 nor the dropped container with its
  // k is in it.
  EXPECT_EQ(Written(builder->Root()), "[1]");

  // TakeRoot hands over the one reference and leaves the builder without a root, so that it can
  // take the next value; Clear drops that one.
  TRef<TJSONItem> root = builder->TakeRoot();
  EXPECT_EQ(builder->Root(), nullptr);
  EXPECT_EQ(root->RefCount(), 1);
  builder->NewValue(TByteString(), TByteString("x"), jvt_String);
  builder->Clear();
  EXPECT_EQ(builder->Root(), nullptr);
}

TEST(JSONBuilder, ValueKindsFromEvents) {
  TRef<TJSONBuilder> builder = New<TJSONBuilder>();
  builder->NewList(TByteString(), true);
  builder->NewValue(TByteString("n"), TByteString(), jvt_Null);
  builder->NewValue(TByteString("t"), TByteString("1"), jvt_Bool);
  builder->NewValue(TByteString("f"), TByteString("true"), jvt_Bool);  // only "1" is true
  builder->NewValue(TByteString("s"), TByteString("a\"b"), jvt_String);
  builder->NewValue(TByteString("i"), TByteString("12x"), jvt_Int);  // no number: its nearest value
  builder->NewValue(TByteString("x"), TByteString("1.5e"), jvt_Float);
  builder->EndList();
  // Both broken numbers end up as 0, not as the digits in front of the fault: 12x does not become
  // 12, nor 1.5e become 1.5.
  EXPECT_EQ(Written(builder->Root()), R"({"n":null,"t":true,"f":false,"s":"a\"b","i":0,"x":0})");
}

// ---------------------------------------------------------------------------------------------
// Streams and files

// Reports a size it never delivers.
class THugeStream : public TMemoryStream {
 public:
  int64_t GetSize() override { return Size; }
  int64_t Size = 0;
};

TEST(JSONStreams, ReadFromTheStreamPosition) {
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  const std::string text = "xx{\"a\":[1,2]}";
  stream->WriteBuffer(ByteSpan(text));
  // Skips the two x, which would not read as JSON; reading starts at the position and not at the
  // beginning.
  stream->SetPosition(2);
  TRef<TJSONItem> tree = ReadJSONFromStream(stream.Get());
  EXPECT_EQ(Written(tree.Get()), R"({"a":[1,2]})");
  EXPECT_EQ(ReadJSONFromStream(stream.Get()), nullptr);  // at the end: nothing left
  EXPECT_EQ(ReadJSONFromStream(nullptr), nullptr);

  // Fewer bytes than announced: what arrives is parsed.
  TRef<THugeStream> shortStream = New<THugeStream>();
  shortStream->WriteBuffer(ByteSpan(std::string_view("[7]")));
  shortStream->SetPosition(0);
  shortStream->Size = 100;
  EXPECT_EQ(Written(ReadJSONFromStream(shortStream.Get()).Get()), "[7]");
  shortStream->SetPosition(0);
  shortStream->Size = MaxJSONStreamSize + 1;  // refused before anything is read
  EXPECT_EQ(ReadJSONFromStream(shortStream.Get()), nullptr);
  EXPECT_EQ(shortStream->GetPosition(), 0);
}

// Files as memory streams, through the hooks of the stream unit.
std::map<std::u16string, TRef<TMemoryStream>>& Files() {
  // Lives as long as the program, which is why TearDown empties it between tests.
  static std::map<std::u16string, TRef<TMemoryStream>> files;
  return files;
}

TRef<TStream> OpenForRead(const std::u16string& name) {
  auto it = Files().find(name);
  if (it == Files().end()) return nullptr;
  // A reader gets its own copy, so that reading does not move the position of the stored stream.
  TRef<TMemoryStream> copy = New<TMemoryStream>();
  copy->Assign(it->second.Get());
  return copy;
}

TRef<TStream> OpenForWrite(const std::u16string& name, bool recreate) {
  if (name.starts_with(u"/readonly/")) return nullptr;
  // Looking up a new name adds an empty entry, which the next line fills. A stream that exists is
  // kept unless it is to be made anew, and the map and the caller then share it.
  TRef<TMemoryStream>& file = Files()[name];
  if (!file || recreate) file = New<TMemoryStream>();
  return file;
}

// Puts the memory files behind the global hooks for one test. The former hooks are saved before
// they are replaced and put back at the end, so that tests run later do not end up in this map.
class JSONFiles : public testing::Test {
 protected:
  void SetUp() override {
    FRead = ReadFile;
    FWrite = WriteFile;
    ReadFile = OpenForRead;
    WriteFile = OpenForWrite;
  }
  void TearDown() override {
    ReadFile = FRead;
    WriteFile = FWrite;
    Files().clear();
  }

 private:
  TReadFileProc FRead = nullptr;
  TWriteFileProc FWrite = nullptr;
};

TEST_F(JSONFiles, WriteAndReadBack) {
  TRef<TJSONObject> root = SampleObject();
  Files()[u"/data/a.json"] = New<TMemoryStream>();
  Files()[u"/data/a.json"]->WriteBuffer(ByteSpan(std::string_view("a much longer former content")));
  EXPECT_TRUE(JSONItemToFile(u"/data/a.json", root.Get(), jwo_Multiline));
  const auto bytes = Files()[u"/data/a.json"]->Bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Written(root.Get(), jwo_Multiline));
  TRef<TJSONItem> back = ReadJSONFromFile(u"/data/a.json");
  EXPECT_EQ(Written(back.Get()), Written(root.Get()));

  EXPECT_FALSE(JSONItemToFile(u"/readonly/b.json", root.Get(), 0));
  EXPECT_EQ(ReadJSONFromFile(u"/data/missing.json"), nullptr);
}

// The tree of a text of a few kilobytes and more is built in blocks of its own, that of a short
// text of a few items is not; either writes back as it was read, an item taken out of it outlives
// the rest, and every block goes when the last of its items does.
TEST(JSONModel, TreesOfLongerTextsLiveInBlocks) {
  // The texts come to about 240, 3300 and 50000 bytes, so the first stays below the 2048 used as
  // the border here and the others lie above it.
  for (const int slides : {3, 40, 600}) {
    SCOPED_TRACE(slides);
    std::string text = "[";
    for (int s = 0; s < slides; ++s) {
      if (s) text += ",";
      text += "{\"name\":\"slide" + std::to_string(s) + "\",\"duration\":" + std::to_string(4000 + s) +
              ",\"objects\":[{\"file\":\"p" + std::to_string(s) + ".jpg\",\"size\":[0.8,0.6]}]}";
    }
    text += "]";
    const bool inBlocks = text.size() > 2048;
    if (slides == 600) {
      ASSERT_GT(text.size(), 16u * 1024);
    }
    // Other objects may hold blocks already, so the test compares with the count before and not
    // with 0.
    const int64_t before = ObjectBlocksInUse();
    TRef<TJSONItem> root = Parse(text);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ObjectBlocksInUse() > before, inBlocks) << text.size();
    EXPECT_EQ(Written(root.Get()), text);
    TRef<TJSONItem> kept = root->GetItems()->RemoveItem(2);
    root.Reset();
    // The root is gone, but in the larger cases the one item taken out still holds its block.
    EXPECT_EQ(ObjectBlocksInUse() > before, inBlocks);
    EXPECT_EQ(Written(kept.Get()),
              "{\"name\":\"slide2\",\"duration\":4002,\"objects\":[{\"file\":\"p2.jpg\","
              "\"size\":[0.8,0.6]}]}");
    kept.Reset();
    EXPECT_EQ(ObjectBlocksInUse(), before);
  }
}

// A thread reading or releasing a tree holds the live-object list for a while; once it is done,
// whatever the size of the tree and whether the text read or not, other threads make objects again
// (a hold left behind would keep them waiting for ever).
TEST(JSONModel, OtherThreadsMakeObjectsAfterAReadAndARelease) {
  const auto numbers = [](int n) {
    std::string text = "[";
    for (int i = 0; i < n; ++i) text += i ? ",1234" : "1234";
    return text + "]";
  };
  struct TCase {
    std::string Name, Text;
    int Items;  // -1: the text does not read
  };
  // The list of 40000 numbers has 200001 bytes; cut at 150000 it loses its closing bracket, so the
  // error comes after 30000 numbers have been read.
  const TCase cases[] = {
      {"short", "{\"a\":[1,2,{\"b\":null}]}", 1},
      {"more items than one hold releases", numbers(10000), 10000},
      {"too long for one hold", numbers(40000), 40000},
      {"broken", "{\"a\":[1,2", -1},
      {"broken and long", numbers(40000).substr(0, 150000), -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TJSONItem> root = ParseJSON(TByteString(c.Text));
    if (c.Items < 0) {
      EXPECT_EQ(root, nullptr);
    } else {
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(TJSONList::GetCount(root->GetItems()), c.Items);
      EXPECT_EQ(Written(root.Get()), c.Text);
    }
    // If the hold were still taken, New in this thread would wait and join would not return, so a
    // failure shows as a hang and not as a failed check. The second thread asks the same after the
    // release.
    std::thread between([] { New<TJSONObject>(); });
    between.join();
    root.Reset();
    std::thread after([] { New<TJSONObject>(); });
    after.join();
  }
}

// Keys of one length that differ in a single byte stay apart, and a key repeated with other bytes
// for the same text (an escape) replaces the first one, at every key length.
TEST(JSONModel, KeysOfOneLengthAreToldApartByTheirBytes) {
  for (const size_t len : {1u, 3u, 4u, 7u, 8u, 12u, 16u, 17u, 30u, 41u}) {
    SCOPED_TRACE(len);
    const std::string base(len, 'k');
    std::vector<std::string> keys;
    for (size_t at = 0; at < len; ++at) {
      std::string key = base;
      key[at] = 'x';
      keys.push_back(key);
    }
    keys.push_back(base);
    std::string text = "{";
    for (size_t i = 0; i < keys.size(); ++i) text += "\"" + keys[i] + "\":" + std::to_string(i) + ",";
    // The first key again, its first letter written as an escape.
    text += "\"\\u00" + std::to_string(int(keys[0][0]) / 16) + "" + "0123456789abcdef"[keys[0][0] % 16] +
            keys[0].substr(1) + "\":99}";
    TRef<TJSONItem> tree = Parse(text);
    ASSERT_TRUE(tree) << text;
    TJSONList* items = tree->GetItems();
    ASSERT_EQ(items->GetCount(), int32_t(keys.size()));
    EXPECT_EQ(items->GetItem(0)->ToInt(-1), 99);
    for (size_t i = 1; i < keys.size(); ++i) {
      EXPECT_EQ(Text(items->GetID(int32_t(i))), keys[i]);
      EXPECT_EQ(items->GetItem(int32_t(i))->ToInt(-1), int32_t(i));
    }
  }
}

}  // namespace
}  // namespace orv
