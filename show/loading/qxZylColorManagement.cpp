// The show colour management of qxZylLoader2: the destination profile chosen when a show opens or
// becomes current, and the transform hook that hands out a packed show's own colour tables.

#include <exception>
#include <mutex>

#include "foundation/qxCaseFolding.h"
#include "foundation/qxStream.h"
#include "foundation/qxUnits.h"
#include "imaging/ColorGradeGenerator.h"
#include "imaging/qxColorProfile.h"
#include "imaging/qxPixelFormat.h"
#include "show/loading/qxZylLoader2.h"

namespace orv {

std::u16string DisplayProfileName = u"sRGB";
bool GlobalDisableColorManagement = false;
TRef<TColorProfile> GlobalColorProfileOverride;
std::atomic<bool> EmbeddedProfileBypass{false};

namespace {

// The hook that was installed before ours; asked for every request ours does not serve.
TGetColorTransformFunc PreviousTransformFunc = nullptr;

void StartColorManagement() {
  PreviousTransformFunc = ColorTransformFunc;
  ColorTransformFunc = &EmbeddedProfileTransform;
}

void EndColorManagement() {
  if (ColorTransformFunc == &EmbeddedProfileTransform) ColorTransformFunc = PreviousTransformFunc;
  PreviousTransformFunc = nullptr;
  GlobalColorProfileOverride = nullptr;
  DisplayProfileName.clear();
}

const TUnitRegistration kUnit(uo_qxZylColorManagement, "qxZylColorManagement", &StartColorManagement,
                              &EndColorManagement);

// ICC data begins with a 128-byte header whose bytes 36 to 39 are the signature "acsp".
bool LooksLikeIccProfile(const TBytes& data) {
  return data.size() >= 132 && data[36] == 'a' && data[37] == 'c' && data[38] == 's' && data[39] == 'p';
}

bool IsLookupTable(TImage* image) {
  return image && image->Params.Size.cx == EDGE && image->Params.Size.cy == EDGE * EDGE;
}

// The shared profile a name stands for under Unicode case folding, or nil.
TRef<TColorProfile> SharedProfileNamed(const std::u16string& name) {
  for (const TRef<TColorProfile>* shared : {&sRGB, &AdobeRGB, &FunkyRGB})
    if (*shared && CompareFold(name, (*shared)->Name)) return *shared;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TEmbededColorTransform

TEmbededColorTransform::TEmbededColorTransform(TColorProfile* sourceProfile, TColorProfile* destProfile,
                                               TImage* image, bool ownsImage)
    : TColorTransform(sourceProfile, destProfile) {
  TRef<TImage> held = TRef<TImage>::Hold(image, ownsImage);
  TBitmap* original = held ? held->GetOriginalBitmap() : nullptr;
  if (!IsLookupTable(held.Get()) || !original) {
    ORV_ASSERT_FAIL("TEmbededColorTransform needs a 32 x 1024 lookup-table image");
    return;
  }
  TRef<TSysBitmap> table = AllocSysBitmap(held->Params.Size, PF_BGR8);
  table->Assign(original);
  AddIdentity(table.Get());
  Table = table;
}

void TEmbededColorTransform::Dispose() {
  Table = nullptr;
  TColorTransform::Dispose();
}

void TEmbededColorTransform::ApplyProfile(TSysBitmap* bitmap) {
  if (bitmap && Table) bitmap->Assign(Table.Get());
}

void TEmbededColorTransform::ApplyProfileEx(TSysBitmap*, TSysBitmap*) {
  ORV_ASSERT_FAIL("TEmbededColorTransform.ApplyProfileEx is not supported");
}

// ---------------------------------------------------------------------------------------------
// Choosing the destination

TRef<TColorProfile> LoadProfileFile(const std::u16string& fileName) {
  TBytes data;
  if (!ReadBytesFromFile(fileName, data) || !LooksLikeIccProfile(data)) return nullptr;
  return ColorProfileData2ColorProfile(std::move(data), fileName);
}

void ApplyShowColorManagement(TZylShowLocator* locator) {
  EmbeddedProfileBypass = false;
  TIniFile* project = locator ? locator->Project() : nullptr;
  std::u16string value = project ? project->ReadString(u"Main", u"ColorManagement", u"") : u"";
  if (GlobalDisableColorManagement || value.empty()) {
    DisableColorManagement = true;
    return;
  }
  // A show that asks for colour management gets it, whatever the show before it asked for.
  if (value == u"*" && !GlobalColorProfileOverride) {
    SetDefColorProfile(FunkyRGB.Get(), false);
    DisableColorManagement = false;
    return;
  }
  if (GlobalColorProfileOverride) {
    SetDefColorProfile(GlobalColorProfileOverride.Get(), false);
    EmbeddedProfileBypass = true;
    DisableColorManagement = false;
    return;
  }
  if (value == u"?") value = DisplayProfileName;
  TRef<TColorProfile> profile = SharedProfileNamed(value);
  if (!profile) profile = LoadProfileFile(value);
  if (!profile) profile = sRGB;
  const bool bypass = profile.Get() != sRGB.Get();
  SetDefColorProfile(profile.Detach(), true);
  EmbeddedProfileBypass = bypass;
  DisableColorManagement = false;
}

// ---------------------------------------------------------------------------------------------
// The transform hook

TRef<TColorTransform> EmbeddedProfileTransform(TColorProfile* sourceProfile, TColorProfile* destProfile) {
  if (!EmbeddedProfileBypass && sourceProfile) {
    // A reference of our own: the main thread may replace and free the current show meanwhile.
    TRef<TZylShowLocator> show = AcquireCurrentShow();
    if (show && show->Packed && show->Accessor()) {
      TRef<TStream> item = show->Accessor()->GetStream(u"ColorSpaceExe_" + sourceProfile->Name + u"].QXGFX");
      if (!item) return GetEmptyColorTransform();
      TRef<TImage> table;
      try {
        table = LoadImageEx(item, u".QXGFX", true);
      } catch (const std::exception&) {
        // A damaged table is no table: the pictures are shown without it rather than not at all.
        return nullptr;
      }
      if (!IsLookupTable(table.Get()) || !table->GetOriginalBitmap()) return nullptr;
      return New<TEmbededColorTransform>(sourceProfile, destProfile, table.Detach(), true);
    }
  }
  return PreviousTransformFunc ? PreviousTransformFunc(sourceProfile, destProfile) : nullptr;
}

}  // namespace orv
