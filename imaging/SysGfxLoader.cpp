/*
 * Loads a container picture in two stages, so that opening one costs only header parsing and a
 * copy of the packed bytes. LoadGfxImage probes the magic, has TGfxImage::LoadFromStream parse and
 * check the fields, and wraps the image in a store. The first GetOriginal(0) reaches GetBitmap,
 * which inflates the copy into a capped memory stream and passes that to the BMP reader. Width and
 * Height, fixed at load, govern the inflate cap, the size check and the replacement picture, so
 * they must be validated before GetBitmap runs.
 */
#include "imaging/SysGfxLoader.h"

#include <cstring>
#include <vector>

#include "foundation/qxGuards.h"
#include "foundation/qxStreamUtils.h"
#include "foundation/qxStringUtils.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "foundation/vuZivuvoRadez.h"
#include "foundation/wpZLib.h"
#include "imaging/PixelBudget.h"
#include "imaging/qxBitmapLoader.h"

namespace orv {

namespace {

constexpr int32_t kFieldBuckets = 251;

// The inflated BMP may not outgrow what a W x H picture can take: eight bytes a pixel (the widest
// BMP pixels, and twice what run-length data needs at worst) and room for headers and colour tables.
// A destination that takes fewer bytes than given makes the inflater raise, which turns a deflate
// bomb into damaged data instead of memory spent.
class TCappedMemoryStream : public TMemoryStream {
 public:
  using TStream::Write;
  explicit TCappedMemoryStream(int64_t cap) : FCap(cap) {}
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    // Room is measured from the position. With a cap of 100 and position 90, a write of 20 stores
    // 10 and returns 10; at position 100 it returns 0. Narrowing room to 32 bits loses nothing,
    // because it happens only when room is below count.
    const int64_t room = FCap - GetPosition();
    if (room <= 0) return 0;
    if (count > room) count = int32_t(room);
    return TMemoryStream::Write(buffer, offset, count);
  }

