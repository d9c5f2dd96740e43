/*
 * Loads eight track list marks into global strings at unit start and empties them at unit end,
 * through the two functions given to the registration object. Seven are PNG files and one is a
 * BMP, so a reader must pick the decoder for each string.
 */
#include "resources/qxFrameTrackListThemeRes.h"

#include "foundation/qxUnits.h"
#include "resources/CropLeft_bmp.h"
#include "resources/EvnDot_png.h"
#include "resources/Link_png.h"
#include "resources/Lock_png.h"
#include "resources/MargTracker_png.h"
#include "resources/Mute_png.h"
#include "resources/Remove_png.h"
#include "resources/SlideBlank_png.h"

namespace orv {

TByteString REMOVE_PNG;
TByteString SLIDE_BLANK_PNG;
// The one BMP of this group; a decoder set to PNG would reject it, since the two formats begin
// with different signatures.
TByteString CROP_LEFT_BMP;
TByteString MUTE_PNG;
TByteString LOCK_PNG;
TByteString LINK_PNG;
TByteString EVN_DOT_PNG;
TByteString MARG_TRACKER_PNG;

namespace {

TByteString FromSpan(std::span<const uint8_t> bytes) {
  return ByteString(TBytes(bytes.begin(), bytes.end()));
}

// FromSpan copies the bytes unchanged, so each string keeps its own file format.
void StartFrameTrackListThemeRes() {
  REMOVE_PNG = FromSpan(embedded::Remove_png());
  SLIDE_BLANK_PNG = FromSpan(embedded::SlideBlank_png());
  CROP_LEFT_BMP = FromSpan(embedded::CropLeft_bmp());
  MUTE_PNG = FromSpan(embedded::Mute_png());
  LOCK_PNG = FromSpan(embedded::Lock_png());
  LINK_PNG = FromSpan(embedded::Link_png());
  EVN_DOT_PNG = FromSpan(embedded::EvnDot_png());
  MARG_TRACKER_PNG = FromSpan(embedded::MargTracker_png());
}

void EndFrameTrackListThemeRes() {
  REMOVE_PNG = TByteString();
  SLIDE_BLANK_PNG = TByteString();
  CROP_LEFT_BMP = TByteString();
  MUTE_PNG = TByteString();
  LOCK_PNG = TByteString();
  LINK_PNG = TByteString();
  EVN_DOT_PNG = TByteString();
  MARG_TRACKER_PNG = TByteString();
}

TUnitRegistration FrameTrackListThemeResUnit(uo_qxFrameTrackListThemeRes, "qxFrameTrackListThemeRes",
                                             StartFrameTrackListThemeRes, EndFrameTrackListThemeRes);

}  // namespace

}  // namespace orv
