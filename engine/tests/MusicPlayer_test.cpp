// The music player and its clock, driven as the engine drives it. Most tests run the music thread's
// turns on the test thread against an audio player whose clock the test moves (the loader thread is
// real); the rest run the real threads on the system tick and when the music thread is gone.

#include <chrono>
#include <future>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/qxZylMusicPlayer2.h"
#include "engine/tests/MusicTestSupport.h"
#include "foundation/SysLock.h"
#include "show/props/tests/PropsTestUtils.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TFakeAudioPlayer;
using test::TFakeChannel;

using test::TMusicAllocScope;

// Slides with the given end times; sounds maps a 1-based slide to its comment's file and length.
std::string Show(const std::vector<int>& ends, const std::map<int, std::pair<std::string, int>>& sounds,
                 const std::string& main = "") {
  std::string text = "[Main]\n" + main + "[Times]\nopt_slidescount=" + std::to_string(ends.size()) + "\n";
  for (size_t i = 0; i < ends.size(); ++i)
    text += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(ends[i]) + "\n";
  for (size_t i = 1; i <= ends.size(); ++i) {
    text += "[Slide" + std::to_string(i) + "]\n";
    auto it = sounds.find(int(i));
    if (it != sounds.end())
      text += "object Music:Music\nobject S:TSoundComment\nFileName=" + it->second.first +
              "\nDuration=" + std::to_string(it->second.second) + "\nend\nend\n";
  }
  return text;
}

class MusicPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    Files->Files[u"tone.wav"] = {1};
    Files->Files[u"music.wav"] = {1};
    FFake->Now = 100000;
  }
  void TearDown() override {
    if (Player) Player->Stop();
    Player = nullptr;
  }
  // The player with its loader thread running; the test takes the music thread's turns.
  void Make(const std::string& text) {
    TRef<TIniFile> ini = test::LoadIniText(text);
    TRef<TFileAccessor> accessor = New<TFileAccessor>(Files.Get());
    Source = New<TZylSource>(accessor.Get(), ini.Get(), false);
    Player = New<TZylMusicPlayer>(Source.Get(), false);
    ASSERT_EQ(Player->GetAudioPlayer(), FFake.Get());
    ASSERT_TRUE(Player->MusicLoader->StartLoad());
  }
  void Turn() { Player->MainLoop(); }
  // Turns until the condition holds, for a bounded time.
  bool TurnUntil(const std::function<bool()>& condition) {
    return test::WaitUntil([&] {
      Turn();
      return condition();
    });
  }
  // Seeks, waits until everything for the new time is loaded, and lets the clock run.
  void SeekAndPlay(double time) {
    Player->SetTimeEx(time, -1);
    ASSERT_TRUE(TurnUntil([&] { return Player->Ready.load(); }));
    Player->SetEnabled(true);
    Turn();
  }
  std::vector<TPlayComment*> Comments() {
    std::vector<TPlayComment*> result;
    for (int32_t i = 0; i < Player->GetItemCount(); ++i)
      if (auto* c = dynamic_cast<TPlayComment*>(Player->GetItem(i))) result.push_back(c);
    return result;
  }
  void Advance(double ms) {
    FFake->Now = FFake->Now.load() + ms;
    Turn();
  }

  TRef<test::TMemoryFileSource> Files = New<test::TMemoryFileSource>();
  TRef<TFakeAudioPlayer> FFake = New<TFakeAudioPlayer>();
  TMusicAllocScope Alloc{FFake.Get()};
  TRef<TZylSource> Source;
  TRef<TZylMusicPlayer> Player;
};

TEST_F(MusicPlayer, SeekIntoASlideSound) {
  Make(Show({10000, 20000}, {{2, {"tone.wav", 10000}}}));
  SeekAndPlay(14000);
  const std::vector<TFakeChannel*> channels = FFake->ChannelsOf(u"tone.wav");
  ASSERT_EQ(channels.size(), 1u);
  TFakeChannel* channel = channels[0];
  EXPECT_EQ(channel->StartPos, 4000);  // entered 4 s into the sound
  EXPECT_EQ(channel->Plays, 1);        // at once
  EXPECT_EQ(Player->CurComment, Comments().at(0));
  EXPECT_EQ(Player->GetCurTime(), 14000);
  Advance(5989);
  EXPECT_EQ(channel->Stops, 0);
  Advance(1);  // 10 ms before its end: 6 s after the seek
  EXPECT_EQ(channel->Stops, 1);
  EXPECT_EQ(channel->Closes, 1);  // let go of: not prepared to play on
  EXPECT_TRUE(Comments().empty());
  EXPECT_EQ(Player->CurComment, nullptr);
}

