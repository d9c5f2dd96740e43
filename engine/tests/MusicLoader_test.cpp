// The music loader and its channels: requests opened on the loader thread (through the show or from
// disk), cancelled requests, sounds shorter than their span, the operator's start queue and channels
// released to die on the loader thread.

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/qxZylMusicLoader2.h"
#include "engine/tests/MusicTestSupport.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::FileContent;
using test::MakeFile;
using test::N;
using test::TFakeAudioPlayer;
using test::TReplies;
using test::TTempDir;
using test::U;

struct MusicLoader : ::testing::Test {
  MusicLoader() {
    Files->Files[u"a.wav"] = {1, 2, 3};
    Accessor = New<TFileAccessor>(Files.Get());
    Player->Durations[u"a.wav"] = 10000;
  }
  ~MusicLoader() override {
    if (Loader) Loader->StopLoad();
  }
  void Start(TMusicPlayer* player) {
    Loader = New<TMusicLoader>(Accessor.Get(), player, Replies.Queue.Get());
    ASSERT_TRUE(Loader->StartLoad());
  }
  TRef<TZylChannel> Request(const std::u16string& name, int32_t id, int32_t startPos = 1000,
                            double start = 5000, double end = 20000) {
    TRef<TZylChannel> channel = New<TZylChannel>(Operator.Get());
    channel->Id = id;
    channel->FileName = name;
    channel->StartPos = startPos;
    channel->StartTime = start;
    channel->EndTime = end;
    return channel;
  }
  void Post(uint32_t id, TZylChannel* channel) {
    Loader->GetQueue()->Post(id, New<TChannelContainer>(channel));
  }

  TRef<test::TMemoryFileSource> Files = New<test::TMemoryFileSource>();
  TRef<TFileAccessor> Accessor;
  TRef<TFakeAudioPlayer> Player = New<TFakeAudioPlayer>();
  TRef<TChannelOperator> Operator = New<TChannelOperator>();
  TReplies Replies;
  TRef<TMusicLoader> Loader;
};

TEST_F(MusicLoader, OpensThroughTheShowOrFromDisk) {
  TTempDir dir;
  MakeFile(dir.File("disk.wav"), "RIFF");
  Start(Player.Get());
  TRef<TZylChannel> show = Request(u"a.wav", 1);
  TRef<TZylChannel> disk = Request(u"LoadFromDisk:" + U(dir.File("disk.wav")), 2, 0, 0, 4000);
  TRef<TZylChannel> notOnDisk = Request(u"LoadFromDisk:a.wav", 3);
  TRef<TZylChannel> missing = Request(u"missing.wav", 4);
  for (TZylChannel* c : {show.Get(), disk.Get(), notOnDisk.Get(), missing.Get()}) Post(mle_OpenChannel, c);
  ASSERT_TRUE(Replies.WaitFor(4));
  ASSERT_NE(show->AudioChannel, nullptr);
  // A sound of 10 s entered 1 s in, starting at 5 s: it ends at 14 s, not at the planned 20 s.
  EXPECT_EQ(show->EndTime, 14000);
  EXPECT_EQ(static_cast<test::TFakeChannel*>(show->AudioChannel.Get())->StartPos, 1000);
  ASSERT_NE(disk->AudioChannel, nullptr);
  EXPECT_EQ(disk->EndTime, 4000);  // the sound is longer than its span
  // A show file is no disk file, and a missing one opens nothing: both come back without sound.
  EXPECT_EQ(notOnDisk->AudioChannel, nullptr);
  EXPECT_EQ(missing->AudioChannel, nullptr);
  EXPECT_EQ(missing->EndTime, 20000);
  EXPECT_NE(Player->LoaderThread, std::this_thread::get_id());
}

