// What the program's log says and what reaches the terminal, through the program itself on SDL's
// offscreen video and dummy audio: every media file a show refuses (picture, clip, music, slide sound,
// the sound of a clip) leaves one line with its name and the reason, however often it is asked for;
// FFmpeg's own messages go through the log, one short line each, and reach the terminal only with
// "-log". The shows are project folders the tests write.

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/wpSystemFolders.h"
#include "media/tests/BoundedWait.h"
#include "media/tests/RawH264.h"
#include "player/tests/PlayerProcess.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"
#include "testsupport/VirtualX.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

// A show that plays to its end takes its length and the start; sanitizers and a busy machine included.
constexpr auto kEnds = 90s;

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

size_t Count(const std::string& text, const std::string& fragment) {
  size_t n = 0;
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++n;
  return n;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Two slides of 2000 ms that end the program when they have played, each with the slide's own
// objects text, and the show's music objects.
std::string TwoSlideShow(const std::string& music, const std::string& slideObjects,
                         const std::string& slideMusic = {}) {
  std::string text =
      "[Main]\nminorversion=34\nopt_repeat=close\nopt_scr_full=0\nopt_scr_width=320\n"
      "opt_scr_height=180\n" +
      music + "[Times]\nopt_slidescount=2\nopt_synchpos1=2000\nopt_synchpos2=4000\n";
  for (int32_t i = 1; i <= 2; ++i)
    text += "[Slide" + std::to_string(i) + "]\nbstyle=1\nbcolor=255\n" + slideMusic +
            "object Container:Root\n" + slideObjects + "end\n";
  return text;
}

// A project folder of the text and the files beside it; the project file's path.
std::string ProjectFolder(const test::TTempDir& dir, const std::string& project,
                          const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, bytes] : files) test::WriteFileBytes(dir.File(name), bytes);
  const std::string path = dir.File("show.zyl");
  test::MakeFile(path, project);
  return path;
}

