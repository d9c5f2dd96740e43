/*
 * Turns the action texts of a project into action records. String2ActionInfo compares a lower-case
 * copy of the text with whole words first and then with prefixes that end in "(", and answers
 * DefAction when neither fits. The argument is cut from the text as written, so its capitals
 * survive.
 */
#include "show/loading/ZylActionTypes.h"

#include <charconv>

#include "foundation/vuZivuvoRadez.h"

namespace orv {

namespace {

struct TWord {
  const char16_t* Text;
  TZylAction Action;
};

// These match only as the whole text and carry no argument. All get index 0, which is how
// gotofirstslide becomes a go-to action for slide 0.
constexpr TWord kWords[] = {
    {u"exit", tpa_Exit},
    {u"nextslide", tpa_Next},
    {u"prevslide", tpa_Prev},
    {u"help", tpa_Help},
    {u"gotofirstslide", tpa_GoToSlide},
    {u"pause", tpa_Pause},
    {u"print", tpa_Print},
    {u"stop", tpa_Stop},
    {u"closedialog", tpa_CloseDialog},
    {u"saveslide", tpa_SaveSlide},
    {u"changeprinter", tpa_ChangePrinter},
};

// The argument starts at a 1-based position and is the text's length less Tail characters long.
struct TPrefix {
  const char16_t* Text;
  TZylAction Action;
  int32_t Start;
  int32_t Tail;
};

// gotoslide(5) has 12 characters: the argument starts at 11 and is 12 - 11 = 1 long. The other
// rows pass over one more character on either side, as in runapp("a"), where it starts at 9 and is
// 11 - 10 = 1 long. The "(" in the prefixes keeps runapp( from catching runappandexit(.
constexpr TPrefix kPrefixes[] = {
    {u"gotoslide(", tpa_GoToSlide, 11, 11},
    {u"openwebsite(", tpa_OpenWebPage, 14, 15},
    {u"writeemail(", tpa_WriteEmail, 13, 14},
    {u"runapp(", tpa_RunApp, 9, 10},
    {u"runappandexit(", tpa_RunAppAndExit, 16, 17},
    {u"runpresentation(", tpa_RunPresentation, 18, 19},
    {u"runpresentationandreturn(", tpa_RunPresentationAndReturn, 27, 28},
    {u"opendialog(", tpa_OpenDialog, 13, 14},
};

// A whole decimal number, else -1.
int32_t SlideNumber(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) {
    // Must come before the narrowing to char, which could turn a foreign letter into a digit:
    // U+0135 would become "5".
    if (c > 127) return -1;
    ascii.push_back(char(c));
  }
  int32_t value = 0;
  const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  // from_chars stops at the first character that does not fit, so the end is compared too: "5a"
  // gives -1, as does a number beyond 32 bits. A minus sign is accepted.
  if (ascii.empty() || ec != std::errc() || ptr != ascii.data() + ascii.size()) return -1;
  return value;
}

}  // namespace

TZylActionInfo ActionInfo(TZylAction action, int32_t index, std::u16string param) {
  return TZylActionInfo{action, index, std::move(param)};
}

TZylActionInfo String2ActionInfo(std::u16string_view s) {
  const std::u16string lower = WideLowerCase(s);
  for (const TWord& word : kWords)
    if (lower == word.Text) return ActionInfo(word.Action, 0, {});
  const int32_t n = int32_t(s.size());
  for (const TPrefix& prefix : kPrefixes) {
    if (!std::u16string_view(lower).starts_with(prefix.Text)) continue;
    const int32_t count = n - prefix.Tail;
    std::u16string param;
    // A text cut short, such as "runapp(", gives a count of zero or less and keeps the argument
    // empty. For gotoslide() the index then becomes -1.
    if (count > 0 && prefix.Start - 1 < n)
      param = std::u16string(s.substr(size_t(prefix.Start - 1), size_t(count)));
    // Read before the next line moves param away.
    const int32_t index = prefix.Action == tpa_GoToSlide ? SlideNumber(param) : 0;
    return ActionInfo(prefix.Action, index, std::move(param));
  }
  return DefAction;
}

}  // namespace orv
