#include "imaging/qxFPReadGIF.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/qxLog.h"
#include "foundation/veVuvaZedada.h"
#include "imaging/PixelBudget.h"

namespace orv {

namespace {

constexpr int32_t kMaxCode = 4096;
constexpr int32_t kStackSize = 8192;

// The state of one frame's LZW decoding. The tables are fixed arrays: nothing is allocated per code.
struct TLzwState {
  std::array<int32_t, kMaxCode> Prefix{};
  std::array<int32_t, kMaxCode> Suffix{};
  std::array<int32_t, kMaxCode> Length{};  // indices the code stands for, so strings go out directly
  std::array<int32_t, kStackSize> Stack{};
  int32_t StackTop = 0;
  int32_t FirstCode = 0;
  int32_t OldCode = 0;
  std::array<uint8_t, 260> Buf{};
  int32_t CodeSize = 0;
  int32_t InitCodeSize = 0;
  int32_t ClearCode = 0;
  int32_t EndCode = 0;
  int32_t MaxCode = 0;      // next free code
  int32_t MaxCodeSize = 0;  // code limit of the current size
  int32_t CurBit = 0;
  int32_t LastBit = 0;
  int32_t LastByte = 2;
  bool GetDone = false;  // no more data
  bool Fresh = true;
  bool ZeroDataBlock = false;
};

// Codes below 0 end the frame: no data (-1), the end code (-2), a corrupt table (-3).
// The first piece of a frame's index buffer; it doubles as the frame decodes.
constexpr int64_t kFirstIndexBlock = int64_t(1) << 16;

constexpr int32_t kNoData = -1;
constexpr int32_t kEndCode = -2;
constexpr int32_t kCorrupt = -3;

void GifWarning(const char16_t* text) {
  LogOut(text);
}

// Passes over data sub-blocks up to a zero length or the end of the data.
void SkipSubBlocks(TStream* stream) {
  uint8_t len = 0;
  while (stream->Read(std::span<uint8_t>(&len, 1), 1) == 1 && len != 0) {
    stream->SetPosition(stream->GetPosition() + len);
  }
}

// Bytes the stream still holds from its position; -1 when it cannot tell.
int64_t BytesLeft(TStream* stream) {
  const int64_t size = stream->GetSize();
  if (size < 0) return -1;
  return std::max<int64_t>(0, size - stream->GetPosition());
}

// Refills the buffer until the next code's bits are all there (sub-blocks may be shorter than a
// code); false when the data ends first.
bool Refill(TLzwState& s, TStream* stream) {
  while (s.CurBit + s.CodeSize > s.LastBit) {
    if (s.GetDone) {
      if (s.CurBit >= s.LastBit) GifWarning(u"GIFWarning: DecodeTooFewBits! ");
      return false;
    }
    s.Buf[0] = s.Buf[size_t(s.LastByte - 2)];
    s.Buf[1] = s.Buf[size_t(s.LastByte - 1)];
    uint8_t len = 0;
    if (stream->Read(std::span<uint8_t>(&len, 1), 1) != 1) {
      s.GetDone = true;
      return false;
    }
    int32_t count = len;
    const int64_t left = BytesLeft(stream);
    if (left >= 0 && count > left) {
      count = int32_t(left);
      GifWarning(u"GIFWarning: OutOfData! ");
    }
    if (count > 0) {
      const int32_t got = stream->ReadFully(std::span<uint8_t>(s.Buf), 2, count);
      if (got < count) {
        // The stream could not tell its size and ended inside the sub-block.
        if (left < 0) GifWarning(u"GIFWarning: OutOfData! ");
        count = got;
      }
    }
    if (len == 0) {
      s.ZeroDataBlock = true;
      s.GetDone = true;
    } else if (count < len) {
      s.GetDone = true;  // nothing follows a cut sub-block
    }
    s.LastByte = count + 2;
    s.CurBit = s.CurBit - s.LastBit + 16;
    s.LastBit = (count + 2) * 8;
  }
  return true;
}

inline int32_t GetCode(TLzwState& s, TStream* stream) {
  if (s.Fresh) {
    s.Fresh = false;
    return s.ClearCode;
  }
  if (s.CurBit + s.CodeSize > s.LastBit && !Refill(s, stream)) return kNoData;
  // Little-endian bits from the buffer: at most three bytes hold a code of up to 12 bits. The
  // buffer has room past its count, so three bytes can always be read; bits beyond the code are
  // masked off.
  const size_t first = size_t(s.CurBit >> 3);
  uint32_t value =
      uint32_t(s.Buf[first]) | (uint32_t(s.Buf[first + 1]) << 8) | (uint32_t(s.Buf[first + 2]) << 16);
  value >>= (s.CurBit & 7);
  s.CurBit += s.CodeSize;
  return int32_t(value & ((1u << s.CodeSize) - 1));
}

void ResetTable(TLzwState& s) {
  for (int32_t i = 0; i < kMaxCode; ++i) {
    s.Prefix[size_t(i)] = 0;
    s.Suffix[size_t(i)] = i < s.ClearCode ? i : 0;
    s.Length[size_t(i)] = 1;
  }
  s.CodeSize = s.InitCodeSize + 1;
  s.MaxCodeSize = 2 * s.ClearCode;
  s.MaxCode = s.ClearCode + 2;
  s.StackTop = 0;
}

// The table entry after a string whose first index is FirstCode; InCode becomes the old code.
inline void AddEntry(TLzwState& s, int32_t inCode) {
  if (s.MaxCode < kMaxCode) {
    s.Prefix[size_t(s.MaxCode)] = s.OldCode;
    s.Suffix[size_t(s.MaxCode)] = s.FirstCode;
    s.Length[size_t(s.MaxCode)] = s.Length[size_t(s.OldCode)] + 1;
    ++s.MaxCode;
    if (s.MaxCode >= s.MaxCodeSize && s.MaxCodeSize < kMaxCode) {
      s.MaxCodeSize *= 2;
      ++s.CodeSize;
    }
  }
  s.OldCode = inCode;
}

// Writes the indices of the next code into Out (at most Room of them, the rest waiting on the
// stack) and returns their number; a negative value ends the frame.
int32_t DecodeString(TLzwState& s, TStream* stream, uint8_t* out, int64_t room) {
  if (s.StackTop > 0) {
    const int32_t n = int32_t(std::min<int64_t>(s.StackTop, room));
    for (int32_t k = 0; k < n; ++k) out[k] = uint8_t(s.Stack[size_t(--s.StackTop)]);
    return n;
  }
  int32_t code = GetCode(s, stream);
  if (code < 0) return code;
  if (code == s.ClearCode) {
    ResetTable(s);
    do {
      code = GetCode(s, stream);
    } while (code == s.ClearCode);
    if (code < 0) return code;
    if (code == s.EndCode) return kEndCode;
    // Right after a clear only the literal codes exist.
    if (code > s.ClearCode) return kCorrupt;
    s.FirstCode = s.OldCode = code;
    out[0] = uint8_t(code);
    return 1;
  }
  if (code == s.EndCode) return kEndCode;
  const int32_t inCode = code;
  const bool unknown = code >= s.MaxCode;  // the code being defined: the old string and its first index
  const int32_t start = unknown ? s.OldCode : code;
  // Fast path: the string fits, so it is written back to front straight into Out. Anything that
  // does not add up (a chain longer than its recorded length, a loop) takes the checked path below.
  const int32_t len = s.Length[size_t(start)] + (unknown ? 1 : 0);
  if (len <= room) {
    // Locals: Out is a byte pointer, so every write through it could otherwise change the state.
    const int32_t clear = s.ClearCode;
    const int32_t* prefix = s.Prefix.data();
    const int32_t* suffix = s.Suffix.data();
    int32_t pos = len - 1;
    if (unknown) out[pos--] = uint8_t(s.FirstCode);
    int32_t c = start;
    while (c >= clear && pos > 0) {
      const int32_t p = prefix[c];
      if (p == c) break;
      out[pos--] = uint8_t(suffix[c]);
      c = p;
    }
    if (pos == 0 && c < clear) {
      s.FirstCode = s.Suffix[size_t(c)];
      out[0] = uint8_t(s.FirstCode);
      AddEntry(s, inCode);
      return len;
    }
  }
  int32_t c = start;
  if (unknown) s.Stack[size_t(s.StackTop++)] = s.FirstCode;
  while (c >= s.ClearCode) {
    if (c >= kMaxCode || s.StackTop >= kStackSize - 1) return kCorrupt;
    if (s.Prefix[size_t(c)] == c) {
      GifWarning(u"GIF Warning: DecodeCircular! ");
      return kCorrupt;
    }
    s.Stack[size_t(s.StackTop++)] = s.Suffix[size_t(c)];
    c = s.Prefix[size_t(c)];
  }
  s.FirstCode = s.Suffix[size_t(c)];
  s.Stack[size_t(s.StackTop++)] = s.FirstCode;
  AddEntry(s, inCode);
  const int32_t n = int32_t(std::min<int64_t>(s.StackTop, room));
  for (int32_t k = 0; k < n; ++k) out[k] = uint8_t(s.Stack[size_t(--s.StackTop)]);
  return n;
}

TFColorA GifColor(const uint8_t* rgb) {
  return TFColorA{rgb[2], rgb[1], rgb[0], 255};
}

bool ValidSignature(const TGIFHeader& h) {
  return std::memcmp(h.Signature, "GIF", 3) == 0 &&
         (std::memcmp(h.Version, "87a", 3) == 0 || std::memcmp(h.Version, "89a", 3) == 0);
}

bool ReadHeader(TStream* stream, TGIFHeader& h) {
  uint8_t b[13];
  if (stream->ReadFully(std::span<uint8_t>(b), 0, 13) != 13) return false;
  std::memcpy(h.Signature, b, 3);
  std::memcpy(h.Version, b + 3, 3);
  h.ScreenWidth = uint16_t(b[6] | (b[7] << 8));
  h.ScreenHeight = uint16_t(b[8] | (b[9] << 8));
  h.Packedbit = b[10];
  h.BackgroundColor = b[11];
  h.AspectRatio = b[12];
  return true;
}

int32_t TableSize(uint8_t packed) {
  return 1 << ((packed & 7) + 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFPCustomImageReader

void TFPCustomImageReader::Progress(TFPProgressStage stage, uint8_t percentDone, bool redrawNow,
                                    const TRect& rect, const std::u16string& msg, bool& continueReading) {
  if (OnProgress) OnProgress(this, stage, percentDone, redrawNow, rect, msg, continueReading);
}

TRef<TImage> TFPCustomImageReader::ReadFromStream(TStream* stream, const std::u16string& fileName) {
  if (!stream || !InternalCheck(stream)) return nullptr;
  TRef<TDirectBitmap> bitmap;
  InternalRead(stream, bitmap);
  if (!bitmap || !AllocImageFromBitmap) return nullptr;
  return AllocImageFromBitmap(TRef<TBitmap>(bitmap.Get()), fileName);
}

TRef<TImage> TFPCustomImageReader::ReadFromFile(const std::u16string& fileName) {
  try {
    TRef<TFileStream> stream = New<TFileStream>(fileName);
    return ReadFromStream(stream.Get(), fileName);
  } catch (...) {
    // The answer: no picture, for the caller to report.
    return nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// TFPPalette

TFPPalette::TFPPalette(int32_t) {}

void TFPPalette::Clear() {
  Colors.clear();
  Count = 0;
}

void TFPPalette::Add(const TFColorA& color) {
  if (size_t(Count) >= Colors.size()) Colors.resize(Colors.empty() ? 16 : Colors.size() * 2);
  Colors[size_t(Count)] = color;
  ++Count;
}

void TFPPalette::SetCount(int32_t n) {
  if (n < 0) n = 0;
  if (size_t(n) > Colors.size()) Colors.resize(size_t(n));
  Count = n;
}

// ---------------------------------------------------------------------------------------------
// TFPReaderGif

TFPReaderGif::TFPReaderGif() : LocalPalette(New<TFPPalette>(0)), GlobalPalette(New<TFPPalette>(0)) {}

void TFPReaderGif::Dispose() {
  LocalPalette = nullptr;
  GlobalPalette = nullptr;
  CurrentPalette = nullptr;
  ScanLine.clear();
  ScanLine.shrink_to_fit();
  TFPCustomImageReader::Dispose();
}

bool TFPReaderGif::InternalCheck(TStream* stream) {
  if (!stream) return false;
  int64_t pos = 0;
  try {
    pos = stream->GetPosition();
    TGIFHeader h;
    const bool ok = ReadHeader(stream, h) && ValidSignature(h);
    stream->SetPosition(pos);
    return ok;
  } catch (...) {
    // A question: a header that cannot be read is no GIF's.
    try {
      stream->SetPosition(pos);
    } catch (...) {
      // The stream is left where it failed; the answer stands.
    }
    return false;
  }
}

uint8_t TFPReaderGif::StreamPercent(TStream* stream) {
  const int64_t size = stream->GetSize();
  if (size <= 0) return 0;
  return uint8_t(std::clamp<int64_t>(stream->GetPosition() * 100 / size, 0, 100));
}

void TFPReaderGif::ReadGlobalPalette(TStream* stream, int32_t n) {
  TFPPalette* p = GlobalPalette.Get();
  p->SetCount(0);
  std::vector<uint8_t> rgb(size_t(n) * 3);
  const int32_t got = stream->ReadFully(std::span<uint8_t>(rgb), 0, n * 3);
  // Entries the data does not hold stay transparent, like those past the table.
  for (int32_t i = 0; i < n; ++i) p->Add(i * 3 + 3 <= got ? GifColor(&rgb[size_t(i) * 3]) : CLA_TRANSPARENT);
  if (p->Colors.size() < 256) p->Colors.resize(256);
  for (size_t i = size_t(n); i < p->Colors.size(); ++i) p->Colors[i] = CLA_TRANSPARENT;
}

void TFPReaderGif::ReadPalette(TStream* stream, int32_t n) {
  TFPPalette* p = LocalPalette.Get();
  p->SetCount(0);
  std::vector<uint8_t> rgb(size_t(n) * 3);
  const int32_t got = stream->ReadFully(std::span<uint8_t>(rgb), 0, n * 3);
  for (int32_t i = 0; i < n; ++i) p->Add(i * 3 + 3 <= got ? GifColor(&rgb[size_t(i) * 3]) : CLA_TRANSPARENT);
  if (p->Colors.size() < 256) p->Colors.resize(256);
  for (size_t i = size_t(n); i < p->Colors.size(); ++i) p->Colors[i] = CLA_TRANSPARENT;
}

void TFPReaderGif::FakeReadPalette(TStream* stream, int32_t n) {
  stream->SetPosition(stream->GetPosition() + int64_t(n) * 3);
}

bool TFPReaderGif::ReadDescriptor(TStream* stream) {
  uint8_t b[9];
  if (stream->ReadFully(std::span<uint8_t>(b), 0, 9) != 9) return false;
  Descriptor.Left = uint16_t(b[0] | (b[1] << 8));
  Descriptor.Top = uint16_t(b[2] | (b[3] << 8));
  Descriptor.Width = uint16_t(b[4] | (b[5] << 8));
  Descriptor.Height = uint16_t(b[6] | (b[7] << 8));
  Descriptor.Packedbit = b[8];
  return true;
}

void TFPReaderGif::ChoosePalette(TStream* stream) {
  if (Descriptor.Packedbit & 0x80) {
    ReadPalette(stream, TableSize(Descriptor.Packedbit));
    CurrentPalette = LocalPalette.Get();
  } else {
    CurrentPalette = GlobalPalette.Get();
  }
  // A frame without any colour table draws nothing: 256 transparent entries.
  if (CurrentPalette->Colors.size() < 256) {
    CurrentPalette->Colors.assign(256, CLA_TRANSPARENT);
    CurrentPalette->Count = 0;
  }
}

bool TFPReaderGif::AnalyzeHeader() {
  ORV_ASSERT(ValidSignature(Header), "Unknown/Unsupported GIF image type");
  TransparentIndex = Header.BackgroundColor;
  Width = Descriptor.Width;
  Height = Descriptor.Height;
  Interlace = (Descriptor.Packedbit & 0x40) != 0;
  Transparent = Header.BackgroundColor != 0;
  if (HasGraphicsCtrlExt) {
    Transparent = (GraphicsCtrlExt.Packedbit & 1) != 0;
    if (Transparent) TransparentIndex = GraphicsCtrlExt.ColorIndex;
  }
  if (Transparent && CurrentPalette) {
    SavedColor = CurrentPalette->Colors[TransparentIndex];
    CurrentPalette->Colors[TransparentIndex].A = 0;
  }
  ScanLine.clear();
  LineSize = 0;
  DecodedCount = 0;
  // The frame's indices (one more row) and its 32-bit bitmap.
  if (Width < 1 || Height < 1 || !WithinImageBudget(Width, int64_t(Height) + 1, 5)) return false;
  LineSize = (int64_t(Height) + 1) * Width;
  return true;
}

uint8_t TFPReaderGif::SkipBlock(TStream* stream) {
  uint8_t b = 0;
  FDataEnded = false;
  do {
    if (stream->Read(std::span<uint8_t>(&b, 1), 1) != 1) {
      FDataEnded = true;
      return ';';
    }
  } while (b == 0);
  if (b != '!') return b;
  uint8_t label = 0;
  if (stream->Read(std::span<uint8_t>(&label, 1), 1) != 1) {
    FDataEnded = true;
    return ';';
  }
  switch (label) {
    case 0x01: {
      uint8_t len = 0;
      if (stream->Read(std::span<uint8_t>(&len, 1), 1) == 1) {
        stream->SetPosition(stream->GetPosition() + len);
        SkipSubBlocks(stream);
      }
      break;
    }
    case 0xF9: {
      uint8_t g[6] = {0, 0, 0, 0, 0, 0};
      stream->ReadFully(std::span<uint8_t>(g), 0, 6);
      GraphicsCtrlExt.BlockSize = g[0];
      GraphicsCtrlExt.Packedbit = g[1];
      GraphicsCtrlExt.DelayTime = uint16_t(g[2] | (g[3] << 8));
      GraphicsCtrlExt.ColorIndex = g[4];
      GraphicsCtrlExt.Terminator = g[5];
      HasGraphicsCtrlExt = true;
      break;
    }
    case 0xFE:
      SkipSubBlocks(stream);
      break;
    case 0xFF: {
      uint8_t len = 0;
      if (stream->Read(std::span<uint8_t>(&len, 1), 1) != 1) break;
      while (len != 0) {
        if (len == 11) {
          char id[11];
          if (stream->ReadFully(std::span<uint8_t>(reinterpret_cast<uint8_t*>(id), 11), 0, 11) != 11) break;
          if (std::memcmp(id, "NETSCAPE2.0", 11) == 0) {
            HasNetscapeBlock = true;
            if (stream->Read(std::span<uint8_t>(&len, 1), 1) != 1) break;
            if (len == 3) {
              uint8_t loop[3] = {0, 0, 0};
              if (stream->ReadFully(std::span<uint8_t>(loop), 0, 3) != 3) break;
              if (loop[0] == 1) {
                Animated = true;
                const int32_t count = loop[1] | (loop[2] << 8);
                LoopCount = count == 65535 ? 0 : count;
              }
              if (stream->Read(std::span<uint8_t>(&len, 1), 1) != 1) break;
            }
            continue;  // len is the next sub-block's length
          }
        } else {
          stream->SetPosition(stream->GetPosition() + len);
        }
        if (stream->Read(std::span<uint8_t>(&len, 1), 1) != 1) break;
      }
      break;
    }
    default:
      break;
  }
  return '!';
}

bool TFPReaderGif::ReadScanLine(TStream* stream) {
  return ReadScanLine2(stream);
}

bool TFPReaderGif::ReadScanLine2(TStream* stream) {
  uint8_t b = 0;
  if (stream->Read(std::span<uint8_t>(&b, 1), 1) != 1) return false;
  if (b > 11) {
    // The table cannot hold such codes: the frame stays blank and its data is passed over.
    SkipSubBlocks(stream);
    return false;
  }
  auto s = std::make_unique<TLzwState>();
  s->InitCodeSize = b;
  s->ClearCode = 1 << b;
  s->EndCode = s->ClearCode + 1;
  s->CodeSize = b + 1;
  s->MaxCodeSize = 2 * s->ClearCode;
  s->MaxCode = s->ClearCode + 2;
  const int64_t total = int64_t(Width) * Height;
  bool ok = true;
  // The indices grow with what the data decodes to, so a frame whose data ends early costs what
  // arrived, not its size.
  ScanLine.clear();
  int64_t i = 0;
  while (i < total) {
    if (i == int64_t(ScanLine.size()))
      ScanLine.resize(size_t(std::min(total, std::max(2 * i, kFirstIndexBlock))));
    const int32_t n = DecodeString(*s, stream, ScanLine.data() + i, int64_t(ScanLine.size()) - i);
    if (n < 0) {
      if (n == kNoData) {
        bool cont = true;
        Progress(psRunning, StreamPercent(stream), false, TRect{0, 0, 0, 0}, u"", cont);
      }
      ok = false;
      break;
    }
    i += n;
  }
  DecodedCount = i;
  // Whatever the frame left unread (its end code, the rest after a failure) is passed over up to
  // the block terminator, so that no data byte is taken for a block introducer.
  if (!s->GetDone) SkipSubBlocks(stream);
  return ok;
}

bool TFPReaderGif::ByteAhead(TStream* stream, int64_t pos, uint8_t& value) {
  if (pos < ReadAheadPos || pos >= ReadAheadPos + ReadAheadLen) {
    stream->SetPosition(pos);
    ReadAheadPos = pos;
    ReadAheadLen = stream->ReadFully(std::span<uint8_t>(ReadAhead), 0, int32_t(ReadAhead.size()));
    if (ReadAheadLen <= 0) {
      ReadAheadLen = 0;
      return false;
    }
  }
  value = ReadAhead[size_t(pos - ReadAheadPos)];
  return true;
}

bool TFPReaderGif::FakeReadScanLine(TStream* stream) {
  int64_t pos = stream->GetPosition();
  uint8_t value = 0;
  if (!ByteAhead(stream, pos, value)) return false;  // the minimum code size
  ++pos;
  for (;;) {
    if (!ByteAhead(stream, pos, value)) {
      stream->SetPosition(pos);
      return false;
    }
    ++pos;
    if (value == 0) break;
    pos += value;
  }
  stream->SetPosition(pos);
  return true;
}

bool TFPReaderGif::WriteScanLine(TDirectBitmap* bitmap) {
  if (!bitmap || bitmap->Width != Width || bitmap->Height != Height || !CurrentPalette) return false;
  const TFColorA* pal = CurrentPalette->Colors.data();
  // Only what the data gave: the pixels of a frame whose data stopped early stay as they are past it.
  const int64_t count = std::min<int64_t>(DecodedCount, int64_t(ScanLine.size()));
  int32_t row = 0;
  int32_t pass = 0;
  static constexpr int32_t kStart[4] = {0, 4, 2, 1};
  static constexpr int32_t kStep[4] = {8, 8, 4, 2};
  for (int32_t line = 0; line < Height && int64_t(line) * Width < count; ++line) {
    TFColorA* dst = bitmap->Rows32[size_t(row)].data();
    const uint8_t* src = &ScanLine[size_t(line) * size_t(Width)];
    const int32_t n = int32_t(std::min<int64_t>(Width, count - int64_t(line) * Width));
    for (int32_t x = 0; x < n; ++x) dst[x] = pal[src[x]];
    if (!Interlace) {
      ++row;
      continue;
    }
    row += kStep[pass];
    while (row >= Height && pass < 3) {
      ++pass;
      row = kStart[pass];
    }
  }
  return true;
}

TRef<TDirectBitmap> TFPReaderGif::DecodeFrame(TStream* stream, bool& decoded) {
  decoded = false;
  if (!AnalyzeHeader()) {
    FakeReadScanLine(stream);
    return New<TDirectBitmap>(1, 1, PF_BGRA8);
  }
  const bool read = ReadScanLine2(stream);
  // A frame whose data stops early (cut short, ended or damaged) keeps the pixels decoded before
  // that, in the rows they belong to, and is transparent after them. One whose data ended long
  // before its size gets the blank of a frame without a usable size, so that it costs what its data
  // held: it holds none of its data.
  if (!read && !WithinDataBudget(int64_t(Width) * Height * 4, DecodedCount * 4)) {
    DecodedCount = 0;
    return New<TDirectBitmap>(1, 1, PF_BGRA8);
  }
  TRef<TDirectBitmap> bitmap = New<TDirectBitmap>(Width, Height, PF_BGRA8);
  decoded = WriteScanLine(bitmap.Get()) && read;
  return bitmap;
}

void TFPReaderGif::InternalRead(TStream* stream, TRef<TDirectBitmap>& bitmap) {
  bitmap = nullptr;
  Animated = false;
  LoopCount = 1;
  HasGraphicsCtrlExt = false;
  LocalPalette->Clear();
  GlobalPalette->Clear();
  CurrentPalette = nullptr;
  ScanLine.clear();
  ReadAheadLen = 0;
  bool cont = true;
  Progress(psStarting, 0, false, TRect{0, 0, 0, 0}, u"", cont);
  if (!cont) return;
  stream->SetPosition(0);
  if (!ReadHeader(stream, Header)) return;
  Progress(psRunning, StreamPercent(stream), false, TRect{0, 0, 0, 0}, u"", cont);
  if (!cont) return;
  if (Header.Packedbit & 0x80) ReadGlobalPalette(stream, TableSize(Header.Packedbit));
  // Looking past the first frame for a second one reads the extensions in between, which belong to
  // the next frame: the first frame's control extension is put back, and the stream goes back to
  // the end of the first frame's data so that InternalReadNext meets them again.
  int64_t afterFirst = -1;
  bool passedExtension = false;
  TGifGraphicsControlExtension firstCtrl;
  bool firstHasCtrl = false;
  for (;;) {
    const uint8_t intro = SkipBlock(stream);
    if (intro == ';') {
      // Back onto the trailer, unless the data simply ended.
      if (!FDataEnded) stream->SetPosition(stream->GetPosition() - 1);
      break;
    }
    if (intro == '!' && bitmap) passedExtension = true;
    if (intro != ',') continue;
    if (bitmap) {
      Animated = true;
      stream->SetPosition(passedExtension ? afterFirst : stream->GetPosition() - 1);
      break;
    }
    if (!ReadDescriptor(stream)) break;
    ChoosePalette(stream);
    bool decoded = false;
    bitmap = DecodeFrame(stream, decoded);
    if (!decoded) return;
    if (Animated) break;
    afterFirst = stream->GetPosition();
    firstCtrl = GraphicsCtrlExt;
    firstHasCtrl = HasGraphicsCtrlExt;
  }
  if (afterFirst >= 0) {
    GraphicsCtrlExt = firstCtrl;
    HasGraphicsCtrlExt = firstHasCtrl;
  }
  Progress(psEnding, 100, false, TRect{0, 0, Width, Height}, u"", cont);
}

void TFPReaderGif::InternalReadNext(TStream* stream, TRef<TDirectBitmap>& bitmap) {
  bitmap = nullptr;
  ScanLine.clear();
  if (Transparent && CurrentPalette) CurrentPalette->Colors[TransparentIndex] = SavedColor;
  Transparent = false;
  HasGraphicsCtrlExt = false;
  uint8_t intro = 0;
  do {
    intro = SkipBlock(stream);
  } while (intro != ',' && intro != ';');
  if (intro == ';') return;
  if (!ReadDescriptor(stream)) return;
  ChoosePalette(stream);
  bool decoded = false;
  bitmap = DecodeFrame(stream, decoded);
}

bool TFPReaderGif::InternalReadNext2(TStream* stream) {
  HasGraphicsCtrlExt = false;
  uint8_t intro = 0;
  do {
    intro = SkipBlock(stream);
  } while (intro != ',' && intro != ';');
  if (intro == ';') return false;
  if (!ReadDescriptor(stream)) return false;
  if (Descriptor.Packedbit & 0x80) FakeReadPalette(stream, TableSize(Descriptor.Packedbit));
  return FakeReadScanLine(stream);
}

}  // namespace orv
