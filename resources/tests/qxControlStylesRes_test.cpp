#include "resources/qxControlStylesRes.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace orv {
namespace {

std::string ResourceFile(const std::string& name) {
  std::ifstream in(std::string(ORV_RESOURCES_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SheetText() {
  const TBytes& b = GetBytes(STYLES_TXT);
  return std::string(b.begin(), b.end());
}

TEST(BuiltInStyleSheet, CompiledBytesAreTheCommittedFile) {
  const std::string file = ResourceFile("styles.txt");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(SheetText(), file);
}

TEST(BuiltInStyleSheet, EveryLineEndsInCrLf) {
  const std::string text = SheetText();
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
    } else if (text[i] == '\r') {
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
    }
  }
}

TEST(BuiltInStyleSheet, ObjectBlocksIndentTwoSpacesALevel) {
  // Within an icon, the layer block is one level deeper than the icon's own keys.
  const std::string text = SheetText();
  EXPECT_NE(text.find("object Arrow:vi\r\n  size=5,9\r\n  object layer:vl\r\n    path=m 0,0 l 5,4.5"),
            std::string::npos);
  EXPECT_NE(text.find("[default]\r\nobject def\r\n  fone=0\r\n"), std::string::npos);
  EXPECT_EQ(text.find('\t'), std::string::npos);
}

}  // namespace
}  // namespace orv
