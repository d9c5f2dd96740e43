/*
 * Checks drawn pictures against a stored PNG, a per-pixel formula or rules for rendered text. For
 * the first two, the picture is copied to 32-bit BGRA, its pixels are compared channel by channel,
 * and too many bad ones lead to a report that writes the actual, expected and difference pictures
 * to the output folder. With ORV_UPDATE_GOLDEN set, the reference is written instead of compared.
 * PNG reading and writing turn exceptions into a nil or false result, so a broken file ends in a
 * failed assertion, not an aborted test.
 */
#include "testsupport/GoldenPicture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include <sys/stat.h>

#include "foundation/qxStream.h"
#include "foundation/qxUTF8.h"
#include "foundation/veVuvaZedada.h"
#include "imaging/SysBitmap.h"
#include "imaging/SysPng.h"
#include "imaging/SysPngTypes.h"
#include "imaging/qxPixelFormat.h"
#include "testsupport/TestSupport.h"

namespace orv::test {
namespace {

// Unset, empty and "0" mean no; any other text, even "false", means yes.
bool UpdateRequested() {
  const char* v = std::getenv("ORV_UPDATE_GOLDEN");
  return v && *v && std::strcmp(v, "0") != 0;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The ending goes only if something stands before it and only in lower case: "data/red.png"
  // gives "red", while ".png" stays.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) name.resize(name.size() - 4);
  return name;
}

std::string CurrentTestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) return "picture";
  std::string n = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterized tests have slashes in their names. Left in, they would make the name a path into
  // folders that do not exist: "Sizes/Blur.Draw/0" becomes "Sizes_Blur.Draw_0".
  std::replace(n.begin(), n.end(), '/', '_');
  return n;
}

// Black where the pixels agree within the tolerance; else each channel's difference scaled up (at
// least 64, so small faults show), opaque.
TRef<TSysBitmap> DifferencePicture(TSysBitmap* a, TSysBitmap* b, const TPictureCompare& c) {
  // Large enough for both pictures, so pictures of different sizes can be shown too; b may be nil.
  const int32_t w = std::max(a->Width, b ? b->Width : 0);
  const int32_t h = std::max(a->Height, b ? b->Height : 0);
  TRef<TSysBitmap> d = AllocSysBitmap(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      TFColorA out{0, 0, 0, 255};
      const bool inA = x < a->Width && y < a->Height;
      const bool inB = b && x < b->Width && y < b->Height;
      if (inA != inB) {
        // Magenta marks pixels that only one of the pictures has.
        out = TFColorA{255, 0, 255, 255};
      } else if (inA) {
        const TFColorA pa = a->Pixels32[y][x], pb = b->Pixels32[y][x];
        for (int k = 0; k < 3; ++k) {
          int diff = std::abs(int(pa[k]) - int(pb[k]));
          // An alpha difference raises all three color channels, since the difference picture
          // itself is opaque and could not show it otherwise.
          if (!c.IgnoreAlpha) diff = std::max(diff, std::abs(int(pa.A) - int(pb.A)));
          // A difference of 5 gives 20 and is lifted to 64, 30 gives 120, and 100 gives 400 and is
          // cut to 255.
          if (diff > c.Tolerance) out[k] = uint8_t(std::min(255, std::max(64, diff * 4)));
        }
      }
      d->Pixels32[y][x] = out;
    }
  return d;
}

// FirstX and FirstY stay at -1 while no pixel has been found bad.
struct TDifference {
  int64_t BadPixels = 0;
  int32_t Worst = 0;
  int32_t FirstX = -1, FirstY = -1;
  TFColorA FirstActual{}, FirstExpected{};
};

// Walks the area of the actual picture only, so expected must answer for every pixel in it; the
// caller settles the sizes beforehand.
TDifference Compare(TSysBitmap* actual, const std::function<TFColorA(int32_t, int32_t)>& expected,
                    const TPictureCompare& c) {
  TDifference r;
  for (int32_t y = 0; y < actual->Height; ++y)
    for (int32_t x = 0; x < actual->Width; ++x) {
      const TFColorA pa = actual->Pixels32[y][x];
      const TFColorA pe = expected(x, y);
      int32_t worst = 0;
      for (int k = 0; k < (c.IgnoreAlpha ? 3 : 4); ++k)
        worst = std::max(worst, std::abs(int(pa[k]) - int(pe[k])));
      // Taken over all pixels, also those within the tolerance, while BadPixels counts only those
      // beyond it.
      r.Worst = std::max(r.Worst, worst);
      if (worst > c.Tolerance) {
        // The old count is tested, so the position and colors are kept for the first bad pixel
        // only, in row order from the top.
        if (r.BadPixels++ == 0) {
          r.FirstX = x;
          r.FirstY = y;
          r.FirstActual = pa;
          r.FirstExpected = pe;
        }
      }
    }
  return r;
}

