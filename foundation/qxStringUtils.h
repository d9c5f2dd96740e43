#pragma once
// Small jobs on UTF-16 text, with a few 8-bit twins: trimming, scanning with character sets,
// delimiter tests, bracket quoting, numbered-placeholder formatting, number conversion, comma lists,
// a string hash, GUID text, bounded forward and backward substring search, and a replace.
//
// Positions are 1-based and a returned 0 means "not found". Number text never depends on the
// process locale: "." is always the decimal separator. An 8-bit string here is a string of bytes
// each standing for the code unit of the same value (no encoding is applied).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/wpExceptions.h"
#include "foundation/ziZevod.h"

namespace orv {

// Raised by the conversions; the message quotes the text that could not be read.
ORV_DECLARE_EXCEPTION(EConvertError, TCommonException);

constexpr char16_t SPACECHAR = 32;
// The codes 0 to 32.
extern const TCharSet SPACES;

// ---------------------------------------------------------------------------------------------
// Trimming

// Without leading and trailing SPACECHAR only (tabs and control characters stay).
std::u16string Trim(std::u16string_view s);
// Without leading code units up to and including 32.
std::u16string TrimLeft(std::u16string_view s);
// Without trailing code units up to and including 32.
std::u16string TrimRight(std::u16string_view s);
// The length without trailing code units below 32 (trailing spaces count).
int32_t TrimLength(std::u16string_view s);

// ---------------------------------------------------------------------------------------------
// Scanning. A code unit above 255 never belongs to a set; Start below 1 counts as 1.

// The first position from Start not in the set; length + 1 when all are.
int32_t ScanWhile(std::u16string_view s, const TCharSet& charSet, int32_t start);
// The first position from Start in the set; length + 1 when none is.
int32_t ScanTo(std::u16string_view s, const TCharSet& charSet, int32_t start);
// ScanWhile within Start .. min(EndPos, length); min(EndPos, length) + 1 when nothing stops it.
// Backward: the first position from the upper bound down that is not in the set, or Start - 1.
int32_t ScanWhileEx(std::u16string_view s, const TCharSet& charSet, int32_t start, int32_t endPos,
                    bool backward);
// ScanTo within the same range; backward: the last position of the range in the set, or Start - 1.
int32_t ScanToEx(std::u16string_view s, const TCharSet& charSet, int32_t start, int32_t endPos,
                 bool backward);
// The first / last position of ch, 0 when absent.
int32_t WStrScan(std::u16string_view s, char16_t ch);
int32_t WStrRScan(std::u16string_view s, char16_t ch);
// True when 1 <= index <= length and s[index] occurs in delimiters.
bool IsDelimiter(std::u16string_view delimiters, std::u16string_view s, int32_t index);
// The last position of s whose unit occurs in delimiters, 0 when none.
int32_t LastDelimiter(std::u16string_view delimiters, std::u16string_view s);
int32_t LastDelimiter(std::string_view delimiters, std::string_view s);

// ---------------------------------------------------------------------------------------------
// Brackets

// s itself when longer than one unit and both starting and ending with bracket, else bracket+s+bracket.
std::u16string AddBracket(std::u16string_view s, char16_t bracket);
// s without its first and last unit when longer than one and both are bracket, else s.
std::u16string RemoveBracket(std::u16string_view s, char16_t bracket);
std::u16string AddBracketA(std::string_view s, char bracket);
std::u16string RemoveBracketA(std::string_view s, char bracket);

// ---------------------------------------------------------------------------------------------
// Formatting

// Replaces "%N" (N from 1 to the number of arguments) by Args[N-1]; inserted text is not scanned
// again. A placeholder without an argument is removed and the units right after it are passed
// over, so "%%" gives "%" and a "%" before a non-digit disappears.
std::u16string FormatMsg(std::u16string_view fmt, const std::vector<std::u16string>& args);
std::u16string FormatMsgA(std::string_view fmt, const std::vector<std::string>& args);

// ---------------------------------------------------------------------------------------------
// Number conversion. Accepted: leading spaces and tabs, an optional sign, for integers an optional
// base prefix ("$", "x", "X", "0x", "0X" hexadecimal, "&" octal, "%" binary), then digits and nothing
// after them. A hexadecimal, octal or binary value may use every bit of the width (so "$FFFFFFFF" is
// -1 as a 32-bit number); a decimal one must lie in the signed range. Floating-point text is
// digits with an optional "." part and an optional exponent.

int32_t StrToInt(std::u16string_view s);
int32_t StrToIntA(std::string_view s);
int64_t StrToInt64(std::u16string_view s);
int64_t StrToInt64A(std::string_view s);
double StrToFloat(std::u16string_view s);
double StrToFloatA(std::string_view s);
int32_t StrToIntDef(std::u16string_view s, int32_t defaultValue);
int32_t StrToIntDefA(std::string_view s, int32_t defaultValue);

// Decimal text with an optional "-" (no blanks, "+" or prefixes), up to TrimLength(s). 0 on success,
// else the position where reading stopped (TrimLength + 1 when the value does not fit 32 bits);
// value is stored only on success. An empty text sets value to 0 and gives 1.
int32_t WideVal(std::u16string_view s, int32_t& value);
// As above in 64 bits; value always receives the digits read. Reading stops at a digit that would
// leave the 64-bit range.
int32_t WideVal(std::u16string_view s, int64_t& value);
// Floating-point text as StrToFloat reads it: 0, or the position of the first unit that cannot be
// read (length + 1 when the text ends early or the value is beyond the double range). value is the
// number on success, 0 otherwise.
int32_t WideVal(std::u16string_view s, double& value);

// ---------------------------------------------------------------------------------------------
// Comma lists

// One entry per comma-separated item, each trimmed of tabs and spaces and read with StrToInt (bytes
// keep the low 8 bits) or StrToFloat; a bad or empty item raises EConvertError. A comma at the very
// end starts no item.
TBytes StrToByteArray(std::u16string_view s);
std::vector<int32_t> StrToIntArray(std::u16string_view s);
std::vector<float> StrToFloatArray(std::u16string_view s);

// The parsers below fill values as far as it reaches and return the number of items. Leading tabs
// and spaces of an item are skipped; a blank tail after the last comma is one more item.
// An empty item gives defaultValue; a bad one ends the parse with the negative of the position of
// the unit that could not be read.
int32_t ParseCommaDoubles(std::u16string_view s, std::span<double> values, double defaultValue);
// Items of decimal digits only; an empty item gives 0; any other unit (sign, blank, letter), or a
// digit that takes the value past 2147483647, ends the parse with the negative of its position.
int32_t ParseCommaInts(std::u16string_view s, std::span<int32_t> values);
// Items split at commas after a comma is appended to s, leading tabs and spaces skipped, trailing
// ones kept: the empty text gives one empty item, "a," gives "a" and an empty item.
int32_t GetCommaList(std::u16string_view s, std::span<std::u16string> items);

// ---------------------------------------------------------------------------------------------
// Other

// The ELF (System V object file) hash over the low 8 bits of each unit.
uint32_t GetHash(std::u16string_view s);
// Reads "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (hex digits in either case). False when the form
// does not match; the GUID may then be partly filled.
bool Str2Guid(std::u16string_view s, TGUID& guid);
// The first position p >= startPos at which subStr occurs ending at or before min(endPos, length);
// 0 when none or subStr is empty.
int32_t PosEx(std::u16string_view subStr, std::u16string_view s, int32_t startPos, int32_t endPos);
// The last position p >= minPos at which subStr occurs ending at or before min(maxPos, length).
int32_t BackwardPos(std::u16string_view subStr, std::u16string_view s, int32_t minPos, int32_t maxPos);
// s with every occurrence of oldPattern replaced, from left to right; an occurrence that overlaps
// one already replaced is not one. With ignoreCase the search compares under simple case folding.
// An empty oldPattern leaves s unchanged.
std::u16string StringReplace(std::u16string_view s, std::u16string_view oldPattern,
                             std::u16string_view newPattern, bool ignoreCase);

}  // namespace orv
