/*
 * Translates Apple key codes, modifier flags and mouse-button numbers into the program's terms,
 * and keys and modifiers back again. Two 256-entry tables, filled once during static
 * initialisation, answer the key lookups, so a byte index is never out of range. The modifier and
 * button functions work from their argument alone.
 */
#include "app/macInputTypes.h"

namespace orv {

std::array<uint8_t, 256> MacKeyCodes{};
std::array<uint8_t, 256> WinToMacTable{};

namespace {

struct TMacKey {
  uint8_t Mac;
  uint8_t Win;
};

constexpr TMacKey MAC_KEYS[] = {
    {0x33, 8},   {0x30, 9},   {0x24, 13},  {0x4C, 13},  {0x35, 27},  {0x31, 32},  {0x74, 33},  {0x79, 34},
    {0x77, 35},  {0x73, 36},  {0x7B, 37},  {0x7E, 38},  {0x7C, 39},  {0x7D, 40},  {0x69, 44},  {0x72, 45},
    {0x75, 46},  {0x52, 96},  {0x53, 97},  {0x54, 98},  {0x55, 99},  {0x56, 100}, {0x57, 101}, {0x58, 102},
    {0x59, 103}, {0x5B, 104}, {0x5C, 105}, {0x43, 106}, {0x45, 107}, {0x4E, 109}, {0x41, 110}, {0x4B, 111},
    {0x47, 144}, {0x1D, 48},  {0x12, 49},  {0x13, 50},  {0x14, 51},  {0x15, 52},  {0x17, 53},  {0x16, 54},
    {0x1A, 55},  {0x1C, 56},  {0x19, 57},  {0x18, 187}, {0x1B, 189}, {0x1E, 221}, {0x21, 219}, {0x27, 222},
    {0x29, 186}, {0x2A, 220}, {0x2B, 188}, {0x2C, 191}, {0x2F, 190},
};

// Indexed by letter from A: entry 1 is 0x0B, so Apple code 0x0B gives virtual key 66.
constexpr uint8_t MAC_LETTERS[26] = {0x00, 0x0B, 0x08, 0x02, 0x0E, 0x03, 0x05, 0x04, 0x22,
                                     0x26, 0x28, 0x25, 0x2E, 0x2D, 0x1F, 0x23, 0x0C, 0x0F,
                                     0x01, 0x11, 0x20, 0x09, 0x0D, 0x07, 0x10, 0x06};

bool FillTables() {
  for (const TMacKey& k : MAC_KEYS) MacKeyCodes[k.Mac] = k.Win;
  for (int i = 0; i < 26; ++i) MacKeyCodes[MAC_LETTERS[i]] = static_cast<uint8_t>(65 + i);
  // Must follow both fills, since it inverts their result. Going upwards lets the higher code win:
  // 0x24 and 0x4C both give 13, and WinToMacTable[13] ends as 0x4C. Unlisted codes all write slot
  // 0.
  for (int mac = 0; mac < 256; ++mac)
    WinToMacTable[MacKeyCodes[static_cast<size_t>(mac)]] = static_cast<uint8_t>(mac);
  return true;
}

// Filled before main: the tables are constant for the whole run.
const bool TablesFilled = FillTables();

}  // namespace

uint8_t MacToWinKeyCode(uint8_t b) {
  return MacKeyCodes[b];
}

uint8_t WinToMacKeyCode(uint8_t b) {
  // A nonzero virtual key without an Apple code gives 0, which is also the code of the letter A.
  return WinToMacTable[b];
}

TShiftState KeyboardModifShiftState(uint32_t flags) {
  TShiftState s;
  if (flags & 0x100) s.Include(ssCmd);
  if (flags & 0x200) s.Include(ssShift);
  if (flags & 0x800) s.Include(ssAlt);
  if (flags & 0x1000) s.Include(ssCtrl);
  return s;
}

uint32_t ShiftStateToModifiers(TShiftState s) {
  uint32_t m = 0;
  if (s.Contains(ssShift)) m |= 1;
  if (s.Contains(ssAlt)) m |= 2;
  if (s.Contains(ssCtrl)) m |= 4;
  // This bit is inverted: an empty state gives 8, while ssCmd with ssShift gives 1.
  if (!s.Contains(ssCmd)) m |= 8;
  return m;
}

int32_t MacToQxMouseButton(uint16_t b) {
  switch (b) {
    case 1:
      return 1;
    case 2:
      return 4;
    case 3:
      return 5;
    default:
      return 0;
  }
}

}  // namespace orv
