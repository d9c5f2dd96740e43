/*
 * Checks the event-driven JSON reader by the events it sends, the message it leaves and the byte
 * it stops at. A byte text goes into ParseBytes, which gives it to a new parser with a new
 * recorder, so the table-driven cases share no state. The recorder turns the calls it gets into
 * short strings, and a test compares that list with the expected one. Some tests keep one parser
 * over several Parse calls, where Position carries over from call to call. The last two tests
 * watch what TJSONDebugBuilder prints, with standard output captured.
 */
#include "storage/qxJSONParser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Text;
using test::Utf8;

// Records the events as short texts: "key{" or "key[" for an opening container, "}" for any close,
// "key=text/tip" for a scalar.
class TRecorder : public TCustomJSONBuilder {
 public:
  int32_t NewList(TByteString key, bool isObject) override {
    Events.push_back(Text(key) + (isObject ? "{" : "["));
    // Returns the nesting level before the new container is counted, so an outermost one gets 0
    // and a container inside it gets 1.
    return Depth++;
  }
  void EndList() override {
    Events.push_back("}");
    --Depth;
  }
  void NewValue(TByteString key, TByteString text, TJSONValueTip tip) override {
    // The kind itself is the index, so the order of these texts has to follow the numeric values
    // of TJSONValueTip.
    static const char* const kTips[] = {"null", "bool", "str", "int", "float"};
    Events.push_back(Text(key) + "=" + Text(text) + "/" + kTips[tip]);
  }

  std::vector<std::string> Events;
  int32_t Depth = 0;
};

struct TParseResult {
  bool Ok;
  std::string Error;
  std::vector<std::string> Events;
  int32_t Position;
};

// Runs one text through a parser of its own. The events are copied into the result because the
// recorder goes away with its reference at the end of the call.
TParseResult ParseBytes(std::string_view text) {
  TJSONParser parser;
  parser.SetText(TByteString(text));
  TRef<TRecorder> recorder = New<TRecorder>();
  const bool ok = parser.Parse(recorder.Get());
  return {ok, Utf8(parser.Error), recorder->Events, parser.Position};
}

using TEvents = std::vector<std::string>;

