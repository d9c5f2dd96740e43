/*
 * Decides whether a show may be played and supplies slide pictures for printing. The gate takes
 * the project tree from the locator and hands it to the password prompt, whose true means refused,
 * so the gate returns the opposite. The picture source reads a slide's file name from the same
 * tree, then fetches the image or the file's stream through the locator's accessor. The reason for
 * a refusal travels back through the optional why pointer, which is left untouched when access is
 * granted.
 */
#include "player/qxZylDialogUtils.h"

#include <exception>
#include <limits>
#include <string>

#include "dialogs/qxFrameInputBox.h"
#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "foundation/roDeroVidod.h"
#include "foundation/vuZivuvoRadez.h"
#include "imaging/qxBitmapSaver.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "show/loading/qxZylLoader2.h"
#include "storage/qxIni.h"

namespace orv {

std::u16string DEFAULTSHOWPASSWORD = u"orvandel:show-without-own-password:7Qi6kD4cK3uM3tC9oW8dPc";

bool ShowPasswordPrompt(TFormServices* formServices, TIniFile* ini, std::u16string* why) {
  ORV_ASSERT(ini, "ShowPasswordPrompt: no project tree");
  // A missing tree counts as a refusal, so a run that gets past the assertion still grants no
  // access.
  if (!ini) {
    if (why) *why = u"the show has no project tree";
    return true;
  }
  if (!ini->ReadBool(u"Main", u"opt_usepass", false)) return false;
  const std::u16string caption = ini->ReadString(u"Main", u"opt_lng_password_caption", u"Password required");
  const std::u16string label = ini->ReadString(u"Main", u"opt_lng_password_label", u"Enter password:");
  const std::u16string ok = ini->ReadString(u"Main", u"opt_lng_button_ok", u"OK");
  const std::u16string cancel = ini->ReadString(u"Main", u"opt_lng_button_cancel", u"Cancel");
  std::u16string entry;
  if (!ShowFrameInputBox(formServices, entry, std::u16string(), label, caption, ok, cancel, true)) {
    if (why) *why = u"the password box was closed without a password";
    return true;
  }
  // Read only now, so the stored password lives no longer than the comparison needs it.
  const bool refused = entry != ini->ReadString(u"Main", u"opt_pass", DEFAULTSHOWPASSWORD);
  if (refused && why) *why = u"the password typed is not the show's";
  return refused;
}

bool IsJpegFileName(const std::u16string& fileName) {
  const std::u16string ext = WideLowerCase(ExtractFileExt(fileName));
  return ext == u".jpg" || ext == u".jpeg" || ext == u".jpe" || ext == u".jfif";
}

TCallBackClass::TCallBackClass(TZylShowLocator* locator) : Locator(locator) {}

bool TCallBackClass::OnGetImage(int32_t kind, int32_t& slideIndex, TRef<TImage>& image, TStream* stream,
                                std::u16string& fileName) {
  TIniFile* ini = Locator ? Locator->Project() : nullptr;
  TFileAccessor* accessor = Locator ? Locator->Accessor() : nullptr;
  // A negative SlideIndex leaves the caller's slideIndex and fileName as they came in, and kinds 0
  // and 2 then work on the name passed.
  if (SlideIndex >= 0) {
    slideIndex = SlideIndex;
    // The sections count from 1: SlideIndex 0 reads [slide1]. Widening to 64 bits before the
    // addition keeps the largest int32_t from overflowing.
    const std::string number = std::to_string(int64_t(SlideIndex) + 1);
    fileName = ini ? ini->ReadString(u"slide" + std::u16string(number.begin(), number.end()), u"picture", u"")
                   : std::u16string();
  }
  switch (kind) {
    case 0:
      if (fileName.empty() || !accessor) return false;
      image = accessor->GetImage(fileName);
      return image != nullptr;
    case 1:
      // Kind 1 needs neither locator nor file name, but calling an empty std::function would
      // throw, so a missing provider is answered with false.
      if (!ImageProvider) return false;
      image = ImageProvider();
      return true;
    case 2: {
      if (!stream || fileName.empty() || !accessor) return false;
      TRef<TStream> source = accessor->GetStream(fileName);
      if (!source) return false;
      // The name alone decides, not the file's bytes.
      if (IsJpegFileName(fileName)) {
        stream->Copy(source.Get(), std::numeric_limits<int64_t>::max());
      } else {
        // Decoded by the loader its name asks for; a picture that does not decode is nothing to
        // print, not a failure of the printing.
        TRef<TImage> decoded;
        try {
          decoded = LoadImage(source.Get(), fileName);
        } catch (const std::exception&) {
          return false;
        }
        TBitmap* bitmap = decoded ? decoded->GetOriginalBitmap() : nullptr;
        if (!WriteBmpToStream(bitmap, stream)) return false;
        // Renamed only after the BMP was written, so a failed conversion leaves the picture's own
        // name: "a.png" becomes "a.bmp" on success only.
        fileName = ChangeFileExt(fileName, u".bmp");
      }
      // Writing moved the position forward; the receiver has to read from the first byte.
      stream->SetPosition(0);
      return true;
    }
    default:
      return false;
  }
}

namespace qxZylDialogUtils {

bool ZylProtection(TFormServices* formServices, TZylShowLocator* locator, std::u16string* why) {
  TIniFile* ini = locator ? locator->Project() : nullptr;
  if (!ini) {
    if (why) *why = u"the show has no project tree";
    return false;
  }
  return !ShowPasswordPrompt(formServices, ini, why);
}

void ZylPrintDialog(TFormServices* /*formServices*/, TImage* /*image*/, int32_t /*slideIndex*/) {}

}  // namespace qxZylDialogUtils

}  // namespace orv
