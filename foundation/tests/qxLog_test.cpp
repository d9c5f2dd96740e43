/*
 * Checks the log classes twice over: how a line is formatted, and where it ends up (console,
 * stream, memory or file). The format tests replace the clock and thread-id hooks with fakes and
 * collect finished lines through OutProc; the output tests read back captured stdout, stream bytes
 * or files. File logs live in inner blocks, because the file is read back after the log's
 * destruction. The hooks, start values, program path and XDG_STATE_HOME are shared by the whole
 * process, so the fixtures reset them after each test.
 */
#include "foundation/qxLog.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/posix/posixFileAPI.h"
#include "foundation/qxUTF8.h"
#include "foundation/roDeroVidod.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/wpSystemFolders.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Utf8;
using test::Wide;

using test::TStdOutCapture;
using test::TTempDir;

// The hook functions take no arguments, so their values come from globals; a test moves time by
// assigning FakeTick.
uint32_t FakeTick = 0;
uint32_t FakeThreadID = 0;

uint32_t ReadFakeTick() {
  return FakeTick;
}
uint32_t ReadFakeThreadID() {
  return FakeThreadID;
}

// The text with every digit written as 9.
std::string DigitShape(std::string s) {
  // Lets a test check a time it does not control by its layout: "07.03.2024" becomes "99.99.9999".
  for (char& c : s)
    if (c >= '0' && c <= '9') c = '9';
  return s;
}

// Collects the lines a log hands to its output routine.
struct TLineSink {
  std::vector<std::string> Lines;
  bool Raise = false;
  void Add(const std::u16string& line) {
    Lines.push_back(Utf8(line));
    // Throws after storing, so the line that failed is still in Lines.
    if (Raise) throw std::runtime_error("output failed");
  }
};

// The log's clock and thread id come from the test; the start values come back afterwards.
class LogFormat : public testing::Test {
 protected:
  void SetUp() override {
    GETLOGTICK = ReadFakeTick;
    FakeTick = 1000;
    StartTick = 880;  // 120 ms since start
  }
  void TearDown() override {
    GETLOGTICK = nullptr;
    GETCURRENTTHREADID = nullptr;
    StartTick = FSavedStartTick;
    StartDateTime = FSavedStartDateTime;
  }
  // A plain log whose lines go to the sink.
  TRef<TLog> NewLog() {
    TRef<TLog> log = New<TLog>();
    // The sink is a fixture member and so outlives the logs that the test bodies hold.
    log->OutProc = TLogOutProc::Of<&TLineSink::Add>(&FSink);
    return log;
  }
  std::vector<std::string>& Lines() { return FSink.Lines; }
  TLineSink FSink;

 private:
  // Saved while the fixture is built, which is before SetUp overwrites StartTick.
  uint32_t FSavedStartTick = StartTick;
  TDateTime FSavedStartDateTime = StartDateTime;
};

