#include "app/sdl/SdlClipbrd.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "app/sdl/SdlApplication.h"
#include "foundation/qxStream.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "imaging/SysImage.h"
#include "imaging/SysPng.h"
#include "imaging/SysPngLoader.h"

namespace orv {

namespace {

constexpr const char16_t* IMAGE_NAME = u"CocoaClipboardImage";
// How long a reader waits for another program's answer before giving up: a dead owner must not hang
// the player.
constexpr int32_t SELECTION_WAIT_MS = 3000;
// Pieces of a picture handed over with INCR, and how long a requestor may take for one piece before
// its transfer is dropped.
constexpr size_t INCR_PIECE_BYTES = 256 * 1024;
constexpr int32_t INCR_STEP_WAIT_MS = 30000;

std::string ToUtf8(const std::u16string& s) {
  const TBytes b = StringToUTF8(s, 0, int32_t(s.size()));
  return std::string(b.begin(), b.end());
}

// The store of the 0 x 0 image: it has no level to give.
class TEmptyStore : public TBitmapStore {
 public:
  TMipLevelResult GetMipLevel(int32_t, TPixelFormat*, TBitmapClass) override { return {}; }
};

void PutBE32(TBytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void PutChunk(TBytes& out, const char* name, const uint8_t* data, size_t size) {
  PutBE32(out, uint32_t(size));
  const size_t start = out.size();
  out.insert(out.end(), name, name + 4);
  if (size > 0) out.insert(out.end(), data, data + size);
  PutBE32(out, Update_Crc(0xFFFFFFFFu, &out[start], out.size() - start) ^ 0xFFFFFFFFu);
}

// The clipboard's image of a picture's level 0: an RGBA copy of its own, so it outlives the store it
// came from, named "CocoaClipboardImage". Nil for a missing or empty level.
TRef<TImage> ClipboardImageOf(TBitmap* level) {
  if (!level || level->Width < 1 || level->Height < 1) return nullptr;
  TRef<TBitmap> own = ConvertBitmap(level, PF_RGBA8, nullptr);
  if (!own) return nullptr;
  TAllocImageFromBitmapFunc alloc = AllocImageFromBitmap ? AllocImageFromBitmap : AllocImageWrapper;
  return alloc(own, IMAGE_NAME);
}

// Whether the PNG rows of a W x H picture (a filter byte and four bytes a pixel each) can be
// compressed in one piece.
bool EncodablePicture(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= (int64_t(INT32_MAX) - 1) / 4 && h * (4 * w + 1) <= INT32_MAX;
}

// Waits on the connection for an event that Match accepts, up to the deadline; false on time-out or
// a broken connection.
template <class M>
bool WaitForEvent(Display* d, XEvent& ev, std::chrono::steady_clock::time_point deadline, M match) {
  for (;;) {
    while (XPending(d) > 0) {
      XNextEvent(d, &ev);
      if (match(ev)) return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    if (poll(&p, 1, int(left.count())) < 0) return false;
    if (p.revents & (POLLERR | POLLHUP)) return false;
  }
}

}  // namespace

namespace {

// Errors of the serving connection (a requestor window that went away in the middle of a transfer)
// are dropped; those of every other connection go to the handler that was there before.
std::atomic<Display*> ServingDisplay{nullptr};
XErrorHandler PreviousErrorHandler = nullptr;

int ServingErrorHandler(Display* d, XErrorEvent* e) {
  if (d == ServingDisplay.load()) return 0;
  return PreviousErrorHandler ? PreviousErrorHandler(d, e) : 0;
}

}  // namespace

// The picture half: owns the CLIPBOARD selection while we hold a picture, makes its PNG when it is
// first asked for, and reads the selection as PNG. The serving connection belongs to its thread
// alone; readers open their own.
class TX11PictureClipboard {
 public:
  bool Start() {
    FDpy = XOpenDisplay(nullptr);
    if (!FDpy) return false;
    FWin = XCreateSimpleWindow(FDpy, DefaultRootWindow(FDpy), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(FDpy, FWin, PropertyChangeMask);
    FClipboardAtom = XInternAtom(FDpy, "CLIPBOARD", False);
    FPngAtom = XInternAtom(FDpy, "image/png", False);
    FTargetsAtom = XInternAtom(FDpy, "TARGETS", False);
    FIncrAtom = XInternAtom(FDpy, "INCR", False);
    FStampAtom = XInternAtom(FDpy, "ORV_TIMESTAMP", False);
    XFlush(FDpy);
    if (pipe2(FWake, O_CLOEXEC) != 0) {
      XCloseDisplay(FDpy);
      FDpy = nullptr;
      return false;
    }
    ServingDisplay = FDpy;
    PreviousErrorHandler = XSetErrorHandler(ServingErrorHandler);
    FWorker = std::thread([this] { Serve(); });
    return true;
  }

  ~TX11PictureClipboard() {
    if (FWorker.joinable()) {
      {
        std::lock_guard<std::mutex> lock(FLock);
        FQuit = true;
      }
      Signal();
      FWorker.join();
    }
    if (FWake[0] >= 0) close(FWake[0]);
    if (FWake[1] >= 0) close(FWake[1]);
    if (FDpy) {
      if (ServingDisplay.load() == FDpy) {
        XSetErrorHandler(PreviousErrorHandler);
        ServingDisplay = nullptr;
      }
      XCloseDisplay(FDpy);
    }
  }

  // Hands the picture to the serving thread and waits until it owns the selection; whether it does.
  // The picture is not encoded here.
  bool Offer(TRef<TImage> picture) {
    std::unique_lock<std::mutex> lock(FLock);
    FPending = std::move(picture);
    FHavePending = true;
    FOfferDone = false;
    lock.unlock();
    Signal();
    lock.lock();
    FDone.wait_for(lock, std::chrono::milliseconds(SELECTION_WAIT_MS), [this] { return FOfferDone; });
    return FOfferDone && FOfferOk;
  }

  // The window that owns the selection while we hold a picture.
  Window OwnerWindow() const { return FWin; }
  // Our picture while we own the selection; nil otherwise.
  TRef<TImage> OwnPicture() {
    std::lock_guard<std::mutex> lock(FLock);
    return FOwned ? FPicture : nullptr;
  }

  // The selection's PNG data on a connection of the caller's; empty when there is none.
  static TBytes Read() {
    TBytes result;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return result;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, w, PropertyChangeMask);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom png = XInternAtom(d, "image/png", False);
    const Atom incr = XInternAtom(d, "INCR", False);
    const Atom prop = XInternAtom(d, "ORV_CLIPBOARD_PNG", False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SELECTION_WAIT_MS);
    if (XGetSelectionOwner(d, clipboard) != None) {
      XConvertSelection(d, clipboard, png, prop, w, CurrentTime);
      XFlush(d);
      XEvent ev;
      if (WaitForEvent(
              d, ev, deadline,
              [&](const XEvent& e) { return e.type == SelectionNotify && e.xselection.requestor == w; }) &&
          ev.xselection.property != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, w, prop, 0, 0x7FFFFFFF, True, AnyPropertyType, &type, &format, &count, &after,
                           &data);
        if (type == incr) {
          // Large data comes in pieces: each new value is appended, an empty one ends the transfer.
          if (data) XFree(data);
          XFlush(d);
          for (;;) {
            if (!WaitForEvent(d, ev, deadline + std::chrono::milliseconds(SELECTION_WAIT_MS),
                              [&](const XEvent& e) {
                                return e.type == PropertyNotify && e.xproperty.window == w &&
                                       e.xproperty.atom == prop && e.xproperty.state == PropertyNewValue;
                              })) {
              result.clear();
              break;
            }
            data = nullptr;
            XGetWindowProperty(d, w, prop, 0, 0x7FFFFFFF, True, AnyPropertyType, &type, &format, &count,
                               &after, &data);
            XFlush(d);
            const bool last = count == 0;
            if (data && format == 8) result.insert(result.end(), data, data + count);
            if (data) XFree(data);
            if (last) break;
          }
        } else {
          if (data && type == png && format == 8) result.assign(data, data + count);
          if (data) XFree(data);
        }
      }
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
    return result;
  }

 private:
  // One picture on its way to a requestor in pieces: the next piece goes when the requestor has
  // deleted the last one; an empty piece ends it.
  struct TTransfer {
    Window Requestor = None;
    Atom Property = None;
    std::shared_ptr<const TBytes> Data;
    size_t Sent = 0;
    std::chrono::steady_clock::time_point Deadline;
  };

  void Signal() {
    const char c = 1;
    [[maybe_unused]] ssize_t n = write(FWake[1], &c, 1);
  }

  // A server time for taking the selection: the stamp of an empty change to our own window.
  Time ServerTime() {
    XChangeProperty(FDpy, FWin, FStampAtom, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(FDpy);
    XEvent ev;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SELECTION_WAIT_MS);
    if (WaitForEvent(FDpy, ev, deadline, [&](const XEvent& e) {
          if (e.type != PropertyNotify || e.xproperty.window != FWin || e.xproperty.atom != FStampAtom) {
            Handle(e);
            return false;
          }
          return true;
        }))
      return ev.xproperty.time;
    return CurrentTime;
  }

  // The PNG of the picture we hold, made on first use; nil when there is none or it cannot be made.
  std::shared_ptr<const TBytes> EncodedPicture() {
    TRef<TImage> picture;
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (!FOwned) return nullptr;
      if (FEncoded) return FEncoded;
      picture = FPicture;
    }
    if (!picture) return nullptr;
    auto png = std::make_shared<const TBytes>(EncodeClipboardPng(picture.Get()));
    if (png->empty()) return nullptr;
    std::lock_guard<std::mutex> lock(FLock);
    // A new picture may have come meanwhile: this one is only kept for the picture it was made of.
    if (FOwned && FPicture.Get() == picture.Get()) FEncoded = png;
    return png;
  }

  // The most bytes one property change may carry: one request, with room for its own header.
  size_t MaxPropertyBytes() const {
    long units = XExtendedMaxRequestSize(FDpy);
    if (units == 0) units = XMaxRequestSize(FDpy);
    return size_t(units) * 4 - 64;
  }

  size_t PieceBytes() const { return std::min<size_t>(INCR_PIECE_BYTES, MaxPropertyBytes()); }

  void Answer(const XSelectionRequestEvent& req) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = req.display;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.time = req.time;
    reply.property = None;
    // Old clients name no property: the target stands for it.
    const Atom property = req.property != None ? req.property : req.target;
    bool owned = false;
    {
      std::lock_guard<std::mutex> lock(FLock);
      owned = FOwned;
    }
    if (req.selection == FClipboardAtom && owned) {
      if (req.target == FTargetsAtom) {
        const Atom targets[2] = {FTargetsAtom, FPngAtom};
        XChangeProperty(FDpy, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets), 2);
        reply.property = property;
      } else if (req.target == FPngAtom) {
        if (std::shared_ptr<const TBytes> png = EncodedPicture()) {
          if (png->size() <= MaxPropertyBytes()) {
            XChangeProperty(FDpy, req.requestor, property, FPngAtom, 8, PropModeReplace, png->data(),
                            int(png->size()));
          } else {
            // Too large for one request: announce the size and send pieces as the requestor asks.
            XSelectInput(FDpy, req.requestor, PropertyChangeMask | StructureNotifyMask);
            const long size = long(std::min<size_t>(png->size(), 0x7FFFFFFF));
            XChangeProperty(FDpy, req.requestor, property, FIncrAtom, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            FTransfers.push_back(TTransfer{req.requestor, property, std::move(png), 0, TransferDeadline()});
          }
          reply.property = property;
        }
      }
    }
    XSendEvent(FDpy, req.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(FDpy);
  }

  static std::chrono::steady_clock::time_point TransferDeadline() {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(INCR_STEP_WAIT_MS);
  }

  // The requestor took the last piece (deleted the property): the next one, or the end.
  void SendNextPiece(Window requestor, Atom property) {
    for (auto it = FTransfers.begin(); it != FTransfers.end(); ++it) {
      if (it->Requestor != requestor || it->Property != property) continue;
      const size_t left = it->Data->size() - it->Sent;
      const size_t n = std::min(left, PieceBytes());
      XChangeProperty(FDpy, requestor, property, FPngAtom, 8, PropModeReplace, it->Data->data() + it->Sent,
                      int(n));
      it->Sent += n;
      it->Deadline = TransferDeadline();
      // The empty piece is the last: the requestor needs nothing more from us.
      if (n == 0) EndTransfer(it);
      XFlush(FDpy);
      return;
    }
  }

  void EndTransfer(std::vector<TTransfer>::iterator it) {
    const Window requestor = it->Requestor;
    FTransfers.erase(it);
    const bool more = std::any_of(FTransfers.begin(), FTransfers.end(),
                                  [&](const TTransfer& t) { return t.Requestor == requestor; });
    if (!more) XSelectInput(FDpy, requestor, NoEventMask);
  }

  // Drops transfers whose requestor went away or stopped taking pieces.
  void DropTransfers(Window gone) {
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = FTransfers.size(); i-- > 0;)
      if (FTransfers[i].Requestor == gone || FTransfers[i].Deadline <= now)
        EndTransfer(FTransfers.begin() + ptrdiff_t(i));
  }

