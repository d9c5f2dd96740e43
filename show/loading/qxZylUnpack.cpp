/*
 * Opens a slide-show container, which is either a whole file or a block appended to another file,
 * and hands out its items as streams. The trailer at the end leads LoadHeader to the container's
 * bounds, then to the offset field and the deflated directory in front of it. Comparing the
 * directory's place with the one written inside it gives FShift, the distance the container has
 * moved. GetFileInfo adds that shift to an item's stored position, and UnpackStream cuts out,
 * inflates or decrypts the bytes. Item lookups need a loaded directory, so they fail on a reader
 * that did not open or was closed.
 */
#include "show/loading/qxZylUnpack.h"

#include <array>
#include <charconv>
#include <cstring>

#include "foundation/qxStreamUtils.h"
#include "foundation/qxUTF8.h"
#include "foundation/roDeroVidod.h"
#include "foundation/wpZLib.h"
#include "foundation/ziZevod.h"
#include "storage/qxIni.h"

namespace orv {

// Consulted when a reader is made from a file name; a reader made from another reader takes that
// one's key and limits instead.
TZylUnpackSettings ZylUnpackSettings;

namespace {

constexpr char kTrailer[4] = {'.', 'd', 'n', 'e'};
constexpr char16_t kProtection[] = u"$protection$";

bool ReadTrailerAt(TStream* stream, int64_t pos) {
  std::array<uint8_t, 4> bytes{};
  stream->SetPosition(pos);
  // A short read counts as no trailer. The stream position is left moved, so callers set it again
  // before reading on.
  if (stream->ReadFully(bytes, 0, 4) != 4) return false;
  return std::memcmp(bytes.data(), kTrailer, 4) == 0;
}

// Blocks of the inflated bytes: growing never copies what was inflated, so a bounded item takes no
// more memory than the bound and one block.
constexpr int32_t kInflatedBlockSize = 65536;

// Inflates the whole window into memory; more than maxSize bytes (when not negative) raise the error
// Beyond before they are kept.
TRef<TStream> InflateBounded(TStream* window, int64_t maxSize, const std::u16string& beyond) {
  window->SetPosition(0);
  TRef<TInflateStream> inflater = New<TInflateStream>(window, int64_t(-1));
  TRef<TMemBlockStream> out = New<TMemBlockStream>(kInflatedBlockSize);
  TBytes chunk(65536);
  int64_t total = 0;
  for (;;) {
    const int32_t got = inflater->Read(chunk, 0, int32_t(chunk.size()));
    if (got <= 0) break;
    // Tested before the write: with a limit of 100000, a first chunk of 65536 bytes is kept and a
    // second full one, making 131072, raises the error. A total equal to the limit passes.
    if (maxSize >= 0 && total + got > maxSize) throw EZylUnpackError(beyond);
    out->WriteBuffer(std::span<const uint8_t>(chunk.data(), size_t(got)));
    total += got;
  }
  // Callers read the result from its beginning, so the write position must be taken back.
  out->SetPosition(0);
  return out;
}

// A whole signed 64-bit decimal number, nothing around it.
bool ParseInt64(std::u16string_view text, int64_t& value) {
  std::string ascii;
  for (char16_t c : text) {
    // Refused before the cast to char, which would otherwise cut U+0131 down to 0x31, the digit 1.
    if (c > 127) return false;
    ascii.push_back(char(c));
  }
  if (ascii.empty()) return false;
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // Both tests are needed: the error code catches numbers beyond 64 bits, the end pointer catches
  // a tail as in "12a".
  return ec == std::errc() && ptr == last;
}

}  // namespace

// Looks for the trailer in two places: in the last four bytes when the whole file is the
// container, or before a closing 8-byte length when it is appended. With a size of 1000 and a
// length of 300, the trailer is at 988, endPos is 992 and startPos 692. Use the two positions only
// when the answer is true; endPos may be changed even on false.
bool IsZylShow(TStream* stream, int64_t& endPos, int64_t& startPos) {
  if (!stream) return false;
  const int64_t n = stream->GetSize();
  endPos = n;
  if (n < 4) return false;
  if (ReadTrailerAt(stream, n - 4)) {
    startPos = 0;
    return true;
  }
  if (n < 20) return false;  // no room for the trailer, the offset and the appended length
  if (!ReadTrailerAt(stream, n - 12)) return false;
  stream->SetPosition(n - 8);
  const int64_t length = stream->ReadInt64();
  endPos = n - 8;
  // A container needs at least its offset and trailer and must begin inside the file.
  if (length < 12 || length > endPos) return false;
  startPos = endPos - length;
  return true;
}

bool IsZylShowFile(const std::u16string& fileName) {
  try {
    TRef<TFileStream> file = New<TFileStream>(fileName, am_Read, dm_DenyWrite, om_OpenExisting);
    int64_t e = 0;
    int64_t s = 0;
    return IsZylShow(file.Get(), e, s);
  } catch (...) {
    // A question: a file that cannot be read is no show.
    return false;
  }
}

TRef<TStream> UnpackStream(TStream* source, int64_t position, int64_t size, TPackMethod method,
                           bool ownsSource, const std::string& key, int64_t maxInflated,
                           const std::u16string& itemName, TProgressCallback progress, int32_t progressStep) {
  if (!source) return nullptr;
  // Written as a subtraction because position + size could overflow. An owned source is freed
  // before the throw, since the caller has already given it up.
  if (position < 0 || size < 0 || position > INT64_MAX - size) {
    if (ownsSource) Free(source);
    throw EStreamError("Insufficient Source Size");
  }
  TRef<TPartialStream> window = New<TPartialStream>(source, position, size, ownsSource);
  switch (method) {
    case pm_Deflate: {
      // Deflated items are inflated completely here, so errors show up now and the result no
      // longer needs the source. Only this method obeys maxInflated.
      TRef<TStream> inflated =
          InflateBounded(window.Get(), maxInflated, u"Packed item inflates past its size limit: " + itemName);
      window = nullptr;
      if (!progress) return inflated;
      const int64_t inflatedSize = inflated->GetSize();
      // Progress therefore counts inflated bytes as the caller reads them, not the work of
      // inflating. The new window takes over the memory stream's reference.
      TRef<TPartialStream> all = New<TPartialStream>(inflated.Detach(), int64_t(0), inflatedSize, true);
      all->SetProgressCallback(progress, progressStep);
      return all;
    }
    case pm_Crypt:
      // Must come before Detach gives the window away; progress here follows the encrypted bytes.
      if (progress) window->SetProgressCallback(progress, progressStep);
      return New<TCryptStream>(window.Detach(), true, key);
    // Every method value other than the two above is served as plain bytes.
    default:
      if (progress) window->SetProgressCallback(progress, progressStep);
      return window;
  }
}

// Makes an item name usable as a section name of the directory: "[a]" becomes "<a>", and a line
// feed (10) becomes "#0A".
std::u16string StoreFileName(std::u16string_view name) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(name.size());
  for (char16_t c : name) {
    if (c == u'[')
      out.push_back(u'<');
    else if (c == u']')
      out.push_back(u'>');
    else if (c < 32) {
      out.push_back(u'#');
      out.push_back(kHex[c / 16]);
      out.push_back(kHex[c % 16]);
    } else
      out.push_back(c);
  }
  return out;
}

