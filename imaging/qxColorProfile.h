#pragma once
// Colour profiles: a shared, counted object carrying the bytes of one ICC profile under a name. The
// unit keeps the six built-in profiles, the default profile (the display's, chosen when a show is
// opened), the replaceable hook that makes a transform between two profiles, and the registry of
// profile readers by file extension. A profile is identified by its object: two profiles are equal
// only when they are the same object, so ICC data recognised as sRGB always maps onto the one shared
// sRGB object. The transforms themselves come from the hook; without one nothing is converted.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxStream.h"
#include "imaging/ImagingPorting.h"
#include "imaging/SysBitmap.h"

namespace orv {

// The text whose presence in the first 512 bytes of ICC data marks it as sRGB.
inline constexpr std::string_view SRGBProfileMarker = "sRGB IEC61966-2.1";
// Only the start of a profile (its header, tag table and description) is searched for the marker.
inline constexpr int32_t SRGBMarkerSearchLimit = 512;

// Side and height of the lookup table of SRGB2ProfileColor: 32 grid levels per channel, red along a
// row, green and blue choosing the row.
inline constexpr int32_t ProfileLookupWidth = 32;
inline constexpr int32_t ProfileLookupHeight = 1024;

class TColorProfile : public TRefObject {
 public:
  // Shares Data (no copy).
  TColorProfile(TSharedBytes data, std::u16string name);
  void Dispose() override;

  // The sRGB colour expressed in Profile. A nil profile stands for the default profile; with no
  // default the colour comes back unchanged. The first call on a profile builds its lookup table
  // (once, whichever thread asks first); without a transform from sRGB the table stays nil and every
  // colour comes back unchanged.
  static TFColor SRGB2ProfileColor(TColorProfile* profile, const TFColor& color);
  // Trilinear interpolation of the lookup table in 16.16 fixed point; the colour unchanged while
  // there is no table.
  TFColor MapColor(const TFColor& color) const;

  // The profile's name ("sRGB", "AdobeRGB", a file name, the name a loader gave).
  std::u16string Name;
  // The complete ICC profile; possibly the very array its creator holds.
  TSharedBytes Data;
  // Set once the lookup table was attempted; Lookup is complete whenever this reads true.
  std::atomic<bool> LookupBuilt{false};
  // The 32 x 1024 PF_BGR8 table of SRGB2ProfileColor; nil when no transform was needed.
  TRef<TSysBitmap> Lookup;
};

// Converts pixels from SourceProfile to DestProfile.
class TColorTransform : public TRefObject {
 public:
  // Takes a reference on each profile given.
  TColorTransform(TColorProfile* sourceProfile, TColorProfile* destProfile);
  void Dispose() override;

  // Converts the bitmap in place.
  virtual void ApplyProfile(TSysBitmap* bitmap) = 0;
  // Writes the converted pixels of Source into Dest.
  virtual void ApplyProfileEx(TSysBitmap* dest, TSysBitmap* source) = 0;
  // A description of the source profile, or of the destination one when Dest is set; empty here.
  virtual std::u16string GetInfo(bool dest);

  TRef<TColorProfile> SourceProfile;
  TRef<TColorProfile> DestProfile;
};

// The transform that changes nothing. A hook answering one says that no transform is to be made.
class TEmptyColorTransform : public TColorTransform {
 public:
  TEmptyColorTransform();
  void ApplyProfile(TSysBitmap* bitmap) override;
  void ApplyProfileEx(TSysBitmap* dest, TSysBitmap* source) override;
};

// Reads a profile from Src (positioned where the data starts) for the file FN; nil when the stream
// holds nothing this reader understands. Its exceptions reach the caller.
using TColorProfileLoadFunc = TRef<TColorProfile> (*)(TStream* src, const std::u16string& fn);

// A registered profile reader and its extensions, each with its leading ".".
struct TLoaderItem {
  TColorProfileLoadFunc Loader = nullptr;
  std::vector<std::u16string> Exts;
};
using TProfileLoadersList = std::vector<TLoaderItem>;

// The built-in profiles, made at unit start from the ICC data the program carries, released at its
// end. YUVsRGB carries the sRGB bytes in an object of its own, so a transform between it and sRGB
// counts as needed.
extern TRef<TColorProfile> sRGB;
extern TRef<TColorProfile> YUVsRGB;
extern TRef<TColorProfile> AdobeRGB;
extern TRef<TColorProfile> BT2020;
extern TRef<TColorProfile> BT2020_G24;
extern TRef<TColorProfile> FunkyRGB;

// Set when colour management is off for the open show; users then ask for no transform.
extern std::atomic<bool> DisableColorManagement;

// The default profile, else sRGB (nil only after the unit's end); no reference is added.
TColorProfile* DefColorProfile();
// Profile (may be nil) becomes the default; the previous default is released. HandedOver: the caller
// gives its reference to the unit; otherwise the unit takes one of its own.
void SetDefColorProfile(TColorProfile* profile, bool handedOver = false);

// Nil for empty data; the shared sRGB (one more reference) when "sRGB IEC61966-2.1" appears within
// the first 512 bytes; else a new profile sharing Data and carrying Name.
TRef<TColorProfile> ColorProfileData2ColorProfile(TSharedBytes data, const std::u16string& name);
// The same for an array the caller gives up: it moves into the profile uncopied.
TRef<TColorProfile> ColorProfileData2ColorProfile(TBytes data, const std::u16string& name);
// The same sharing the array of a byte string.
TRef<TColorProfile> ColorProfileData2ColorProfile(const TByteString& data, const std::u16string& name);

// Whether colours in Src need converting for Dst. Nil Src stands for sRGB, nil Dst for the default
// profile (sRGB when none); needed when the two differ as objects.
bool IsNeedTransform(TColorProfile* src, TColorProfile* dst);
// A new transform (the caller holds the reference) or nil: no hook, no transform needed, or a hook
// answering an empty transform.
TRef<TColorTransform> GetColorTransform(TColorProfile* src, TColorProfile* dst);
// The shared empty transform with one more reference (a new one when the shared one is gone).
TRef<TEmptyColorTransform> GetEmptyColorTransform();

// Appends a reader with a copy of its extensions (a missing leading "." is put in front); readers are
// tried in registration order. An empty list offers every file to the reader.
void RegisterColorProfileLoader(TColorProfileLoadFunc loader, const std::vector<std::u16string>& exts);
// Takes the reader out of the registry (all its entries); false when it was not there.
bool UnregisterColorProfileLoader(TColorProfileLoadFunc loader);
// The profile read by the first matching reader that answers one, named FN when the reader gave no
// name; nil when none does. Src nil: the file FN is opened (and closed again). A refusing reader
// gets the stream back at the position it found.
TRef<TColorProfile> LoadColorProfileFromStream(TStream* src, const std::u16string& fn);
TRef<TColorProfile> LoadColorProfile(const std::u16string& fn);

// The 32 grid levels of the lookup table: L(n) = 8n + n div 4, from 0 to 255.
inline constexpr uint8_t ProfileGridLevel(int32_t n) {
  return uint8_t(8 * n + n / 4);
}
// Fills a 32 x 1024 PF_BGR8 bitmap with the identity grid: column c has red L(c), row r has blue
// L(r div 32) and green L(r mod 32).
void FillProfileIdentityGrid(TSysBitmap* bitmap);

}  // namespace orv