  void Handle(const XEvent& ev) {
    if (ev.type == SelectionRequest) {
      Answer(ev.xselectionrequest);
    } else if (ev.type == SelectionClear && ev.xselectionclear.selection == FClipboardAtom) {
      std::lock_guard<std::mutex> lock(FLock);
      FOwned = false;
      FPicture = nullptr;
      FEncoded = nullptr;
    } else if (ev.type == PropertyNotify && ev.xproperty.state == PropertyDelete &&
               ev.xproperty.window != FWin) {
      SendNextPiece(ev.xproperty.window, ev.xproperty.atom);
    } else if (ev.type == DestroyNotify) {
      DropTransfers(ev.xdestroywindow.window);
    }
  }

  void TakeSelection() {
    const Time t = ServerTime();
    XSetSelectionOwner(FDpy, FClipboardAtom, FWin, t);
    const bool ok = XGetSelectionOwner(FDpy, FClipboardAtom) == FWin;
    std::lock_guard<std::mutex> lock(FLock);
    FOwned = ok;
    if (!ok) FPicture = nullptr;
    FOfferOk = ok;
    FOfferDone = true;
    FDone.notify_all();
  }

  void Serve() {
    for (;;) {
      while (XPending(FDpy) > 0) {
        XEvent ev;
        XNextEvent(FDpy, &ev);
        Handle(ev);
      }
      if (!FTransfers.empty()) DropTransfers(None);
      pollfd fds[2] = {{ConnectionNumber(FDpy), POLLIN, 0}, {FWake[0], POLLIN, 0}};
      // While pieces are under way, wake now and then to drop requestors that stopped taking them.
      if (poll(fds, 2, FTransfers.empty() ? -1 : INCR_STEP_WAIT_MS) < 0) continue;
      if (fds[0].revents & (POLLERR | POLLHUP)) return;
      if (fds[1].revents & POLLIN) {
        char buf[16];
        [[maybe_unused]] ssize_t n = read(FWake[0], buf, sizeof buf);
        bool offer = false;
        {
          std::lock_guard<std::mutex> lock(FLock);
          if (FQuit) return;
          if (FHavePending) {
            FPicture = std::move(FPending);
            FEncoded = nullptr;
            FHavePending = false;
            offer = true;
          }
        }
        if (offer) TakeSelection();
      }
    }
  }

