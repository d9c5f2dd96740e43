/*
 * Finds the APP1 marker near the start of a JPEG stream and turns the TIFF directories behind it
 * into the text and number fields of TExif. ReadFromStream clears the object, sets up the buffered
 * reader and runs ReadBlock, which finds the header, fixes the byte order and walks the first
 * directory, then the EXIF directory that the first one points to. Each entry goes through ReadTag
 * into HandleTag, which stores the value or fetches it by offset. Reader, FBase and Motorola are
 * shared by these steps, so they must be set before an entry is read.
 */
#include "imaging/JpegExif.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "foundation/qxStringUtils.h"
#include "foundation/qxUTF8.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/vuZivuvoRadez.h"

namespace orv {

namespace {

// The tags the reader takes, by their names in the EXIF standard (the user comment may stand in the
// first image directory as well as in the EXIF directory).
constexpr uint16_t kTagImageDescription = 0x010E;
constexpr uint16_t kTagMake = 0x010F;
constexpr uint16_t kTagModel = 0x0110;
constexpr uint16_t kTagOrientation = 0x0112;
constexpr uint16_t kTagXResolution = 0x011A;
constexpr uint16_t kTagYResolution = 0x011B;
constexpr uint16_t kTagSoftware = 0x0131;
constexpr uint16_t kTagDateTime = 0x0132;
constexpr uint16_t kTagArtist = 0x013B;
constexpr uint16_t kTagCopyright = 0x8298;
constexpr uint16_t kTagExposureTime = 0x829A;
constexpr uint16_t kTagFNumber = 0x829D;
// The value of this entry is the offset of the second directory, not a property of the picture.
constexpr uint16_t kTagExifIFDPointer = 0x8769;
constexpr uint16_t kTagExposureProgram = 0x8822;
constexpr uint16_t kTagISOSpeedRatings = 0x8827;
constexpr uint16_t kTagDateTimeOriginal = 0x9003;
constexpr uint16_t kTagDateTimeDigitized = 0x9004;
constexpr uint16_t kTagCompressedBitsPerPixel = 0x9102;
constexpr uint16_t kTagShutterSpeedValue = 0x9201;
constexpr uint16_t kTagApertureValue = 0x9202;
constexpr uint16_t kTagMaxApertureValue = 0x9205;
constexpr uint16_t kTagMeteringMode = 0x9207;
constexpr uint16_t kTagLightSource = 0x9208;
constexpr uint16_t kTagFlash = 0x9209;
constexpr uint16_t kTagFocalLength = 0x920A;
constexpr uint16_t kTagUserComment = 0x9286;
constexpr uint16_t kTagPixelXDimension = 0xA002;
constexpr uint16_t kTagPixelYDimension = 0xA003;

constexpr int32_t ReaderBlockSize = 1024;
constexpr uint32_t MaxTextBytes = 10000;
constexpr int32_t MarkerWordSearch = 33;
constexpr int32_t MarkerByteScan = 2000;

uint16_t LE16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The bytes are widened to unsigned before the shift, since a top byte of 0x80 or more shifted by
// 24 would not fit a signed int.
uint32_t LE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Each char is widened by itself, which is right only for 7-bit text; the callers pass digits,
// signs and decimal points.
std::u16string Ascii(std::string_view s) {
  return std::u16string(s.begin(), s.end());
}

std::u16string Decimal(int64_t v) {
  return Ascii(std::to_string(v));
}

// Bytes without trailing zeros as UTF-8, else in the default 8-bit code page; trailing blanks go.
std::u16string DecodeText(std::vector<uint8_t> bytes) {
  while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  std::u16string s;
  const int32_t n = static_cast<int32_t>(bytes.size());
  if (!UTF8ToWideStringBErr(bytes, 0, n, s)) s = DecodeString(bytes, 0, n, 0);
  return TrimRight(s);
}

// A user comment without its "ASCII" character-code field, which is padded with zeros: both ends
// lose the codes up to the space. Other character codes stay in the text.
std::u16string StripCharacterCode(const std::u16string& s) {
  // The zeros that pad the code field count as codes below the space, so "ASCII", three zeros and
  // "Hi" give "Hi".
  if (s.size() > 5 && s.compare(0, 5, u"ASCII") == 0) return TrimRight(TrimLeft(s.substr(5)));
  return s;
}

}  // namespace

// Codes start at 1, so the index is shifted: 6 takes names[5], "Rotated 90 right". The lower bound
// keeps 0 from indexing before the table.
std::u16string OrientationName(uint8_t value) {
  static const char16_t* const names[] = {u"Normal",
                                          u"Mirrored",
                                          u"Rotated 180",
                                          u"Rotated 180, mirrored",
                                          u"Rotated 90 left, mirrored",
                                          u"Rotated 90 right",
                                          u"Rotated 90 right, mirrored",
                                          u"Rotated 90 left"};
  return value >= 1 && value <= 8 ? names[value - 1] : u"Unknown";
}

// Code 0 has its own entry here, so the index is not shifted: 2 gives "Normal Program".
std::u16string ExposureProgramName(uint8_t value) {
  static const char16_t* const names[] = {u"Unknown",           u"Manual Control",   u"Normal Program",
                                          u"Aperture Priority", u"Shutter Priority", u"Creative Program",
                                          u"Action Program",    u"Portrait Mode",    u"Landscape Mode"};
  return value <= 8 ? names[value] : u"Unknown";
}

// The code is the index, as in ExposureProgramName: 5 gives "Pattern".
std::u16string MeteringModeName(uint8_t value) {
  static const char16_t* const names[] = {u"Unknown", u"Average",    u"Center Weighted Average",
                                          u"Spot",    u"Multi Spot", u"Pattern",
                                          u"Partial", u"Other"};
  return value <= 7 ? names[value] : u"Unknown";
}

// The codes have wide gaps, so a switch takes the place of a table, and a code without a case
// gives "Unknown".
std::u16string LightSourceName(uint8_t value) {
  switch (value) {
    case 1:
      return u"Daylight";
    case 2:
      return u"Flourescent";
    case 3:
      return u"Tungsten";
    case 10:
      return u"Flash";
    case 17:
      return u"Standard Light A";
    case 18:
      return u"Standard Light B";
    case 19:
      return u"Standard Light C";
    case 20:
      return u"D55";
    case 21:
      return u"D65";
    case 22:
      return u"D75";
    case 255:
      return u"Other";
    default:
      return u"Unknown";
  }
}

// The code is compared as a whole, not bit by bit; 0 takes the default.
std::u16string FlashName(uint8_t value) {
  switch (value) {
    case 1:
      return u"Flash";
    case 5:
      return u"Flash No Strobe";
    case 7:
      return u"Flash Strobe";
    case 25:
      return u"Flash (Auto)";
    default:
      return u"No Flash";
  }
}

TExif::TExif() {
  Init();
}

// Runs before each reading, so that fields a new picture does not have cannot keep the values of
// the previous one. The old Motorola value has no effect on the next reading, because ReadBlock
// sets it before the first swap.
void TExif::Init() {
  const bool motorola = Motorola;
  ImageDesc.clear();
  Make.clear();
  Model.clear();
  Orientation = 0;
  OrientationDesc.clear();
  RightsNotice.clear();
  HasExif = false;
  DateTime.clear();
  DateTimeOriginal.clear();
  DateTimeDigitized.clear();
  UserComment.clear();
  ExposureTime.clear();
  FocalLength.clear();
  FNumber.clear();
  ShutterSpeed.clear();
  Aperture.clear();
  MaxAperture.clear();
  ExposureProgram = 0;
  ExposureProgramDesc.clear();
  ExifImageWidth = 0;
  ExifImageHeight = 0;
  XResolution = 0;
  YResolution = 0;
  MeteringMode = 0;
  MeteringModeDesc.clear();
  LightSource = 0;
  LightSourceDesc.clear();
  Flash = 0;
  FlashDesc.clear();
  ISOSpeed = 0;
  Software.clear();
  Artist.clear();
  CompressedBPP.clear();
  Reader = nullptr;
  ExifIFDOffset = 0;
  FBase = 0;
  Motorola = motorola;
}

// LE16 and LE32 put bytes together in little-endian order, so only "MM" data needs the swap. The
// bytes 00 00 00 08 come from LE32 as 0x08000000 and leave here as 8.
uint32_t TExif::Swap32(uint32_t v) const {
  return Motorola ? __builtin_bswap32(v) : v;
}

uint16_t TExif::Swap16(uint16_t v) const {
  return Motorola ? __builtin_bswap16(v) : v;
}

void TExif::ReadFromStream(TStream* stream) {
  Init();
  if (!stream) return;
  try {
    Reader = New<TCachedReadStream>(stream, false, ReaderBlockSize);
    ReadBlock(Reader.Get());
  } catch (const std::exception&) {
    // A damaged or short block ends the reading; what was read stays.
  }
  // This is reached after a caught exception too, so the value readers never work on a reader left
  // from an earlier call.
  Reader = nullptr;
}

// The fields are cleared here as well, because a file that cannot be opened returns before
// ReadFromStream would clear them.
void TExif::ReadFromFile(const std::u16string& fileName) {
  Init();
  TRef<TStream> stream;
  try {
    stream = New<TFileStream>(fileName, am_Read, dm_DenyNone, om_OpenExisting);
  } catch (const std::exception&) {
    return;
  }
  ReadFromStream(stream.Get());
}

std::u16string TExif::GetISOSpeedRating() const {
  if (!HasExif) return {};
  return ISOSpeed == 0 ? u"Auto" : Decimal(ISOSpeed);
}

void TExif::ReadBlock(TStream* r) {
  r->SetPosition(0);
  // ReadWord gives the low byte first, so the file bytes FF D8 that open a JPEG compare as 0xD8FF,
  // and the APP1 marker FF E1 as 0xE1FF below.
  if (r->ReadWord() != 0xD8FF) return;
  // The APP1 marker is looked for word by word up to offset 66, then byte by byte in the next 2000.
  uint16_t word = 0;
  int32_t words = 0;
  do {
    word = r->ReadWord();
    ++words;
  } while (words < MarkerWordSearch && r->GetPosition() < r->GetSize() && word != 0xE1FF);
  // Nine bytes: the marker (2), the segment length (2), "Exif" (4) and the first of its two zero
  // bytes.
  uint8_t head[9];
  if (word == 0xE1FF) {
    // The loop has already consumed the marker; stepping back lets both search paths fill head
    // from the same place.
    r->SetPosition(r->GetPosition() - 2);
    r->ReadBuffer(head);
  } else {
    // The scan goes on where the word search stopped. Going byte by byte, it also finds a marker
    // at an odd offset, which the word steps pass over.
    const int64_t start = r->GetPosition();
    std::vector<uint8_t> buf(MarkerByteScan);
    const int32_t got = r->ReadFully(buf, 0, MarkerByteScan);
    r->SetPosition(start);
    int32_t hit = -1;
    // The bound keeps buf[i + 1] inside the bytes really read; with two bytes or fewer the loop
    // does not run.
    for (int32_t i = 0; i < got - 2; ++i)
      if (buf[i] == 0xFF && buf[i + 1] == 0xE1) {
        hit = i;
        break;
      }
    if (hit < 0) return;
    r->SetPosition(start + hit);
    r->ReadBuffer(head);
  }
  if (head[0] != 0xFF || head[1] != 0xE1) return;
  // The marker alone sets this, before any entry is read, so a block that breaks off later still
  // counts as found.
  HasExif = true;
  // All offsets in the block count from here, the "II" or "MM" of the TIFF header. With the marker
  // at offset 2, head ends at 11 and FBase is 12.
  FBase = r->GetPosition() + 1;  // the second zero byte of "Exif\0\0"

  // The first byte is the second zero after "Exif", so the header fields sit one further on: byte
  // order at 1, directory offset at 5 and, for a directory at offset 8, its entry count at 9.
  uint8_t tiff[11];
  r->ReadBuffer(tiff);
  // This must come before the first Swap16 or Swap32, which depend on it. Anything but "MM" is
  // read as little-endian.
  Motorola = tiff[1] == 'M' && tiff[2] == 'M';
  const uint32_t ifd0 = Swap32(LE32(tiff + 5));
  int32_t count = Swap16(LE16(tiff + 9));
  // With offset 8 the directory follows the header directly: its count is already in tiff and the
  // reader stands at FBase + 10, on the first entry. Any other offset needs a seek and a new
  // count.
  if (ifd0 != 8) {
    r->SetPosition(FBase + ifd0);
    count = Swap16(r->ReadWord());
  }
  // A count of 0 becomes a limit of 100 entries; a tag of 0 or the end of the data stops the walk
  // earlier.
  if (count == 0) count = 100;
  ReadDirectory(count, false);

  // The pointer is followed only after the first directory is finished, so the two walks do not
  // disturb each other's position. 0 means that no pointer entry was seen.
  if (ExifIFDOffset != 0) {
    r->SetPosition(FBase + ExifIFDOffset);
    ReadDirectory(Swap16(r->ReadWord()), true);
  }
}

void TExif::ReadDirectory(int32_t count, bool exifDir) {
  for (int32_t i = 0; i < count; ++i) {
    TIFDTag tag;
    // Entries are read one after another from the current position. This works because HandleTag
    // fetches distant values through ReadAt, which goes back to where it was.
    ReadTag(tag);
    if (tag.Tag == 0) break;
    HandleTag(tag, exifDir);
  }
}

void TExif::ReadTag(TIFDTag& tag) {
  uint8_t b[12];
  if (!Reader) throw EStreamReadError("EStreamReadError");
  Reader->ReadBuffer(b);
  tag.Tag = Swap16(LE16(b));
  tag.Type = Swap16(LE16(b + 2));
  tag.Count = Swap32(LE32(b + 4));
  // The bytes are kept in file order for short texts, whose letters would be reversed by the swap
  // in "MM" data.
  std::copy(b + 8, b + 12, tag.Raw);
  // Values shorter than four bytes lie at the front of the field, so a 32-bit swap would misplace
  // them. In "MM" data the SHORT 00 06 00 00 is 6, while the whole field would give 0x00060000
  // with a low byte of 0.
  if (tag.Type == 1) {
    // A BYTE value is the first byte of the field in either byte order.
    tag.Value = b[8];
  } else if (tag.Type == 3) {
    // A SHORT keeps its 16 bits; the byte-sized fields take its low byte when they are filled.
    tag.Value = Motorola ? uint32_t((b[8] << 8) | b[9]) : uint32_t(b[8] | (b[9] << 8));
  } else {
    tag.Value = Swap32(LE32(b + 8));
  }
}

bool TExif::ReadAt(uint32_t offset, uint8_t* buffer, int32_t count) {
  if (!Reader) return false;  // the value readers work only during ReadFromStream
  const int64_t pos = Reader->GetPosition();
  // FBase is 64 bits wide, so adding a 32-bit offset from the file cannot wrap around.
  Reader->SetPosition(FBase + offset);
  const int32_t got =
      count > 0 ? Reader->ReadFully(std::span<uint8_t>(buffer, static_cast<size_t>(count)), 0, count) : 0;
  Reader->SetPosition(pos);
  // A partial read counts as failure, so callers use the buffer only when it is completely filled.
  return got == count;
}

std::u16string TExif::ReadAsci(uint32_t offset, uint32_t count) {
  // The limit comes before the allocation, so a damaged count cannot ask for gigabytes, and the
  // cast to int32_t below keeps its value.
  if (count > MaxTextBytes) return {};
  std::vector<uint8_t> bytes(count);
  // Unlike the ratio readers, a text that is cut short raises; within ReadFromStream this ends the
  // whole reading, and the fields set so far stay.
  if (!ReadAt(offset, bytes.data(), static_cast<int32_t>(count))) throw EStreamReadError("EStreamReadError");
  return DecodeText(std::move(bytes));
}

std::u16string TExif::ReadAsci2(uint32_t offset, uint32_t count) {
  return StripCharacterCode(ReadAsci(offset, count));
}

// Count is taken as a number of bytes. "1.0" with its closing zero has Count 4 and comes from Raw;
// one more character makes Value an offset.
std::u16string TExif::ReadText(const TIFDTag& tag, bool comment) {
  std::u16string s;
  if (tag.Count <= 4) {
    // Four bytes or fewer lie in the value field itself.
    s = DecodeText(std::vector<uint8_t>(tag.Raw, tag.Raw + tag.Count));
  } else {
    s = ReadAsci(tag.Value, tag.Count);
  }
  return comment ? StripCharacterCode(s) : s;
}

std::u16string TExif::ReadRatio(uint32_t offset, bool asDecimal) {
  uint8_t b[8];
  try {
    // A ratio that cannot be read gives an empty text instead of an exception, so the directory
    // walk can go on to the next entry.
    if (!ReadAt(offset, b, 8)) return {};
  } catch (const std::exception&) {
    return {};
  }
  const uint32_t num = Swap32(LE32(b));
  const uint32_t den = Swap32(LE32(b + 4));
  if (asDecimal) {
    if (den == 0) return {};
    // to_chars does not follow the locale, so the separator is always a point. The largest
    // quotient, 4294967295.00, takes 13 characters.
    char buf[64];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, double(num) / double(den), std::chars_format::fixed, 2);
    if (ec != std::errc()) return {};
    std::string s(buf, end);
    // At most one zero goes, so one decimal always remains: 28/10 turns from "2.80" into "2.8",
    // and 4/1 from "4.00" into "4.0".
    if (!s.empty() && s.back() == '0') s.pop_back();
    return Ascii(s);
  }
  if (den == 1000000) return u"0";
  uint32_t n = num, d = den;
  // Only a numerator that divides the denominator is reduced: 10/2500 becomes "1/250", while 50/1
  // stays "50/1". The test for 0 comes first because the remainder by 0 is undefined.
  if (n != 0 && d % n == 0) {
    d /= n;
    n = 1;
  }
  return Decimal(static_cast<int32_t>(n)) + u"/" + Decimal(static_cast<int32_t>(d));
}

