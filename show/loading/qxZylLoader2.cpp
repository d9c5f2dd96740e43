/*
 * Opens shows from project files or packed files and keeps the current show with those waiting
 * behind it. GetFileShow and GetExeShow build the same chain: a source, an accessor on it, and a
 * locator that reads the project through both and then gives the source its mappings and
 * rotations. Later reads enter at GetStreamInt, follow the mappings in ReadHop and end in
 * ReadUnmapped, on the disk or in the container. SetCurrentShow installs a locator and RestoreShow
 * brings back the last one pushed.
 */
#include "show/loading/qxZylLoader2.h"

#include <charconv>
#include <mutex>

#include "foundation/qxByteStringLists.h"
#include "foundation/qxFileUtils.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "foundation/vuZivuvoRadez.h"
#include "imaging/wpLoadCallBack.h"
#include "storage/qxVirtFileResSys.h"

namespace orv {

TRef<TZylShowLocator> CurrentShow;

namespace {

// The last show pushed is on top. CurrentShowLock does not cover the stack, so it belongs to the
// one thread that changes the current show.
std::vector<TRef<TZylShowLocator>> ShowStack;
// Guards every change of CurrentShow and the copies other threads take of it.
std::mutex CurrentShowLock;

// Makes Next current and hands back the show it replaced, which the caller frees outside the lock.
TRef<TZylShowLocator> ReplaceCurrentShow(TRef<TZylShowLocator> next) {
  std::lock_guard guard(CurrentShowLock);
  // After the swap Next holds the old show. Returning it puts its release after the guard's end;
  // freed under the lock, a show whose disposal asked for the current show would wait for this
  // non-recursive mutex forever.
  CurrentShow.Swap(next);
  return next;
}

std::u16string Trim(std::u16string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return std::u16string(s.substr(b, e - b));
}

std::u16string Unquote(std::u16string s) {
  if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') return s.substr(1, s.size() - 2);
  return s;
}

// The whole text must be a number: "6x" or "6 " is refused, and so is an empty text. The value
// counts only when the answer is true, since "6x" stores 6 before it is refused.
bool ParseDecimal(std::u16string_view text, int32_t& value) {
  std::string ascii;
  for (char16_t c : text) {
    if (c > 127) return false;
    ascii.push_back(char(c));
  }
  if (ascii.empty()) return false;
  const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  return ec == std::errc() && ptr == ascii.data() + ascii.size();
}

void FinalizeLoaderUnit() {
  // With two shows waiting this answers true twice; the third call finds the stack empty, frees
  // the last show and leaves CurrentShow nil.
  while (RestoreShow()) {
  }
  ShowStack.clear();
}

const TUnitRegistration kUnit(uo_qxZylLoader2, "qxZylLoader2", nullptr, &FinalizeLoaderUnit);

}  // namespace

// ---------------------------------------------------------------------------------------------
// TMappedFileSource

void TMappedFileSource::LoadFileMappings(TIniList* section) {
  if (!section) return;
  for (int32_t i = 0; i < section->Count(); ++i) {
    std::u16string line = section->GetItem(i)->GetValue();
    // One leading ";" is dropped, so a mapping written as an INI comment counts like a plain one.
    if (!line.empty() && line[0] == u';') line.erase(0, 1);
    size_t eq = std::u16string::npos;
    bool quoted = false;
    // The split is at the first "=" outside quotes, so a quoted name may contain one:
    // "a=b.jpg"="c.jpg" splits at the second "=".
    for (size_t k = 0; k < line.size(); ++k) {
      if (line[k] == u'"')
        quoted = !quoted;
      else if (line[k] == u'=' && !quoted) {
        eq = k;
        break;
      }
    }
    // Lines without a separator, or with nothing after it, are skipped and the rest of the section
    // is still read.
    if (eq == std::u16string::npos || eq + 1 == line.size()) continue;
    // Trimmed before the quotes go, so blanks around the quotes are lost while blanks inside them
    // remain part of the name.
    const std::u16string from = Unquote(Trim(std::u16string_view(line).substr(0, eq)));
    const std::u16string to = Unquote(Trim(std::u16string_view(line).substr(eq + 1)));
    if (from.empty() || to.empty()) continue;
    FHasNameMap = true;
    FNameMap.emplace(WideUpperCase(from), to);  // the first mapping of a name wins
  }
}

void TMappedFileSource::LoadRotations(TIniList* section) {
  if (!section) return;
  for (int32_t i = 0; i < section->Count(); ++i) {
    const std::u16string line = section->GetItem(i)->GetValue();
    // Unlike a file mapping, a rotation needs both the ";" and the quote. In ;"a.jpg"=6 the
    // closing quote is found at 7, the name is the 5 characters from 2, and the code starts at 9.
    if (line.size() < 2 || line[0] != u';' || line[1] != u'"') continue;
    const size_t end = line.find(u"\"=", 2);
    if (end == std::u16string::npos) continue;
    int32_t code = 0;
    if (!ParseDecimal(std::u16string_view(line).substr(end + 2), code)) continue;
    if (code != 1 && code != 3 && code != 6 && code != 8) continue;
    const std::u16string name = WideUpperCase(std::u16string_view(line).substr(2, end - 2));
    if (name.empty()) continue;
    if (!FHasRotations) {
      FHasRotations = true;
      // The filter holds a bare pointer to this source, so it must not be called once the source
      // is gone. It is installed with the first valid rotation; a show without any keeps
      // LoadFilter as it was.
      LoadFilter = [this](TImageParams& params) { return RotateLoadFilter(params); };
    }
    // A later line for the same name replaces the earlier code, whereas in the file map the first
    // one stays.
    FRotations[name] = code;
  }
}

TBitmapFilter TMappedFileSource::RotateLoadFilter(TImageParams& params) {
  // The keys were stored in upper case, so the name must be folded the same way to be found.
  auto it = FRotations.find(WideUpperCase(params.FileName));
  if (it == FRotations.end()) return nullptr;
  switch (it->second) {
    case 3:
      return Rotate180;
    case 6:
      // A quarter turn exchanges width and height: a size of 400 x 300 becomes 300 x 400. The half
      // turn above leaves the size alone.
      std::swap(params.Size.cx, params.Size.cy);
      return Rotate90CW;
    case 8:
      std::swap(params.Size.cx, params.Size.cy);
      return Rotate90CCW;
    default:
      // Code 1 ends here: it is accepted when the section is read but needs no turning.
      return nullptr;
  }
}

bool TMappedFileSource::MapName(const std::u16string& name, std::u16string& target) const {
  // Spares shows without mappings the upper-casing and lookup on every read. Target is left
  // untouched whenever the answer is false.
  if (!FHasNameMap) return false;
  auto it = FNameMap.find(WideUpperCase(name));
  if (it == FNameMap.end()) return false;
  target = it->second;
  return true;
}

TRef<TStream> TMappedFileSource::GetStreamInt(const std::u16string& name) {
  return ReadHop(name, 0);
}

TRef<TStream> TMappedFileSource::ReadHop(const std::u16string& name, int32_t hops) {
  std::u16string target;
  if (MapName(name, target)) {
    // Ends a circle such as a to b to a, which would otherwise recurse without end: 32 mappings
    // are followed, and a name that needs a 33rd counts as missing.
    if (hops >= MaxMappingHops) return nullptr;
    return ReadHop(target, hops + 1);
  }
  // The whole name was tried in the map first, so "a.jpg|2" may have a mapping of its own.
  // Otherwise "a.jpg" goes through the map again. The cut does not count as a hop; it cannot loop
  // by itself, because the shortened name holds no bar.
  if (CutsSuffix()) {
    const size_t bar = name.find(u'|');
    if (bar != std::u16string::npos) return ReadHop(name.substr(0, bar), hops);
  }
  return ReadUnmapped(name);
}

TRef<TStream> TMappedFileSource::ReadUnmapped(const std::u16string& name) {
  try {
    std::u16string path = FilePathModifier(name);
    // The player runs in its own folder: a relative name means the project's folder, not that one.
    if (!FProjectFolder.empty() && !path.empty() && path[0] != u'/') {
      const std::u16string inProject = RestoreAbsolutePath(FProjectFolder, path, u'/');
      // When the project's folder has no such file, the name is tried as it stands.
      if (FileExists(inProject)) path = inProject;
    }
    if (!FileExists(path)) return nullptr;
    return New<TFileStream>(path, am_Read, dm_DenyNone, om_OpenExisting);
  } catch (const std::exception&) {
    // A file that exists but cannot be opened is answered like a missing one, so no exception
    // leaves here and the caller sees nil.
    return nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// TPackedFileSource

TPackedFileSource::TPackedFileSource(TZylUnpack* reader, bool ownsReader)
    : FReader(TRef<TZylUnpack>::Hold(reader, ownsReader)) {}

void TPackedFileSource::Dispose() {
  FReader = nullptr;
  TMappedFileSource::Dispose();
}

void TPackedFileSource::OnProgress2(void* /*data*/, TStream* sender) {
  LOADCALLBACK(sender);
}

TRef<TStream> TPackedFileSource::ReadUnmapped(const std::u16string& name) {
  // The name is only a key of the container: no "|" cutting, no path variables, no disk.
  int64_t position = 0;
  int64_t size = 0;
  TPackMethod method = pm_Store;
  if (!FReader || !FReader->GetFileInfo(name, position, size, method)) return nullptr;
  // Every item stream gets a file handle of its own, so streams read at the same time do not move
  // each other's position.
  TRef<TFileStream> handle = FReader->GetSrcDup();
  if (!handle) return nullptr;
  // Detach gives the handle away, so nothing here may use or free it afterwards. The callback's
  // data is nil because the stream may outlive this source.
  return UnpackStream(handle.Detach(), position, size, method, true, FReader->Key(), FReader->MaxItemSize(),
                      name, TProgressCallback::FromProc(&TPackedFileSource::OnProgress2, nullptr), 32768);
}

// ---------------------------------------------------------------------------------------------
// TZylShowLocator

TZylShowLocator::TZylShowLocator(TFileAccessor* accessor, bool ownsAccessor,
                                 const std::u16string& projectName)
    : FAccessor(TRef<TFileAccessor>::Hold(accessor, ownsAccessor)), FProjectName(projectName) {
  ORV_ASSERT(accessor, "Show locator without a file accessor");
  if (!accessor) return;
  // The source's tables are still empty at this point, so the project file itself is read under
  // its own name, never through a mapping.
  if (TRef<TStream> stream = accessor->GetStream(projectName)) {
    TRef<TIniFile> project = New<TIniFile>();
    // Kept only when loading succeeds. Otherwise Project() stays nil, which the opening functions
    // and SetCurrentShow take as a failure.
    if (project->LoadFromStream(stream.Get())) FProject = project;
  }
  if (!FProject) return;
  FVersion = FProject->ReadString(u"Main", u"ZylVersion", u"");
  FMinorVersion = FProject->ReadInteger(u"Main", u"minorversion", -1);
  // Packed sources derive from TMappedFileSource, so mappings and rotations work in packed shows
  // too. A source of another kind is left as it is, and a section that is absent is ignored by
  // both loaders.
  if (auto* mapped = dynamic_cast<TMappedFileSource*>(accessor->Source())) {
    mapped->LoadFileMappings(FProject->FindSection(u"FileMap"));
    mapped->LoadRotations(FProject->FindSection(u"RotationState"));
  }
}

void TZylShowLocator::Dispose() {
  FSource = nullptr;
  FProject = nullptr;
  FAccessor = nullptr;
  TRefObject::Dispose();
}

TZylSource* TZylShowLocator::GetSource() {
  if (!FSource) FSource = New<TZylSource>(FAccessor.Get(), FProject.Get(), false);
  return FSource.Get();
}

// ---------------------------------------------------------------------------------------------
// Opening

TRef<TZylShowLocator> GetFileShow(const std::u16string& fileName) {
  TRef<TMappedFileSource> source = New<TMappedFileSource>();
  // Must come before the locator is made, because its constructor already reads the project
  // through this source.
  source->SetProjectFolder(ExtractFilePath(RelativeToFullName(fileName, false, u'/'), true));
  TRef<TFileAccessor> accessor = New<TFileAccessor>(source.Get());
  // From here the accessor keeps the source alive, and the locator in turn takes over the
  // accessor; an early return therefore frees the whole chain with the locator.
  source = nullptr;
  TRef<TZylShowLocator> locator = New<TZylShowLocator>(accessor.Detach(), true, fileName);
  TIniFile* project = locator->Project();
  // Checked before the source is made, which writes keys of its own into [Main].
  if (!project || !project->FindSection(u"Main")) return nullptr;
  // Read through the source, so the source is ready (with its screen-saver keys written) when the
  // show opens.
  TZylSource* showSource = locator->GetSource();
  locator->Accessor()->BaseFolder =
      ExtractFilePath(showSource->Ini->ReadString(u"Main", u"opt_exefn", u""), true);
  TIniSection* modifiers = project->FindSection(u"PathModifiers");
  if (modifiers) {
    TPathModifiersList list;
    // Entry 0 is read from the keys "Def0", "Path0" and "Env0", and so on up to Count - 1. The
    // order is kept, since several entries may share a name.
    const int32_t count = project->ReadInteger(u"PathModifiers", u"Count", 0);
    for (int32_t i = 0; i < count; ++i) {
      const std::u16string index = IntToStr(i);
      const bool isDefault = project->ReadBool(u"PathModifiers", u"Def" + index, false);
      const std::u16string path = project->ReadString(u"PathModifiers", u"Path" + index, u"");
      const std::u16string name = project->ReadString(u"PathModifiers", u"Env" + index, u"");
      list.Add(name, path, isDefault);
    }
    SetPathModifiersList(list);
  }
  // The folders are installed read-only: a show never makes one of its folders writable here.
  const std::u16string storePaths = project->ReadString(u"PathModifiers", u"storepaths", u"");
  InitVirtFileSystem(StringToCommaList(storePaths, '|'), -1);
  // Applied although the show is not current yet; SetCurrentShow applies it again when the show is
  // installed.
  ApplyShowColorManagement(locator.Get());
  return locator;
}

TRef<TZylShowLocator> GetExeShow(const std::u16string& fileName, std::u16string& errorText) {
  // A previewed executable is played from its project file, so the locator comes from GetFileShow
  // and its Packed flag stays false.
  if (IsPreviewedExe(fileName)) {
    TRef<TZylShowLocator> project = GetFileShow(ReplaceExeByPreviewFile.ProjectFile);
    errorText = project ? std::u16string() : u"Executable SlideShow Open Error";
    return project;
  }
  TRef<TZylUnpack> reader = New<TZylUnpack>(fileName);
  if (!reader->GetOpend()) {
    // Copied now, because the reader is freed on return.
    errorText = reader->ErrorText();
    return nullptr;
  }
  // The source takes over the reader, and Reader is empty from here on.
  TRef<TPackedFileSource> source = New<TPackedFileSource>(reader.Detach(), true);
  TRef<TFileAccessor> accessor = New<TFileAccessor>(source.Get());
  source = nullptr;
  errorText.clear();
  accessor->BaseFolder = ExtractFilePath(fileName, true);
  TRef<TZylShowLocator> locator = New<TZylShowLocator>(accessor.Detach(), true, u"Project.zyl");
  // A project without [Main] is no project that could be read (bytes of another kind read as an
  // INI text), as for a project file: its version would only be missing and the show taken for old.
  if (!locator->Project() || !locator->Project()->FindSection(u"Main")) {
    errorText = u"Executable SlideShow Open Error";
    return nullptr;
  }
  locator->Packed = true;
  ApplyShowColorManagement(locator.Get());
  return locator;
}

bool OpenFileShow(const std::u16string& fileName, bool push) {
  TRef<TZylShowLocator> locator = GetFileShow(fileName);
  // When opening fails, SetCurrentShow is not reached, so the current show and the stack stay as
  // they are. On success the current show holds its own reference and the local one simply ends.
  return locator && SetCurrentShow(locator.Get(), push);
}

bool OpenExeShow(const std::u16string& fileName, std::u16string& errorText, bool push) {
  TRef<TZylShowLocator> locator = GetExeShow(fileName, errorText);
  if (!locator) return false;
  if (!SetCurrentShow(locator.Get(), push)) {
    errorText = u"Slideshow Open Error";
    return false;
  }
  return true;
}

TRef<TZylShowLocator> AcquireCurrentShow() {
  std::lock_guard guard(CurrentShowLock);
  // The copy is made before the guard is released, so the caller's reference exists before another
  // show can replace this one.
  return CurrentShow;
}

bool SetCurrentShow(TZylShowLocator* locator, bool push) {
  if (!locator || !locator->Project()) return false;
  // Takes a new reference, so the caller keeps its own.
  TRef<TZylShowLocator> previous = ReplaceCurrentShow(TRef<TZylShowLocator>(locator));
  if (previous && push) ShowStack.push_back(std::move(previous));
  // Without push the replaced show is released here, before the new show's colour management is
  // applied; with push the reference has already moved to the stack.
  previous = nullptr;
  ApplyShowColorManagement(locator);
  return true;
}

bool RestoreShow() {
  TRef<TZylShowLocator> next;
  if (!ShowStack.empty()) {
    next = std::move(ShowStack.back());
    ShowStack.pop_back();
  }
  // Next is passed as a copy and stays valid for the lines below. With an empty stack it is nil,
  // so the current show is freed and none takes its place.
  ReplaceCurrentShow(next);  // the show it replaces is freed here, outside the lock
  if (!next) return false;
  ApplyShowColorManagement(next.Get());
  return true;
}

int32_t ShowStackCount() {
  return int32_t(ShowStack.size());
}

}  // namespace orv
