/*
 * Checks file streams against real files in a temporary folder: which access, sharing and creation
 * modes open a file, what a failed open leaves behind, how position and size move, and when the
 * exclusive lock is held. Direct construction reports failure by exceptions, while the module
 * functions and whole-stream helpers return null or false. A stream keeps its file open while it
 * is referenced, so tests end a block or clear the reference where the next step needs the file
 * closed.
 */
#include "foundation/veVuvaZedada.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "foundation/qxGuards.h"
#include "foundation/qxStream.h"
#include "foundation/zuVed.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::FileContent;
using test::MakeFile;
using test::U;

// Runs the action and turns its outcome into text, so a wrong exception type or none at all shows
// up as a mismatch in EXPECT_EQ. E stands first because it cannot be deduced and callers have to
// name it; F follows from the argument.
template <class E, class F>
std::string MessageOf(F&& action) {
  try {
    action();
  } catch (const E& e) {
    return e.Message();
  } catch (...) {
    return "other exception";
  }
  return "no exception";
}

TEST(FileStream, OpenErrors) {
  test::TTempDir dir;
  // The space and the non-ASCII letter check that the name goes to UTF-16 and back into the
  // message as the same UTF-8 bytes.
  const std::string missing = dir.File("missing \xC3\xA4.txt");
  EXPECT_EQ(
      MessageOf<EFileOpenError>([&] { New<TFileStream>(U(missing), am_Read, dm_DenyNone, om_OpenExisting); }),
      "Error Open File: " + missing);
  EXPECT_FALSE(test::Exists(missing));

  MakeFile(dir.File("there"), "content");
  EXPECT_EQ(MessageOf<EFileOpenError>(
                [&] { New<TFileStream>(U(dir.File("there")), am_ReadWrite, dm_DenyNone, om_CreateNew); }),
            "Error Open File: " + dir.File("there"));
  EXPECT_EQ(FileContent(dir.File("there")), "content");
  // A folder is no file to stream.
  EXPECT_EQ(MessageOf<EFileOpenError>(
                [&] { New<TFileStream>(U(dir.Path()), am_Read, dm_DenyNone, om_OpenExisting); }),
            "Error Open File: " + dir.Path());
  EXPECT_THROW(New<TFileStream>(U(dir.File("nofolder/f")), am_ReadWrite, dm_DenyNone, om_OpenAlways),
               EFileOpenError);
  // The exception family is not the system's own one.
  EXPECT_THROW(New<TFileStream>(U(missing), am_Read, dm_DenyNone, om_OpenExisting), EFileError);
}

TEST(FileStream, OpenModes) {
  test::TTempDir dir;
  // Each block below drops its stream at the end, which closes the file before the next one opens
  // it.
  const std::u16string name = U(dir.File("f"));
  {
    TRef<TFileStream> s = New<TFileStream>(name);  // om_OpenAlways creates
    EXPECT_TRUE(s->IsOpen());
    EXPECT_EQ(s->FileName(), name);
    EXPECT_FALSE(s->Locked());
    s->WriteAnsiString("hello");
    EXPECT_NE(fcntl(s->Handle(), F_GETFD) & FD_CLOEXEC, 0);
  }
  {
    TRef<TFileStream> s = New<TFileStream>(name, am_ReadWrite, dm_DenyNone, om_OpenAlways);
    EXPECT_EQ(s->GetSize(), 5);
    EXPECT_EQ(s->GetPosition(), 0);
  }
  {
    TRef<TFileStream> s = New<TFileStream>(name, am_Write, dm_DenyNone, om_CreateAlways);
    EXPECT_EQ(s->GetSize(), 0);
    s->WriteAnsiString("xy");
    // Writing left the position at 2, so it has to go back before the x can be read.
    s->SetPosition(0);
    EXPECT_EQ(s->ReadAnsiChar(), 'x');  // am_Write reads too
  }
  {
    TRef<TFileStream> s = New<TFileStream>(name, am_Read, dm_DenyNone, om_OpenExisting);
    EXPECT_EQ(s->ReadAnsiChar(), 'x');
    EXPECT_EQ(MessageOf<EFileWriteError>([&] { s->WriteByte(1); }), "Error Write File: " + dir.File("f"));
    EXPECT_EQ(MessageOf<EFileWriteError>([&] { s->SetSize(0); }), "Error Write File: " + dir.File("f"));
  }
  struct stat st;
  ASSERT_EQ(stat(dir.File("f").c_str(), &st), 0);
  // Still the two bytes of "xy": the refused write and resize changed nothing.
  EXPECT_EQ(st.st_size, 2);
}

