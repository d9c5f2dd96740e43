#pragma once
// Every part of the player that needs a file of a show asks the show's file accessor for it by the
// name the show uses. The accessor hands the request to its file source: the disk (here), a source
// that maps names through the project's file map, or the items of a packed show (qxZylLoader2).
// Names on the disk may hold path variables: "%store%", "%styles%" and "%effects%" go to the
// virtual resource folders, the show's own variables to the folders its project lists.
//
// Pictures come through the accessor too (GetImage): each file is decoded once per file source and
// every caller gets its own image object on the shared decoded store; a missing or undecodable file
// gives a small grey image that names it, so a broken show still plays.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/ziZevod.h"
#include "imaging/qxImage.h"

namespace orv {

class TFileSource;
class TCallbackHandle;
class TKeyItem;
class TAccessorImage;

// May supply a decoded image for a name before the file is read.
using TLoadCallback = TMethod<TRef<TImage>(TFileSource* source, const std::u16string& name)>;

// The abstract source of named streams.
class TFileSource : public TRefObject {
 public:
  TFileSource();
  void Dispose() override;

  // The stream of a name, made under this source's lock and wrapped in a window whose progress
  // callback lets background loading yield every 32768 bytes; nil when there is none. Any thread.
  TRef<TStream> GetStream(const std::u16string& name);
  virtual TRef<TStream> GetStreamInt(const std::u16string& name) = 0;

  // The handle stays registered until it goes.
  TRef<TCallbackHandle> RegisterLoadCallback(TLoadCallback callback);
  // The first image a registered callback gives, asked in registration order. Callbacks run without
  // the list's lock, so that one may ask the accessor for another picture while other threads decode.
  TRef<TImage> LoadCallbacks(const std::u16string& name);

  int32_t Id() const { return FId; }
  TLoadFilter LoadFilter;

 private:
  friend class TCallbackHandle;
  void RemoveHandle(TCallbackHandle* handle);

  std::recursive_mutex FLock;
  int32_t FId;
  // Registration and decoding threads meet here, so the list has a lock of its own. Callbacks run
  // outside it (a callback asking for another picture would otherwise hold it while it waits for
  // that picture's decoding, which waits for it in turn); a handle going away waits until no callback
  // runs, so it is never freed while its callback runs.
  std::mutex FCallbackLock;
  std::condition_variable FCallbacksIdle;
  int32_t FCallbacksRunning = 0;
  std::vector<TCallbackHandle*> FCallbacks;
};

class TCallbackHandle : public TRefObject {
 public:
  TCallbackHandle(TFileSource* source, TLoadCallback callback);
  void Dispose() override;

  TFileSource* Source() const { return FSource; }
  TLoadCallback Callback;

 private:
  friend class TFileSource;
  TFileSource* FSource;  // cleared when the source goes first
};

// Files on the disk.
class TRealFileSource : public TFileSource {
 public:
  TRef<TStream> GetStreamInt(const std::u16string& name) override;
};

// A file stream whose failed reads answer 0 instead of raising.
class TFileStreamEx : public TFileStream {
 public:
  using TFileStream::Read;
  using TFileStream::TFileStream;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
};

class TFileAccessor : public TRefObject {
 public:
  // A source must be given.
  explicit TFileAccessor(TFileSource* source);
  void Dispose() override;

  virtual TRef<TFileAccessor> Duplicate();
  TRef<TStream> GetStream(const std::u16string& name);
  // A medium of the show (a picture, a clip, a sound) by the name the show gives it: the show's own
  // source first (its file map, then the packed item or the disk file); only a name the source does
  // not serve is read from the file FindDirectFile finds. Every reader of media asks so, so that a
  // clip's picture and its sound come from one file, and a file of the same name beside a packed
  // show never stands in for the show's own. Nil when neither has it; the source's exceptions pass
  // out. Any thread.
  TRef<TStream> GetMediaStream(const std::u16string& name);
  // The shared image of the name, looked up as GetMediaStream does, or an error image naming the
  // file; nil only when not even the error image could be made. The caller owns the result; freeing
  // it gives up its share of the decoded store. A loader's exception passes out. Any thread.
  TRef<TImage> GetImage(const std::u16string& name);
  // The progress callback of the stores GetImage decodes: lets background loading yield and always
  // answers true (go on). It reaches no accessor, because a shared store may outlive the accessor
  // that first decoded it.
  static bool DoStoreProgress(float progress);
  // A real file for the name: as it is, through the path variables, or the base folder with the
  // name's last element. The name becomes the file found. Only a regular file (also through links)
  // is found: a pipe, a socket or a device is passed over, and PassedOver tells that one was.
  bool FindDirectFile(std::u16string& name);
  bool FindDirectFile(std::u16string& name, bool& passedOver);
  // The file FindDirectFile finds, read from the disk; nil when there is none (a name that led only
  // to files that are not regular notes so for the refusal in progress) or it cannot be opened.
  TRef<TFileStream> GetStreamDirect(const std::u16string& name);

