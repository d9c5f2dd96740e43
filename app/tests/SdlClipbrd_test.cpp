// The clipboard: its change events and timer on a scripted platform half, and the SDL/X11 clipboard
// against a virtual X server of the test's own, with xclip playing the other program.

#include "app/sdl/SdlClipbrd.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/qxEvents.h"
#include "imaging/SysPngLoader.h"
#include "testsupport/Spawn.h"
#include "testsupport/TestSupport.h"
#include "testsupport/VirtualX.h"

// Last: Xlib's macros (None, Bool) would clash with the test framework's names.
#include <X11/Xlib.h>

namespace orv {
namespace {

// A store of a given size that never makes a bitmap; enough for the checks made before writing.
class TSizeOnlyStore : public TBitmapStore {
 public:
  // Gives back an empty result for every request, so an image over this store has a size but no
  // pixels that could be encoded.
  TMipLevelResult GetMipLevel(int32_t, TPixelFormat*, TBitmapClass) override { return {}; }
};

// The size is written into Params by hand and not taken from the store, so zero, negative and huge
// sizes can be tried without allocating any pixels.
TRef<TImage> SizedImage(int32_t w, int32_t h) {
  TRef<TImage> image = New<TImage>(TRef<TBitmapStore>(New<TSizeOnlyStore>()));
  image->Params.Size = TSize{w, h};
  return image;
}

// The platform half scripted: a counter the test moves, and a record of the writes.
class TScriptedClipbrd : public TClipbrd {
 public:
  // Called here and not left to the base constructor, because virtual calls reach this class's
  // overrides only once its own constructor runs, and Counter holds its 7 by then.
  TScriptedClipbrd() { InitRevision(); }
  std::u16string GetAsWideText() override { return Text; }
  void SetAsWideText(const std::u16string& text) override {
    Text = text;
    // With WritesMoveCounter off the text changes but the revision stays, which lets a test tell
    // an event caused by the counter from one caused by the write itself.
    if (WritesMoveCounter) ++Counter;
  }
  // Reached only by images that SetImage let through, so an empty ImagesWritten shows that a
  // refusal came before the platform half was asked.
  bool SetImageInt(TImage* image) override {
    ImagesWritten.push_back(image->Params.Size);
    ++Counter;
    return true;
  }
  int32_t GetRevisionID() override { return Counter; }
  // Matches the text anywhere, not only at the start: "beta" is found at index 6 of "alpha beta
  // gamma". The flag is ignored.
  bool CheckTextPrefix(const std::u16string& text, bool) override {
    return Text.find(text) != std::u16string::npos;
  }
  TRef<TImage> GetImage() override { return EmptyClipboardImage(); }

