#pragma once
// The macros a show author may put into the text of a text object: the slide number, the number of
// slides, and data of the slide's main images (file name and path parts, pixel size, EXIF and IPTC
// fields). The parser knows the macro syntax and how some values are derived; the values come from
// its owner through OnGetValue.
//
// Macro names match without regard to the case of their letters. After a value is inserted the
// search goes on behind it, so a value that holds its own macro is not expanded again and expansion
// always ends.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/SysObj.h"
#include "foundation/qxStrings.h"

namespace orv {

// Supplies the value of one macro. Macro is spelled as the parser spells it ("<%SlideIndex%>", or an
// image-macro suffix such as ".PathNameExt%>"); Num is the image number (1 for the slide macros, -1
// when the text gave none); Value starts empty.
using TMTGetValueEvent = std::function<void(const std::u16string& macro, int32_t num, std::u16string& value)>;

class TMTParser : public TRefObject {
 public:
  // Fills Suffixes; the owner then sets OnGetValue.
  TMTParser();
  void Dispose() override;

  // The expanded text; an empty result becomes " ". Without OnGetValue an assertion is reported and
  // every macro expands to nothing.
  std::u16string Parse(const std::u16string& text);
  // Replaces every occurrence of one plain macro.
  void ConvertCommon(std::u16string& s, std::u16string_view macro);
  // Replaces every image macro: "<%MainImg", an optional image number, a suffix.
  void ConvertMacroImage(std::u16string& s);

  // The 27 image-macro suffixes; index = row of the suffix table.
  TRef<TStringList> Suffixes;
  TMTGetValueEvent OnGetValue;

 private:
  std::u16string GetValue(const std::u16string& macro, int32_t num);
  std::u16string GetImageValue(int32_t row, int32_t num);
};

}  // namespace orv
