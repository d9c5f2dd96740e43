/*
 * Declares 64 shared byte strings, 16 pictures in four sizes each, so that including code can name
 * a picture without handling its embedded bytes. The declarations reserve no storage and copy
 * nothing: every includer refers to the same variables. They are not const because their content
 * is assigned at unit start and replaced at unit end, so they hold pictures only between those two
 * points.
 */
#pragma once
// The eight single arrows (up-left, up, up-right, left, right, down-left, down, down-right) and the
// eight paired gate arrows (horizontal, vertical and both diagonals, each inward and outward), 20, 25,
// 30 and 40 square.
// RGBA PNG files drawn by scripts/gen_effect_images.py; byte strings made at unit start and
// released at its end.

#include "foundation/qxByteString.h"

namespace orv {

// The suffix is the scale in percent of a 20 pixel base: 20 x 1.25 = 25, 20 x 1.5 = 30 and 20 x 2
// = 40. The directions run row by row through a 3 x 3 grid, TL, T, TR, L, R, BL, B, BR, and there
// is no entry for the centre.
extern TByteString CDIRECTIONTL_100_PNG;
extern TByteString CDIRECTIONTL_125_PNG;
extern TByteString CDIRECTIONTL_150_PNG;
extern TByteString CDIRECTIONTL_200_PNG;
extern TByteString CDIRECTIONT_100_PNG;
extern TByteString CDIRECTIONT_125_PNG;
extern TByteString CDIRECTIONT_150_PNG;
extern TByteString CDIRECTIONT_200_PNG;
extern TByteString CDIRECTIONTR_100_PNG;
extern TByteString CDIRECTIONTR_125_PNG;
extern TByteString CDIRECTIONTR_150_PNG;
extern TByteString CDIRECTIONTR_200_PNG;
extern TByteString CDIRECTIONL_100_PNG;
extern TByteString CDIRECTIONL_125_PNG;
extern TByteString CDIRECTIONL_150_PNG;
extern TByteString CDIRECTIONL_200_PNG;
extern TByteString CDIRECTIONR_100_PNG;
extern TByteString CDIRECTIONR_125_PNG;
extern TByteString CDIRECTIONR_150_PNG;
extern TByteString CDIRECTIONR_200_PNG;
extern TByteString CDIRECTIONBL_100_PNG;
extern TByteString CDIRECTIONBL_125_PNG;
extern TByteString CDIRECTIONBL_150_PNG;
extern TByteString CDIRECTIONBL_200_PNG;
extern TByteString CDIRECTIONB_100_PNG;
extern TByteString CDIRECTIONB_125_PNG;
extern TByteString CDIRECTIONB_150_PNG;
extern TByteString CDIRECTIONB_200_PNG;
extern TByteString CDIRECTIONBR_100_PNG;
extern TByteString CDIRECTIONBR_125_PNG;
extern TByteString CDIRECTIONBR_150_PNG;
extern TByteString CDIRECTIONBR_200_PNG;
// The paired arrows use the same four scales as the single ones, with the inward form of an axis
// before its outward form.
extern TByteString CGATESHIN_100_PNG;
extern TByteString CGATESHIN_125_PNG;
extern TByteString CGATESHIN_150_PNG;
extern TByteString CGATESHIN_200_PNG;
extern TByteString CGATESHOUT_100_PNG;
extern TByteString CGATESHOUT_125_PNG;
extern TByteString CGATESHOUT_150_PNG;
extern TByteString CGATESHOUT_200_PNG;
extern TByteString CGATESVIN_100_PNG;
extern TByteString CGATESVIN_125_PNG;
extern TByteString CGATESVIN_150_PNG;
extern TByteString CGATESVIN_200_PNG;
extern TByteString CGATESVOUT_100_PNG;
extern TByteString CGATESVOUT_125_PNG;
extern TByteString CGATESVOUT_150_PNG;
extern TByteString CGATESVOUT_200_PNG;
// D1 and D2 are the two diagonals; with IN and OUT and four scales they make 2 x 2 x 4 = 16
// strings.
extern TByteString CGATESD1IN_100_PNG;
extern TByteString CGATESD1IN_125_PNG;
extern TByteString CGATESD1IN_150_PNG;
extern TByteString CGATESD1IN_200_PNG;
extern TByteString CGATESD1OUT_100_PNG;
extern TByteString CGATESD1OUT_125_PNG;
extern TByteString CGATESD1OUT_150_PNG;
extern TByteString CGATESD1OUT_200_PNG;
extern TByteString CGATESD2IN_100_PNG;
extern TByteString CGATESD2IN_125_PNG;
extern TByteString CGATESD2IN_150_PNG;
extern TByteString CGATESD2IN_200_PNG;
extern TByteString CGATESD2OUT_100_PNG;
extern TByteString CGATESD2OUT_125_PNG;
extern TByteString CGATESD2OUT_150_PNG;
extern TByteString CGATESD2OUT_200_PNG;

}  // namespace orv
