#pragma once
// A raw H.264 stream of any declared size: a baseline sequence header, a picture header and five
// intra pictures of a few bytes each, which leave all but their first macroblocks to concealment. A
// stream header is a few bytes, and it may declare a frame far beyond what a picture may have.

#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

// Bits written most significant first, with the codes and the unit framing of H.264.
class TBitWriter {
 public:
  void Bits(int32_t count, uint32_t value) {
    for (int32_t i = count - 1; i >= 0; --i) FBits.push_back((value >> i) & 1);
  }
  // Exp-Golomb codes.
  void Ue(uint32_t value) {
    const uint32_t v = value + 1;
    int32_t length = 0;
    while ((v >> length) > 1) ++length;
    Bits(length, 0);
    Bits(length + 1, v);
  }
  void Se(int32_t value) { Ue(value > 0 ? uint32_t(2 * value - 1) : uint32_t(-2 * value)); }
  // The unit with its start code and header byte: trailing bits, then emulation prevention.
  std::string Unit(uint8_t header) {
    FBits.push_back(1);
    while (FBits.size() % 8) FBits.push_back(0);
    std::string out("\0\0\0\1", 4);
    out.push_back(char(header));
    int32_t zeros = 0;
    for (size_t i = 0; i < FBits.size(); i += 8) {
      uint8_t b = 0;
      for (size_t k = 0; k < 8; ++k) b = uint8_t(b << 1 | FBits[i + k]);
      if (zeros >= 2 && b <= 3) {
        out.push_back(3);
        zeros = 0;
      }
      out.push_back(char(b));
      zeros = b == 0 ? zeros + 1 : 0;
    }
    FBits.clear();
    return out;
  }

 private:
  std::vector<uint8_t> FBits;
};

inline std::string RawH264(int32_t width, int32_t height) {
  TBitWriter w;
  // Sequence: baseline, level 5.1, frame numbers of 4 bits, picture order type 2, one reference.
  w.Bits(8, 66);
  w.Bits(8, 0);
  w.Bits(8, 51);
  w.Ue(0);
  w.Ue(0);
  w.Ue(2);
  w.Ue(1);
  w.Bits(1, 0);
  w.Ue(uint32_t(width / 16 - 1));
  w.Ue(uint32_t(height / 16 - 1));
  w.Bits(1, 1);  // frames only
  w.Bits(1, 1);
  w.Bits(1, 0);  // no cropping
  w.Bits(1, 0);  // no VUI
  std::string out = w.Unit(0x67);
  // Picture: CAVLC, one slice group, deblocking control present.
  w.Ue(0);
  w.Ue(0);
  w.Bits(1, 0);
  w.Bits(1, 0);
  w.Ue(0);
  w.Ue(0);
  w.Ue(0);
  w.Bits(1, 0);
  w.Bits(2, 0);
  w.Se(0);
  w.Se(0);
  w.Se(0);
  w.Bits(1, 1);
  w.Bits(1, 0);
  w.Bits(1, 0);
  out += w.Unit(0x68);
  for (uint32_t i = 0; i < 5; ++i) {
    w.Ue(0);       // first macroblock
    w.Ue(7);       // I slice
    w.Ue(0);       // picture header
    w.Bits(4, 0);  // frame number
    w.Ue(i % 2);   // IDR picture id
    w.Bits(1, 0);
    w.Bits(1, 0);
    w.Se(0);  // QP delta
    w.Ue(1);  // no deblocking
    for (int32_t k = 0; k < 40; ++k) w.Bits(1, (k * 7) % 3 == 0);
    out += w.Unit(0x65);
  }
  return out;
}

}  // namespace orv::test