TEST_F(LogFormat, LinePrefixes) {
  FakeThreadID = 255;
  struct TCase {
    bool ThreadHook;
    bool ShowThreadID;
    bool ShowTime;
    const char* Expected;
  };
  // The order is indent, thread id, time, text. The id has at least four hex digits, so 255 gives
  // #00FF, and the time is 1000 - 880 = 120.
  const std::vector<TCase> cases = {
      {true, true, true, "  #00FF [120] ready"}, {true, false, false, "  ready"},
      {true, true, false, "  #00FF ready"},      {true, false, true, "  [120] ready"},
      {false, true, true, "  [120] ready"},  // no thread-id hook: no "#" part
      {false, true, false, "  ready"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    GETCURRENTTHREADID = c.ThreadHook ? ReadFakeThreadID : nullptr;
    Lines().clear();
    // A fresh log per row starts without indent; reusing one would nest each row a level deeper.
    auto log = NewLog();
    log->ShowThreadID = c.ShowThreadID;
    log->ShowTime = c.ShowTime;
    // An empty section text writes no line but still indents, which accounts for the two leading
    // spaces.
    log->SectionStart(u"");
    log->Str(u"ready");
    EXPECT_EQ(Lines(), std::vector<std::string>{c.Expected});
  }
  GETCURRENTTHREADID = ReadFakeThreadID;
  // An id of more than four hex digits is printed whole, not cut.
  FakeThreadID = 0x12345;
  FakeTick = 870;  // a clock read behind the start prints a negative figure
  Lines().clear();
  auto log = NewLog();
  log->ShowThreadID = true;
  log->ShowTime = true;
  log->Str(u"x");
  EXPECT_EQ(Lines(), std::vector<std::string>{"#12345 [-10] x"});
}

TEST_F(LogFormat, ValueWriters) {
  auto log = NewLog();
  // C++ has no arrays of length zero, so the empty lists are spans of length 0 over one-element
  // arrays.
  const double noDoubles[1] = {0};
  const int64_t noInts[1] = {0};
  log->Ln();
  // The value does not fit in 32 bits, so a narrower path through Int would show.
  log->Int(u"n=", -9000000000, u";");
  log->Num(u"x=", 1.0 / 3, u"");
  log->Num(u"x=", 2.5, u"");
  log->Nums(u"[", std::span<const double>(noDoubles, 0), u"]");
  log->Nums(u"[", std::vector<double>{0.5}, u"]");
  log->Nums(u"[", std::vector<double>{0.5, -2, 1e-3}, u"]");
  log->Ints(u"(", std::span<const int64_t>(noInts, 0), u")");
  log->Ints(u"(", std::vector<int64_t>{7}, u")");
  log->Ints(u"(", std::vector<int64_t>{1, -2, 3}, u")");
  log->Bool(u"b ", true, u".");
  log->Bool(u"b ", false, u".");
  // The digit count is a minimum: 255 with 4 is padded to 00FF, while 0x123456 with 2 keeps its
  // six digits.
  log->Hex(u"h=", 255, 4, u"");
  log->Hex(u"h=", 0x123456, 2, u"");
  log->Size(u"size ", TSize{640, 480}, u"");
  log->Rect(u"rect ", TRect{1, 2, 30, 40}, u"!");
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"", "n=-9000000000;", "x=0.3333333333333333", "x=2.5", "[]", "[0.5]",
                                      "[0.5, -2, 0.001]", "()", "(7)", "(1, -2, 3)", "b True.", "b False.",
                                      "h=00FF", "h=123456", "size 640, 480", "rect 1, 2, 30, 40!"}));
}

TEST_F(LogFormat, Sections) {
  auto log = NewLog();
  log->SectionEnd(u"top");  // no open section: the indent stays empty and the text is written
  log->SectionStart(u"load");
  log->Str(u"a");
  log->SectionStart(u"");
  log->Str(u"b");
  log->SectionEnd(u"");
  // The indent shrinks before the closing text is written, so "done" lines up with "load" and not
  // with "a".
  log->SectionEnd(u"done");
  log->Str(u"c");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"top", "load", "  a", "    b", "done", "c"}));
  EXPECT_EQ(log->Indent(), u"");
}

TEST_F(LogFormat, Timings) {
  auto log = NewLog();
  uint32_t tick = 0;
  log->TimeStart(tick, u"go");
  EXPECT_EQ(tick, 1000u);
  FakeTick = 1250;
  log->TimeEnd(u"took ", tick, u" ms");
  FakeTick = 5;  // the 32-bit tick wrapped since 0xFFFFFFF0
  // Unsigned subtraction carries over the wrap: 5 - 0xFFFFFFF0 is 5 + 16 = 21 modulo 2^32.
  log->TimeEnd(u"", 0xFFFFFFF0u, u"");
  // Without a text, TimeStart stores the tick and writes no line.
  log->TimeStart(tick);
  EXPECT_EQ(tick, 5u);

  FakeTick = 0xFFFFFF00u;
  log->RegTime("load");
  FakeTick = 0x100;
  // With both texts empty the standard form "load: 512 ms." is used; if either is given, the
  // figure stands between the two as they are. The mark survives a reading, so the next call gets
  // 512 again (256 ticks before the wrap and 256 after). An unknown name reads as 0.
  log->LogTime("load", u"", u"");
  log->LogTime("load", u"load took ", u"");
  log->LogTime("never", u"", u"");
  FakeTick = 0x200;
  log->RegTime("load");  // a second mark replaces the first
  // 0x264 - 0x200 = 0x64, so 100 ms counted from the second mark.
  FakeTick = 0x264;
  log->LogTime("load", u"", u" ms");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"go", "took 250 ms", "21", "load: 512 ms.", "load took 512",
                                               "never: 0 ms.", "100 ms"}));
}