std::string ColorText(const TFColorA& c) {
  std::ostringstream s;
  s << "(r " << int(c.R) << ", g " << int(c.G) << ", b " << int(c.B) << ", a " << int(c.A) << ")";
  return s.str();
}

::testing::AssertionResult Report(TSysBitmap* actual, TSysBitmap* expected, const TDifference& d,
                                  const std::string& name, const TPictureCompare& c) {
  const std::string dir = TestOutputDir();
  const std::string stem = dir + "/" + CurrentTestName() + "." + name;
  // Results of the writes are not looked at: a picture that cannot be saved must not hide the
  // comparison's own message.
  WritePngFile(actual, stem + ".actual.png");
  if (expected) WritePngFile(expected, stem + ".expected.png");
  WritePngFile(DifferencePicture(actual, expected, c).Get(), stem + ".diff.png");
  std::ostringstream s;
  s << d.BadPixels << " pixel(s) of " << name << " differ by more than " << c.Tolerance << " (worst "
    << d.Worst << ", " << c.MaxBadPixels << " allowed); first at (" << d.FirstX << ", " << d.FirstY
    << "): actual " << ColorText(d.FirstActual) << ", expected " << ColorText(d.FirstExpected)
    << "\n  pictures: " << stem << ".actual.png, " << stem << (expected ? ".expected.png, " : "") << stem
    << ".diff.png";
  return ::testing::AssertionFailure() << s.str();
}

}  // namespace

TFColorA PixelAt(TBitmap* bitmap, int32_t x, int32_t y) {
  TFColorA c{};
  bitmap->GetPixels32(std::span<TFColorA>(&c, 1), 0, x, y, 1);
  return c;
}

// Makes a new bitmap each time, even from one that is BGRA already, so callers can work on the
// copy without touching the source.
TRef<TSysBitmap> ToBgra(TBitmap* bitmap) {
  TRef<TSysBitmap> out = AllocSysBitmap(bitmap->Width, bitmap->Height, PF_BGRA8);
  for (int32_t y = 0; y < bitmap->Height; ++y)
    bitmap->GetPixels32(std::span<TFColorA>(out->Pixels32[y], size_t(bitmap->Width)), 0, 0, y, bitmap->Width);
  return out;
}

TRef<TSysBitmap> CropBgra(TBitmap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height) {
  // A part may end exactly at the edge: x 60 with width 40 fits a picture 100 wide. Anything
  // beyond fails the test at once, and nil tells the caller to stop.
  if (!bitmap || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > bitmap->Width ||
      y + height > bitmap->Height) {
    ADD_FAILURE() << "the part (" << x << ", " << y << ") " << width << " x " << height
                  << " does not lie inside the picture";
    return nullptr;
  }
  TRef<TSysBitmap> out = AllocSysBitmap(width, height, PF_BGRA8);
  for (int32_t r = 0; r < height; ++r)
    bitmap->GetPixels32(std::span<TFColorA>(out->Pixels32[r], size_t(width)), 0, x, y + r, width);
  return out;
}

