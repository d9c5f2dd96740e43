/*
 * Builds small EXIF blocks byte by byte, wraps them in a minimal JPEG and checks what TExif makes
 * of them. The Entry helpers describe directory entries, TTiffWriter lays them out in either byte
 * order, ExifJpeg adds the JPEG framing, and Read hands the bytes to TExif as a stream. Several
 * tests read repeatedly into one TExif, because each read has to replace what the previous one
 * left. The tests also pin limits: how far the marker search goes, how many entries a zero count
 * allows, how long a text may be, and what survives a cut file.
 */
#include "imaging/JpegExif.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/tests/JpegMetaTestUtils.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::Append;
using test::Bytes;
using test::MemStream;
using test::Str;

// One directory entry: a number in the value field, or data (texts, rationals) placed after the
// directories when longer than four bytes.
struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  // Holds the number itself for types 1, 3 and 4, and the numerator for type 5; Build ignores it
  // when data is not empty.
  uint32_t value = 0;
  Bytes data = {};
  uint32_t den = 0;  // type 5: value / den
};

// Takes the bytes as they are and adds no terminating zero, so a test controls the exact count.
Entry Text(uint16_t tag, const Bytes& bytes) {
  return Entry{tag, 2, static_cast<uint32_t>(bytes.size()), 0, bytes};
}
// The terminating zero is counted: "LG" becomes 3 bytes and fits the value field, "Canon" becomes
// 6 and goes to the data area.
Entry Text(uint16_t tag, const std::string& s) {
  Bytes b = Str(s);
  b.push_back(0);
  return Text(tag, b);
}
Entry Short(uint16_t tag, uint32_t v) {
  return Entry{tag, 3, 1, v};
}
Entry Long(uint16_t tag, uint32_t v) {
  return Entry{tag, 4, 1, v};
}
// Leaves data empty; Build turns the two numbers into eight bytes in the writer's byte order,
// which is not known here.
Entry Ratio(uint16_t tag, uint32_t num, uint32_t den) {
  return Entry{tag, 5, 1, num, {}, den};
}

// Only the byte order is kept between calls, so one writer can build any number of independent
// blocks.
class TTiffWriter {
 public:
  explicit TTiffWriter(bool mm) : FMM(mm) {}

  // Writes the low 16 bits and drops the rest; 0x8769 becomes 87 69 for MM and 69 87 for II.
  void P16(Bytes& b, uint32_t v) const {
    if (FMM) {
      b.push_back(uint8_t(v >> 8));
      b.push_back(uint8_t(v));
    } else {
      b.push_back(uint8_t(v));
      b.push_back(uint8_t(v >> 8));
    }
  }
  void P32(Bytes& b, uint32_t v) const {
    if (FMM) {
      P16(b, v >> 16);
      P16(b, v & 0xFFFF);
    } else {
      P16(b, v & 0xFFFF);
      P16(b, v >> 16);
    }
  }