TEST_F(LogFormat, Banners) {
  StartDateTime = TDateTime{2024, 3, 4, 7, 9, 5, 3, 42};
  FakeThreadID = 1;
  GETCURRENTTHREADID = ReadFakeThreadID;
  auto log = NewLog();
  log->ShowThreadID = true;
  log->ShowTime = true;
  // Both flags are on, yet the banner lines carry neither id nor time: StdProlog switches the
  // flags off for its own lines and then puts them back, as the checks below require.
  log->StdProlog();
  const std::string equals(64, '=');
  EXPECT_EQ(Lines(), (std::vector<std::string>{"", equals, "Program : " + Utf8(PROGRAMFILE),
                                               "started : 07.03.2024 09:05:03.042", equals}));
  EXPECT_TRUE(log->ShowThreadID);
  EXPECT_TRUE(log->ShowTime);

  Lines().clear();
  // Opens a level so that the epilog has to indent; even its blank first line then holds two
  // spaces.
  log->SectionStart(u"");
  log->StdEpilog();
  ASSERT_EQ(Lines().size(), 4u);
  const std::string dashes = "  " + std::string(64, '-');
  EXPECT_EQ(Lines()[0], "  ");
  EXPECT_EQ(Lines()[1], dashes);
  const std::string head = "  Program stoped : ";
  // The work time comes from the fake clock, 1000 - 880, but the stop time is not set by the test,
  // so that part is compared by shape.
  const std::string tail = " (work time : 120 ms)";
  const std::string& line = Lines()[2];
  // Has to stop the test on a short line, because the length worked out for the middle part below
  // would wrap around.
  ASSERT_GT(line.size(), head.size() + tail.size()) << line;
  EXPECT_EQ(line.substr(0, head.size()), head);
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
  EXPECT_EQ(DigitShape(line.substr(head.size(), line.size() - head.size() - tail.size())),
            "99.99.9999 99:99:99.999");
  EXPECT_EQ(Lines()[3], dashes);

  // The flags come back when the output raises half way.
  FSink.Raise = true;
  EXPECT_THROW(log->StdProlog(), std::runtime_error);
  EXPECT_TRUE(log->ShowThreadID);
  EXPECT_TRUE(log->ShowTime);
}

TEST_F(LogFormat, DumpLogDropsButNests) {
  auto log = New<TDumpLog>();
  log->OutProc = TLogOutProc::Of<&TLineSink::Add>(&FSink);  // never reached: lines are not built
  log->ShowThreadID = true;
  log->ShowTime = true;
  log->SectionStart(u"a");
  log->Str(u"b");
  log->StdProlog();
  log->StdEpilog();
  EXPECT_TRUE(Lines().empty());
  // The section is still counted although its text is dropped, and the two banners leave the
  // indent as it was.
  EXPECT_EQ(log->Indent(), u"  ");
}

TEST(LogOutput, ConsoleLogWritesWholeLines) {
  TStdOutCapture capture;
  auto log = New<TConsoleLog>();
  log->SectionStart(u"Gr\u00FC\u00DFe");
  // The note sign is a surrogate pair in UTF-16 and four bytes in UTF-8, so this also covers
  // characters outside the basic plane.
  log->Str(u"\U0001F3B5 tune");
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"Gr\u00FC\u00DFe", "  \U0001F3B5 tune"}));
}