  std::u16string Text;
  int32_t Counter = 7;
  bool WritesMoveCounter = true;
  std::vector<TSize> ImagesWritten;
};

// Counts change events; may ask for another tick from inside the event.
class TChangeListener : public TEventHandler {
 public:
  // The cast needs the sender to be a TClipbrd, which holds as long as the listener is added to
  // clipboards only.
  void EventProc(TRefObject* sender, int32_t eventID, TRefObject*) override {
    Ids.push_back(eventID);
    Sender = sender;
    if (AskAgain) {
      // Cleared before the call, so the listener asks for one extra tick and not for another one
      // at each event.
      AskAgain = false;
      static_cast<TClipbrd*>(sender)->CheckLater();
    }
  }
  std::vector<int32_t> Ids;
  TRefObject* Sender = nullptr;
  bool AskAgain = false;
};

// A clipboard with a listener already registered for event 1. Nothing has been checked yet, so the
// first CheckUpdate of a test still reports a change.
struct TScripted {
  TRef<TScriptedClipbrd> Clip = New<TScriptedClipbrd>();
  TRef<TChangeListener> Listener = New<TChangeListener>();
  TScripted() { Clip->Add(1, Listener.Get()); }
};

TEST(Clipbrd, FirstCheckReportsOnceThenOnlyRealChanges) {
  TScripted s;
  // The counter starts at 7 and the stored revision at 6, so the first check always finds a
  // difference and listeners learn of contents that were there before the program started.
  EXPECT_EQ(s.Clip->RevisionID, 6);
  EXPECT_TRUE(s.Clip->CheckUpdate());
  // The check before stored the 7, so 7 is now compared with 7 and no event is raised.
  EXPECT_FALSE(s.Clip->CheckUpdate());
  EXPECT_EQ(s.Listener->Ids, std::vector<int32_t>{1});
  EXPECT_EQ(s.Listener->Sender, s.Clip.Get());
  s.Clip->Counter = 9;  // another program wrote
  EXPECT_TRUE(s.Clip->CheckUpdate());
  EXPECT_EQ(s.Listener->Ids.size(), 2u);
}

TEST(Clipbrd, TwoWritesGiveOneTickAndOneEvent) {
  TScripted s;
  // Uses up the report that the first check always gives; with the list cleared as well, what is
  // counted below comes from the writes alone.
  s.Clip->CheckUpdate();
  s.Listener->Ids.clear();
  s.Clip->SetText(u"one");
  s.Clip->SetText(u"two");
  EXPECT_TRUE(s.Clip->Timer.GetEnabled());
  EXPECT_TRUE(s.Listener->Ids.empty()) << "the event waits for the tick";
  // The tick is called by hand, so the test needs neither a message loop nor real time. Both
  // writes moved the counter, from 7 to 9, yet this one tick raises a single event.
  s.Clip->OnTimer(nullptr);
  EXPECT_EQ(s.Listener->Ids, std::vector<int32_t>{1});
  EXPECT_FALSE(s.Clip->Timer.GetEnabled());
  EXPECT_EQ(s.Clip->GetAsWideText(), u"two");

  // A write that leaves the counter where it was raises nothing.
  s.Clip->WritesMoveCounter = false;
  s.Clip->SetText(u"same");
  s.Clip->OnTimer(nullptr);
  // Still the one event of the earlier tick, as Ids was not cleared in between. The timer must
  // stop all the same, or a write without effect would leave it running.
  EXPECT_EQ(s.Listener->Ids.size(), 1u);
  EXPECT_FALSE(s.Clip->Timer.GetEnabled());
}

TEST(Clipbrd, CheckLaterRaisesAtTheTickAndCanAskAgain) {
  TScripted s;
  s.Clip->CheckUpdate();
  s.Listener->Ids.clear();
  s.Listener->AskAgain = true;
  s.Clip->CheckLater();
  // CheckLater raises its event although the counter has not moved. The listener calls CheckLater
  // again from inside that event, so the tick must not switch the timer off after raising it, or
  // the new request would be lost.
  s.Clip->OnTimer(nullptr);
  EXPECT_EQ(s.Listener->Ids.size(), 1u);
  EXPECT_TRUE(s.Clip->Timer.GetEnabled()) << "the listener asked for another tick";
  s.Clip->OnTimer(nullptr);
  EXPECT_EQ(s.Listener->Ids.size(), 2u);
  EXPECT_FALSE(s.Clip->Timer.GetEnabled());
  // A pending write and a pending check in the same tick: one event when the counter moved.
  s.Clip->CheckLater();
  s.Clip->SetText(u"x");
  // The total goes from 2 to 3 and not to 4: the waiting check and the moved counter share one
  // event.
  s.Clip->OnTimer(nullptr);
  EXPECT_EQ(s.Listener->Ids.size(), 3u);
}

TEST(Clipbrd, SetImageRefusesMissingAndEmptyImages) {
  TScripted s;
  // Both sides must be above zero; one bad side is enough for a refusal, and 1 x 1 is the smallest
  // size accepted.
  const struct {
    int32_t W, H;
    bool Accepted;
  } cases[] = {{0, 10, false}, {10, 0, false}, {-1, 5, false}, {1, 1, true}, {3, 2, true}};
  EXPECT_FALSE(s.Clip->SetImage(nullptr));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
    s.Clip->ImagesWritten.clear();
    TRef<TImage> image = SizedImage(c.W, c.H);
    EXPECT_EQ(s.Clip->SetImage(image.Get()), c.Accepted);
    EXPECT_EQ(s.Clip->ImagesWritten.size(), c.Accepted ? 1u : 0u);
    // Only an accepted image leaves a change pending for the timer; a refused one must not cause a
    // tick.
    EXPECT_EQ(s.Clip->AsyncPending, c.Accepted);
    // No tick runs in this test, so the flag is cleared by hand; otherwise the 3 x 2 row would
    // find it already set by the 1 x 1 row.
    s.Clip->AsyncPending = false;
  }
}

TEST(Clipbrd, SetBitmapWrapsAndLeavesTheBitmapToItsOwner) {
  TScripted s;
  TRef<TBitmap> bitmap = New<TDirectBitmap>(4, 3, PF_BGRA8);
  EXPECT_TRUE(s.Clip->SetBitmap(bitmap.Get(), u"frame"));
  ASSERT_EQ(s.Clip->ImagesWritten.size(), 1u);
  EXPECT_EQ(s.Clip->ImagesWritten[0].cx, 4);
  EXPECT_EQ(s.Clip->ImagesWritten[0].cy, 3);
  // Read after SetBitmap has returned and its wrapping image is finished with: the wrapper must
  // not take the bitmap away from the caller.
  EXPECT_EQ(bitmap->Width, 4) << "the caller's bitmap lives on";
  EXPECT_FALSE(s.Clip->SetBitmap(nullptr, u"none"));
}

TEST(Clipbrd, TextSearchRetryAndRichData) {
  TScripted s;
  s.Clip->Text = u"alpha beta gamma";
  bool found = false;
  EXPECT_TRUE(s.Clip->CheckTextPrefixRetry(found, u"beta", false));
  EXPECT_TRUE(found);
  // The return value and found are separate answers: the call succeeds and still reports that
  // "delta" is not in the text.
  EXPECT_TRUE(s.Clip->CheckTextPrefixRetry(found, u"delta", true));
  EXPECT_FALSE(found);
  std::string data = "kept";
  EXPECT_FALSE(s.Clip->GetDataEx(TDataExFormat::def_Html, data));
  EXPECT_FALSE(s.Clip->GetDataEx(TDataExFormat::def_Rtf, data));
  // A format that is not available must leave the caller's string as it was, not empty it.
  EXPECT_EQ(data, "kept");
}

TEST(ClipboardPng, EncodedPictureDecodesToTheSamePixels) {
  TRef<TDirectBitmap> bitmap = New<TDirectBitmap>(5, 3, PF_BGRA8);
  // No value wraps: x * 40 ends at 160 and y * 70 at 140. Each column and each row has its own
  // value, so a flipped row or a swapped channel shows up in the comparison.
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x)
      bitmap->Rows32[size_t(y)][size_t(x)] = TFColorA{uint8_t(x * 40), uint8_t(y * 70), uint8_t(x + y), 255};
  // The image gets a counted reference of its own to the same bitmap, which stays usable below as
  // the source of the expected pixels.
  TRef<TImage> image = AllocImageWrapper(TRef<TBitmap>(bitmap.Get()), u"src");
  const TBytes png = EncodeClipboardPng(image.Get());
  ASSERT_FALSE(png.empty());
  TRef<TImage> back = DecodeClipboardPng(png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Params.FileName, u"CocoaClipboardImage");
  TBitmap* b = back->GetOriginalBitmap();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->PixelFormat, PF_RGBA8);
  ASSERT_EQ(b->Width, 5);
  ASSERT_EQ(b->Height, 3);
  std::vector<TFColorA> row(5);
  for (int32_t y = 0; y < 3; ++y) {
    // The source is BGRA8 and the decoded picture RGBA8, so it is converted before the row is
    // read, and channels are then compared by name and not by byte position.
    TRef<TBitmap> bgra = ConvertBitmap(b, PF_BGRA8, nullptr);
    bgra->GetPixels32(row, 0, 0, y, 5);
    for (int32_t x = 0; x < 5; ++x) {
      const TFColorA want = bitmap->Rows32[size_t(y)][size_t(x)];
      EXPECT_EQ(row[size_t(x)].R, want.R);
      EXPECT_EQ(row[size_t(x)].G, want.G);
      EXPECT_EQ(row[size_t(x)].B, want.B);
      EXPECT_EQ(row[size_t(x)].A, 255);
    }
  }
  // Bytes that are no PNG, and no bytes at all, give a null image. EmptyClipboardImage below is
  // different: a real image object of size 0 x 0.
  EXPECT_FALSE(DecodeClipboardPng(TBytes{1, 2, 3}));
  EXPECT_FALSE(DecodeClipboardPng(TBytes()));
  TRef<TImage> empty = EmptyClipboardImage();
  EXPECT_EQ(empty->Params.Size.cx, 0);
  EXPECT_EQ(empty->Params.Size.cy, 0);
  EXPECT_EQ(empty->Params.FileName, u"CocoaClipboardImage");
}