  // The TIFF structure: header, IFD0 (with the EXIF pointer when exif is not empty), the EXIF
  // directory, then the data area. countOverride replaces IFD0's entry count.
  Bytes Build(std::vector<Entry> ifd0, const std::vector<Entry>& exif, int countOverride = -1) const {
    // A directory is a 2-byte count, 12 bytes an entry and a 4-byte link. The EXIF pointer is
    // counted here although it is added later. With CameraIfd0's ten entries that gives 2 + 12 *
    // 11 + 4 = 138, so the EXIF directory starts at 8 + 138 = 146.
    const uint32_t ifd0Size = 2 + 12 * uint32_t(ifd0.size() + (exif.empty() ? 0 : 1)) + 4;
    const uint32_t exifAt = 8 + ifd0Size;
    const uint32_t exifSize = exif.empty() ? 0 : 2 + 12 * uint32_t(exif.size()) + 4;
    // Must follow the size computation, which has already allowed for this entry; adding it
    // earlier would count it twice and shift every later offset.
    if (!exif.empty()) ifd0.push_back(Long(0x8769, exifAt));
    Bytes data;
    const uint32_t dataAt = exifAt + exifSize;
    Bytes b = FMM ? Str("MM") : Str("II");
    P16(b, 42);
    P32(b, 8);
    // Appends one directory to b and its long values to data. Both directories share data, so
    // their offsets continue through one area behind them.
    auto dir = [&](const std::vector<Entry>& entries, int count) {
      // An override changes only the stated count; all the entries are still written, so the
      // computed offsets stay right.
      P16(b, count >= 0 ? uint32_t(count) : uint32_t(entries.size()));
      for (const Entry& e : entries) {
        P16(b, e.tag);
        P16(b, e.type);
        P32(b, e.count);
        Bytes payload = e.data;
        if (e.type == 5) {
          P32(payload, e.value);
          P32(payload, e.den);
        }
        if (payload.empty()) {
          // A 16-bit number fills the first two bytes of the field. Written as 32 bits in MM
          // order, 6 would be 00 00 00 06 and its first half would read as 0.
          if (e.type == 3) {
            P16(b, e.value);
            P16(b, 0);
          } else if (e.type == 1) {
            b.push_back(uint8_t(e.value));
            b.insert(b.end(), 3, 0);
          } else {
            P32(b, e.value);
          }
        } else if (payload.size() <= 4) {
          payload.resize(4, 0);
          Append(b, payload);
        } else {
          // The offset counts from the start of the TIFF header and is taken before the append,
          // while data.size() is still the place where this payload will begin.
          P32(b, dataAt + uint32_t(data.size()));
          Append(data, payload);
        }
      }
      P32(b, 0);
    };
    // The order is fixed: exifAt and dataAt assume IFD0, then the EXIF directory, then the data.
    dir(ifd0, countOverride);
    if (!exif.empty()) dir(exif, -1);
    Append(b, data);
    return b;
  }

 private:
  bool FMM;
};

// FF D8, filler up to the APP1 offset, the APP1 segment "Exif\0\0" + TIFF, then the rest of a JPEG.
Bytes ExifJpeg(const Bytes& tiff, size_t app1At = 2) {
  Bytes b{0xFF, 0xD8};
  // At the default of 2 this adds nothing; a smaller value would cut into FF D8.
  b.resize(app1At, 0);
  Bytes payload = Str("Exif");
  payload.insert(payload.end(), 2, 0);
  Append(payload, tiff);
  Append(b, test::Segment(0xE1, payload));
  Append(b, test::Segment(0xDA, Bytes{1, 2, 3}));
  Append(b, Bytes{0x12, 0x34, 0xFF, 0xD9});
  return b;
}

// The temporary stream lives until the call returns, so TExif cannot go on using it after the
// read.
void Read(TExif& exif, const Bytes& jpeg) {
  exif.ReadFromStream(MemStream(jpeg).Get());
}

// Mixes inline values with ones in the data area, so both ways of finding a value are exercised in
// each byte order.
std::vector<Entry> CameraIfd0() {
  return {Text(0x010E, "  A description  "),
          Text(0x010F, "Canon"),
          Text(0x0110, "LG"),  // 3 bytes: inline
          Short(0x0112, 6),
          Text(0x8298, "(c) Someone"),
          Text(0x0132, "2024:02:29 10:00:00"),
          Ratio(0x011A, 72, 1),
          Ratio(0x011B, 300, 1),
          Text(0x0131, "Editor 1.0"),
          Text(0x013B, "Ann Artist")};
}

std::vector<Entry> CameraExif() {
  return {Text(0x9003, "2024:02:29 09:00:00"),
          Text(0x9004, "2024:03:01 09:00:00"),
          Ratio(0x829A, 10, 2500),
          Ratio(0x920A, 35, 1),
          Ratio(0x829D, 28, 10),
          Ratio(0x9201, 8, 1),
          Ratio(0x9202, 4, 1),
          Ratio(0x9205, 1, 3),
          Short(0x8822, 2),
          Short(0xA002, 640),
          Long(0xA003, 480),
          Short(0x9207, 5),
          Short(0x9208, 2),
          Short(0x9209, 25),
          Short(0x8827, 400),
          Ratio(0x9102, 5, 2)};
}

