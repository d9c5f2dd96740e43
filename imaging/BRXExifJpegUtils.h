#pragma once
// JPEG marker segments walked without decoding the image, and the image-resource blocks ("8BIM"
// blocks) that an APP13 segment of an image editor carries. The IPTC reader finds its data through
// this walk; the writers of segments and blocks are offered for callers that build files.
//
// A segment starts with one or more 0xFF bytes and a marker byte. Markers 0x00, 0x01 and 0xD0..0xD9
// (restart markers, SOI, EOI) stand alone; every other marker is followed by a big-endian 16-bit
// length that counts itself and length - 2 data bytes.
//
// Segments, blocks and parsers are reference counted; callers hold them through the handle types
// IJPEGHeaderParser, IFoundJPEGSegment, IJPEGSegment and IAdobeBlock. Payloads are TMemoryStream2.
//
// Sizes read from a file never allocate more than the bytes the stream still holds: a segment or a
// block whose declared size runs past the end keeps the bytes that were there.

#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "foundation/wpExceptions.h"

namespace orv {

// A memory stream whose storage the parser and the writers use directly instead of copying.
class TMemoryStream2 : public TMemoryStream {};

// A set of marker bytes.
using TJPEGMarkers = std::bitset<256>;

// A marker set from a list of marker bytes.
TJPEGMarkers JPEGMarkers(std::initializer_list<uint8_t> markers);

enum TStreamOwnership : uint8_t {
  soReference,  // the parser leaves the stream alone
  soOwned,      // the parser gives the stream up when the walk is over or the parser goes
};

// The start-of-image marker.
inline constexpr uint8_t JPEGFileHeader[2] = {0xFF, 0xD8};
inline constexpr uint8_t NewIPTCTagMarker = 0x1C;

ORV_DECLARE_EXCEPTION(EInvalidJPEGHeader, Exception);

// Something that writes its content to a stream (a block's data source).
class IStreamPersist {
 public:
  virtual void LoadFromStream(TStream* stream) = 0;
  virtual void SaveToStream(TStream* stream) = 0;
  virtual ~IStreamPersist() = default;
};

class TAdobeApp13Enumerator;

// A segment: its marker and its payload (the data after the length field).
class TUserJPEGSegment : public TRefObject {
 public:
  // The header of current APP13 resource segments: "Photoshop 3.0" and a zero byte.
  static constexpr char AdobeHeader[] = "Photoshop 3.0";  // 13 characters + the zero byte = 14
  static constexpr int32_t AdobeHeaderLength = 14;
  // The header of old ones, without a zero byte.
  static constexpr char OldAdobeHeader[] = "Adobe_Photoshop2.5:";
  static constexpr int32_t OldAdobeHeaderLength = 19;

  TUserJPEGSegment();
  explicit TUserJPEGSegment(uint8_t markerNum);
  void Dispose() override;

  TMemoryStream2* GetData() const { return FData.Get(); }
  uint8_t GetMarkerNum() const { return FMarkerNum; }
  void SetMarkerNum(uint8_t value) { FMarkerNum = value; }
  // 14 or 19 once IsAdobeApp13 recognised a header, else 0.
  int32_t AdobeHeaderSize() const { return FAdobeHeaderSize; }

  // An APP13 (0xED) segment of more than 19 bytes whose payload begins with AdobeHeader (14 bytes) or
  // OldAdobeHeader (19 bytes); sets AdobeHeaderSize.
  bool IsAdobeApp13();
  // The resource blocks after the recognised header; none when the segment is no resource segment.
  TAdobeApp13Enumerator GetEnumerator();

 protected:
  int32_t FAdobeHeaderSize = 0;
  TRef<TMemoryStream2> FData;
  uint8_t FMarkerNum = 0;
};

// A segment found in a stream.
class TFoundJPEGSegment : public TUserJPEGSegment {
 public:
  // Reads dataSize bytes (at most what the stream still holds) from the stream's position into the
  // payload; Offset is the position of the segment's first 0xFF (4 bytes back, 2 for a stand-alone
  // marker).
  TFoundJPEGSegment(uint8_t markerNum, TStream* source, int64_t dataSize);

  int64_t GetOffset() const { return FOffset; }
  int64_t GetOffsetOfData() const { return FOffset + 4; }
  // The payload size + 4, or 2 for a stand-alone marker.
  int64_t GetTotalSize() const;

 private:
  int64_t FOffset = 0;
};

// One image-resource block: signature (4 bytes), big-endian type, padded name, big-endian signed
// size, data padded to an even length.
class TAdobeBlock : public TRefObject {
 public:
  // An empty block.
  TAdobeBlock();
  // A block read from the stream at its position; nil gives an empty block.
  explicit TAdobeBlock(TStream* stream);
  // A block with the signature cut to four bytes, the type, the name and the data the source writes
  // (nil: no data).
  TAdobeBlock(const std::string& signature, uint16_t typeID, const std::string& name,
              IStreamPersist* dataSource);
  void Dispose() override;

  void LoadFromStream(TStream* stream);
  // Writing blocks is not supported: reports an assertion and writes nothing.
  void SaveToStream(TStream* stream);
  // Type 0x0404 whose data holds more than 4 bytes and begins with 0x1C.
  bool HasIPTCData();

