/*
 * Holds 44 PNG pictures as global byte strings and ties their content to the life of a unit. A
 * registration object at the end passes a start and an end function to the unit system; start
 * copies each embedded byte array into its string through one small helper, and end puts an empty
 * string back in each. Users read the globals directly, so a read before start or after end yields
 * a default string and not a picture. A new picture needs an extern line in the header, a
 * definition, a line in the start function and a line in the end function.
 */
#include "resources/qxEffectHourHand_Res.h"

#include "foundation/qxUnits.h"
#include "resources/Clockwise100_png.h"
#include "resources/Clockwise125_png.h"
#include "resources/Clockwise150_png.h"
#include "resources/Clockwise200_png.h"
#include "resources/CounterClockwise100_png.h"
#include "resources/CounterClockwise125_png.h"
#include "resources/CounterClockwise150_png.h"
#include "resources/CounterClockwise200_png.h"
#include "resources/HourHandB100_png.h"
#include "resources/HourHandB125_png.h"
#include "resources/HourHandB150_png.h"
#include "resources/HourHandB200_png.h"
#include "resources/HourHandBL100_png.h"
#include "resources/HourHandBL125_png.h"
#include "resources/HourHandBL150_png.h"
#include "resources/HourHandBL200_png.h"
#include "resources/HourHandBR100_png.h"
#include "resources/HourHandBR125_png.h"
#include "resources/HourHandBR150_png.h"
#include "resources/HourHandBR200_png.h"
#include "resources/HourHandC100_png.h"
#include "resources/HourHandC125_png.h"
#include "resources/HourHandC150_png.h"
#include "resources/HourHandC200_png.h"
#include "resources/HourHandL100_png.h"
#include "resources/HourHandL125_png.h"
#include "resources/HourHandL150_png.h"
#include "resources/HourHandL200_png.h"
#include "resources/HourHandR100_png.h"
#include "resources/HourHandR125_png.h"
#include "resources/HourHandR150_png.h"
#include "resources/HourHandR200_png.h"
#include "resources/HourHandT100_png.h"
#include "resources/HourHandT125_png.h"
#include "resources/HourHandT150_png.h"
#include "resources/HourHandT200_png.h"
#include "resources/HourHandTL100_png.h"
#include "resources/HourHandTL125_png.h"
#include "resources/HourHandTL150_png.h"
#include "resources/HourHandTL200_png.h"
#include "resources/HourHandTR100_png.h"
#include "resources/HourHandTR125_png.h"
#include "resources/HourHandTR150_png.h"
#include "resources/HourHandTR200_png.h"