TEST(ExifReading, BothByteOrdersGiveTheSameFields) {
  for (bool mm : {false, true}) {
    SCOPED_TRACE(mm ? "MM" : "II");
    TExif exif;
    Read(exif, ExifJpeg(TTiffWriter(mm).Build(CameraIfd0(), CameraExif())));
    EXPECT_TRUE(exif.HasExif);
    EXPECT_EQ(mm, exif.Motorola);
    // Trailing blanks are dropped but leading ones stay, unlike user comments, which lose both
    // when they have the ASCII prefix.
    EXPECT_EQ(u"  A description", exif.ImageDesc);
    EXPECT_EQ(u"Canon", exif.Make);
    EXPECT_EQ(u"LG", exif.Model);
    EXPECT_EQ(6, exif.Orientation);
    EXPECT_EQ(u"Rotated 90 right", exif.OrientationDesc);
    EXPECT_EQ(u"(c) Someone", exif.RightsNotice);
    EXPECT_EQ(u"2024:02:29 10:00:00", exif.DateTime);
    EXPECT_EQ(72, exif.XResolution);
    EXPECT_EQ(300, exif.YResolution);
    EXPECT_EQ(u"Editor 1.0", exif.Software);
    EXPECT_EQ(u"Ann Artist", exif.Artist);
    EXPECT_EQ(u"2024:02:29 09:00:00", exif.DateTimeOriginal);
    EXPECT_EQ(u"2024:03:01 09:00:00", exif.DateTimeDigitized);
    // 10/2500 is reduced to a numerator of one.
    EXPECT_EQ(u"1/250 seconds", exif.ExposureTime);
    EXPECT_EQ(u"35/1 mm", exif.FocalLength);
    EXPECT_EQ(u"2.8", exif.FNumber);
    // The stored value is an exponent of two: 8/1 gives 2^8 = 256.
    EXPECT_EQ(u"1/256 seconds", exif.ShutterSpeed);
    EXPECT_EQ(u"4.0", exif.Aperture);
    EXPECT_EQ(u"0.33", exif.MaxAperture);
    EXPECT_EQ(u"2.5", exif.CompressedBPP);
    EXPECT_EQ(2, exif.ExposureProgram);
    EXPECT_EQ(u"Normal Program", exif.ExposureProgramDesc);
    EXPECT_EQ(640, exif.ExifImageWidth);
    EXPECT_EQ(480, exif.ExifImageHeight);
    EXPECT_EQ(u"Pattern", exif.MeteringModeDesc);
    EXPECT_EQ(2, exif.LightSource);
    EXPECT_EQ(u"Flourescent", exif.LightSourceDesc);
    EXPECT_EQ(u"Flash (Auto)", exif.FlashDesc);
    EXPECT_EQ(400, exif.ISOSpeed);
    EXPECT_EQ(u"400", exif.GetISOSpeedRating());
  }
}