  const std::string& GetSignature() const { return FSignature; }
  // The characters up to the first zero or the fourth; a shorter text is followed by one zero byte
  // and blanks fill the rest.
  void SetSignature(const std::string& value);
  uint16_t GetTypeID() const { return FTypeID; }
  void SetTypeID(uint16_t value) { FTypeID = value; }
  const std::string& GetName() const { return FName; }
  void SetName(const std::string& value) { FName = value; }
  TMemoryStream2* GetData() const { return FData.Get(); }

 private:
  std::string FSignature;
  uint16_t FTypeID = 0;
  std::string FName;
  TRef<TMemoryStream2> FData;
};

using IJPEGSegment = TRef<TUserJPEGSegment>;
using IFoundJPEGSegment = TRef<TFoundJPEGSegment>;
using IAdobeBlock = TRef<TAdobeBlock>;

// Walks the blocks of an APP13 payload. Holds the payload while it lives.
class TAdobeApp13Enumerator {
 public:
  TAdobeApp13Enumerator(TStream* source, int64_t startPos);

  // True while NextPos < source size - 12: reads the block at NextPos (Current). Stream errors of a
  // block cut short pass to the caller.
  bool MoveNext();
  const IAdobeBlock& Current() const { return FCurrent; }
  int64_t NextPos() const { return FNextPos; }

 private:
  IAdobeBlock FCurrent;
  int64_t FNextPos;
  TRef<TStream> FSource;
};

// The forward walk over the segments of one stream, yielding the wanted markers.
class TJPEGHeaderParser : public TRefObject {
 public:
  // Raises EInvalidJPEGHeader when the stream does not hold FF D8 at its position. An owned stream is
  // taken over (also when raising).
  TJPEGHeaderParser(TStream* stream, const TJPEGMarkers& markers, TStreamOwnership ownership);
  void Dispose() override;

  TJPEGHeaderParser* GetEnumerator() { return this; }
  // The next wanted segment; false once the walk is over (EOI reached, or no 0xFF where a marker
  // should be). Stream errors of a length field cut short pass to the caller.
  bool MoveNext();
  const IFoundJPEGSegment& GetCurrent() const { return FCurrent; }
  uint8_t LastMarker() const { return FLastMarker; }

 private:
  void EndWalk();
  // After SOS: the entropy-coded data from the stream's position is searched for FF D9.
  bool FindEOI();

  IFoundJPEGSegment FCurrent;
  uint8_t FLastMarker = 0;
  TJPEGMarkers FMarkersToLookFor;
  int64_t FSavedPos = 0;
  int64_t FStartPos = 0;
  TRef<TStream> FStream;
  TStreamOwnership FOwnership;
  bool FDone = false;
};

using IJPEGHeaderParser = TRef<TJPEGHeaderParser>;

// Stand-alone markers carry no length.
bool IsStandAloneMarker(uint8_t marker);

// A parser positioned after the start marker; raises EInvalidJPEGHeader without FF D8.
IJPEGHeaderParser JPEGHeader(TStream* stream, const TJPEGMarkers& markers, TStreamOwnership ownership);
// Whether the next two bytes are FF D8; the position is unchanged.
bool HasJPEGHeader(TStream* stream);
// Bytes from the position to the end of the EOI marker (the rest of the stream without one); the
// position is unchanged. A JPEG is walked segment by segment, so an EOI inside a segment (an embedded
// thumbnail) does not count; other data are searched byte by byte.
int64_t GetJPEGDataSize(TStream* stream);

// Largest payload a segment's 16-bit length field can describe.
inline constexpr int64_t MaxJPEGSegmentData = 65533;

void WriteJPEGFileHeaderToStream(TStream* stream);
// FF, the marker, size + 2 big-endian, the bytes. EStreamWriteError above MaxJPEGSegmentData.
void WriteJPEGSegmentToStream(TStream* stream, uint8_t marker, std::span<const uint8_t> buffer, int32_t size);
// The data from the source's position; size 0 rewinds the source and takes all of it.
void WriteJPEGSegmentToStream(TStream* stream, uint8_t marker, TStream* source, int64_t size);
// The segment's marker and whole payload.
void WriteJPEGSegmentToStream(TStream* stream, TUserJPEGSegment* segment);

IAdobeBlock CreateAdobeBlock();
IAdobeBlock CreateAdobeBlock(uint16_t typeID, const std::string& name, IStreamPersist* dataSource);
IAdobeBlock CreateAdobeBlock(const std::string& signature, uint16_t typeID, const std::string& name,
                             IStreamPersist* dataSource);
// An APP13 segment whose payload is "Photoshop 3.0" (13 characters, no zero byte) and then each
// block's SaveToStream.
IJPEGSegment CreateAdobeApp13Segment(std::span<const IAdobeBlock> blocks);

// Removing segments is not supported: both report an assertion and change nothing.
void RemoveJPEGSegments(const std::u16string& fileName, const TJPEGMarkers& markers);
void RemoveJPEGSegments(TStream* stream, const TJPEGMarkers& markers);

}  // namespace orv
