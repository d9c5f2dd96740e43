/*
 * Makes 64 embedded PNG pictures available as global byte strings for as long as the unit runs.
 * There are sixteen picture names, eight DIRECTION and eight GATES, each in four variants numbered
 * 100, 125, 150 and 200. The registration at the end hands over a start procedure that copies
 * every picture into its string and an end procedure that empties them all. Code that uses a
 * picture has to run between those two calls, since the strings are empty before and after.
 */
#include "resources/qxEffectDirection_Res.h"

#include "foundation/qxUnits.h"
#include "resources/DirectionB100_png.h"
#include "resources/DirectionB125_png.h"
#include "resources/DirectionB150_png.h"
#include "resources/DirectionB200_png.h"
#include "resources/DirectionBL100_png.h"
#include "resources/DirectionBL125_png.h"
#include "resources/DirectionBL150_png.h"
#include "resources/DirectionBL200_png.h"
#include "resources/DirectionBR100_png.h"
#include "resources/DirectionBR125_png.h"
#include "resources/DirectionBR150_png.h"
#include "resources/DirectionBR200_png.h"
#include "resources/DirectionL100_png.h"
#include "resources/DirectionL125_png.h"
#include "resources/DirectionL150_png.h"
#include "resources/DirectionL200_png.h"
#include "resources/DirectionR100_png.h"
#include "resources/DirectionR125_png.h"
#include "resources/DirectionR150_png.h"
#include "resources/DirectionR200_png.h"
#include "resources/DirectionT100_png.h"
#include "resources/DirectionT125_png.h"
#include "resources/DirectionT150_png.h"
#include "resources/DirectionT200_png.h"
#include "resources/DirectionTL100_png.h"
#include "resources/DirectionTL125_png.h"
#include "resources/DirectionTL150_png.h"
#include "resources/DirectionTL200_png.h"
#include "resources/DirectionTR100_png.h"
#include "resources/DirectionTR125_png.h"
#include "resources/DirectionTR150_png.h"
#include "resources/DirectionTR200_png.h"
#include "resources/GatesD1In100_png.h"
#include "resources/GatesD1In125_png.h"
#include "resources/GatesD1In150_png.h"
#include "resources/GatesD1In200_png.h"
#include "resources/GatesD1Out100_png.h"
#include "resources/GatesD1Out125_png.h"
#include "resources/GatesD1Out150_png.h"
#include "resources/GatesD1Out200_png.h"
#include "resources/GatesD2In100_png.h"
#include "resources/GatesD2In125_png.h"
#include "resources/GatesD2In150_png.h"
#include "resources/GatesD2In200_png.h"
#include "resources/GatesD2Out100_png.h"
#include "resources/GatesD2Out125_png.h"
#include "resources/GatesD2Out150_png.h"
#include "resources/GatesD2Out200_png.h"
#include "resources/GatesHIn100_png.h"
#include "resources/GatesHIn125_png.h"
#include "resources/GatesHIn150_png.h"
#include "resources/GatesHIn200_png.h"
#include "resources/GatesHOut100_png.h"
#include "resources/GatesHOut125_png.h"
#include "resources/GatesHOut150_png.h"
#include "resources/GatesHOut200_png.h"
#include "resources/GatesVIn100_png.h"
#include "resources/GatesVIn125_png.h"
#include "resources/GatesVIn150_png.h"
#include "resources/GatesVIn200_png.h"
#include "resources/GatesVOut100_png.h"
#include "resources/GatesVOut125_png.h"
#include "resources/GatesVOut150_png.h"
#include "resources/GatesVOut200_png.h"