::testing::AssertionResult TextInkOnlyOver(TBitmap* picture, int32_t x, int32_t y, int32_t width,
                                           int32_t height, const TFColorA& background, const TFColorA& ink,
                                           int32_t tolerance) {
  // Passes if no pixel strays from the background to the side away from the ink, some pixels are
  // ink, and some row shows background between two ink pixels, as separate letters do.
  TRef<TSysBitmap> part = CropBgra(picture, x, y, width, height);
  if (!part) return ::testing::AssertionFailure() << "no text part to look at";
  // The largest difference from the background among the three color channels; alpha plays no
  // part.
  auto distance = [&](const TFColorA& p) {
    int32_t d = 0;
    for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int32_t(p[k]) - int32_t(background[k])));
    return d;
  };
  // Counts through the whole program run, so several checks in one test do not overwrite each
  // other's picture.
  static int32_t parts = 0;
  const std::string file =
      TestOutputDir() + "/" + CurrentTestName() + ".text" + std::to_string(++parts) + ".png";
  // The part is saved only when a check fails.
  auto fail = [&]() {
    WritePngFile(part.Get(), file);
    return ::testing::AssertionFailure() << "background " << ColorText(background) << ", ink "
                                         << ColorText(ink) << "; the text part: " << file << "\n  ";
  };
  // With ink this near the background, the halfway test further down could not tell the two apart.
  if (distance(ink) < 40) return fail() << "the ink is too near the background to be told from it";
  // The allowed range of each channel. With background 200, ink 50 and tolerance 8 it is 0 to 208:
  // darker is fine, clearly lighter is not. With background 100 and ink 250 it is 92 to 255.
  int32_t lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    // A channel the ink shares with the background says nothing of the side.
    lo[k] = ink[k] > background[k] ? background[k] - tolerance : 0;
    hi[k] = ink[k] < background[k] ? background[k] + tolerance : 255;
  }
  int32_t foreign = 0, inky = 0, firstX = 0, firstY = 0;
  bool gap = false;
  for (int32_t r = 0; r < height; ++r) {
    const TFColorA* row = part->Pixels32[r];
    // Both start anew in each row, since a gap has to lie between ink pixels of the same row.
    bool inkBefore = false, backAfterInk = false;
    for (int32_t c = 0; c < width; ++c) {
      const TFColorA p = row[c];
      for (int k = 0; k < 3; ++k) {
        if (p[k] >= lo[k] && p[k] <= hi[k]) continue;
        if (foreign++ == 0) {
          firstX = c;
          firstY = r;
        }
        // One stray channel is enough; a pixel is counted once even if more of them are out of
        // range.
        break;
      }
      // Ink is what lies at least halfway from the background: with the ink 100 away, 50 counts
      // and 49 does not, so faint smoothed edges are left out.
      const bool isInk = 2 * distance(p) >= distance(ink);
      inky += isInk ? 1 : 0;
      // Tested before the flags take in this pixel, so it needs ink, then background, then ink
      // again. A solid block never sets it.
      if (isInk && backAfterInk) gap = true;
      if (isInk) inkBefore = true;
      if (inkBefore && distance(p) <= tolerance) backAfterInk = true;
    }
  }
  if (inky == 0) return fail() << "no ink in the text part";
  if (foreign > 0)
    return fail() << foreign << " pixel(s) of the text part lie beyond the background away from the ink; the "
                  << "first at (" << firstX << ", " << firstY
                  << "): " << ColorText(part->Pixels32[firstY][firstX]);
  if (!gap) return fail() << "no pixel of the background between letters";
  return ::testing::AssertionSuccess();
}

// Answers nil both for a file that is not there and for one that cannot be decoded; callers treat
// the two alike.
TRef<TSysBitmap> ReadPngFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return nullptr;
  try {
    TRef<TStream> f = ReadFile(UTF8ToWideString(path));
    TPNGObject png;
    png.LoadFromStream(f.Get());
    const int32_t w = png.GetWidth(), h = png.GetHeight();
    TRef<TSysBitmap> out = AllocSysBitmap(w, h, PF_BGRA8);
    for (int32_t y = 0; y < h; ++y) {
      // Nil when the picture has no alpha rows; its pixels are then taken as opaque.
      const uint8_t* alpha = png.GetAlphaScanline(y);
      for (int32_t x = 0; x < w; ++x) {
        // Red sits in the lowest byte here, while TFColorA starts with blue, so the bytes are
        // taken from the top down: 0x0000FF becomes blue 0, green 0, red 255.
        const uint32_t rgb = png.GetPixels(x, y);
        out->Pixels32[y][x] =
            TFColorA{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), alpha ? alpha[x] : uint8_t(255)};
      }
    }
    return out;
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool WritePngFile(TBitmap* bitmap, const std::string& path) {
  if (!bitmap || bitmap->Width <= 0 || bitmap->Height <= 0) return false;
  try {
    TRef<TSysBitmap> bgra = ToBgra(bitmap);
    TMaxBitmapInfo info{};
    // The positive height makes the section bottom-up, which the row copy below relies on.
    info.Header = TBMInfoHeader{40, bgra->Width, bgra->Height, 1, 32, 0, 0, 0, 0, 0, 0};
    TRef<HDC> dc = CreateCompatibleDC(nullptr);
    uint8_t* bits = nullptr;
    TRef<HBITMAP> section = CreateDIBSection(dc.Get(), info, 0, bits, nullptr, 0);
    if (!bits) {
      // The device context has to be given back on this early way out as well.
      DeleteDC(std::move(dc));
      return false;
    }
    // The section is bottom-up: its row 0 is the picture's last row.
    const int64_t stride = DIBSectionStride(32, bgra->Width);
    for (int32_t y = 0; y < bgra->Height; ++y)
      std::memcpy(bits + stride * (bgra->Height - 1 - y), bgra->Pixels32[y], size_t(bgra->Width) * 4);
    TPNGObject png;
    png.AssignHandle(section.Get(), false, 0);
    // The alpha rows exist only after this call and are filled separately from the colors.
    png.CreateAlpha();
    for (int32_t y = 0; y < bgra->Height; ++y) {
      uint8_t* alpha = png.GetAlphaScanline(y);
      for (int32_t x = 0; alpha && x < bgra->Width; ++x) alpha[x] = bgra->Pixels32[y][x].A;
    }
    DeleteDC(std::move(dc));
    // Opened only once the picture is complete, so a failure before this point leaves an existing
    // file as it was.
    TRef<TStream> f = WriteFile(UTF8ToWideString(path), true);
    if (!f) return false;
    png.SaveToStream(f.Get());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Makes each folder on the way but not the last part, which is the file: "/a/b/c.png" makes /a and
// then /a/b. The search starts at 1 to skip the leading slash. Results are ignored, since mkdir
// also fails on folders that already exist.
static void MakeParentFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0777);
}