TEST(JSONParser, ReadsRelaxedTexts) {
  struct TCase {
    std::string Text;
    TEvents Events;
  };
  // Forms beyond strict JSON that must read: bare keys, a comma before the closing bracket,
  // literals in upper or mixed case, and control bytes as blanks among them. A number ends at the
  // first byte that cannot continue it, so 1.2.3 gives 1.2 and the rest stays unread. An empty key
  // leaves nothing in front of the "=", which looks the same as a value without key.
  const std::vector<TCase> cases = {
      {"{a:1,}", {"{", "a=1/int", "}"}},
      {"[1,2,]", {"[", "=1/int", "=2/int", "}"}},
      {"{}", {"{", "}"}},
      {"[ ]", {"[", "}"}},
      {" \t\r\n\x01[\n1\n]", {"[", "=1/int", "}"}},
      {"NULL", {"=/null"}},
      {"True", {"=1/bool"}},
      {"FALSE", {"=0/bool"}},
      {"{$x_1:null}", {"{", "$x_1=/null", "}"}},
      {"{\xC3\xA9t\xC3\xA9_2:1}", {"{", "\xC3\xA9t\xC3\xA9_2=1/int", "}"}},
      {"{\"\":1}", {"{", "=1/int", "}"}},
      {"{\"a b\" : [true, {c:\"x\"}]}", {"{", "a b[", "=1/bool", "{", "c=x/str", "}", "}", "}"}},
      {"123abc", {"=123/int"}},
      {"[1]]]", {"[", "=1/int", "}"}},
      {"1e5", {"=1e5/float"}},
      {"2.0", {"=2.0/float"}},
      {"-7", {"=-7/int"}},
      {"+5", {"=+5/int"}},
      {"5.", {"=5./float"}},
      {".5", {"=.5/float"}},
      {"-0.5E-3", {"=-0.5E-3/float"}},
      {"007", {"=007/int"}},
      {"1.2.3", {"=1.2/float"}},
      {"\"a\\q\"", {"=aq/str"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TParseResult r = ParseBytes(c.Text);
    EXPECT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Events, c.Events);
  }
}

TEST(JSONParser, LeavesThePositionBehindTheValue) {
  EXPECT_EQ(ParseBytes("123abc").Position, 3);
  EXPECT_EQ(ParseBytes("[1]]]").Position, 3);
  EXPECT_EQ(ParseBytes("  true  ").Position, 6);
}

TEST(JSONParser, ReportsTheFirstError) {
  struct TCase {
    std::string Text;
    std::string Error;
    TEvents Events;  // what the receiver saw before the error
  };
  // Messages are compared letter by letter, so their spelling here has to equal the parser's. The
  // end of the text and a wrong byte are told apart: "[" waits for a value or a bracket, "[,]" for
  // an identifier. A word is taken whole, which is why nullx fails while 123abc reads as 123. A
  // byte order mark is not skipped and counts as a bad value.
  const std::vector<TCase> cases = {
      {"", "Wait for Value", {}},
      {"  \n", "Wait for Value", {}},
      {"[1 2]", "Wait for \",\" or \"]\"", {"[", "=1/int"}},
      {"{a:1 b:2}", "Wait for \",\" or \"}\"", {"{", "a=1/int"}},
      {"[1", "Wait for \",\" or \"]\"", {"[", "=1/int"}},
      {"[", "Wait for Value or \"]\"", {"["}},
      {"[1,", "Wait for Value or \"]\"", {"[", "=1/int"}},
      {"{", "Wait for Ident or \"}\"", {"{"}},
      {"{a:1,  ", "Wait for Ident or \"}\"", {"{", "a=1/int"}},
      {"{\"a\" 1}", "Wait for \":\"", {"{"}},
      {"{a", "Wait for \":\"", {"{"}},
      {"{\"a", "Wait Ident", {"{"}},
      {"{1a:1}", "Wait for Ident", {"{"}},
      {"{,}", "Wait for Ident", {"{"}},
      {"[,]", "Wait for Ident", {"["}},
      {"{a:}", "Wait for Ident", {"{"}},
      {"{a:", "Wait for Value", {"{"}},
      {"nul", "Invaliv Value", {}},
      {"[nullx]", "Invaliv Value", {"["}},
      {"\xEF\xBB\xBF{}", "Invaliv Value", {}},
      {"'a'", "Wait for Ident", {}},
      {"1e", "Wait for Exponent", {}},
      {"1e+", "Wait for Exponent", {}},
      {"-", "Wait for Number", {}},
      {"+.", "Wait for Number", {}},
      {".e5", "Wait for Number", {}},
      {"\"abc", "Unterminated String", {}},
      {"[\"abc\\\"]", "Unterminated String", {"["}},
      {"\"abc\\", "Wait for Escaped Char", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TParseResult r = ParseBytes(c.Text);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, c.Error);
    EXPECT_EQ(r.Events, c.Events);
  }
}

TEST(JSONParser, ErrorPositions) {
  EXPECT_EQ(ParseBytes("\"abc").Position, 4);  // unterminated: at the end
  EXPECT_EQ(ParseBytes("1e+x").Position, 3);   // missing exponent digit: after the sign
  EXPECT_EQ(ParseBytes("[1 2]").Position, 3);  // at the byte that is neither "," nor "]"
}

TEST(JSONParser, ResolvesEscapes) {
  struct TCase {
    std::string Text;      // between the quotation marks
    std::string Expected;  // the bytes handed over
  };
  const std::vector<TCase> cases = {
      {"\\u00e9", "\xC3\xA9"},
      {"\\u0041\\u07FF", "A\xDF\xBF"},
      {"\\uD83D\\uDE00", "\xED\xA0\xBD\xED\xB8\x80"},  // each half on its own
      {"\\u0000", std::string(1, '\0')},
      {"\\uZZ1g", "\x10"},  // other bytes count as 0
      {"\\u12", "12"},      // too short: the backslash and the "u" go
      {"x\\u", "x"},
      {"\\0\\a\\b\\t\\n\\v\\f\\r\\e", std::string("\0\a\b\t\n\v\f\r\x1B", 9)},
      {"\\\"\\\\\\/\\'\\x\\\x01", "\"\\/'x\x01"},
      {"raw\ttab\nline\x01", "raw\ttab\nline\x01"},
      {"\\u00e9\\u", "\xC3\xA9"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TParseResult r = ParseBytes("\"" + c.Text + "\"");
    ASSERT_TRUE(r.Ok) << r.Error;
    // Has to hold before Events[0] is read below; a failed EXPECT would go on and read past the
    // list.
    ASSERT_EQ(r.Events.size(), 1u);
    EXPECT_EQ(r.Events[0], "=" + c.Expected + "/str");
  }
}

// The closing quotation mark is the first one no backslash takes, wherever escapes, quotation marks
// and backslashes stand.
TEST(JSONParser, FindsTheClosingQuotationMark) {
  struct TCase {
    std::string Text;
    TEvents Events;
    std::string Error;
  };
  // What counts is how the backslashes pair up. Three of them before a quotation mark make one
  // backslash and an escaped mark, so the string stays open; three at the very end leave the last
  // one with nothing to escape, which gives the other message.
  const std::vector<TCase> cases = {
      {R"(["a\"b","c"])", {"[", "=a\"b/str", "=c/str", "}"}, ""},
      {R"(["\\","x"])", {"[", "=\\/str", "=x/str", "}"}, ""},
      {R"(["\\\"","x"])", {"[", "=\\\"/str", "=x/str", "}"}, ""},
      {R"(["\"\"\"",1])", {"[", "=\"\"\"/str", "=1/int", "}"}, ""},
      {R"({"k\"":"v\\"})", {"{", "k\"=v\\/str", "}"}, ""},
      {R"(["ab\\\\"])", {"[", "=ab\\\\/str", "}"}, ""},
      {R"(["a\"b)", {"["}, "Unterminated String"},
      {R"(["a\\\")", {"["}, "Unterminated String"},
      {R"(["a\\\)", {"["}, "Wait for Escaped Char"},
      {"[\"" + std::string(5000, 'x') + "\\\"" + std::string(5000, 'y') + "\"]",
       {"[", "=" + std::string(5000, 'x') + "\"" + std::string(5000, 'y') + "/str", "}"},
       ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text.substr(0, 40));
    TParseResult r = ParseBytes(c.Text);
    EXPECT_EQ(r.Ok, c.Error.empty());
    EXPECT_EQ(r.Error, c.Error);
    EXPECT_EQ(r.Events, c.Events);
  }
  // Thousands of escapes in one string, terminated or not.
  std::string many;
  // Adds 40000 bytes that decode to 20000 quotation marks. Without a closing mark the parser stops
  // at the end, at 40001 with the opening mark.
  for (int32_t i = 0; i < 20000; ++i) many += "\\\"";
  TParseResult closed = ParseBytes("\"" + many + "\"");
  ASSERT_TRUE(closed.Ok);
  EXPECT_EQ(closed.Events, TEvents{"=" + std::string(20000, '"') + "/str"});
  TParseResult open = ParseBytes("\"" + many);
  EXPECT_EQ(open.Error, "Unterminated String");
  EXPECT_EQ(open.Position, int32_t(many.size()) + 1);
}

