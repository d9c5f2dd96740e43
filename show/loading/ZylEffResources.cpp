// Counting, copying and repairing the media files of a custom transition's
// sections.

#include <string>

#include "foundation/qxFileCopyUtils.h"
#include "foundation/roDeroVidod.h"
#include "show/loading/ZylEffManagerProps.h"
#include "show/loading/qxZylUtils.h"
#include "storage/qxVirtFileResSys.h"

namespace orv {

namespace {

// The name a referenced file gets in the target folder; empty for a path that
// names no file ("",
// "." or ".." as its last element would point at a folder, not into it).
std::u16string TargetName(std::u16string_view filePath) {
  // "C.jpg" in any folder gives the same name here; GenerateFileName keeps such files apart.
  std::u16string name = ExtractFileName(filePath);
  if (name == u"." || name == u"..") name.clear();
  return name;
}

}  // namespace

void TEffResourceManager::Dispose() {
  ReleaseLists();
  TRefObject::Dispose();
}

// The items were detached from their references when OnFindFile added them, so the table is
// cleared explicitly before it is let go. Calling this again without lists does nothing.
void TEffResourceManager::ReleaseLists() {
  if (SeenFiles != nullptr) SeenFiles->Clear(true);
  SeenFiles = nullptr;
  UsedNames = nullptr;
}

void TEffResourceManager::DoScanResource(TEffectProp* prop) {
  if (prop == nullptr) return;
  TRef<TZylFileScanner> scanner = New<TZylFileScanner>();
  scanner->OnFindFile = [this](TZylFileScanner* sender, TIniList* currentSection, std::u16string& filePath,
                               bool& replace, bool replaceOnly, bool mainClip) {
    OnFindFile(sender, currentSection, filePath, replace, replaceOnly, mainClip);
  };
  int32_t count = prop->GetSectionsCount();
  for (int32_t i = 0; i < count; ++i) {
    // Sections are requested with create set, so even a mere count can add a missing section to
    // the show's data. Indexes without a section are passed over.
    if (TIniList* section = prop->GetResource(i, true)) scanner->ScanSection(section, nullptr, false);
  }
}

void TEffResourceManager::OnFindFile(TZylFileScanner*, TIniList*, std::u16string& filePath, bool& replace,
                                     bool, bool) {
  if (SeenFiles == nullptr) SeenFiles = New<THashList>(251);
  bool isNew = false;
  // The lookup uses the path as the section spells it and must come before a repair changes
  // filePath. A file named in several places thus shares one item and is counted once.
  TKeyItem* key = SeenFiles->GetKeyItemEx(filePath, isNew);
  if (isNew) {
    key->Add(New<TIniItem>().Detach());
    ++FileCount;
  }
  auto* memo = static_cast<TIniItem*>(key->GetItems(0));
  replace = false;
  switch (Mode) {
    case emmCopyRes:
      // Only the first meeting copies the file. A missing source is still counted and uses up a
      // target name, and replace stays false, so the sections keep their paths.
      if (isNew && !TargetName(filePath).empty()) {
        std::u16string target = GenerateFileName(TargetFolder, TargetName(filePath));
        if (!FolderExists(TargetFolder)) ForceCreateFolder(TargetFolder);
        // Without a resource chain (a tool working on plain folders) the file is
        // copied as it is; an existing target is never overwritten.
        if (FileExists(filePath) && !DuplicateResource(filePath, target, nullptr))
          CopyFile(filePath, target, false, false, false);
        memo->SetValue(target);
      }
      break;
    case emmRepair:
      // A name is given out even if the file exists and needs no repair. The numbering therefore
      // agrees with that of CopyResource when both meet the same files in the same order.
      if (isNew && !TargetName(filePath).empty())
        memo->SetValue(GenerateFileName(TargetFolder, TargetName(filePath)));
      // Tested on every meeting, not just the first, so that all references to a missing file are
      // changed to the same target.
      if (!memo->GetData().IsEmpty() && (ForceRepair || !FileExists(filePath))) {
        filePath = memo->GetValue();
        replace = true;
      }
      break;
    case emmCount:
      break;
  }
}

std::u16string TEffResourceManager::GenerateFileName(std::u16string_view folder, std::u16string_view name) {
  if (UsedNames == nullptr) UsedNames = New<TStringList>();
  // For "photo.jpg" the position is 6, which gives the base "photo" and the extension ".jpg". If
  // that name is taken, the loop tries "photo_1.jpg", then "photo_2.jpg".
  size_t extPos = size_t(GetFileExtPos(name));  // 1-based; length + 1 without an extension
  std::u16string_view base = name.substr(0, std::min(extPos - 1, name.size()));
  std::u16string_view ext = extPos - 1 < name.size() ? name.substr(extPos - 1) : std::u16string_view();
  std::u16string candidate(name);
  for (int32_t h = 1; UsedNames->IndexOf(candidate) >= 0; ++h) {
    std::string digits = std::to_string(h);
    candidate =
        std::u16string(base) + u"_" + std::u16string(digits.begin(), digits.end()) + std::u16string(ext);
  }
  // The name is recorded without its folder, which is enough because one scan uses a single target
  // folder.
  UsedNames->Add(candidate);
  return AddPathDelimiter(folder) + candidate;
}

// Mode, folder and force must be set before the scan, since OnFindFile reads them from the fields.
// The lists are dropped afterwards, so names used in one operation do not push up the numbers in
// the next.
int32_t TEffResourceManager::RunScan(TEffectProp* prop, TEffResManagerMode mode, std::u16string_view folder,
                                     bool force) {
  FileCount = 0;
  if (SeenFiles != nullptr) SeenFiles->Clear(true);
  Mode = mode;
  TargetFolder = folder;
  ForceRepair = force;
  DoScanResource(prop);
  int32_t result = FileCount;
  ReleaseLists();
  TargetFolder.clear();
  return result;
}

int32_t TEffResourceManager::CopyResource(TEffectProp* prop, std::u16string_view folder) {
  return RunScan(prop, emmCopyRes, folder, false);
}

bool TEffResourceManager::HasResource(TEffectProp* prop) {
  return RunScan(prop, emmCount, TargetFolder, false) > 0;
}

int32_t TEffResourceManager::RepairResource(TEffectProp* prop, std::u16string_view folder, bool force) {
  return RunScan(prop, emmRepair, folder, force);
}

}  // namespace orv
