#pragma once
// The program's own PNG codec: the image object with its chunk list and one class per known chunk
// type, the reader that turns a PNG stream into that model, and the decoding of the image data into
// a bottom-up device-independent bitmap with a separate top-down alpha plane.

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/qxStream.h"
#include "foundation/wpExceptions.h"
#include "foundation/ziZevod.h"
#include "imaging/SysPngTypes.h"

namespace orv {

// The codec's exceptions; all derive directly from Exception.
ORV_DECLARE_EXCEPTION(EPngError, Exception);
ORV_DECLARE_EXCEPTION(EPngUnexpectedEnd, Exception);
ORV_DECLARE_EXCEPTION(EPngInvalidCRC, Exception);
ORV_DECLARE_EXCEPTION(EPngInvalidIHDR, Exception);
ORV_DECLARE_EXCEPTION(EPNGMissingMultipleIDAT, Exception);
ORV_DECLARE_EXCEPTION(EPNGZLIBError, Exception);
ORV_DECLARE_EXCEPTION(EPNGInvalidPalette, Exception);
ORV_DECLARE_EXCEPTION(EPNGInvalidFileHeader, Exception);
ORV_DECLARE_EXCEPTION(EPNGIHDRNotFirst, Exception);
ORV_DECLARE_EXCEPTION(EPNGNotExists, Exception);
ORV_DECLARE_EXCEPTION(EPNGSizeExceeds, Exception);
ORV_DECLARE_EXCEPTION(EPNGMissingPalette, Exception);
ORV_DECLARE_EXCEPTION(EPNGUnknownCriticalChunk, Exception);
ORV_DECLARE_EXCEPTION(EPNGUnknownCompression, Exception);
ORV_DECLARE_EXCEPTION(EPNGUnknownInterlace, Exception);
ORV_DECLARE_EXCEPTION(EPNGNoImageData, Exception);
ORV_DECLARE_EXCEPTION(EPNGCouldNotLoadResource, Exception);
ORV_DECLARE_EXCEPTION(EPNGCannotChangeTransparent, Exception);
ORV_DECLARE_EXCEPTION(EPNGHeaderNotPresent, Exception);
// Raised when an image is above the pixel budget (see PixelBudget).
ORV_DECLARE_EXCEPTION(EPNGOutMemory, Exception);

extern const char* const EPNGInvalidFileHeaderText;
extern const char* const EPngUnexpectedEndText;
extern const char* const EPNGIHDRNotFirstText;
extern const char* const EPNGUnknownCriticalChunkText;
extern const char* const EPNGNoImageDataText;
extern const char* const EPngInvalidIHDRText;
extern const char* const EPNGSizeExceedsText;
extern const char* const EPNGUnknownCompressionText;
extern const char* const EPNGUnknownInterlaceText;
extern const char* const EPNGInvalidPaletteText;
extern const char* const EPNGMissingMultipleIDATText;
extern const char* const EPNGZLIBErrorText;
extern const char* const EPNGHeaderNotPresentText;
extern const char* const EPNGOutMemoryText;
extern const char* const EPngChunkTooLongText;
extern const char* const EPNGCannotChangeTransparentText;
extern const char* const EPngChunkExistsText;
extern const char* const EPngInvalidImageText;
extern const char* const EPngChunksNotCompatibleText;
extern const char* const EPngCannotWriteLayoutText;

enum TFilter : uint8_t { pfNone = 0, pfSub = 1, pfUp = 2, pfAverage = 3, pfPaeth = 4 };
// Bit n for filter n.
using TFilters = uint8_t;
enum TInterlaceMethod : uint8_t { imNone, imAdam7 };
enum TPNGTransparencyMode : uint8_t { ptmNone, ptmBit, ptmPartial };
using TCompressionLevel = uint8_t;
using TChunkName = std::array<char, 4>;

#pragma pack(push, 1)
struct TIHDRData {
  uint32_t Width;
  uint32_t Height;
  uint8_t BitDepth;
  uint8_t ColorType;
  uint8_t CompressionMethod;
  uint8_t FilterMethod;
  uint8_t InterlaceMethod;
};
#pragma pack(pop)
static_assert(sizeof(TIHDRData) == 13);

class TPNGObject;
class TChunk;
class TChunkIHDR;
// The deflate stream of an image being written.
struct TIDATWriter;

// Pointers in order; the owning image is kept for the chunks' sake.
class TPNGPointerList {
 public:
  explicit TPNGPointerList(TPNGObject* owner) : Owner(owner) {}
  virtual ~TPNGPointerList() = default;

