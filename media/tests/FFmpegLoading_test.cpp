// Loading FFmpeg at run time: the library table, the cached load state, the lock around the first
// load and the hardware device. Each check runs in a child process with a fresh loader, so the
// lines printed are those of a first load.

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxUTF8.h"
#include "foundation/zuVed.h"
#include "media/ff/FFMpegDll2.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

const std::string kSystemLibs = ORV_FFMPEG_LIBDIR;

// Builds the versioned file name used on Linux: base "avutil" with major 56 gives libavutil.so.56.
std::string Lib(const std::string& base, int major) {
  return "lib" + base + ".so." + std::to_string(major);
}

// The tests pick libraries by position, so the order matters: 0 is avutil, 1 swscale, 2
// swresample, 5 avfilter and 6 postproc. The major numbers come from the FFmpeg headers this test
// is compiled with.
const std::vector<std::string>& AllLibs() {
  static const std::vector<std::string> libs = {
      Lib("avutil", LIBAVUTIL_VERSION_MAJOR),         Lib("swscale", LIBSWSCALE_VERSION_MAJOR),
      Lib("swresample", LIBSWRESAMPLE_VERSION_MAJOR), Lib("avcodec", LIBAVCODEC_VERSION_MAJOR),
      Lib("avformat", LIBAVFORMAT_VERSION_MAJOR),     Lib("avfilter", LIBAVFILTER_VERSION_MAJOR),
      Lib("postproc", LIBPOSTPROC_VERSION_MAJOR),     Lib("avdevice", LIBAVDEVICE_VERSION_MAJOR)};
  return libs;
}

// A folder of symbolic links to the system's libraries; Except are left out, Redirect maps a name to
// another library's file.
void LinkLibs(const test::TTempDir& dir, const std::vector<std::string>& except = {},
              const std::pair<std::string, std::string>& redirect = {}) {
  for (const std::string& lib : AllLibs()) {
    if (std::find(except.begin(), except.end(), lib) != except.end()) continue;
    // The link keeps the name the loader looks for, and only the file behind it changes. The
    // default pair matches no library, so every link then leads to its own file.
    const std::string target = lib == redirect.first ? redirect.second : lib;
    std::filesystem::create_symlink(kSystemLibs + "/" + target, dir.File(lib));
  }
}

// A fresh loader and load state, as at process start, reading from Folder.
void FreshLoad(const std::string& folder) {
  // Replaces process-wide state, so it is called inside a child process only. Loader and cached
  // state have to go together: with the old state kept, FFmpegInit would repeat its earlier answer
  // and never ask the new loader.
  FFLOADER = New<TFFLoader>();
  ResetFFmpegLoadState();
  // Keeps the device out of the plain loading checks. A test that wants it must set the flag after
  // this call.
  USEHARDWAREDECODER = false;
  FFMPEGDLLSPATH = UTF8ToWideString(folder);
}