TEST_F(MusicPlayer, SeekNearAndPastTheEnd) {
  Make(Show({10000, 20000}, {{2, {"tone.wav", 10000}}}));
  SeekAndPlay(18000);
  std::vector<TFakeChannel*> channels = FFake->ChannelsOf(u"tone.wav");
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(channels[0]->StartPos, 8000);
  EXPECT_EQ(channels[0]->Plays, 1);
  ASSERT_EQ(Comments().size(), 1u);
  EXPECT_EQ(Comments()[0]->Channel->EndTime, 20000);
  // A new time stops what follows the show time.
  Player->SetTimeEx(20500, -1);
  EXPECT_EQ(channels[0]->Stops, 1);
  ASSERT_TRUE(TurnUntil([&] { return Player->Ready.load(); }));
  // Past the sound's end no comment is made.
  EXPECT_TRUE(Comments().empty());
  EXPECT_EQ(FFake->ChannelsOf(u"tone.wav").size(), 1u);
}

TEST_F(MusicPlayer, PausedShowPausesTheSound) {
  Make(Show({10000, 20000}, {{2, {"tone.wav", 10000}}}));
  SeekAndPlay(12000);
  TFakeChannel* channel = FFake->ChannelsOf(u"tone.wav").at(0);
  Advance(1000);
  Player->SetEnabled(false);
  Turn();
  EXPECT_EQ(channel->Stops, 1);
  EXPECT_EQ(channel->Closes, 0);  // a pause keeps its place
  EXPECT_FALSE(Player->GetRunning());
  EXPECT_EQ(Player->GetCurTime(), 13000);
  Advance(50000);  // the clock stands
  EXPECT_EQ(Player->GetCurTime(), 13000);
  Player->SetEnabled(true);
  Turn();
  EXPECT_EQ(channel->Plays, 2);
  Advance(500);
  EXPECT_EQ(Player->GetCurTime(), 13500);
}

TEST_F(MusicPlayer, BarrierHoldsTheClock) {
  Make(Show({30000, 40000}, {{2, {"tone.wav", 10000}}}));
  Player->SetTimeEx(29000, 30000);
  EXPECT_EQ(Player->LastBarrier.load(), 30000);
  ASSERT_TRUE(TurnUntil([&] { return Player->Ready.load(); }));
  Player->SetEnabled(true);
  Turn();
  for (int i = 0; i < 5; ++i) Advance(1000);
  EXPECT_EQ(Player->GetCurTime(), 30000);
  // The sound of the slide at 30 s waits: items are synchronised at 29999 ms at most.
  TFakeChannel* channel = FFake->ChannelsOf(u"tone.wav").at(0);
  EXPECT_EQ(channel->Plays, 0);
  // Only the barrier moves: the clock was running on, nothing is stopped or rescanned.
  Player->SetTimeEx(-1, 40000);
  EXPECT_EQ(Player->LastBarrier.load(), 40000);
  EXPECT_EQ(Player->GetBarrier(), 40000);
  EXPECT_EQ(Player->GetCurTime(), 34000);
  Turn();
  EXPECT_EQ(channel->Plays, 1);
  EXPECT_EQ(channel->Stops, 0);
}

TEST_F(MusicPlayer, UnknownEventAsserts) {
  Make(Show({10000}, {}));
  test::TStdOutCapture capture;
  Player->GetQueue()->Post(99, nullptr);
  Turn();
  EXPECT_TRUE(capture.Contains("Unknown EventID"));
}

