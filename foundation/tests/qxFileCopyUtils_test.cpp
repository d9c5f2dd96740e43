/*
 * Runs the file copier against real files in a temporary folder and checks the result code, the
 * content, the mode, the times and what is left in the folder. Copies report through callbacks
 * made of a plain function and a data pointer; two small logs serve as that data, recording the
 * calls and steering the copy by cancelling, answering or disturbing the source. The folder tests
 * extend the same fixture with a small tree. Settings stay on the copier between calls, so the
 * order of steps within a test matters.
 */
#include "foundation/qxFileCopyUtils.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/reDezoVuvuvIr.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Exists;
using test::FileContent;
using test::MakeFile;
using test::ModeOf;
using test::U;

struct TReport {
  std::string Source;
  int64_t Done;
  int64_t Total;
};

// Records the progress reports of a copier; cancels at the report numbered CancelAt (from 0) and
// runs Action at the report numbered ActAt.
struct TProgressLog {
  std::vector<TReport> Reports;
  int CancelAt = -1;
  int ActAt = -1;
  std::function<void()> Action;

  // The copier passes back the pointer given in Handler, which is how a static function reaches
  // its log.
  static void Proc(void* data, TFileCopier*, const std::u16string& source, const std::u16string&,
                   int64_t done, int64_t total, bool& cancel) {
    auto* self = static_cast<TProgressLog*>(data);
    // Taken before the report is added, so reports are numbered from 0 and number 0 is the one
    // with nothing copied yet.
    const int index = int(self->Reports.size());
    self->Reports.push_back({test::N(source), done, total});
    if (index == self->ActAt && self->Action) self->Action();
    if (index == self->CancelAt) cancel = true;
  }
  // The handler holds a plain pointer to this log, so the log has to stay alive and in place for
  // as long as the copier may report.
  TFileCopyProgress Handler() { return TFileCopyProgress::FromProc(&Proc, this); }

  std::vector<int64_t> Dones() const {
    std::vector<int64_t> d;
    for (const auto& r : Reports) d.push_back(r.Done);
    return d;
  }
};

// Gives the same answer to each overwrite question and records the source and destination it was
// asked about. As with the progress log, the handler points at this object.
struct TQueryLog {
  bool Answer = false;
  std::vector<std::pair<std::string, std::string>> Calls;
  static bool Proc(void* data, TFileCopier*, const std::u16string& source,
                   const std::u16string& destination) {
    auto* self = static_cast<TQueryLog*>(data);
    self->Calls.emplace_back(test::N(source), test::N(destination));
    return self->Answer;
  }
  TFileOverwriteQuery Handler() { return TFileOverwriteQuery::FromProc(&Proc, this); }
};

// Hidden names are included, so a temporary file left beside a destination shows up. The list is
// sorted because readdir gives no fixed order. A folder that cannot be opened gives an empty list,
// the same as an empty folder.
std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets its own temporary folder and a new copier with default settings. Names passed to
// Path and Copy are relative to that folder.
class FileCopier : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return FDir.File(name); }
  TFileCopyResult Copy(const std::string& from, const std::string& to) {
    return FCopier->CopyFile(U(Path(from)), U(Path(to)));
  }

  test::TTempDir FDir;
  TRef<TFileCopier> FCopier = New<TFileCopier>();
};

TEST_F(FileCopier, ResultsOfRefusedCopies) {
  MakeFile(Path("src"), "new content");
  MakeFile(Path("dst"), "old content");
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);

  TQueryLog refuse;
  // None of these cases may create, change or remove anything, which the loop checks after each
  // one; that is also why all of them can share one set of files.
  struct TCase {
    const char* Name;
    std::string From;
    std::string To;
    bool WithQuery;
    TFileCopyResult Expected;
  } cases[] = {
      {"existing destination without a query", "src", "dst", false, fcr_DstCreateError},
      {"query answers false", "src", "dst", true, fcr_Cancel},
      {"folder as source", "folder", "copy", false, fcr_SrcOpenError},
      {"missing source", "missing", "copy", false, fcr_SrcOpenError},
      {"onto a folder", "src", "folder", false, fcr_DstCreateError},
      {"into a missing folder", "src", "nowhere/copy", false, fcr_DstCreateError},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Assigned in both branches, so the query of an earlier case does not stay on the copier.
    FCopier->OnOverwriteQuery = c.WithQuery ? refuse.Handler() : TFileOverwriteQuery();
    EXPECT_EQ(Copy(c.From, c.To), c.Expected);
    EXPECT_EQ(FileContent(Path("dst")), "old content");
    EXPECT_FALSE(Exists(Path("copy")));
    EXPECT_EQ(FolderNames(FDir.Path()), (std::vector<std::string>{"dst", "folder", "src"}));
  }
  // One case installs the query, so it must have been asked once, with full paths.
  ASSERT_EQ(refuse.Calls.size(), 1u);
  EXPECT_EQ(refuse.Calls[0], std::make_pair(Path("src"), Path("dst")));
  // A folder given as destination is refused; the file is not put inside it under its own name.
  EXPECT_TRUE(FolderNames(Path("folder")).empty());
}