// Picks the loader's own messages out of the child's output, in the order printed, so that markers
// and results do not disturb the comparison.
std::vector<std::string> LoadLines(const std::string& output) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    // The last line may lack a line break; it then runs to the end of the text, and the start
    // moves past the end and stops the loop.
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    if (line.rfind("LoadLib ", 0) == 0 || line.find("Load function") != std::string::npos)
      lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TEST(FFmpegLoading, DefaultSetLoadsFiveLibrariesOnceInTableOrder) {
  test::TTempDir dir;
  LinkLibs(dir);
  const test::TChildResult r = test::RunInChild([&] {
    FreshLoad(dir.Path());
    std::printf("first=%d\n", FFmpegInit({}));
    // printf is buffered, and the checks depend on where the results stand among the loader's
    // lines. Flushing after each one keeps the order true.
    std::fflush(stdout);
    WriteStdOutLine("-- second");
    std::printf("second=%d\n", FFmpegInit({}));
    std::fflush(stdout);
    WriteStdOutLine("-- filters");
    // Asks for one more library after the default five are in. Only what is missing gets loaded:
    // postproc and then avfilter.
    std::printf("filters=%d\n", FFmpegInit(TLibraries{avFilter}));
    std::fflush(stdout);
    WriteStdOutLine("-- filters again");
    std::printf("again=%d\n", FFmpegInit(FFLIBRARIESWITHFILTERS));
    std::fflush(stdout);
  });
  // Positions 0 to 4 come from the first call. Then 6 stands before 5, since postproc is loaded
  // ahead of avfilter. Position 7, avdevice, is in neither set and must not appear.
  const std::vector<std::string> expected = {
      "LoadLib " + dir.File(AllLibs()[0]) + " TRUE", "LoadLib " + dir.File(AllLibs()[1]) + " TRUE",
      "LoadLib " + dir.File(AllLibs()[2]) + " TRUE", "LoadLib " + dir.File(AllLibs()[3]) + " TRUE",
      "LoadLib " + dir.File(AllLibs()[4]) + " TRUE", "LoadLib " + dir.File(AllLibs()[6]) + " TRUE",
      "LoadLib " + dir.File(AllLibs()[5]) + " TRUE"};
  EXPECT_EQ(LoadLines(r.Output), expected) << r.Output;
  // Nothing between the markers of the cached answers.
  EXPECT_NE(r.Output.find("first=1\n-- second\nsecond=1\n-- filters\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("again=1"), std::string::npos) << r.Output;
  // The wider set is complete by now, so the last call may not print another load line.
  EXPECT_EQ(r.Output.find("-- filters again\nLoadLib"), std::string::npos) << r.Output;
}

TEST(FFmpegLoading, MissingLibraryFailsAndTheRepeatAnswersAtOnce) {
  test::TTempDir dir;
  // Leaves out swscale, the second library in the load order, so that one load succeeds before the
  // failure.
  LinkLibs(dir, {AllLibs()[1]});
  const test::TChildResult r = test::RunInChild([&] {
    FreshLoad(dir.Path());
    std::printf("first=%d\n", FFmpegInit({}));
    std::fflush(stdout);
    WriteStdOutLine("-- repeat");
    std::printf("repeat=%d\n", FFmpegInit({}));
    std::fflush(stdout);
  });
  // Nothing follows the FALSE line: the first missing library ends the load, and the three after
  // it are not tried.
  const std::vector<std::string> expected = {"LoadLib " + dir.File(AllLibs()[0]) + " TRUE",
                                             "LoadLib " + dir.File(AllLibs()[1]) + " FALSE"};
  EXPECT_EQ(LoadLines(r.Output), expected) << r.Output;
  // The two results stand right next to the marker, with no load line between them. A failure is
  // remembered just like a success, and the folder is not searched again.
  EXPECT_NE(r.Output.find("first=0\n-- repeat\nrepeat=0"), std::string::npos) << r.Output;
}

TEST(FFmpegLoading, EmptyFolderSettingLoadsNothing) {
  const test::TChildResult r = test::RunInChild([&] {
    FreshLoad("");
    std::printf("result=%d\n", FFmpegInit({}));
    std::fflush(stdout);
  });
  // Not even a failed attempt may be printed: the empty setting is turned away before the first
  // library is tried.
  EXPECT_TRUE(LoadLines(r.Output).empty()) << r.Output;
  EXPECT_NE(r.Output.find("result=0"), std::string::npos);
}

TEST(FFmpegLoading, LibraryWithoutARequiredFunctionFailsTheLoad) {
  test::TTempDir dir;
  // "libswscale" that is really libswresample: it has none of the scaler's functions.
  LinkLibs(dir, {}, {AllLibs()[1], AllLibs()[2]});
  const test::TChildResult r = test::RunInChild([&] {
    FreshLoad(dir.Path());
    std::printf("result=%d\n", FFmpegInit({}));
    std::fflush(stdout);
  });
  EXPECT_NE(r.Output.find("Load function sws_getCachedContext error"), std::string::npos) << r.Output;
  // Both missing functions are reported, so the loader goes on through a library's functions after
  // the first one it cannot find and fails afterwards.
  EXPECT_NE(r.Output.find("Load function sws_scale error"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("result=0"), std::string::npos) << r.Output;
  // swresample comes next in the order and its own link is intact, so a TRUE line for it would
  // mean that the load went on.
  EXPECT_EQ(r.Output.find(AllLibs()[2] + " TRUE"), std::string::npos)
      << "the load stops at the broken library";
}

TEST(FFmpegLoading, ThreadsCallingAtOnceLoadOnce) {
  test::TTempDir dir;
  LinkLibs(dir);
  const test::TChildResult r = test::RunInChild([&] {
    FreshLoad(dir.Path());
    std::vector<std::thread> threads;
    // Atomic because eight threads add to it at the same time.
    std::atomic<int> ok{0};
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { ok += FFmpegInit({}) ? 1 : 0; });
    for (auto& t : threads) t.join();
    std::printf("ok=%d\n", ok.load());
    std::fflush(stdout);
  });
  // Five lines in all mean that a single thread did the loading. The count of 8 below shows that
  // the others waited for its result and did not get a false answer from a half-finished load.
  EXPECT_EQ(LoadLines(r.Output).size(), 5u) << r.Output;
  EXPECT_NE(r.Output.find("ok=8"), std::string::npos) << r.Output;
}

TEST(FFmpegLoading, WithoutADeviceDecodingStaysInSoftware) {
  // With a DRM device present VAAPI might start, and the failure messages expected below would not
  // come.
  if (std::filesystem::exists("/dev/dri")) GTEST_SKIP() << "this machine has a DRM device";
  const test::TChildResult r = test::RunInChild([&] {
    // The "ffmpeg:" messages checked below go through the log, so it has to write to the child's
    // output before loading begins.
    SetLog(New<TStdLog>().Detach());
    FreshLoad(kSystemLibs);
    // Set after FreshLoad, which switches it off, and before FFmpegInit, which tries to create the
    // device.
    USEHARDWAREDECODER = true;
    std::printf("load=%d\n", FFmpegInit({}));
    std::fflush(stdout);
    WriteStdOutLine("label=" + WideStringToUTF8(GetHWVideoDecoderName()));
    WriteStdOutLine("ready=" + std::to_string(HWDeviceReady()));
    // FFmpeg passes the formats on offer as a list closed by AV_PIX_FMT_NONE, and the function
    // relies on that end mark.
    const AVPixelFormat offered[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, AV_PIX_FMT_NONE};
    WriteStdOutLine("format=" + std::to_string(int(GetHWSurfaceFormat(nullptr, offered))));
  });
  EXPECT_NE(r.Output.find("load=1"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("ffmpeg: Failed to create specified HW device."), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("label=AV_HWDEVICE_TYPE_VAAPI=Failed"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("ready=0"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("ffmpeg: Failed to get HW surface format."), std::string::npos) << r.Output;
  // -1 is AV_PIX_FMT_NONE. Software formats were on offer, but the function does not fall back to
  // one of them by itself.
  EXPECT_NE(r.Output.find("format=-1"), std::string::npos) << r.Output;
}

}  // namespace
}  // namespace orv
