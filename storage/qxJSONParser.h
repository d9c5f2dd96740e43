#pragma once
// Reader of relaxed JSON held as UTF-8 bytes. It reports what it reads as events to a receiver
// derived from TCustomJSONBuilder: a container opens (with its key and whether it is an object), the
// innermost container closes, a scalar arrives (with its key, its text and its kind).
//
// The dialect: object keys may be bare words, a comma may stand before a closing bracket, null, true
// and false match without regard to case, numbers may carry a "+" or start or end with a point,
// strings may hold raw control bytes and know the escapes \0 \a \b \t \n \v \f \r \e \uXXXX besides
// the escaped byte itself, and text after the first complete value is not looked at. No comments.
//
// The reader keeps its open containers on a stack of its own rather than on the machine stack, and
// refuses to open more than MaxJSONNestingDepth of them, so no input can exhaust the stack. The first
// error ends a parse; its message stays in the parser's Error and nothing is raised or printed.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"

namespace orv {

enum TJSONValueTip : uint8_t {
  jvt_Null = 0,    // empty text
  jvt_Bool = 1,    // "1" for true, "0" for false
  jvt_String = 2,  // the string's bytes with escapes resolved
  jvt_Int = 3,     // the number as written (sign and digits)
  jvt_Float = 4,   // the number as written (sign, digits, point, exponent)
};

// How many containers may be open at once in one parse; opening one more fails the parse with
// "Nesting too deep".
constexpr int32_t MaxJSONNestingDepth = 512;

// Whether the reader takes word whole as a bare word (an object key without quotation marks).
bool IsJSONIdent(const TByteString& word);

// The texts of true and false ("1" and "0"), made once and shared by every reader and tree.
const TByteString& JSONBoolText(bool b);

// The receiver of the parser's events.
class TCustomJSONBuilder : public TRefObject {
 public:
  // The key and text of an event are the receiver's to keep: the reader hands over its own, so that
  // a tree takes them without another count on their arrays.
  // A container opens; the result is the receiver's own (the tree builder gives its depth before).
  virtual int32_t NewList(TByteString key, bool isObject) = 0;
  // The innermost open container closes.
  virtual void EndList() = 0;
  virtual void NewValue(TByteString key, TByteString text, TJSONValueTip tip) = 0;
  // NewValue with the text given as UTF-16.
  void NewStrValue(const TByteString& key, std::u16string_view text, TJSONValueTip tip);
};

// Prints the events to standard output, one line each, every item followed by a comma.
class TJSONDebugBuilder : public TCustomJSONBuilder {
 public:
  int32_t NewList(TByteString key, bool isObject) override;
  void EndList() override;
  void NewValue(TByteString key, TByteString text, TJSONValueTip tip) override;

 private:
  // The indent and, inside an object, the quoted key and a colon.
  std::string LineStart(const TByteString& key) const;
  // A comma while a container is open.
  std::string LineEnd() const;

  std::string FIndent;  // two spaces per open container
  std::string FStack;   // "O" or "A" per open container, the innermost first
};

struct TJSONParser {
  TByteString Text;
  int32_t Position = 0;  // the next byte to read
  int32_t End = 0;
  TCustomJSONBuilder* Builder = nullptr;  // set only while Parse runs; not owned
  std::u16string Error;                   // the last error's message

  // Takes the text and starts at its first byte.
  void SetText(const TByteString& text);
  void SetString(std::u16string_view s);
  void Reset();
  // Reads one value from the current position and reports it to builder; true when the value was
  // read completely. A nil builder is an assertion and reads nothing. May be called again to read a
  // following value from where the previous one ended.
  bool Parse(TCustomJSONBuilder* builder);

  // Moves over every byte below 33; true when a byte remains.
  bool SkipSpaces();
  // The byte at the position, 0 at the end.
  uint8_t CurChar() const { return Position >= 0 && Position < End ? Text.GetChar(Position) : 0; }
  bool IsEOF() const { return Position >= End; }
  // Stores the message and returns true; a failing step then fails.
  bool SetError(std::u16string message);

  // A bare word: "$", "_", ASCII letters and every byte from 128, digits after the first byte.
  bool GetIdent(TByteString& word);
  // A string in quotation marks, escapes resolved.
  bool GetString(TByteString& text);
  // A number as written; isFloat when it has a point or an exponent.
  bool GetNum(TByteString& text, bool& isFloat);
  // One value under key, containers with everything they hold.
  bool ParseValue(const TByteString& key);

 private:
  // Reads a scalar (reported to the builder) or opens a container (reported and pushed on closers).
  bool ReadItem(TByteString& key, std::string& closers);
  // After an opening bracket or a comma: closes the containers that end here, and reads the key of
  // the next item when one follows. done is set when the outermost container has closed.
  bool NextItem(std::string& closers, TByteString& key, bool afterItem, bool& done);
  bool Fail(std::u16string message);
  // GetString and GetNum once the position is known to be at the value's first byte.
  bool ReadString(TByteString& text);
  bool ReadNumber(TByteString& text, bool& isFloat);
  // text[pos, pos + len) as a byte string, shared with an equal one met before while Parse runs.
  TByteString Piece(int32_t pos, int32_t len);

  TByteStringShare* FShare = nullptr;  // set only while Parse runs
};

}  // namespace orv