// Strings of every length around the reach of the first look for their end (the first 24 bytes near
// the text's end, two chunks of 16 bytes elsewhere), with an escaped quotation mark or backslash at
// the edges of those reaches, closed with little or much text behind them, or running to the end.
TEST(JSONParser, StringsEndWhereTheirQuotationMarkIs) {
  const std::string longTail = "\"" + std::string(40, 'y') + "\"";
  for (size_t len = 0; len <= 48; ++len) {
    // For len 0 the entry len - 1 wraps round to the largest size_t and the check below skips it.
    // An entry equal to len passes the check and stands for a string without an escape.
    for (const size_t at :
         {size_t(0), size_t(1), size_t(14), size_t(15), size_t(16), size_t(17), size_t(22), size_t(23),
          size_t(24), size_t(25), size_t(30), size_t(31), size_t(32), size_t(33), len - 1, len}) {
      if (at > len) continue;
      for (const char escaped : {'"', '\\'}) {
        SCOPED_TRACE(std::to_string(len) + " " + std::to_string(at) + " " + escaped);
        std::string body(len, 'x'), value(len, 'x');
        if (at < len) {
          body.replace(at, 1, std::string("\\") + escaped);
          value[at] = escaped;
        }
        TParseResult closed = ParseBytes("[\"" + body + "\",1]");
        ASSERT_TRUE(closed.Ok) << closed.Error;
        EXPECT_EQ(closed.Events, (TEvents{"[", "=" + value + "/str", "=1/int", "}"}));
        TParseResult followed = ParseBytes("[\"" + body + "\"," + longTail + "]");
        ASSERT_TRUE(followed.Ok) << followed.Error;
        EXPECT_EQ(followed.Events,
                  (TEvents{"[", "=" + value + "/str", "=" + std::string(40, 'y') + "/str", "}"}));
        TParseResult open = ParseBytes("[\"" + body);
        EXPECT_EQ(open.Error, "Unterminated String");
        TParseResult openFollowed = ParseBytes("[\"" + body + std::string(40, ' '));
        EXPECT_EQ(openFollowed.Error, "Unterminated String");
      }
    }
  }
}