TEST_F(MusicPlayer, SyncModeStartsAPassSequenceEveryRepeat) {
  Make(Show({30000, 60000}, {},
            "opt_syncmode=1\nobject Music:Music\nobject A:TMusicItem\nFileName=music.wav\n"
            "Duration=90000\nend\nend\n"));
  SeekAndPlay(0);
  std::set<double> starts;
  const auto allLoaded = [&] {
    for (int32_t i = 0; i < Player->GetItemCount(); ++i)
      if (!Player->GetItem(i)->Ready) return false;
    return true;
  };
  std::vector<int32_t> playingAt;  // how many music channels play, every 10 s
  for (int step = 1; step <= 130; ++step) {
    FFake->Now = FFake->Now.load() + 1000;
    ASSERT_TRUE(TurnUntil(allLoaded));
    for (int32_t i = 0; i < Player->GetItemCount(); ++i)
      if (auto* s = dynamic_cast<TPlaySequence*>(Player->GetItem(i)); s && !s->Stopped)
        starts.insert(s->StartTime);
    if (step % 10 == 5) {
      int32_t playing = 0;
      for (TFakeChannel* c : FFake->ChannelsOf(u"music.wav")) playing += c->Played ? 1 : 0;
      playingAt.push_back(playing);
    }
  }
  EXPECT_EQ(starts, (std::set<double>{0, 60000, 120000}));
  // One pass's music at a time: the next pass cuts the one before.
  EXPECT_EQ(playingAt, std::vector<int32_t>(13, 1));
  const std::vector<TFakeChannel*> music = FFake->ChannelsOf(u"music.wav");
  ASSERT_FALSE(music.empty());
  for (TFakeChannel* c : music) EXPECT_EQ(c->StartPos, 0);
}

TEST_F(MusicPlayer, OwnClockMusicPlaysOverSeeks) {
  Make(Show({30000, 60000}, {},
            "object Music:Music\nobject A:TMusicItem\nFileName=music.wav\nDuration=90000\nend\nend\n"));
  SeekAndPlay(0);
  ASSERT_TRUE(TurnUntil([&] { return !FFake->ChannelsOf(u"music.wav").empty(); }));
  ASSERT_TRUE(TurnUntil([&] { return FFake->ChannelsOf(u"music.wav")[0]->Played.load(); }));
  TFakeChannel* music = FFake->ChannelsOf(u"music.wav")[0];
  Advance(3000);
  SeekAndPlay(45000);
  EXPECT_EQ(music->Stops, 0);
  EXPECT_EQ(FFake->ChannelsOf(u"music.wav").size(), 1u);
  EXPECT_EQ(Player->GetCurTime(), 45000);
}

TEST_F(MusicPlayer, OwnClockMusicStartsAgainWithEveryPass) {
  // A repeating show of 60 s whose music (90 s) does not follow the show time.
  Make(Show({30000, 60000}, {},
            "opt_repeat=repeat\nobject Music:Music\nobject A:TMusicItem\nFileName=music.wav\n"
            "Duration=90000\nend\nend\n"));
  SeekAndPlay(0);
  const auto allLoaded = [&] {
    for (int32_t i = 0; i < Player->GetItemCount(); ++i)
      if (!Player->GetItem(i)->Ready) return false;
    return true;
  };
  // Which music channel plays (in the order they were made), -1 for none, -2 for more than one.
  const auto playing = [&] {
    const std::vector<TFakeChannel*> music = FFake->ChannelsOf(u"music.wav");
    int32_t found = -1;
    for (size_t i = 0; i < music.size(); ++i)
      if (music[i]->Played) found = found == -1 ? int32_t(i) : -2;
    return found;
  };
  for (int second = 1; second <= 150; ++second) {
    FFake->Now = FFake->Now.load() + 1000;
    ASSERT_TRUE(TurnUntil(allLoaded));
    // Each pass has its own music from the pass's first moment; it cuts the one before.
    ASSERT_EQ(playing(), second / 60) << "at " << second << " s";
  }
  for (TFakeChannel* c : FFake->ChannelsOf(u"music.wav")) EXPECT_EQ(c->StartPos, 0);

  // Seeks shortly before the next pass leave the playing music alone and keep one music waiting for
  // that pass, however often they come (a looping slide at the show's end seeks there every loop).
  TFakeChannel* current = FFake->ChannelsOf(u"music.wav").at(2);
  for (double t : {177000.0, 178500.0, 176000.0, 179000.0}) {
    SeekAndPlay(t);
    int32_t sequences = 0;
    for (int32_t i = 0; i < Player->GetItemCount(); ++i)
      if (auto* s = dynamic_cast<TPlaySequence*>(Player->GetItem(i)); s && !s->Stopped) ++sequences;
    EXPECT_EQ(sequences, 2) << "after the seek to " << t;
  }
  EXPECT_EQ(current->Stops, 0);
  EXPECT_EQ(playing(), 2);
  FFake->Now = FFake->Now.load() + 1500;  // the show time passes 180 s
  ASSERT_TRUE(TurnUntil(allLoaded));
  const int32_t next = playing();
  EXPECT_GT(next, 2);
  EXPECT_EQ(current->Stops, 1);
  EXPECT_EQ(current->Closes, 1);  // the pass's music is let go of, not prepared to play on
  EXPECT_EQ(FFake->ChannelsOf(u"music.wav").at(size_t(std::max(next, 0)))->StartPos, 0);
}

