// The dialog bases: what the open dialog makes of the desktop's answer, and the save and folder
// dialogs' run through their desktop operation with their owner.

#include "toolkit/qxFrameDialogs.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

// A desktop that answers what the test scripted.
class TScriptedOpenDialog : public TFrameFormOpenDialog {
 public:
  using TFrameFormOpenDialog::TFrameFormOpenDialog;
  bool DoExecute(TFrameControl* owner) override {
    SeenOwner = owner;
    // The count is taken before Files is overwritten, so it shows what Execute left there.
    FilesOnEntry = Files.size();
    // The answer is stored even when the run is cancelled, so a test can check that Execute does
    // not take a file name from it.
    Files = Answer;
    return Confirm;
  }
  bool Confirm = false;
  std::vector<std::u16string> Answer;
  // Starts as a non-null marker that is never dereferenced; otherwise a null owner could not be
  // told from a DoExecute that did not run.
  TFrameControl* SeenOwner = reinterpret_cast<TFrameControl*>(1);
  // Any value but 0 would do, since 0 is the expected count.
  size_t FilesOnEntry = 99;
};

class TScriptedSaveDialog : public TFrameFormSaveDialog {
 public:
  using TFrameFormSaveDialog::TFrameFormSaveDialog;
  bool DoExecute(TFrameControl* owner) override {
    SeenOwner = owner;
    FileName = u"/tmp/chosen.zyl";
    return true;
  }
  TFrameControl* SeenOwner = reinterpret_cast<TFrameControl*>(1);
};

class TScriptedFolderDialog : public TFrameFormFolderDialog {
 public:
  using TFrameFormFolderDialog::TFrameFormFolderDialog;
  bool DoExecute(TFrameControl* owner) override {
    SeenOwner = owner;
    // Reports a cancelled run and leaves Folder alone, so the caller's value has to survive.
    return false;
  }
  TFrameControl* SeenOwner = reinterpret_cast<TFrameControl*>(1);
};

TEST(FileDialogs, OpenDialogResultFollowsTheChosenFiles) {
  struct TCase {
    const char* Name;
    bool Confirm;
    std::vector<std::u16string> Answer;
    bool Result;
    std::u16string FileName;
  };
  // Confirming is not enough: without a file the result is false. With several, FileName takes the
  // first.
  const TCase cases[] = {
      {"confirmed without a file", true, {}, false, u""},
      {"confirmed with two files", true, {u"/a/one.zyl", u"/b/two.zyl"}, true, u"/a/one.zyl"},
      {"cancelled", false, {u"/a/one.zyl"}, false, u""},
  };
  for (const TCase& c : cases) {
    TRef<TScriptedOpenDialog> d = New<TScriptedOpenDialog>(nullptr, nullptr);
    d->Options.Include(odo_AllowMultipleFiles);
    // Both fields start with old values, so an empty FileName after a failed run proves that it
    // was cleared and not just left unset.
    d->FileName = u"proposed.zyl";
    d->Files = {u"left over"};
    d->Confirm = c.Confirm;
    d->Answer = c.Answer;
    EXPECT_EQ(d->Execute(), c.Result) << c.Name;
    EXPECT_EQ(d->FilesOnEntry, 0u) << c.Name << ": Files is emptied before the run";
    EXPECT_EQ(d->SeenOwner, nullptr) << c.Name;
    EXPECT_EQ(d->FileName, c.FileName) << c.Name;
    // Files is compared only after success; for a cancelled run the test fixes the empty FileName
    // but says nothing of the list.
    if (c.Result) {
      EXPECT_EQ(d->Files, c.Answer) << c.Name << ": all, in the order reported";
    }
  }
}

TEST(FileDialogs, SaveAndFolderDialogsRunWithTheirOwner) {
  TRef<TScriptedSaveDialog> save = New<TScriptedSaveDialog>(nullptr, nullptr);
  EXPECT_TRUE(save->Execute());
  EXPECT_EQ(save->FileName, u"/tmp/chosen.zyl");
  EXPECT_EQ(save->SeenOwner, nullptr);
  TRef<TScriptedFolderDialog> folder = New<TScriptedFolderDialog>(nullptr, nullptr);
  folder->Folder = u"/home";
  EXPECT_FALSE(folder->Execute());
  EXPECT_EQ(folder->Folder, u"/home");
  EXPECT_EQ(folder->SeenOwner, nullptr);
}

}  // namespace
}  // namespace orv
