#pragma once
// The UTF-8 decoder of the text scanners: it measures and decodes a byte range of a buffer in place,
// so that a scanner can convert a window of a file without copying it first.
//
// Lead bytes decide the length of a sequence (C0-DF two bytes, E0-EF three, F0-F7 four); overlong
// forms and encoded surrogates are accepted as they come, so the system's own form of a character
// above U+FFFF (its surrogates as two 3-byte sequences) decodes back to the same pair. A range that
// ends inside a sequence is measured up to the sequence before it.

#include <cstdint>
#include <span>
#include <string>

namespace orv {

// The UTF-16 surrogate pair of a code point from 10000h to 10FFFFh. Any other value fails an
// assertion and gives the pair FFFD FFFD.
void ExtractSurrogates(uint32_t codePoint, char16_t& hi, char16_t& lo);

// Walks the whole sequences of bytes[pos, end) (end cut to the array, pos below 0 counts as 0): pos
// moves behind the last whole sequence and count receives the UTF-16 units they make (two for a
// 4-byte sequence). A sequence that runs past end is not counted and ends the walk. False when a byte
// that cannot lead a sequence (80-BF, F8-FF) is met; pos then stands on it.
bool GetUTF8Length(std::span<const uint8_t> bytes, int32_t& pos, int32_t end, int32_t& count);

// Decodes bytes[pos, end) into s. The result is that of GetUTF8Length, with pos behind the last whole
// sequence; it is also false when a sequence holds a byte that is no continuation byte or decodes to a
// value above 10FFFFh: s then holds the text before that sequence and pos stands on its lead byte.
bool UTF8Bytes2WideString(std::span<const uint8_t> bytes, int32_t& pos, int32_t end, std::u16string& s);

}  // namespace orv