TEST_F(MusicPlayer, OwnClockMusicWaitsAtPauseBarriersAndGoesOnFromThere) {
  // Music of 6 s on its own clock; the show (played once) pauses at the ends of its first two slides,
  // at 4 s and at 5 s.
  Make(Show({4000, 5000, 8000}, {},
            "opt_repeat=stop\nobject Music:Music\nobject A:TMusicItem\nFileName=music.wav\nDuration=6000\n"
            "end\nend\n"));
  Player->SetTimeEx(0, 4000);
  ASSERT_TRUE(TurnUntil([&] { return Player->Ready.load(); }));
  Player->SetEnabled(true);
  ASSERT_TRUE(TurnUntil([&] {
    const std::vector<TFakeChannel*> music = FFake->ChannelsOf(u"music.wav");
    return !music.empty() && music[0]->Played.load();
  }));
  TFakeChannel* music = FFake->ChannelsOf(u"music.wav")[0];
  // As the engine does at a pause barrier: the clock stops there, and the next barrier comes with it.
  const auto pauseAt = [&](double barrier, double next) {
    FFake->Now = FFake->Now.load() + (barrier - Player->GetCurTime());
    Turn();
    EXPECT_EQ(Player->GetCurTime(), barrier);
    Player->SetEnabled(false);
    Player->PauseAtBarrier(barrier, next);
    Turn();
  };
  pauseAt(4000, 5000);
  EXPECT_TRUE(Player->GetHeldAtBarrier());
  EXPECT_FALSE(music->Played);
  EXPECT_EQ(music->Stops, 1);
  EXPECT_EQ(music->Closes, 0);  // it keeps its place
  // It waits as long as the show does, over a seek meanwhile too.
  Advance(3000);
  Player->SetTimeEx(4200, 5000);
  ASSERT_TRUE(TurnUntil([&] { return Player->Ready.load(); }));
  Advance(3000);
  EXPECT_EQ(music->Plays, 1);
  // The show goes on: so does the music, on the same channel, from where it stopped.
  Player->SetEnabled(true);
  Turn();
  EXPECT_FALSE(Player->GetHeldAtBarrier());
  EXPECT_EQ(music->Plays, 2);
  // The next pause, 800 ms on, stops it again; then it has 1200 ms left.
  pauseAt(5000, 8000);
  EXPECT_FALSE(music->Played);
  EXPECT_EQ(music->Stops, 2);
  Advance(2000);
  Player->SetEnabled(true);
  Turn();
  EXPECT_EQ(music->Plays, 3);
  Advance(1190);
  EXPECT_EQ(music->Closes, 0);
  Advance(20);
  EXPECT_EQ(music->Closes, 1);
  EXPECT_EQ(FFake->ChannelsOf(u"music.wav").size(), 1u);  // never started again from its beginning
}

