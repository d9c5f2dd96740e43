#pragma once
// The line classifier of the INI-like text and the loading of its bytes.
//
// A line ends at CR LF, LF CR, a lone CR, a lone LF or the end of the text. Leading blanks (bytes 0 to
// 32 except CR and LF) are skipped and counted; the first byte after them decides the line's type:
//   a line end or the end    text, empty
//   ";" or "="               text, from that byte to the last non-blank byte
//   "[" with a "]" later     section: the name inside, trimmed; the rest of the line is ignored
//   "[" without "]"          text, the whole line from the "["
//   the keyword object       object header: the name up to the last ":", the type after it, trimmed
//   the keyword end          end of the innermost object; the rest of the line is ignored
//   anything with a "="      ident: trimmed ident before the first "=", trimmed value after it
//   anything else            text, to the last non-blank byte
// A keyword is "object" or "end" in any ASCII case, not followed by an identifier character
// (0-9, A-Z, a-z, "_") nor, after blanks, by "=".
//
// The classifier works on byte positions in one UTF-8 text and copies nothing. The reader that builds
// the tree from the lines is TIniList::Parse (qxIni).

#include <cstdint>
#include <string>

#include "foundation/qxByteString.h"
#include "foundation/qxStream.h"

namespace orv {

enum TIniLineType : int32_t {
  ilt_Text = 0,
  ilt_Ident = 1,
  ilt_Section = 2,
  ilt_Object = 3,
  ilt_ObjectEnd = 4,
};

// The line end met after a line.
enum TLineTerm : int32_t {
  lt_Eof = 0,   // end of the text
  lt_0D0A = 1,  // CR LF
  lt_0A0D = 2,  // LF CR
  lt_0D = 3,    // a lone CR
  lt_0A = 4,    // a lone LF
};

// The state of a parse over one text and what ParseIniLine found in the last line. The caller sets
// Text, Pos and EndPos; each ParseIniLine moves Pos past the line it classified.
struct TIniParserParams {
  int32_t IdPos = 0;    // ident, section name or object name of the last line
  int32_t IdLen = 0;    // 0 when there is none
  int32_t DataPos = 0;  // value, text or object type of the last line
  int32_t DataLen = 0;  // 0 or less: empty
  TByteString Text;     // the whole UTF-8 text
  int32_t Pos = 0;      // where the next line begins
  int32_t EndPos = 0;   // where the parse stops (normally the length of Text)
  int32_t LineStart = 0;
  int32_t Indent = 0;  // leading blank bytes of the last line
  TLineTerm LineTerm = lt_Eof;

  // A parse of the whole text.
  void Init(const TByteString& text);

  TByteString GetId() const;
  std::u16string GetIdString() const;
  // The case-folded hash of the name bytes.
  uint32_t GetIdHash() const;
  TByteString GetData() const;
  std::u16string GetDataString() const;
};

// Classifies the line at Pos, fills the line fields and moves Pos past the line end. Every scan is
// bounded by the length of Text; a line that begins at or beyond EndPos is an empty text line.
TIniLineType ParseIniLine(TIniParserParams& params);

// Reads the rest of the stream as UTF-8 text (ReadTextData with the system's default code page):
// true and the text, or false and an empty text. With freeStream the call takes over the caller's
// reference and releases it afterwards, also after a failure. A nil stream gives false.
bool LoadTextFromStream(TStream* stream, bool freeStream, TByteString& text);
// LoadTextFromStream of the file opened through the ReadFile hook.
bool LoadTextFromFile(const std::u16string& fileName, TByteString& text);

}  // namespace orv