namespace orv {

// Each string takes its name from its embedded function: DirectionTL100_png becomes
// CDIRECTIONTL_100_PNG, with a C in front and an underscore before the number. The strings sit
// outside the unnamed namespace below, so other units can link to them. They are separate
// variables, not an array, so code must not step from one variant to the next by address.
TByteString CDIRECTIONTL_100_PNG;
TByteString CDIRECTIONTL_125_PNG;
TByteString CDIRECTIONTL_150_PNG;
TByteString CDIRECTIONTL_200_PNG;
TByteString CDIRECTIONT_100_PNG;
TByteString CDIRECTIONT_125_PNG;
TByteString CDIRECTIONT_150_PNG;
TByteString CDIRECTIONT_200_PNG;
TByteString CDIRECTIONTR_100_PNG;
TByteString CDIRECTIONTR_125_PNG;
TByteString CDIRECTIONTR_150_PNG;
TByteString CDIRECTIONTR_200_PNG;
TByteString CDIRECTIONL_100_PNG;
TByteString CDIRECTIONL_125_PNG;
TByteString CDIRECTIONL_150_PNG;
TByteString CDIRECTIONL_200_PNG;
TByteString CDIRECTIONR_100_PNG;
TByteString CDIRECTIONR_125_PNG;
TByteString CDIRECTIONR_150_PNG;
TByteString CDIRECTIONR_200_PNG;
TByteString CDIRECTIONBL_100_PNG;
TByteString CDIRECTIONBL_125_PNG;
TByteString CDIRECTIONBL_150_PNG;
TByteString CDIRECTIONBL_200_PNG;
TByteString CDIRECTIONB_100_PNG;
TByteString CDIRECTIONB_125_PNG;
TByteString CDIRECTIONB_150_PNG;
TByteString CDIRECTIONB_200_PNG;
TByteString CDIRECTIONBR_100_PNG;
TByteString CDIRECTIONBR_125_PNG;
TByteString CDIRECTIONBR_150_PNG;
TByteString CDIRECTIONBR_200_PNG;
// The GATES strings come in pairs, IN before OUT, for H, V, D1 and D2. This order is kept in both
// procedures below, which makes the three lists easy to compare line by line; the includes above
// are sorted by file name instead.
TByteString CGATESHIN_100_PNG;
TByteString CGATESHIN_125_PNG;
TByteString CGATESHIN_150_PNG;
TByteString CGATESHIN_200_PNG;
TByteString CGATESHOUT_100_PNG;
TByteString CGATESHOUT_125_PNG;
TByteString CGATESHOUT_150_PNG;
TByteString CGATESHOUT_200_PNG;
TByteString CGATESVIN_100_PNG;
TByteString CGATESVIN_125_PNG;
TByteString CGATESVIN_150_PNG;
TByteString CGATESVIN_200_PNG;
TByteString CGATESVOUT_100_PNG;
TByteString CGATESVOUT_125_PNG;
TByteString CGATESVOUT_150_PNG;
TByteString CGATESVOUT_200_PNG;
// The 1 or 2 after the D belongs to the picture's name and is not part of the number that picks
// the variant: CGATESD1IN_100_PNG is variant 100 of GatesD1In.
TByteString CGATESD1IN_100_PNG;
TByteString CGATESD1IN_125_PNG;
TByteString CGATESD1IN_150_PNG;
TByteString CGATESD1IN_200_PNG;
TByteString CGATESD1OUT_100_PNG;
TByteString CGATESD1OUT_125_PNG;
TByteString CGATESD1OUT_150_PNG;
TByteString CGATESD1OUT_200_PNG;
TByteString CGATESD2IN_100_PNG;
TByteString CGATESD2IN_125_PNG;
TByteString CGATESD2IN_150_PNG;
TByteString CGATESD2IN_200_PNG;
TByteString CGATESD2OUT_100_PNG;
TByteString CGATESD2OUT_125_PNG;
TByteString CGATESD2OUT_150_PNG;
TByteString CGATESD2OUT_200_PNG;

namespace {

// Copies the embedded bytes into an array of their own and makes the byte string from that. The
// copy goes by the length of the span, so the zero bytes that PNG data contains do not end it
// early. An empty span would give an empty string, with no error raised here.
TByteString FromSpan(std::span<const uint8_t> bytes) {
  return ByteString(TBytes(bytes.begin(), bytes.end()));
}

// Copies all 64 pictures in one go, whether or not they are used later, so memory holds them a
// second time beside the embedded data until the unit ends. The bytes are stored as they are;
// nothing is decoded or checked here. All strings and all embedded functions have the same types,
// so a line that pairs the wrong two still compiles and shows up only as a wrong picture. The
// assignments do not depend on each other, so their order is free.
void StartEffectDirectionRes() {
  CDIRECTIONTL_100_PNG = FromSpan(embedded::DirectionTL100_png());
  CDIRECTIONTL_125_PNG = FromSpan(embedded::DirectionTL125_png());
  CDIRECTIONTL_150_PNG = FromSpan(embedded::DirectionTL150_png());
  CDIRECTIONTL_200_PNG = FromSpan(embedded::DirectionTL200_png());
  // T, TL and TR differ by one letter, as do B, BL and BR further down, so compare both sides of
  // the line when editing: CDIRECTIONT_100_PNG belongs to DirectionT100_png.
  CDIRECTIONT_100_PNG = FromSpan(embedded::DirectionT100_png());
  CDIRECTIONT_125_PNG = FromSpan(embedded::DirectionT125_png());
  CDIRECTIONT_150_PNG = FromSpan(embedded::DirectionT150_png());
  CDIRECTIONT_200_PNG = FromSpan(embedded::DirectionT200_png());
  CDIRECTIONTR_100_PNG = FromSpan(embedded::DirectionTR100_png());
  CDIRECTIONTR_125_PNG = FromSpan(embedded::DirectionTR125_png());
  CDIRECTIONTR_150_PNG = FromSpan(embedded::DirectionTR150_png());
  CDIRECTIONTR_200_PNG = FromSpan(embedded::DirectionTR200_png());
  CDIRECTIONL_100_PNG = FromSpan(embedded::DirectionL100_png());
  CDIRECTIONL_125_PNG = FromSpan(embedded::DirectionL125_png());
  CDIRECTIONL_150_PNG = FromSpan(embedded::DirectionL150_png());
  CDIRECTIONL_200_PNG = FromSpan(embedded::DirectionL200_png());
  CDIRECTIONR_100_PNG = FromSpan(embedded::DirectionR100_png());
  CDIRECTIONR_125_PNG = FromSpan(embedded::DirectionR125_png());
  CDIRECTIONR_150_PNG = FromSpan(embedded::DirectionR150_png());
  CDIRECTIONR_200_PNG = FromSpan(embedded::DirectionR200_png());
  CDIRECTIONBL_100_PNG = FromSpan(embedded::DirectionBL100_png());
  CDIRECTIONBL_125_PNG = FromSpan(embedded::DirectionBL125_png());
  CDIRECTIONBL_150_PNG = FromSpan(embedded::DirectionBL150_png());
  CDIRECTIONBL_200_PNG = FromSpan(embedded::DirectionBL200_png());
  CDIRECTIONB_100_PNG = FromSpan(embedded::DirectionB100_png());
  CDIRECTIONB_125_PNG = FromSpan(embedded::DirectionB125_png());
  CDIRECTIONB_150_PNG = FromSpan(embedded::DirectionB150_png());
  CDIRECTIONB_200_PNG = FromSpan(embedded::DirectionB200_png());
  CDIRECTIONBR_100_PNG = FromSpan(embedded::DirectionBR100_png());
  CDIRECTIONBR_125_PNG = FromSpan(embedded::DirectionBR125_png());
  CDIRECTIONBR_150_PNG = FromSpan(embedded::DirectionBR150_png());
  CDIRECTIONBR_200_PNG = FromSpan(embedded::DirectionBR200_png());
  // From here on the sources are the Gates functions. The In or Out of the function name has to
  // match the IN or OUT of the string, and so does the H, V, D1 or D2 before it.
  CGATESHIN_100_PNG = FromSpan(embedded::GatesHIn100_png());
  CGATESHIN_125_PNG = FromSpan(embedded::GatesHIn125_png());
  CGATESHIN_150_PNG = FromSpan(embedded::GatesHIn150_png());
  CGATESHIN_200_PNG = FromSpan(embedded::GatesHIn200_png());
  CGATESHOUT_100_PNG = FromSpan(embedded::GatesHOut100_png());
  CGATESHOUT_125_PNG = FromSpan(embedded::GatesHOut125_png());
  CGATESHOUT_150_PNG = FromSpan(embedded::GatesHOut150_png());
  CGATESHOUT_200_PNG = FromSpan(embedded::GatesHOut200_png());
  CGATESVIN_100_PNG = FromSpan(embedded::GatesVIn100_png());
  CGATESVIN_125_PNG = FromSpan(embedded::GatesVIn125_png());
  CGATESVIN_150_PNG = FromSpan(embedded::GatesVIn150_png());
  CGATESVIN_200_PNG = FromSpan(embedded::GatesVIn200_png());
  CGATESVOUT_100_PNG = FromSpan(embedded::GatesVOut100_png());
  CGATESVOUT_125_PNG = FromSpan(embedded::GatesVOut125_png());
  CGATESVOUT_150_PNG = FromSpan(embedded::GatesVOut150_png());
  CGATESVOUT_200_PNG = FromSpan(embedded::GatesVOut200_png());
  CGATESD1IN_100_PNG = FromSpan(embedded::GatesD1In100_png());
  CGATESD1IN_125_PNG = FromSpan(embedded::GatesD1In125_png());
  CGATESD1IN_150_PNG = FromSpan(embedded::GatesD1In150_png());
  CGATESD1IN_200_PNG = FromSpan(embedded::GatesD1In200_png());
  CGATESD1OUT_100_PNG = FromSpan(embedded::GatesD1Out100_png());
  CGATESD1OUT_125_PNG = FromSpan(embedded::GatesD1Out125_png());
  CGATESD1OUT_150_PNG = FromSpan(embedded::GatesD1Out150_png());
  CGATESD1OUT_200_PNG = FromSpan(embedded::GatesD1Out200_png());
  CGATESD2IN_100_PNG = FromSpan(embedded::GatesD2In100_png());
  CGATESD2IN_125_PNG = FromSpan(embedded::GatesD2In125_png());
  CGATESD2IN_150_PNG = FromSpan(embedded::GatesD2In150_png());
  CGATESD2IN_200_PNG = FromSpan(embedded::GatesD2In200_png());
  CGATESD2OUT_100_PNG = FromSpan(embedded::GatesD2Out100_png());
  CGATESD2OUT_125_PNG = FromSpan(embedded::GatesD2Out125_png());
  CGATESD2OUT_150_PNG = FromSpan(embedded::GatesD2Out150_png());
  CGATESD2OUT_200_PNG = FromSpan(embedded::GatesD2Out200_png());
}

// Assigns an empty string to each global, which gives up the copy made at start while the program
// is still in orderly shutdown rather than leaving it to the destruction of globals. A new picture
// needs its include, its definition, a line in the start procedure and a line here. If the line
// here is forgotten, everything still works, but that one string keeps its bytes past the unit's
// end.
void EndEffectDirectionRes() {
  CDIRECTIONTL_100_PNG = TByteString();
  CDIRECTIONTL_125_PNG = TByteString();
  CDIRECTIONTL_150_PNG = TByteString();
  CDIRECTIONTL_200_PNG = TByteString();
  CDIRECTIONT_100_PNG = TByteString();
  CDIRECTIONT_125_PNG = TByteString();
  CDIRECTIONT_150_PNG = TByteString();
  CDIRECTIONT_200_PNG = TByteString();
  CDIRECTIONTR_100_PNG = TByteString();
  CDIRECTIONTR_125_PNG = TByteString();
  CDIRECTIONTR_150_PNG = TByteString();
  CDIRECTIONTR_200_PNG = TByteString();
  CDIRECTIONL_100_PNG = TByteString();
  CDIRECTIONL_125_PNG = TByteString();
  CDIRECTIONL_150_PNG = TByteString();
  CDIRECTIONL_200_PNG = TByteString();
  CDIRECTIONR_100_PNG = TByteString();
  CDIRECTIONR_125_PNG = TByteString();
  CDIRECTIONR_150_PNG = TByteString();
  CDIRECTIONR_200_PNG = TByteString();
  CDIRECTIONBL_100_PNG = TByteString();
  CDIRECTIONBL_125_PNG = TByteString();
  CDIRECTIONBL_150_PNG = TByteString();
  CDIRECTIONBL_200_PNG = TByteString();
  CDIRECTIONB_100_PNG = TByteString();
  CDIRECTIONB_125_PNG = TByteString();
  CDIRECTIONB_150_PNG = TByteString();
  CDIRECTIONB_200_PNG = TByteString();
  CDIRECTIONBR_100_PNG = TByteString();
  CDIRECTIONBR_125_PNG = TByteString();
  CDIRECTIONBR_150_PNG = TByteString();
  CDIRECTIONBR_200_PNG = TByteString();
  // The GATES half, in the same order as it was filled. The strings themselves stay valid objects
  // after this, so a late reader gets an empty string and not a dangling one.
  CGATESHIN_100_PNG = TByteString();
  CGATESHIN_125_PNG = TByteString();
  CGATESHIN_150_PNG = TByteString();
  CGATESHIN_200_PNG = TByteString();
  CGATESHOUT_100_PNG = TByteString();
  CGATESHOUT_125_PNG = TByteString();
  CGATESHOUT_150_PNG = TByteString();
  CGATESHOUT_200_PNG = TByteString();
  CGATESVIN_100_PNG = TByteString();
  CGATESVIN_125_PNG = TByteString();
  CGATESVIN_150_PNG = TByteString();
  CGATESVIN_200_PNG = TByteString();
  CGATESVOUT_100_PNG = TByteString();
  CGATESVOUT_125_PNG = TByteString();
  CGATESVOUT_150_PNG = TByteString();
  CGATESVOUT_200_PNG = TByteString();
  CGATESD1IN_100_PNG = TByteString();
  CGATESD1IN_125_PNG = TByteString();
  CGATESD1IN_150_PNG = TByteString();
  CGATESD1IN_200_PNG = TByteString();
  CGATESD1OUT_100_PNG = TByteString();
  CGATESD1OUT_125_PNG = TByteString();
  CGATESD1OUT_150_PNG = TByteString();
  CGATESD1OUT_200_PNG = TByteString();
  CGATESD2IN_100_PNG = TByteString();
  CGATESD2IN_125_PNG = TByteString();
  CGATESD2IN_150_PNG = TByteString();
  CGATESD2IN_200_PNG = TByteString();
  CGATESD2OUT_100_PNG = TByteString();
  CGATESD2OUT_125_PNG = TByteString();
  CGATESD2OUT_150_PNG = TByteString();
  CGATESD2OUT_200_PNG = TByteString();
}

// Constructing this object registers the two procedures under the unit's name and its uo_
// constant; nothing else in the code here calls them. It is defined after the strings, and globals
// of one source file are constructed in order of definition and destroyed in reverse, so the
// strings exist before it and outlive it. Keep it below them.
TUnitRegistration EffectDirectionResUnit(uo_qxEffectDirection_Res, "qxEffectDirection_Res",
                                         StartEffectDirectionRes, EndEffectDirectionRes);

}  // namespace

}  // namespace orv