// A sound the show holds is read from the show whatever lies beside it under that name; the disk
// serves a name the show lacks, and a name read from the disk alone.
TEST_F(MusicLoader, SoundsComeFromTheShowFirstAndFromBesideItOnlyForNamesItLacks) {
  TTempDir dir;
  MakeFile(dir.File("a.wav"), "beside");
  MakeFile(dir.File("b.wav"), "beside, not held");
  Accessor->BaseFolder = U(dir.Path() + "/");
  Start(Player.Get());
  struct TCase {
    const char16_t* Name;
    std::string Bytes;
  };
  const TCase cases[] = {{u"a.wav", std::string("\x01\x02\x03", 3)},
                         {u"sounds/b.wav", "beside, not held"},
                         {u"LoadFromDisk:a.wav", "beside"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(test::Utf8(c.Name));
    TRef<TStream> stream = Loader->DoGetStream(nullptr, c.Name);
    ASSERT_TRUE(stream);
    EXPECT_EQ(test::ReadAll(stream.Get()), c.Bytes);
  }
}

TEST_F(MusicLoader, CancelledRequestOpensNothing) {
  Start(Player.Get());
  TRef<TZylChannel> channel = Request(u"a.wav", 5);
  channel->Id = -1;
  Post(mle_OpenChannel, channel.Get());
  ASSERT_TRUE(Replies.WaitFor(1));
  EXPECT_EQ(Replies.Back[0].Get(), channel.Get());
  EXPECT_EQ(channel->AudioChannel, nullptr);
  EXPECT_TRUE(Player->OpenedNames().empty());
}

TEST_F(MusicLoader, WithoutAudioPlayerChannelsComeBackSilent) {
  Start(nullptr);
  TRef<TZylChannel> channel = Request(u"a.wav", 1);
  Post(mle_OpenChannel, channel.Get());
  ASSERT_TRUE(Replies.WaitFor(1));
  EXPECT_EQ(channel->AudioChannel, nullptr);
  EXPECT_EQ(channel->EndTime, 20000);
}

TEST_F(MusicLoader, ReleasedChannelDiesOnTheLoaderThread) {
  Start(Player.Get());
  TRef<TZylChannel> channel = Request(u"a.wav", 1);
  Post(mle_OpenChannel, channel.Get());
  ASSERT_TRUE(Replies.WaitFor(1));
  Replies.Back.clear();
  channel->Loaded = true;
  channel->Play();
  Operator->Process();
  auto* audio = static_cast<test::TFakeChannel*>(channel->AudioChannel.Get());
  EXPECT_EQ(audio->Plays, 1);
  // The player's release: a container, then the player's own reference given up.
  TRef<TChannelContainer> container = New<TChannelContainer>(channel.Get());
  channel = nullptr;
  Loader->GetQueue()->Post(mle_ReleaseChannel, std::move(container));
  // Its end stops the sound that still played, there.
  ASSERT_TRUE(test::WaitUntil([&] { return audio->Stops.load() == 1; }));
  EXPECT_EQ(audio->StoppedOn, Player->LoaderThread);
  EXPECT_EQ(audio->RefCount(), 1);  // only the test player's record is left
}

TEST_F(MusicLoader, OperatorStartsQueuedChannels) {
  Start(Player.Get());
  TRef<TZylChannel> channel = Request(u"a.wav", 1);
  channel->Play();  // not loaded yet: nothing
  EXPECT_FALSE(channel->Playing);
  Post(mle_OpenChannel, channel.Get());
  ASSERT_TRUE(Replies.WaitFor(1));
  channel->Loaded = true;
  auto* audio = static_cast<test::TFakeChannel*>(channel->AudioChannel.Get());

  // Stopped while still queued: it only leaves the queue.
  channel->Play();
  EXPECT_EQ(Operator->Count(), 1);
  channel->Stop();
  EXPECT_EQ(Operator->Count(), 0);
  EXPECT_FALSE(channel->Playing);
  EXPECT_FALSE(channel->Halted);
  Operator->Process();
  EXPECT_EQ(audio->Plays, 0);
  EXPECT_EQ(audio->Stops, 0);

  channel->Play();
  channel->Play();  // playing already: queued once
  EXPECT_EQ(Operator->Count(), 1);
  Operator->Process();
  EXPECT_EQ(audio->Plays, 1);
  EXPECT_EQ(Operator->Count(), 0);
  channel->Stop();
  EXPECT_EQ(audio->Stops, 1);
  EXPECT_TRUE(channel->Halted);
  channel->Play();
  Operator->Process();
  EXPECT_EQ(audio->Plays, 2);
  EXPECT_FALSE(channel->Halted);
  // Freed while playing, the sound stops.
  Replies.Back.clear();
  TRef<TChannel> keep(channel->AudioChannel);
  channel = nullptr;
  EXPECT_EQ(audio->Stops, 2);
}

TEST(MusicLoaderSetup, MissingAccessorAsserts) {
  test::TStdOutCapture capture;
  TRef<TMusicLoader> loader = New<TMusicLoader>(nullptr, nullptr, nullptr);
  EXPECT_TRUE(capture.Contains("No FileAccessor for MusicLoader"));
  EXPECT_EQ(loader->DoGetStream(nullptr, u"a.wav"), nullptr);
}

TEST(MusicLoaderSetup, CopiesAShowFileIntoItsFolder) {
  TRef<test::TMemoryFileSource> files = New<test::TMemoryFileSource>();
  files->Files[u"sub/a.wav"] = {'a', 'b', 'c'};
  TRef<TFileAccessor> accessor = New<TFileAccessor>(files.Get());
  const std::u16string path = CopyShowFileToTempFolder(accessor.Get(), u"sub/a.wav");
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(path.ends_with(u"/a.wav"));
  EXPECT_EQ(FileContent(N(path)), "abc");
  // One folder for the process: the second copy lands on the first.
  EXPECT_EQ(CopyShowFileToTempFolder(accessor.Get(), u"sub/a.wav"), path);
  EXPECT_TRUE(CopyShowFileToTempFolder(accessor.Get(), u"missing.wav").empty());
  InitMusicParams(accessor.Get(), nullptr);
}

}  // namespace
}  // namespace orv
