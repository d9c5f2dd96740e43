/*
 * Checks the built-in style sheet as carried: that it equals the committed file, that its lines
 * end in CR LF, and that nested blocks are indented with spaces. The tests share SheetText, which
 * copies the bytes out of STYLES_TXT.
 */
#include "resources/qxControlStylesRes.h"

#include <string>

#include <gtest/gtest.h>

#include "resources/tests/ResourceTestSupport.h"

namespace orv {
namespace {

std::string SheetText() {
  const std::span<const uint8_t> b = GetBytes(STYLES_TXT);
  return std::string(b.begin(), b.end());
}

TEST(BuiltInStyleSheet, CompiledBytesAreTheCommittedFile) {
  const std::string file = test::ResourceFile("styles.txt");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(SheetText(), file);
}

TEST(BuiltInStyleSheet, EveryLineEndsInCrLf) {
  test::ExpectCrLfLines(SheetText());
}

TEST(BuiltInStyleSheet, ObjectBlocksIndentTwoSpacesALevel) {
  // Within an icon, the layer block is one level deeper than the icon's own keys.
  const std::string text = SheetText();
  // The line ends are part of the searched text, so a changed indent, key order or line end fails
  // as well.
  EXPECT_NE(text.find("object Arrow:vi\r\n  size=5,9\r\n  object layer:vl\r\n    path=m 0,0 l 5,4.5"),
            std::string::npos);
  EXPECT_NE(text.find("[default]\r\nobject def\r\n  fone=0\r\n"), std::string::npos);
  EXPECT_EQ(text.find('\t'), std::string::npos);
}

}  // namespace
}  // namespace orv
