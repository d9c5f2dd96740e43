/*
 * Walks the marker segments of a JPEG stream without decoding the picture, reads the resource
 * blocks inside an APP13 payload and writes single segments. TJPEGHeaderParser jumps from length
 * field to length field and hands out each wanted marker as a TFoundJPEGSegment, which copies its
 * payload out of the stream. A segment's GetEnumerator then reads TAdobeBlock objects out of that
 * copy. Parser and enumerator remember where they will continue and seek there in MoveNext, so a
 * caller may move the stream between two steps. GetJPEGDataSize runs the same walk just to find
 * the end marker.
 */
#include "imaging/BRXExifJpegUtils.h"

#include <algorithm>
#include <cstring>

namespace orv {

namespace {

constexpr uint8_t MarkerSOS = 0xDA;
constexpr uint8_t MarkerEOI = 0xD9;
constexpr uint8_t MarkerAPP13 = 0xED;
// A start position so far out that the enumerator's first MoveNext already finds nothing; a
// segment without a resource header then needs no separate case.
constexpr int64_t NoBlocksPos = 2147483647;

// The next byte, or -1 at the end of the stream.
int32_t NextByte(TStream* stream) {
  uint8_t b = 0;
  if (stream->Read(std::span<uint8_t>(&b, 1), 0, 1) != 1) return -1;
  return b;
}

int64_t Remaining(TStream* stream) {
  return std::max<int64_t>(0, stream->GetSize() - stream->GetPosition());
}

// Reads count bytes from the stream's position into the payload (which is emptied first), at most
// what the stream still holds, so that a size out of a file never allocates more than the file has.
void FillPayload(TMemoryStream2* data, TStream* source, int64_t count) {
  // Emptied before the size is looked at, so a declared size of 0 or an exhausted source leaves an
  // empty payload instead of the former one.
  data->Clear();
  count = std::min(count, Remaining(source));
  if (count <= 0) return;
  if (count > TMemoryStream2::MaxSize || !data->AllocData(count)) throw EStreamReadError("EStreamReadError");
  std::vector<uint8_t> buf(static_cast<size_t>(count));
  int32_t got = source->ReadFully(buf, 0, static_cast<int32_t>(count));
  // The source may deliver fewer bytes than asked for; the payload is sized to what came, so its
  // size is the number of bytes really read.
  data->SetSize(got);
  data->SetPosition(0);
  if (got > 0) data->WriteBuffer(std::span<const uint8_t>(buf.data(), static_cast<size_t>(got)));
  data->SetPosition(0);
}

bool StartsWith(std::span<const uint8_t> bytes, const char* text, size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), text, length) == 0;
}

// The stream position of the first FF D9 from start, or -1; read in blocks, with a pair split
// between two blocks kept by carrying the last byte over.
int64_t FindEOIBytes(TStream* s, int64_t start) {
  const int64_t size = s->GetSize();
  std::vector<uint8_t> buf(65536);
  int64_t pos = start;
  bool lastWasFF = false;
  while (pos < size) {
    int32_t want = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(buf.size()), size - pos));
    s->SetPosition(pos);
    int32_t got = s->ReadFully(buf, 0, want);
    if (got <= 0) break;
    for (int32_t i = 0; i < got; ++i) {
      // The pair began one byte earlier. In a search from 0 with FF as the last byte of the first
      // block (offset 65535) and D9 as the first of the second, pos is 65536 and i is 0, which
      // gives 65535.
      if (lastWasFF && buf[i] == 0xD9) return pos + i - 1;
      lastWasFF = buf[i] == 0xFF;
    }
    pos += got;
  }
  return -1;
}

// Makes exactly four characters: "8BIMx" becomes "8BIM", and "AB" becomes A, B, a zero byte and
// one blank.
std::string CutSignature(const std::string& value) {
  std::string s;
  for (char c : value) {
    if (c == 0 || s.size() == 4) break;
    s += c;
  }
  if (s.size() < 4) {
    s += '\0';
    s.resize(4, ' ');
  }
  return s;
}

}  // namespace

TJPEGMarkers JPEGMarkers(std::initializer_list<uint8_t> markers) {
  TJPEGMarkers set;
  for (uint8_t m : markers) set.set(m);
  return set;
}