TEST(ExifReading, MarkerSearchReachesOnlyItsWindow) {
  struct Case {
    size_t offset;
    bool found;
  };
  // Among the early offsets only even ones are found, so 66 works and 67 does not. From 68 on odd
  // ones work too, as 69 shows, and 2065 is the last offset accepted.
  const Case cases[] = {{2, true},  {4, true},  {66, true},   {3, false},   {5, false},   {67, false},
                        {68, true}, {69, true}, {1000, true}, {2065, true}, {2066, false}};
  // "Make" with its zero takes five bytes and lies in the data area, so a match also shows that
  // offsets are resolved from the TIFF header wherever the segment sits.
  const Bytes tiff = TTiffWriter(false).Build({Text(0x010F, "Make")}, {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    TExif exif;
    Read(exif, ExifJpeg(tiff, c.offset));
    EXPECT_EQ(c.found, exif.HasExif);
    EXPECT_EQ(c.found ? u"Make" : u"", exif.Make);
  }
}

TEST(ExifReading, ZeroEntryCountReadsUpToHundredEntries) {
  struct Case {
    size_t fillers;
    bool artistRead;
  };
  // With 99 fillers the artist is entry 100 and is still read; with 100 it is entry 101 and is
  // not.
  const Case cases[] = {{0, true}, {99, true}, {100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fillers);
    std::vector<Entry> ifd0(c.fillers, Short(0x9999, 1));
    ifd0.push_back(Text(0x013B, "Artist"));
    ifd0.push_back(Text(0x010F, "Hidden"));  // after the entry count 100 or the ending tag 0
    TExif exif;
    Bytes tiff = TTiffWriter(true).Build(ifd0, {}, 0);
    // Without fillers the limit of a hundred is far off, so "Hidden" would be read as the second
    // entry. Zeroing its 12 bytes, at 22 to 33, makes it the end mark instead.
    if (c.fillers == 0) {
      // An entry of tag 0 ends the directory before the last entry.
      const size_t last = 8 + 2 + 12;
      std::fill(tiff.begin() + last, tiff.begin() + last + 12, 0);
    }
    Read(exif, ExifJpeg(tiff));
    EXPECT_EQ(c.artistRead ? u"Artist" : u"", exif.Artist);
    EXPECT_EQ(u"", exif.Make);
  }
}

TEST(ExifReading, UserComments) {
  // Uses the form of Text that adds no zero, so the count is exactly the prefix plus the text.
  auto comment = [](const std::string& prefix, const std::string& text) {
    Bytes b = Str(prefix);
    Append(b, Str(text));
    return Text(0x9286, b);
  };
  struct Case {
    Entry entry;
    std::u16string expected;
  };
  // The explicit lengths keep the zeros inside the literals. The ASCII prefix is removed, while
  // the UNICODE one stays in the result: 8 + 4 = 12 characters.
  const Case cases[] = {
      {comment(std::string("ASCII\0\0\0", 8), "word"), u"word"},
      {comment(std::string("ASCII\0\0\0", 8), "  two words  "), u"two words"},
      {comment(std::string("UNICODE\0", 8), "word"), std::u16string(u"UNICODE\0word", 12)},
      {comment("", "plain comment"), u"plain comment"},
  };
  for (const Case& c : cases) {
    TExif exif;
    // The flash entry after the comment shows that the directory is still read on correctly past
    // it.
    Read(exif, ExifJpeg(TTiffWriter(false).Build({}, {c.entry, Short(0x9209, 0)})));
    EXPECT_EQ(c.expected, exif.UserComment);
    EXPECT_EQ(u"No Flash", exif.FlashDesc);
  }
  // IFD0's comment fills only an empty field; the EXIF directory's replaces it.
  TExif exif;
  Read(exif, ExifJpeg(TTiffWriter(false).Build({comment("", "first"), comment("", "second")}, {})));
  EXPECT_EQ(u"first", exif.UserComment);
  Read(exif, ExifJpeg(TTiffWriter(false).Build({comment("", "first")}, {comment("", "from exif")})));
  EXPECT_EQ(u"from exif", exif.UserComment);
}

TEST(ExifReading, RationalsAndShutterSpeeds) {
  struct Case {
    uint16_t tag;
    uint32_t num, den;
    std::u16string TExif::*field;
    std::u16string expected;
  };
  // Shutter speeds go through a power of two: 13/2 gives 2^6.5, about 90.5, shown as 1/91. A zero
  // denominator leaves the field empty, and the very large exponents pin two different results,
  // empty for 20000 and "1 seconds" for 70000.
  const Case cases[] = {
      {0x829A, 1, 1000000, &TExif::ExposureTime, u"0 seconds"},
      {0x829A, 10, 2500, &TExif::ExposureTime, u"1/250 seconds"},
      {0x829A, 3, 10, &TExif::ExposureTime, u"3/10 seconds"},
      {0x829A, 0, 5, &TExif::ExposureTime, u"0/5 seconds"},
      {0x920A, 50, 1, &TExif::FocalLength, u"50/1 mm"},
      {0x829D, 28, 10, &TExif::FNumber, u"2.8"},
      {0x829D, 4, 1, &TExif::FNumber, u"4.0"},
      {0x829D, 56, 10, &TExif::FNumber, u"5.6"},
      {0x829D, 4, 0, &TExif::FNumber, u""},
      {0x9201, 8, 1, &TExif::ShutterSpeed, u"1/256 seconds"},
      {0x9201, 0, 1, &TExif::ShutterSpeed, u"1/1 seconds"},
      {0x9201, 13, 2, &TExif::ShutterSpeed, u"1/91 seconds"},
      {0x9201, 20000, 1, &TExif::ShutterSpeed, u""},
      {0x9201, 70000, 1, &TExif::ShutterSpeed, u"1 seconds"},
      {0x9201, 1, 0, &TExif::ShutterSpeed, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tag << " " << c.num << "/" << c.den);
    TExif exif;
    Read(exif, ExifJpeg(TTiffWriter(true).Build({}, {Ratio(c.tag, c.num, c.den)})));
    EXPECT_EQ(c.expected, exif.*c.field);
  }
}

TEST(ExifReading, DescriptionsAndLongTexts) {
  struct Case {
    size_t length;
    bool read;
  };
  // The length is the exact entry count, since no zero is added; 10000 is the longest text
  // accepted. The Make entry behind it must be read in every case, so a text that is too long is
  // skipped without ending the directory.
  const Case cases[] = {{10000, true}, {10001, false}, {20000, false}};
  for (const Case& c : cases) {
    TExif exif;
    Read(exif,
         ExifJpeg(TTiffWriter(false).Build({Text(0x010E, Bytes(c.length, 'd')), Text(0x010F, "Make")}, {})));
    EXPECT_EQ(c.read ? std::u16string(c.length, u'd') : u"", exif.ImageDesc);
    EXPECT_EQ(u"Make", exif.Make);
  }
  struct Name {
    std::u16string (*fn)(uint8_t);
    uint8_t value;
    std::u16string expected;
  };
  // Pairs values inside each table with ones just past its end, such as 8 and 9 for the exposure
  // program, which must give "Unknown".
  const Name names[] = {
      {OrientationName, 1, u"Normal"},      {OrientationName, 5, u"Rotated 90 left, mirrored"},
      {OrientationName, 9, u"Unknown"},     {ExposureProgramName, 8, u"Landscape Mode"},
      {ExposureProgramName, 9, u"Unknown"}, {MeteringModeName, 2, u"Center Weighted Average"},
      {MeteringModeName, 8, u"Unknown"},    {LightSourceName, 0, u"Unknown"},
      {LightSourceName, 21, u"D65"},        {LightSourceName, 255, u"Other"},
      {FlashName, 0, u"No Flash"},          {FlashName, 7, u"Flash Strobe"}};
  for (const Name& n : names) EXPECT_EQ(n.expected, n.fn(n.value));
}

TEST(ExifReading, MissingOrDamagedBlocksNeverRaise) {
  TExif exif;
  Read(exif, ExifJpeg(TTiffWriter(false).Build({Text(0x010F, "Canon")}, {Short(0x9208, 1)})));
  // With an EXIF block but no speed entry the rating is "Auto"; without a block, as checked below,
  // it is empty.
  EXPECT_EQ(u"Auto", exif.GetISOSpeedRating());
  EXPECT_EQ(u"Daylight", exif.LightSourceDesc);

  // Every field is cleared by the next read.
  const Bytes cases[] = {Str("not a JPEG at all"), Bytes{}, Bytes{0xFF, 0xD8}, test::JpegWith({})};
  for (const Bytes& c : cases) {
    // Fills the object again before each damaged input, so that empty fields afterwards prove they
    // were cleared and not merely never set.
    Read(exif, ExifJpeg(TTiffWriter(false).Build({Text(0x010F, "Canon")}, {Short(0x8827, 100)})));
    ASSERT_EQ(u"100", exif.GetISOSpeedRating());
    EXPECT_NO_THROW(Read(exif, c));
    EXPECT_FALSE(exif.HasExif);
    EXPECT_EQ(u"", exif.Make);
    EXPECT_EQ(0, exif.ISOSpeed);
    EXPECT_EQ(u"", exif.GetISOSpeedRating());
    EXPECT_EQ(nullptr, exif.Reader);
  }

  // Cut inside the EXIF directory: the fields read before the cut stay.
  const Bytes full = ExifJpeg(TTiffWriter(true).Build(
      {Text(0x010F, "LG"), Short(0x0112, 3)},
      {Short(0x8827, 400), Short(0x9208, 3), Text(0x9003, "2024:02:29 09:00:00"), Short(0x9209, 1)}));
  // FF D8, the marker with its length, "Exif" with two zeros, the TIFF header, then IFD0 with its
  // two entries and the EXIF pointer: 2 + 4 + 6 + 8 + 42 = 62.
  const size_t exifDirAt = 2 + 4 + 6 + 8 + (2 + 3 * 12 + 4);
  // Keeps the count, two whole entries and 5 bytes of the third, ending at byte 93. The values
  // expected to survive, "LG" among them, are all stored inline, since the data area is cut off as
  // well.
  const Bytes cut(full.begin(), full.begin() + exifDirAt + 2 + 2 * 12 + 5);
  EXPECT_NO_THROW(Read(exif, cut));
  EXPECT_TRUE(exif.HasExif);
  EXPECT_EQ(u"LG", exif.Make);
  EXPECT_EQ(u"Rotated 180", exif.OrientationDesc);
  EXPECT_EQ(400, exif.ISOSpeed);
  EXPECT_EQ(u"Tungsten", exif.LightSourceDesc);
  EXPECT_EQ(u"", exif.DateTimeOriginal);
  EXPECT_EQ(u"", exif.FlashDesc);
  Read(exif, full);
  EXPECT_EQ(u"2024:02:29 09:00:00", exif.DateTimeOriginal);
  EXPECT_EQ(u"Flash", exif.FlashDesc);

  // The value readers outside a read find no data instead of touching a reader that is gone.
  TExif idle;
  TIFDTag tag;
  // Outside a read, the tag and text readers raise, while the number and ratio readers below
  // answer zero or an empty text.
  EXPECT_THROW(idle.ReadTag(tag), EStreamReadError);
  EXPECT_THROW(idle.ReadAsci(0, 4), EStreamReadError);
  EXPECT_THROW(idle.ReadAsci2(0, 8), EStreamReadError);
  EXPECT_EQ(u"", idle.ReadRatio(0, true));
  EXPECT_EQ(0, idle.ReadRatio(0));
  EXPECT_EQ(0, idle.ReadLongIntValue(0));

  // A file by name.
  test::TTempDir dir;
  const std::string file = dir.File("exif.jpg");
  ASSERT_TRUE(WriteBytesToFile(test::Wide(file), full));
  exif.ReadFromFile(test::Wide(file));
  EXPECT_EQ(u"400", exif.GetISOSpeedRating());
  // A missing file raises nothing and clears the fields that the successful read just before had
  // filled.
  exif.ReadFromFile(test::Wide(dir.File("missing.jpg")));
  EXPECT_FALSE(exif.HasExif);
  EXPECT_EQ(u"", exif.Make);
}

}  // namespace
}  // namespace orv
