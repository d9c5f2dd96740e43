// Speed of opening a packed show and of reading its items: GetExeShow of a show of 1,000 slides and
// 3,000 items up to its project tree, beside the bare inflation of its directory; and a 64 MB
// deflated item read through the packed source, beside zlib's uncompress of the same data.
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "foundation/qxUTF8.h"
#include "foundation/wpZLibPack.h"
#include "show/loading/qxZylLoader2.h"

namespace orv {
namespace {

// Builds two packed shows as temporary files and times opening one and reading an item of the
// other, each beside zlib on the same data. Pack lays out the item bytes, then the deflated
// directory, then a trailer with the directory's offset. It also returns the raw directory and its
// inflated size, which the bare inflation needs. Both shows are function-local statics, so packing
// and writing happen once, before the timed loop of the benchmark that first asks for them.
void PutInt64(std::string& out, int64_t v) {
  // Lowest byte first, whatever the host's byte order: 258 becomes 2, 1 and six zeros.
  for (int i = 0; i < 8; ++i) out.push_back(char(uint8_t(uint64_t(v) >> (8 * i))));
}

// A packed show: items (section name, stored bytes, pack method), the deflated directory, the
// trailer. The raw deflated directory is handed back for the reference measurement.
std::string Pack(const std::vector<std::tuple<std::string, std::string, int>>& items, std::string& rawDir,
                 size_t& dirSize) {
  std::string file;
  std::string dir;
  for (const auto& [name, bytes, method] : items) {
    // The position is taken before the bytes are appended, and the size is the stored one, not the
    // inflated one. In the show of BigItem, Project.zyl takes 22 bytes at 0, so big.bin gets
    // _ps=22. Method 1 goes with deflated bytes, 0 with plain ones.
    dir += "[" + name + "]\r\n_ps=" + std::to_string(file.size()) +
           "\r\n_sz=" + std::to_string(bytes.size()) + "\r\n_pm=" + std::to_string(method) + "\r\n";
    file += bytes;
  }
  dir += "[$protection$]\r\nzylversion=1\r\n";
  dirSize = dir.size();
  rawDir = DeflateStr(dir);
  // Must be read before the directory is appended, since it is the directory's start. With the
  // marker it forms the last 12 bytes of the file.
  const int64_t offset = int64_t(file.size());
  file += rawDir;
  PutInt64(file, offset);
  file += ".dne";
  return file;
}

std::u16string WriteTemp(const std::string& name, const std::string& bytes) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  // The mode truncates, so a later run overwrites the file of the same name.
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return UTF8ToWideString(path);
}

struct TBigShow {
  std::u16string Path;
  std::string RawDir;
  size_t DirSize = 0;
};

const TBigShow& BigShow() {
  static const TBigShow show = [] {
    std::string project = "[Main]\r\nZylVersion=12\r\n[Times]\r\nopt_slidescount=1000\r\n";
    for (int s = 1; s <= 1000; ++s)
      project += "[Slide" + std::to_string(s) +
                 "]\r\nduration=5000\r\nobject Photo:image\r\n  file=images/p" + std::to_string(s) +
                 ".jpg\r\nend\r\n";
    std::vector<std::tuple<std::string, std::string, int>> items;
    items.emplace_back("Project.zyl", DeflateStr(project), 1);
    // Counting from 1 leaves room for Project.zyl, which makes 3000 items. The slides refer to the
    // first 1000 pictures; the others only lengthen the directory.
    for (int i = 1; i < 3000; ++i) items.emplace_back("images/p" + std::to_string(i) + ".jpg", "JPEGDATA", 0);
    TBigShow out;
    out.Path = WriteTemp("orv_bench_show.orvandel", Pack(items, out.RawDir, out.DirSize));
    return out;
  }();
  return show;
}

void BM_GetExeShow(benchmark::State& state) {
  const TBigShow& show = BigShow();
  for (auto _ : state) {
    std::u16string error;
    TRef<TZylShowLocator> locator = GetExeShow(show.Path, error);
    if (!locator) state.SkipWithError("show did not open");
    benchmark::DoNotOptimize(locator.Get());
  }
}
BENCHMARK(BM_GetExeShow)->Unit(benchmark::kMillisecond);

void BM_DirectoryBareInflate(benchmark::State& state) {
  const TBigShow& show = BigShow();
  std::vector<uint8_t> out(show.DirSize + 64);
  for (auto _ : state) {
    z_stream z{};
    // Negative window bits select raw deflate with no zlib header or checksum, the form in which
    // the directory is stored.
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(show.RawDir.data()));
    z.avail_in = uInt(show.RawDir.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    // One call is enough, because the output buffer holds the whole directory with 64 bytes to
    // spare.
    inflate(&z, Z_FINISH);
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DirectoryBareInflate)->Unit(benchmark::kMillisecond);

struct TBigItem {
  std::u16string Path;
  std::string Plain;
  std::string Zlib;
};

const TBigItem& BigItem() {
  static const TBigItem item = [] {
    TBigItem out;
    out.Plain.resize(size_t(64) << 20);
    uint32_t x = 12345;
    for (size_t i = 0; i < out.Plain.size(); ++i) {
      x = x * 1103515245u + 12345u;
      // Eight letters carry 3 bits each, so deflate can reach little below three eighths of the
      // size.
      out.Plain[i] = char('a' + ((x >> 16) % 8));  // compressible, not trivially
    }
    std::vector<std::tuple<std::string, std::string, int>> items;
    items.emplace_back("Project.zyl", "[Main]\r\nZylVersion=1\r\n", 0);
    items.emplace_back("big.bin", DeflateStr(out.Plain), 1);
    std::string rawDir;
    size_t dirSize = 0;
    out.Path = WriteTemp("orv_bench_item.orvandel", Pack(items, rawDir, dirSize));
    // uncompress needs the zlib header and checksum, so the same text is packed a second time in
    // that form.
    out.Zlib = ZCompressStr(out.Plain);
    return out;
  }();
  return item;
}

void BM_PackedDeflatedItemRead(benchmark::State& state) {
  const TBigItem& item = BigItem();
  std::u16string error;
  TRef<TZylShowLocator> locator = GetExeShow(item.Path, error);
  TBytes chunk(1 << 20);
  for (auto _ : state) {
    // Each pass takes a new stream to begin at the item's start; the show itself was opened once,
    // outside the timing.
    TRef<TStream> s = locator->Accessor()->GetStream(u"big.bin");
    while (s->Read(chunk, 0, int32_t(chunk.size())) > 0) {
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(item.Plain.size()));
}
BENCHMARK(BM_PackedDeflatedItemRead)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state) {
  const TBigItem& item = BigItem();
  std::vector<uint8_t> out(item.Plain.size());
  for (auto _ : state) {
    // len is the capacity going in and the length coming out, so it is set again for each pass.
    uLongf len = uLongf(out.size());
    uncompress(out.data(), &len, reinterpret_cast<const Bytef*>(item.Zlib.data()), uLong(item.Zlib.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(item.Plain.size()));
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv
