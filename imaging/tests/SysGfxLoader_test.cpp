/*
 * Checks the loader for a container made of a magic, a counted list of text fields and a deflated
 * BMP file. The helpers build such containers byte by byte, and the tests then alter one part at a
 * time. Loading reads and checks the header; the picture is decoded later, at the first request
 * for a bitmap. Faults in the header therefore make the load itself fail, with the stream put back
 * to where it was, while damaged picture data still gives a store and shows up in its bitmap.
 */
#include "imaging/SysGfxLoader.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxStreamUtils.h"
#include "foundation/wpZLib.h"
#include "imaging/PixelBudget.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// Writes the low byte first, whatever the byte order of the machine. The string must already be
// long enough, since bytes are replaced and not appended.
void Put16(std::string& s, size_t at, uint32_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char((v >> 8) & 0xFF);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  Put16(s, at, v & 0xFFFF);
  Put16(s, at + 2, v >> 16);
}

// A 32-bit bottom-up BMP file of W x H pixels, all of Color.
std::string Bmp32(int w, int h, TFColorA color) {
  // A BMP file header of 14 bytes and an info header of 40 make 54 bytes, which is also the offset
  // of the pixels. Fields not written below stay zero, which means no compression.
  std::string f(54, '\0');
  f[0] = 'B';
  f[1] = 'M';
  Put32(f, 2, uint32_t(54 + w * h * 4));
  Put32(f, 10, 54);
  Put32(f, 14, 40);
  Put32(f, 18, uint32_t(w));
  // A positive height marks the rows as stored bottom-up. With a single colour the row order makes
  // no difference to the tests.
  Put32(f, 22, uint32_t(h));
  Put16(f, 26, 1);
  Put16(f, 28, 32);
  // At four bytes per pixel a row is always a multiple of four bytes long, so no padding is
  // needed.
  for (int i = 0; i < w * h; ++i) {
    f.push_back(char(color.B));
    f.push_back(char(color.G));
    f.push_back(char(color.R));
    f.push_back(char(color.A));
  }
  return f;
}

std::string RawDeflate(const std::string& data) {
  TRef<TMemoryStream> out = New<TMemoryStream>();
  {
    // The inner block matters: releasing the deflate stream writes out what it still holds, so the
    // size of the output may be read just after the block has ended.
    TRef<TDeflateStream> z = New<TDeflateStream>(out.Get(), zcDefault);
    z->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  }
  std::string packed(size_t(out->GetSize()), '\0');
  // Writing left the position at the end, and reading must start from the beginning.
  out->SetPosition(0);
  out->ReadBuffer(std::span<uint8_t>(reinterpret_cast<uint8_t*>(packed.data()), packed.size()));
  return packed;
}

// The prefix counts bytes, not characters, so an accented letter in UTF-8 counts as two. Texts
// must stay below 65536 bytes, because higher bits of the length are dropped.
std::string GfxString(const std::string& text) {
  std::string s(2, '\0');
  Put16(s, 0, uint32_t(text.size()));
  return s + text;
}

using TFields = std::vector<std::pair<std::string, std::string>>;

std::string Container(const TFields& fields, const std::string& packed) {
  std::string s = "QXGF";
  // Makes room for the field count before Put16 fills it in.
  s += std::string(2, '\0');
  Put16(s, 4, uint32_t(fields.size()));
  for (const auto& [name, value] : fields) s += GfxString(name) + GfxString(value);
  return s + packed;
}

// Width and Height must match the packed picture for a normal load. OriginalSize need not: a 3 x 2
// file has 54 + 24 = 78 bytes and loads with "99" all the same.
TFields StdFields(int w, int h) {
  return {{"File", "pic.bmp"},
          {"Width", std::to_string(w)},
          {"Height", std::to_string(h)},
          {"OriginalSize", "99"}};
}

// A stream holding three junk bytes and then Data, positioned on Data, so restoring is visible.
TRef<TStringStream> StreamOf(const std::string& data) {
  TRef<TStringStream> s = New<TStringStream>("\xEE\xEE\xEE" + data);
  // The tests compare with 3 afterwards; had the stream started at 0, returning to the start of
  // the container would look the same as rewinding the whole stream.
  s->SetPosition(3);
  return s;
}

TRef<TBitmapStore> Load(TStream* s, const std::u16string& name) {
  return LoadGfxImage(TRef<TStream>(s), name, false, nullptr);
}

TDirectBitmap* Level0(TBitmapStore* store) {
  // The static cast is valid for stores made by this loader, so callers pass a non-null result of
  // Load. Asking for the bitmap triggers the decoding, and the result may be null.
  return dynamic_cast<TDirectBitmap*>(static_cast<TGfxBitmapStore*>(store)->Image->GetBitmap());
}

TEST(ContainerImage, TransparentBmpStaysTransparentOnlyUnderPng) {
  // Each pixel of the packed BMP has alpha 0. Whether that is kept depends on the name given to
  // the loader, in any letter case, and not on the File field, which is "pic.bmp" in each of the
  // cases.
  const std::string data = Container(StdFields(3, 2), RawDeflate(Bmp32(3, 2, TFColorA{10, 20, 30, 0})));
  struct Case {
    const char16_t* Name;
    int Alpha;
  };
  for (const Case c :
       {Case{u"pic.png", 0}, Case{u"pic.PNG", 0}, Case{u"pic.bmp", 255}, Case{u"pic.qxgfx", 255}}) {
    TRef<TStringStream> s = StreamOf(data);
    TRef<TBitmapStore> store = Load(s.Get(), c.Name);
    ASSERT_TRUE(store) << test::Utf8(c.Name);
    EXPECT_EQ(store->Params.Size.cx, 3);
    EXPECT_EQ(store->Params.Size.cy, 2);
    EXPECT_EQ(store->Params.PixelFormat, PF_BGRA8);
    TDirectBitmap* b = Level0(store.Get());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Rows32[1][2].A, c.Alpha) << test::Utf8(c.Name);
    // The colour is given in the order B, G, R, A, so the third number is red; it must survive
    // even where alpha is raised to 255.
    EXPECT_EQ(b->Rows32[1][2].R, 30);
    // Deeper levels are halved from level 0.
    TBitmap* level1 = store->GetBitmap(1, PF_BGRA8, nullptr);
    ASSERT_TRUE(level1);
    // A width of 3 halves to 2, so odd sizes are rounded up.
    EXPECT_EQ(level1->Width, 2);
  }
}

TEST(ContainerImage, FieldsInAnyOrderFirstOneCounts) {
  const std::string packed = RawDeflate(Bmp32(4, 2, CLA_BLUE));
  // The unknown field and the one with an empty name must not disturb loading. Of the two Width
  // entries the first, 4, agrees with the packed picture; taking 9 would give a wrong size.
  const TFields fields = {{"Comment", "ignored"},
                          {"Height", "2"},
                          {"OriginalSize", "1234"},
                          {"Width", "4"},
                          {"File", "\xC3\xA9t\xC3\xA9.png"},
                          {"Width", "9"},
                          {"", ""}};
  TRef<TStringStream> s = StreamOf(Container(fields, packed));
  TRef<TBitmapStore> store = Load(s.Get(), u"x.qxgfx");
  ASSERT_TRUE(store);
  TGfxImage* image = static_cast<TGfxBitmapStore*>(store.Get())->Image.Get();
  EXPECT_EQ(image->Width, 4);
  EXPECT_EQ(image->OriginalSize, 1234);
  EXPECT_EQ(image->File, u"\u00e9t\u00e9.png");
  // SourceName comes from the argument of the load, while File comes from the container, decoded
  // from UTF-8.
  EXPECT_EQ(image->SourceName, u"x.qxgfx");
  std::u16string comment;
  EXPECT_TRUE(image->ReadString(u"Comment", comment));
  EXPECT_EQ(comment, u"ignored");
  EXPECT_EQ(image->ReadField(u"width"), nullptr);  // names keep their case
  EXPECT_EQ(Level0(store.Get())->Width, 4);
}

TEST(ContainerImage, RefusedHeadersKeepThePosition) {
  const std::string packed = RawDeflate(Bmp32(2, 2, CLA_BLUE));
  // Gives a valid container in which the value of one field is replaced, so a refusal can be put
  // down to that field.
  auto with = [&](const std::string& name, const std::string& value) {
    TFields f = StdFields(2, 2);
    for (auto& [n, v] : f) {
      if (n == name) v = value;
    }
    return Container(f, packed);
  };
  TFields noFile = StdFields(2, 2);
  noFile.erase(noFile.begin());
  std::string cutFields = Container(StdFields(2, 2), "");
  // Twelve bytes hold the magic (4), the count (2), a name length (2) and "File" (4). The list
  // therefore ends before the first value, although four fields were promised.
  cutFields = cutFields.substr(0, 12);
  // 32768 in each direction gives 2^30 pixels. Each number is acceptable alone, so it is the
  // product that must be refused.
  const std::string big = std::to_string(int64_t(1) << 15);
  struct Case {
    const char* Name;
    std::string Data;
  };
  // The cases cover the magic, number syntax, number range (4294967296 is 2^32), missing fields,
  // sizes that are not positive and text that is not UTF-8. The packed data is not what makes them
  // fail.
  const Case cases[] = {
      {"no magic", "QXGG" + with("Width", "2").substr(4)},
      {"letter in Width", with("Width", "2a")},
      {"Height not a number", with("Height", "")},
      {"OriginalSize too large", with("OriginalSize", "4294967296")},
      {"no File", Container(noFile, packed)},
      {"field list cut short", cutFields},
      {"zero Width", with("Width", "0")},
      {"negative Height", with("Height", "-2")},
      {"above the pixel budget",
       Container({{"File", "f"}, {"Width", big}, {"Height", big}, {"OriginalSize", "1"}}, packed)},
      {"invalid UTF-8 value", with("File", "\xFF\xFE")},
  };
  for (const Case& c : cases) {
    TRef<TStringStream> s = StreamOf(c.Data);
    EXPECT_FALSE(Load(s.Get(), u"f.qxgfx")) << c.Name;
    // A refusal must leave the stream at the start of the data, so that another loader can try it
    // from there.
    EXPECT_EQ(s->GetPosition(), 3) << c.Name;
  }
}

