#pragma once
// The EXIF block of a JPEG stream (the APP1 segment with its TIFF structure) read into a fixed set of
// text and number fields: camera, capture dates, exposure values and their descriptions. Text objects
// read the user comment, the description and the capture date of a picture from it.
//
// Reading never raises: a stream that is not a JPEG, has no APP1 marker where it is looked for, or ends
// early leaves the fields empty or partly filled. All reads go through a buffered reader of 1024-byte
// blocks, and values are fetched by seeking, so a picture is never read whole.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "foundation/qxStreamUtils.h"

namespace orv {

// One 12-byte directory entry.
struct TIFDTag {
  uint16_t Tag = 0;
  uint16_t Type = 0;  // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 7 UNDEFINED
  uint32_t Count = 0;
  uint32_t Value = 0;             // the value itself or the offset of the value from the TIFF header
  uint8_t Raw[4] = {0, 0, 0, 0};  // the value field as it lies in the file
};

class TExif {
 public:
  TExif();
  TExif(const TExif&) = delete;
  TExif& operator=(const TExif&) = delete;

  // Clears every field but Motorola.
  void Init();
  // Clears the fields and reads the EXIF block of the JPEG in the stream; the stream stays the
  // caller's and is left at an undefined position.
  void ReadFromStream(TStream* stream);
  // Reads the file when it exists.
  void ReadFromFile(const std::u16string& fileName);
  // The decimal ISOSpeed, "Auto" for 0, "" when no EXIF block was found.
  std::u16string GetISOSpeedRating() const;

  // The value readers below work during ReadFromStream, on the buffered reader; outside it they find
  // no data (empty texts, 0, and EStreamReadError from ReadTag and ReadAsci).
  // Reads the next 12-byte entry and brings it to host order.
  void ReadTag(TIFDTag& tag);
  // Text of count bytes at the offset from the TIFF header ("" above 10000 bytes).
  std::u16string ReadAsci(uint32_t offset, uint32_t count);
  // A user comment: ReadAsci without a leading "ASCII" character-code prefix.
  std::u16string ReadAsci2(uint32_t offset, uint32_t count);
  // A rational at the offset: decimal ("2.8", "4.0") or fraction ("1/250"); "" on failure.
  std::u16string ReadRatio(uint32_t offset, bool asDecimal);
  // The rational as a single; 0 on failure.
  float ReadRatio(uint32_t offset);
  // A 32-bit number at the offset; 0 on failure.
  int32_t ReadLongIntValue(uint32_t offset);

  std::u16string ImageDesc;
  std::u16string Make;
  std::u16string Model;
  uint8_t Orientation = 0;
  std::u16string OrientationDesc;
  std::u16string RightsNotice;
  bool HasExif = false;
  std::u16string DateTime;
  std::u16string DateTimeOriginal;
  std::u16string DateTimeDigitized;
  std::u16string UserComment;
  std::u16string ExposureTime;
  std::u16string FocalLength;
  std::u16string FNumber;
  std::u16string ShutterSpeed;
  std::u16string Aperture;
  std::u16string MaxAperture;
  uint8_t ExposureProgram = 0;
  std::u16string ExposureProgramDesc;
  int32_t ExifImageWidth = 0;
  int32_t ExifImageHeight = 0;
  int32_t XResolution = 0;
  int32_t YResolution = 0;
  uint8_t MeteringMode = 0;
  std::u16string MeteringModeDesc;
  uint8_t LightSource = 0;
  std::u16string LightSourceDesc;
  uint8_t Flash = 0;
  std::u16string FlashDesc;
  uint16_t ISOSpeed = 0;
  std::u16string Software;
  std::u16string Artist;
  std::u16string CompressedBPP;
  TRef<TCachedReadStream> Reader;  // only while reading
  uint32_t ExifIFDOffset = 0;
  bool Motorola = false;

 private:
  void ReadBlock(TStream* stream);
  // Reads up to count entries (0 ends at once, tag 0 ends early); exifDir selects the directory.
  void ReadDirectory(int32_t count, bool exifDir);
  void HandleTag(const TIFDTag& tag, bool exifDir);
  // Text of count bytes at the value offset, or from the value field itself for four bytes or fewer.
  std::u16string ReadText(const TIFDTag& tag, bool comment);
  // Count bytes at base + offset with the reader's position kept.
  bool ReadAt(uint32_t offset, uint8_t* buffer, int32_t count);
  uint32_t Swap32(uint32_t v) const;
  uint16_t Swap16(uint16_t v) const;

  int64_t FBase = 0;
};

// The descriptions of the numbered fields.
std::u16string OrientationName(uint8_t value);
std::u16string ExposureProgramName(uint8_t value);
std::u16string MeteringModeName(uint8_t value);
std::u16string LightSourceName(uint8_t value);
std::u16string FlashName(uint8_t value);

}  // namespace orv
