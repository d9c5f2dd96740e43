#include "app/sdl/SdlClipbrd.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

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

// The picture half: owns the CLIPBOARD selection with a PNG while we hold a picture, and reads the
// selection as PNG. The serving connection belongs to its thread alone; readers open their own.
class TX11PictureClipboard {
 public:
  bool Start() {
    Dpy = XOpenDisplay(nullptr);
    if (!Dpy) return false;
    Win = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(Dpy, Win, PropertyChangeMask);
    ClipboardAtom = XInternAtom(Dpy, "CLIPBOARD", False);
    PngAtom = XInternAtom(Dpy, "image/png", False);
    TargetsAtom = XInternAtom(Dpy, "TARGETS", False);
    StampAtom = XInternAtom(Dpy, "ORV_TIMESTAMP", False);
    XFlush(Dpy);
    if (pipe2(Wake, O_CLOEXEC) != 0) {
      XCloseDisplay(Dpy);
      Dpy = nullptr;
      return false;
    }
    Worker = std::thread([this] { Serve(); });
    return true;
  }

  ~TX11PictureClipboard() {
    if (Worker.joinable()) {
      {
        std::lock_guard<std::mutex> lock(Lock);
        Quit = true;
      }
      Signal();
      Worker.join();
    }
    if (Wake[0] >= 0) close(Wake[0]);
    if (Wake[1] >= 0) close(Wake[1]);
    if (Dpy) XCloseDisplay(Dpy);
  }

  // Hands the PNG to the serving thread and waits until it owns the selection; whether it does.
  bool Offer(TBytes png) {
    std::unique_lock<std::mutex> lock(Lock);
    Pending = std::move(png);
    HavePending = true;
    OfferDone = false;
    lock.unlock();
    Signal();
    lock.lock();
    Done.wait_for(lock, std::chrono::milliseconds(SELECTION_WAIT_MS), [this] { return OfferDone; });
    return OfferDone && OfferOk;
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
  void Signal() {
    const char c = 1;
    [[maybe_unused]] ssize_t n = write(Wake[1], &c, 1);
  }

  // A server time for taking the selection: the stamp of an empty change to our own window.
  Time ServerTime() {
    XChangeProperty(Dpy, Win, StampAtom, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(Dpy);
    XEvent ev;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SELECTION_WAIT_MS);
    if (WaitForEvent(Dpy, ev, deadline, [&](const XEvent& e) {
          if (e.type == SelectionRequest) Answer(e.xselectionrequest);
          return e.type == PropertyNotify && e.xproperty.window == Win && e.xproperty.atom == StampAtom;
        }))
      return ev.xproperty.time;
    return CurrentTime;
  }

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
    std::lock_guard<std::mutex> lock(Lock);
    if (req.selection == ClipboardAtom && Owned) {
      if (req.target == TargetsAtom) {
        const Atom targets[2] = {TargetsAtom, PngAtom};
        XChangeProperty(Dpy, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets), 2);
        reply.property = property;
      } else if (req.target == PngAtom && Data.size() <= MaxPropertyBytes()) {
        XChangeProperty(Dpy, req.requestor, property, PngAtom, 8, PropModeReplace, Data.data(),
                        int(Data.size()));
        reply.property = property;
      }
    }
    XSendEvent(Dpy, req.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(Dpy);
  }

  // The largest property one request can carry, with room for the request's own header.
  size_t MaxPropertyBytes() const {
    long units = XExtendedMaxRequestSize(Dpy);
    if (units == 0) units = XMaxRequestSize(Dpy);
    return size_t(units) * 4 - 64;
  }

  void TakeSelection() {
    const Time t = ServerTime();
    XSetSelectionOwner(Dpy, ClipboardAtom, Win, t);
    const bool ok = XGetSelectionOwner(Dpy, ClipboardAtom) == Win;
    std::lock_guard<std::mutex> lock(Lock);
    Owned = ok;
    if (!ok) Data.clear();
    OfferOk = ok;
    OfferDone = true;
    Done.notify_all();
  }

  void Serve() {
    for (;;) {
      while (XPending(Dpy) > 0) {
        XEvent ev;
        XNextEvent(Dpy, &ev);
        if (ev.type == SelectionRequest) {
          Answer(ev.xselectionrequest);
        } else if (ev.type == SelectionClear && ev.xselectionclear.selection == ClipboardAtom) {
          std::lock_guard<std::mutex> lock(Lock);
          Owned = false;
          Data.clear();
        }
      }
      pollfd fds[2] = {{ConnectionNumber(Dpy), POLLIN, 0}, {Wake[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[0].revents & (POLLERR | POLLHUP)) return;
      if (fds[1].revents & POLLIN) {
        char buf[16];
        [[maybe_unused]] ssize_t n = read(Wake[0], buf, sizeof buf);
        bool offer = false;
        {
          std::lock_guard<std::mutex> lock(Lock);
          if (Quit) return;
          if (HavePending) {
            Data = std::move(Pending);
            HavePending = false;
            offer = true;
          }
        }
        if (offer) TakeSelection();
      }
    }
  }

  Display* Dpy = nullptr;
  Window Win = 0;
  Atom ClipboardAtom = None, PngAtom = None, TargetsAtom = None, StampAtom = None;
  int Wake[2] = {-1, -1};
  std::thread Worker;
  std::mutex Lock;
  std::condition_variable Done;
  TBytes Data, Pending;
  bool HavePending = false, Owned = false, Quit = false, OfferDone = false, OfferOk = false;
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
  if (!level || level->Width < 1 || level->Height < 1) return nullptr;
  // A bitmap of the image's own, so the image owns its pixels once the decoder's store is gone.
  TRef<TBitmap> own = ConvertBitmap(level, PF_RGBA8, nullptr);
  if (!own) return nullptr;
  TAllocImageFromBitmapFunc alloc = AllocImageFromBitmap ? AllocImageFromBitmap : AllocImageWrapper;
  return alloc(own, IMAGE_NAME);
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
  Pictures.reset();
  if (OwnerDisplay) XCloseDisplay(static_cast<Display*>(OwnerDisplay));
  OwnerDisplay = nullptr;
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
  if (!OwnerDisplay) OwnerDisplay = XOpenDisplay(nullptr);
  Display* d = static_cast<Display*>(OwnerDisplay);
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

void TClipboard::SetImageInt(TImage* image) {
  if (!CanHoldImages()) return;
  TBytes png = EncodeClipboardPng(image);
  if (png.empty()) return;
  if (!Pictures) {
    auto pictures = std::make_unique<TX11PictureClipboard>();
    if (!pictures->Start()) {
      std::fprintf(stderr, "Clipboard: no connection to the X server for pictures\n");
      return;
    }
    Pictures = std::move(pictures);
  }
  if (!Pictures->Offer(std::move(png))) {
    std::fprintf(stderr, "Clipboard: the picture could not be put on the clipboard\n");
    return;
  }
  // Owning the selection took the text away from whoever held it.
  NoteOwnWrite();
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
