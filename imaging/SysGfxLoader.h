#pragma once
// Container images: the program's own image format, magic "QXGF". A 16-bit field count, that many
// pairs of strings (16-bit byte length, UTF-8 bytes) naming text fields ("File", "Width", "Height",
// "OriginalSize" required; of two equal names the first counts; others kept and ignored), then a
// complete BMP file packed as raw deflate up to the end of the stream. The loader is registered for
// ".qxgfx", ".bmp", ".dib", ".png" and ".gif|framesatlas", ahead of the decoders of those extensions,
// and recognises its files by the magic.
//
// The pixel data stays packed until level 0 is first asked for, and is decoded once. Data that does
// not inflate, that the BMP reader raises on, or that decodes to another size than the fields give
// is damaged: level 0 becomes a green picture of the fields' size. Fields whose size is not positive
// or exceeds the pixel budget are refused at load, so neither the green picture nor the users that
// size copies by the store's size can be asked for more than the budget.
//
// Every container store carries a TDumpColorProfile named after its file: the show's colour hook
// finds ready-made conversions for the image by that name.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxHashLists.h"
#include "foundation/qxStream.h"
#include "imaging/SysImage.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxColorProfile.h"
#include "imaging/qxImage.h"

namespace orv {

class TFieldValue : public TRefObject {
 public:
  explicit TFieldValue(std::u16string value) : Value(std::move(value)) {}
  // Value as a 32-bit integer; text that does not convert fails an assertion and gives what was
  // read of it.
  int32_t GetInteger() const;

  std::u16string Value;
};

class TGfxImage : public TRefObject {
 public:
  TGfxImage();
  void Dispose() override;

  // Reads the header and, unless HeaderOnly, copies the packed data. False with the position put back
  // when the data is no usable container image; an exception also puts the position back first.
  bool LoadFromStream(TStream* stream, const std::u16string& fileName, bool headerOnly);
  // The first value stored under Name; nil when none.
  TFieldValue* ReadField(const std::u16string& name);
  bool ReadString(const std::u16string& name, std::u16string& text);
  // True when the field exists and its whole text is a 32-bit integer.
  bool ReadInteger(const std::u16string& name, int32_t& value);
  // The decoded picture, decoding on the first call; the image keeps it. Nil when the BMP reader
  // refused the data without raising.
  TDirectBitmap* GetBitmap();

  TRef<THashList> Fields;
  int32_t Width = 0;
  int32_t Height = 0;
  std::u16string File;
  int32_t OriginalSize = 0;
  TRef<TStream> Data;
  TRef<TDirectBitmap> Bitmap;
  TPixelFormat* PixelFormat = nullptr;
  std::u16string SourceName;
  bool FixAlpha = true;
};

class TGfxBitmapStore : public TSysBitmapStore {
 public:
  TGfxBitmapStore(const std::u16string& name, TRef<TGfxImage> image, const TLoadFilter& filter);
  void Dispose() override;
  // Level 0 is the image's bitmap, which the image keeps; deeper levels are halved from it.
  TMipLevelResult GetOriginal(int32_t level) override;

  TRef<TGfxImage> Image;
};

// A colour profile that holds only a name: the image's file name.
class TDumpColorProfile : public TColorProfile {
 public:
  explicit TDumpColorProfile(const std::u16string& name);
};

// Reads 4 bytes; true when 4 were read and they are "QXGF". The position moves by what was read.
bool IsGfxContainer(TStream* stream);
// One string: false when fewer than 2 bytes are left or the bytes are not UTF-8; a text cut short
// gives the empty text and true.
bool ReadGfxString(TStream* stream, std::u16string& text);

// The load function: nil with the position restored for data that is no container image; a stream
// error while the magic and field count are read goes to the caller.
TRef<TBitmapStore> LoadGfxImage(const TRef<TStream>& src, const std::u16string& fileName, bool takeOwnership,
                                const TLoadFilter& filter);

}  // namespace orv