  Display* FDpy = nullptr;
  Window FWin = 0;
  Atom FClipboardAtom = None, FPngAtom = None, FTargetsAtom = None, FIncrAtom = None, FStampAtom = None;
  int FWake[2] = {-1, -1};
  std::thread FWorker;
  std::mutex FLock;  // guards the fields below up to FEncoded
  std::condition_variable FDone;
  TRef<TImage> FPicture, FPending;
  std::shared_ptr<const TBytes> FEncoded;
  bool FHavePending = false, FOwned = false, FQuit = false, FOfferDone = false, FOfferOk = false;
  std::vector<TTransfer> FTransfers;  // the serving thread's own
};

TBytes EncodeClipboardPng(TImage* image) {
  TBytes out;
  if (!image || !image->Store || image->Params.Size.cx < 1 || image->Params.Size.cy < 1) return out;
  TBitmap* src = image->Store->GetBitmap(0, PF_BGRA8, nullptr);
  if (!src || src->Width < 1 || src->Height < 1) return out;
  const int32_t w = src->Width, h = src->Height;
  // Filter byte 0, then R, G, B, A of every pixel, top row first.
  TBytes raw;
  raw.reserve(size_t(h) * (size_t(w) * 4 + 1));
  std::vector<TFColorA> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    src->GetPixels32(row, 0, 0, y, w);
    raw.push_back(0);
    for (const TFColorA& p : row) {
      raw.push_back(p.R);
      raw.push_back(p.G);
      raw.push_back(p.B);
      raw.push_back(p.A);
    }
  }
  TBytes z;
  int32_t zSize = 0;
  std::string error;
  if (raw.size() > size_t(INT32_MAX) ||
      !DeflateZlibBuffer(raw.data(), int32_t(raw.size()), 6, z, zSize, error)) {
    std::fprintf(stderr, "Clipboard: the picture could not be compressed: %s\n", error.c_str());
    return out;
  }
  static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  out.assign(signature, signature + 8);
  TBytes ihdr;
  PutBE32(ihdr, uint32_t(w));
  PutBE32(ihdr, uint32_t(h));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace
  PutChunk(out, "IHDR", ihdr.data(), ihdr.size());
  PutChunk(out, "IDAT", z.data(), size_t(zSize));
  PutChunk(out, "IEND", nullptr, 0);
  return out;
}