// Runs a program with its standard input from a file and its standard output into another (either
// may be empty: /dev/null); its exit code.
int RunProgram(const std::vector<std::string>& args, const std::string& in, const std::string& out) {
  test::TSpawnOptions options;
  options.In = in.empty() ? test::TChildStream::Null() : test::TChildStream::File(in);
  options.Out = out.empty() ? test::TChildStream::Null() : test::TChildStream::File(out);
  // A run that yields no exit code becomes -1, which cannot be mistaken for the 0 of a success.
  return test::WaitExitCode(test::Spawn(args, options)).value_or(-1);
}

// xclip takes the selection in a child of its own after its first process has ended; this waits
// (by asking the server, at most Limit times) until someone other than Previous owns CLIPBOARD.
bool WaitForNewClipboardOwner(Display* d, Window previous) {
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  for (int i = 0; i < 200000; ++i) {
    // Each question is a round trip to the server, so the loop is paced by the server's answers
    // and limited by their number, not by a clock.
    const Window owner = XGetSelectionOwner(d, clipboard);
    // A moment without any owner does not count as a change. If previous was None, the first owner
    // of any kind ends the wait.
    if (owner != None && owner != previous) return true;
  }
  return false;
}

// Gives None when nobody owns the selection. Take this value before starting the other program, as
// WaitForNewClipboardOwner compares against it.
Window ClipboardOwner(Display* d) {
  return XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False));
}

