/*
 * Computes MD5 digests incrementally: bytes pass through a 64-byte buffer in the context, and each
 * full block is mixed into four 32-bit chaining words. Adding tops up a partly filled buffer
 * first, then hashes whole blocks straight from the caller's memory and keeps the tail for the
 * next call. Finishing sends the padding and the bit length down the same path. A context must be
 * initialised before its first add, and again before reuse, since finishing leaves it all zero.
 */
#include "foundation/qxMD5.h"

#include <bit>
#include <cstring>

#include "foundation/qxUTF8.h"
#include "foundation/ziZevod.h"

namespace orv {

namespace {

// The sine table: floor(2^32 · |sin(i + 1)|).
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rotation amounts, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// One 64-byte block through the four rounds.
void Transform(uint32_t state[4], const uint8_t* block) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = BytesToCardinal(block, 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    uint32_t f;
    int g;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        g = i;
        break;
      case 1:
        f = (d & b) | (~d & c);
        // The factors 5, 3 and 7 are odd, so each round still reads all 16 words once, in another
        // order: here i = 16, 17, 18 gives words 1, 6, 11.
        g = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
        break;
    }
    const uint32_t next = b + std::rotl(a + f + kSine[i] + m[g], kShift[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void AddBytes(TMD5Context& ctx, const uint8_t* p, size_t n) {
  // Must be read before Count advances. After 70 bytes Count[0] is 560 bits, and 560 / 8 = 70
  // leaves 6 bytes in the buffer.
  size_t used = (ctx.Count[0] >> 3) & 63;
  const uint64_t bits = ((uint64_t(ctx.Count[1]) << 32) | ctx.Count[0]) + uint64_t(n) * 8;
  ctx.Count[0] = uint32_t(bits);
  ctx.Count[1] = uint32_t(bits >> 32);
  if (used != 0) {
    const size_t take = n < 64 - used ? n : 64 - used;
    std::memcpy(ctx.Buffer + used, p, take);
    p += take;
    n -= take;
    used += take;
    // The input ended before the block was full; transforming now would hash stale buffer bytes.
    if (used < 64) return;
    Transform(ctx.State, ctx.Buffer);
  }
  for (; n >= 64; p += 64, n -= 64) Transform(ctx.State, p);
  if (n != 0) std::memcpy(ctx.Buffer, p, n);
}

}  // namespace

void MD5Init(TMD5Context& ctx) {
  std::memset(&ctx, 0, sizeof(ctx));
  ctx.State[0] = 0x67452301;
  ctx.State[1] = 0xefcdab89;
  ctx.State[2] = 0x98badcfe;
  ctx.State[3] = 0x10325476;
}

void MD5Add(TMD5Context& ctx, std::span<const uint8_t> bytes, int32_t offset, int32_t count) {
  const int32_t first = CutArrayRange(bytes.size(), offset, count);
  if (count > 0) AddBytes(ctx, bytes.data() + first, size_t(count));
}

TMD5Hash MD5Finish(TMD5Context& ctx) {
  // Saved before padding, because AddBytes counts the padding bytes as well and the digest needs
  // the message length alone.
  uint8_t length[8];
  CardinalToBytes(ctx.Count[0], length, 0);
  CardinalToBytes(ctx.Count[1], length, 4);
  // A 1 bit, zeros up to 56 bytes into a block, then the length.
  static constexpr uint8_t kPadding[64] = {0x80};
  const size_t used = (ctx.Count[0] >> 3) & 63;
  // With 3 bytes used, 53 of padding reach 56; with 60 used there is no room for the length, so 60
  // more run on to byte 56 of the next block.
  AddBytes(ctx, kPadding, used < 56 ? 56 - used : 120 - used);
  AddBytes(ctx, length, 8);
  TMD5Hash hash;
  for (int i = 0; i < 4; ++i) CardinalToBytes(ctx.State[i], hash.data(), 4 * i);
  std::memset(&ctx, 0, sizeof(ctx));
  return hash;
}

TMD5Hash MD5HashBytes(std::span<const uint8_t> bytes, int32_t offset, int32_t count) {
  TMD5Context ctx;
  MD5Init(ctx);
  MD5Add(ctx, bytes, offset, count);
  return MD5Finish(ctx);
}

}  // namespace orv