std::string TestOutputDir() {
  std::string dir;
  if (const char* v = std::getenv("ORV_TEST_OUTPUT_DIR"); v && *v) {
    dir = v;
  } else {
    dir = TestExecutablePath();
    const size_t slash = dir.find_last_of('/');
    // Beside the test program, or below the current folder if its path has no slash.
    dir = (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "/test-output";
  }
  ::mkdir(dir.c_str(), 0777);
  return dir;
}

::testing::AssertionResult MatchesReferenceFile(TBitmap* actual, const std::string& referencePath,
                                                const TPictureCompare& compare) {
  if (!actual) return ::testing::AssertionFailure() << "no picture to compare with " << referencePath;
  TRef<TSysBitmap> got = ToBgra(actual);
  // Comes before the reference is read, so it also works when there is none yet.
  if (UpdateRequested()) {
    // The first reference of a new test folder also makes its data folder.
    MakeParentFolders(referencePath);
    if (!WritePngFile(got.Get(), referencePath))
      return ::testing::AssertionFailure() << "cannot write the reference " << referencePath;
    return ::testing::AssertionSuccess() << "reference rewritten: " << referencePath;
  }
  TRef<TSysBitmap> ref = ReadPngFile(referencePath);
  const std::string name = BaseName(referencePath);
  // An absent reference is a failure, never a pass; the actual picture is saved so that it can be
  // looked at first.
  if (!ref) {
    const std::string out = TestOutputDir() + "/" + CurrentTestName() + "." + name + ".actual.png";
    WritePngFile(got.Get(), out);
    return ::testing::AssertionFailure() << "no reference picture " << referencePath
                                         << " (actual picture: " << out << "; ORV_UPDATE_GOLDEN=1 writes it)";
  }
  // Must come before Compare, which reads the reference at the coordinates of the actual picture
  // and would run outside a smaller one.
  if (ref->Width != got->Width || ref->Height != got->Height) {
    TDifference d;
    d.BadPixels = int64_t(got->Width) * got->Height;
    // Called for the pictures it writes; its message is dropped, because no first bad pixel was
    // looked for and the sizes say more.
    Report(got.Get(), ref.Get(), d, name, compare);
    return ::testing::AssertionFailure()
           << "size " << got->Width << " x " << got->Height << " differs from the reference's " << ref->Width
           << " x " << ref->Height << " (" << referencePath << ")";
  }
  const TDifference d = Compare(
      got.Get(), [&](int32_t x, int32_t y) { return ref->Pixels32[y][x]; }, compare);
  // Exactly MaxBadPixels bad pixels still pass.
  if (d.BadPixels > compare.MaxBadPixels) return Report(got.Get(), ref.Get(), d, name, compare);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult MatchesFormula(TBitmap* actual, const TPixelFormula& expected,
                                          const std::string& name, const TPictureCompare& compare) {
  if (!actual) return ::testing::AssertionFailure() << "no picture to compare (" << name << ")";
  TRef<TSysBitmap> got = ToBgra(actual);
  const TDifference d = Compare(got.Get(), expected, compare);
  if (d.BadPixels <= compare.MaxBadPixels) return ::testing::AssertionSuccess();
  // The expected picture is drawn only on failure, by asking the formula a second time for each
  // pixel, so the formula must give the same answer for the same position.
  TRef<TSysBitmap> want = AllocSysBitmap(got->Width, got->Height, PF_BGRA8);
  for (int32_t y = 0; y < got->Height; ++y)
    for (int32_t x = 0; x < got->Width; ++x) want->Pixels32[y][x] = expected(x, y);
  return Report(got.Get(), want.Get(), d, name, compare);
}

}  // namespace orv::test