// A file that cannot be opened gives empty bytes, which DecodeClipboardPng turns into a null image
// and PixelsOf into "none".
TBytes ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The stream is flushed and closed when the function returns, so a program started afterwards
// reads the whole file.
void WriteAll(const std::string& path, const TBytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// The pixels of an image's level 0 as R, G, B, A bytes, top row first; with the size in front.
std::string PixelsOf(TImage* image) {
  // A null image is allowed, so a failed decode turns up as the text "none" in the output and does
  // not crash the child.
  TBitmap* b = image ? image->Store->GetBitmap(0, PF_BGRA8, nullptr) : nullptr;
  if (!b) return "none";
  // A single opaque red pixel, for example, becomes "1x1:FF0000FF".
  std::string s = std::to_string(b->Width) + "x" + std::to_string(b->Height) + ":";
  std::vector<TFColorA> row(static_cast<size_t>(b->Width));
  for (int32_t y = 0; y < b->Height; ++y) {
    b->GetPixels32(row, 0, 0, y, b->Width);
    for (const TFColorA& p : row) {
      // Eight hex digits and the terminator take 9 of the 12 characters.
      char hex[12];
      std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", p.R, p.G, p.B, p.A);
      s += hex;
    }
  }
  return s;
}

// The opaque pictures of the round trip: one made here and, when the shared data is there, a PngSuite
// one.
std::vector<TRef<TImage>> OpaquePictures() {
  std::vector<TRef<TImage>> result;
  // The made picture is always element 0, with or without the shared data, and callers rely on
  // that. Its channels stay within a byte: 200 - x * 20 falls to 80, y * 60 rises to 180 and x * y
  // to 18.
  TRef<TDirectBitmap> bitmap = New<TDirectBitmap>(7, 4, PF_BGRA8);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 7; ++x)
      bitmap->Rows32[size_t(y)][size_t(x)] =
          TFColorA{uint8_t(200 - x * 20), uint8_t(y * 60), uint8_t(x * y), 255};
  result.push_back(AllocImageWrapper(TRef<TBitmap>(bitmap.Get()), u"made"));
#ifdef ORV_SHARED_TESTDATA_DIR
  const std::filesystem::path suite =
      std::filesystem::path(ORV_SHARED_TESTDATA_DIR) / "pngsuite" / "basn2c08.png";
  // A missing file only shortens the list, but a file that is there and does not load fails the
  // test.
  if (std::filesystem::exists(suite)) {
    const TBytes bytes = ReadAll(suite.string());
    TRef<TMemoryStream> stream = New<TMemoryStream>();
    stream->Write(std::span<const uint8_t>(bytes), 0, int32_t(bytes.size()));
    // Back to the start, as writing left the position behind the last byte.
    stream->SetPosition(0);
    TRef<TBitmapStore> store = LoadPngImage(stream, u"basn2c08.png", false, nullptr);
    if (store)
      result.push_back(New<TImage>(store));
    else
      ADD_FAILURE() << "the PNG suite picture did not load";
  }
#endif
  return result;
}

