/*
 * Checks what the PNG object writes, after loading, editing, copying or building an image from a
 * bitmap. Seeded sample rows are packed into a small file in memory, loaded and saved again. The
 * saved bytes are then cut into chunks, inflated with zlib, read by libpng or loaded into a second
 * object, so the writer is not judged by its own decoder alone. The byte comparisons depend on the
 * rows being reproducible from their seed and on unused bits being zero.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "imaging/SysPng.h"
#include "imaging/SysPngTypes.h"
#include "imaging/tests/PngTestUtils.h"

namespace orv {
namespace {

using test::Chunk;
using test::Deflate;
using test::IHDR;
using test::PngFile;
using test::PutBE;
using test::StreamOfBytes;

const TBytes IEND = Chunk("IEND", {});

// Crc is the value read from the file, not a computed one; the IDAT test works it out again from
// Name and Data.
struct TPngChunk {
  std::string Name;
  TBytes Data;
  uint32_t Crc;
};

// The chunks of a written file, checked against the signature.
std::vector<TPngChunk> ParseChunks(const TBytes& file) {
  const TBytes sig = {137, 80, 78, 71, 13, 10, 26, 10};
  EXPECT_EQ(TBytes(file.begin(), file.begin() + 8), sig);
  std::vector<TPngChunk> chunks;
  size_t at = 8;
  // Reads four bytes with the most significant first: 0, 0, 1, 44 gives 300.
  auto be = [&](size_t p) {
    return uint32_t(file[p]) << 24 | uint32_t(file[p + 1]) << 16 | uint32_t(file[p + 2]) << 8 | file[p + 3];
  };
  // A chunk takes 12 bytes besides its data: length, name and CRC of 4 each. An IHDR at 8 with 13
  // data bytes has its data at 16, its CRC at 29 and the next chunk at 33.
  while (at + 12 <= file.size()) {
    const uint32_t len = be(at);
    TPngChunk c;
    c.Name.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
    c.Data.assign(file.begin() + long(at) + 8, file.begin() + long(at + 8 + len));
    c.Crc = be(at + 8 + len);
    chunks.push_back(c);
    at += 12 + len;
  }
  // One to eleven stray bytes after the last chunk end the loop early and show up here.
  EXPECT_EQ(at, file.size());
  return chunks;
}

TBytes Save(TPNGObject& png) {
  TRef<TMemoryStream> s = New<TMemoryStream>();
  png.SaveToStream(s.Get());
  // Copies the bytes out, so the result does not depend on the local stream.
  return TBytes(s->Bytes().begin(), s->Bytes().end());
}

void Load(TPNGObject& png, const TBytes& bytes) {
  TRef<TMemoryStream> s = StreamOfBytes(bytes);
  png.LoadFromStream(s.Get());
}

TBytes Inflate(const TBytes& z, size_t expected) {
  // The 16 spare bytes let a stream that is slightly too long inflate and show its real size,
  // where an exact buffer would only give a zlib error.
  TBytes out(expected + 16);
  uLongf n = uLongf(out.size());
  EXPECT_EQ(uncompress(out.data(), &n, z.data(), uLong(z.size())), Z_OK);
  out.resize(n);
  return out;
}

// The IDAT chunks of a PNG hold one zlib stream cut at arbitrary places, so their data must be
// joined in file order before inflating.
TBytes IdatStream(const std::vector<TPngChunk>& chunks) {
  TBytes z;
  for (const auto& c : chunks)
    if (c.Name == "IDAT") z.insert(z.end(), c.Data.begin(), c.Data.end());
  return z;
}

int32_t BitsPerPixel(uint8_t colorType, uint8_t depth) {
  // Indexed by colour type: grey 1, RGB 3, palette 1, grey with alpha 2, RGB with alpha 4. Types 1
  // and 5 do not exist and hold 0; the type must not exceed 6.
  const int channels[] = {1, 0, 3, 1, 2, 0, 4};
  return channels[colorType] * depth;
}

// Rows of samples in the file's layout, made from a seed; 16-bit samples keep a zero low byte (the
// decoder keeps only the high byte) and the bits after the last pixel of a row are zero.
std::vector<TBytes> MakeRows(int32_t w, int32_t h, uint8_t colorType, uint8_t depth, uint32_t seed) {
  const int32_t bits = BitsPerPixel(colorType, depth);
  // Rounds up to whole bytes: 13 pixels of 2 bits are 26 bits, which take 4 bytes.
  const int32_t rowBytes = (w * bits + 7) / 8;
  std::vector<TBytes> rows;
  uint32_t x = seed;
  for (int32_t y = 0; y < h; ++y) {
    TBytes row(static_cast<size_t>(rowBytes));
    for (int32_t i = 0; i < rowBytes; ++i) {
      // A linear congruential step with unsigned wrap-around, so a seed gives the same rows on
      // each platform. Bits 16 to 23 are used because the low bits of such a generator repeat
      // quickly. The state carries over from row to row.
      x = x * 1103515245u + 12345u;
      row[size_t(i)] = uint8_t(x >> 16);
      // PNG stores 16-bit samples high byte first, so the odd positions are the low bytes.
      if (depth == 16 && i % 2 == 1) row[size_t(i)] = 0;
    }
    const int32_t usedBits = w * bits;
    // With 26 used bits the last byte holds 2 of them, and the mask 0xFF << 6 cut to a byte is
    // 0xC0. Without this, padding noise would break the exact row comparisons.
    if (usedBits % 8) row.back() &= uint8_t(0xFF << (8 - usedBits % 8));
    rows.push_back(row);
  }
  return rows;
}

// A non-interlaced PNG file of the rows, filter 0; palette images get 2^depth distinct colours.
TBytes MakeFile(int32_t w, int32_t h, uint8_t colorType, uint8_t depth, const std::vector<TBytes>& rows) {
  TBytes raw;
  for (const TBytes& r : rows) {
    raw.push_back(0);
    raw.insert(raw.end(), r.begin(), r.end());
  }
  TBytes plte;
  // The first component is the index itself, which keeps the entries distinct even where i * 7
  // wraps. Entry 5 is (5, 250, 35); tests name colours by this formula.
  if (colorType == 3)
    for (int32_t i = 0; i < (1 << depth); ++i)
      plte.insert(plte.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  TBytes out = PngFile({IHDR(uint32_t(w), uint32_t(h), depth, colorType)});
  // PNG wants the palette after IHDR and before the image data, so it is appended here.
  if (colorType == 3) {
    const TBytes c = Chunk("PLTE", plte);
    out.insert(out.end(), c.begin(), c.end());
  }
  const TBytes idat = Chunk("IDAT", Deflate(raw));
  out.insert(out.end(), idat.begin(), idat.end());
  out.insert(out.end(), IEND.begin(), IEND.end());
  return out;
}

// libpng's rows of a PNG in memory, samples as stored in the file, interlacing undone.
std::vector<TBytes> ReadRowsWithLibpng(const TBytes& file, int& colorType, int& depth) {
  // Read position handed to libpng as its io pointer. The callback must convert to a plain C
  // function pointer, so it cannot capture anything.
  struct TReader {
    const TBytes* File;
    size_t Pos;
  } reader{&file, 0};
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  std::vector<TBytes> rows;
  // libpng reports errors by jumping back to this point. The rows are filled only after
  // png_read_png has returned, so the caller then gets an empty list and its comparison fails too.
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    ADD_FAILURE() << "libpng refused the file";
    return rows;
  }
  png_set_read_fn(p, &reader, [](png_structp ps, png_bytep out, png_size_t n) {
    auto* r = static_cast<TReader*>(png_get_io_ptr(ps));
    // png_error does not return, so the copy below is not reached with too few bytes left.
    if (r->Pos + n > r->File->size()) png_error(ps, "read past the end");
    std::memcpy(out, r->File->data() + r->Pos, n);
    r->Pos += n;
  });
  // The identity transform leaves packed samples, palette indices and 16-bit values as stored,
  // which makes the rows comparable with those of MakeRows.
  png_read_png(p, info, PNG_TRANSFORM_IDENTITY, nullptr);
  colorType = png_get_color_type(p, info);
  depth = png_get_bit_depth(p, info);
  const size_t rowBytes = png_get_rowbytes(p, info);
  // The row pointers belong to the info struct and go with it, so the rows are copied before it is
  // destroyed.
  png_bytepp r = png_get_rows(p, info);
  // libpng leaves the bits after the last pixel of a row as its buffer had them.
  const uint32_t usedBits = png_get_image_width(p, info) * png_get_channels(p, info) * uint32_t(depth);
  for (uint32_t y = 0; y < png_get_image_height(p, info); ++y) {
    rows.emplace_back(r[y], r[y] + rowBytes);
    // The same mask as in MakeRows, so both sides have zero padding.
    if (usedBits % 8) rows.back().back() &= uint8_t(0xFF << (8 - usedBits % 8));
  }
  png_destroy_read_struct(&p, &info, nullptr);
  return rows;
}

// The decoded image as bytes: pixel rows, alpha plane and colour table.
TBytes Decoded(TPNGObject& png) {
  // Palette colours are not part of the result; for palette images the round-trip test compares
  // them entry by entry.
  TChunkIHDR* h = png.GetHeader();
  TBytes out(h->ImageData, h->ImageData + size_t(h->BytesPerRow) * h->IHDRData.Height);
  // The plane has one byte per pixel. An image that loses or gains it gives a result of another
  // length, so the comparison catches that as well.
  if (h->ImageAlpha)
    out.insert(out.end(), h->ImageAlpha, h->ImageAlpha + size_t(h->IHDRData.Width) * h->IHDRData.Height);
  return out;
}

struct TLayout {
  uint8_t ColorType, Depth;
};
// The 15 pairs of colour type and bit depth that PNG allows.
const TLayout Layouts[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                           {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

TEST(PngWriter, EveryLayoutRoundTripsThroughTheDecoderAndLibpng) {
  // Filters is a bit set indexed by the pf constants. The sets are one filter alone, the five
  // lowest bits together, and a pair the writer has to choose from.
  const TFilters filterSets[] = {1 << pfSub, 0x1F, 1 << pfPaeth | 1 << pfAverage};
  for (const TLayout& l : Layouts)
    for (int interlace = 0; interlace < 2; ++interlace)
      for (const TFilters filters : filterSets) {
        SCOPED_TRACE(testing::Message() << "type " << int(l.ColorType) << " depth " << int(l.Depth)
                                        << " adam7 " << interlace << " filters " << int(filters));
        // Neither side is a multiple of 8, so rows below 8 bits end in a partly used byte and
        // Adam7 ends in incomplete blocks. Both sides are above 4, so none of the seven passes is
        // empty.
        const int32_t w = 13, h = 11;
        // The seed depends on the layout only, so the interlace and filter variants of a layout
        // are tested on the same samples.
        const std::vector<TBytes> rows =
            MakeRows(w, h, l.ColorType, l.Depth, uint32_t(l.ColorType * 100 + l.Depth));
        TPNGObject original;
        Load(original, MakeFile(w, h, l.ColorType, l.Depth, rows));
        // The loaded file is not interlaced. Changing the method and the filters affects how the
        // image is saved; the pixels must stay the same.
        original.InterlaceMethod = interlace ? imAdam7 : imNone;
        original.Filters = filters;
        const TBytes file = Save(original);

        TPNGObject back;
        Load(back, file);
        EXPECT_EQ(back.InterlaceMethod, original.InterlaceMethod);
        EXPECT_EQ(Decoded(back), Decoded(original));
        // Decoded covers only the indices, so a damaged palette would go unnoticed without this
        // loop.
        if (l.ColorType == 3) {
          for (int32_t i = 0; i < (1 << l.Depth); ++i)
            EXPECT_EQ(back.GetHeader()->BitmapInfo.Colors[size_t(i)],
                      original.GetHeader()->BitmapInfo.Colors[size_t(i)]);
        }
        // No PNG has these values, so a file libpng refuses also fails the two checks below.
        int colorType = -1, depth = -1;
        // libpng undoes filtering and interlacing, so the result must equal the generated rows
        // whatever settings were used for saving.
        EXPECT_EQ(ReadRowsWithLibpng(file, colorType, depth), rows);
        EXPECT_EQ(colorType, l.ColorType);
        EXPECT_EQ(depth, l.Depth);
      }
}

// An RGB image of noise, which deflate cannot shrink.
TBytes NoiseFile(int32_t w, int32_t h) {
  return MakeFile(w, h, 2, 8, MakeRows(w, h, 2, 8, 7));
}

TEST(PngWriter, IdatChunksAreBoundedAndAddUpToTheStream) {
  TPNGObject png;
  // A row is 1 filter byte plus 300 * 3 samples, so the raw stream has 300 * 901 = 270300 bytes.
  // As noise it stays near that size and needs several chunks under both limits.
  Load(png, NoiseFile(300, 300));
  for (const int32_t maxSize : {65535, 100000}) {
    png.SetMaxIdatSize(maxSize);
    const auto chunks = ParseChunks(Save(png));
    std::vector<size_t> sizes;
    for (const auto& c : chunks)
      if (c.Name == "IDAT") sizes.push_back(c.Data.size());
    // Stops the test here, because back() below needs an element and a single chunk would prove
    // nothing about splitting.
    ASSERT_GE(sizes.size(), 2u);
    // Every chunk but the last must be filled exactly to the limit.
    for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], size_t(maxSize));
    EXPECT_GT(sizes.back(), 0u);
    EXPECT_LE(sizes.back(), size_t(maxSize));
    EXPECT_EQ(Inflate(IdatStream(chunks), 300 * 901).size(), 300u * 901u);
    for (const auto& c : chunks) {
      // The CRC of a chunk covers its name and data but not its length.
      uLong crc = crc32(0, reinterpret_cast<const Bytef*>(c.Name.data()), 4);
      // zlib's crc32 returns its start value when given a null pointer, which an empty vector may
      // supply. Skipping empty data keeps the CRC of the name, as IEND needs.
      if (!c.Data.empty()) crc = crc32(crc, c.Data.data(), uInt(c.Data.size()));
      EXPECT_EQ(c.Crc, uint32_t(crc)) << c.Name;
    }
  }
  const TBytes file = Save(png);
  // The CRC of an IEND chunk is constant, so a complete file ends in these four bytes.
  EXPECT_EQ(TBytes(file.end() - 4, file.end()), (TBytes{0xAE, 0x42, 0x60, 0x82}));
}

TEST(PngWriter, MaxIdatSizeNeverGoesBelowTheDefault) {
  TPNGObject png;
  EXPECT_EQ(png.MaxIdatSize, 65535);
  // The field already holds 65535, so this shows only that a smaller value does not take effect,
  // not whether it is raised or ignored.
  png.SetMaxIdatSize(1000);
  EXPECT_EQ(png.MaxIdatSize, 65535);
  png.SetMaxIdatSize(100000);
  EXPECT_EQ(png.MaxIdatSize, 100000);
}

TEST(PngWriter, CrcIsPngsCrc32) {
  const uint8_t iend[] = {'I', 'E', 'N', 'D'};
  // Update_Crc is only the running step. The caller starts with all ones and inverts the result,
  // which lets data be fed in pieces.
  EXPECT_EQ(Update_Crc(0xFFFFFFFFu, iend, 4) ^ 0xFFFFFFFFu, 0xAE426082u);
  const std::string text = "123456789";
  // 0xCBF43926 is the usual check value of CRC-32 for these nine digits.
  EXPECT_EQ(Update_Crc(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(text.data()), text.size()) ^ 0xFFFFFFFFu,
            0xCBF43926u);
}

// The filter byte of each row of a non-interlaced 8-bit grey image saved with Filters.
std::vector<uint8_t> FilterBytes(const std::vector<TBytes>& rows, TFilters filters) {
  // At 8-bit grey one byte is one pixel, so the row length is the width. At least one row is
  // needed, and all must be equally long.
  const int32_t w = int32_t(rows[0].size()), h = int32_t(rows.size());
  TPNGObject png;
  Load(png, MakeFile(w, h, 0, 8, rows));
  png.Filters = filters;
  const TBytes raw = Inflate(IdatStream(ParseChunks(Save(png))), size_t(h) * size_t(w + 1));
  std::vector<uint8_t> types;
  // Each filtered row takes w + 1 bytes with the filter type first: for a width of 40 the types
  // are at 0, 41, 82 and so on.
  for (int32_t y = 0; y < h; ++y) types.push_back(raw[size_t(y) * size_t(w + 1)]);
  return types;
}

TEST(PngWriter, FilterChoice) {
  const std::vector<TBytes> noise = MakeRows(40, 6, 0, 8, 3);
  // A set with one filter forces it on all six rows, and an empty set acts like None. The numbers
  // are PNG's filter types: 0 None, 1 Sub, 2 Up, 4 Paeth.
  EXPECT_EQ(FilterBytes(noise, 1 << pfNone), std::vector<uint8_t>(6, 0));
  EXPECT_EQ(FilterBytes(noise, 0), std::vector<uint8_t>(6, 0));
  EXPECT_EQ(FilterBytes(noise, 1 << pfSub), std::vector<uint8_t>(6, 1));
  EXPECT_EQ(FilterBytes(noise, 1 << pfPaeth), std::vector<uint8_t>(6, 4));

  // Neither the row itself (what Up gives under a zero row) nor its differences repeat a byte within
  // two places: both score 0 and the row goes out unfiltered.
  TBytes squares;
  // Squares modulo 256. Neighbours differ by 2i + 1 and bytes two apart by 4i + 4, at most 192
  // here, so neither is a multiple of 256. The differences are the distinct odd numbers up to 97.
  for (int i = 0; i < 50; ++i) squares.push_back(uint8_t(i * i));
  EXPECT_EQ(FilterBytes({squares}, 1 << pfSub | 1 << pfUp), std::vector<uint8_t>{0});

  TBytes ramp;
  // Starting at 1 makes the first difference 1 as well, so Sub turns the row into a hundred equal
  // bytes and beats None.
  for (int i = 1; i <= 100; ++i) ramp.push_back(uint8_t(i));
  EXPECT_EQ(FilterBytes({ramp}, 1 << pfNone | 1 << pfSub), std::vector<uint8_t>{1});
  // Two equal rows: Up gives all zeros on the second and wins there.
  EXPECT_EQ(FilterBytes({squares, squares}, 1 << pfSub | 1 << pfUp), (std::vector<uint8_t>{0, 2}));
}

// A loaded 4 x 2 image of the given layout with IHDR, [PLTE,] IDAT, IEND.
void LoadSmall(TPNGObject& png, uint8_t colorType, uint8_t depth = 8) {
  // The fixed seed 1 makes two calls with the same layout load identical images.
  Load(png, MakeFile(4, 2, colorType, depth, MakeRows(4, 2, colorType, depth, 1)));
}

std::vector<std::string> Names(const TPNGObject& png) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < png.Chunks.Count(); ++i) names.push_back(png.Chunks.GetItem(i)->GetChunkName());
  return names;
}

// Returns the message if f throws E. Another standard exception gives a text with a "wrong class"
// prefix, and no exception gives a fixed text, so one string comparison checks class and message
// together.
template <class E, class F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("wrong class: ") + e.what();
  }
  return "no exception";
}

// The tests compare the whole message, so the wording must match the library's text letter by
// letter.
const std::string ChunkExists =
    "The program tried to add a existent critical chunk to the current image which is not allowed.";
const std::string ImageInvalid = "It's not allowed to add a new chunk because the current image is invalid.";
const std::string NotCompatible = "The chunks must be compatible to be assigned.";

TEST(PngChunkEditing, AddingPlacesChunksByKind) {
  TPNGObject png;
  LoadSmall(png, 3, 4);
  // The chunks are added in another order than the expected one: the place comes from the kind.
  // gAMA goes before PLTE, tRNS between PLTE and IDAT, and text after IDAT.
  png.AddText("Title", "x");
  png.Chunks.Add<TChunktRNS>();
  png.Chunks.Add<TChunkgAMA>();
  EXPECT_EQ(Names(png), (std::vector<std::string>{"IHDR", "gAMA", "PLTE", "tRNS", "IDAT", "tEXt", "IEND"}));

  TPNGObject rgb;
  LoadSmall(rgb, 2);
  rgb.Chunks.Add<TChunktRNS>();
  EXPECT_EQ(Names(rgb), (std::vector<std::string>{"IHDR", "tRNS", "IDAT", "IEND"}));
  // A new gAMA holds 1 and saves as such.
  EXPECT_EQ(rgb.Chunks.Add<TChunkgAMA>()->GetValue(), 1u);
}

TEST(PngChunkEditing, AddingIsRefusedForCriticalAndSecondChunks) {
  TPNGObject png;
  LoadSmall(png, 2);
  png.Chunks.Add<TChunkgAMA>();
  EXPECT_EQ(ErrorOf<EPngError>([&] { png.Chunks.Add<TChunkgAMA>(); }), ChunkExists);
  EXPECT_EQ(ErrorOf<EPngError>([&] { png.Chunks.Add<TChunkIHDR>(); }), ChunkExists);
  EXPECT_EQ(ErrorOf<EPngError>([&] { png.Chunks.Add<TChunkIDAT>(); }), ChunkExists);
  // This RGB image has no palette, so the refusal is due to the chunk being critical and not to a
  // duplicate.
  EXPECT_EQ(ErrorOf<EPngError>([&] { png.Chunks.Add<TChunkPLTE>(); }), ChunkExists);
  EXPECT_EQ(ErrorOf<EPngError>([&] { png.Chunks.Add<TChunkIEND>(); }), ChunkExists);
  // Setting a transparent colour creates the tRNS chunk, so the Add below would be a second one.
  png.SetTransparentColor(0);
  EXPECT_EQ(ErrorOf<EPngError>([&] { png.Chunks.Add<TChunktRNS>(); }), ChunkExists);
  const size_t count = size_t(png.Chunks.Count());
  // Without IEND the chunk list counts as invalid, and so does the list of an object that never
  // loaded an image.
  png.Chunks.RemoveChunk(png.Chunks.ItemFromClass<TChunkIEND>());
  EXPECT_EQ(ErrorOf<EPngError>([&] { png.AddText("a", "b"); }), ImageInvalid);
  TPNGObject empty;
  EXPECT_EQ(ErrorOf<EPngError>([&] { empty.AddZtxt("a", "b"); }), ImageInvalid);
  // Only the removed IEND is missing: the refused text chunk left nothing in the list.
  EXPECT_EQ(size_t(png.Chunks.Count()), count - 1);
}

TEST(PngChunkEditing, TimeAndTextChunksAreWrittenAndReadBack) {
  TPNGObject png;
  LoadSmall(png, 0);
  TChunktIME* time = png.Chunks.Add<TChunktIME>();
  // Second 60 is a leap second, which tIME permits.
  time->Year = 2020, time->Month = 2, time->Day = 29, time->Hour = 23, time->Minute = 59, time->Second = 60;
  png.AddText("Title", "A picture");
  png.AddZtxt("Comment", "");
  png.AddZtxt("Author", std::string(300, 'z'));
  const auto chunks = ParseChunks(Save(png));
  bool sawTime = false, sawEmpty = false;
  for (const auto& c : chunks) {
    if (c.Name == "tIME") {
      sawTime = true;
      // The year takes two bytes, high byte first: 7 * 256 + 228 = 2020.
      EXPECT_EQ(c.Data, (TBytes{7, 228, 2, 29, 23, 59, 60}));
    }
    // Two zTXt chunks are written; the first letter picks "Comment" and passes over "Author".
    if (c.Name == "zTXt" && c.Data[0] == 'C') {
      sawEmpty = true;
      // Seven letters, the zero that ends the keyword and compression method 0 make 9 bytes; the
      // zlib stream follows. An empty text is written as a single space, which is also what
      // loading gives back.
      const TBytes head = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
      ASSERT_GT(c.Data.size(), head.size());
      EXPECT_EQ(TBytes(c.Data.begin(), c.Data.begin() + 9), head);
      EXPECT_EQ(Inflate(TBytes(c.Data.begin() + 9, c.Data.end()), 1), TBytes{' '});
    }
  }
  // Without these flags a missing chunk would simply skip the checks in the loop.
  EXPECT_TRUE(sawTime);
  EXPECT_TRUE(sawEmpty);

  TPNGObject back;
  Load(back, Save(png));
  auto* t = back.Chunks.ItemFromClass<TChunktIME>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Year, 2020);
  EXPECT_EQ(t->Second, 60);
  std::vector<std::pair<std::string, std::string>> texts;
  // The cast matches the zTXt chunks too, so compressed and plain texts are collected together in
  // list order.
  for (int32_t i = 0; i < back.Chunks.Count(); ++i)
    if (auto* x = dynamic_cast<TChunktEXt*>(back.Chunks.GetItem(i))) texts.emplace_back(x->Keyword, x->Text);
  EXPECT_EQ(texts, (std::vector<std::pair<std::string, std::string>>{
                       {"Title", "A picture"}, {"Comment", " "}, {"Author", std::string(300, 'z')}}));
}

TEST(PngTransparency, SetAndGetTransparentColour) {
  TPNGObject rgba;
  LoadSmall(rgba, 6);
  EXPECT_EQ(
      ErrorOf<EPNGCannotChangeTransparent>([&] { rgba.SetTransparentColor(0x123456); }),
      "Setting bit transparency color is not allowed for png images containing alpha value for each pixel "
      "(COLOR_RGBALPHA and COLOR_GRAYSCALEALPHA)");
  // The refused call must not leave a tRNS chunk behind.
  EXPECT_EQ(rgba.Chunks.ItemFromClass<TChunktRNS>(), nullptr);

  TPNGObject palette;
  LoadSmall(palette, 3, 4);  // entry i is (i, 255 - i, 7 i)
  palette.SetTransparentColor(ColorRGB(5, 250, 35));
  TBytes trns;
  for (const auto& c : ParseChunks(Save(palette)))
    if (c.Name == "tRNS") trns = c.Data;
  // Entry 5 becomes 0 and the entries before it 255. The list ends there, since PNG treats palette
  // entries without a tRNS value as opaque.
  EXPECT_EQ(trns, (TBytes{255, 255, 255, 255, 255, 0}));
  EXPECT_EQ(palette.GetTransparentColor(), ColorRGB(5, 250, 35));
  EXPECT_EQ(palette.GetTransparencyMode(), ptmBit);

  TPNGObject rgb;
  LoadSmall(rgb, 2);
  // Without a tRNS chunk the result is 0, which equals black; a caller cannot tell the two apart
  // by this value.
  EXPECT_EQ(rgb.GetTransparentColor(), 0u);
  rgb.SetTransparentColor(ColorRGB(1, 2, 3));
  EXPECT_EQ(rgb.GetTransparentColor(), ColorRGB(1, 2, 3));
  TBytes rgbTrns;
  for (const auto& c : ParseChunks(Save(rgb)))
    if (c.Name == "tRNS") rgbTrns = c.Data;
  // tRNS stores 16 bits per component, so each 8-bit value follows a zero byte.
  EXPECT_EQ(rgbTrns, (TBytes{0, 1, 0, 2, 0, 3}));
  rgb.RemoveTransparency();
  EXPECT_EQ(rgb.Chunks.ItemFromClass<TChunktRNS>(), nullptr);

  TPNGObject grey;
  LoadSmall(grey, 0);
  grey.SetTransparentColor(ColorRGB(9, 8, 7));
  // A grey image keeps one value, here the first component, and reads it back for all three. In
  // the file that is one 16-bit number.
  EXPECT_EQ(grey.GetTransparentColor(), ColorRGB(9, 9, 9));
  EXPECT_EQ(grey.Chunks.ItemFromClass<TChunktRNS>()->DataSize, 2u);
}

TEST(PngTransparency, CreateAlphaAddsAnOpaqueChannel) {
  TPNGObject rgb;
  LoadSmall(rgb, 2);
  const TBytes colours = Decoded(rgb);
  rgb.CreateAlpha();
  TPNGObject back;
  Load(back, Save(rgb));
  EXPECT_EQ(back.GetHeader()->IHDRData.ColorType, 6);
  TBytes expected = colours;
  // One opaque alpha byte for each of the 4 * 2 pixels, after unchanged colour rows.
  expected.insert(expected.end(), 8, 255);
  EXPECT_EQ(Decoded(back), expected);

  // Two-bit grey widens to 8-bit grey and alpha with the same greys.
  TPNGObject grey;
  LoadSmall(grey, 0, 2);
  // Compared as colours, because the stored bytes change: four pixels share a byte before and each
  // has its own afterwards.
  std::vector<uint32_t> before;
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) before.push_back(grey.GetPixels(x, y));
  grey.CreateAlpha();
  TPNGObject greyBack;
  Load(greyBack, Save(grey));
  EXPECT_EQ(greyBack.GetHeader()->IHDRData.ColorType, 4);
  EXPECT_EQ(greyBack.GetHeader()->IHDRData.BitDepth, 8);
  std::vector<uint32_t> after;
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) after.push_back(greyBack.GetPixels(x, y));
  EXPECT_EQ(after, before);
  EXPECT_EQ(greyBack.GetAlphaScanline(1)[3], 255);

  TPNGObject palette;
  LoadSmall(palette, 3, 2);
  palette.CreateAlpha();
  auto* trns = palette.Chunks.ItemFromClass<TChunktRNS>();
  ASSERT_NE(trns, nullptr);
  // For a palette image the alpha goes into a tRNS chunk with one entry per colour, 2^2 = 4.
  EXPECT_EQ(trns->DataSize, 4u);
  EXPECT_FALSE(trns->BitTransparency);
}

TEST(PngCopies, AssignCopiesEverythingAndRefusesIncompatibleChunks) {
  TPNGObject source;
  LoadSmall(source, 3, 4);
  source.SetTransparentColor(ColorRGB(2, 253, 14));
  source.AddText("k", "v");
  TChunktIME* t = source.Chunks.Add<TChunktIME>();
  t->Year = 1999;
  source.InterlaceMethod = imAdam7;
  source.Filters = 1 << pfUp;
  TPNGObject copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.Filters, source.Filters);
  EXPECT_EQ(Names(copy), Names(source));
  // Equal files cover chunk data, palette, interlacing and filters in one comparison.
  EXPECT_EQ(Save(copy), Save(source));
  TPNGObject other;
  source.AssignTo(&other);
  EXPECT_EQ(Save(other), Save(source));
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Chunks.Count(), 0);

  // A copy of an image with a gamma other than identity writes the same file values.
  TPNGObject bright;
  TBytes gama;
  PutBE(gama, 100000);
  const std::vector<TBytes> rows = MakeRows(4, 2, 2, 8, 5);
  TBytes raw;
  // Builds the same unfiltered rows as MakeFile, which has no place for a gAMA chunk.
  for (const TBytes& r : rows) raw.push_back(0), raw.insert(raw.end(), r.begin(), r.end());
  Load(bright, PngFile({IHDR(4, 2, 8, 2), Chunk("gAMA", gama), Chunk("IDAT", Deflate(raw)), IEND}));
  TPNGObject brightCopy;
  brightCopy.Assign(&bright);
  EXPECT_EQ(Save(brightCopy), Save(bright));

  // These chunks are never added to the list of copy; only their classes matter for the refusal.
  TChunkIHDR header(&copy);
  TChunkgAMA gamma(&copy);
  TChunkPLTE plte(&copy);
  TChunktEXt text(&copy);
  EXPECT_EQ(ErrorOf<EPngError>([&] { header.Assign(&gamma); }), NotCompatible);
  EXPECT_EQ(ErrorOf<EPngError>([&] { gamma.Assign(&plte); }), NotCompatible);
  EXPECT_EQ(ErrorOf<EPngError>([&] { plte.Assign(&text); }), NotCompatible);
}

TEST(PngPixels, SinglePixelsInsideAndOutside) {
  TPNGObject rgb;
  LoadSmall(rgb, 2);
  rgb.SetPixels(1, 1, ColorRGB(10, 20, 30));
  EXPECT_EQ(rgb.GetPixels(1, 1), ColorRGB(10, 20, 30));
  // One point just beyond each edge: left, right, bottom and top.
  for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{-1, 0}, {4, 0}, {0, 2}, {0, -1}}) {
    EXPECT_EQ(rgb.GetPixels(x, y), 0u);
    rgb.SetPixels(x, y, 0xFFFFFF);  // nothing happens
  }
  const TBytes before = Decoded(rgb);
  rgb.SetPixels(4, 1, 0xFFFFFF);
  EXPECT_EQ(Decoded(rgb), before);

  TPNGObject palette;
  LoadSmall(palette, 3, 2);  // entries (0,255,0) (1,254,7) (2,253,14) (3,252,21)
  palette.SetPixels(2, 0, ColorRGB(3, 250, 20));
  // The colour is not in the palette, so the nearest entry is taken: entry 3 is off by 0, 2 and 1.
  EXPECT_EQ(palette.GetPixels(2, 0), ColorRGB(3, 252, 21));
  // Four 2-bit pixels share a byte, leftmost in the highest bits, so pixel 2 sits under the mask
  // 0x0C.
  EXPECT_EQ(palette.GetScanline(0)[0] & 0x0C, 3 << 2);
  palette.SetPixels(2, 0, ColorRGB(0, 255, 0));
  EXPECT_EQ(palette.GetScanline(0)[0] & 0x0C, 0);

  TPNGObject grey;
  Load(grey, MakeFile(2, 1, 0, 1, {TBytes{0x80}}));
  EXPECT_EQ(grey.GetPixels(0, 0), 0xFFFFFFu);
  EXPECT_EQ(grey.GetPixels(1, 0), 0u);
  grey.SetPixels(1, 0, ColorRGB(240, 240, 240));
  // 240 is nearer to white than to black, so the bit of pixel 1 is set: 0x80 | 0x40 = 0xC0.
  EXPECT_EQ(grey.GetScanline(0)[0], 0xC0);
  ASSERT_NE(grey.GetPalette(), nullptr);
  EXPECT_EQ(grey.GetPalette()->LogPalette.palNumEntries, 256);
  EXPECT_EQ(rgb.GetPalette(), nullptr);
}

TEST(PngWriter, LayoutsWithoutAnEncodingAreRefusedBeforeWriting) {
  TPNGObject rgb;
  LoadSmall(rgb, 2);
  rgb.GetHeader()->IHDRData.BitDepth = 4;
  TRef<TMemoryStream> s = New<TMemoryStream>();
  EXPECT_THROW(rgb.SaveToStream(s.Get()), EPngError);
  // Size 0 means that not even the signature went out. The three cases share this stream, so each
  // must leave it empty.
  EXPECT_EQ(s->GetSize(), 0);

  TPNGObject grown;  // a header changed after its image was made
  LoadSmall(grown, 0);
  // The pixel buffer was made for a width of 4; writing rows of 400 would read beyond it.
  grown.GetHeader()->IHDRData.Width = 400;
  EXPECT_THROW(grown.SaveToStream(s.Get()), EPngError);
  EXPECT_EQ(s->GetSize(), 0);

  TPNGObject headless;  // palette and image data without the header that holds them
  LoadSmall(headless, 3, 2);
  headless.Chunks.RemoveChunk(headless.Chunks.GetItem(0));
  EXPECT_THROW(headless.SaveToStream(s.Get()), EPngError);
  EXPECT_EQ(s->GetSize(), 0);
}

TEST(PngFromBitmap, AssignHandleMakesAnRgbOrPaletteImage) {
  TMaxBitmapInfo info{};
  // 3 x 2 pixels at 32 bits. A positive height means that the rows are stored bottom-up.
  info.Header = TBMInfoHeader{40, 3, 2, 1, 32, 0, 0, 0, 0, 0, 0};
  TRef<HDC> dc = CreateCompatibleDC(nullptr);
  uint8_t* bits = nullptr;
  TRef<HBITMAP> bmp = CreateDIBSection(dc.Get(), info, 0, bits, nullptr, 0);
  ASSERT_NE(bits, nullptr);
  for (int i = 0; i < 24; ++i) bits[i] = uint8_t(i * 10);
  TPNGObject png;
  png.AssignHandle(bmp.Get(), true, ColorRGB(1, 2, 3));
  EXPECT_EQ(Names(png), (std::vector<std::string>{"IHDR", "tRNS", "IDAT", "IEND"}));
  TPNGObject back;
  Load(back, Save(png));
  EXPECT_EQ(back.GetHeader()->IHDRData.ColorType, 2);
  // Bits row 0 is the bottom row: pixel (0, 1) is bytes 0..3 (blue, green, red, alpha).
  EXPECT_EQ(back.GetPixels(0, 1), ColorRGB(20, 10, 0));
  // Pixel (2, 0) is in bits row 1, at byte 12 + 2 * 4 = 20: blue 200, green 210, red 220.
  EXPECT_EQ(back.GetPixels(2, 0), ColorRGB(220, 210, 200));
  EXPECT_EQ(back.GetTransparentColor(), ColorRGB(1, 2, 3));

  info.Header.Bpp = 4;
  uint8_t* bits4 = nullptr;
  TRef<HBITMAP> bmp4 = CreateDIBSection(dc.Get(), info, 0, bits4, nullptr, 0);
  // The indices 1, 2 and 3 of the bottom row, two to a byte with the left one in the high half.
  // They come back in scanline 1.
  bits4[0] = 0x12;
  bits4[1] = 0x30;
  png.AssignHandle(bmp4.Get(), false, 0);
  // The object is reused: the new image replaces the chunks of the former one, including its tRNS.
  EXPECT_EQ(Names(png), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
  EXPECT_EQ(png.Chunks.ItemFromClass<TChunkPLTE>()->Count, 16);
  TPNGObject back4;
  Load(back4, Save(png));
  EXPECT_EQ(back4.GetScanline(1)[0], 0x12);
  EXPECT_EQ(back4.GetScanline(1)[1], 0x30);

  EXPECT_THROW(png.AssignHandle(nullptr, false, 0), EPngError);
  DeleteDC(std::move(dc));
}

}  // namespace
}  // namespace orv