TEST_F(FileCopier, OverwriteByQueryOrSetting) {
  MakeFile(Path("src"), "new content");
  // Longer than the new content, so a copy that wrote over the old bytes without shortening the
  // file would leave a visible tail.
  MakeFile(Path("dst"), "old content, longer");
  TQueryLog allow;
  allow.Answer = true;
  FCopier->OnOverwriteQuery = allow.Handler();
  EXPECT_EQ(Copy("src", "dst"), fcr_Ok);
  EXPECT_EQ(FileContent(Path("dst")), "new content");
  EXPECT_EQ(allow.Calls.size(), 1u);

  MakeFile(Path("src"), "third");
  // With Overwrite set the question is not asked at all: the number of calls stays at 1.
  FCopier->Overwrite = true;
  EXPECT_EQ(Copy("src", "dst"), fcr_Ok);
  EXPECT_EQ(FileContent(Path("dst")), "third");
  EXPECT_EQ(allow.Calls.size(), 1u);
  EXPECT_EQ(FolderNames(FDir.Path()), (std::vector<std::string>{"dst", "src"}));
}

TEST_F(FileCopier, EmptySourceGivesOneReport) {
  MakeFile(Path("empty"), "");
  TProgressLog log;
  FCopier->OnProgress = log.Handler();
  EXPECT_EQ(Copy("empty", "copy"), fcr_Ok);
  // Stops here if there is no report, since the next lines index the list.
  ASSERT_EQ(log.Reports.size(), 1u);
  EXPECT_EQ(log.Reports[0].Done, 0);
  EXPECT_EQ(log.Reports[0].Total, 0);
  EXPECT_TRUE(Exists(Path("copy")));
  EXPECT_EQ(FileContent(Path("copy")), "");
}

TEST_F(FileCopier, CancelAtFirstReportLeavesNoDestination) {
  MakeFile(Path("src"), std::string(40000, 'a'));
  TProgressLog log;
  log.CancelAt = 0;
  FCopier->OnProgress = log.Handler();
  EXPECT_EQ(Copy("src", "copy"), fcr_Cancel);
  // The request made at report 0 takes effect after the first block. All 40000 bytes fit in that
  // block, so a second report follows, yet the result is still a cancel and no destination
  // appears.
  ASSERT_EQ(log.Reports.size(), 2u);
  EXPECT_EQ(log.Dones(), (std::vector<int64_t>{0, 40000}));
  EXPECT_EQ(log.Reports[1].Total, 40000);
  EXPECT_EQ(FolderNames(FDir.Path()), (std::vector<std::string>{"src"}));
}

// A copy that stops half-way never costs the file it was to replace.
TEST_F(FileCopier, FailedOverwriteKeepsTheOldFile) {
  const std::string content(50000, 'n');
  MakeFile(Path("dst"), "precious");
  FCopier->Overwrite = true;
  // With blocks of 16384 bytes the 50000 bytes need four blocks, so the stop after the first one
  // really is half-way.
  FCopier->SetBufSize(16384);

  // Cancelled after the first block.
  MakeFile(Path("src"), content);
  TProgressLog cancel;
  // Report 0 comes before any data; report 1 follows the first block, at 16384 bytes.
  cancel.CancelAt = 1;
  FCopier->OnProgress = cancel.Handler();
  EXPECT_EQ(Copy("src", "dst"), fcr_Cancel);
  EXPECT_EQ(FileContent(Path("dst")), "precious");

  // The source shrinks under the copy: the next read finds nothing.
  TProgressLog shrink;
  shrink.ActAt = 1;
  // The copier has read 16384 bytes when the file is cut to 100, so the next read lies beyond the
  // end and returns nothing while 33616 bytes are still expected. That has to count as a read
  // error, not as a normal end.
  shrink.Action = [this] { ASSERT_EQ(truncate(Path("src").c_str(), 100), 0); };
  FCopier->OnProgress = shrink.Handler();
  EXPECT_EQ(Copy("src", "dst"), fcr_SrcReadError);
  EXPECT_EQ(FileContent(Path("dst")), "precious");
  EXPECT_EQ(FolderNames(FDir.Path()), (std::vector<std::string>{"dst", "src"}));
}