// The bytes of a memory log's stream.
std::string MemoryText(TStreamLog* log) {
  auto* memory = dynamic_cast<TMemoryStream*>(log->Stream.Get());
  // A null or different stream yields a marker text, so the comparison fails with a readable
  // message instead of a crash.
  if (!memory) return "<no memory stream>";
  const auto bytes = memory->Bytes();
  return std::string(bytes.begin(), bytes.end());
}

TEST(LogOutput, StreamLines) {
  // The false turns off saving at close, so this log leaves no file behind.
  auto log = New<TMemLog>(false, u"");
  log->Ln();  // after the byte-order mark, only the line end
  EXPECT_EQ(MemoryText(log.Get()), "\xEF\xBB\xBF\r\n");
  log->Str(u"caf\u00E9 \U0001F3B5");
  EXPECT_EQ(MemoryText(log.Get()), "\xEF\xBB\xBF\r\ncaf\xC3\xA9 " + WideStringToUTF8(u"\U0001F3B5") + "\r\n");

  // A stream that already holds bytes gets no mark; lines go at its position.
  auto other = New<TMemoryStream>();
  // Leaves the position at 1, so the line lands right after the "x".
  other->WriteByte('x');
  log->SetStream(other.Get(), false);
  log->Str(u"y");
  EXPECT_EQ(log->Stream.Get(), other.Get());
  EXPECT_EQ(other->RefCount(), 2);  // borrowed: the log holds a reference of its own while it writes
  log->Close();
  EXPECT_EQ(log->Stream.Get(), nullptr);
  EXPECT_EQ(other->RefCount(), 1);  // not owned: not freed
  const auto bytes = other->Bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "xy\r\n");
  log->Str(u"dropped");  // no stream: nothing happens
}

TEST(LogOutput, StreamHeldOnceWhateverTheOwnership) {
  auto stream = New<TMemoryStream>();
  auto log = New<TMemLog>(false, u"");
  // The copy's reference is detached and handed over, so a count of 2 means one for the test and
  // one for the log.
  log->SetStream(TRef<TStream>(stream).Detach(), true);
  EXPECT_EQ(stream->RefCount(), 2);
  // The same stream again, borrowed and then owned: the log keeps exactly one reference.
  log->SetStream(stream.Get(), false);
  // A count of 3 would mean that the earlier reference leaked, and 1 that the log was writing to a
  // stream it does not hold.
  EXPECT_EQ(stream->RefCount(), 2);
  log->SetStream(TRef<TStream>(stream).Detach(), true);
  EXPECT_EQ(stream->RefCount(), 2);
  log->Str(u"x");
  log = nullptr;
  EXPECT_EQ(stream->RefCount(), 1);  // given up with the log, the lines still there
  // Three bytes of byte-order mark and three for "x" with its line end.
  EXPECT_EQ(stream->GetSize(), 3 + 3);
}

// A stream that takes no bytes.
class TFullStream : public TMemoryStream {
 public:
  using TMemoryStream::Write;
  // Reports that no byte was taken, which the log's write turns into EStreamWriteError. The using
  // line above keeps the inherited Write overloads visible, which this override would otherwise
  // hide.
  int32_t Write(std::span<const uint8_t>, int32_t, int32_t) override { return 0; }
};

TEST(LogOutput, WriteErrorReachesTheCallerAndFreesTheLock) {
  auto log = New<TMemLog>(false, u"");
  log->SetStream(New<TFullStream>().Detach(), true);
  EXPECT_THROW(log->Str(u"lost"), EStreamWriteError);
  auto memory = New<TMemoryStream>();
  log->SetStream(memory.Get(), false);
  // A second thread is needed: a re-entrant lock would let this thread in again even while still
  // held.
  std::thread other([&] { log->Str(u"after"); });  // would wait for ever on a lock left held
  other.join();
  // The empty stream gets its own mark, 3 bytes, then "after" with its line end, 7.
  EXPECT_EQ(memory->GetSize(), 3 + 7);
  log->Close();
}

