/*
 * Drives a video navigation bar through a test owner and checks the pixels it paints and the
 * events it sends back. The fixture writes skin pictures of flat, distinct colours and a skin.ini
 * to a temporary directory, Open makes the owner create and show the bar, and the tests then call
 * its setters or DoMouse. Results are read from the bar's buffers and from the lists the owner
 * records. Owner fields such as Total, ExitApart and PathOverride are set ahead of Open when they
 * should shape the first layout, and ClearEvents separates set-up events from those under test.
 */
#include "player/VideoNavBar.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/SysBitmapUtils.h"
#include "player/tests/NavBarTestOwner.h"
#include "text/ft/ftFontLibrary.h"

namespace orv {
namespace {

using test::Opaque;
using test::TBarOwner;
using test::TPiece;
using test::Wide;

// Each picture and each strip cell has a colour of its own, so one pixel tells which element was
// drawn and in which state.
constexpr TFColorA BG = Opaque(30, 30, 60);
constexpr TFColorA LINE = Opaque(120, 120, 120);
constexpr TFColorA THUMB = Opaque(250, 220, 0);
// Strip cells: play, pause, sound on, sound off, backward, forward, exit; one strip per state.
constexpr TFColorA NORMAL[7] = {Opaque(200, 0, 0),   Opaque(0, 200, 0),   Opaque(0, 0, 200),
                                Opaque(200, 200, 0), Opaque(200, 0, 200), Opaque(0, 200, 200),
                                Opaque(90, 40, 10)};
constexpr TFColorA HOVER[7] = {Opaque(255, 60, 60),  Opaque(60, 255, 60),  Opaque(60, 60, 255),
                               Opaque(255, 255, 60), Opaque(255, 60, 255), Opaque(60, 255, 255),
                               Opaque(140, 90, 60)};
constexpr TFColorA CLICK[7] = {Opaque(120, 0, 0),   Opaque(0, 120, 0),   Opaque(0, 0, 120),
                               Opaque(120, 120, 0), Opaque(120, 0, 120), Opaque(0, 120, 120),
                               Opaque(40, 20, 5)};

// Seven cells of 32 pixels side by side fill the 224 x 32 strip pictures; cell 6, the exit button,
// covers x 192 .. 223.
std::vector<TPiece> Strip(const TFColorA (&colors)[7]) {
  std::vector<TPiece> pieces;
  for (int32_t i = 0; i < 7; ++i) pieces.push_back({TRect{32 * i, 0, 32 * i + 32, 32}, colors[i]});
  return pieces;
}

// The extra lines land at the end of the "[Pixel positions]" section, after the defaults. A test
// that passes "BarSize=600,0" thus leaves two BarSize keys in the section and relies on the later
// one winning.
std::string Skin(const std::string& pixelPositions = "") {
  return "[Common]\nVideoStyle=1\nDefaultScale=7\nflnm_back=back.png\n"
         "[Pixel positions]\nBarSize=600,40\nBtnSize=32,32\nDigitSize=8,16\nTrackHeight=8\n"
         "VolumeControlLength=80\nLeftSpace=4\nButtonsTrackSpace=6\nTrackDigitsSpace=6\n"
         "DigitsSoundBtnSpace=6\nSoundBtnTrackSpace=6\nRightSpace=4\n" +
         pixelPositions +
         "[Trackbar]\nflnm_Line=line.png\nflnm_Polzun=thumb.png\n"
         "[Buttons]\nflnm_Normal=normal.png\nflnm_Hover=hover.png\nflnm_Click=click.png\n";
}

class VideoBar : public ::testing::Test {
 protected:
  // Runs once for the suite, before a bar draws any digits, since ReadTime compares rendered
  // glyphs.
  static void SetUpTestSuite() { ASSERT_TRUE(FtUseFontConfigFile(ORV_TEST_FONTS_CONF)); }

  void SetUp() override { SetUpPrefixed(""); }

  // The skin's pictures, their names starting with Prefix.
  void SetUpPrefixed(const std::string& prefix) {
    test::WritePicture(Dir.File(prefix + "back.png"), 20, 40, {{TRect{0, 0, 20, 40}, BG}});
    test::WritePicture(Dir.File(prefix + "line.png"), 10, 8, {{TRect{0, 0, 10, 8}, LINE}});
    test::WritePicture(Dir.File(prefix + "thumb.png"), 12, 12, {{TRect{0, 0, 12, 12}, THUMB}});
    test::WritePicture(Dir.File(prefix + "normal.png"), 224, 32, Strip(NORMAL));
    test::WritePicture(Dir.File(prefix + "hover.png"), 224, 32, Strip(HOVER));
    test::WritePicture(Dir.File(prefix + "click.png"), 224, 32, Strip(CLICK));
  }