TEST(FileStream, ClosedStream) {
  TRef<TFileStream> s = New<TFileStream>();
  uint8_t buffer[4] = {};
  EXPECT_FALSE(s->IsOpen());
  EXPECT_EQ(s->Handle(), -1);
  EXPECT_EQ(s->GetSize(), 0);
  EXPECT_EQ(s->GetPosition(), 0);
  EXPECT_EQ(s->Read(buffer, 0, 4), 0);
  EXPECT_EQ(s->Write(buffer, 0, 4), 0);
  // Without a file these calls are ignored instead of throwing, and the position stays 0.
  s->SetPosition(3);
  s->SetSize(3);
  EXPECT_EQ(s->GetPosition(), 0);
  s->CloseFile();
  EXPECT_EQ(s->FileName(), u"");
}

TEST(FileStream, PositionsAndSizes) {
  test::TTempDir dir;
  MakeFile(dir.File("f"), std::string(100, 'a'));
  TRef<TFileStream> s = New<TFileStream>(U(dir.File("f")), am_ReadWrite, dm_DenyNone, om_OpenExisting);
  ASSERT_EQ(s->GetSize(), 100);
  // A position of -1 means the end of the file, here 100.
  s->SetPosition(-1);
  EXPECT_EQ(s->GetPosition(), 100);
  s->SetPosition(10);
  EXPECT_EQ(s->GetPosition(), 10);
  s->SetPosition(100);

  s->SetSize(150);
  EXPECT_EQ(s->GetSize(), 150);
  EXPECT_EQ(s->GetPosition(), 100);
  EXPECT_EQ(FileContent(dir.File("f")), std::string(100, 'a') + std::string(50, '\0'));

  // Cutting below the position pulls it back from 100 to the new end at 40; growing leaves it
  // where it was.
  s->SetSize(40);
  EXPECT_EQ(s->GetSize(), 40);
  EXPECT_EQ(s->GetPosition(), 40);
  EXPECT_EQ(FileContent(dir.File("f")), std::string(40, 'a'));

  // Growing by more than one chunk of zeros.
  s->SetSize(40 + 70000);
  EXPECT_EQ(FileContent(dir.File("f")), std::string(40, 'a') + std::string(70000, '\0'));
  EXPECT_EQ(s->GetPosition(), 40);
}

TEST(FileStream, ReadAndWrite) {
  test::TTempDir dir;
  TRef<TFileStream> s = New<TFileStream>(U(dir.File("f")), am_ReadWrite, dm_DenyNone, om_CreateNew);
  const uint8_t data[] = {1, 2, 3, 4, 5};
  // The arguments are start index and count, so this writes 2, 3 and 4. From index 4 only one byte
  // is left of the ten asked for, and index 5 is the end.
  EXPECT_EQ(s->Write(data, 1, 3), 3);
  EXPECT_EQ(s->GetPosition(), 3);
  EXPECT_EQ(s->Write(data, 4, 10), 1);  // cut to the buffer
  EXPECT_EQ(s->Write(data, 5, 1), 0);
  s->SetPosition(0);
  uint8_t back[8] = {};
  // Index 2 leaves room for six of the eight bytes, and the file holds four.
  EXPECT_EQ(s->Read(back, 2, 8), 4);  // cut to the buffer, short at the end of the file
  EXPECT_EQ(std::vector<uint8_t>(back + 2, back + 6), (std::vector<uint8_t>{2, 3, 4, 5}));
  EXPECT_EQ(s->Read(back, 0, 8), 0);
  EXPECT_EQ(s->GetPosition(), 4);
  // Read reports the end of the file by a count of 0; ReadByte has no count to return and throws.
  EXPECT_THROW(s->ReadByte(), EStreamReadError);
}