TRef<TImage> DecodeClipboardPng(const TBytes& png) {
  if (png.empty()) return nullptr;
  TRef<TMemoryStream> stream = New<TMemoryStream>();
  stream->Write(std::span<const uint8_t>(png), 0, int32_t(png.size()));
  stream->SetPosition(0);
  TRef<TBitmapStore> store;
  try {
    store = LoadPngImage(stream, u"", false, nullptr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Clipboard: the picture is not a readable PNG: %s\n", e.what());
    return nullptr;
  }
  if (!store) return nullptr;
  TBitmap* level = nullptr;
  try {
    level = store->GetBitmap(0, PF_RGBA8, nullptr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Clipboard: the picture could not be decoded: %s\n", e.what());
    return nullptr;
  }
  return ClipboardImageOf(level);
}

TRef<TImage> EmptyClipboardImage() {
  TRef<TBitmapStore> store = New<TEmptyStore>();
  store->Params.FileName = IMAGE_NAME;
  TRef<TImage> image = New<TImage>(store);
  image->Params.FileName = IMAGE_NAME;
  image->Params.Size = TSize{0, 0};
  return image;
}

TClipboard::TClipboard() {
  InitRevision();
}

void TClipboard::Dispose() {
  FPictures.reset();
  if (FOwnerDisplay) XCloseDisplay(static_cast<Display*>(FOwnerDisplay));
  FOwnerDisplay = nullptr;
  TClipbrd::Dispose();
}

bool TClipboard::HaveSdlVideo() {
  return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

std::u16string TClipboard::GetAsWideText() {
  if (!HaveSdlVideo()) return std::u16string();
  char* text = SDL_GetClipboardText();
  if (!text) return std::u16string();
  std::u16string result = UTF8ToWideString(text);
  SDL_free(text);
  return result;
}

void TClipboard::SetAsWideText(const std::u16string& text) {
  if (!HaveSdlVideo()) return;
  if (SDL_SetClipboardText(ToUtf8(text).c_str()) != 0) {
    std::fprintf(stderr, "Clipboard: the text could not be written: %s\n", SDL_GetError());
    return;
  }
  // Our own write moves the counter once; the poll must not count it again.
  NoteOwnWrite();
  OwnTextOwner = LastOwner;
}

unsigned long TClipboard::CurrentOwner() {
  if (!CanHoldImages()) return 0;
  if (!FOwnerDisplay) FOwnerDisplay = XOpenDisplay(nullptr);
  Display* d = static_cast<Display*>(FOwnerDisplay);
  return d ? XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False)) : 0;
}

void TClipboard::NoteOwnWrite() {
  LastText = GetAsWideText();
  LastOwner = CurrentOwner();
  ++ChangeCount;
}

bool TClipboard::CanHoldImages() {
  const char* driver = HaveSdlVideo() ? SDL_GetCurrentVideoDriver() : nullptr;
  return driver && std::strcmp(driver, "x11") == 0;
}

bool TClipboard::SetImageInt(TImage* image) {
  if (!CanHoldImages() || !image) return false;
  // Refused before the selection is taken, so the clipboard keeps what it held.
  if (!EncodablePicture(image->Params.Size.cx, image->Params.Size.cy)) {
    std::fprintf(stderr, "Clipboard: the picture is too large to be offered\n");
    return false;
  }
  if (!FPictures) {
    auto pictures = std::make_unique<TX11PictureClipboard>();
    if (!pictures->Start()) {
      std::fprintf(stderr, "Clipboard: no connection to the X server for pictures\n");
      return false;
    }
    FPictures = std::move(pictures);
  }
  if (!FPictures->Offer(TRef<TImage>(image))) {
    std::fprintf(stderr, "Clipboard: the picture could not be put on the clipboard\n");
    return false;
  }
  // Owning the selection took the text away from whoever held it.
  NoteOwnWrite();
  return true;
}

int32_t TClipboard::GetRevisionID() {
  if (HaveSdlVideo()) {
    std::u16string text = GetAsWideText();
    const unsigned long owner = CurrentOwner();
    if (text != LastText || owner != LastOwner) {
      LastText = std::move(text);
      LastOwner = owner;
      ++ChangeCount;
    }
  }
  return ChangeCount;
}

bool TClipboard::CheckTextPrefix(const std::u16string& text, bool) {
  return GetAsWideText().find(text) != std::u16string::npos;
}

TRef<TImage> TClipboard::GetImage() {
  // Our own text holds no picture; asking SDL's window would only wait for an answer that SDL gives
  // from its event loop, which is not running while we wait.
  const unsigned long owner = CanHoldImages() ? CurrentOwner() : 0;
  // Our own picture is answered as it is: no PNG is made or read for it.
  if (FPictures && owner != 0 && owner == FPictures->OwnerWindow()) {
    if (TRef<TImage> own = FPictures->OwnPicture()) {
      if (TRef<TImage> image = ClipboardImageOf(own->Store->GetBitmap(0, PF_RGBA8, nullptr))) return image;
    }
  }
  if (owner != 0 && owner != OwnTextOwner) {
    TRef<TImage> image = DecodeClipboardPng(TX11PictureClipboard::Read());
    if (image) return image;
  }
  return EmptyClipboardImage();
}

namespace {

void CheckClipboard() {
  if (Clipboard) Clipboard->CheckUpdate();
}

void InitSdlClipbrd() {
  Free(Clipboard);
  Clipboard = New<TClipboard>().Detach();
  ClipboardCheckProc = CheckClipboard;
}

void FinalizeSdlClipbrd() {
  if (ClipboardCheckProc == CheckClipboard) ClipboardCheckProc = nullptr;
}

TUnitRegistration SdlClipbrdUnit(uo_SdlClipbrd, "SdlClipbrd", InitSdlClipbrd, FinalizeSdlClipbrd);

}  // namespace

}  // namespace orv