float TExif::ReadRatio(uint32_t offset) {
  uint8_t b[8];
  try {
    if (!ReadAt(offset, b, 8)) return 0;
  } catch (const std::exception&) {
    return 0;
  }
  const uint32_t den = Swap32(LE32(b + 4));
  // The caller cannot tell this 0 from a true ratio of 0, so the shutter speed case checks the
  // bytes itself first.
  if (den == 0) return 0;
  return static_cast<float>(Swap32(LE32(b))) / static_cast<float>(den);
}

int32_t TExif::ReadLongIntValue(uint32_t offset) {
  uint8_t b[4];
  try {
    if (!ReadAt(offset, b, 4)) return 0;
  } catch (const std::exception&) {
    return 0;
  }
  return static_cast<int32_t>(Swap32(LE32(b)));
}

void TExif::HandleTag(const TIFDTag& tag, bool exifDir) {
  // The descriptions are chosen by a byte; for a SHORT this is the low byte in either byte order,
  // since ReadTag has already arranged the value.
  const uint8_t low = static_cast<uint8_t>(tag.Value);
  if (!exifDir) {
    switch (tag.Tag) {
      case kTagImageDescription:
        ImageDesc = ReadText(tag, false);
        break;
      case kTagMake:
        Make = ReadText(tag, false);
        break;
      case kTagModel:
        Model = ReadText(tag, false);
        break;
      case kTagOrientation:
        Orientation = low;
        OrientationDesc = OrientationName(low);
        break;
      case kTagCopyright:
        RightsNotice = ReadText(tag, false);
        break;
      case kTagDateTime:
        DateTime = ReadText(tag, false);
        break;
      case kTagUserComment:
        // A comment here fills only an empty field. The EXIF directory is read later and assigns
        // without this test, so its comment wins.
        if (UserComment.empty()) UserComment = ReadText(tag, true);
        break;
      case kTagXResolution:
        // A resolution is stored as a rational, so Value is an offset and the four bytes there are
        // the numerator: 72/1 gives 72.
        XResolution = ReadLongIntValue(tag.Value);
        break;
      case kTagYResolution:
        YResolution = ReadLongIntValue(tag.Value);
        break;
      case kTagSoftware:
        Software = ReadText(tag, false);
        break;
      case kTagArtist:
        Artist = ReadText(tag, false);
        break;
      case kTagExifIFDPointer:
        ExifIFDOffset = tag.Value;
        break;
      default:
        break;
    }
    return;
  }
  switch (tag.Tag) {
    case kTagDateTimeOriginal:
      DateTimeOriginal = ReadText(tag, false);
      break;
    case kTagDateTimeDigitized:
      DateTimeDigitized = ReadText(tag, false);
      break;
    case kTagUserComment:
      UserComment = ReadText(tag, true);
      break;
    case kTagExposureTime: {
      std::u16string r = ReadRatio(tag.Value, false);
      // The unit is added only to a value that was read, so a failure leaves the field empty
      // rather than a lone " seconds".
      ExposureTime = r.empty() ? r : r + u" seconds";
      break;
    }
    case kTagFocalLength: {
      std::u16string r = ReadRatio(tag.Value, false);
      FocalLength = r.empty() ? r : r + u" mm";
      break;
    }
    case kTagFNumber:
      FNumber = ReadRatio(tag.Value, true);
      break;
    case kTagShutterSpeedValue: {
      // APEX time value v: the exposure time is 1 / 2^v seconds.
      ShutterSpeed.clear();
      uint8_t b[8];
      bool ok = false;
      try {
        ok = ReadAt(tag.Value, b, 8);
      } catch (const std::exception&) {
      }
      // An unreadable ratio or a zero denominator must stop here, because ReadRatio would return 0
      // and the text would become "1/1 seconds".
      if (!ok || Swap32(LE32(b + 4)) == 0) break;
      const float v = ReadRatio(tag.Value);
      if (v > 16000 && v < 65535) break;
      if (v < 65535) {
        // For v = 8/1 this is 256, and the text becomes "1/256 seconds".
        const double t = std::round(std::pow(2.0, static_cast<double>(v)));
        // The largest finite double has 309 digits before the point, so 400 characters hold any
        // finite t.
        char buf[400];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, t, std::chars_format::fixed, 0);
        // From v = 1024 on the power is infinite; to_chars would write that as a word without an
        // error, so it is tested separately.
        if (!std::isfinite(t) || ec != std::errc()) break;
        ShutterSpeed = u"1/" + Ascii(std::string_view(buf, end)) + u" seconds";
      } else {
        ShutterSpeed = u"1 seconds";
      }
      break;
    }
    case kTagApertureValue:
      // The stored APEX number is written as it is, without conversion to an f-number: 3/1 gives
      // "3.0".
      Aperture = ReadRatio(tag.Value, true);
      break;
    case kTagMaxApertureValue:
      MaxAperture = ReadRatio(tag.Value, true);
      break;
    case kTagExposureProgram:
      ExposureProgram = low;
      ExposureProgramDesc = ExposureProgramName(low);
      break;
    case kTagPixelXDimension:
      // The size may be stored as SHORT or LONG; ReadTag has brought both into Value, so the type
      // does not matter here.
      ExifImageWidth = static_cast<int32_t>(tag.Value);
      break;
    case kTagPixelYDimension:
      ExifImageHeight = static_cast<int32_t>(tag.Value);
      break;
    case kTagMeteringMode:
      MeteringMode = low;
      MeteringModeDesc = MeteringModeName(low);
      break;
    case kTagLightSource:
      LightSource = low;
      LightSourceDesc = LightSourceName(low);
      break;
    case kTagFlash:
      Flash = low;
      FlashDesc = FlashName(low);
      break;
    case kTagISOSpeedRatings:
      // 0 is kept as a number here and becomes "Auto" only in GetISOSpeedRating.
      ISOSpeed = static_cast<uint16_t>(tag.Value);
      break;
    case kTagCompressedBitsPerPixel:
      CompressedBPP = ReadRatio(tag.Value, true);
      break;
    default:
      break;
  }
}

}  // namespace orv
