#include "foundation/veVuvaZedada.h"

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/qxStream.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::FileContent;
using test::MakeFile;
using test::U;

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
  s->SetPosition(-1);
  EXPECT_EQ(s->GetPosition(), 100);
  s->SetPosition(10);
  EXPECT_EQ(s->GetPosition(), 10);
  s->SetPosition(100);

  s->SetSize(150);
  EXPECT_EQ(s->GetSize(), 150);
  EXPECT_EQ(s->GetPosition(), 100);
  EXPECT_EQ(FileContent(dir.File("f")), std::string(100, 'a') + std::string(50, '\0'));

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
  EXPECT_EQ(s->Write(data, 1, 3), 3);
  EXPECT_EQ(s->GetPosition(), 3);
  EXPECT_EQ(s->Write(data, 4, 10), 1);  // cut to the buffer
  EXPECT_EQ(s->Write(data, 5, 1), 0);
  s->SetPosition(0);
  uint8_t back[8] = {};
  EXPECT_EQ(s->Read(back, 2, 8), 4);  // cut to the buffer, short at the end of the file
  EXPECT_EQ(std::vector<uint8_t>(back + 2, back + 6), (std::vector<uint8_t>{2, 3, 4, 5}));
  EXPECT_EQ(s->Read(back, 0, 8), 0);
  EXPECT_EQ(s->GetPosition(), 4);
  EXPECT_THROW(s->ReadByte(), EStreamReadError);
}

TEST(FileStream, ExclusiveDenyMode) {
  test::TTempDir dir;
  const std::u16string name = U(dir.File("lock"));
  TRef<TFileStream> first = New<TFileStream>(name, am_ReadWrite, dm_DenyReadWrite, om_CreateAlways);
  EXPECT_TRUE(first->Locked());
  EXPECT_EQ(MessageOf<EFileOpenError>(
                [&] { New<TFileStream>(name, am_ReadWrite, dm_DenyReadWrite, om_OpenAlways); }),
            "Error DenyReadWrite mode : " + dir.File("lock"));
  // The other deny modes take no lock.
  EXPECT_NO_THROW(New<TFileStream>(name, am_Read, dm_DenyWrite, om_OpenExisting));

  const auto openInChild = [&] {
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
  EXPECT_EQ(veVuvaZedada::ReadFile(U(dir.File("missing"))), nullptr);
  EXPECT_EQ(veVuvaZedada::ReadFile(U(dir.Path())), nullptr);
  EXPECT_EQ(veVuvaZedada::WriteFile(U(dir.File("no/such")), true), nullptr);

  MakeFile(dir.File("f"), "abcdef");
  TRef<TFileStream> w = veVuvaZedada::WriteFile(U(dir.File("f")), false);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetSize(), 6);
  EXPECT_EQ(w->GetPosition(), 0);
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
  memory->SetPosition(7);
  EXPECT_TRUE(SaveStreamToFile(memory.Get(), U(dir.File("saved"))));
  EXPECT_EQ(memory->GetPosition(), 7);
  EXPECT_EQ(FileContent(dir.File("saved")), "0123456789");
  EXPECT_FALSE(SaveStreamToFile(memory.Get(), U(dir.File("no/such"))));
  EXPECT_FALSE(SaveStreamToFile(nullptr, U(dir.File("nil"))));

  TRef<TMemoryStream> loaded = New<TMemoryStream>();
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

}  // namespace
}  // namespace orv