TEST(ContainerImage, TruncatedCountRaisesOutOfTheLoader) {
  // The magic matches, but one or both bytes of the count are missing. From there on the end of
  // the data is an error that reaches the caller as an exception, and the position is restored
  // even so.
  for (const std::string& data : {std::string("QXGF\x01"), std::string("QXGF")}) {
    TRef<TStringStream> s = StreamOf(data);
    EXPECT_THROW(Load(s.Get(), u"f.bmp"), EStreamReadError);
    EXPECT_EQ(s->GetPosition(), 3);
  }
  // Fewer than four bytes: simply not a container.
  TRef<TStringStream> s = StreamOf("QXG");
  EXPECT_FALSE(Load(s.Get(), u"f.bmp"));
  EXPECT_EQ(s->GetPosition(), 3);
}

TEST(ContainerImage, DamagedDataGivesOneGreenPictureOfTheFieldSize) {
  // A 5 x 3 BMP with 32 bits takes 54 + 60 = 114 bytes, against 8 MiB here. The unpacking has to
  // be limited by the field size, not by what the data claims.
  std::string bomb(8 << 20, '\0');  // inflates far beyond what a 5 x 3 picture can need
  struct Case {
    const char* Name;
    std::string Packed;
  };
  const Case cases[] = {
      {"not deflate", std::string("\xFF\xFF\xFF\xFF garbage", 12)},
      {"deflate cut short", RawDeflate(Bmp32(5, 3, CLA_BLUE)).substr(0, 20)},
      {"decodes to another size", RawDeflate(Bmp32(6, 3, CLA_BLUE))},
      {"inflates past any BMP of the size", RawDeflate(bomb)},
  };
  for (const Case& c : cases) {
    TRef<TStringStream> s = StreamOf(Container(StdFields(5, 3), c.Packed));
    TRef<TBitmapStore> store = Load(s.Get(), u"f.qxgfx");
    // The store exists in spite of the damage, because the packed data is not looked at before the
    // first GetBitmap.
    ASSERT_TRUE(store) << c.Name;
    TGfxImage* image = static_cast<TGfxBitmapStore*>(store.Get())->Image.Get();
    TDirectBitmap* first = image->GetBitmap();
    // The replacement is opaque green and takes its size from the fields, also where the data
    // decodes to 6 x 3, so the announced size stays true.
    ASSERT_TRUE(first) << c.Name;
    EXPECT_EQ(first->Width, 5) << c.Name;
    EXPECT_EQ(first->Height, 3) << c.Name;
    const TFColorA px = first->Rows32[2][4];
    EXPECT_TRUE(px.G == 255 && px.R == 0 && px.B == 0 && px.A == 255) << c.Name;
    // The packed data is released after the attempt. The next call must therefore return the same
    // bitmap and cannot decode again.
    EXPECT_EQ(image->Data.Get(), nullptr);
    EXPECT_EQ(image->GetBitmap(), first) << c.Name;
  }
  // Data the BMP reader refuses without raising: no picture at all, also on the second call.
  TRef<TStringStream> s =
      StreamOf(Container(StdFields(5, 3), RawDeflate("BM but not a bitmap header at all")));
  TRef<TBitmapStore> store = Load(s.Get(), u"f.qxgfx");
  ASSERT_TRUE(store);
  // Unlike the cases above, this ends in null and not in a green picture, so callers must check
  // the result even when the store was loaded.
  EXPECT_EQ(store->GetBitmap(0, nullptr, nullptr), nullptr);
  EXPECT_EQ(static_cast<TGfxBitmapStore*>(store.Get())->Image->GetBitmap(), nullptr);
}