// Turns back the brackets only. The "#0A" forms stay, and StoreFileName leaves them alone too, so
// a restored name still leads to its stored section.
std::u16string RestoreFileName_(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) {
    if (c == u'<')
      c = u'[';
    else if (c == u'>')
      c = u']';
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// TUnpackStruc

TUnpackStruc::TUnpackStruc(TStream* stream) : Ini(New<TIniFile>()) {
  Ini->LoadFromStream(stream);
}

TIniSection* TUnpackStruc::FindSection(std::u16string_view itemName) {
  return Ini->FindSection(StoreFileName(itemName));
}

// Appends to the list without clearing it, and includes the protection section, which GetItemNames
// takes out. The answer is 0 whatever the count.
int32_t TUnpackStruc::GetSections(TStringList* list) {
  TSectionList* sections = Ini->Sections();
  const int32_t count = sections ? sections->GetCount() : 0;
  for (int32_t i = 0; i < count; ++i) list->Add(RestoreFileName_(sections->GetItem(i)->GetName()));
  return 0;
}

// ---------------------------------------------------------------------------------------------
// TZylUnpack

TZylUnpack::TZylUnpack(const std::u16string& fileName)
    : FKey(ZylUnpackSettings.Key),
      FMaxDirectorySize(ZylUnpackSettings.MaxDirectorySize),
      FMaxItemSize(ZylUnpackSettings.MaxItemSize) {
  try {
    FSource = New<TFileStream>(fileName, am_Read, dm_DenyWrite, om_OpenExisting);
  } catch (const std::exception&) {
    // A file that cannot be opened does not throw here; the creator has to check GetOpend and
    // ErrorText.
    FErrorText = u"Slideshow File not Found";
    return;
  }
  FFileName = fileName;
  // Close leaves FErrorText in place, so the reason for the failure can still be read.
  if (!LoadHeader()) Close();
}

TZylUnpack::TZylUnpack(TZylUnpack* other)
    : FKey(other->FKey), FMaxDirectorySize(other->FMaxDirectorySize), FMaxItemSize(other->FMaxItemSize) {
  if (!other->GetOpend()) return;
  // A stream of its own keeps the two readers from moving each other's file position. Failure to
  // open it is not caught here and reaches the creator. The directory is taken from the other
  // reader instead of being inflated again.
  FSource = New<TFileStream>(other->FFileName, am_Read, dm_DenyWrite, om_OpenExisting);
  FContainerEnd = other->FContainerEnd;
  FShift = other->FShift;
  FFileName = other->FFileName;
  FStruc = other->FStruc;
  FItemNames = other->FItemNames;
}

void TZylUnpack::Dispose() {
  Close();
  TRefObject::Dispose();
}

void TZylUnpack::Close() {
  if (!FSource) return;
  FStruc = nullptr;
  FItemNames = nullptr;
  FSource = nullptr;
}

bool TZylUnpack::LoadHeader() {
  if (!FSource) return false;
  int64_t startPos = 0;
  int64_t endPos = 0;
  if (!IsZylShow(FSource.Get(), endPos, startPos)) return false;
  FContainerEnd = endPos;
  // The last 12 bytes are the 8-byte offset and the 4-byte trailer. A whole file of 8 bytes can
  // pass the trailer test, but would put the offset field at -4.
  if (endPos - 12 < startPos) {
    FErrorText = u"Slide-show File Damaged";
    return false;
  }
  FSource->SetPosition(endPos - 12);
  const int64_t d = FSource->ReadInt64();
  // The directory lies between the container start and the offset field.
  if (d < 0 || d > endPos - 12 - startPos) {
    FErrorText = u"Slide-show File Damaged";
    return false;
  }
  // The offset counts from the container's start. With bounds 692 and 992 and an offset of 200,
  // the directory begins at 892 and is 88 bytes long, ending at 980.
  const int64_t h = startPos + d;
  TRef<TPartialStream> window = New<TPartialStream>(FSource.Get(), h, (endPos - 12) - h, false);
  TRef<TStream> dir =
      InflateBounded(window.Get(), FMaxDirectorySize,
                     u"the directory inflates past " + Int64ToStr(FMaxDirectorySize) + u" bytes");
  window = nullptr;
  FStruc = New<TUnpackStruc>(dir.Get());
  dir = nullptr;

  TIniSection* protection = FStruc->Ini->FindSection(kProtection);
  TIniItem* strucPos = protection ? protection->FindIdent(u"strucpos") : nullptr;
  const std::u16string posText = strucPos ? strucPos->GetValue() : std::u16string();
  // The found position is compared as signed 32-bit text, so 3000000000 matches "-1294967296".
  // Without a written position the check is skipped and no shift is set.
  if (!posText.empty() && posText != IntToStr(static_cast<int32_t>(static_cast<uint32_t>(h)))) {
    TIniItem* allow = protection->FindIdent(u"allowmodify");
    if (!(allow && allow->ToBool(false))) {
      FErrorText = u"Slide-show File Modified";
      return false;
    }
    int64_t p = 0;
    // A written position beyond the found one, or before the file, cannot come from moving it.
    if (!ParseInt64(posText, p) || p > h || p < 0) {
      FErrorText = u"Slide-show File Damaged";
      return false;
    }
    // A directory written for 200 and found at 892 gives a shift of 692, so an item stored at 50
    // is read at 742.
    FShift = h - p;
  }
  TIniItem* version = protection ? protection->FindIdent(u"zylversion") : nullptr;
  FVersion = version ? version->GetValue() : std::u16string();
  return true;
}

bool TZylUnpack::GetFileInfo(std::u16string_view itemName, int64_t& position, int64_t& size,
                             TPackMethod& method) {
  if (!FSource || !FStruc) return false;
  TIniSection* section = FStruc->FindSection(itemName);
  if (!section) return false;
  TIniItem* ps = section->FindIdent(u"_ps");
  TIniItem* sz = section->FindIdent(u"_sz");
  TIniItem* pm = section->FindIdent(u"_pm");
  // Missing entries become -1 and are refused below. Size and method are already set by then, so
  // they mean nothing when the answer is false.
  const int64_t stored = ps ? ps->ToInt64(-1) : -1;
  size = sz ? sz->ToInt64(-1) : -1;
  method = static_cast<TPackMethod>(pm ? pm->ToInt(0) : 0);
  // Negative positions and sizes other than the "missing" mark are no items either.
  if (stored < 0 || size < 0 || stored > INT64_MAX - FShift) return false;
  position = stored + FShift;
  return true;
}

TRef<TStream> TZylUnpack::Extract(std::u16string_view itemName) {
  int64_t position = 0;
  int64_t size = 0;
  TPackMethod method = pm_Store;
  if (!GetFileInfo(itemName, position, size, method)) return nullptr;
  // The source stays with the reader, which needs it for further items. Errors such as an exceeded
  // size limit pass through to the caller.
  return UnpackStream(FSource.Get(), position, size, method, false, FKey, FMaxItemSize,
                      std::u16string(itemName));
}

bool TZylUnpack::ExtractFile(std::u16string_view itemName, const std::u16string& destFileName) {
  try {
    TRef<TStream> item = Extract(itemName);
    if (!item) return false;
    return SaveStreamToFile(item.Get(), destFileName);
  } catch (const std::exception&) {
    return false;
  }
}

// Takes a final file position: FShift is not added here, unlike in GetFileInfo. A closed reader
// answers nil.
TRef<TStream> TZylUnpack::GetStreamInt(int64_t position, int64_t size, TPackMethod method) {
  return UnpackStream(FSource.Get(), position, size, method, false, FKey, FMaxItemSize, {});
}

TRef<TFileStream> TZylUnpack::GetSrcDup() {
  if (!FSource) return nullptr;
  try {
    return New<TFileStream>(FFileName, am_Read, dm_DenyWrite, om_OpenExisting);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Built on first use and kept until Close, so later callers get the same list. Nil when no
// directory is loaded.
TRef<TStringList> TZylUnpack::GetItemNames() {
  if (!FItemNames && FStruc) {
    TRef<TStringList> names = New<TStringList>();
    FStruc->GetSections(names.Get());
    for (int32_t i = 0; i < names->GetCount(); ++i)
      if (names->GetString(i) == kProtection) {
        names->Delete(i);
        // Deleting shifts the later entries, so the loop ends here.
        break;
      }
    FItemNames = names;
  }
  return FItemNames;
}

TPreviewReplacement ReplaceExeByPreviewFile;

bool IsPreviewedExe(const std::u16string& fileName) {
  // An empty project file name switches the replacement off.
  return !ReplaceExeByPreviewFile.ProjectFile.empty() &&
         CompareFileNames(fileName, ReplaceExeByPreviewFile.ExeName);
}

bool GetZylExeFileVersion(const std::u16string& fileName, std::u16string& version,
                          std::u16string* errorText) {
  if (errorText) errorText->clear();
  if (IsPreviewedExe(fileName)) {
    TRef<TIniFile> project = New<TIniFile>();
    // Fails with errorText left empty, as cleared above; version keeps its old value.
    if (!project->LoadFromFile(ReplaceExeByPreviewFile.ProjectFile)) return false;
    version = project->ReadString(u"Main", u"ZylVersion", u"");
    return true;
  }
  TRef<TZylUnpack> reader = New<TZylUnpack>(fileName);
  if (!reader->GetOpend()) {
    if (errorText) *errorText = reader->ErrorText();
    return false;
  }
  version = reader->Version();
  return true;
}

}  // namespace orv