  void Add(void* p);
  // Before Position; nothing when Position is not below the count.
  void Insert(void* p, int32_t position);
  // The last occurrence; nil when absent.
  virtual void* Remove(void* p);
  void* GetItem(int32_t i) const;
  void SetItem(int32_t i, void* p);
  void SetSize(int32_t n);
  int32_t Count() const { return int32_t(FItems.size()); }

  TPNGObject* Owner;

 protected:
  std::vector<void*> FItems;
};

struct TChunkClassInfo;

// The chunks of an image; it owns them.
class TPNGList : public TPNGPointerList {
 public:
  using TPNGPointerList::Add;
  using TPNGPointerList::TPNGPointerList;
  ~TPNGList() override;

  TChunk* GetItem(int32_t i) const { return static_cast<TChunk*>(TPNGPointerList::GetItem(i)); }
  // The first chunk of class T or one derived from it.
  template <class T>
  T* ItemFromClass() const {
    for (void* p : FItems)
      if (auto* c = dynamic_cast<T*>(static_cast<TChunk*>(p))) return c;
    return nullptr;
  }
  // Takes ownership.
  void AddChunk(std::unique_ptr<TChunk> chunk);
  void RemoveChunk(TChunk* chunk);
  void FreeAll();
  // A new chunk of class T placed by its kind: gAMA after the IHDR; tRNS after the PLTE, else before
  // the IDAT, else after the IHDR; anything else before the IEND. EPngError for IHDR, IDAT, PLTE and
  // IEND, for a second gAMA or tRNS, and for a list without both IHDR and IEND.
  template <class T>
  T* Add();
  TChunk* Add(const TChunkClassInfo& cls);
};

class TChunk {
 public:
  explicit TChunk(TPNGObject* owner);
  virtual ~TChunk() = default;

  // The type code: the class name without "TChunk"; empty for the plain class.
  virtual std::string GetName() const { return std::string(); }
  virtual void Assign(TChunk* source);
  virtual bool LoadFromStream(TStream* stream, const TChunkName& name, uint32_t size);
  virtual bool SaveToStream(TStream* stream);

  // Writes the length, the name, the data and the CRC of name and data; always true.
  bool SaveData(TStream* stream);
  // DataSize = N and N + 1 bytes of Data; kept up to the shorter length, new bytes zero.
  void ResizeData(uint32_t n);
  int32_t GetIndex() const;
  TChunkIHDR* GetHeader() const;
  std::string GetChunkName() const { return std::string(ChunkName.data(), 4); }

  TBytes Data;
  uint32_t DataSize = 0;
  TPNGObject* Owner;
  TChunkName ChunkName{};
};

class TChunkIHDR : public TChunk {
 public:
  using TChunk::TChunk;
  std::string GetName() const override { return "IHDR"; }
  bool LoadFromStream(TStream* stream, const TChunkName& name, uint32_t size) override;
  // The 13 header bytes, the interlace method taken from the owner.
  bool SaveToStream(TStream* stream) override;
  // Copies the header, rebuilds the image and copies its rows, alpha plane and colour table;
  // EPngError when Source is not a header.
  void Assign(TChunk* source) override;
  void PrepareImageData();
  void FreeImageData();
  // A new alpha plane of Width x Height bytes of Value, replacing any.
  void AllocAlpha(uint8_t value);

  TRef<HBITMAP> ImageHandle;
  TRef<HDC> ImageDC;
  bool HasPalette = false;
  TMaxBitmapInfo BitmapInfo{};
  int32_t BytesPerRow = 0;
  uint8_t* ImageData = nullptr;
  uint8_t* ImageAlpha = nullptr;
  TIHDRData IHDRData{};

 private:
  TBytes FAlpha;
};

class TChunkIEND : public TChunk {
 public:
  using TChunk::TChunk;
  std::string GetName() const override { return "IEND"; }
};

class TChunkgAMA : public TChunk {
 public:
  using TChunk::TChunk;
  std::string GetName() const override { return "gAMA"; }
  bool LoadFromStream(TStream* stream, const TChunkName& name, uint32_t size) override;
  // The big-endian value of a 4-byte chunk; any other length is resized to 4 bytes and gives 1.
  uint32_t GetValue();
  void SetValue(uint32_t value);
  // EPngError when Source is not a gAMA chunk.
  void Assign(TChunk* source) override;
};

class TChunkPLTE : public TChunk {
 public:
  using TChunk::TChunk;
  std::string GetName() const override { return "PLTE"; }
  bool LoadFromStream(TStream* stream, const TChunkName& name, uint32_t size) override;
  // The header's colour-table entry (blue, green, red, 0); EPngError past Count.
  TFColorA GetPaletteItem(int32_t index) const;
  // Count entries as red, green, blue through the owner's inverse gamma.
  bool SaveToStream(TStream* stream) override;
  // Copies Count (the colours come with the header); EPngError when Source is not a PLTE chunk.
  void Assign(TChunk* source) override;

