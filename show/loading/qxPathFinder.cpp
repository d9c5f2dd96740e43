/*
 * Finds a moved file by trying the converted path, then its bare name in the new folder, then its
 * path relative to the old base folder; if all fail, the converted path is returned.
 */
#include "show/loading/qxPathFinder.h"

#include "foundation/roDeroVidod.h"

namespace orv {

std::u16string RecoverResourceFilePath(std::u16string_view path, std::u16string_view newFolder,
                                       std::u16string_view oldBaseFolder) {
  std::u16string converted(path);
  for (char16_t& c : converted)
    if (c == u'\\') c = u'/';
  const size_t drive = converted.find(u":/");
  // "C:\pics\a.jpg" has become "C:/pics/a.jpg" and now turns into "/C/pics/a.jpg".
  if (drive != std::u16string::npos) converted = u"/" + converted.replace(drive, 2, u"/");
  if (FileExists(converted)) return converted;
  const std::u16string folder = ExtractFilePath(newFolder, true);
  const std::u16string byName = folder + ExtractFileName(converted);
  if (FileExists(byName)) return byName;
  const std::u16string byRelative = folder + ExtractRelativePath(oldBaseFolder, converted);
  if (FileExists(byRelative)) return byRelative;
  return converted;
}

}  // namespace orv