  // Width 600, scale 1, the order "backward", "forward".
  TVideoNavBar* Open(const std::string& skin = Skin(), int32_t width = 600, int32_t height = 0,
                     double scale = 1) {
    // The skin has to be on disk before Create names it. A test may call Open again with another
    // skin or owner state, and then takes the returned pointer in place of the earlier one.
    test::WriteText(Dir.File("skin.ini"), skin);
    Owner.Create("skin.ini");
    Owner.Show(width, height, scale, {u"backward", u"forward"});
    return Bar();
  }

  // The cast is unchecked and the pixel readers below go straight to the buffers, so they need a
  // bar that Open has created and that has a buffer; a disabled bar has none.
  TVideoNavBar* Bar() { return static_cast<TVideoNavBar*>(Owner.Bar.Get()); }
  TFColorA Pixel(int32_t x, int32_t y) { return test::PixelAt(Bar()->Buffer.Get(), x, y); }
  TFColorA ExitPixel(int32_t x, int32_t y) { return test::PixelAt(Bar()->ExitBuffer.Get(), x, y); }
  // Coordinates go to DoMouse unclipped, so a test can send points outside the strip, such as x
  // 700 on a bar 600 wide.
  void Mouse(TMouseAction action, int32_t x, int32_t y, int32_t button = 1) {
    Bar()->DoMouse(button, TShiftState{}, x, y, action);
  }
  void SaveBuffer(const std::string& name) {
    test::WritePngFile(Bar()->Buffer.Get(), test::TestOutputDir() + "/VideoBar." + name + ".png");
  }

  TSysBitmap* Glyph(int32_t i) {
    TImage* g = Bar()->Glyphs[size_t(i)].Get();
    return g ? static_cast<TSysBitmap*>(g->Store->GetBitmap(0, PF_BGRA8, TSysBitmap::StaticClass()))
             : nullptr;
  }

  // Glyph I drawn over the background matches the buffer at (X, Y) pixel for pixel.
  bool GlyphAt(int32_t i, int32_t x, int32_t y) {
    // The glyph is blended over plain background in a scratch picture the same way round as on the
    // bar, which makes an exact comparison possible. Just the right edge is checked here: x and y
    // must not be negative and the glyph's height must fit the buffer.
    TSysBitmap* g = Glyph(i);
    TSysBitmap* buffer = Bar()->Buffer.Get();
    if (!g || x + g->Width > buffer->Width) return false;
    TRef<TSysBitmap> expected =
        test::MakePicture(g->Width, g->Height, {{TRect{0, 0, g->Width, g->Height}, BG}});
    AlphaBmpTo32Bmp(expected.Get(), 0, 0, g->Width, g->Height, g, 0, 0);
    for (int32_t v = 0; v < g->Height; ++v)
      for (int32_t u = 0; u < g->Width; ++u)
        if (buffer->Pixels32[y + v][x + u] != expected->Pixels32[v][u]) return false;
    return true;
  }

  // The time text read back from the buffer: from every column of the time area, glyph after glyph
  // as long as one of the twelve matches; the longest reading wins.
  std::string ReadTime() {
    const std::string texts[12] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", " / "};
    TVideoNavBar* bar = Bar();
    // The text is centred vertically: with a bar of 40 and digits of 16 it starts at row 12.
    const int32_t y = (bar->GetBarH() - bar->GetDigitSize().cy) / 2;
    std::string best;
    // The text's first column isn't assumed. A start on the second digit also gives a reading, but
    // a shorter one than the start on the first, so the longest is the whole text.
    for (int32_t start = bar->GetTimeTrackEnd(); start < bar->GetDigitsEnd(); ++start) {
      std::string text;
      int32_t x = start;
      for (bool found = true; found;) {
        found = false;
        for (int32_t i = 0; i < 12 && !found; ++i)
          if (GlyphAt(i, x, y)) {
            text += texts[i];
            x += Glyph(i)->Width;
            found = true;
          }
      }
      if (text.size() > best.size()) best = text;
    }
    return best;
  }

