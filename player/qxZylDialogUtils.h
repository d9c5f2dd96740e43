#pragma once
// The access gate a show passes before it becomes the current show (its password prompt), the print
// hook the print action ends in, and the source of slide pictures a printer would ask (the player
// prints nothing, so nothing makes one yet).
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "imaging/qxImage.h"

namespace orv {

class TFormServices;
class TIniFile;
class TStream;
class TZylShowLocator;

// The password of a show that asks for one without storing its own: 57 characters, never empty. A
// setting: written at start-up (or by tests), never from outside input, and never logged or shown.
extern std::u16string DEFAULTSHOWPASSWORD;

// Asks for the show's password when its [Main] section wants one, in the input box with the show's
// own captions; one attempt. True when access is refused (cancelled, closed or a wrong entry); false
// when the show asks for no password or the entry equals it exactly. The tree must be given. A refusal
// shows no message of its own: Why, when given, receives the reason for the log (never the entry or
// the password).
bool ShowPasswordPrompt(TFormServices* formServices, TIniFile* ini, std::u16string* why = nullptr);

// True when the extension, case folded, is ".jpg", ".jpeg", ".jpe" or ".jfif".
bool IsJpegFileName(const std::u16string& fileName);

// Hands out the picture shown now.
using TImageProvider = std::function<TRef<TImage>()>;

// The picture of a slide for a printer. A plain object, not shared.
class TCallBackClass {
 public:
  explicit TCallBackClass(TZylShowLocator* locator);
  // With SlideIndex 0 or more, SlideIndex and FileName become that slide's and its [slideN]
  // "picture". Kind 0: Image := the show's image of FileName. Kind 1: Image := the provider's.
  // Kind 2: the file into Stream, a JPEG file as it is, any other decoded and written as BMP (FileName
  // then ends in ".bmp"), Stream rewound. True when something was delivered.
  bool OnGetImage(int32_t kind, int32_t& slideIndex, TRef<TImage>& image, TStream* stream,
                  std::u16string& fileName);

  TRef<TZylShowLocator> Locator;
  TImageProvider ImageProvider;
  int32_t SlideIndex = -1;  // -1: none
};

namespace qxZylDialogUtils {

// True when the show may be played: it has a project tree and its password prompt does not refuse.
// Why, when given, receives the reason of a refusal (as ShowPasswordPrompt's).
bool ZylProtection(TFormServices* formServices, TZylShowLocator* locator, std::u16string* why = nullptr);
// Printing is not provided: the hook does nothing.
void ZylPrintDialog(TFormServices* formServices, TImage* image, int32_t slideIndex);

}  // namespace qxZylDialogUtils

}  // namespace orv
