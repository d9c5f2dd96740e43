/*
 * Builds the data that show tests read: INI projects, deflated or ciphered bytes, and whole packed
 * shows held in strings. BuildPackedShow lays the item bytes out first and notes their positions
 * in a directory text, then adds that directory and a trailer that points back to it. Deltas and
 * raw texts from the caller go in unchecked, so a container can be made to disagree with its own
 * contents.
 */
#include "testsupport/ZylTestShows.h"

#include <cstdio>

#include "foundation/qxStream.h"
#include "foundation/wpZLib.h"
#include "foundation/wpZLibPack.h"
#include "storage/qxIni.h"

namespace orv::test {

std::string ReadAll(TStream* s) {
  std::string out;
  if (!s) return out;
  TBytes chunk(4096);
  for (;;) {
    // A read may return less than a full chunk, so only a count of zero or below ends the loop.
    const int32_t got = s->Read(chunk, 0, int32_t(chunk.size()));
    if (got <= 0) break;
    out.append(reinterpret_cast<const char*>(chunk.data()), size_t(got));
  }
  return out;
}

TRef<TIniFile> Project(const std::string& text) {
  TRef<TIniFile> ini = New<TIniFile>();
  TRef<TStringStream> stream = New<TStringStream>(text);
  ini->LoadFromStream(stream.Get());
  return ini;
}

namespace {

void PutInt64(std::string& out, int64_t v) {
  // Lowest byte first: 258 becomes 02 01 and six zero bytes.
  for (int i = 0; i < 8; ++i) out.push_back(char(uint8_t(uint64_t(v) >> (8 * i))));
}

}  // namespace

std::string Deflated(const std::string& bytes) {
  return DeflateStr(bytes);
}

std::string DeflatedRepeat(const std::string& head, const std::string& unit, int64_t times) {
  TRef<TStringStream> out = New<TStringStream>();
  TRef<TDeflateStream> deflate = New<TDeflateStream>(out.Get(), zcFastest);
  deflate->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(head.data()), head.size()));
  for (int64_t i = 0; i < times; ++i)
    deflate->WriteBuffer(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(unit.data()), unit.size()));
  // The end of the data is written as the stream goes.
  deflate.Reset();
  return out->DataString();
}

std::string Ciphered(const std::string& bytes, const std::string& key) {
  std::string out = bytes;
  // The key repeats over the bytes. Xor undoes itself, so a second call with the same key
  // deciphers.
  for (size_t i = 0; i < out.size(); ++i) out[i] = char(uint8_t(out[i]) ^ uint8_t(key[i % key.size()]));
  return out;
}

std::string BuildPackedShow(const std::vector<TPackItem>& items, const TPackOptions& options) {
  std::string file = options.Prefix;
  const int64_t start = int64_t(file.size());
  std::string dir;
  for (const TPackItem& item : items) {
    // Counted from the start of the file, Prefix included, while the directory offset below counts
    // from the end of Prefix: with a 10-byte Prefix and one 5-byte item, _ps is 10 and the offset
    // is 5.
    const int64_t pos = int64_t(file.size());
    file += item.Bytes;
    dir += "[" + item.Section + "]\r\n";
    dir += "_ps=" + std::to_string(pos + item.PsDelta) + "\r\n";
    dir += "_sz=" + (item.SizeText.empty() ? std::to_string(item.Bytes.size()) : item.SizeText) + "\r\n";
    if (item.Method >= 0) dir += "_pm=" + std::to_string(item.Method) + "\r\n";
  }
  dir += "[$protection$]\r\n" + options.Protection + options.ExtraDirectory;
  const int64_t dirOffset = int64_t(file.size()) - start;
  file += options.RawDirectory.empty() ? Deflated(dir) : options.RawDirectory;
  PutInt64(file, dirOffset + options.DirOffsetDelta);
  file += ".dne";
  // The length is taken before its own eight bytes are added, so it does not count them.
  if (options.Appended) PutInt64(file, int64_t(file.size()) - start);
  return file;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace orv::test