  // Dir must stay ahead of Owner: members are built in this order and Owner takes Dir's path, and
  // on the way out Owner goes first, while the directory still exists.
  test::TTempDir Dir;
  TBarOwner Owner{Dir.Path()};
};

// The strip at time 0 of 60 s, playing, volume 0.7, outside the time text: every element at its place.
TFColorA StripPixel(int32_t x, int32_t y, int32_t thumb = 112, int32_t volumeThumb = 570,
                    int32_t playCell = 1) {
  // The three bands are centred on row 20 of the 40: buttons 32 high, track 8 high, thumb 12 high.
  // Rows 14 and 15 belong to the thumb but not to the track, which is why tests probe y 15 to see
  // where a thumb is.
  const bool buttonBand = y >= 4 && y < 36, trackBand = y >= 16 && y < 24, thumbBand = y >= 14 && y < 26;
  if (buttonBand && x >= 4 && x < 36) return NORMAL[playCell];
  if (buttonBand && x >= 36 && x < 68) return NORMAL[4];
  if (buttonBand && x >= 68 && x < 100) return NORMAL[5];
  // The thumb is tested before the line because it covers the track. Its position is its centre,
  // so 112 means x 106 .. 117.
  if (thumbBand && x >= thumb - 6 && x < thumb + 6) return THUMB;
  if (trackBand && x >= 106 && x < 376) return LINE;
  if (buttonBand && x >= 478 && x < 510) return NORMAL[2];
  if (thumbBand && x >= volumeThumb - 6 && x < volumeThumb + 6) return THUMB;
  if (trackBand && x >= 516 && x < 596) return LINE;
  return BG;
}

// The range takes in the six pixels of space between the text's end at 472 and the sound button at
// 478.
bool InTimeText(int32_t x) {
  return x >= 376 && x < 478;
}

TEST_F(VideoBar, LaysOutTheStripLeftToRight) {
  Owner.Total = 60000;
  TVideoNavBar* bar = Open();
  SaveBuffer("Start");
  EXPECT_FALSE(bar->Disabled);
  EXPECT_EQ(bar->Names->GetCount(), 2);
  EXPECT_EQ(bar->Names->GetString(0), u"backward");
  EXPECT_EQ(bar->Names->GetString(1), u"forward");
  EXPECT_EQ(bar->DefaultScale, 7);
  EXPECT_EQ(bar->ThumbSize, (TSize{12, 12}));
  // From the left: 4 of space, three buttons of 32 and 6 of space give 106. From the right: 600 -
  // 4 = 596, less 80 is 516, less 6, 32 and 6 is 472, and twelve digit widths of 8 before that
  // give 376.
  EXPECT_EQ(bar->GetTimeTrackStart(), 106);
  EXPECT_EQ(bar->GetTimeTrackEnd(), 376);
  EXPECT_EQ(bar->GetDigitsEnd(), 472);
  EXPECT_EQ(bar->GetDigitsEnd() + bar->DigitsSoundBtnSpace, 478);
  EXPECT_EQ(bar->GetSndTrackStart(), 516);
  EXPECT_EQ(bar->GetSndTrackEnd(), 596);
  // A thumb's centre stays half its width, 6, inside its track. The time thumb travels 112 .. 370
  // and the volume thumb 522 .. 590, so volume 0.7 is 522 + 47.6, rounded to 570.
  EXPECT_EQ(bar->GetPolzunPos(), 112);
  EXPECT_EQ(bar->GetSndPolzunPos(), 570);
  ASSERT_TRUE(bar->Buffer);
  EXPECT_EQ(bar->Buffer->Width, 600);
  EXPECT_EQ(bar->Buffer->Height, 40);
  // Inside the time text the formula returns the buffer's own pixel, so this comparison says
  // nothing there; ReadTime checks that part.
  EXPECT_TRUE(test::MatchesFormula(
      bar->Buffer.Get(), [&](int32_t x, int32_t y) { return InTimeText(x) ? Pixel(x, y) : StripPixel(x, y); },
      "strip"));
  EXPECT_EQ(ReadTime(), "00:00 / 01:00");
  // Every repaint hands over the whole buffer.
  for (const TRect& r : Owner.Draws) EXPECT_EQ(r, (TRect{0, 0, 600, 40}));
  ASSERT_TRUE(bar->ExitBuffer);
  EXPECT_EQ(Owner.ExitDraws, 1);
  EXPECT_TRUE(test::MatchesFormula(
      bar->ExitBuffer.Get(),
      [](int32_t x, int32_t y) { return x >= 4 && x < 36 && y >= 4 && y < 36 ? NORMAL[6] : CLA_TRANSPARENT; },
      "exit"));
}

TEST_F(VideoBar, TimeTextAndThumbFollowTheRepetition) {
  Owner.Total = 60000;
  TVideoNavBar* bar = Open();
  // 130 s into a show of 60 s is 10 s into the third run. The thumb stands at 112 + 258 * 10 / 60
  // = 155, while GetCurSeconds keeps the full 130.
  bar->SetTime(130000);
  SaveBuffer("Time130s");
  EXPECT_EQ(ReadTime(), "00:10 / 01:00");
  EXPECT_EQ(bar->GetPolzunPos(), 155);
  EXPECT_EQ(bar->GetRepeatSeconds(), 10);
  EXPECT_EQ(bar->GetCurSeconds(), 130);
  EXPECT_EQ(Pixel(155, 15), THUMB);
  // The thumb at 155 begins at x 149, so 148 is the last pixel of bare track before it.
  EXPECT_EQ(Pixel(148, 20), LINE);
  EXPECT_EQ(Pixel(112, 15), BG);
}

TEST_F(VideoBar, HoursWidenTheTimeText) {
  struct TCase {
    double Total;
    double Time;
    int32_t TrackEnd;
    const char* Text;
  };
  // One hour is the first total that needs hour fields: the text then takes 18 digit widths
  // instead of 12 and the track ends at 328 instead of 376. 3661 s in a 3600 s show reads as 61 s.
  // A total of 100 hours shows as "00", as the hour field has two digits.
  const TCase cases[] = {
      {3600000, 3661000, 472 - 18 * 8, "00:01:01 / 01:00:00"},
      {3599999, 0, 472 - 12 * 8, "00:00 / 59:59"},
      {360000000, 7322000, 472 - 18 * 8, "02:02:02 / 00:00:00"},
  };
  for (const TCase& c : cases) {
    Owner.Total = c.Total;
    TVideoNavBar* bar = Open();
    bar->SetTime(c.Time);
    EXPECT_EQ(bar->GetTimeTrackEnd(), c.TrackEnd) << c.Text;
    EXPECT_EQ(ReadTime(), c.Text);
  }
  SaveBuffer("Hours");
}

TEST_F(VideoBar, ZeroTotalKeepsTheThumbAtTheStart) {
  Owner.Total = 0;
  TVideoNavBar* bar = Open();
  // With no total there is nothing to divide by, so time leaves the thumb at 112, and a click at x
  // 300 reports position 0 instead of a value that isn't finite.
  bar->SetTime(5000);
  EXPECT_EQ(bar->GetPolzunPos(), 112);
  Mouse(mDown, 300, 20);
  Mouse(mUp, 300, 20);
  EXPECT_EQ(Owner.Positions, (std::vector<double>{0}));
}

TEST_F(VideoBar, SoundButtonShowsWhetherTheVolumeIsZero) {
  TVideoNavBar* bar = Open();
  Owner.ClearEvents();
  bar->SetVolume(0);
  EXPECT_EQ(Pixel(490, 20), NORMAL[3]);
  // At volume 0 the thumb's centre is 522, the start of its travel; at 0.25 it is 522 + 68 / 4 =
  // 539, which leaves 522 bare.
  EXPECT_EQ(Pixel(522, 15), THUMB);
  EXPECT_EQ(Owner.Draws.size(), 1u);
  bar->SetVolume(0.25);
  EXPECT_EQ(Pixel(490, 20), NORMAL[2]);
  EXPECT_EQ(Pixel(522, 15), BG);
  EXPECT_EQ(bar->GetSndPolzunPos(), 539);
  Owner.ClearEvents();
  // Setting the value it already has must not cause a repaint.
  bar->SetVolume(0.25);
  EXPECT_TRUE(Owner.Draws.empty());
}

TEST_F(VideoBar, PathWithoutDelimiterIsReportedAndTheSkinStillLoads) {
  // The pictures under the names the bar will ask for.
  SetUpPrefixed("skin");
  // Without a closing delimiter the directory and a picture's name run together, "skin" and
  // "back.png" giving "skinback.png"; hence the prefixed copies. The message keeps the program's
  // exact wording, as the test matches it.
  Owner.PathOverride = Dir.File("skin");
  test::TStdOutCapture out;
  TVideoNavBar* bar = Open();
  EXPECT_TRUE(out.Contains("Assertion: Path delimiter nof found! at ")) << out.Text();
  EXPECT_EQ(bar->Path, Wide(Dir.File("skin")));
  EXPECT_FALSE(bar->Disabled);
  EXPECT_EQ(bar->Names->GetCount(), 2);
  EXPECT_EQ(Pixel(20, 20), NORMAL[1]);
}

// ---------------------------------------------------------------------------------------------
// Mouse

TEST_F(VideoBar, PlayPauseFlipsItsLookAtOnce) {
  TVideoNavBar* bar = Open();
  Mouse(mDown, 4, 20);
  // Clicks carry -1 for play and pause, -2 for exit, and otherwise the button's index in the order
  // list.
  EXPECT_EQ(Owner.Clicks, (std::vector<int32_t>{-1}));
  EXPECT_TRUE(bar->Paused);
  // A paused bar shows the play cell, 0, and a playing one the pause cell, 1.
  EXPECT_EQ(Pixel(20, 20), CLICK[0]);
  Mouse(mUp, 4, 20);
  EXPECT_EQ(Pixel(20, 20), NORMAL[0]);
  // The owner did not pause the show: the next tick puts the look right.
  bar->SetTime(10);
  EXPECT_FALSE(bar->Paused);
  EXPECT_EQ(Pixel(20, 20), NORMAL[1]);
  Owner.ClearEvents();
  // The button holds x 4 .. 35 of the button band y 4 .. 36.
  Mouse(mDown, 35, 36);
  Mouse(mDown, 3, 20);
  Mouse(mDown, 20, 37);
  Mouse(mDown, 20, 3);
  // Of the four presses one counts, at (35, 36). The others lie just outside at x 3, y 37 and y 3.
  // Row 36 still takes the press although the button's picture ends at row 35.
  EXPECT_EQ(Owner.Clicks, (std::vector<int32_t>{-1}));
}

TEST_F(VideoBar, OrderButtonsAndHover) {
  Open();
  Mouse(mDown, 50, 20);
  EXPECT_EQ(Pixel(50, 20), CLICK[4]);
  // A move inside the held button must not swap the pressed look for the hover one.
  Mouse(mMove, 52, 20);
  EXPECT_EQ(Pixel(50, 20), CLICK[4]);
  Mouse(mUp, 50, 20);
  Mouse(mDown, 80, 20);
  Mouse(mUp, 80, 20);
  // x 101 lies in the gap between the last button, drawn up to 99, and the track at 106, so it
  // adds no click.
  Mouse(mDown, 101, 20);
  EXPECT_EQ(Owner.Clicks, (std::vector<int32_t>{0, 1}));
  Mouse(mUp, 101, 20);
  Mouse(mMove, 80, 20);
  EXPECT_EQ(Pixel(80, 20), HOVER[5]);
  EXPECT_EQ(Pixel(50, 20), NORMAL[4]);
  Mouse(mMove, 10, 20);
  EXPECT_EQ(Pixel(80, 20), NORMAL[5]);
  EXPECT_EQ(Pixel(20, 20), HOVER[1]);
  // Row 39 is below the button band, so leaving a button downwards ends its hover although x still
  // matches.
  Mouse(mMove, 10, 39);
  EXPECT_EQ(Pixel(20, 20), NORMAL[1]);
}

TEST_F(VideoBar, ExitButtonApartFromTheBar) {
  TVideoNavBar* bar = Open();
  Owner.ClearEvents();
  // With ExitArea set the owner reports the pointer as over the exit button, and the coordinates
  // count within the exit picture. The same (20, 20) would otherwise hit the play button.
  Owner.ExitArea = true;
  Mouse(mMove, 20, 20);
  EXPECT_EQ(ExitPixel(20, 20), HOVER[6]);
  EXPECT_EQ(Owner.ExitDraws, 1);
  Mouse(mDown, 3, 20);
  EXPECT_TRUE(Owner.Clicks.empty());
  Mouse(mDown, 4, 4);
  EXPECT_EQ(Owner.Clicks, (std::vector<int32_t>{-2}));
  EXPECT_EQ(ExitPixel(20, 20), CLICK[6]);
  // While the pointer is over the exit button the bar's own elements ignore it.
  Mouse(mUp, 20, 20);
  Mouse(mDown, 20, 20);
  EXPECT_EQ(Owner.Clicks, (std::vector<int32_t>{-2, -2}));
  EXPECT_FALSE(bar->Paused);
}

TEST_F(VideoBar, WithoutTheExitAreaThereIsNoExitPicture) {
  Owner.ExitApart = false;
  TVideoNavBar* bar = Open();
  EXPECT_EQ(bar->ExitBuffer, nullptr);
  EXPECT_EQ(Owner.ExitDraws, 0);
}

TEST_F(VideoBar, SoundButtonMutesAndRestores) {
  Open();
  Mouse(mDown, 490, 20);
  EXPECT_EQ(Pixel(490, 20), CLICK[3]);
  Mouse(mUp, 490, 20);
  EXPECT_EQ(Pixel(490, 20), NORMAL[3]);
  Mouse(mDown, 490, 20);
  Mouse(mUp, 490, 20);
  // The first click mutes and the second brings back the 0.7 from before, so the bar has to
  // remember the volume it muted.
  EXPECT_EQ(Owner.Volumes, (std::vector<double>{0, 0.7}));
  EXPECT_EQ(Pixel(490, 20), NORMAL[2]);
}

TEST_F(VideoBar, PressAndReleaseOnTheTrackSeeks) {
  Owner.Total = 60000;
  TVideoNavBar* bar = Open();
  Mouse(mDown, 300, 20);
  EXPECT_TRUE(bar->TimeDragging);
  EXPECT_EQ(Owner.PauseChanges, 1);
  Mouse(mUp, 300, 20);
  EXPECT_EQ(Owner.PauseChanges, 2);
  EXPECT_TRUE(Owner.Playing);
  ASSERT_EQ(Owner.Positions.size(), 1u);
  // The position is the share of the thumb's travel, not of the track's length: 188 of 258 pixels
  // of 60 s, about 43.7 s.
  EXPECT_DOUBLE_EQ(Owner.Positions[0], (300.0 - 112) / 258 * 60000);
  EXPECT_EQ(bar->GetPolzunPos(), 300);
  EXPECT_EQ(Pixel(300, 15), THUMB);
  // Pressed on the thumb itself, the thumb keeps its grip: the time of the thumb's pixel.
  bar->SetTime(10000);
  Owner.ClearEvents();
  // At 10 s the thumb's centre is 155, so the press at 158 grips it 3 pixels to the right. That
  // offset is taken off again on release, which gives 43 / 258 * 60000 = 10000 and no jump.
  Mouse(mDown, 158, 20);
  Mouse(mUp, 158, 20);
  EXPECT_EQ(Owner.Positions, (std::vector<double>{10000}));
}

TEST_F(VideoBar, DragPausesAndTimeStandsStill) {
  Owner.Total = 60000;
  TVideoNavBar* bar = Open();
  Mouse(mDown, 200, 20);
  Owner.ClearEvents();
  const double time = bar->Time;
  // Ticks that arrive during a drag are dropped, or they would pull the thumb away from the
  // pointer. The press alone doesn't move the thumb either: it stays at 112 until the first move.
  bar->SetTime(20000);
  EXPECT_TRUE(Owner.Draws.empty());
  EXPECT_EQ(bar->Time, time);
  EXPECT_EQ(bar->GetPolzunPos(), 112);
  // The pause button keeps its look from before the drag.
  EXPECT_EQ(Pixel(20, 20), NORMAL[1]);
  // Once a drag has begun the row no longer matters: y 5 and y 39 are both off the track and still
  // seek.
  Mouse(mMove, 260, 5);
  EXPECT_EQ(Owner.Positions.size(), 1u);
  EXPECT_EQ(bar->GetPolzunPos(), 260);
  Mouse(mUp, 250, 39);
  EXPECT_EQ(Owner.Positions.size(), 2u);
  EXPECT_EQ(Owner.PauseChanges, 1);
  EXPECT_FALSE(bar->TimeDragging);
}

TEST_F(VideoBar, VolumeFromTheTrack) {
  TVideoNavBar* bar = Open();
  Mouse(mDown, 440, 20);
  // A release over the volume track sets the volume even when the press was elsewhere, here on the
  // time text: (556 - 522) / 68 = 0.5.
  Mouse(mUp, 556, 20);
  EXPECT_EQ(Owner.Volumes, (std::vector<double>{0.5}));
  Owner.ClearEvents();
  Mouse(mDown, bar->GetSndPolzunPos() + 1, 20);
  EXPECT_TRUE(bar->VolumeDragging);
  Mouse(mMove, 590, 20);
  // x 700 lies beyond the strip and sends no volume, so the two events are the move to 590 and the
  // release. The release at 516, less the grip of 1, falls before the travel's start and is held
  // at 0.
  Mouse(mMove, 700, 20);
  Mouse(mUp, 516, 20);
  ASSERT_EQ(Owner.Volumes.size(), 2u);
  EXPECT_DOUBLE_EQ(Owner.Volumes[0], double(float(590 - 1 - 522) / 68.0f));
  EXPECT_EQ(Owner.Volumes[1], 0);
  EXPECT_EQ(Pixel(490, 20), NORMAL[3]);
}

TEST_F(VideoBar, RedrawsOnlyWhatChanged) {
  Owner.Total = 60000;
  TVideoNavBar* bar = Open();
  Owner.ClearEvents();
  bar->SetTime(1000);
  EXPECT_EQ(Owner.Draws.size(), 1u);
  EXPECT_EQ(ReadTime(), "00:01 / 01:00");
  // 100 ms are 0.43 pixels of the thumb's travel and cost no repaint. By 1300 ms the thumb is 1.29
  // pixels on from where it was at 1000, which does, though the second is the same. The last call
  // repeats the time and repaints because the show has stopped.
  bar->SetTime(1100);
  EXPECT_EQ(Owner.Draws.size(), 1u);
  bar->SetTime(1300);
  EXPECT_EQ(Owner.Draws.size(), 2u);
  Owner.Playing = false;
  bar->SetTime(1300);
  EXPECT_EQ(Owner.Draws.size(), 3u);
  EXPECT_EQ(Pixel(20, 20), NORMAL[0]);
}

TEST_F(VideoBar, ScaleFromTheBufferHeightOrTheScreen) {
  // A buffer height of 80 over the skin's 40 gives scale 2, whatever scale is passed. The play
  // button then covers 8 .. 71 both ways, with (40, 40) at its middle.
  TVideoNavBar* bar = Open(Skin(), 1200, 80);
  EXPECT_FLOAT_EQ(bar->BarScale, 2);
  EXPECT_EQ(bar->GetBarH(), 80);
  EXPECT_EQ(bar->GetBtnSize(), (TSize{64, 64}));
  EXPECT_EQ(bar->GetPolzunSize(), (TSize{24, 24}));
  ASSERT_TRUE(bar->Buffer);
  EXPECT_EQ(bar->Buffer->Height, 80);
  EXPECT_EQ(Pixel(40, 40), NORMAL[1]);
  // Too little room at twice the size: the scale halves until the track has room.
  bar = Open(Skin(), 600, 0, 2);
  EXPECT_FLOAT_EQ(bar->BarScale, 1);
  EXPECT_EQ(bar->Buffer->Height, 40);
}

TEST_F(VideoBar, NewWidthRedrawsTheWholeStrip) {
  Owner.Total = 60000;
  TVideoNavBar* bar = Open();
  bar->SetBufferWidth(800);
  // The extra 200 pixels go to the time track, so the sound button moves from 478 to 678. The tick
  // after the new width has to paint the unchanged buttons too, not just the text and thumb.
  bar->SetTime(130000);
  ASSERT_EQ(bar->Buffer->Width, 800);
  EXPECT_EQ(bar->GetSndTrackEnd(), 796);
  EXPECT_EQ(Pixel(690, 20), NORMAL[2]);
  EXPECT_EQ(Pixel(20, 20), NORMAL[1]);
  EXPECT_EQ(Pixel(50, 20), NORMAL[4]);
  EXPECT_EQ(ReadTime(), "00:10 / 01:00");
  EXPECT_EQ(bar->ExitBuffer->Width, 40);
  SaveBuffer("Width800");
}

// ---------------------------------------------------------------------------------------------
// Skins that cannot be shown

TEST_F(VideoBar, UnusableSkinsEndDisabled) {
  struct TCase {
    const char* Name;
    std::string Skin;
    int32_t Height;
  };
  std::string noThumb = Skin();
  // Skin has to keep this line exactly as written: if find misses it, erase throws
  // std::out_of_range.
  noThumb.erase(noThumb.find("flnm_Polzun=thumb.png\n"), std::string("flnm_Polzun=thumb.png\n").size());
  const TCase cases[] = {
      {"bar height 0", Skin("BarSize=600,0\n"), 40},
      {"bar size of one item", Skin("BarSize=600\n"), 0},
      {"no thumb", noThumb, 0},
      {"no room at any scale",
       Skin("LeftSpace=270\nRightSpace=270\nBtnSize=1,32\nDigitSize=0,16\nVolumeControlLength=0\n"), 0},
      {"no room", Skin("LeftSpace=400\n"), 0},
      {"bar too high", Skin("BarSize=600,100000\n"), 0},
  };
  for (const TCase& c : cases) {
    TVideoNavBar* bar = Open(c.Skin, 600, c.Height);
    EXPECT_TRUE(bar->Disabled) << c.Name;
    Owner.ClearEvents();
    // Steps of 7 pixels are finer than any button or thumb of the normal skin, so the sweep would
    // touch each element if the bar still reacted.
    for (int32_t x = 0; x < 600; x += 7) {
      Mouse(mDown, x, 20);
      Mouse(mMove, x + 3, 20);
      Mouse(mUp, x + 3, 20);
    }
    bar->SetTime(1000);
    bar->SetVolume(0.5);
    bar->SetOrder(std::vector<int32_t>{0, 1}, 2);
    EXPECT_EQ(bar->Buffer, nullptr) << c.Name;
    EXPECT_TRUE(Owner.Draws.empty() && Owner.Clicks.empty() && Owner.Positions.empty() &&
                Owner.Volumes.empty())
        << c.Name;
  }
}

TEST_F(VideoBar, ShortVolumeTrackNeverSetsTheVolume) {
  // A track of 12 is as long as the thumb, which leaves no travel to divide by. Presses, moves and
  // releases along it, both ends included, must therefore send nothing.
  TVideoNavBar* bar = Open(Skin("VolumeControlLength=12\n"));
  ASSERT_FALSE(bar->Disabled);
  for (int32_t x = bar->GetSndTrackStart(); x <= bar->GetSndTrackEnd(); ++x) {
    Mouse(mDown, x, 20);
    Mouse(mMove, x + 1, 20);
    Mouse(mUp, x, 20);
  }
  Mouse(mDown, 440, 20);
  Mouse(mUp, 590, 20);
  EXPECT_TRUE(Owner.Volumes.empty());
}

TEST_F(VideoBar, NoEventCarriesAValueThatIsNotFinite) {
  Owner.Total = std::numeric_limits<double>::quiet_NaN();
  TVideoNavBar* bar = Open();
  // A total that is no number, or a negative one, counts as 0, and a time or volume that isn't
  // finite leaves the old value standing, as 0 and 0.7 show below.
  EXPECT_EQ(bar->TotalTime, 0);
  bar->SetTime(std::numeric_limits<double>::infinity());
  bar->SetTime(std::numeric_limits<double>::quiet_NaN());
  bar->SetVolume(std::numeric_limits<double>::quiet_NaN());
  bar->SetVolume(-std::numeric_limits<double>::infinity());
  EXPECT_EQ(bar->Time, 0);
  EXPECT_EQ(bar->Volume, 0.7);
  Mouse(mDown, 200, 20);
  Mouse(mMove, 250, 20);
  Mouse(mUp, 250, 20);
  EXPECT_EQ(Owner.Positions, (std::vector<double>{0, 0}));
  Owner.Total = -5000;
  // SetOrder makes the bar ask the owner for the total again, which is how the negative value
  // reaches it.
  bar->SetOrder(std::vector<int32_t>{0}, 1);
  EXPECT_EQ(bar->TotalTime, 0);
  bar->SetTime(-4000);
  EXPECT_EQ(ReadTime(), "00:00 / 00:00");
}

TEST(VideoTimeText, GlyphTextsAndClockParts) {
  EXPECT_EQ(TimeGlyphText(0), u"0");
  EXPECT_EQ(TimeGlyphText(9), u"9");
  EXPECT_EQ(TimeGlyphText(10), u":");
  EXPECT_EQ(TimeGlyphText(11), u" / ");
  test::TStdOutCapture out;
  EXPECT_EQ(TimeGlyphText(12), u"");
  EXPECT_TRUE(out.Contains("Unknown time glyph 12"));
  int32_t h = 0, m = 0, s = 0;
  // SecondsToHMS doesn't wrap the hours: 363599 s gives 100, 59 and 59. Cutting them to two digits
  // happens where the text is made.
  SecondsToHMS(360000 + 3599, h, m, s);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(m, 59);
  EXPECT_EQ(s, 59);
}

}  // namespace
}  // namespace orv
