#pragma once
// Preview pictures of audio files: the stored musical-note picture with the file's extension written
// under it in grey. All files of one extension share one store for the run: the cache holds a
// reference on each store until PurgeAudioPreviewImages or the unit's end lets it go.

#include <cstdint>
#include <string>

#include "foundation/qxStream.h"
#include "imaging/SysBitmap.h"
#include "imaging/SysImage.h"
#include "imaging/qxImage.h"

namespace orv {

class TMusIcoStore : public TSysBitmapStore {
 public:
  // Declared 256 x 256 in PF_BGRA8; NoteImage is the store's own duplicate of the note picture.
  TMusIcoStore(const std::u16string& fileName, TRef<TImage> noteImage, const TLoadFilter& filter);
  // Empties the store's cache slot under the cache lock (nothing when the cache is already cleared).
  void Dispose() override;
  // Level 0 is drawn on first use; higher levels are halved from it by the base class.
  TMipLevelResult GetOriginal(int32_t level) override;

  int32_t Index = -1;  // the slot in the preview cache
  TRef<TImage> NoteImage;
  TRef<TSysDirectWrapper> Bitmap;
};

// The TImageLoadFunc registered for "mp3", "wma", "ogg", "wav", "m4a", "flac" and ".audiopreview":
// the shared store of FileName's upper-cased extension (of the name before ".audiopreview" for such
// names). The stream is not read.
TRef<TBitmapStore> LoadAudioPreviewImage(const TRef<TStream>& src, const std::u16string& fileName,
                                         bool takeOwnership, const TLoadFilter& filter);
// Frees the stores that only the cache still holds, emptying their slots; the next preview of such
// an extension is drawn again. Stores held elsewhere stay cached. Any thread.
void PurgeAudioPreviewImages();
// The preview image of the audio file FileName, loaded by name (FileName + ".audiopreview").
TRef<TImage> GetAudioPreviewImage(const std::u16string& fileName);

}  // namespace orv
