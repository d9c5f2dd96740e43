/*
 * Holds the built-in and default colour profiles, maps single colours between profiles and finds a
 * reader for profile files. On a profile's first use SRGB2ProfileColor gets a transform from
 * GetColorTransform, runs it over an identity grid and keeps the result as the profile's table,
 * from which MapColor interpolates. DefaultProfile has a mutex of its own; table building uses
 * ProfileLookupLock, which is set up by StartColorProfile and ended by EndColorProfile. Registered
 * readers are tried in order of registration until one returns a profile.
 */
#include "imaging/qxColorProfile.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "foundation/SysLock.h"
#include "foundation/qxCaseFolding.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "foundation/veVuvaZedada.h"
#include "imaging/qxPixelFormat.h"
#include "resources/qxColorProfilesRes.h"

namespace orv {

TRef<TColorProfile> sRGB;
TRef<TColorProfile> YUVsRGB;
TRef<TColorProfile> AdobeRGB;
TRef<TColorProfile> BT2020;
TRef<TColorProfile> BT2020_G24;
TRef<TColorProfile> FunkyRGB;

std::atomic<bool> DisableColorManagement{false};

namespace {

TRef<TColorProfile> DefaultProfile;
// Guards DefaultProfile: colours are mapped on loader and worker threads while a show opening on the
// main thread may replace the default, which must not be freed under a reader.
std::mutex DefaultProfileMutex;

TRef<TColorProfile> HoldDefaultProfile() {
  std::lock_guard<std::mutex> lock(DefaultProfileMutex);
  return DefaultProfile;
}
TRef<TEmptyColorTransform> SharedEmptyTransform;
TProfileLoadersList ProfileLoaders;
// One lock for the lookup tables of every profile: tables are built rarely and the transform they
// need is expensive, so one builder at a time is enough.
TSysLock ProfileLookupLock;

// Makes a new object without the sRGB recognition in ColorProfileData2ColorProfile. That keeps
// YUVsRGB, built from the same bytes as sRGB, a separate object.
TRef<TColorProfile> MakeBuiltIn(const TByteString& data, const char16_t* name) {
  const std::span<const uint8_t> bytes = data.Bytes();
  return New<TColorProfile>(TSharedBytes::Copy(bytes.data(), bytes.size()), name);
}

void StartColorProfile() {
  ProfileLoaders.clear();
  ProfileLookupLock.Init();
  sRGB = MakeBuiltIn(SRGB_ICM, u"sRGB");
  YUVsRGB = MakeBuiltIn(SRGB_ICM, u"YUVsRGB");
  AdobeRGB = MakeBuiltIn(ADOBERGB1998_ICC, u"AdobeRGB");
  BT2020 = MakeBuiltIn(REC2020_V4_ICC, u"BT2020");
  BT2020_G24 = MakeBuiltIn(REC2020_G24_V4_ICC, u"BT2020_G24");
  FunkyRGB = MakeBuiltIn(FUNKY_ICC, u"FunkyRGB");
  SharedEmptyTransform = New<TEmptyColorTransform>();
}

void EndColorProfile() {
  SetDefColorProfile(nullptr, false);
  sRGB = nullptr;
  YUVsRGB = nullptr;
  AdobeRGB = nullptr;
  FunkyRGB = nullptr;
  BT2020 = nullptr;
  BT2020_G24 = nullptr;
  SharedEmptyTransform = nullptr;
  ProfileLoaders.clear();
  ProfileLookupLock.Done();
}

TUnitRegistration ColorProfileUnit(uo_qxColorProfile, "qxColorProfile", StartColorProfile, EndColorProfile);

bool HasSRGBMarker(std::span<const uint8_t> data) {
  // The marker has to lie wholly within the first SRGBMarkerSearchLimit bytes; data shorter than
  // the marker runs no comparison.
  const size_t limit = std::min<size_t>(data.size(), size_t(SRGBMarkerSearchLimit));
  const size_t len = SRGBProfileMarker.size();
  for (size_t p = 0; p + len <= limit; ++p)
    if (std::memcmp(data.data() + p, SRGBProfileMarker.data(), len) == 0) return true;
  return false;
}

// Resolves nil profiles: Src to sRGB, Dst to the default profile (sRGB when none). False when no
// transform is needed, including after the unit's end when sRGB is gone.
bool ResolvePair(TColorProfile*& src, TColorProfile*& dst) {
  if (!src) src = sRGB.Get();
  if (!src) return false;
  if (!dst) dst = DefColorProfile();
  // Profiles are compared by object, not by content, so two loaded from the same bytes count as
  // different.
  return dst && dst != src;
}

// a + (b - a) * f / 65536 rounded as the table's users expect, byte by byte; f = 0 and f = 65535
// take the end points exactly.
TFColor Blend(const TFColor& a, const TFColor& b, int32_t f) {
  if (f == 0) return a;
  // This shortcut matters for falling values: from 255 to 0 the formula would give 255 - 254 = 1,
  // because integer division cuts toward zero.
  if (f == 65535) return b;
  TFColor r;
  for (int32_t i = 0; i < 3; ++i)
    r[i] = uint8_t(a[i] + ((int32_t(b[i]) - int32_t(a[i])) * f + 32767) / 65536);
  return r;
}

// Grid index (0 .. 30) and 16.16 fraction of a channel value.
void GridPos(uint8_t v, int32_t& index, int32_t& fraction) {
  // 7967 is 31 * 65536 / 255 rounded down, which spreads 0..255 over 31 grid steps. For 255 the
  // product is 2031585, so the index is 30 with 65505 left over; adding the index makes the
  // fraction 65535, which Blend takes as the exact end point. The index never reaches 31, so index
  // + 1 is still on the grid.
  const int32_t p = int32_t(v) * 7967;
  index = p >> 16;
  fraction = (p + (p >> 16)) & 0xFFFF;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TColorProfile

TColorProfile::TColorProfile(TSharedBytes data, std::u16string name)
    : Name(std::move(name)), Data(std::move(data)) {}

void TColorProfile::Dispose() {
  Lookup = nullptr;
  TRefObject::Dispose();
}

TFColor TColorProfile::SRGB2ProfileColor(TColorProfile* profile, const TFColor& color) {
  TRef<TColorProfile> held;
  // A nil profile means the default, held for the whole call so that a replacement on another
  // thread cannot free it; with no default set the colour comes back unchanged.
  if (!profile) {
    held = HoldDefaultProfile();
    if (!held) return color;
    profile = held.Get();
  }
  // Checked once without the lock and again under it. The acquire load pairs with the release
  // store below, so a thread that sees the flag set also sees the finished Lookup.
  if (!profile->LookupBuilt.load(std::memory_order_acquire)) {
    // Declared outside the locked block so that the transform is released after the lock is given
    // up.
    TRef<TColorTransform> transform;
    {
      TSysLockGuard guard(ProfileLookupLock);
      if (!profile->LookupBuilt.load(std::memory_order_relaxed)) {
        // A hook that raises leaves the table unbuilt; the next call tries again.
        transform = GetColorTransform(sRGB.Get(), profile);
        if (transform) {
          TRef<TSysBitmap> table = AllocSysBitmap(ProfileLookupWidth, ProfileLookupHeight, PF_BGR8);
          FillProfileIdentityGrid(table.Get());
          transform->ApplyProfile(table.Get());
          profile->Lookup = std::move(table);
        }
        // Set even when there is no transform, as for sRGB itself; Lookup then stays nil, colours
        // pass unchanged and later calls skip the lock.
        profile->LookupBuilt.store(true, std::memory_order_release);
      }
    }
  }
  return profile->Lookup ? profile->MapColor(color) : color;
}

// Interpolates between the eight surrounding grid points: first along red within a row, then
// between neighbouring green rows, then between blue blocks. A zero fraction skips the second
// point on that axis.
TFColor TColorProfile::MapColor(const TFColor& color) const {
  if (!Lookup) return color;
  int32_t iB, fB, iG, fG, iR, fR;
  GridPos(color.B, iB, fB);
  GridPos(color.G, iG, fG);
  GridPos(color.R, iR, fR);
  const PPixels24& px = Lookup->Pixels24;
  auto alongRed = [&](int32_t row) {
    return fR == 0 ? px[row][iR] : Blend(px[row][iR], px[row][iR + 1], fR);
  };
  auto alongGreen = [&](int32_t row) {
    const TFColor a = alongRed(row);
    return fG == 0 ? a : Blend(a, alongRed(row + 1), fG);
  };
  // Each row stands for one pair of blue and green levels. With 32 levels a channel, white starts
  // at row 30 * 32 + 30 = 990 and reads as far as 990 + 32 + 1 = 1023.
  const int32_t row = iB * ProfileLookupWidth + iG;
  const TFColor a = alongGreen(row);
  return fB == 0 ? a : Blend(a, alongGreen(row + ProfileLookupWidth), fB);
}

void FillProfileIdentityGrid(TSysBitmap* bitmap) {
  if (!bitmap || bitmap->Width < ProfileLookupWidth || bitmap->Height < ProfileLookupHeight ||
      bitmap->PixelSize() != 3) {
    ORV_ASSERT_FAIL("FillProfileIdentityGrid - Invalid Bitmap");
    return;
  }
  for (int32_t r = 0; r < ProfileLookupHeight; ++r) {
    TFColor* row = bitmap->Pixels24[r];
    // Blue changes every 32 rows and green on each row: row 70 holds blue level 2 and green level
    // 6. MapColor finds its rows by the same rule, so the two must change together.
    const uint8_t b = ProfileGridLevel(r / 32), g = ProfileGridLevel(r % 32);
    for (int32_t c = 0; c < ProfileLookupWidth; ++c) row[c] = TFColor{b, g, ProfileGridLevel(c)};
  }
}

// ---------------------------------------------------------------------------------------------
// Transforms

TColorTransform::TColorTransform(TColorProfile* sourceProfile, TColorProfile* destProfile)
    : SourceProfile(sourceProfile), DestProfile(destProfile) {}

void TColorTransform::Dispose() {
  SourceProfile = nullptr;
  DestProfile = nullptr;
  TRefObject::Dispose();
}

std::u16string TColorTransform::GetInfo(bool) {
  return {};
}

TEmptyColorTransform::TEmptyColorTransform() : TColorTransform(nullptr, nullptr) {}

// An empty transform leaves the bitmap as it is. GetColorTransform turns one into nil, so its
// callers need only the nil test.
void TEmptyColorTransform::ApplyProfile(TSysBitmap*) {}

void TEmptyColorTransform::ApplyProfileEx(TSysBitmap*, TSysBitmap*) {}

// ---------------------------------------------------------------------------------------------
// Default profile, recognition, transforms

TColorProfile* DefColorProfile() {
  std::lock_guard<std::mutex> lock(DefaultProfileMutex);
  return DefaultProfile ? DefaultProfile.Get() : sRGB.Get();
}

void SetDefColorProfile(TColorProfile* profile, bool handedOver) {
  TRef<TColorProfile> next = TRef<TColorProfile>::Hold(profile, handedOver);
  {
    std::lock_guard<std::mutex> lock(DefaultProfileMutex);
    DefaultProfile.Swap(next);
  }
  // The previous default is released with Next, outside the lock.
}

TRef<TColorProfile> ColorProfileData2ColorProfile(TSharedBytes data, const std::u16string& name) {
  if (!data) return nullptr;
  // Data recognised as sRGB yields the shared object and Name is ignored; ResolvePair can then see
  // that no transform is needed.
  if (sRGB && HasSRGBMarker(data.Bytes())) return sRGB;
  return New<TColorProfile>(std::move(data), name);
}

TRef<TColorProfile> ColorProfileData2ColorProfile(TBytes data, const std::u16string& name) {
  if (data.empty()) return nullptr;
  return ColorProfileData2ColorProfile(TSharedBytes::Adopt(std::move(data)), name);
}

TRef<TColorProfile> ColorProfileData2ColorProfile(const TByteString& data, const std::u16string& name) {
  return ColorProfileData2ColorProfile(data.Data, name);
}

bool IsNeedTransform(TColorProfile* src, TColorProfile* dst) {
  return ResolvePair(src, dst);
}

TRef<TColorTransform> GetColorTransform(TColorProfile* src, TColorProfile* dst) {
  const TGetColorTransformFunc hook = ColorTransformFunc;
  if (!hook || !ResolvePair(src, dst)) return nullptr;
  TRef<TColorTransform> transform = hook(src, dst);
  if (dynamic_cast<TEmptyColorTransform*>(transform.Get())) return nullptr;
  return transform;
}

TRef<TEmptyColorTransform> GetEmptyColorTransform() {
  // Made on demand when the unit has not started or has already ended.
  if (!SharedEmptyTransform) SharedEmptyTransform = New<TEmptyColorTransform>();
  return SharedEmptyTransform;
}

// ---------------------------------------------------------------------------------------------
// Profile readers

void RegisterColorProfileLoader(TColorProfileLoadFunc loader, const std::vector<std::u16string>& exts) {
  if (!loader) {
    ORV_ASSERT_FAIL("RegisterColorProfileLoader - nil loader");
    return;
  }
  TLoaderItem item;
  item.Loader = loader;
  // A missing dot is put in front, so "icc" is stored as ".icc", the form LoaderMatches compares
  // with.
  for (const std::u16string& e : exts) item.Exts.push_back(!e.empty() && e[0] == u'.' ? e : u"." + e);
  if (ProfileLoaders.empty()) ProfileLoaders.reserve(8);
  ProfileLoaders.push_back(std::move(item));
}

bool UnregisterColorProfileLoader(TColorProfileLoadFunc loader) {
  const auto old = ProfileLoaders.size();
  std::erase_if(ProfileLoaders, [loader](const TLoaderItem& item) { return item.Loader == loader; });
  return ProfileLoaders.size() != old;
}

namespace {

bool LoaderMatches(const TLoaderItem& item, const std::u16string& fn) {
  // A reader without extensions is tried for every name, and a name without an extension goes to
  // every reader.
  if (item.Exts.empty()) return true;
  const int32_t extPos = GetFileExtPos(fn);  // 1-based; past the end when there is no extension
  if (extPos > int32_t(fn.size())) return true;
  const std::u16string_view ext = std::u16string_view(fn).substr(size_t(extPos - 1));
  return std::any_of(item.Exts.begin(), item.Exts.end(),
                     [&](const std::u16string& e) { return CompareFold(ext, e); });
}

}  // namespace

TRef<TColorProfile> LoadColorProfileFromStream(TStream* src, const std::u16string& fn) {
  if (ProfileLoaders.empty()) return nullptr;
  int64_t start = 0;
  if (src)
    start = src->GetPosition();
  else if (!FileExists(fn))
    return nullptr;
  TRef<TStream> opened;
  // A copy: a reader that registers another must not move the entries under this loop.
  const TProfileLoadersList loaders = ProfileLoaders;
  for (const TLoaderItem& item : loaders) {
    if (!LoaderMatches(item, fn)) continue;
    // The file is opened only when a reader matches, and just once, since Src stays set for the
    // readers that follow.
    if (!src) {
      try {
        opened = veVuvaZedada::ReadFile(fn);
      } catch (...) {
        // A profile file that cannot be read is no profile: the answer is nil.
        opened = nullptr;
      }
      if (!opened) return nullptr;
      src = opened.Get();
    }
    TRef<TColorProfile> profile = item.Loader(src, fn);
    if (profile) {
      // A profile that already has a name keeps it, so a reader that returns the shared sRGB
      // object does not rename it.
      if (profile->Name.empty()) profile->Name = fn;
      return profile;
    }
    // The reader may have moved the stream, so the next one is started from the same place; when
    // all of them return nil, the caller's stream is back where it was.
    src->SetPosition(start);
  }
  return nullptr;
}

TRef<TColorProfile> LoadColorProfile(const std::u16string& fn) {
  return LoadColorProfileFromStream(nullptr, fn);
}

}  // namespace orv