class VirtualXClipboard : public testing::Test {
 protected:
  void SetUp() override {
    FXvfb = test::FindProgram("Xvfb");
    FXclip = test::FindProgram("xclip");
    // Missing tools skip the test, while a server that is installed but does not start fails it.
    if (FXvfb.empty() || FXclip.empty())
      GTEST_SKIP()
          << "Xvfb or xclip is not installed (packages xvfb, xclip): the X clipboard checks are skipped";
    ASSERT_TRUE(X.Start(FXvfb, "640x480x24")) << "Xvfb did not start";
  }
  // Runs Body in a child on the virtual X server under SDL's x11 driver.
  test::TChildResult InX(const std::function<void()>& body) {
    // The environment and SDL's video state change in the child only, so the tests that follow in
    // this process are not affected. What the body finds out comes back as printed text, which the
    // parent then searches.
    return test::RunInChild([&] {
      setenv("DISPLAY", X.Display.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      // Without video the body does not run and its lines are missing; the parent's text checks
      // then fail and show the SDL error.
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::printf("no video: %s\n", SDL_GetError());
        return;
      }
      body();
      // Output that does not go to a terminal is held in a buffer, so it is pushed out before the
      // child ends.
      std::fflush(stdout);
    });
  }
  std::string FXvfb, FXclip;
  test::TVirtualX X;
  test::TTempDir Dir;
};