TEST(LogOutput, LinesOfSeveralThreadsDoNotMix) {
  auto log = New<TMemLog>(false, u"");
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop variable changes; the log can go by
    // reference since the threads are joined before it ends.
    threads.emplace_back([&log, t] {
      const std::u16string text = u"thread " + IntToStr(t) + u" " + std::u16string(40, u'a' + t);
      for (int i = 0; i < kLines; ++i) {
        // The empty sections write no lines, so the count stays at 200 per thread, but they make
        // the threads compete for the shared indent as well as for the output.
        log->SectionStart(u"");
        log->Str(text);
        log->SectionEnd(u"");
      }
    });
  }
  for (auto& th : threads) th.join();
  std::string text = MemoryText(log.Get()).substr(3);
  std::vector<int> counts(kThreads, 0);
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find("\r\n", pos);
    // Without this stop, text lacking a line end would set pos to npos + 2, which wraps to 1, and
    // the loop would begin again.
    ASSERT_NE(end, std::string::npos);
    std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    while (!line.empty() && line[0] == ' ') line.erase(0, 1);  // sections of other threads nest too
    // "thread " has seven characters, so the digit is at index 7. A shorter line gives -1 and
    // fails the next check instead of being read past its end.
    const int t = line.size() > 7 ? line[7] - '0' : -1;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(line, "thread " + std::to_string(t) + " " + std::string(40, char('a' + t)));
    ++counts[t];
  }
  // Finds lost or repeated lines, which the check of each line's content cannot.
  EXPECT_EQ(counts, std::vector<int>(kThreads, kLines));
  EXPECT_EQ(log->Indent(), u"");
}

std::string ReadFileText(const std::string& path) {
  TBytes bytes;
  // A marker keeps a failed read distinct from an empty file.
  if (!ReadBytesFromFile(Wide(path), bytes)) return "<missing>";
  return std::string(bytes.begin(), bytes.end());
}

TEST(LogFile, NewAppendAndUnwritable) {
  TTempDir dir;
  const std::string path = dir.File("run.log");
  {
    // The second argument chooses appending; false starts the file anew. The log goes out of scope
    // before the file is read.
    auto log = New<TFileLog>(Wide(path), false);
    EXPECT_EQ(log->FileName(), Wide(path));
    log->Str(u"one");
    log->Str(u"two");
  }
  EXPECT_EQ(ReadFileText(path), "\xEF\xBB\xBFone\r\ntwo\r\n");
  {
    auto log = New<TFileLog>(Wide(path), true);  // a file with text: no second mark
    log->Str(u"three");
  }
  EXPECT_EQ(ReadFileText(path), "\xEF\xBB\xBFone\r\ntwo\r\nthree\r\n");
  {
    auto log = New<TFileLog>(Wide(path), false);  // recreated
    log->Str(u"fresh");
  }
  // The literal is split because a hex escape takes in every hex digit that follows, and the "f"
  // of "fresh" is one.
  EXPECT_EQ(ReadFileText(path),
            "\xEF\xBB\xBF"
            "fresh\r\n");
  const std::string emptyPath = dir.File("empty.log");
  ASSERT_TRUE(WriteBytesToFile(Wide(emptyPath), {}));
  {
    auto log = New<TFileLog>(Wide(emptyPath), true);  // an empty file gets the mark
    log->Str(u"first");
  }
  EXPECT_EQ(ReadFileText(emptyPath),
            "\xEF\xBB\xBF"
            "first\r\n");

  // Capturing stdout shows that the fall-back below happens without any message there.
  TStdOutCapture capture;
  const std::string unwritable = dir.File("missing/folder/run.log");
  {
    auto log = New<TFileLog>(Wide(unwritable), false);
    // An empty file name is how a caller can tell that the log could not open its file; the lines
    // then go to a memory stream.
    EXPECT_EQ(log->FileName(), u"");
    log->Str(u"into memory");
    EXPECT_EQ(MemoryText(log.Get()), "\xEF\xBB\xBFinto memory\r\n");
  }
  EXPECT_FALSE(FileExists(Wide(unwritable)));
  EXPECT_TRUE(capture.Lines().empty());
}