// Keys and values that repeat through a text each arrive with their own bytes.
TEST(JSONParser, RepeatedKeysAndValuesArriveIntact) {
  std::string text = "[";
  TEvents want = {"["};
  // The three remainders repeat together after 7 * 11 * 13 = 1001 rounds, so keys, values and
  // numbers come back in changing combinations while the u names stay unique. The first object
  // reads {"k0":"v0","u0":0,name:"u0"}.
  for (int32_t i = 0; i < 3000; ++i) {
    const std::string key = "k" + std::to_string(i % 7);
    const std::string value = "v" + std::to_string(i % 11);
    const std::string number = std::to_string(i % 13);
    const std::string unique = "u" + std::to_string(i);
    text += (i ? "," : "") + std::string("{\"") + key + "\":\"" + value + "\",\"" + unique + "\":" + number +
            ",name:" + "\"" + unique + "\"}";
    want.insert(want.end(), {"{", key + "=" + value + "/str", unique + "=" + number + "/int",
                             "name=" + unique + "/str", "}"});
  }
  text += "]";
  want.push_back("}");
  TParseResult r = ParseBytes(text);
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Events, want);
}

TEST(JSONParser, NestingBeyondTheLimitFailsCleanly) {
  const std::string deepest(MaxJSONNestingDepth, '[');
  TParseResult ok = ParseBytes(deepest + std::string(MaxJSONNestingDepth, ']'));
  EXPECT_TRUE(ok.Ok) << ok.Error;

  // The limit itself is still allowed. One bracket more is refused at its own offset, so the
  // position equals the limit and the receiver has seen that many openings and no close.
  TParseResult tooDeep = ParseBytes(deepest + "[]" + std::string(MaxJSONNestingDepth, ']'));
  EXPECT_FALSE(tooDeep.Ok);
  EXPECT_EQ(tooDeep.Error, "Nesting too deep");
  EXPECT_EQ(tooDeep.Events.size(), size_t(MaxJSONNestingDepth));  // the refused one is not reported
  EXPECT_EQ(tooDeep.Position, MaxJSONNestingDepth);

  TParseResult huge = ParseBytes(std::string(1000000, '[') + std::string(1000000, '{'));
  EXPECT_FALSE(huge.Ok);
  EXPECT_EQ(huge.Error, "Nesting too deep");
}

TEST(JSONParser, ParseGoesOnWhereTheLastValueEnded) {
  TJSONParser parser;
  parser.SetString(u"1 \"é\" [x]");
  TRef<TRecorder> recorder = New<TRecorder>();
  EXPECT_TRUE(parser.Parse(recorder.Get()));
  EXPECT_TRUE(parser.Parse(recorder.Get()));
  EXPECT_FALSE(parser.Parse(recorder.Get()));
  // The three calls took the 1, the string and the list that breaks off at x. The opening of that
  // list had already been sent when the error came.
  EXPECT_EQ(recorder->Events, (TEvents{"=1/int", "=\xC3\xA9/str", "["}));
  EXPECT_EQ(Utf8(parser.Error), "Invaliv Value");
  EXPECT_EQ(parser.Builder, nullptr);

  // The message stays until the next error; Reset starts over.
  parser.Reset();
  EXPECT_TRUE(parser.Parse(recorder.Get()));
  EXPECT_EQ(Utf8(parser.Error), "Invaliv Value");
}

