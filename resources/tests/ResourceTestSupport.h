#pragma once
// What the tests of the carried text files share: the committed file's bytes and the line-end rule.

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace orv::test {

// The committed file of resources/ as bytes; empty when it cannot be read.
inline std::string ResourceFile(const std::string& name) {
  std::ifstream in(std::string(ORV_RESOURCES_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every line of Text ends in CR LF, the last one too: no bare CR, no bare LF.
inline void ExpectCrLfLines(const std::string& text) {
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

}  // namespace orv::test
