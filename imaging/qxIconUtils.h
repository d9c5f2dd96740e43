#pragma once
// The icon service of the user interface: icons are named by icon ids ("dlg_error", "folder"),
// dialog kinds, files and folders map to ids, and the images come at a wanted pixel size scaled to
// the screen's pixels per inch. The standard service reads every icon from the resource container
// "icons.qxres", where each id names an icon group; another service can be installed.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/SysObj.h"
#include "foundation/ziZevod.h"
#include "imaging/qxImage.h"
#include "storage/qxResUtils.h"

namespace orv {

enum TDlgIconType : uint8_t {
  dit_None,
  dit_Error,
  dit_Warning,
  dit_Question,
  dit_Information,
  dit_File,
  dit_Folder,
};

// The icon size in pixels at 96 pixels per inch.
constexpr int32_t DEFICONSIZE = 32;
// The icon container, relative to the program's folder.
constexpr std::u16string_view DEFICONSPATH = u"..\\Common\\Resources\\icons.qxres";

// An image and the size at which it is to be shown.
struct TIconImage {
  TRef<TImage> Image;
  TSize Size{0, 0};

  // Size width over the image's width when both are above 0, else 1.
  float GetScale() const;
};

// The service interface with its default answers (no ids, no icons).
class TIconUtils : public TRefObject {
 public:
  virtual std::u16string GetDlgIconID(TDlgIconType kind);
  virtual std::u16string GetFileIconID(const std::u16string& fileName);
  virtual bool GetFolderIconID(const std::u16string& folder, std::u16string& iconID);
  virtual bool GetFolderIconIDEx(const std::u16string& folder, std::u16string& iconID,
                                 std::u16string& caption);
  virtual std::u16string GetFileTypeIconID(const std::u16string& fileName);
  virtual TRef<TImage> GetIcon(const std::u16string& iconID, int32_t width, int32_t height);
};

// The standard service over the icon container.
class TDefIconUtils : public TIconUtils {
 public:
  void Dispose() override;
  // The id of the kind; another value reports "Unknown TDlgIconType" and gives an empty id.
  std::u16string GetDlgIconID(TDlgIconType kind) override;
  // "folder" for an existing folder, else "file".
  std::u16string GetFileIconID(const std::u16string& fileName) override;
  // "folder" for an empty path or an existing folder, else "file"; the caption is left; true.
  bool GetFolderIconID(const std::u16string& folder, std::u16string& iconID) override;
  bool GetFolderIconIDEx(const std::u16string& folder, std::u16string& iconID,
                         std::u16string& caption) override;
  std::u16string GetFileTypeIconID(const std::u16string& fileName) override;
  // The stored image of the group nearest the size, unscaled; "folder" recoloured (SwapImageColors).
  TRef<TImage> GetIcon(const std::u16string& iconID, int32_t width, int32_t height) override;
  // Opens the container on first use: DEFICONSPATH from the program's folder, then, on a development
  // machine (ALTPRODUCTBASE set), from the build-tree root. A failed search is not repeated.
  bool NeedIcons();

 private:
  bool TryOpen(const std::u16string& path);

  TRef<TQxResSource> FIcons;
};

// The current service, made on first use; nil after the unit's end.
TRef<TIconUtils> IconUtils();
// Releases the current service and installs Utils (nil allowed).
void SetIconUtils(TIconUtils* utils);

// Image with the size (Width, Height); a side below 1 comes from the image; 0 x 0 for a nil image.
TIconImage IconImage(TImage* image, int32_t width, int32_t height);
// The nearest stored image, unscaled, with the wanted size recorded.
TIconImage GetIconImage(const std::u16string& iconID, int32_t width, int32_t height);
// The service's image for the id; a width below 1 is DEFICONSIZE at the screen's pixels per inch, a
// height below 1 the width. With Resize the image is resized bilinearly to exactly that size.
TRef<TImage> GetIconByIconID(const std::u16string& iconID, bool resize, int32_t width, int32_t height);
// Nil below 1 x 1; the file's icon, else its type's, resized.
TRef<TImage> GetFileIcon(const std::u16string& fileName, int32_t width, int32_t height);
TRef<TImage> GetFolderIcon(const std::u16string& folder, int32_t width, int32_t height);
std::u16string GetTypeIconID(const std::u16string& fileName);
// The flag has no effect.
std::u16string GetFileIconID(const std::u16string& fileName, bool flag);
std::u16string GetFolderIconID(const std::u16string& folder);
bool GetFolderIconEx(const std::u16string& folder, std::u16string& iconID, std::u16string& caption);
// True when the service gives a caption; otherwise the caption becomes the folder's last path
// component and the answer is false.
bool GetFolderCaption(const std::u16string& folder, std::u16string& caption);
// Red and blue exchanged in every pixel; colours of pixels with alpha above 0 then times 200 / 256.
void SwapImageColors(TRef<TImage>& image);

}  // namespace orv