  int32_t Count = 0;
};

class TChunktRNS : public TChunk {
 public:
  using TChunk::TChunk;
  std::string GetName() const override { return "tRNS"; }
  bool LoadFromStream(TStream* stream, const TChunkName& name, uint32_t size) override;
  // The transparent colour (red in the low byte): the low bytes of the stored samples of grey and RGB
  // images; for palette images the colour of the first entry whose value is 0; else 0.
  uint32_t GetTransparentColor() const;
  // Makes Color the one transparent colour: 2 bytes for grey, 6 for RGB, for palette images the values
  // up to the first entry of that colour (entry 255 when none has it).
  void SetTransparentColor(uint32_t color);
  // The first DataSize values (at most 256).
  bool SaveToStream(TStream* stream) override;
  void Assign(TChunk* source) override;

  bool BitTransparency = false;
  uint8_t PaletteValues[256]{};
};

class TChunkIDAT : public TChunk {
 public:
  using TChunk::TChunk;
  std::string GetName() const override { return "IDAT"; }
  bool LoadFromStream(TStream* stream, const TChunkName& name, uint32_t size) override;
  // Encodes the whole image as IDAT chunks of at most the owner's MaxIdatSize bytes.
  bool SaveToStream(TStream* stream) override;

  TChunkIHDR* Header = nullptr;
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;
  int32_t RowBytes = 0;
  int32_t PixelOffset = 0;
  TBytes RowBuffer[2];
  // While encoding: 0 the previous row, 1 to 4 the current row under Sub, Up, Average and Paeth (only
  // for the filters in use), 5 the current row unfiltered.
  TBytes EncodingBuffers[6];
  bool RowUsed = false;
  int64_t EndPos = 0;

 private:
  void EncodeRow(TIDATWriter& writer);
  uint8_t FilterToEncode();
  // Inflates all IDAT data in one call; false, with the stream back where it was, when the
  // streaming path must decode instead.
  bool FastDecode(TStream* stream, uint32_t size);
};

// Whether IDAT data is inflated in one call through libdeflate when that is possible (true), or
// always streamed through zlib. Both give the same rows and errors.
extern bool UseFastInflate;

class TChunktIME : public TChunk {
 public:
  using TChunk::TChunk;
  std::string GetName() const override { return "tIME"; }
  bool LoadFromStream(TStream* stream, const TChunkName& name, uint32_t size) override;

  bool SaveToStream(TStream* stream) override;
  // Copies the data and, from a tIME source, the time fields, so that a copy saves the same time.
  void Assign(TChunk* source) override;

  uint16_t Year = 0;
  uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

class TChunktEXt : public TChunk {
 public:
  using TChunk::TChunk;
  std::string GetName() const override { return "tEXt"; }
  bool LoadFromStream(TStream* stream, const TChunkName& name, uint32_t size) override;
  bool SaveToStream(TStream* stream) override;
  // Keyword and text of any text chunk; other chunks are copied raw.
  void Assign(TChunk* source) override;

  std::string Keyword;
  std::string Text;
};

class TChunkzTXt : public TChunktEXt {
 public:
  using TChunktEXt::TChunktEXt;
  std::string GetName() const override { return "zTXt"; }
  bool LoadFromStream(TStream* stream, const TChunkName& name, uint32_t size) override;
  // An empty text becomes a single blank first; false, nothing written, when compression fails.
  bool SaveToStream(TStream* stream) override;
};

// A chunk class as a value: its type code and its constructor.
struct TChunkClassInfo {
  std::string Name;
  std::unique_ptr<TChunk> (*Create)(TPNGObject* owner);
};

void RegisterChunk(const TChunkClassInfo& cls);
// The registered class of a type code; nil when none.
const TChunkClassInfo* FindChunkClass(const std::string& name);
template <class T>
TChunkClassInfo ChunkClassOf() {
  // The base constructor cannot see the class's type code, so the name is set here.
  return TChunkClassInfo{T(nullptr).GetName(), [](TPNGObject* o) -> std::unique_ptr<TChunk> {
                           std::unique_ptr<TChunk> c = std::make_unique<T>(o);
                           const std::string n = c->GetName();
                           if (n.size() == 4) std::memcpy(c->ChunkName.data(), n.data(), 4);
                           return c;
                         }};
}

template <class T>
void RegisterChunk() {
  RegisterChunk(ChunkClassOf<T>());
}

template <class T>
T* TPNGList::Add() {
  return static_cast<T*>(Add(ChunkClassOf<T>()));
}

// A plain object: its creator frees it.
class TPNGObject {
 public:
  TPNGObject();
  virtual ~TPNGObject();
  TPNGObject(const TPNGObject&) = delete;
  TPNGObject& operator=(const TPNGObject&) = delete;

