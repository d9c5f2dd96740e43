// Feeds arbitrary bytes as a packed show file: the reader must open it or refuse it with an error
// text, and every item it lists must give a stream, nil or an exception of the stream layer, never a
// crash, a hang or more inflated bytes than the bound. The show opening runs over the same file.

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "foundation/SysObj.h"
#include "foundation/qxUTF8.h"
#include "fuzz/FuzzSupport.h"
#include "show/loading/qxZylLoader2.h"
#include "show/loading/qxZylUnpack.h"

namespace {

using namespace orv;

constexpr int64_t kBound = int64_t(1) << 20;

using orv::fuzz::Check;

std::string FuzzFile() {
  return "/tmp/zylunpack_fuzz_" + std::to_string(getpid()) + ".bin";
}

// Stored items cannot be longer than the file, inflated ones than the bound.
void ReadItem(TStream* item, int64_t fileSize) {
  if (!item) return;
  TBytes chunk(65536);
  int64_t total = 0;
  for (;;) {
    const int32_t got = item->Read(chunk, 0, int32_t(chunk.size()));
    if (got <= 0) break;
    total += got;
    Check(total <= kBound || total <= fileSize);
  }
}

}  // namespace

extern "C" void FuzzTargetSetUp() {
  orv::ZylUnpackSettings.MaxDirectorySize = kBound;
  orv::ZylUnpackSettings.MaxItemSize = kBound;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string path = FuzzFile();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const std::u16string name = UTF8ToWideString(path);
  try {
    TRef<TZylUnpack> reader = New<TZylUnpack>(name);
    if (!reader->GetOpend()) {
      const std::u16string& e = reader->ErrorText();
      Check(e.empty() || e == u"Slide-show File Modified" || e == u"Slide-show File Damaged");
      return 0;
    }
    TRef<TStringList> names = reader->GetItemNames();
    const int32_t count = names ? names->GetCount() : 0;
    for (int32_t i = 0; i < count && i < 64; ++i) {
      const std::u16string item = names->GetString(i);
      Check(item != u"$protection$");
      try {
        TRef<TStream> stream = reader->Extract(item);
        ReadItem(stream.Get(), int64_t(size));
      } catch (const Exception&) {
      }
    }
    std::u16string error;
    TRef<TZylShowLocator> show = GetExeShow(name, error);
    if (show) ReadItem(show->Accessor()->GetStream(u"Project.zyl").Get(), int64_t(size));
  } catch (const Exception&) {
  }
  return 0;
}