// Blocks are held between 16384 and 16777216 bytes whatever is asked for, which the steps between
// the reports show. A file of exactly one block gives no further report after the one that
// completes it.
TEST_F(FileCopier, BlockSizeIsClamped) {
  struct TCase {
    int32_t Asked;
    int64_t FileSize;
    std::vector<int64_t> Dones;
  } cases[] = {
      {100, 40000, {0, 16384, 32768, 40000}},
      {20000000, 16777216 + 10, {0, 16777216, 16777226}},
      {65536, 65536, {0, 65536}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Asked);
    std::string content(size_t(c.FileSize), '\0');
    // i * 7 alone repeats every 256 bytes, so all blocks would look the same. The slower term i /
    // 251 makes them differ, and a repeated or swapped block is noticed.
    for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 251);
    MakeFile(Path("src"), content);
    TProgressLog log;
    FCopier->OnProgress = log.Handler();
    // The copy made by the previous case is still there.
    FCopier->Overwrite = true;
    FCopier->SetBufSize(c.Asked);
    // The getter returns the size that was asked for; the limits apply when copying.
    EXPECT_EQ(FCopier->GetBufSize(), c.Asked);
    EXPECT_EQ(Copy("src", "copy"), fcr_Ok);
    EXPECT_EQ(log.Dones(), c.Dones);
    // Compared inside EXPECT_TRUE, so a failure does not print 16 MB of content.
    EXPECT_TRUE(FileContent(Path("copy")) == content);
  }
}

// With KeepAttributes the source's permission bits win even over those of a replaced file, but the
// set-ID bits are dropped: 06755 becomes 0755. Without it, a replaced file keeps its own mode, so
// a 0600 file does not become readable because the source is 0644.
TEST_F(FileCopier, PermissionsAreNeverWidened) {
  struct TCase {
    const char* Name;
    mode_t SourceMode;
    bool KeepAttributes;
    mode_t OldDestinationMode;  // 0: no destination before
    mode_t Expected;
  } cases[] = {
      {"private source kept private", 0600, true, 0, 0600},
      {"set-user-ID and set-group-ID dropped", 06755, true, 0, 0755},
      {"read-only source", 0444, true, 0644, 0444},
      {"replaced file keeps its mode", 0644, false, 0600, 0600},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Removes the result of the previous case; in the first round there is none, so the return
    // value is ignored.
    unlink(Path("dst").c_str());
    MakeFile(Path("src"), "bits");
    // Set explicitly, because the mode of a newly made file depends on the umask.
    ASSERT_EQ(chmod(Path("src").c_str(), c.SourceMode), 0);
    if (c.OldDestinationMode) {
      MakeFile(Path("dst"), "old");
      ASSERT_EQ(chmod(Path("dst").c_str(), c.OldDestinationMode), 0);
    }
    FCopier->KeepAttributes = c.KeepAttributes;
    FCopier->Overwrite = true;
    EXPECT_EQ(Copy("src", "dst"), fcr_Ok);
    EXPECT_EQ(ModeOf(Path("dst")), c.Expected);
    EXPECT_EQ(FileContent(Path("dst")), "bits");
    // A source left at 0444 could not be rewritten by MakeFile in the next round by an ordinary
    // user.
    chmod(Path("src").c_str(), 0600);
  }
  // A new file without kept attributes gets the ordinary mode of new files.
  unlink(Path("dst").c_str());
  // The umask can be read through this call just by setting it, so it is set to a passing value
  // and put back at once. With a mask of 022 the expected mode is 0644, which differs from the
  // source's 0600.
  const mode_t mask = umask(022);
  umask(mask);
  FCopier->KeepAttributes = false;
  EXPECT_EQ(Copy("src", "dst"), fcr_Ok);
  EXPECT_EQ(ModeOf(Path("dst")), 0666 & ~mask);
}

