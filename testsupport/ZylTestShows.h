#pragma once
// Projects and packed shows built by the tests. A packed show: items laid out one after another, a
// directory INI text written as the packing program writes it, compressed with raw deflate, and the
// trailer.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/SysObj.h"

namespace orv {
class TIniFile;
class TStream;
}  // namespace orv

namespace orv::test {

// Everything left in the stream, as bytes in a string; empty for nil.
std::string ReadAll(TStream* s);

// A project tree read from INI text, as a show's project file is read.
TRef<TIniFile> Project(const std::string& text);

struct TPackItem {
  TPackItem(std::string section, std::string bytes, int32_t method = 0, int64_t psDelta = 0,
            std::string sizeText = {})
      : Section(std::move(section)),
        Bytes(std::move(bytes)),
        Method(method),
        PsDelta(psDelta),
        SizeText(std::move(sizeText)) {}

  std::string Section;   // the section name as stored
  std::string Bytes;     // the stored bytes (already deflated or ciphered as Method says)
  int32_t Method = 0;    // "_pm"; -1 writes none
  int64_t PsDelta = 0;   // added to the real position written as "_ps"
  std::string SizeText;  // "_sz" text; empty: the stored size
};

struct TPackOptions {
  std::string Prefix;          // bytes before the container (an executable)
  bool Appended = false;       // write the container's length after it
  std::string Protection;      // lines of the "$protection$" section
  std::string ExtraDirectory;  // more text appended to the directory
  int64_t DirOffsetDelta = 0;  // added to the directory offset written
  std::string RawDirectory;    // when set, written instead of the deflated directory
};

// The whole file.
std::string BuildPackedShow(const std::vector<TPackItem>& items, const TPackOptions& options);
// Raw deflate of the bytes.
std::string Deflated(const std::string& bytes);
// Raw deflate of Head followed by Unit Times over, compressed piece by piece: data that inflates to
// far more than a test should hold in memory at once.
std::string DeflatedRepeat(const std::string& head, const std::string& unit, int64_t times);
// The bytes ciphered with the container key.
std::string Ciphered(const std::string& bytes, const std::string& key);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace orv::test