TEST(FileStream, ExclusiveDenyMode) {
  test::TTempDir dir;
  const std::u16string name = U(dir.File("lock"));
  TRef<TFileStream> first = New<TFileStream>(name, am_ReadWrite, dm_DenyReadWrite, om_CreateAlways);
  EXPECT_TRUE(first->Locked());
  // The clash must show within one process too, which classic fcntl record locks would not report,
  // as they belong to the process and not to the open file.
  EXPECT_EQ(MessageOf<EFileOpenError>(
                [&] { New<TFileStream>(name, am_ReadWrite, dm_DenyReadWrite, om_OpenAlways); }),
            "Error DenyReadWrite mode : " + dir.File("lock"));
  // The other deny modes take no lock.
  EXPECT_NO_THROW(New<TFileStream>(name, am_Read, dm_DenyWrite, om_OpenExisting));

  const auto openInChild = [&] {
    // A second process tries the same open. It prints the outcome because its exceptions cannot
    // reach the parent.
    return test::RunInChild([&] {
      try {
        TRef<TFileStream> other = New<TFileStream>(name, am_ReadWrite, dm_DenyReadWrite, om_OpenAlways);
        std::printf("opened\n");
      } catch (const EFileOpenError& e) {
        std::printf("%s\n", e.Message().c_str());
      }
    });
  };
  EXPECT_EQ(openInChild().Output, "Error DenyReadWrite mode : " + dir.File("lock") + "\n");

  first->CloseFile();
  EXPECT_FALSE(first->Locked());
  EXPECT_EQ(openInChild().Output, "opened\n");
  EXPECT_NO_THROW(New<TFileStream>(name, am_ReadWrite, dm_DenyReadWrite, om_OpenAlways));

  // Opening another file closes the first one and gives up its lock.
  first->OpenFile(name, am_ReadWrite, dm_DenyReadWrite, om_OpenAlways);
  first->OpenFile(U(dir.File("other")), am_ReadWrite, dm_DenyReadWrite, om_OpenAlways);
  EXPECT_NO_THROW(New<TFileStream>(name, am_ReadWrite, dm_DenyReadWrite, om_OpenAlways));
}

TEST(FileStream, ModuleFunctions) {
  test::TTempDir dir;
  // Failure gives null here where the constructor would throw, including for a folder and for a
  // file in a missing folder.
  EXPECT_EQ(veVuvaZedada::ReadFile(U(dir.File("missing"))), nullptr);
  EXPECT_EQ(veVuvaZedada::ReadFile(U(dir.Path())), nullptr);
  EXPECT_EQ(veVuvaZedada::WriteFile(U(dir.File("no/such")), true), nullptr);

  MakeFile(dir.File("f"), "abcdef");
  TRef<TFileStream> w = veVuvaZedada::WriteFile(U(dir.File("f")), false);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetSize(), 6);
  EXPECT_EQ(w->GetPosition(), 0);
  // The right side runs first, so the file is opened again while the old stream still has it open;
  // an exclusive lock held by that stream would stand in the way.
  w = veVuvaZedada::WriteFile(U(dir.File("f")), true);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetSize(), 0);
  w->WriteAnsiString("xyz");
  w = nullptr;

  TRef<TFileStream> r = veVuvaZedada::ReadFile(U(dir.File("f")));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetSize(), 3);
  EXPECT_THROW(r->WriteByte(0), EFileWriteError);
}

TEST(FileStream, WholeStreams) {
  test::TTempDir dir;
  TRef<TMemoryStream> memory = New<TMemoryStream>();
  memory->WriteAnsiString("0123456789");
  // The whole stream is saved from its start whatever the position, and the position is back at 7
  // afterwards.
  memory->SetPosition(7);
  EXPECT_TRUE(SaveStreamToFile(memory.Get(), U(dir.File("saved"))));
  EXPECT_EQ(memory->GetPosition(), 7);
  EXPECT_EQ(FileContent(dir.File("saved")), "0123456789");
  EXPECT_FALSE(SaveStreamToFile(memory.Get(), U(dir.File("no/such"))));
  EXPECT_FALSE(SaveStreamToFile(nullptr, U(dir.File("nil"))));

  TRef<TMemoryStream> loaded = New<TMemoryStream>();
  // These 26 bytes must not show behind the 10 loaded ones: loading replaces the content and cuts
  // the size.
  loaded->WriteAnsiString("old content that is longer");
  EXPECT_TRUE(LoadStreamFromFile(U(dir.File("saved")), loaded.Get()));
  EXPECT_EQ(loaded->GetPosition(), 0);
  EXPECT_EQ(loaded->GetSize(), 10);
  EXPECT_FALSE(LoadStreamFromFile(U(dir.File("missing")), loaded.Get()));
  EXPECT_FALSE(LoadStreamFromFile(U(dir.File("saved")), nullptr));
}

