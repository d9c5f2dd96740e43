#include "show/loading/qxZylFileAccessor2.h"

#include <algorithm>
#include <atomic>

#include "foundation/qxCaseFolding.h"
#include "foundation/qxFileUtils.h"
#include "foundation/qxGuards.h"
#include "foundation/qxHashLists.h"
#include "foundation/qxStreamUtils.h"
#include "foundation/qxStrings.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "foundation/vuZivuvoRadez.h"
#include "foundation/zuVed.h"
#include "imaging/qxDisplayScale.h"
#include "imaging/wpLoadCallBack.h"
#include "storage/qxVirtFileResSys.h"
#include "text/qxTextProducer2.h"
#include "text/qxTextVectorizer.h"

namespace orv {

const std::u16string StoreEnvVar = u"%store%";
const std::u16string StylesEnvVar = u"%styles%";
const std::u16string EffectsEnvVar = u"%effects%";

TRef<TFileAccessor> RealFileAccessor;

namespace {

std::atomic<int32_t> NextSourceId{0};

// The path variables of the current show; RestorePath runs under the same lock so that opening a
// show cannot change the list under a running resolution.
std::recursive_mutex PathModifiersLock;
TPathModifiersList PathModifiers;

constexpr int32_t kProgressStep = 32768;

// The shared image table: upper-cased file name -> the handles of that name, one per file source.
// The lock guards the table, its key lists and the live-handle count; decoding never holds it.
// Keys stay once made. A plain pointer, because at the unit's end the table is kept (leaked) while
// images are still alive and refer to it.
constexpr int32_t kImageTableBuckets = 9997;
std::recursive_mutex ImageTableLock;
THashList* ImageTable = nullptr;
int32_t LiveImageHandles = 0;

THashList* GetImageTable() {
  if (!ImageTable) ImageTable = New<THashList>(kImageTableBuckets).Detach();
  return ImageTable;
}

void LoadProgress(void*, TStream* sender) {
  LOADCALLBACK(sender);
}

std::u16string CutAtBar(std::u16string_view name) {
  const size_t bar = name.find(u'|');
  return std::u16string(bar == std::u16string_view::npos ? name : name.substr(0, bar));
}

void InitAccessorUnit() {
  std::lock_guard guard(PathModifiersLock);
  PathModifiers.Clear();
  PathModifiers.Add(StylesEnvVar, u"All\\Themes", false);
  PathModifiers.Add(StylesEnvVar, u"%LOCALAPPDATA%\\Tarvel\\Styles", true);
  PathModifiers.Add(EffectsEnvVar, u"All\\Effects", false);
  PathModifiers.Add(EffectsEnvVar, u"%LOCALAPPDATA%\\Tarvel\\Effects", true);
  RealFileAccessor = AllocRealFileAccessor();
  std::lock_guard tableGuard(ImageTableLock);
  GetImageTable();
}

void FinalizeAccessorUnit() {
  RealFileAccessor = nullptr;
  {
    std::lock_guard guard(PathModifiersLock);
    PathModifiers.Clear();
  }
  std::lock_guard guard(ImageTableLock);
  if (ImageTable && LiveImageHandles == 0) {
    ImageTable->Clear(false);
    Free(ImageTable);
    ImageTable = nullptr;
  }
}

const TUnitRegistration kUnit(uo_qxZylFileAccessor2, "qxZylFileAccessor2", &InitAccessorUnit,
                              &FinalizeAccessorUnit);

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFileSource

TFileSource::TFileSource() : FId(NextSourceId.fetch_add(1)) {}

void TFileSource::Dispose() {
  {
    std::lock_guard guard(FCallbackLock);
    for (TCallbackHandle* handle : FCallbacks) {
      ORV_ASSERT(handle->FSource == this, "Load callback of another source");
      handle->FSource = nullptr;
    }
    FCallbacks.clear();
  }
  TRefObject::Dispose();
}

TRef<TStream> TFileSource::GetStream(const std::u16string& name) {
  TRef<TStream> stream;
  {
    std::lock_guard guard(FLock);
    stream = GetStreamInt(name);
  }
  if (!stream) return nullptr;
  const int64_t size = stream->GetSize();
  TRef<TPartialStream> window = New<TPartialStream>(stream.Detach(), int64_t(0), size, true);
  window->SetProgressCallback(TProgressCallback::FromProc(&LoadProgress, nullptr), kProgressStep);
  return window;
}

TRef<TCallbackHandle> TFileSource::RegisterLoadCallback(TLoadCallback callback) {
  TRef<TCallbackHandle> handle = New<TCallbackHandle>(this, callback);
  std::lock_guard guard(FCallbackLock);
  FCallbacks.push_back(handle.Get());
  return handle;
}

namespace {

// The sources whose callbacks the current thread is running, innermost last.
thread_local std::vector<const TFileSource*> RunningCallbacksOf;

bool InCallbackOf(const TFileSource* source) {
  return std::find(RunningCallbacksOf.begin(), RunningCallbacksOf.end(), source) != RunningCallbacksOf.end();
}

}  // namespace

TRef<TImage> TFileSource::LoadCallbacks(const std::u16string& name) {
  std::vector<TCallbackHandle*> handles;
  {
    std::lock_guard guard(FCallbackLock);
    if (FCallbacks.empty()) return nullptr;
    handles = FCallbacks;
    ++FCallbacksRunning;
  }
  RunningCallbacksOf.push_back(this);
  const auto done = MakeScopeGuard([this] {
    RunningCallbacksOf.pop_back();
    std::lock_guard guard(FCallbackLock);
    if (--FCallbacksRunning == 0) FCallbacksIdle.notify_all();
  });
  for (TCallbackHandle* handle : handles) {
    TLoadCallback callback;
    {
      // A handle removed meanwhile is skipped; one still listed cannot go before this call ends.
      std::lock_guard guard(FCallbackLock);
      if (std::find(FCallbacks.begin(), FCallbacks.end(), handle) == FCallbacks.end()) continue;
      callback = handle->Callback;
    }
    if (!callback) continue;
    if (TRef<TImage> image = callback(this, name)) return image;
  }
  return nullptr;
}

void TFileSource::RemoveHandle(TCallbackHandle* handle) {
  std::unique_lock guard(FCallbackLock);
  auto it = std::find(FCallbacks.begin(), FCallbacks.end(), handle);
  if (it != FCallbacks.end()) FCallbacks.erase(it);
  // A callback removing a handle of its own source would wait for itself.
  if (!InCallbackOf(this)) FCallbacksIdle.wait(guard, [this] { return FCallbacksRunning == 0; });
}

TCallbackHandle::TCallbackHandle(TFileSource* source, TLoadCallback callback)
    : Callback(callback), FSource(source) {}

void TCallbackHandle::Dispose() {
  if (FSource) FSource->RemoveHandle(this);
  FSource = nullptr;
  TRefObject::Dispose();
}

// ---------------------------------------------------------------------------------------------
// Disk files

int32_t TFileStreamEx::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  try {
    return TFileStream::Read(buffer, offset, count);
  } catch (const EFileError&) {
    return 0;
  }
}

TRef<TStream> TRealFileSource::GetStreamInt(const std::u16string& name) {
  if (name.find(u'|') != std::u16string::npos) return GetStreamInt(CutAtBar(name));
  try {
    const std::u16string path = FilePathModifier(name);
    if (!FileExists(path)) return nullptr;
    return New<TFileStreamEx>(path, am_Read, dm_DenyNone, om_OpenExisting);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// TFileAccessor

TFileAccessor::TFileAccessor(TFileSource* source) : FSource(source) {
  ORV_ASSERT(source, "File accessor without a source");
}

void TFileAccessor::Dispose() {
  FSource = nullptr;
  TRefObject::Dispose();
}

TRef<TFileAccessor> TFileAccessor::Duplicate() {
  if (this == RealFileAccessor.Get()) {
    TRef<TFileAccessor> fresh = AllocRealFileAccessor();
    fresh->FSource->LoadFilter = FSource->LoadFilter;
    return fresh;
  }
  TRef<TFileAccessor> copy = New<TFileAccessor>(FSource.Get());
  copy->BaseFolder = BaseFolder;
  return copy;
}

TRef<TStream> TFileAccessor::GetStream(const std::u16string& name) {
  return FSource ? FSource->GetStream(name) : nullptr;
}

TRef<TStream> TFileAccessor::GetMediaStream(const std::u16string& name) {
  if (TRef<TStream> stream = GetStream(name)) return stream;
  return TRef<TStream>(GetStreamDirect(name));
}

bool TFileAccessor::FindDirectFile(std::u16string& name) {
  bool passedOver = false;
  return FindDirectFile(name, passedOver);
}

bool TFileAccessor::FindDirectFile(std::u16string& name, bool& passedOver) {
  // Only a regular file is one to read: a pipe, a socket or a device of the name is passed over, and
  // the show's own copy of the name may still serve.
  passedOver = false;
  const auto found = [&passedOver](const std::u16string& path) {
    if (RegularFileExists(path)) return true;
    passedOver = passedOver || FileExists(path);
    return false;
  };
  if (found(name)) return true;
  const std::u16string modified = FilePathModifier(name);
  if (found(modified)) {
    name = modified;
    return true;
  }
  if (!BaseFolder.empty()) {
    const std::u16string inBase = SmartConcatPath(BaseFolder, ExtractFileName(name));
    if (found(inBase)) {
      name = inBase;
      return true;
    }
  }
  return false;
}

TRef<TFileStream> TFileAccessor::GetStreamDirect(const std::u16string& name) {
  try {
    std::u16string found = name;
    bool passedOver = false;
    if (!FindDirectFile(found, passedOver)) {
      if (passedOver) NoteRefusal(u"not a regular file");
      return nullptr;
    }
    return New<TFileStream>(found, am_Read, dm_DenyNone, om_OpenExisting);
  } catch (const std::exception&) {
    return nullptr;
  }
}

TRef<TImage> TFileAccessor::GetImage(const std::u16string& name) {
  if (!FSource) return nullptr;
  return AcquireImageHandle(FSource.Get(), name, this);
}

bool TFileAccessor::DoStoreProgress(float) {
  LOADCALLBACK(nullptr);
  return true;
}

TRef<TFileAccessor> AllocRealFileAccessor() {
  TRef<TRealFileSource> source = New<TRealFileSource>();
  TRef<TFileAccessor> accessor = New<TFileAccessor>(source.Get());
  if (RealFileAccessor) accessor->BaseFolder = RealFileAccessor->BaseFolder;
  return accessor;
}

// ---------------------------------------------------------------------------------------------
// Path variables

void TPathModifiersList::Clear() {
  Items.clear();
  Count = 0;
}

int32_t TPathModifiersList::Alloc() {
  if (Count >= int32_t(Items.size())) Items.resize(Items.empty() ? 8 : Items.size() * 2);
  return Count++;
}

int32_t TPathModifiersList::Add(std::u16string_view name, std::u16string_view path, bool isDefault) {
  return Insert(Count, name, path, isDefault) ? Count - 1 : -1;
}

bool TPathModifiersList::Insert(int32_t index, std::u16string_view name, std::u16string_view path,
                                bool isDefault) {
  if (index < 0 || index > Count) return false;
  TPathModifier entry;
  entry.Name = FoldCase(name, 1, int32_t(name.size()));
  std::u16string p = RemovePathDelimiter(path);
  ReplaceEnvVariables(p, false);
  entry.Path = RelativeToFullPath(p, u'\\');
  entry.Default = isDefault;
  Alloc();
  for (int32_t i = Count - 1; i > index; --i) Items[size_t(i)] = std::move(Items[size_t(i - 1)]);
  Items[size_t(index)] = std::move(entry);
  return true;
}

int32_t TPathModifiersList::GetDefaultIndex(std::u16string_view name) const {
  for (int32_t i = Count - 1; i >= 0; --i)
    if (Items[size_t(i)].Default && Items[size_t(i)].Name == name) return i;
  return -1;
}

std::u16string TPathModifiersList::RestorePath(std::u16string_view name) const {
  std::u16string result(name);
  int32_t pos = 1;
  std::u16string token;
  while (FindEnvVariable(result, pos, token, true, true)) {
    const int32_t tokenEnd = pos - 1;  // 0-based index just after the token
    const int32_t tokenStart = tokenEnd - int32_t(token.size());
    if (token == StoreEnvVar || token == StylesEnvVar || token == EffectsEnvVar) {
      // The token begins the name; one separator follows it.
      const std::u16string rest =
          size_t(tokenEnd) + 1 <= result.size() ? result.substr(size_t(tokenEnd) + 1) : u"";
      const size_t bar = rest.find(u'|');
      std::u16string file = bar == std::u16string::npos ? rest : rest.substr(0, bar);
      const std::u16string suffix = bar == std::u16string::npos ? u"" : rest.substr(bar);
      if (token == StylesEnvVar)
        file = u"Slide Styles/" + file;
      else if (token == EffectsEnvVar)
        file = u"Transitions/" + file;
      return GetRealFileName(file) + suffix;
    }
    const std::u16string before = result.substr(0, size_t(tokenStart));
    const std::u16string after = result.substr(size_t(tokenEnd));
    for (int32_t i = 0; i < Count; ++i) {
      const TPathModifier& entry = Items[size_t(i)];
      if (entry.Name != token) continue;
      const std::u16string candidate = before + entry.Path + after;
      const bool exists = FileExists(CutAtBar(candidate));
      if (exists || entry.Default) {
        result = candidate;
        pos = tokenStart + int32_t(entry.Path.size()) + 1;
        if (exists) break;
      }
    }
  }
  return result;
}

std::u16string FilePathModifier(std::u16string_view name) {
  std::lock_guard guard(PathModifiersLock);
  return PathModifiers.RestorePath(name);
}

bool FileExistsEx(std::u16string_view name) {
  return FileExists(FilePathModifier(name));
}

void SetPathModifiersList(const TPathModifiersList& list) {
  std::lock_guard guard(PathModifiersLock);
  PathModifiers = list;
}

void ReadPathModifiersList(TPathModifiersList& list) {
  std::lock_guard guard(PathModifiersLock);
  list.Clear();
  for (int32_t i = 0; i < PathModifiers.Count; ++i) {
    const TPathModifier& entry = PathModifiers.Items[size_t(i)];
    list.Add(entry.Name, entry.Path, entry.Default);
  }
}

// ---------------------------------------------------------------------------------------------
// Shared images

TImageHandle::TImageHandle(TKeyItem* keyList, int32_t sourceId) : KeyList(keyList), SourceId(sourceId) {}

void TImageHandle::Dispose() {
  // Runs under the table lock: every release of a handle happens there.
  if (KeyList) KeyList->Remove(this);
  KeyList = nullptr;
  --LiveImageHandles;
  Store = nullptr;
  TRefObject::Dispose();
}

TAccessorImage::TAccessorImage(TImageHandle* handle)
    : TImage(handle ? handle->Store : nullptr), FHandle(handle) {
  ORV_ASSERT(handle, "Accessor image without a handle");
}

void TAccessorImage::Dispose() {
  {
    std::lock_guard guard(ImageTableLock);
    FHandle = nullptr;
  }
  TImage::Dispose();
}

TRef<TImage> TAccessorImage::Duplicate() {
  if (!FHandle) return TImage::Duplicate();
  return New<TAccessorImage>(FHandle.Get());
}

namespace {

// Gives up a handle reference under the table lock when it goes, also when a loader raises.
struct THandleRelease {
  TRef<TImageHandle>& Handle;
  ~THandleRelease() {
    std::lock_guard guard(ImageTableLock);
    Handle = nullptr;
  }
};

// Fills the handle once; the caller holds the handle's lock.
void DecodeIntoHandle(TImageHandle* handle, TFileSource* source, const std::u16string& name,
                      TFileAccessor* direct) {
  if (TRef<TImage> supplied = source->LoadCallbacks(name)) {
    // The callback's store belongs to whoever made it: it is shared as it is.
    handle->Store = supplied->Store;
  } else {
    TRef<TStream> stream;
    bool found = false;
    // The show gets the error picture for what is refused here; the line says why, once per file and
    // reason.
    TRefusalScope refusal;
    try {
      stream = source->GetStream(name);
      // Looked up as every medium of the show is: the disk only for a name the source does not serve.
      if (!stream && direct) stream = TRef<TStream>(direct->GetStreamDirect(name));
      found = bool(stream);
    } catch (const std::exception& e) {
      // The file is there but cannot be read (a packed item past its bound, damaged data): the
      // picture cannot be made, the show goes on.
      NoteRefusal(u"cannot be read (" + OEM2String(e.what()) + u")");
      found = true;
    }
    if (stream) {
      try {
        handle->Store = LoadStore(stream, name, true, source->LoadFilter);
      } catch (const std::exception& e) {
        // A file cut short or failing under the loader: the error picture stands in for it, as for
        // bytes no loader reads, so that the slide showing it is still built.
        NoteRefusal(u"cannot be read (" + OEM2String(e.what()) + u")");
      }
    }
    if (handle->Store) handle->Store->OnProgress = &TFileAccessor::DoStoreProgress;
    if (!handle->Store) {
      refusal.Refuse(rf_Picture, name, found ? u"no picture loader reads it" : u"not found");
      TRef<TImage> error;
      try {
        error = CreateErrorBitmap(name, found, false);
      } catch (const std::exception&) {
        // No error image either: the request answers nil and the next one tries again.
      }
      if (error) {
        handle->Store = error->Store;
        handle->Failed = true;
      }
    }
  }
  handle->Loaded = true;
}

}  // namespace

bool IsAccessorErrorImage(TImage* image) {
  auto* accessorImage = dynamic_cast<TAccessorImage*>(image);
  return accessorImage && accessorImage->Handle() && accessorImage->Handle()->Failed;
}

TRef<TAccessorImage> AcquireImageHandle(TFileSource* source, const std::u16string& name,
                                        TFileAccessor* direct) {
  if (!source) return nullptr;
  const std::u16string key = WideUpperCase(name);
  TRef<TImageHandle> handle;
  THandleRelease release{handle};
  {
    std::lock_guard guard(ImageTableLock);
    TKeyItem* list = GetImageTable()->GetKeyItem(key);
    for (int32_t i = 0; i < list->Count() && !handle; ++i) {
      auto* candidate = static_cast<TImageHandle*>(list->GetItems(i));
      if (candidate && candidate->SourceId == source->Id()) handle = TRef<TImageHandle>(candidate);
    }
    if (!handle) {
      handle = New<TImageHandle>(list, source->Id());
      list->Add(handle.Get());
      ++LiveImageHandles;
    }
  }
  bool decoded = false;
  {
    std::lock_guard guard(handle->Lock);
    if (!handle->Loaded) DecodeIntoHandle(handle.Get(), source, name, direct);
    decoded = bool(handle->Store);
  }
  if (!decoded) return nullptr;
  return New<TAccessorImage>(handle.Get());
}

TRef<TImage> CreateErrorBitmap(const std::u16string& name, bool loadError, bool video) {
  const char16_t* message = video ? (loadError ? u"Video load error:" : u"Video not found")
                                  : (loadError ? u"Image load error:" : u"Image not found");
  TRef<TStringList> lines = New<TStringList>();
  lines->Add(std::u16string(u" ") + message + u" ");
  lines->Add(u" " + ExtractFn4Presentation(name) + u" ");
  TRef<TVectorText> text = AllocVectorText(DEFFONTPARAMS, lines.Get());
  if (!text) return nullptr;
  TRef<TTextProducer> producer = New<TTextProducer>();
  producer->SetText(text, true);
  const TFColorA textColor{230, 230, 230, 255};
  const TFColorA backColor{100, 100, 100, 255};
  return producer->GetBitmap(textColor, backColor, GetFirstWindowScaleY() * 0.5);
}

int32_t ImageHandleShares(TFileSource* source, const std::u16string& name) {
  if (!source) return 0;
  std::lock_guard guard(ImageTableLock);
  TKeyItem* list = nullptr;
  if (!ImageTable || !ImageTable->GetExistingKeyItem(WideUpperCase(name), list)) return 0;
  for (int32_t i = 0; i < list->Count(); ++i) {
    auto* handle = static_cast<TImageHandle*>(list->GetItems(i));
    if (handle && handle->SourceId == source->Id()) return handle->RefCount();
  }
  return 0;
}

int32_t LiveImageHandleCount() {
  std::lock_guard guard(ImageTableLock);
  return LiveImageHandles;
}

}  // namespace orv