TEST_F(VirtualXClipboard, TextChangesOursAndAnotherProgramsAreReported) {
  const std::string in = Dir.Path() + "/in.txt";
  const std::string out = Dir.Path() + "/out.txt";
  WriteAll(in, TBytes{'s', 'o', 'm', 'e', ' ', 'm', 'i', 'd', 'd', 'l', 'e', ' ', 't', 'e', 'x', 't'});
  test::TChildResult r = InX([&] {
    TRef<TClipboard> clip = New<TClipboard>();
    TRef<TChangeListener> l = New<TChangeListener>();
    clip->Add(1, l.Get());
    const bool first = clip->CheckUpdate();
    const bool second = clip->CheckUpdate();
    std::printf("first=%d second=%d events=%zu\n", first, second, l->Ids.size());
    // A connection of the test's own, used just to watch who owns the selection. The null name
    // means DISPLAY, which InX has pointed at the virtual server.
    Display* d = XOpenDisplay(nullptr);
    // Must be read before xclip starts: taken later it could already be xclip's window, and the
    // wait would run to its limit and report 0.
    const Window before = ClipboardOwner(d);
    RunProgram({FXclip, "-selection", "clipboard", "-i"}, in, "");
    std::printf("owner=%d\n", WaitForNewClipboardOwner(d, before));
    XCloseDisplay(d);
    // Asked only after the ownership has changed, because xclip's first process may end before its
    // child holds the selection.
    const bool afterXclip = clip->CheckUpdate();
    std::printf("after xclip=%d events=%zu\n", afterXclip, l->Ids.size());
    // "middle" stands inside "some middle text", so the real clipboard too must search the whole
    // text and not just its beginning.
    std::printf("middle=%d absent=%d\n", clip->CheckTextPrefix(u"middle", false),
                clip->CheckTextPrefix(u"absent", false));
    clip->SetText(u"ours \u00e9");
    clip->SetText(u"ours again");
    clip->OnTimer(nullptr);
    // Event count and timer are noted before the extra poll, so they describe the tick alone. The
    // poll must then find nothing, or our own write would be reported twice.
    const size_t ownEvents = l->Ids.size();
    const bool timer = clip->Timer.GetEnabled();
    const bool poll = clip->CheckUpdate();
    std::printf("own events=%zu timer=%d poll=%d\n", ownEvents, timer, poll);
    std::printf("text=%d\n", clip->GetAsWideText() == u"ours again");
    TRef<TImage> none = clip->GetImage();
    std::printf("image=%dx%d name=%d\n", none->Params.Size.cx, none->Params.Size.cy,
                none->Params.FileName == u"CocoaClipboardImage");
    TRef<TImage> thin = SizedImage(0, 10);
    // The width is 0, so the image is refused, and this must happen before the text on the
    // clipboard is given up.
    const bool thinSet = clip->SetImage(thin.Get());
    std::printf("thin=%d text kept=%d\n", thinSet, clip->GetAsWideText() == u"ours again");
    clip->Dispose();
  });
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("first=1 second=0 events=1\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("owner=1\nafter xclip=1 events=2\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("middle=1 absent=0\n"), std::string::npos) << r.Output;
  // Three events in all: the first check, xclip's text, and one for our two writes together.
  EXPECT_NE(r.Output.find("own events=3 timer=0 poll=0\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("text=1\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("image=0x0 name=1\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("thin=0 text kept=1\n"), std::string::npos) << r.Output;
}

TEST_F(VirtualXClipboard, PicturesRoundTripAndReachOtherPrograms) {
  const std::string fromUs = Dir.Path() + "/from-us.png";
  const std::string toUs = Dir.Path() + "/to-us.png";
  std::vector<TRef<TImage>> pictures = OpaquePictures();
  std::vector<std::string> expected;
  // The expected text is made in the parent before the child starts, so both sides of the
  // comparison do not depend on the clipboard.
  for (auto& p : pictures) expected.push_back(PixelsOf(p.Get()));
  test::TChildResult r = InX([&] {
    TRef<TClipboard> clip = New<TClipboard>();
    for (size_t i = 0; i < pictures.size(); ++i) {
      std::printf("set %zu=%d\n", i, clip->SetImage(pictures[i].Get()));
      TRef<TImage> back = clip->GetImage();
      std::printf("back %zu=%s name=%d\n", i, PixelsOf(back.Get()).c_str(),
                  back->Params.FileName == u"CocoaClipboardImage");
      // Another program reads what we offer.
      RunProgram({FXclip, "-selection", "clipboard", "-o", "-t", "image/png"}, "", fromUs);
      // The bytes xclip received are decoded again and compared as pixels, so the exact PNG
      // encoding is free to change.
      std::printf("xclip %zu=%s\n", i, PixelsOf(DecodeClipboardPng(ReadAll(fromUs)).Get()).c_str());
    }
    // And we read what another program offers.
    WriteAll(toUs, EncodeClipboardPng(pictures[0].Get()));
    // Without this the poll after xclip could be true because of our own SetImage calls and would
    // say nothing about the other program.
    clip->CheckUpdate();  // our own pictures, seen
    Display* d = XOpenDisplay(nullptr);
    const Window before = ClipboardOwner(d);
    RunProgram({FXclip, "-selection", "clipboard", "-i", "-t", "image/png"}, toUs, "");
    std::printf("owner=%d\n", WaitForNewClipboardOwner(d, before));
    XCloseDisplay(d);
    // Kept in a statement of its own, because the order in which call arguments are evaluated is
    // not fixed and the second CheckUpdate must come after this one.
    const bool polled = clip->CheckUpdate();
    std::printf("their picture polled=%d again=%d\n", polled, clip->CheckUpdate());
    std::printf("theirs=%s\n", PixelsOf(clip->GetImage().Get()).c_str());
    clip->Dispose();
  });
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string n = std::to_string(i);
    EXPECT_NE(r.Output.find("set " + n + "=1\n"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("back " + n + "=" + expected[i] + " name=1\n"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("xclip " + n + "=" + expected[i] + "\n"), std::string::npos) << r.Output;
  }
  // The three lines are searched as one string, which also fixes their order: new owner, one
  // report of the change, then the picture's pixels.
  EXPECT_NE(r.Output.find("owner=1\ntheir picture polled=1 again=0\ntheirs=" + expected[0] + "\n"),
            std::string::npos)
      << r.Output;
}

// Whether two images have the same size and the same R, G, B, A at every pixel.
bool SamePixels(TImage* a, TImage* b) {
  TBitmap* x = a ? a->Store->GetBitmap(0, PF_BGRA8, nullptr) : nullptr;
  TBitmap* y = b ? b->Store->GetBitmap(0, PF_BGRA8, nullptr) : nullptr;
  // A missing image never equals anything, not even another missing one, so two failures cannot
  // pass as a match.
  if (!x || !y || x->Width != y->Width || x->Height != y->Height) return false;
  std::vector<TFColorA> rx(static_cast<size_t>(x->Width)), ry(static_cast<size_t>(x->Width));
  for (int32_t row = 0; row < x->Height; ++row) {
    x->GetPixels32(rx, 0, 0, row, x->Width);
    y->GetPixels32(ry, 0, 0, row, x->Width);
    // Compares whole rows of four-byte pixels, alpha included, and stops at the first row that
    // differs. Both buffers have x's width, which the check above showed to be y's as well.
    if (std::memcmp(rx.data(), ry.data(), rx.size() * sizeof(TFColorA)) != 0) return false;
  }
  return true;
}

TEST_F(VirtualXClipboard, PicturesOfAnySizeReachOtherProgramsAndARefusalKeepsTheOldContents) {
  const std::string fromUs = Dir.Path() + "/from-us.png";
  // A 24-megapixel picture of noise: its PNG is far more than one X request carries.
  TRef<TDirectBitmap> bitmap = New<TDirectBitmap>(6000, 4000, PF_BGRA8);
  // A fixed start makes the same noise in each run. It must not be zero, since shifting and XORing
  // zero gives zero for ever and the picture would be one flat colour.
  uint32_t seed = 2463534242u;
  for (int32_t y = 0; y < 4000; ++y) {
    for (int32_t x = 0; x < 6000; ++x) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      bitmap->Rows32[size_t(y)][size_t(x)] =
          TFColorA{uint8_t(seed), uint8_t(seed >> 8), uint8_t(seed >> 16), 255};
    }
  }
  TRef<TImage> photo = AllocImageWrapper(TRef<TBitmap>(bitmap.Get()), u"photo");
  test::TChildResult r = InX([&] {
    TRef<TClipboard> clip = New<TClipboard>();
    std::printf("set=%d\n", clip->SetImage(photo.Get()));
    // RunProgram blocks this thread until xclip has ended, so the picture has to be delivered
    // without the body handling any events in the meantime.
    const int read = RunProgram({FXclip, "-selection", "clipboard", "-o", "-t", "image/png"}, "", fromUs);
    const TBytes png = ReadAll(fromUs);
    // Noise hardly compresses: 24 million pixels with three random bytes each make about 72
    // million bytes, far above the limit of 16,777,216 used here.
    std::printf("xclip=%d large=%d same=%d\n", read, png.size() > (size_t(16) << 20),
                SamePixels(DecodeClipboardPng(png).Get(), photo.Get()));
    TRef<TImage> own = clip->GetImage();
    std::printf("own same=%d name=%d\n", SamePixels(own.Get(), photo.Get()),
                own->Params.FileName == u"CocoaClipboardImage");

    // A picture that cannot be offered is refused, and the text held before stays.
    clip->SetText(u"kept text");
    // 800 million pixels, or 3.2 billion bytes at four per pixel, exist only as a size; SizedImage
    // allocates none of them.
    TRef<TImage> tooLarge = SizedImage(40000, 20000);
    std::printf("refused=%d\n", !clip->SetImage(tooLarge.Get()));
    std::printf("text=%s\n", clip->GetAsWideText() == u"kept text" ? "kept" : "lost");
    clip->Dispose();
  });
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("set=1\nxclip=0 large=1 same=1\nown same=1 name=1\n"), std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("refused=1\ntext=kept\n"), std::string::npos) << r.Output;
}

// A picture store that counts how often its level 0 is made.
class TCountingStore : public TWrapperBitmapStore {
 public:
  using TWrapperBitmapStore::TWrapperBitmapStore;
  // Counts before passing the request on, so an attempt that fails is counted too.
  TMipLevelResult GetOriginal(int32_t level) override {
    ++Made;
    return TWrapperBitmapStore::GetOriginal(level);
  }
  // Atomic, so that the count may be raised on one thread and read on another.
  std::atomic<int> Made{0};
};

TEST_F(VirtualXClipboard, ThePictureIsEncodedWhenAnotherProgramFirstAsksForIt) {
  const std::string fromUs = Dir.Path() + "/from-us.png";
  TRef<TDirectBitmap> bitmap = New<TDirectBitmap>(5, 3, PF_BGRA8);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x)
      bitmap->Rows32[size_t(y)][size_t(x)] = TFColorA{uint8_t(x), 9, uint8_t(y), 255};
  // The child works with its own copy of the store, so the count has to be printed there; the
  // parent's Made does not see it.
  TRef<TCountingStore> store =
      New<TCountingStore>(u"counted", TRef<TSysBitmap>(New<TSysDirectWrapper>(bitmap)), nullptr);
  TRef<TImage> picture = New<TImage>(TRef<TBitmapStore>(store.Get()));
  test::TChildResult r = InX([&] {
    TRef<TClipboard> clip = New<TClipboard>();
    std::printf("set=%d made=%d\n", clip->SetImage(picture.Get()), store->Made.load());
    RunProgram({FXclip, "-selection", "clipboard", "-o", "-t", "image/png"}, "", fromUs);
    // The same request a second time, to show that the PNG made for the first one is kept and used
    // again.
    RunProgram({FXclip, "-selection", "clipboard", "-o", "-t", "image/png"}, "", fromUs);
    std::printf("made=%d same=%d\n", store->Made.load(),
                SamePixels(DecodeClipboardPng(ReadAll(fromUs)).Get(), picture.Get()));
    clip->Dispose();
  });
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  // Nothing was made while SetImage ran; the PNG, made once, served both requests.
  EXPECT_NE(r.Output.find("set=1 made=0\nmade=1 same=1\n"), std::string::npos) << r.Output;
}

TEST(SdlClipboard, OtherDriversHaveNoPictureClipboard) {
  test::TChildResult r = test::RunInChild([] {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    TRef<TClipboard> clip = New<TClipboard>();
    TRef<TImage> picture = OpaquePictures()[0];
    // Under this driver the picture is refused although its size is valid, and a refusal must
    // leave no change pending for the timer.
    const bool set = clip->SetImage(picture.Get());
    std::printf("set=%d pending=%d\n", set, clip->AsyncPending);
    // Reading gives the empty 0 x 0 image and not null, so callers may look at its size without a
    // check.
    TRef<TImage> back = clip->GetImage();
    std::printf("get=%dx%d\n", back->Params.Size.cx, back->Params.Size.cy);
    clip->Dispose();
    std::fflush(stdout);
  });
  ASSERT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("set=0 pending=0\nget=0x0\n"), std::string::npos) << r.Output;
}

TEST(SdlClipboard, TheUnitFillsTheGlobalAndThePoll) {
  // The test creates no clipboard itself: the global must already be set when the test starts.
  ASSERT_NE(Clipboard, nullptr);
  // Checks the object's real type, as a clipboard of another class would pass the null check
  // above.
  EXPECT_NE(dynamic_cast<TClipboard*>(Clipboard), nullptr);
}

}  // namespace
}  // namespace orv
