#pragma once
// The clipboard on SDL2. Text goes through SDL's clipboard; the change counter is our own, raised by
// our writes and whenever a poll finds the text changed. Pictures exist only under SDL's x11 driver:
// the CLIPBOARD selection is offered and read as "image/png" over a connection of our own, served
// by a thread of our own, so SDL's event loop (which answers only text requests) never sees them.
// The serving thread makes the PNG when another program first asks for it, and hands pictures larger
// than one X request over in pieces (the INCR protocol); our own picture is answered directly.

#include <cstdint>
#include <memory>
#include <string>

#include "app/qxClipbrd.h"
#include "foundation/qxByteString.h"

namespace orv {

class TX11PictureClipboard;

class TClipboard : public TClipbrd {
 public:
  TClipboard();
  void Dispose() override;

  std::u16string GetAsWideText() override;
  void SetAsWideText(const std::u16string& text) override;
  // Takes the CLIPBOARD selection for the picture; its PNG is made when another program first asks.
  bool SetImageInt(TImage* image) override;
  int32_t GetRevisionID() override;
  bool CheckTextPrefix(const std::u16string& text, bool flag) override;
  TRef<TImage> GetImage() override;
  // Only under SDL's x11 driver.
  bool CanHoldImages() override;

  // Our change counter and what it was last compared with: the text and, under x11, the owner of the
  // CLIPBOARD selection (another program's picture changes the owner but not the text).
  int32_t ChangeCount = 0;
  std::u16string LastText;
  unsigned long LastOwner = 0;
  // The selection's owner right after our last text write: SDL's window, which holds no picture.
  unsigned long OwnTextOwner = 0;

 private:
  // Whether SDL's clipboard can be used at all (its video part is up).
  static bool HaveSdlVideo();
  // The selection's owner window under x11, else 0.
  unsigned long CurrentOwner();
  // Takes the present text and owner as seen, after a write of our own.
  void NoteOwnWrite();
  std::unique_ptr<TX11PictureClipboard> FPictures;  // made on the first picture under x11
  void* FOwnerDisplay = nullptr;                    // the main thread's connection for owner checks
};

// Level 0 of the image as an 8-bit RGBA PNG, alpha not premultiplied; empty for an empty image.
TBytes EncodeClipboardPng(TImage* image);
// The decoded PNG as an image named "CocoaClipboardImage" owning a PF_RGBA8 bitmap; nil for data that
// is not a PNG.
TRef<TImage> DecodeClipboardPng(const TBytes& png);
// The image the clipboard answers when it holds no picture: 0 x 0, named "CocoaClipboardImage".
TRef<TImage> EmptyClipboardImage();

}  // namespace orv