// Points the program file and the state folder elsewhere for one test.
class DefaultLogFile : public testing::Test {
 protected:
  void SetUp() override {
    const char* state = std::getenv("XDG_STATE_HOME");
    // Remembers whether the variable existed at all, as unset and empty are different states to
    // restore.
    FHadState = state != nullptr;
    // Copied into a string because the setenv below may invalidate the pointer from getenv.
    if (state) FSavedState = state;
    setenv("XDG_STATE_HOME", FDir.File("state").c_str(), 1);
  }
  void TearDown() override {
    PROGRAMFILE = FSavedProgramFile;
    if (FHadState)
      setenv("XDG_STATE_HOME", FSavedState.c_str(), 1);
    else
      unsetenv("XDG_STATE_HOME");
  }
  TTempDir FDir;

 private:
  std::u16string FSavedProgramFile = PROGRAMFILE;
  bool FHadState = false;
  std::string FSavedState;
};

TEST_F(DefaultLogFile, BesideTheProgram) {
  PROGRAMFILE = Wide(FDir.File("player"));
  EXPECT_EQ(DefaultLogFileName(), Wide(FDir.File("player.log")));
  {
    // An empty name asks the log to choose its own, here the program's path with .log added.
    auto log = New<TFileLog>(u"", false);
    EXPECT_EQ(log->FileName(), Wide(FDir.File("player.log")));
    log->Str(u"here");
  }
  EXPECT_EQ(ReadFileText(FDir.File("player.log")), "\xEF\xBB\xBFhere\r\n");
}

TEST_F(DefaultLogFile, StateFolderWhenTheProgramFolderCannotBeWritten) {
  // A missing folder fails for any user, whereas permission bits would not stop root. The .app
  // ending is replaced by .log, not extended.
  PROGRAMFILE = Wide(FDir.File("readonly/Orvandel.app"));  // the folder does not exist
  const std::string expected = FDir.File("state/") + Utf8(GetAppID()) + "/Orvandel.log";
  EXPECT_EQ(LogStateFolder(), Wide(FDir.File("state/") + Utf8(GetAppID())));
  {
    // The test does not create the state folder, so opening the log has to make it along with the
    // application's subfolder.
    auto log = New<TFileLog>(u"", false);
    EXPECT_EQ(log->FileName(), Wide(expected));
    log->Str(u"there");
  }
  EXPECT_EQ(ReadFileText(expected), "\xEF\xBB\xBFthere\r\n");

  // A relative state home is ignored, as the XDG rules ask; the home's default folder is used.
  setenv("XDG_STATE_HOME", "relative/state", 1);
  EXPECT_EQ(LogStateFolder(), SmartConcatPath(GetUserHomePath(), u".local/state/" + GetAppID()));
}

TEST_F(DefaultLogFile, MemoryLogSavesOnClose) {
  PROGRAMFILE = Wide(FDir.File("player"));
  {
    // With saving on and no name given, the default log name is filled in at construction; the
    // file is written when the block ends.
    auto log = New<TMemLog>(true, u"");
    EXPECT_EQ(log->FileName, Wide(FDir.File("player.log")));
    log->Str(u"kept");
  }
  EXPECT_EQ(ReadFileText(FDir.File("player.log")), "\xEF\xBB\xBFkept\r\n");

  const std::string named = FDir.File("named.log");
  // The temporary is destroyed at the end of this statement, so the close without any lines
  // happens here.
  New<TMemLog>(true, Wide(named));  // nothing written: no file
  EXPECT_FALSE(FileExists(Wide(named)));
  {
    // A name alone does not cause a save; the flag decides.
    auto log = New<TMemLog>(false, Wide(named));
    log->Str(u"not saved");
  }
  EXPECT_FALSE(FileExists(Wide(named)));

  const std::u16string unwritable = Wide(FDir.File("missing/x.log"));
  auto log = New<TMemLog>(true, unwritable);
  log->Str(u"lost");
  log->Close();  // the failed save is swallowed and the name stays
  EXPECT_EQ(log->FileName, unwritable);
}

}  // namespace
}  // namespace orv
