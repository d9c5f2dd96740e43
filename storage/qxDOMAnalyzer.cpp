// The tokenizer of XML text under the element tree's parse. It keeps the names of the open elements
// itself, so it can tell a closing tag that matches from one that does not, and it never recurses:
// nesting costs it one list entry.

#include "storage/qxDOM.h"

namespace orv {

namespace {

bool IsBlankChar(char16_t c) {
  return IsSpaceOrTab(c) || IsLineEnd(c);
}

// Every code unit from 80h up counts as a name character, surrogate halves included, so names in
// other scripts are read without a character table.
bool IsNameStart(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u':' || c >= 0x80;
}

bool IsNameChar(char16_t c) {
  return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

}  // namespace

TXMLTextAnalyzer::TXMLTextAnalyzer(std::u16string text) : FText(std::move(text)) {}

int64_t TXMLTextAnalyzer::GetTokenPos() {
  return static_cast<int64_t>(FTokenPos);
}

int64_t TXMLTextAnalyzer::GetTokenSize() {
  return static_cast<int64_t>(FTokenSize);
}

// Clearing FHaveClosed here limits the confirmation of an element's end to the time before the
// next token is asked for.
TTokenType TXMLTextAnalyzer::GetNextToken() {
  FHaveClosed = false;
  if (FFailed) return FToken = ttEmpty;
  return FInTag ? ReadTagToken() : ReadContentToken();
}

bool TXMLTextAnalyzer::OpenElement(std::u16string& name) {
  if (FFailed || (FToken != ttElement && FToken != ttEmptyElement)) return false;
  name = FTokenName;
  return true;
}

// Succeeds once for each end read, since FHaveClosed is cleared on success. Names are compared
// exactly, case included.
bool TXMLTextAnalyzer::CloseElement(const std::u16string& name) {
  if (FFailed || !FHaveClosed || FClosedName != name) return false;
  FHaveClosed = false;
  return true;
}

bool TXMLTextAnalyzer::GetAttribute(std::u16string& name, std::u16string& value) {
  if (FFailed || FToken != ttAttribute) return false;
  name = FTokenName;
  value = FTokenValue;
  return true;
}

// The token type is not tested here or in the next two methods, so they must be called right after
// the token they belong to; the value is passed on raw.
void TXMLTextAnalyzer::GetContent(TXMLText* text) {
  if (text) text->SetValue(FTokenValue);
}

void TXMLTextAnalyzer::GetComment(TXMLText* text) {
  if (text) text->SetValue(FTokenValue);
}

void TXMLTextAnalyzer::GetCData(TXMLText* text) {
  if (text) text->SetValue(FTokenValue);
}

// Input that stops early is not a failure to the tokenizer: "<a>" ends with a plain ttEmpty at the
// end of the text. The name still in FOpen is what makes the result false then.
bool TXMLTextAnalyzer::ParseDocument(TXMLElement* element) {
  const bool parsed = Analize(element);
  return parsed && !FFailed && FOpen.empty() && FPos >= FText.size();
}

// The failure is final: GetNextToken tests FFailed before it reads on, so FErrorPos keeps the
// first position reported.
TTokenType TXMLTextAnalyzer::Fail(size_t pos) {
  FFailed = true;
  FErrorPos = static_cast<int64_t>(pos);
  FInTag = false;
  FHaveClosed = false;
  return FToken = ttEmpty;
}

// FPos must already stand behind the token, because the size is taken as FPos - start.
TTokenType TXMLTextAnalyzer::Token(TTokenType type, size_t start) {
  FToken = type;
  FTokenPos = start;
  FTokenSize = FPos - start;
  return type;
}

bool TXMLTextAnalyzer::StartsWith(std::u16string_view s) const {
  return std::u16string_view(FText).substr(FPos, s.size()) == s;
}

void TXMLTextAnalyzer::SkipBlanks() {
  while (FPos < FText.size() && IsBlankChar(FText[FPos])) ++FPos;
}

// On failure FPos has not moved, so callers can report it as the error position.
bool TXMLTextAnalyzer::ReadName(std::u16string& name) {
  if (FPos >= FText.size() || !IsNameStart(FText[FPos])) return false;
  const size_t start = FPos;
  while (FPos < FText.size() && IsNameChar(FText[FPos])) ++FPos;
  name.assign(FText, start, FPos - start);
  return true;
}

// Text runs up to the next "<" or the end of the input. Blanks alone make a text token too, and
// references stay unresolved in the value.
TTokenType TXMLTextAnalyzer::ReadContentToken() {
  FTokenName.clear();
  FTokenValue.clear();
  const size_t start = FPos;
  // The end of the input ends every open element's content; their ends are then never confirmed.
  if (FPos >= FText.size()) return Token(ttEmpty, start);
  if (FText[FPos] != u'<') {
    const size_t end = FText.find(u'<', FPos);
    FPos = end == std::u16string::npos ? FText.size() : end;
    FTokenValue.assign(FText, start, FPos - start);
    return Token(ttText, start);
  }
  return ReadMarkup();
}

TTokenType TXMLTextAnalyzer::ReadMarkup() {
  const size_t start = FPos;
  // Sections that run to a fixed closing text.
  struct TSection {
    std::u16string_view Open, Close;
    TTokenType Type;
  };
  static constexpr TSection sections[] = {
      {u"<!--", u"-->", ttComment},
      {u"<![CDATA[", u"]]>", ttCDATA},
      {u"<?", u"?>", ttDeclaration},
  };
  // These are tried before the "<!" test below, because "<!--" and "<![CDATA[" begin with the same
  // two characters.
  for (const TSection& s : sections) {
    if (!StartsWith(s.Open)) continue;
    const size_t end = FText.find(s.Close, FPos + s.Open.size());
    if (end == std::u16string::npos) return Fail(start);
    // For "<!--a-->" at 0 the closing text is found at 5, so the value is the 5 - 0 - 4 = 1 unit
    // "a" and FPos becomes 8.
    FTokenValue.assign(FText, FPos + s.Open.size(), end - FPos - s.Open.size());
    FPos = end + s.Close.size();
    return Token(s.Type, start);
  }

  if (StartsWith(u"<!")) {
    // A document type declaration: up to the ">" outside quotes and outside its internal subset.
    int32_t brackets = 0;
    char16_t quote = 0;
    for (size_t i = FPos + 2; i < FText.size(); ++i) {
      const char16_t c = FText[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == u'"' || c == u'\'') {
        quote = c;
      } else if (c == u'[') {
        ++brackets;
      } else if (c == u']') {
        if (--brackets < 0) return Fail(i);
      } else if (c == u'>' && brackets == 0) {
        // In "<!DOCTYPE a>" the ">" is at 11, so the value is the 9 units "DOCTYPE a", without
        // "<!" and ">".
        FTokenValue.assign(FText, FPos + 2, i - FPos - 2);
        FPos = i + 1;
        return Token(ttDTD, start);
      }
    }
    return Fail(start);
  }

  if (StartsWith(u"</")) {
    FPos += 2;
    std::u16string name;
    if (!ReadName(name)) return Fail(FPos);
    SkipBlanks();
    if (FPos >= FText.size() || FText[FPos] != u'>') return Fail(FPos);
    // An end tag must name the innermost open element: "<a><b></a>" fails at the position of
    // "</a>".
    if (FOpen.empty() || FOpen.back() != name) return Fail(start);
    ++FPos;
    FOpen.pop_back();
    FHaveClosed = true;
    FClosedName = std::move(name);
    return Token(ttEmpty, start);
  }

  ++FPos;
  std::u16string name;
  if (!ReadName(name)) return Fail(FPos);
  const size_t afterName = FPos;
  SkipBlanks();
  if (StartsWith(u"/>")) {
    // Without attributes the whole element is one token.
    FPos += 2;
    // The name never enters FOpen; the end is recorded at once, so CloseElement can confirm it
    // directly after this token.
    FTokenName = name;
    FHaveClosed = true;
    FClosedName = std::move(name);
    return Token(ttEmptyElement, start);
  }
  // Goes back over the blanks just skipped: ReadTagToken wants to see a blank before an attribute
  // and would refuse the "b" of "<a b='1'>" otherwise.
  FPos = afterName;
  FOpen.push_back(name);
  FTokenName = std::move(name);
  FInTag = true;
  return Token(ttElement, start);
}

TTokenType TXMLTextAnalyzer::ReadTagToken() {
  FTokenName.clear();
  FTokenValue.clear();
  const size_t start = FPos;
  SkipBlanks();
  const bool blankBefore = FPos > start;
  if (FPos >= FText.size()) return Fail(FPos);
  if (StartsWith(u"/>")) {
    FPos += 2;
    FInTag = false;
    FHaveClosed = true;
    // FOpen cannot be empty here, because FInTag is set only after the element's name was pushed.
    FClosedName = FOpen.back();
    FOpen.pop_back();
    return Token(ttEmpty, start);
  }
  if (FText[FPos] == u'>') {
    ++FPos;
    FInTag = false;
    // The ">" is no token of its own; the caller gets the first token of the content instead.
    return ReadContentToken();
  }
  // An attribute, apart from the name or the previous attribute by a blank.
  std::u16string name;
  // The blank is required, so "<a b='1'c='2'>" fails at the "c".
  if (!blankBefore || !ReadName(name)) return Fail(FPos);
  SkipBlanks();
  if (FPos >= FText.size() || FText[FPos] != u'=') return Fail(FPos);
  ++FPos;
  SkipBlanks();
  if (FPos >= FText.size() || (FText[FPos] != u'"' && FText[FPos] != u'\'')) return Fail(FPos);
  // The value ends at the same kind of quote that opened it, so the other kind may stand inside.
  const size_t end = FText.find(FText[FPos], FPos + 1);
  if (end == std::u16string::npos) return Fail(FPos);
  const size_t valueStart = FPos + 1;
  const size_t lt = FText.find(u'<', valueStart);
  // When no "<" follows, lt is npos, which is not less than end, so the value passes.
  if (lt < end) return Fail(lt);
  FTokenName = std::move(name);
  FTokenValue.assign(FText, valueStart, end - valueStart);
  FPos = end + 1;
  return Token(ttAttribute, start);
}

}  // namespace orv