// A soundless H.264 clip made by the ffmpeg program; empty when it could not be made.
std::string SoundlessClip(const test::TTempDir& dir) {
  const std::string ffmpeg = test::FindProgram("ffmpeg");
  if (ffmpeg.empty()) return {};
  const std::string path = dir.File("soundless.mp4");  // beside the show
  if (test::RunProgram({ffmpeg, "-loglevel", "quiet", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=128x96:rate=25", "-t", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                        path}) != 0)
    return {};
  return path;
}

TEST(ProgramLog, RefusedPicturesAndSoundsLeaveOneLineEachWithTheReason) {
  test::TTempDir dir;
  // Each slide asks for its pictures and its sound again, and the music for its file twice.
  const std::string objects =
      "object Missing:Image\nGUID=missing\nImageName=missing.png\nend\n"
      "object Junk:Image\nGUID=junk\nImageName=junk.png\nend\n";
  const std::string slideMusic =
      "object Music:Music\nobject S:TSoundComment\nFileName=gone.wav\nDuration=1500\nend\nend\n";
  // A stream whose header says 16000 x 16000, given as music: no sound in it.
  const std::string music =
      "object Music:Music\nobject T:TMusicTrack\n"
      "object A:TMusicItem\nFileName=oversize.h264\nDuration=2000\nend\n"
      "object B:TMusicItem\nFileName=oversize.h264\nDuration=2000\nend\n"
      "end\nend\n";
  const std::string show = ProjectFolder(
      dir, TwoSlideShow(music, objects, slideMusic),
      {{"oversize.h264", test::RawH264(16000, 16000)}, {"junk.png", std::string(4000, '\x5a')}});
  test::TPlayerProcess player(dir, "refusals");
  ASSERT_TRUE(player.Start({"-filename", show, "-log"}, kHeadless));
  const std::optional<int> status = player.WaitEnd(kEnds);
  ASSERT_TRUE(status.has_value()) << "the show did not play to its end\n" << player.Out();
  EXPECT_EQ(*status, 0) << player.Out() << player.Err();
  const std::string out = player.Out();
  for (const std::string& line : {
           std::string("Sound refused: oversize.h264: no sound stream"),
           std::string("Picture refused: missing.png: not found"),
           std::string("Picture refused: junk.png: no picture loader reads it"),
           std::string("Sound refused: gone.wav: not found"),
       })
    EXPECT_EQ(Count(out, line + "\n"), 1u) << line << "\n" << out;
}

TEST(ProgramLog, ARefusedClipLeavesOneLineAsAClipAndOneAsASound) {
  test::TTempDir dir;
  const std::string show = ProjectFolder(
      dir, TwoSlideShow("", "object Clip:Video\nGUID=clip\nFileName=junk.mp4\nDuration=1500\nend\n"),
      {{"junk.mp4", std::string(4000, '\x5a')}});
  test::TPlayerProcess player(dir, "clip");
  ASSERT_TRUE(player.Start({"-filename", show, "-log"}, kHeadless));
  // The clip is asked for as each slide is built, and its sound as each slide's sound is made.
  const std::vector<std::string> lines = {
      "Clip refused: junk.mp4: Invalid data found when processing input\n",
      "Sound refused: junk.mp4: Invalid data found when processing input\n"};
  const bool seen = test::WaitUntil(
      [&] {
        const std::string out = player.Out();
        return Count(out, lines[0]) > 0 && Count(out, lines[1]) > 0;
      },
      60000);
  player.Signal(SIGTERM);
  ASSERT_TRUE(player.WaitEnd(kEnds).has_value());
  const std::string out = player.Out();
  EXPECT_TRUE(seen) << out;
  for (const std::string& line : lines) EXPECT_EQ(Count(out, line), 1u) << line << "\n" << out;
}

TEST(ProgramLog, FFmpegSpeaksThroughTheLogOnly) {
  test::TTempDir dir;
  const std::string clip = SoundlessClip(dir);
  if (clip.empty()) GTEST_SKIP() << "the ffmpeg program with libx264 is not installed";
  // The clip on both slides: its sound is looked for twice, and each time FFmpeg's probe of a sound
  // says that the picture's codec is none of the sound decoders it may use.
  const std::string show = ProjectFolder(
      dir, TwoSlideShow("", "object Clip:Video\nGUID=clip\nFileName=soundless.mp4\nDuration=1500\nend\n"),
      {});
  test::TPlayerProcess quiet(dir, "quiet");
  ASSERT_TRUE(quiet.Start({"-filename", show}, kHeadless));
  const std::optional<int> quietStatus = quiet.WaitEnd(kEnds);
  ASSERT_TRUE(quietStatus.has_value()) << quiet.Out();
  EXPECT_EQ(*quietStatus, 0);
  // Without "-log" nothing of FFmpeg's reaches the terminal.
  EXPECT_EQ(quiet.Err().find("whitelist"), std::string::npos) << quiet.Err();
  EXPECT_EQ(quiet.Out().find("whitelist"), std::string::npos) << quiet.Out();

  test::TPlayerProcess logged(dir, "logged");
  ASSERT_TRUE(logged.Start({"-filename", show, "-log"}, kHeadless));
  const std::optional<int> loggedStatus = logged.WaitEnd(kEnds);
  ASSERT_TRUE(loggedStatus.has_value()) << logged.Out();
  EXPECT_EQ(*loggedStatus, 0);
  EXPECT_EQ(logged.Err().find("whitelist"), std::string::npos) << logged.Err();
  const std::string out = logged.Out();
  // With it, the message is a line of the log, once, cut short: not the list of every sound decoder.
  EXPECT_EQ(Count(out, "ffmpeg: [h264] Codec (h264) not on whitelist"), 1u) << out;
  for (const std::string& line : LinesOf(out)) EXPECT_LE(line.size(), 300u) << line;
}

// "-filelog" where no log file can be written, neither beside the program nor in the user's state
// folder: one line on standard error says so and names both places, and the show plays as it would
// without a log.
TEST(ProgramLog, AFileLogThatCannotBeWrittenIsSaidOnStandardError) {
  test::TTempDir dir;
  // A plain file where both folders would be: nothing can be made below it, whoever runs the test
  // (root included).
  const std::string blocker = dir.File("not-a-folder");
  test::MakeFile(blocker, "a file");
  const std::string show = ProjectFolder(dir, TwoSlideShow("", ""), {});
  std::vector<std::string> env = kHeadless;
  env.push_back("ORVANDEL_BUNDLE=" + blocker + "/orvandel-player");
  env.push_back("XDG_STATE_HOME=" + blocker + "/state");
  test::TPlayerProcess player(dir, "filelog");
  ASSERT_TRUE(player.Start({"-filelog", "-filename", show}, env));
  const std::optional<int> status = player.WaitEnd(kEnds);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(player.Err(), "orvandel-player Error:  no log file can be written at \"" + blocker +
                              "/orvandel-player.log\" nor in \"" + blocker + "/state/" + test::N(GetAppID()) +
                              "\": the log is not kept\n");
}

}  // namespace
}  // namespace orv
