/*
 * Maps files, folders and dialog kinds to icon ids, and icon ids to images, through one
 * replaceable service object. The free functions fetch a counted reference from IconUtils for each
 * call and treat a nil service as no answer. Image requests meet in GetIconByIconID, which settles
 * the size, takes the service's nearest stored image and resizes it if asked. The standard service
 * opens its container when an image is first wanted. StartIconUtils must have run before the
 * service is asked for, since it initialises the lock around the service pointer.
 */
#include "imaging/qxIconUtils.h"

#include <utility>

#include "foundation/SysLock.h"
#include "foundation/qxFileUtils.h"
#include "foundation/qxStream.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "foundation/wpExceptions.h"
#include "imaging/SysBilinearUtils.h"
#include "imaging/qxDisplayScale.h"
#include "imaging/qxResIconImages.h"

namespace orv {

namespace {

TSysLock GLock;
TIconUtils* GService = nullptr;  // one reference, guarded by GLock
bool GFinalized = false;         // guarded by GLock

TSize ImageSize(TImage* image) {
  return image ? image->Params.Size : TSize{0, 0};
}

std::u16string FolderOrFile(const std::u16string& path) {
  return path.empty() || FolderExists(path) ? u"folder" : u"file";
}

// The image's level 0 as a new PF_BGRA8 direct bitmap; nil when it has none.
TRef<TDirectBitmap> CopyToBGRA(TImage* image) {
  // The original belongs to the image's store and may be shared with other images, so callers
  // change or resize this private copy instead.
  TBitmap* original = image->GetOriginalBitmap();
  const TSize size = ImageSize(image);
  if (!original || size.cx < 1 || size.cy < 1) return nullptr;
  TRef<TDirectBitmap> bmp = New<TDirectBitmap>(size.cx, size.cy, PF_BGRA8);
  bmp->Assign(original);
  return bmp;
}

void StartIconUtils() {
  GLock.Init();
  GFinalized = false;
}

// The flag goes up before the service is released. In the other order, a call to IconUtils between
// the two steps would build a new standard service that nothing releases.
void EndIconUtils() {
  {
    TSysLockGuard guard(GLock);
    GFinalized = true;
  }
  SetIconUtils(nullptr);
}

TUnitRegistration QxIconUtilsUnit(uo_qxIconUtils, "qxIconUtils", StartIconUtils, EndIconUtils);

}  // namespace

// Only the widths count: an image 32 wide shown at 48 gives 1.5, whatever the heights are.
float TIconImage::GetScale() const {
  const int32_t w = ImageSize(Image.Get()).cx;
  if (Size.cx > 0 && w > 0) return float(Size.cx) / float(w);
  return 1.0f;
}

std::u16string TIconUtils::GetDlgIconID(TDlgIconType) {
  return {};
}

// Goes through the virtual type lookup, so a service that overrides only GetFileTypeIconID answers
// for files too.
std::u16string TIconUtils::GetFileIconID(const std::u16string& fileName) {
  return GetFileTypeIconID(fileName);
}

// Relies on the virtual Ex variant in the same way and drops the caption.
bool TIconUtils::GetFolderIconID(const std::u16string& folder, std::u16string& iconID) {
  std::u16string caption;
  return GetFolderIconIDEx(folder, iconID, caption);
}

bool TIconUtils::GetFolderIconIDEx(const std::u16string&, std::u16string& iconID, std::u16string& caption) {
  iconID.clear();
  caption.clear();
  return false;
}

std::u16string TIconUtils::GetFileTypeIconID(const std::u16string&) {
  return {};
}

TRef<TImage> TIconUtils::GetIcon(const std::u16string&, int32_t, int32_t) {
  return nullptr;
}

void TDefIconUtils::Dispose() {
  FIcons = nullptr;
  TIconUtils::Dispose();
}

std::u16string TDefIconUtils::GetDlgIconID(TDlgIconType kind) {
  switch (kind) {
    case dit_None:
      return {};
    case dit_Error:
      return u"dlg_error";
    case dit_Warning:
      return u"dlg_warning";
    case dit_Question:
      return u"dlg_question";
    case dit_Information:
      return u"dlg_information";
    case dit_File:
      return u"file";
    case dit_Folder:
      return u"folder";
  }
  // Reached only by a value outside the enumeration, as each enumerator returns inside the switch.
  ORV_ASSERT_FAIL("Unknown TDlgIconType");
  return {};
}

std::u16string TDefIconUtils::GetFileIconID(const std::u16string& fileName) {
  return FolderExists(fileName) ? u"folder" : u"file";
}

bool TDefIconUtils::GetFolderIconID(const std::u16string& folder, std::u16string& iconID) {
  iconID = FolderOrFile(folder);
  return true;
}

bool TDefIconUtils::GetFolderIconIDEx(const std::u16string& folder, std::u16string& iconID, std::u16string&) {
  iconID = FolderOrFile(folder);
  return true;
}

std::u16string TDefIconUtils::GetFileTypeIconID(const std::u16string&) {
  return u"file";
}

TRef<TImage> TDefIconUtils::GetIcon(const std::u16string& iconID, int32_t width, int32_t height) {
  // The empty id is tested first, so such a request never causes the container to be opened.
  if (iconID.empty() || !NeedIcons()) return nullptr;
  TRef<TImage> image;
  {
    TRef<TResIconGroup> group = New<TResIconGroup>(FIcons.Get(), false);
    // The group is released at the end of this block; the counted reference keeps the image alive
    // beyond it.
    if (group->OpenGroup(iconID)) image = GetNearestImage(group.Get(), width, height);
  }
  if (iconID == u"folder") SwapImageColors(image);
  return image;
}

bool TDefIconUtils::TryOpen(const std::u16string& path) {
  try {
    TRef<TStream> stream = ReadFile(path);
    if (!stream) return false;
    // Detach gives up the local reference without releasing it, so the reference travels to Open
    // with the pointer.
    return FIcons->Open(stream.Detach(), true);
  } catch (const std::exception&) {
    // A missing or unreadable container means no icons, never an error for the caller.
    return false;
  }
}

bool TDefIconUtils::NeedIcons() {
  // The object's existence records that the search was made. After that only its open state is
  // reported, and a failed search costs no further file access.
  if (FIcons) return FIcons->IsOpen();
  FIcons = New<TQxResSource>();
  if (TryOpen(RestorePath(DEFICONSPATH))) return true;
  // The build-tree root serves only a development machine; with none set, the relative path would
  // resolve against whatever folder the program was started in.
  if (!ALTPRODUCTBASE.empty()) return TryOpen(RestoreAbsolutePath(ALTPRODUCTBASE, DEFICONSPATH, u'\\'));
  return false;
}

TRef<TIconUtils> IconUtils() {
  // Always under the lock: the reference handed out must not be released by a concurrent
  // SetIconUtils between reading it and adding the caller's reference.
  TSysLockGuard guard(GLock);
  // GService is a raw pointer, so Detach leaves it holding the one reference; the TRef returned
  // below adds the caller's own.
  if (!GService && !GFinalized) GService = New<TDefIconUtils>().Detach();
  return TRef<TIconUtils>(GService);
}

void SetIconUtils(TIconUtils* utils) {
  TIconUtils* old = nullptr;
  {
    TSysLockGuard guard(GLock);
    old = GService;
    // The new reference is taken before the old one is given up, so installing the current service
    // again does not destroy it.
    GService = utils ? TRef<TIconUtils>(utils).Detach() : nullptr;
  }
  // Released after the lock is left, so the old service's Dispose does not run while GLock is
  // held.
  if (old) Free(old);
}

TIconImage IconImage(TImage* image, int32_t width, int32_t height) {
  TIconImage result;
  result.Image = TRef<TImage>(image);
  if (!image) return result;
  const TSize size = ImageSize(image);
  // Each side is settled separately: a 32 x 32 image asked for at 48 x 0 gets 48 x 32.
  result.Size = TSize{width < 1 ? size.cx : width, height < 1 ? size.cy : height};
  return result;
}

TIconImage GetIconImage(const std::u16string& iconID, int32_t width, int32_t height) {
  TRef<TImage> image = GetIconByIconID(iconID, false, width, height);
  // Passes on the size as requested, not the default used in the lookup. With width and height 0,
  // the recorded size is that of the stored image and GetScale gives 1.
  return IconImage(image.Get(), width, height);
}

TRef<TImage> GetIconByIconID(const std::u16string& iconID, bool resize, int32_t width, int32_t height) {
  if (iconID.empty()) return nullptr;
  // At 120 pixels per inch this is 32 * 120 / 96 = 40. The height comes second because it copies
  // the settled width.
  if (width < 1) width = DEFICONSIZE * GetScreenPPI().cx / 96;
  if (height < 1) height = width;
  TRef<TIconUtils> utils = IconUtils();
  if (!utils) return nullptr;
  TRef<TImage> image = utils->GetIcon(iconID, width, height);
  if (!resize || !image) return image;
  const TSize size = ImageSize(image.Get());
  if (size.cx == width && size.cy == height) return image;
  TRef<TDirectBitmap> original = CopyToBGRA(image.Get());
  // The copy has its own pixels, so the source reference can go before the resized bitmap is
  // allocated. From here a failure answers nil, not the unscaled image.
  FreeImage(image);
  if (!original || !AllocImageFromBitmap) return nullptr;
  TRef<TDirectBitmap> resized = New<TDirectBitmap>(width, height, original->PixelFormat);
  if (!BilinearResizeAuto(resized.Get(), original.Get())) return nullptr;
  return AllocImageFromBitmap(TRef<TBitmap>(resized.Get()), u"");
}

TRef<TImage> GetFileIcon(const std::u16string& fileName, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return nullptr;
  TRef<TImage> image = GetIconByIconID(GetFileIconID(fileName, true), true, width, height);
  // Also reached when the file has no id of its own, because an empty id gives nil at once.
  if (!image) image = GetIconByIconID(GetTypeIconID(fileName), true, width, height);
  return image;
}

TRef<TImage> GetFolderIcon(const std::u16string& folder, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return nullptr;
  return GetIconByIconID(GetFolderIconID(folder), true, width, height);
}

std::u16string GetTypeIconID(const std::u16string& fileName) {
  TRef<TIconUtils> utils = IconUtils();
  return utils ? utils->GetFileTypeIconID(fileName) : std::u16string();
}

std::u16string GetFileIconID(const std::u16string& fileName, bool) {
  TRef<TIconUtils> utils = IconUtils();
  return utils ? utils->GetFileIconID(fileName) : std::u16string();
}

std::u16string GetFolderIconID(const std::u16string& folder) {
  std::u16string iconID;
  if (TRef<TIconUtils> utils = IconUtils()) utils->GetFolderIconID(folder, iconID);
  return iconID;
}

bool GetFolderIconEx(const std::u16string& folder, std::u16string& iconID, std::u16string& caption) {
  TRef<TIconUtils> utils = IconUtils();
  return utils ? utils->GetFolderIconIDEx(folder, iconID, caption) : false;
}

bool GetFolderCaption(const std::u16string& folder, std::u16string& caption) {
  std::u16string iconID;
  if (TRef<TIconUtils> utils = IconUtils()) utils->GetFolderIconIDEx(folder, iconID, caption);
  // The text decides, not the service's result, which is true from the standard service although
  // it writes no caption.
  if (!caption.empty()) return true;
  caption = ExtractFileName(folder);
  return false;
}

// The caller's reference is dropped before the new image is made, so a failed copy or allocation
// leaves the image nil.
void SwapImageColors(TRef<TImage>& image) {
  if (!image) return;
  TRef<TDirectBitmap> bmp = CopyToBGRA(image.Get());
  FreeImage(image);
  if (!bmp || !AllocImageFromBitmap) return;
  for (TFColorALine& row : bmp->Rows32)
    for (TFColorA& p : row) {
      std::swap(p.B, p.R);
      // With B, G, R = 10, 100, 200 the swap gives 200, 100, 10 and the scaling 156, 78, 7,
      // rounded down. Fully transparent pixels are only swapped.
      if (p.A != 0)
        for (int32_t i = 0; i < 3; ++i) p[i] = uint8_t(p[i] * 200 / 256);
    }
  image = AllocImageFromBitmap(TRef<TBitmap>(bmp.Get()), u"");
}

}  // namespace orv
