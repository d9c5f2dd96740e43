/*
 * Reads path data in one pass, turning commands and numbers into points appended to the caller's
 * path. ParseSvgPath takes a command letter or infers a repeated one, then pulls the coordinates
 * it needs through TSvgReader, whose position FPos both of them move. The current point and the
 * point before it carry over between commands, because relative and smooth forms are computed from
 * them.
 */
#include "text/qxSvgUtils.h"

#include <charconv>

#include "foundation/zuVed.h"

namespace orv {

namespace {

bool IsNumberChar(char16_t c) {
  return c == u'+' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || c == u'E' || c == u'e';
}

class TSvgReader {
 public:
  TSvgReader(const std::u16string& text) : FText(text) {}

  void SkipBlanks() {
    while (FPos < FText.size() && FText[FPos] <= 32) ++FPos;
  }
  bool AtEnd() const { return FPos >= FText.size(); }

  // One number; on failure FPos is where reading stopped.
  bool ReadNumber(float& value) {
    SkipBlanks();
    const size_t start = FPos;
    while (FPos < FText.size() && IsNumberChar(FText[FPos])) ++FPos;
    if (FPos == start) return false;
    std::string run(FText.begin() + start, FText.begin() + FPos);
    size_t skip = (run[0] == '+') ? 1 : 0;                  // the conversion takes an explicit plus sign too
    if (skip && run.size() > 1 && run[1] == '-') skip = 0;  // "+-" is no number
    float v = 0;
    const auto [ptr, ec] = std::from_chars(run.data() + skip, run.data() + run.size(), v);
    const size_t taken = static_cast<size_t>(ptr - run.data());
    // The run must convert as a whole: for "1.5e" the conversion stops after "1.5", 3 of 4
    // characters, so the call fails with FPos on the "e".
    if (ec != std::errc() || taken != run.size()) {
      FPos = start + (ec == std::errc() ? taken : 0);
      return false;
    }
    value = v;
    SkipBlanks();
    // At most one comma is taken, so a second one stops the next number.
    if (FPos < FText.size() && FText[FPos] == u',') ++FPos;
    return true;
  }

  const std::u16string& FText;
  size_t FPos = 0;
};

// Z must not get here, as the default would make it a curve; ParseSvgPath handles it before the
// call.
int32_t CommandCode(char16_t up) {
  switch (up) {
    case u'M':
      return pc_MoveTo;
    case u'L':
    case u'H':
    case u'V':
      return pc_LineTo;
    case u'Q':
    case u'T':
      return pc_QuadTo;
    default:
      return pc_CubicTo;  // C, S
  }
}

int32_t PointCount(char16_t up) {
  switch (up) {
    case u'Q':
    case u'T':
      return 2;  // T: the reflected control point, then the end
    case u'C':
    case u'S':
      return 3;  // S: the reflected first control point, then two read
    default:
      return 1;  // M, L, H, V
  }
}

char16_t Upper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

bool IsCommand(char16_t c) {
  switch (Upper(c)) {
    case u'M':
    case u'L':
    case u'H':
    case u'V':
    case u'Q':
    case u'C':
    case u'T':
    case u'S':
    case u'Z':
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t ParseSvgPath(const std::u16string& text, TPath& path, int32_t chainRelative) {
  TSvgReader rd(text);
  TFloatPoint cur{0, 0}, prev{0, 0}, base{0, 0};
  bool moveExpected = true;
  char16_t last = 0;
  for (;;) {
    rd.SkipBlanks();
    if (rd.AtEnd()) return 0;
    const char16_t ch = text[rd.FPos++];
    char16_t cmd;
    if (IsCommand(ch)) {
      cmd = ch;
    } else {
      --rd.FPos;
      if (moveExpected || !(ch == u'-' || ch == u'.' || (ch >= u'0' && ch <= u'9')))
        return static_cast<int32_t>(rd.FPos + 1);
      // A number without a letter repeats the last command, except that a move repeats as a line
      // of the same case.
      cmd = last == u'M' ? u'L' : (last == u'm' ? u'l' : last);
    }
    const char16_t up = Upper(cmd);
    const int32_t errPos = static_cast<int32_t>(rd.FPos);
    if (up == u'S' || up == u'T') {
      const char16_t lu = Upper(last);
      if (!(lu == u'L' || lu == u'H' || lu == u'V' || lu == u'Q' || lu == u'C' || lu == u'S' || lu == u'T'))
        return errPos;
    }
    if (moveExpected) {
      if (up != u'M') return errPos;
      moveExpected = false;
    }
    last = cmd;
    if (up == u'Z') {
      // Closing appends no item; it only demands that a move comes next.
      moveExpected = true;
      continue;
    }
    const bool relative = cmd != up;
    base = cur;
    const int32_t code = CommandCode(up), n = PointCount(up);
    for (int32_t i = 0; i < n; ++i) {
      if (i == 0 && (up == u'S' || up == u'T')) {
        // After a curve, prev is its last control point, mirrored here about the current point:
        // control (2,4) and end (5,5) give (8,6).
        cur = TFloatPoint{2 * cur.X - prev.X, 2 * cur.Y - prev.Y};
        prev = base;
      } else {
        prev = cur;
        if (up == u'H' || up == u'V') {
          float v = 0;
          if (!rd.ReadNumber(v)) return static_cast<int32_t>(rd.FPos + 1);
          float& c = up == u'H' ? cur.X : cur.Y;
          if (relative) {
            c = (up == u'H' ? base.X : base.Y) + v;
            StdDebugOut((up == u'H' ? u"p.X " : u"p.Y ") + FloatToStr(v, 8));
          } else {
            c = v;
          }
        } else {
          float x = 0, y = 0;
          if (!rd.ReadNumber(x) || !rd.ReadNumber(y)) return static_cast<int32_t>(rd.FPos + 1);
          cur = relative ? TFloatPoint{base.X + x, base.Y + y} : TFloatPoint{x, y};
        }
        // Moves the origin to the point just read: from (0,0), "c1,1 2,2 3,3" gives (1,1), (3,3),
        // (6,6) instead of (1,1), (2,2), (3,3).
        if (relative && chainRelative > 0) base = cur;
      }
      // The first point carries the command's code and the following ones count down from it.
      AddPathItem(path, cur.X, cur.Y, code - i);
    }
  }
}

}  // namespace orv