bool IsStandAloneMarker(uint8_t marker) {
  return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

// ---------------------------------------------------------------------------------------------
// Segments

TUserJPEGSegment::TUserJPEGSegment() : FData(New<TMemoryStream2>()) {}

TUserJPEGSegment::TUserJPEGSegment(uint8_t markerNum) : FData(New<TMemoryStream2>()), FMarkerNum(markerNum) {}

void TUserJPEGSegment::Dispose() {
  FData = nullptr;
  TRefObject::Dispose();
}

bool TUserJPEGSegment::IsAdobeApp13() {
  // Cleared first, since marker and payload can change between calls and an earlier header size
  // must not outlive them.
  FAdobeHeaderSize = 0;
  if (FMarkerNum != MarkerAPP13 || FData->GetSize() <= 19) return false;
  std::span<const uint8_t> bytes = FData->Bytes();
  if (StartsWith(bytes, AdobeHeader, AdobeHeaderLength)) {  // the zero byte is part of the header
    FAdobeHeaderSize = AdobeHeaderLength;
    return true;
  }
  if (StartsWith(bytes, OldAdobeHeader, OldAdobeHeaderLength)) {
    FAdobeHeaderSize = OldAdobeHeaderLength;
    return true;
  }
  return false;
}

TAdobeApp13Enumerator TUserJPEGSegment::GetEnumerator() {
  int64_t start = IsAdobeApp13() ? FAdobeHeaderSize : NoBlocksPos;
  return TAdobeApp13Enumerator(FData.Get(), start);
}

TFoundJPEGSegment::TFoundJPEGSegment(uint8_t markerNum, TStream* source, int64_t dataSize)
    : TUserJPEGSegment(markerNum) {
  // Must come before the payload is read, because that moves the stream. The caller has just
  // passed the marker and its length field: at position 24 a segment with data began at 20 (FF,
  // marker, two length bytes), a stand-alone one at 22.
  FOffset = source->GetPosition() - (IsStandAloneMarker(markerNum) ? 2 : 4);
  FillPayload(FData.Get(), source, dataSize);
}

int64_t TFoundJPEGSegment::GetTotalSize() const {
  return IsStandAloneMarker(FMarkerNum) ? 2 : FData->GetSize() + 4;
}

// ---------------------------------------------------------------------------------------------
// Resource blocks

TAdobeBlock::TAdobeBlock() : FData(New<TMemoryStream2>()) {}

TAdobeBlock::TAdobeBlock(TStream* stream) : FData(New<TMemoryStream2>()) {
  if (stream) LoadFromStream(stream);
}

TAdobeBlock::TAdobeBlock(const std::string& signature, uint16_t typeID, const std::string& name,
                         IStreamPersist* dataSource)
    : FSignature(CutSignature(signature)), FTypeID(typeID), FName(name), FData(New<TMemoryStream2>()) {
  if (dataSource) {
    dataSource->SaveToStream(FData.Get());
    FData->SetPosition(0);
  }
}

void TAdobeBlock::Dispose() {
  FData = nullptr;
  TRefObject::Dispose();
}

void TAdobeBlock::SetSignature(const std::string& value) {
  FSignature = CutSignature(value);
}

// Consumes one whole block, padding included, so that the stream then stands at the next one. A
// block with an empty name and 5 data bytes takes 4 + 2 + 2 + 4 + 5 + 1 = 18 bytes.
void TAdobeBlock::LoadFromStream(TStream* stream) {
  FSignature.assign(4, '\0');
  stream->ReadBuffer(ByteSpan(FSignature));
  FTypeID = stream->ReadWordBE();
  uint8_t n = stream->ReadByte();
  FName.assign(n, '\0');
  if (n > 0) stream->ReadBuffer(ByteSpan(FName));
  // Length byte and name together take an even number of bytes.
  if (n % 2 == 0) stream->ReadByte();
  int32_t size = static_cast<int32_t>(stream->ReadDWordBE());
  if (size < 0) size = 0;
  FillPayload(FData.Get(), stream, size);
  // The pad byte after an odd size is skipped only if it is there: the last block may end right
  // with its data.
  if (size % 2 != 0 && Remaining(stream) > 0) stream->SetPosition(stream->GetPosition() + 1);
}

void TAdobeBlock::SaveToStream(TStream* /*stream*/) {
  ORV_ASSERT_FAIL("");
}

bool TAdobeBlock::HasIPTCData() {
  if (FTypeID != 0x0404 || FData->GetSize() <= 4) return false;
  return FData->Bytes()[0] == NewIPTCTagMarker;
}

TAdobeApp13Enumerator::TAdobeApp13Enumerator(TStream* source, int64_t startPos)
    : FNextPos(startPos), FSource(source) {}

bool TAdobeApp13Enumerator::MoveNext() {
  FCurrent = nullptr;
  // The smallest block, with an empty name and no data, takes 4 + 2 + 2 + 4 = 12 bytes; reading
  // goes on only while more than that is left.
  if (!FSource || FNextPos >= FSource->GetSize() - 12) return false;
  FSource->SetPosition(FNextPos);
  FCurrent = New<TAdobeBlock>(FSource.Get());
  FNextPos = FSource->GetPosition();
  return true;
}

// ---------------------------------------------------------------------------------------------
// The segment walk

TJPEGHeaderParser::TJPEGHeaderParser(TStream* stream, const TJPEGMarkers& markers, TStreamOwnership ownership)
    : FMarkersToLookFor(markers),
      FStream(TRef<TStream>::Hold(stream, ownership == soOwned)),
      FOwnership(ownership) {
  FStartPos = stream->GetPosition();
  uint8_t head[2] = {0, 0};
  int32_t got = stream->ReadFully(head, 0, 2);
  if (got != 2 || head[0] != JPEGFileHeader[0] || head[1] != JPEGFileHeader[1])
    throw EInvalidJPEGHeader("JPEG header is not valid");
  FSavedPos = FStartPos + 2;
}

void TJPEGHeaderParser::Dispose() {
  FCurrent = nullptr;
  FStream = nullptr;
  TRefObject::Dispose();
}

// Makes the end of the walk final: FDone keeps later MoveNext calls from reading on, even in a
// referenced stream that is still held.
void TJPEGHeaderParser::EndWalk() {
  FDone = true;
  // A referenced stream stays with its owner; an owned one goes with the walk.
  if (FOwnership == soOwned) FStream = nullptr;
}

// Continues at FSavedPos, reads one marker after another and seeks past the payload of those not
// wanted, without loading it. FCurrent is dropped first, so it is empty whenever the result is
// false.
bool TJPEGHeaderParser::MoveNext() {
  FCurrent = nullptr;
  if (!FStream || FDone || FLastMarker == MarkerEOI) return false;
  TStream* s = FStream.Get();
  s->SetPosition(FSavedPos);
  int32_t b = NextByte(s);
  while (b == 0xFF) {
    do {
      b = NextByte(s);
    } while (b == 0xFF);
    if (b < 0) break;  // fill bytes up to the end of the stream
    FLastMarker = static_cast<uint8_t>(b);
    int64_t dataSize = 0;
    if (!IsStandAloneMarker(FLastMarker)) {
      // A length below 2 cannot count itself; taking it as 0 keeps the walk moving forward.
      dataSize = std::max<int32_t>(0, static_cast<int32_t>(s->ReadWordBE()) - 2);
    }
    if (FMarkersToLookFor.test(FLastMarker)) {
      FCurrent = New<TFoundJPEGSegment>(FLastMarker, s, dataSize);
      FSavedPos = s->GetPosition();
      return true;
    }
    if (FLastMarker == MarkerEOI) {
      EndWalk();
      return false;
    }
    s->SetPosition(s->GetPosition() + dataSize);
    b = NextByte(s);
  }
  // Picture data follow the SOS header and have no length to jump by, so the end marker has to be
  // searched for. If EOI is not wanted, the walk simply ends here.
  if (b >= 0 && FLastMarker == MarkerSOS && FMarkersToLookFor.test(MarkerEOI)) {
    s->SetPosition(s->GetPosition() - 1);
    if (FindEOI()) return true;
  }
  EndWalk();
  return false;
}

// Works because a JPEG coder puts a zero byte after an FF that belongs to the picture data, so FF
// D9 there can only be the end marker. A memory stream is scanned in place; other streams go
// through FindEOIBytes in blocks. Without a hit the stream is left at its end.
bool TJPEGHeaderParser::FindEOI() {
  TStream* s = FStream.Get();
  int64_t start = s->GetPosition();
  int64_t size = s->GetSize();
  auto found = [&](int64_t at) {
    // TFoundJPEGSegment takes 2 off the position for a stand-alone marker, so the stream has to
    // stand behind the D9.
    s->SetPosition(at + 2);
    FLastMarker = MarkerEOI;
    FCurrent = New<TFoundJPEGSegment>(MarkerEOI, s, 0);
    FSavedPos = s->GetPosition();
    return true;
  };
  if (auto* mem = dynamic_cast<TMemoryStream2*>(s)) {
    std::span<const uint8_t> bytes = mem->Bytes();
    for (int64_t i = start; i + 1 < size; ++i)
      if (bytes[i] == 0xFF && bytes[i + 1] == MarkerEOI) return found(i);
  } else {
    int64_t at = FindEOIBytes(s, start);
    if (at >= 0) return found(at);
  }
  s->SetPosition(size);
  return false;
}

IJPEGHeaderParser JPEGHeader(TStream* stream, const TJPEGMarkers& markers, TStreamOwnership ownership) {
  return New<TJPEGHeaderParser>(stream, markers, ownership);
}

bool HasJPEGHeader(TStream* stream) {
  int64_t pos = stream->GetPosition();
  uint8_t head[2] = {0, 0};
  int32_t got = stream->ReadFully(head, 0, 2);
  stream->SetPosition(pos);
  return got == 2 && head[0] == JPEGFileHeader[0] && head[1] == JPEGFileHeader[1];
}

int64_t GetJPEGDataSize(TStream* stream) {
  int64_t pos = stream->GetPosition();
  int64_t rest = Remaining(stream);
  int64_t result = rest;
  try {
    if (HasJPEGHeader(stream)) {
      IJPEGHeaderParser parser = JPEGHeader(stream, JPEGMarkers({MarkerEOI}), soReference);
      while (parser->MoveNext()) {
        if (parser->GetCurrent()->GetMarkerNum() == MarkerEOI) {
          // GetOffset counts from the start of the stream, the result from pos: an EOI at 5100 and
          // pos 100 give 5002.
          result = parser->GetCurrent()->GetOffset() + 2 - pos;
          break;
        }
      }
    } else {
      int64_t at = FindEOIBytes(stream, pos);
      if (at >= 0) result = at + 2 - pos;
    }
  } catch (const EStreamError&) {
    // A length field cut short: there is no EOI, so the data run to the end.
    result = rest;
  }
  stream->SetPosition(pos);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Writers

void WriteJPEGFileHeaderToStream(TStream* stream) {
  stream->WriteBuffer(JPEGFileHeader);
}

namespace {

// Checks the size before writing anything, so a refused segment leaves the stream unchanged. The
// limit keeps size + 2 within 16 bits: 65533 gives 65535. For 300 data bytes the length is 302,
// written as 01 2E.
void WriteSegmentHead(TStream* stream, uint8_t marker, int64_t size) {
  if (size < 0 || size > MaxJPEGSegmentData)
    throw EStreamWriteError("JPEG segment data larger than 65533 bytes");
  uint16_t len = static_cast<uint16_t>(size + 2);
  const uint8_t head[4] = {0xFF, marker, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len & 0xFF)};
  stream->WriteBuffer(head);
}

}  // namespace

void WriteJPEGSegmentToStream(TStream* stream, uint8_t marker, std::span<const uint8_t> buffer,
                              int32_t size) {
  if (size < 0 || static_cast<size_t>(size) > buffer.size())
    throw EStreamWriteError("JPEG segment size exceeds its buffer");
  WriteSegmentHead(stream, marker, size);
  if (size > 0) stream->WriteBuffer(buffer.first(static_cast<size_t>(size)));
}

void WriteJPEGSegmentToStream(TStream* stream, uint8_t marker, TStream* source, int64_t size) {
  // Zero cannot ask for an empty segment here: it selects the whole source, which is rewound first
  // so that its full size matches the bytes Copy will find.
  if (size == 0) {
    source->SetPosition(0);
    size = source->GetSize();
  }
  WriteSegmentHead(stream, marker, size);
  if (size > 0) stream->Copy(source, size);
}

void WriteJPEGSegmentToStream(TStream* stream, TUserJPEGSegment* segment) {
  std::span<const uint8_t> bytes = segment->GetData()->Bytes();
  WriteJPEGSegmentToStream(stream, segment->GetMarkerNum(), bytes, static_cast<int32_t>(bytes.size()));
}

IAdobeBlock CreateAdobeBlock() {
  return New<TAdobeBlock>();
}

IAdobeBlock CreateAdobeBlock(uint16_t typeID, const std::string& name, IStreamPersist* dataSource) {
  return New<TAdobeBlock>(std::string("8BIM"), typeID, name, dataSource);
}

IAdobeBlock CreateAdobeBlock(const std::string& signature, uint16_t typeID, const std::string& name,
                             IStreamPersist* dataSource) {
  return New<TAdobeBlock>(signature, typeID, name, dataSource);
}

IJPEGSegment CreateAdobeApp13Segment(std::span<const IAdobeBlock> blocks) {
  IJPEGSegment segment = New<TUserJPEGSegment>(MarkerAPP13);
  TMemoryStream2* data = segment->GetData();
  data->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(TUserJPEGSegment::AdobeHeader),
                                             TUserJPEGSegment::AdobeHeaderLength - 1));
  for (const IAdobeBlock& block : blocks)
    if (block) block->SaveToStream(data);
  data->SetPosition(0);
  return segment;
}

void RemoveJPEGSegments(const std::u16string& /*fileName*/, const TJPEGMarkers& /*markers*/) {
  ORV_ASSERT_FAIL("RemoveJPEGSegments is not supported");
}

void RemoveJPEGSegments(TStream* /*stream*/, const TJPEGMarkers& /*markers*/) {
  ORV_ASSERT_FAIL("RemoveJPEGSegments is not supported");
}

}  // namespace orv