TEST_F(FileCopier, TimesAreKept) {
  MakeFile(Path("src"), "timed");
  // utimensat takes the access time first, then the modification time. They differ, so swapping
  // them would be noticed.
  const struct timespec times[2] = {{1500000000, 0}, {1400000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("src").c_str(), times, 0), 0);
  // KeepTimes is not set before this, so keeping the times is the default.
  EXPECT_EQ(Copy("src", "kept"), fcr_Ok);
  struct stat st;
  ASSERT_EQ(stat(Path("kept").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1400000000);
  EXPECT_EQ(st.st_atim.tv_sec, 1500000000);

  FCopier->KeepTimes = false;
  EXPECT_EQ(Copy("src", "fresh"), fcr_Ok);
  ASSERT_EQ(stat(Path("fresh").c_str(), &st), 0);
  EXPECT_GT(st.st_mtim.tv_sec, 1400000000);
}

TEST_F(FileCopier, LinkedDestinationIsReplacedAtItsTarget) {
  MakeFile(Path("src"), "through the link");
  MakeFile(Path("target"), "old");
  ASSERT_EQ(symlink("target", Path("link").c_str()), 0);
  FCopier->Overwrite = true;
  EXPECT_EQ(Copy("src", "link"), fcr_Ok);
  struct stat st;
  // lstat looks at the link itself, where stat would follow it. A new file renamed over the link's
  // own path would have turned it into a plain file and left the target old.
  ASSERT_EQ(lstat(Path("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(FileContent(Path("target")), "through the link");
}

TEST_F(FileCopier, CountingModeCreatesNothing) {
  MakeFile(Path("src"), "12345");
  // The source is still measured: five bytes are counted though nothing is written.
  FCopier->CountOnly = true;
  EXPECT_EQ(Copy("src", "copy"), fcr_Ok);
  EXPECT_EQ(FCopier->CopiedBytes, 5);
  EXPECT_FALSE(Exists(Path("copy")));
}

TEST_F(FileCopier, UnitRoutinesPassTheirSettings) {
  MakeFile(Path("src"), "abc");
  MakeFile(Path("dst"), "old");
  // The last argument is the permission to overwrite; it alone differs between the two calls and
  // decides the result.
  EXPECT_EQ(CopyFile(U(Path("src")), U(Path("dst")), true, true, false), fcr_DstCreateError);
  EXPECT_EQ(CopyFile(U(Path("src")), U(Path("dst")), true, true, true), fcr_Ok);
  EXPECT_EQ(FileContent(Path("dst")), "abc");
}

// The tree:  src/a.txt (3 bytes), src/sub/b.txt (5), src/sub/deeper/c (7)
class FolderCopier : public FileCopier {
 protected:
  // The two inner folders get modes unlike the usual 0755, so a copy that ignored the source's
  // mode would be noticed.
  void SetUp() override {
    ASSERT_EQ(mkdir(Path("src").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("src/sub").c_str(), 0750), 0);
    ASSERT_EQ(mkdir(Path("src/sub/deeper").c_str(), 0700), 0);
    MakeFile(Path("src/a.txt"), "aaa");
    MakeFile(Path("src/sub/b.txt"), "bbbbb");
    MakeFile(Path("src/sub/deeper/c"), "ccccccc");
  }
  bool CopyTree(const std::string& to) { return FCopier->CopyFolder(U(Path("src")), U(Path(to))); }
};

TEST_F(FolderCopier, CopiesTheTreeWithSubFoldersFirst) {
  TProgressLog log;
  FCopier->OnProgress = log.Handler();
  EXPECT_TRUE(CopyTree("dst"));
  EXPECT_EQ(FCopier->CopiedCount, 3);
  // 3 + 5 + 7 bytes.
  EXPECT_EQ(FCopier->CopiedBytes, 15);
  EXPECT_EQ(FileContent(Path("dst/a.txt")), "aaa");
  EXPECT_EQ(FileContent(Path("dst/sub/b.txt")), "bbbbb");
  EXPECT_EQ(FileContent(Path("dst/sub/deeper/c")), "ccccccc");
  EXPECT_EQ(ModeOf(Path("dst/sub")), 0750u);
  EXPECT_EQ(ModeOf(Path("dst/sub/deeper")), 0700u);
  // Each file's first report, in copy order.
  std::vector<std::string> order;
  // No file here is empty, so Done is 0 just in the first report of each. The order shows that a
  // folder's subfolders are copied before its own files.
  for (const auto& r : log.Reports)
    if (r.Done == 0) order.push_back(r.Source);
  EXPECT_EQ(order,
            (std::vector<std::string>{Path("src/sub/deeper/c"), Path("src/sub/b.txt"), Path("src/a.txt")}));
}

TEST_F(FolderCopier, CountingModeCreatesOnlyTheTopFolder) {
  FCopier->CountOnly = true;
  EXPECT_TRUE(CopyTree("dst"));
  EXPECT_EQ(FCopier->CopiedBytes, 15);
  EXPECT_EQ(FCopier->CopiedCount, 3);
  // The top folder appears even when counting, but nothing is put in it.
  EXPECT_TRUE(Exists(Path("dst")));
  EXPECT_TRUE(FolderNames(Path("dst")).empty());
}

TEST_F(FolderCopier, QuerySkipsEntriesAndFailuresGoOn) {
  struct TSkip {
    static bool Proc(void*, TFileCopier*, const std::u16string&, TFileInfo* info) {
      // The name carries no path. Refusing a folder also leaves out everything below it.
      return info->Name != u"deeper";
    }
  };
  FCopier->OnCopyQuery = TFileCopyQuery::FromProc(&TSkip::Proc, nullptr);
  ASSERT_EQ(mkdir(Path("dst").c_str(), 0755), 0);
  MakeFile(Path("dst/a.txt"), "mine");
  // src/a.txt meets an existing file and Overwrite is off, so that one file fails and the result
  // is false. The rest is copied all the same, and the count covers src/sub/b.txt alone.
  EXPECT_FALSE(CopyTree("dst"));
  EXPECT_EQ(FileContent(Path("dst/a.txt")), "mine");
  EXPECT_EQ(FileContent(Path("dst/sub/b.txt")), "bbbbb");
  EXPECT_FALSE(Exists(Path("dst/sub/deeper")));
  EXPECT_EQ(FCopier->CopiedCount, 1);
}

TEST_F(FolderCopier, RefusedFolderPairs) {
  // A stale count shows that even a refused call starts by setting it to 0.
  FCopier->CopiedCount = 9;
  EXPECT_FALSE(FCopier->CopyFolder(u"", U(Path("dst"))));
  EXPECT_EQ(FCopier->CopiedCount, 0);
  EXPECT_FALSE(FCopier->CopyFolder(U(Path("src")), u""));
  // A destination inside the source would become part of the tree being copied, so it is refused
  // before any folder is made.
  EXPECT_FALSE(CopyTree("src/sub/inner"));
  EXPECT_FALSE(CopyTree("src"));
  EXPECT_FALSE(Exists(Path("src/sub/inner")));
}

TEST_F(FolderCopier, LinkToEnclosingFolderIsNotFollowedRound) {
  // From src/sub, the link leads back to src. Following it would go on through src/sub/up/sub/up
  // without end, so the link counts as a failure and the ordinary files are still copied.
  ASSERT_EQ(symlink("..", Path("src/sub/up").c_str()), 0);
  EXPECT_FALSE(CopyTree("dst"));
  EXPECT_EQ(FileContent(Path("dst/sub/b.txt")), "bbbbb");
  EXPECT_EQ(FileContent(Path("dst/a.txt")), "aaa");
  EXPECT_FALSE(Exists(Path("dst/sub/up")));
}

TEST_F(FolderCopier, UnitRoutine) {
  // A slash at the end of the source makes no difference to where the files land. The calls below
  // repeat the copy onto existing files: refused without overwriting, accepted with it.
  EXPECT_TRUE(CopyFolder(U(Path("src/")), U(Path("dst")), true, true, false));
  EXPECT_EQ(FileContent(Path("dst/sub/deeper/c")), "ccccccc");
  EXPECT_FALSE(CopyFolder(U(Path("src")), U(Path("dst")), true, true, false));
  EXPECT_TRUE(CopyFolder(U(Path("src")), U(Path("dst")), true, true, true));
}

}  // namespace
}  // namespace orv