TEST_F(MusicPlayer, OfferedCallsAndShuffledSequences) {
  Make(Show({10000, 20000}, {{2, {"tone.wav", 10000}}}));
  Player->SetTimeEx(14000, -1);
  EXPECT_EQ(Player->GetCurSlide(), 1);
  Player->SetSlideIndex(3);  // slide 2 of the second pass
  EXPECT_EQ(Player->GetCurTime(), 30000);
  EXPECT_EQ(Player->GetCurSlide(), 3);
  Player->ReversTimeIndirect(500);
  EXPECT_EQ(Player->GetCurTime(), 29500);
  Player->SetEnabled(true);
  Turn();
  Player->ReversTimeIndirect(500);
  EXPECT_EQ(Player->GetCurTime(), 29000);
  EXPECT_EQ(Player->GetDXTime(), FFake->Now.load());
  Player->SetVolume(0.25f);
  EXPECT_EQ(Player->GetVolume(), 0.25f);

  TRef<TPlayList> list = New<TPlayList>(true);
  for (const char16_t* name : {u"a", u"b", u"c"}) list->Add(name, 1000);
  TRef<TPlaySequence> repeating = New<TPlaySequence>(Player.Get(), list.Get(), true, true);
  EXPECT_NE(repeating->Playlist.Get(), list.Get());
  EXPECT_EQ(repeating->Playlist->Count, 21);  // 7 shuffled rounds
  EXPECT_TRUE(repeating->Playlist->Repeat);
  list->Repeat = false;
  TRef<TPlaySequence> once = New<TPlaySequence>(Player.Get(), list.Get(), true, true);
  EXPECT_EQ(once->Playlist->Count, 3);
  TRef<TPlaySequence> plain = New<TPlaySequence>(Player.Get(), list.Get(), true, false);
  EXPECT_EQ(plain->Playlist.Get(), list.Get());
  for (TPlaySequence* s : {repeating.Get(), once.Get(), plain.Get()}) s->Stop(true);
}

TEST(MusicPlayerThreads, ClockFollowsTheTickWithoutAudio) {
  TMusicAllocScope noAudio(nullptr);
  TRef<test::TMemoryFileSource> files = New<test::TMemoryFileSource>();
  files->Files[u"tone.wav"] = {1};
  TRef<TIniFile> ini = test::LoadIniText(Show({10000, 20000}, {{2, {"tone.wav", 10000}}}));
  TRef<TZylSource> source = New<TZylSource>(New<TFileAccessor>(files.Get()).Get(), ini.Get(), false);
  TRef<TZylMusicPlayer> player = New<TZylMusicPlayer>(source.Get(), false);
  EXPECT_EQ(player->GetAudioPlayer(), nullptr);
  EXPECT_EQ(player->GetVolume(), 0);
  ASSERT_TRUE(player->Start());
  player->SetTimeEx(14000, -1);
  // The slide sound is ready without any sound.
  ASSERT_TRUE(test::WaitUntil([&] { return player->Ready.load(); }));
  const uint32_t before = TimeGetTime();
  player->SetEnabled(true);
  ASSERT_TRUE(test::WaitUntil([&] { return player->GetCurTime() >= 14050; }));
  const double elapsed = double(TimeGetTime() - before);
  const double moved = player->GetCurTime() - 14000;
  EXPECT_GT(moved, 0);
  EXPECT_LE(moved, elapsed + 1);
  player->Stop();
}

TEST(MusicPlayerThreads, SetTimeReturnsWhenTheMusicThreadIsGone) {
  TMusicAllocScope noAudio(nullptr);
  TRef<TIniFile> ini = test::LoadIniText(Show({10000}, {}));
  TRef<TZylSource> source =
      New<TZylSource>(New<TFileAccessor>(New<TRealFileSource>().Get()).Get(), ini.Get(), false);
  TRef<TZylMusicPlayer> player = New<TZylMusicPlayer>(source.Get(), false);
  ASSERT_TRUE(player->Start());
  player->SetTimeEx(3000, 5000);  // performed by the running thread
  EXPECT_EQ(player->GetCurTime(), 3000);
  player->Abort();
  ASSERT_TRUE(player->WaitThreadExit(10000));
  auto done = std::async(std::launch::async, [&] { player->SetTimeEx(4000, -1); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  player->Stop();
}

TEST(MusicPlayerThreads, MissingSourceAsserts) {
  TMusicAllocScope noAudio(nullptr);
  test::TStdOutCapture capture;
  TRef<TZylMusicPlayer> player = New<TZylMusicPlayer>(nullptr, false);
  EXPECT_TRUE(capture.Contains("No ZylSource for ZylMusicPlayer"));
  player->SetTimeEx(500, -1);
  EXPECT_EQ(player->GetCurTime(), 500);
  EXPECT_EQ(player->GetCurSlide(), -1);
}

}  // namespace
}  // namespace orv