TEST(JSONParser, NilReceiverIsAnAssertion) {
  TJSONParser parser;
  parser.SetString(u"[1]");
  test::TStdOutCapture out;
  EXPECT_FALSE(parser.Parse(nullptr));
  EXPECT_EQ(parser.Position, 0);
  ASSERT_EQ(out.Lines().size(), 1u);
  EXPECT_TRUE(out.Lines()[0].starts_with("Assertion:  at qxJSONParser.cpp line:")) << out.Text();
}

TEST(JSONParser, ReceiverExceptionForgetsTheReceiver) {
  class TThrowing : public TRecorder {
   public:
    void NewValue(TByteString, TByteString, TJSONValueTip) override { throw std::runtime_error("x"); }
  };
  TJSONParser parser;
  parser.SetString(u"[1]");
  TRef<TThrowing> receiver = New<TThrowing>();
  EXPECT_THROW(parser.Parse(receiver.Get()), std::runtime_error);
  // The exception passes through Parse to the caller, and the receiver has to be dropped on that
  // way out as well as on a normal return.
  EXPECT_EQ(parser.Builder, nullptr);
}

TEST(JSONParser, NewStrValueHandsOverUTF8) {
  TRef<TRecorder> recorder = New<TRecorder>();
  // The recorder overrides NewValue alone for scalars, so an event seen here shows that
  // NewStrValue converts the UTF-16 text and then calls NewValue.
  recorder->NewStrValue(TByteString("k"), u"ä", jvt_String);
  EXPECT_EQ(recorder->Events, (TEvents{"k=\xC3\xA4/str"}));
}

TEST(JSONDebugBuilder, PrintsEveryEventOnALine) {
  TJSONParser parser;
  parser.SetText(TByteString(R"({"a":[1,2.5,"x",true,null],"b":{}})"));
  TRef<TJSONDebugBuilder> debug = New<TJSONDebugBuilder>();
  test::TStdOutCapture out;
  ASSERT_TRUE(parser.Parse(debug.Get()));
  // Two blanks per level, and a comma after whatever stands inside a container, the last item
  // included; the outermost close has none. The closing bracket matches the opening one, although
  // EndList is not told which kind ends.
  const std::vector<std::string> expected = {
      "{",         "  \"a\":[", "    1,",    "    2.5,", "    \"x\",", "    true,",
      "    null,", "  ],",      "  \"b\":{", "  },",     "}",
  };
  EXPECT_EQ(out.Lines(), expected);
}

TEST(JSONDebugBuilder, UnbalancedEndAndUnknownKindAreAssertions) {
  TRef<TJSONDebugBuilder> debug = New<TJSONDebugBuilder>();
  test::TStdOutCapture out;
  debug->EndList();
  ASSERT_EQ(out.Lines().size(), 1u);
  EXPECT_TRUE(out.Lines()[0].starts_with("Assertion:  at qxJSONParser.cpp")) << out.Text();
  out.Clear();
  EXPECT_EQ(debug->NewList(TByteString("k"), false), 0);
  EXPECT_EQ(debug->NewList(TByteString("k"), true), 1);
  // The integer is beyond 32 bits and must come out digit for digit, while the float goes through
  // a number and changes its form from 1e5 to 1e+05.
  debug->NewValue(TByteString("n"), TByteString("12345678901"), jvt_Int);
  debug->NewValue(TByteString("f"), TByteString("1e5"), jvt_Float);
  debug->NewValue(TByteString("b"), TByteString("true"), jvt_Bool);  // only "1" is true
  // An unknown kind prints the assertion first and then the line with its key and no value, which
  // makes seven lines for six calls.
  debug->NewValue(TByteString("x"), TByteString(), TJSONValueTip(9));
  const std::vector<std::string> lines = out.Lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "[");
  EXPECT_EQ(lines[1], "  {");
  EXPECT_EQ(lines[2], "    \"n\":12345678901,");
  EXPECT_EQ(lines[3], "    \"f\":1e+05,");
  EXPECT_EQ(lines[4], "    \"b\":false,");
  EXPECT_TRUE(lines[5].starts_with("Assertion:  at qxJSONParser.cpp")) << lines[5];
  EXPECT_EQ(lines[6], "    \"x\":,");
}

}  // namespace
}  // namespace orv
