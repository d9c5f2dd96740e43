#pragma once
// What the targets that open a show's own files share: a file source that answers every name whose
// last element is a file of the example show (its pictures, its sound and its clip) with that file's
// bytes, read once, and nothing for any other name. A fuzzed project or skin may name any file; the
// ones it names from the example show are real files of a real show.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/qxStream.h"
#include "foundation/qxUTF8.h"
#include "foundation/roDeroVidod.h"
#include "foundation/veVuvaZedada.h"
#include "show/loading/qxZylFileAccessor2.h"

namespace orv::fuzz {

class TExampleShowSource : public TFileSource {
 public:
  TRef<TStream> GetStreamInt(const std::u16string& name) override {
    const std::u16string file = ExtractFileName(name);
    std::lock_guard guard(FLock);
    auto it = FFiles.find(file);
    if (it == FFiles.end()) {
      std::vector<uint8_t> bytes;
      if (!file.empty() && file != u"." && file != u"..") bytes = ReadExampleFile(file);
      it = FFiles.emplace(file, std::move(bytes)).first;
    }
    if (it->second.empty()) return nullptr;
    TRef<TMemoryStream> stream = New<TMemoryStream>();
    stream->WriteBuffer(std::span<const uint8_t>(it->second));
    stream->SetPosition(0);
    return stream;
  }

 private:
  static std::vector<uint8_t> ReadExampleFile(const std::u16string& file) {
    const std::u16string path = UTF8ToWideString(ORV_FUZZ_EXAMPLE_SHOW "/") + file;
    if (!FileExists(path)) return {};
    try {
      TRef<TFileStream> stream = New<TFileStream>(path, am_Read, dm_DenyNone, om_OpenExisting);
      std::vector<uint8_t> bytes(size_t(stream->GetSize()));
      stream->ReadBuffer(std::span<uint8_t>(bytes));
      return bytes;
    } catch (const std::exception&) {
      return {};
    }
  }

  std::mutex FLock;
  std::map<std::u16string, std::vector<uint8_t>> FFiles;
};

}  // namespace orv::fuzz