namespace orv {

// The strings are default-constructed here and get their bytes later, in StartEffectHourHandRes.
// The round arrows have no underscore before the scale (CCLOCKWISE125_PNG), while the hour hands
// do (CHOURHANDTL_125_PNG), so a search by name must allow for both forms.
TByteString CCLOCKWISE100_PNG;
TByteString CCLOCKWISE125_PNG;
TByteString CCLOCKWISE150_PNG;
TByteString CCLOCKWISE200_PNG;
// Both turning directions share one set of sizes, scaled from 19 x 22 with halves rounded up: at
// 125 percent 23.75 becomes 24 and 27.5 becomes 28; at 150 percent 28.5 becomes 29 and 33 stays.
TByteString CCOUNTERCLOCKWISE100_PNG;
TByteString CCOUNTERCLOCKWISE125_PNG;
TByteString CCOUNTERCLOCKWISE150_PNG;
TByteString CCOUNTERCLOCKWISE200_PNG;
// Nine positions in four scales give 36 strings, row by row from top left to bottom right. The
// usual edge is 27 pixels times the scale, rounded: 33.75 gives 34, 40.5 gives 41, and 200 percent
// gives 54.
TByteString CHOURHANDTL_100_PNG;
TByteString CHOURHANDTL_125_PNG;
TByteString CHOURHANDTL_150_PNG;
TByteString CHOURHANDTL_200_PNG;
TByteString CHOURHANDT_100_PNG;
TByteString CHOURHANDT_125_PNG;
TByteString CHOURHANDT_150_PNG;
TByteString CHOURHANDT_200_PNG;
TByteString CHOURHANDTR_100_PNG;
TByteString CHOURHANDTR_125_PNG;
TByteString CHOURHANDTR_150_PNG;
TByteString CHOURHANDTR_200_PNG;
TByteString CHOURHANDL_100_PNG;
TByteString CHOURHANDL_125_PNG;
// This picture is 51 pixels square, not the 41 of the other positions at 150 percent, so take the
// size from the decoded picture and not from the suffix.
TByteString CHOURHANDL_150_PNG;
TByteString CHOURHANDL_200_PNG;
// C is the middle cell of the grid, so this set has nine positions where a set of pure directions
// has eight.
TByteString CHOURHANDC_100_PNG;
TByteString CHOURHANDC_125_PNG;
TByteString CHOURHANDC_150_PNG;
TByteString CHOURHANDC_200_PNG;
TByteString CHOURHANDR_100_PNG;
TByteString CHOURHANDR_125_PNG;
TByteString CHOURHANDR_150_PNG;
TByteString CHOURHANDR_200_PNG;
TByteString CHOURHANDBL_100_PNG;
TByteString CHOURHANDBL_125_PNG;
TByteString CHOURHANDBL_150_PNG;
TByteString CHOURHANDBL_200_PNG;
TByteString CHOURHANDB_100_PNG;
TByteString CHOURHANDB_125_PNG;
TByteString CHOURHANDB_150_PNG;
TByteString CHOURHANDB_200_PNG;
TByteString CHOURHANDBR_100_PNG;
// Another size that the suffix does not give: 42 pixels square, against 34 for the other positions
// at 125 percent.
TByteString CHOURHANDBR_125_PNG;
TByteString CHOURHANDBR_150_PNG;
TByteString CHOURHANDBR_200_PNG;

namespace {

// Turns a view of embedded bytes into a string with its own content. The unnamed namespace keeps
// the function local to this source file, so other resource units can have a helper of the same
// name without a clash at link time.
TByteString FromSpan(std::span<const uint8_t> bytes) {
  // The two iterators fix the length, so the copy into TBytes does not stop at the zero bytes that
  // a PNG contains. An empty span gives an empty TBytes.
  return ByteString(TBytes(bytes.begin(), bytes.end()));
}

// Fills the strings one after another and does not look at their former content, so a start after
// an end fills them again. If an allocation throws part of the way through, the strings already
// assigned keep their pictures and the rest stay as they were.
void StartEffectHourHandRes() {
  // Each line pairs a global with an embedded array by name alone. All of them have the same type,
  // so the compiler would accept a wrong scale or direction without a message; compare both names
  // when adding or moving a line.
  CCLOCKWISE100_PNG = FromSpan(embedded::Clockwise100_png());
  CCLOCKWISE125_PNG = FromSpan(embedded::Clockwise125_png());
  CCLOCKWISE150_PNG = FromSpan(embedded::Clockwise150_png());
  CCLOCKWISE200_PNG = FromSpan(embedded::Clockwise200_png());
  CCOUNTERCLOCKWISE100_PNG = FromSpan(embedded::CounterClockwise100_png());
  CCOUNTERCLOCKWISE125_PNG = FromSpan(embedded::CounterClockwise125_png());
  CCOUNTERCLOCKWISE150_PNG = FromSpan(embedded::CounterClockwise150_png());
  CCOUNTERCLOCKWISE200_PNG = FromSpan(embedded::CounterClockwise200_png());
  // The order follows the definitions above, not the alphabetical order of the includes. No line
  // uses the result of another, so the order has no effect on the content.
  CHOURHANDTL_100_PNG = FromSpan(embedded::HourHandTL100_png());
  CHOURHANDTL_125_PNG = FromSpan(embedded::HourHandTL125_png());
  CHOURHANDTL_150_PNG = FromSpan(embedded::HourHandTL150_png());
  CHOURHANDTL_200_PNG = FromSpan(embedded::HourHandTL200_png());
  CHOURHANDT_100_PNG = FromSpan(embedded::HourHandT100_png());
  CHOURHANDT_125_PNG = FromSpan(embedded::HourHandT125_png());
  CHOURHANDT_150_PNG = FromSpan(embedded::HourHandT150_png());
  CHOURHANDT_200_PNG = FromSpan(embedded::HourHandT200_png());
  CHOURHANDTR_100_PNG = FromSpan(embedded::HourHandTR100_png());
  CHOURHANDTR_125_PNG = FromSpan(embedded::HourHandTR125_png());
  CHOURHANDTR_150_PNG = FromSpan(embedded::HourHandTR150_png());
  CHOURHANDTR_200_PNG = FromSpan(embedded::HourHandTR200_png());
  CHOURHANDL_100_PNG = FromSpan(embedded::HourHandL100_png());
  CHOURHANDL_125_PNG = FromSpan(embedded::HourHandL125_png());
  CHOURHANDL_150_PNG = FromSpan(embedded::HourHandL150_png());
  CHOURHANDL_200_PNG = FromSpan(embedded::HourHandL200_png());
  CHOURHANDC_100_PNG = FromSpan(embedded::HourHandC100_png());
  CHOURHANDC_125_PNG = FromSpan(embedded::HourHandC125_png());
  CHOURHANDC_150_PNG = FromSpan(embedded::HourHandC150_png());
  CHOURHANDC_200_PNG = FromSpan(embedded::HourHandC200_png());
  CHOURHANDR_100_PNG = FromSpan(embedded::HourHandR100_png());
  CHOURHANDR_125_PNG = FromSpan(embedded::HourHandR125_png());
  CHOURHANDR_150_PNG = FromSpan(embedded::HourHandR150_png());
  CHOURHANDR_200_PNG = FromSpan(embedded::HourHandR200_png());
  CHOURHANDBL_100_PNG = FromSpan(embedded::HourHandBL100_png());
  CHOURHANDBL_125_PNG = FromSpan(embedded::HourHandBL125_png());
  CHOURHANDBL_150_PNG = FromSpan(embedded::HourHandBL150_png());
  CHOURHANDBL_200_PNG = FromSpan(embedded::HourHandBL200_png());
  CHOURHANDB_100_PNG = FromSpan(embedded::HourHandB100_png());
  CHOURHANDB_125_PNG = FromSpan(embedded::HourHandB125_png());
  CHOURHANDB_150_PNG = FromSpan(embedded::HourHandB150_png());
  CHOURHANDB_200_PNG = FromSpan(embedded::HourHandB200_png());
  CHOURHANDBR_100_PNG = FromSpan(embedded::HourHandBR100_png());
  CHOURHANDBR_125_PNG = FromSpan(embedded::HourHandBR125_png());
  CHOURHANDBR_150_PNG = FromSpan(embedded::HourHandBR150_png());
  CHOURHANDBR_200_PNG = FromSpan(embedded::HourHandBR200_png());
}

// Undoes StartEffectHourHandRes by assigning a fresh string to each global. The variables
// themselves live on until static destruction, so a late reader finds an empty string and not a
// destroyed object. It works just as well when the start function filled only some of them.
void EndEffectHourHandRes() {
  // A string left out of this list would keep its picture until the program's static objects are
  // destroyed.
  CCLOCKWISE100_PNG = TByteString();
  CCLOCKWISE125_PNG = TByteString();
  CCLOCKWISE150_PNG = TByteString();
  CCLOCKWISE200_PNG = TByteString();
  CCOUNTERCLOCKWISE100_PNG = TByteString();
  CCOUNTERCLOCKWISE125_PNG = TByteString();
  CCOUNTERCLOCKWISE150_PNG = TByteString();
  CCOUNTERCLOCKWISE200_PNG = TByteString();
  CHOURHANDTL_100_PNG = TByteString();
  CHOURHANDTL_125_PNG = TByteString();
  CHOURHANDTL_150_PNG = TByteString();
  CHOURHANDTL_200_PNG = TByteString();
  CHOURHANDT_100_PNG = TByteString();
  CHOURHANDT_125_PNG = TByteString();
  CHOURHANDT_150_PNG = TByteString();
  CHOURHANDT_200_PNG = TByteString();
  CHOURHANDTR_100_PNG = TByteString();
  CHOURHANDTR_125_PNG = TByteString();
  CHOURHANDTR_150_PNG = TByteString();
  CHOURHANDTR_200_PNG = TByteString();
  CHOURHANDL_100_PNG = TByteString();
  CHOURHANDL_125_PNG = TByteString();
  CHOURHANDL_150_PNG = TByteString();
  CHOURHANDL_200_PNG = TByteString();
  CHOURHANDC_100_PNG = TByteString();
  CHOURHANDC_125_PNG = TByteString();
  CHOURHANDC_150_PNG = TByteString();
  CHOURHANDC_200_PNG = TByteString();
  CHOURHANDR_100_PNG = TByteString();
  CHOURHANDR_125_PNG = TByteString();
  CHOURHANDR_150_PNG = TByteString();
  CHOURHANDR_200_PNG = TByteString();
  CHOURHANDBL_100_PNG = TByteString();
  CHOURHANDBL_125_PNG = TByteString();
  CHOURHANDBL_150_PNG = TByteString();
  CHOURHANDBL_200_PNG = TByteString();
  CHOURHANDB_100_PNG = TByteString();
  CHOURHANDB_125_PNG = TByteString();
  CHOURHANDB_150_PNG = TByteString();
  CHOURHANDB_200_PNG = TByteString();
  CHOURHANDBR_100_PNG = TByteString();
  CHOURHANDBR_125_PNG = TByteString();
  CHOURHANDBR_150_PNG = TByteString();
  CHOURHANDBR_200_PNG = TByteString();
}

// Constructing this object hands over the unit's identifier, its name and the two functions; no
// picture is copied by this line itself. It stands below the strings because objects in one source
// file are initialised in order of definition and destroyed in reverse, so the strings exist
// before the registration and outlast it.
TUnitRegistration EffectHourHandResUnit(uo_qxEffectHourHand_Res, "qxEffectHourHand_Res",
                                        StartEffectHourHandRes, EndEffectHourHandRes);

}  // namespace

}  // namespace orv