TEST(ContainerImage, EveryStoreHasANameOnlyProfile) {
  TRef<TStringStream> s = StreamOf(Container(StdFields(1, 1), RawDeflate(Bmp32(1, 1, CLA_BLUE))));
  TRef<TBitmapStore> store = Load(s.Get(), u"shows/pic.gif|framesatlas");
  ASSERT_TRUE(store);
  auto* profile = dynamic_cast<TDumpColorProfile*>(store->ColorProfile.Get());
  ASSERT_TRUE(profile);
  // The whole name is kept, including the part after the bar, and the profile carries no data.
  EXPECT_EQ(profile->Name, u"shows/pic.gif|framesatlas");
  EXPECT_EQ(profile->Data, nullptr);
}

TEST(ContainerImage, ComesFirstThroughTheRegistry) {
  const std::string data = Container(StdFields(2, 1), RawDeflate(Bmp32(2, 1, TFColorA{1, 2, 3, 0})));
  // The names point to several formats, but the content decides: the container must be recognised
  // before a loader chosen by extension gets the data.
  for (const char16_t* name : {u"a.bmp", u"a.png", u"a.dib", u"a.qxgfx", u"a.gif|framesatlas"}) {
    TRef<TImage> image = LoadImageFromStrRes(TByteString(data), name);
    ASSERT_TRUE(image) << test::Utf8(name);
    EXPECT_TRUE(dynamic_cast<TGfxBitmapStore*>(image->Store.Get())) << test::Utf8(name);
  }
}

TEST(ContainerImage, PackedDataFromAPartialStreamKeepsItsProgress) {
  // The container is an item inside a larger stream: its pixel data is read later through a window
  // that reports progress like the item's own window.
  const std::string data = Container(StdFields(64, 64), RawDeflate(Bmp32(64, 64, CLA_BLUE)));
  TRef<TStringStream> whole = New<TStringStream>("head" + data);
  // The window starts after the four bytes of "head", so positions inside the item differ from
  // those in the whole stream.
  TRef<TPartialStream> item = New<TPartialStream>(whole.Get(), 4, int64_t(data.size()), false);
  int calls = 0;
  // The callback gets the address of the counter as its untyped argument, so the counter has to
  // exist for as long as streams may report to it.
  item->SetProgressCallback(
      TProgressCallback([](void* counter, TStream*) { ++*static_cast<int*>(counter); }, &calls), 256);
  TRef<TBitmapStore> store = Load(item.Get(), u"i.qxgfx");
  ASSERT_TRUE(store);
  TGfxImage* image = static_cast<TGfxBitmapStore*>(store.Get())->Image.Get();
  auto* window = dynamic_cast<TPartialStream*>(image->Data.Get());
  ASSERT_TRUE(window);
  // The loader has made a window of its own for the packed data and passed on the step of the
  // item's window.
  EXPECT_EQ(window->Step(), 256);
  // Reading the header may have counted already. Starting again from zero shows that the decoding
  // itself reports progress.
  calls = 0;
  ASSERT_TRUE(image->GetBitmap());
  EXPECT_EQ(image->GetBitmap()->Width, 64);
  EXPECT_GT(calls, 0);
}

TEST(ContainerImage, ReadGfxStringCases) {
  struct Case {
    std::string Data;
    bool Result;
    std::u16string Text;
  };
  // The old text is replaced in each case, even on failure. A length that cannot be read or
  // invalid UTF-8 gives false. A length of 5 with two bytes following gives true with an empty
  // text, so true alone does not prove that the text was complete.
  const Case cases[] = {
      {"", false, u""},
      {"\x01", false, u""},
      {std::string("\x00\x00", 2), true, u""},
      {std::string("\x03\x00", 2) + "abc", true, u"abc"},
      {std::string("\x05\x00", 2) + "ab", true, u""},
      {std::string("\x02\x00", 2) + "\xC3\x28", false, u""},
  };
  for (const Case& c : cases) {
    TRef<TStringStream> s = New<TStringStream>(c.Data);
    std::u16string text = u"old";
    EXPECT_EQ(ReadGfxString(s.Get(), text), c.Result) << c.Data;
    EXPECT_EQ(text, c.Text) << c.Data;
  }
  EXPECT_EQ(New<TFieldValue>(u"-42")->GetInteger(), -42);
  test::TStdOutCapture out;
  // The digits before the first foreign character count, and the rest is reported. The loader is
  // stricter and refuses a Width of "2a", as tested above.
  EXPECT_EQ(New<TFieldValue>(u"12x")->GetInteger(), 12);
  EXPECT_TRUE(out.Contains("Assertion"));
}

}  // namespace
}  // namespace orv
