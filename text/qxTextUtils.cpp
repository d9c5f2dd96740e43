#include "text/qxTextUtils.h"

#include <cstdint>
#include <cstdlib>

#include <sys/stat.h>

#include "foundation/icu/icuStringUtils.h"
#include "foundation/posix/posixFileAPI.h"
#include "foundation/qxFileReplace.h"
#include "foundation/qxUTF8.h"
#include "foundation/roDeroVidod.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/ziZevod.h"

namespace orv {

namespace {

constexpr uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};
constexpr uint8_t kLineEnd[2] = {13, 10};
// Read, write and execute for owner, group and others; special bits are not carried to the new file.
constexpr mode_t kPermissionBits = 0777;

// The file open for reading as the text utilities read files; nil when it is missing or cannot be
// opened.
TRef<TFileStream> OpenForReading(const std::u16string& fileName) {
  if (!FileExists(fileName)) return nullptr;
  try {
    return New<TFileStream>(fileName, am_Read, dm_DenyWrite, om_OpenExisting);
  } catch (const Exception&) {
    return nullptr;
  }
}

// Hands every line of the text to addLine, which answers false to stop. False when a line does not
// convert or addLine stopped.
template <class F>
bool ForEachLine(TTextScanner* scanner, F&& addLine) {
  if (!scanner->Reset()) return true;
  int64_t pos = 0;
  int32_t len = 0;
  std::u16string line;
  while (GetTextLine(scanner, pos, len)) {
    if (!scanner->GetText(pos, len, line) || !addLine(line)) return false;
  }
  return true;
}

// Checks that an existing destination can be opened for writing, as overwriting it in place would
// need, and passes its permissions to the file that will replace it. False when it cannot be opened.
bool AdoptDestination(const std::u16string& destination, TFileStream* replacement) {
  if (!FileExists(destination)) return true;
  try {
    TRef<TFileStream> old = New<TFileStream>(destination, am_Write, dm_DenyWrite, om_OpenExisting);
    struct stat st;
    if (fstat(old->Handle(), &st) == 0) fchmod(replacement->Handle(), st.st_mode & kPermissionBits);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

TRef<TTextScanner> OpenTextFile(const std::u16string& fileName) {
  TRef<TFileStream> stream = OpenForReading(fileName);
  if (!stream) return nullptr;
  try {
    return AllocTextReaderFormStream(stream.Detach(), true);
  } catch (const Exception&) {
    return nullptr;
  }
}

bool ReadStringList(TStream* stream, TStringList* list) {
  if (!list) return false;
  try {
    TRef<TTextScanner> scanner = AllocTextReaderFormStream(stream, false);
    if (!scanner) return false;
    return ForEachLine(scanner.Get(), [list](const std::u16string& line) {
      list->Add(line);
      return true;
    });
  } catch (const Exception&) {
    return false;
  }
}

bool ReadStringListFromFile(const std::u16string& fileName, TStringList* list) {
  TRef<TFileStream> stream = OpenForReading(fileName);
  return stream && ReadStringList(stream.Get(), list);
}

bool ConvertText(const std::u16string& sourceFileName, const std::u16string& destFileName) {
  TRef<TTextScanner> scanner = OpenTextFile(sourceFileName);
  if (!scanner) return false;
  const std::u16string destination = ReplaceTarget(destFileName);
  std::u16string tempName;
  TRef<TFileStream> out = CreateFileBeside(destination, tempName, am_Write);
  if (!out) return false;
  bool ok = false;
  try {
    ok = AdoptDestination(destination, out.Get()) &&
         ForEachLine(scanner.Get(), [&out](const std::u16string& line) {
           return AppedTextLineToStream(out.Get(), line, true);
         });
    scanner.Reset();
    out.Reset();
  } catch (const Exception&) {
    ok = false;
  }
  scanner.Reset();
  out.Reset();
  if (ok) ok = RenameFile(tempName, destination);
  if (!ok) FileDelete(tempName);
  return ok;
}

bool AppedTextLineToStream(TStream* stream, std::u16string_view text, bool withBOM) {
  if (!stream) return false;
  if (withBOM && stream->GetSize() == 0) stream->WriteBuffer(kBom);
  try {
    stream->WriteBuffer(ByteSpan(WideStringToUTF8(text)));
    return stream->Write(kLineEnd, 2) == 2;
  } catch (const Exception&) {
    return false;
  }
}

bool AppedTextLineToFileEx(const std::u16string& fileName, std::u16string_view text, bool withBOM) {
  TRef<TFileStream> stream;
  try {
    stream = New<TFileStream>(fileName, am_Write, dm_DenyWrite, om_OpenAlways);
    stream->SetPosition(stream->GetSize());
  } catch (const Exception&) {
    return false;
  }
  return AppedTextLineToStream(stream.Get(), text, withBOM);
}

bool AppedTextLineToFile(const std::u16string& fileName, std::u16string_view text) {
  return AppedTextLineToFileEx(fileName, text, true);
}

}  // namespace orv