  TFileSource* Source() const { return FSource.Get(); }
  std::u16string BaseFolder;

 private:
  TRef<TFileSource> FSource;
};

// One decoded picture of one file source, shared by every TAccessorImage of that name and source.
// It lives while an image refers to it; the last release (always under the image table's lock)
// takes it out of the table, so the next request decodes the file again.
class TImageHandle : public TRefObject {
 public:
  TImageHandle(TKeyItem* keyList, int32_t sourceId);
  void Dispose() override;

  std::recursive_mutex Lock;  // held while the picture is decoded
  TKeyItem* KeyList;          // the table key's list that holds this handle; nil once out of it
  TRef<TBitmapStore> Store;   // nil when nothing could be decoded
  bool Loaded = false;        // decoding was tried (and did not raise)
  bool Failed = false;        // Store is the error picture that stands in for the file
  int32_t SourceId;
};

// An image on a handle's store that keeps the handle alive.
class TAccessorImage : public TImage {
 public:
  // A handle with a store must be given.
  explicit TAccessorImage(TImageHandle* handle);
  void Dispose() override;
  // A new image on the same handle.
  TRef<TImage> Duplicate() override;
  TImageHandle* Handle() const { return FHandle.Get(); }

 private:
  TRef<TImageHandle> FHandle;
};

// True for an image GetImage made as the stand-in of a file it could not find or decode.
bool IsAccessorErrorImage(TImage* image);
// The lookup and decoding behind TFileAccessor::GetImage; nil when not even an error image could be
// made. A name the source does not serve is read through Direct's disk look-up, when one is given.
TRef<TAccessorImage> AcquireImageHandle(TFileSource* source, const std::u16string& name,
                                        TFileAccessor* direct = nullptr);
// The grey picture that stands in for a file: " Image not found " (or " Image load error: " when
// LoadError is set; "Video" for a video) above the name's last element, each with a blank on both
// sides, light grey on dark grey at half the display scale. Nil when no text can be rendered.
TRef<TImage> CreateErrorBitmap(const std::u16string& name, bool loadError, bool video);
// Handles alive now (the unit's end reads it).
int32_t LiveImageHandleCount();
// The references on the handle of the name and source: one per image on it and one per request
// that is deciding or waiting for its decoding; 0 when there is no such handle. For diagnostics.
int32_t ImageHandleShares(TFileSource* source, const std::u16string& name);

struct TPathModifier {
  std::u16string Name;  // case-folded, with its percent signs
  std::u16string Path;
  bool Default = false;
};

// The show's path variables in order; several entries may share a name.
struct TPathModifiersList {
  std::vector<TPathModifier> Items;
  int32_t Count = 0;

  void Clear();
  int32_t Alloc();
  int32_t Add(std::u16string_view name, std::u16string_view path, bool isDefault);
  // False when index lies outside 0 .. Count.
  bool Insert(int32_t index, std::u16string_view name, std::u16string_view path, bool isDefault);
  int32_t GetDefaultIndex(std::u16string_view name) const;
  std::u16string RestorePath(std::u16string_view name) const;
};

extern const std::u16string StoreEnvVar;    // "%store%"
extern const std::u16string StylesEnvVar;   // "%styles%"
extern const std::u16string EffectsEnvVar;  // "%effects%"

// The accessor for files that belong to no show; made at the unit's start.
extern TRef<TFileAccessor> RealFileAccessor;

TRef<TFileAccessor> AllocRealFileAccessor();
std::u16string FilePathModifier(std::u16string_view name);
bool FileExistsEx(std::u16string_view name);
void SetPathModifiersList(const TPathModifiersList& list);
void ReadPathModifiersList(TPathModifiersList& list);

}  // namespace orv
