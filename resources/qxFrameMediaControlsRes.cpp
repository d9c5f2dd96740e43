/*
 * Provides the pictures of media buttons and slider thumbs as seven global strings, each with a
 * whole BMP file, loaded at unit start and emptied at unit end. The registration object passes
 * both functions on, and the strings are useful only between the two calls.
 */
#include "resources/qxFrameMediaControlsRes.h"

#include "foundation/qxUnits.h"
#include "resources/MediaButtons3_bmp.h"
#include "resources/MediaButtons_bmp.h"
#include "resources/MediaTrack125_bmp.h"
#include "resources/MediaTrack150_bmp.h"
#include "resources/MediaTrack_bmp.h"
#include "resources/TrackBarHot_bmp.h"
#include "resources/TrackBarNorm_bmp.h"

namespace orv {

// The first two cells of a strip are button faces, so icons begin at the third: 6 cells leave 4
// icons and 14 cells leave 12.
TByteString MEDIABUTTONS_BMP;
TByteString MEDIABUTTONS3_BMP;
// The name without a number is the thumb at 100 percent; there is none for 200 percent.
TByteString MEDIATRACK_BMP;
TByteString MEDIATRACK125_BMP;
TByteString MEDIATRACK150_BMP;
TByteString TRACKBAR_NORM_BMP;
TByteString TRACKBAR_HOT_BMP;

namespace {

TByteString FromSpan(std::span<const uint8_t> bytes) {
  return ByteString(TBytes(bytes.begin(), bytes.end()));
}

void StartFrameMediaControlsRes() {
  MEDIABUTTONS_BMP = FromSpan(embedded::MediaButtons_bmp());
  MEDIABUTTONS3_BMP = FromSpan(embedded::MediaButtons3_bmp());
  MEDIATRACK_BMP = FromSpan(embedded::MediaTrack_bmp());
  MEDIATRACK125_BMP = FromSpan(embedded::MediaTrack125_bmp());
  MEDIATRACK150_BMP = FromSpan(embedded::MediaTrack150_bmp());
  TRACKBAR_NORM_BMP = FromSpan(embedded::TrackBarNorm_bmp());
  TRACKBAR_HOT_BMP = FromSpan(embedded::TrackBarHot_bmp());
}

void EndFrameMediaControlsRes() {
  MEDIABUTTONS_BMP = TByteString();
  MEDIABUTTONS3_BMP = TByteString();
  MEDIATRACK_BMP = TByteString();
  MEDIATRACK125_BMP = TByteString();
  MEDIATRACK150_BMP = TByteString();
  TRACKBAR_NORM_BMP = TByteString();
  TRACKBAR_HOT_BMP = TByteString();
}

TUnitRegistration FrameMediaControlsResUnit(uo_qxFrameMediaControlsRes, "qxFrameMediaControlsRes",
                                            StartFrameMediaControlsRes, EndFrameMediaControlsRes);

}  // namespace

}  // namespace orv
