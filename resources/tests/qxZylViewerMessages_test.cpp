/*
 * Checks the built-in message table: its bytes against the committed file, its byte order mark and
 * line ends, the fixed layout of its sections, and a few values that are easily damaged by
 * editing. TableText gives the raw bytes and TableLines cuts them into lines, on whose fixed
 * positions the layout tests rely.
 */
#include "resources/qxZylViewerMessages.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resources/tests/ResourceTestSupport.h"

namespace orv {
namespace {

std::string TableText() {
  const std::span<const uint8_t> b = GetBytes(MESSAGES_TXT);
  return std::string(b.begin(), b.end());
}

// Only text closed by CR LF becomes a line, so a last piece without a line end would be dropped.
// Blank lines are kept as empty strings, because the layout test counts them.
std::vector<std::string> TableLines() {
  const std::string text = TableText();
  std::vector<std::string> lines;
  size_t start = 3;  // after the byte order mark
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

TEST(MessagesTable, CompiledBytesAreTheCommittedFile) {
  const std::string file = test::ResourceFile("messages.txt");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(TableText(), file);
}

TEST(MessagesTable, ByteOrderMarkAndCrLfLines) {
  const std::string text = TableText();
  // The least that can hold the three bytes of the mark and one line end.
  ASSERT_GE(text.size(), 5u);
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  test::ExpectCrLfLines(text);
}

TEST(MessagesTable, TenSectionsWithTheSameElevenItemsInOrder) {
  const std::vector<std::string> sections = {"[English]", "[Russian]", "[French]",     "[German]",
                                             "[Italian]", "[Korean]",  "[Nederlands]", "[Slovenian]",
                                             "[Spanish]", "[Slovak]"};
  const std::vector<std::string> keys = {"MNU:About",
                                         "MNU:Quit",
                                         "BTN:Ok",
                                         "BTN:CLOSE",
                                         "BTN:DOWNLOAD_PLAYER",
                                         "BTN:VISIT_SITE",
                                         "MSG:INVALID_FILE_OPEN",
                                         "MSG:INVALID_FILE_FORMAT",
                                         "MSG:INVALID_FILE_VERSION",
                                         "MSG:INVALID_PLAYER_VERSION",
                                         "MSG:About"};
  // Ten sections of 13 lines, less the blank line that the last one lacks, make 129 lines.
  const std::vector<std::string> lines = TableLines();
  // Each section: its header, eleven items, and a blank line before the next one.
  ASSERT_EQ(lines.size(), sections.size() * 13 - 1);
  for (size_t s = 0; s < sections.size(); ++s) {
    SCOPED_TRACE(sections[s]);
    EXPECT_EQ(lines[s * 13], sections[s]);
    // The "=" belongs to the comparison, so a longer key that merely begins with the expected one
    // does not pass.
    for (size_t k = 0; k < keys.size(); ++k)
      EXPECT_EQ(lines[s * 13 + 1 + k].substr(0, keys[k].size() + 1), keys[k] + "=");
    // The last section has no blank line after it: its index would be 9 * 13 + 12 = 129, one past
    // the end.
    if (s + 1 < sections.size()) {
      EXPECT_EQ(lines[s * 13 + 12], "");
    }
  }
}

TEST(MessagesTable, ValuesKeepTheirOwnLettersAndTrailingBlanks) {
  const std::vector<std::string> lines = TableLines();
  // The Russian "OK" begins with the Cyrillic letter O (U+041E), not the Latin one.
  EXPECT_EQ(lines[13 + 3], "BTN:Ok=\xD0\x9EK");
  const std::vector<std::string> blankEnded = {
      "MSG:INVALID_FILE_OPEN=Fout bij bestand openen! ",
      "MSG:INVALID_FILE_VERSION=Deze AV-show is verouderd en wordt niet ondersteund door Orvandel Player. ",
      "MSG:About=Orvandel Player speelt AV-shows die zijn gemonteerd met Orvandel Studio. ",
      "MSG:INVALID_FILE_VERSION=Esta presentaci\xC3\xB3n no est\xC3\xA1 actualizado y no es compatible con "
      "Orvandel "
      "Player. ",
      "MSG:INVALID_PLAYER_VERSION=Orvandel Player no est\xC3\xA1 actualizado. Descargue e instale la nueva "
      "versi\xC3\xB3n. ",
      "MSG:About=La aplicaci\xC3\xB3n Orvandel Player reproduce presentaciones creadas en Orvandel Studio. "};
  // The number of lines ending in a blank is compared as well as the lines themselves, so both a
  // lost blank and an additional one elsewhere are noticed.
  int32_t endingInBlank = 0;
  // The test for empty comes first because back() may not be called on the empty lines between
  // sections.
  for (const std::string& line : lines) endingInBlank += !line.empty() && line.back() == ' ';
  EXPECT_EQ(endingInBlank, static_cast<int32_t>(blankEnded.size()));
  for (const std::string& expected : blankEnded)
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
}

}  // namespace
}  // namespace orv