  // Reads a whole PNG from the stream's position; raises the codec's exceptions and, for data cut
  // inside a chunk, the stream's read error.
  void LoadFromStream(TStream* stream);
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  bool GetEmpty() const { return Chunks.Count() == 0; }
  bool HeaderPresent() const;
  TChunkIHDR* GetHeader() const;
  // Row addresses without bounds checks; the alpha row is nil without an alpha plane.
  uint8_t* GetScanline(int32_t y) const;
  uint8_t* GetAlphaScanline(int32_t y) const;
  void GetPixelInfo(int32_t& lineSize, int32_t& offset) const;
  TPNGTransparencyMode GetTransparencyMode() const;
  void ClearChunks();
  void InitializeGamma();
  void SetMaxIdatSize(int32_t value);
  [[noreturn]] void SetWidth(int32_t value);

  // Writes the signature and every chunk in order. Before anything is written, EPngError when the
  // image data could not be encoded: an IDAT without a header, a colour type and bit depth outside
  // the writer's table, or a header whose image buffers do not match it.
  void SaveToStream(TStream* stream);
  TChunktEXt* AddText(const std::string& keyword, const std::string& text);
  TChunkzTXt* AddZtxt(const std::string& keyword, const std::string& text);
  void RemoveTransparency();
  // Grey becomes grey and alpha, RGB becomes RGB and alpha, with an opaque alpha plane; palette images
  // get an opaque tRNS. Grey below 8 bits is widened to 8-bit samples first.
  void CreateAlpha();
  uint32_t GetTransparentColor() const;
  // EPNGCannotChangeTransparent for images with an alpha channel.
  void SetTransparentColor(uint32_t color);
  // Nil clears the chunks; else AssignPNG.
  void Assign(TPNGObject* source);
  void AssignTo(TPNGObject* destination);
  // Copies the settings and every chunk of Source.
  void AssignPNG(TPNGObject* source);
  // An RGB image (palette image below 16 bits) of the section's size and pixels.
  void AssignHandle(HBITMAP* bitmap, bool transparent, uint32_t transparentColor);
  // Red in the low byte; 0 outside the image.
  virtual uint32_t GetPixels(int32_t x, int32_t y);
  // Nothing outside the image.
  virtual void SetPixels(int32_t x, int32_t y, uint32_t color);
  // The grey or palette colours of the header as a palette, made once; for other images whatever is
  // kept (nil unless made before).
  HPALETTE* GetPalette();
  [[noreturn]] void SetHeight(int32_t value);

  template <class E>
  [[noreturn]] static void RaiseError(const std::string& message) {
    throw E(message);
  }

  uint8_t InverseGamma[256]{};
  TRef<HPALETTE> PaletteHandle;
  TFilters Filters = 1 << pfSub;
  TCompressionLevel CompressionLevel = 7;
  int32_t MaxIdatSize = 65535;
  TInterlaceMethod InterlaceMethod = imNone;
  TPNGList Chunks;
  uint8_t GammaTable[256]{};
};

// Bytes of Pixels samples in the file's layout.
int32_t BytesForPixels(int32_t pixels, uint8_t colorType, uint8_t bitDepth);

// Largest output of whole-buffer inflation; more counts as a failed inflation.
inline constexpr size_t MaxInflateZlibBuffer = 16 * 1024 * 1024;

// Whole-buffer inflation of zlib data; false with ErrorText on bad data, a preset dictionary or an
// output above MaxInflateZlibBuffer.
bool InflateZlibBuffer(const uint8_t* input, int32_t inputSize, TBytes& output, int32_t& outputSize,
                       std::string& errorText);
// One zlib stream of the whole input at Level (0..9); false with ErrorText when zlib fails.
bool DeflateZlibBuffer(const uint8_t* input, int32_t inputSize, int32_t level, TBytes& output,
                       int32_t& outputSize, std::string& errorText);
// The PNG CRC-32 register after Buf: start with 0xFFFFFFFF and complement the result.
uint32_t Update_Crc(uint32_t crc, const uint8_t* buf, size_t len);

}  // namespace orv

namespace orv {

// The inflated ICC profile of a PNG stream, read from its position without decoding the image;
// empty when there is none or it cannot be read. The stream stays where the search stopped.
TBytes GetPngIcc(TStream* stream);

}  // namespace orv
