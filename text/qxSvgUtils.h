#pragma once
// SVG path data (the value of a "d" attribute) read into a TPath: move, line, horizontal and
// vertical line, quadratic and cubic curves with their smooth forms, and close. Elliptical arcs are
// not read. Numbers never depend on the process locale.

#include <cstdint>
#include <string>

#include "text/qxRasterizerTypes.h"

namespace orv {

// Appends to Path. Returns 0 when the whole text was read, else the 1-based position (UTF-16 code
// units) at or just after the place where reading stopped; items appended before stay. With
// ChainRelative above 0 each relative pair is relative to the point read just before it within the
// same command instead of to the command's start point.
int32_t ParseSvgPath(const std::u16string& text, TPath& path, int32_t chainRelative);

}  // namespace orv