TEST(FileStream, StreamHooksOpenFiles) {
  test::TTempDir dir;
  test::TStdOutCapture capture;
  const TBytes bytes = {9, 8, 7};
  EXPECT_TRUE(WriteBytesToFile(U(dir.File("b")), bytes));
  TBytes back;
  EXPECT_TRUE(ReadBytesFromFile(U(dir.File("b")), back));
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(ReadFile(U(dir.File("missing"))), nullptr);
  TRef<TStream> stream = ReadFile(U(dir.File("b")));
  EXPECT_NE(dynamic_cast<TFileStream*>(stream.Get()), nullptr);
  EXPECT_TRUE(capture.Lines().empty());  // no "no file reader installed" assertion
}

// Opening for reading only takes a regular file: a pipe, a socket or a device is refused without
// being opened (a pipe without a writer would hold the reader for ever), with the reason noted for a
// media file's refusal line; a link to a regular file is followed. Each open runs on a thread of its
// own, and one that still waits after the limit is released by a writer and fails the test.
TEST(FileStream, ReadingTakesOnlyRegularFiles) {
  test::TTempDir dir;
  MakeFile(dir.File("plain"), "plain bytes");
  ASSERT_EQ(symlink(dir.File("plain").c_str(), dir.File("plain link").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink(dir.File("pipe").c_str(), dir.File("pipe link").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", dir.File("zero link").c_str()), 0);
  const int unixSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(unixSocket, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir.File("socket");
  // The size must be strictly smaller: copy adds no terminating zero, so the last one comes from
  // the zeroed address.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(bind(unixSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  SetLog(New<TStdLog>().Detach());
  // From here on this runs on each way out of the test, also when an ASSERT returns early.
  const auto logBack = MakeScopeGuard([unixSocket] {
    close(unixSocket);
    ResetLog();
  });
  test::TStdOutCapture capture;

  struct TCase {
    std::string Name;
    bool Opens;
  };
  const TCase cases[] = {{"plain", true},      {"plain link", true}, {"pipe", false},
                         {"pipe link", false}, {"socket", false},    {"zero link", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(c.Name);
    // Written by the opener thread and polled by this one, hence atomic; -1 means still waiting.
    std::atomic<int> result{-1};  // 1 opened, 0 refused, 2 another exception
    std::thread opener([&] {
      // Has to surround the open: the reason noted there is what the refusal line shows in place
      // of "not opened".
      TRefusalScope refusal;
      try {
        TRef<TFileStream> f = New<TFileStream>(U(path), am_Read, dm_DenyNone, om_OpenExisting);
        result = 1;
      } catch (const EFileOpenError&) {
        refusal.Refuse(rf_Clip, U(c.Name), u"not opened");
        result = 0;
      } catch (...) {
        result = 2;
      }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (result.load() < 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Taken before the release below, since a released open sets the result and would hide the
    // wait.
    const bool waited = result.load() < 0;
    if (waited) {
      // Held by a pipe without a writer: a writer lets it go.
      const int writer = open(dir.File("pipe").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) close(writer);
    }
    // The thread refers to locals of this pass, so it has to end before they go.
    opener.join();
    EXPECT_FALSE(waited) << "the open waited for a writer";
    EXPECT_EQ(result.load(), c.Opens ? 1 : 0);
    if (!c.Opens) {
      EXPECT_TRUE(capture.Contains("Clip refused: " + c.Name + ": not a regular file")) << capture.Text();
      // Nor did the module function open it.
      EXPECT_EQ(veVuvaZedada::ReadFile(U(path)), nullptr);
    }
  }
}

}  // namespace
}  // namespace orv