 private:
  int64_t FCap;
};

int64_t InflateCap(int32_t w, int32_t h) {
  // Widening w first keeps the product out of 32-bit arithmetic. A 100 x 50 picture gets 40,000 +
  // 1,048,576 = 1,088,576 bytes.
  return int64_t(w) * h * 8 + (int64_t(1) << 20);
}

// Everything from the stream's position to its end into a new memory stream; nil when the copy
// came out short.
TRef<TMemoryStream> CopyRest(TStream* stream) {
  const int64_t size = stream->GetSize();
  // A negative size means the length is unknown: count becomes -1, the loop reads until Read
  // returns nothing, and the completeness test below is skipped. With 100,000 known bytes left,
  // the reads ask for 65,536 and then 34,464.
  const int64_t count = size < 0 ? -1 : size - stream->GetPosition();
  TRef<TMemoryStream> copy = New<TMemoryStream>();
  std::vector<uint8_t> buf(65536);
  int64_t done = 0;
  for (;;) {
    const int32_t want =
        count < 0 ? int32_t(buf.size()) : int32_t(std::min<int64_t>(int64_t(buf.size()), count - done));
    if (want <= 0) break;
    const int32_t got = stream->Read(std::span<uint8_t>(buf), 0, want);
    if (got <= 0) break;
    copy->Write(std::span<const uint8_t>(buf), 0, got);
    done += got;
  }
  if (count >= 0 && done != count) return nullptr;
  copy->SetPosition(0);
  return copy;
}

void StartSysGfxLoader() {
  RegisterImageLoader(LoadGfxImage, {u".qxgfx", u".bmp", u".dib", u".png", u".gif|framesatlas"});
}

TUnitRegistration SysGfxLoaderUnit(uo_SysGfxLoader, "SysGfxLoader", StartSysGfxLoader, nullptr);

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFieldValue

int32_t TFieldValue::GetInteger() const {
  int32_t value = 0;
  if (WideVal(Value, value) == 0) return value;
  ORV_ASSERT_FAIL("TFieldValue.GetInteger - not a number");
  // The second parse uses a 64-bit variable starting at 0; the cast then keeps only its low 32
  // bits.
  int64_t partial = 0;
  WideVal(Value, partial);
  return int32_t(partial);
}

// ---------------------------------------------------------------------------------------------
// Reading

bool IsGfxContainer(TStream* stream) {
  uint8_t magic[4];
  // The length test must come first: after a short read, part of magic is uninitialised.
  return stream->ReadFully(std::span<uint8_t>(magic), 0, 4) == 4 && std::memcmp(magic, "QXGF", 4) == 0;
}

bool ReadGfxString(TStream* stream, std::u16string& text) {
  text.clear();
  uint8_t lenBytes[2];
  if (stream->ReadFully(std::span<uint8_t>(lenBytes), 0, 2) != 2) return false;
  // The length is little-endian and counts bytes, not characters: bytes 05 01 give 5 + 256 = 261.
  const int32_t len = lenBytes[0] | (lenBytes[1] << 8);
  if (len == 0) return true;
  std::vector<uint8_t> bytes(static_cast<size_t>(len));
  if (stream->ReadFully(std::span<uint8_t>(bytes), 0, len) != len) return true;
  return UTF8ToWideStringBErr(std::span<const uint8_t>(bytes), 0, len, text);
}

// ---------------------------------------------------------------------------------------------
// TGfxImage

TGfxImage::TGfxImage() : Fields(New<THashList>(kFieldBuckets)) {}

void TGfxImage::Dispose() {
  // The values were detached from their references when added, so they must be cleared through the
  // list before the list itself is released.
  if (Fields) Fields->Clear(true);
  Fields = nullptr;
  Bitmap = nullptr;
  Data = nullptr;
  TRefObject::Dispose();
}

// The result is borrowed from Fields and must not be used after the list is cleared.
TFieldValue* TGfxImage::ReadField(const std::u16string& name) {
  TKeyItem* item = nullptr;
  if (!Fields->GetExistingKeyItem(name, item) || !item || item->Count() == 0) return nullptr;
  return static_cast<TFieldValue*>(item->GetItems(0));
}

bool TGfxImage::ReadString(const std::u16string& name, std::u16string& text) {
  TFieldValue* field = ReadField(name);
  if (!field) return false;
  text = field->Value;
  return true;
}

bool TGfxImage::ReadInteger(const std::u16string& name, int32_t& value) {
  TFieldValue* field = ReadField(name);
  return field && WideVal(field->Value, value) == 0;
}

bool TGfxImage::LoadFromStream(TStream* stream, const std::u16string& fileName, bool headerOnly) {
  const int64_t start = stream->GetPosition();
  // A stream that holds no container image is left where it was.
  auto rewind = MakeScopeGuard([stream, start] { stream->SetPosition(start); });
  bool ok = false;
  if (IsGfxContainer(stream)) {
    const int32_t count = stream->ReadWord();
    ok = true;
    for (int32_t i = 0; i < count && ok; ++i) {
      std::u16string name, value;
      ok = ReadGfxString(stream, name) && ReadGfxString(stream, value);
      // Adding under an existing name appends to that name's item, which is why index 0 in
      // ReadField is the earliest value.
      if (ok) Fields->GetKeyItem(name)->Add(New<TFieldValue>(std::move(value)).Detach());
    }
    ok = ok && ReadString(u"File", File) && ReadInteger(u"Width", Width) && ReadInteger(u"Height", Height) &&
         ReadInteger(u"OriginalSize", OriginalSize);
    // The fields size every copy of the picture: nothing beyond the budget is accepted.
    ok = ok && Width > 0 && Height > 0 && WithinImageBudget(Width, Height, 4);
    if (ok && !headerOnly) {
      TRef<TMemoryStream> copy = CopyRest(stream);
      if (!copy) {
        ok = false;
      } else if (auto* partial = dynamic_cast<TPartialStream*>(stream)) {
        const int64_t size = copy->GetSize();
        // The window takes over the detached copy. It carries on the source's progress callback
        // and step, which a plain memory stream would lose.
        TRef<TPartialStream> window = New<TPartialStream>(copy.Detach(), 0, size, true);
        window->SetProgressCallback(partial->Callback(), partial->Step());
        Data = window;
      } else {
        Data = copy;
      }
    }
  }
  if (!ok) return false;
  rewind.Dismiss();
  // Set here rather than after decoding, because the store's constructor reads the format while
  // the pixels are still packed.
  PixelFormat = PF_BGRA8;
  SourceName = fileName;
  return true;
}

TDirectBitmap* TGfxImage::GetBitmap() {
  // Without Data there is nothing to decode: the image was loaded header-only, or an earlier call
  // already finished.
  if (!Data || Bitmap) return Bitmap.Get();
  bool damaged = false;
  try {
    TRef<TCappedMemoryStream> memory = New<TCappedMemoryStream>(InflateCap(Width, Height));
    TRef<TInflator> inflator = New<TInflator>();
    Data->SetPosition(0);
    inflator->Perform(Data.Get(), memory.Get());
    // The window starts at offset 0, whereas inflating left the memory stream's position behind
    // the written data. It does not own memory, which outlives it in this block.
    TRef<TPartialStream> window = New<TPartialStream>(memory.Get(), 0, memory->GetSize(), false);
    if (auto* partial = dynamic_cast<TPartialStream*>(Data.Get())) {
      window->SetProgressCallback(partial->Callback(), partial->Step());
    }
    Bitmap = LoadBitmap(window.Get(), FixAlpha);
    // Users size their copies by the fields: a picture of another size is damaged data.
    damaged = Bitmap && (Bitmap->Width != Width || Bitmap->Height != Height);
  } catch (...) {
    // Damaged data: the picture is made of what could be read, as below.
    damaged = true;
  }
  if (damaged) {
    Bitmap = New<TDirectBitmap>(Width, Height, PixelFormat ? PixelFormat : PF_BGRA8);
    Bitmap->FillRect(TRect{0, 0, Width, Height}, CLA_GREEN);
  }
  // Dropped on success and failure alike, which frees the packed bytes and makes the outcome
  // final: even a nil bitmap is not decoded again.
  Data = nullptr;
  return Bitmap.Get();
}

// ---------------------------------------------------------------------------------------------
// Stores and profiles

TGfxBitmapStore::TGfxBitmapStore(const std::u16string& name, TRef<TGfxImage> image, const TLoadFilter& filter)
    : TSysBitmapStore(name, image ? TSize{image->Width, image->Height} : TSize{0, 0},
                      image ? image->PixelFormat : nullptr, filter),
      Image(std::move(image)) {
  // The base class is initialised before Image, so its arguments read the parameter before it is
  // moved from. They tolerate nil so that this assertion can report it.
  ORV_ASSERT(Image, "TGfxBitmapStore.Create - no image");
}

void TGfxBitmapStore::Dispose() {
  Image = nullptr;
  TSysBitmapStore::Dispose();
}

TMipLevelResult TGfxBitmapStore::GetOriginal(int32_t level) {
  TMipLevelResult res;
  res.Level = level;
  // The image keeps its own reference to the bitmap, so the result is marked as not owned.
  res.Owned = false;
  if (level == 0 && Image) res.Bitmap = TRef<TBitmap>(Image->GetBitmap());
  return res;
}

TDumpColorProfile::TDumpColorProfile(const std::u16string& name) : TColorProfile(nullptr, name) {}

// ---------------------------------------------------------------------------------------------
// The load function

TRef<TBitmapStore> LoadGfxImage(const TRef<TStream>& src, const std::u16string& fileName, bool,
                                const TLoadFilter& filter) {
  TStream* stream = src.Get();
  if (!stream) return nullptr;
  const int64_t start = stream->GetPosition();
  const bool isContainer = IsGfxContainer(stream);
  // The probe consumed four bytes, and LoadFromStream checks the magic again from the start.
  stream->SetPosition(start);
  if (!isContainer) return nullptr;
  TRef<TGfxImage> image = New<TGfxImage>();
  // Must be set before the first GetBitmap, which passes it to the BMP reader; later changes have
  // no effect on a decoded picture.
  if (CompareString(ExtractFileExt(fileName), u".png", true) == 0) image->FixAlpha = false;
  if (!image->LoadFromStream(stream, fileName, false)) return nullptr;
  TRef<TGfxBitmapStore> store = New<TGfxBitmapStore>(fileName, image, filter);
  if (!store->ColorProfile) store->ColorProfile = New<TDumpColorProfile>(fileName);
  return store;
}

}  // namespace orv
