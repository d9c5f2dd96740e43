/*
 * Checks the MD5 functions against well-known digests and against each other. Digests are compared
 * as lower-case hexadecimal text where the expected value is a literal, and as raw hashes where
 * two computations must agree. The streaming path runs MD5Init, then MD5Add for each piece, then
 * MD5Finish, and must give the same hash as one MD5HashBytes call over the same bytes.
 */
#include "foundation/qxMD5.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

std::string Hex(const TMD5Hash& h) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : h) {
    // The high half goes first, so the byte 0xd4 becomes "d4".
    s.push_back(kDigits[b >> 4]);
    s.push_back(kDigits[b & 15]);
  }
  return s;
}

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

std::string HashOf(const std::vector<uint8_t>& bytes) {
  return Hex(MD5HashBytes(bytes, 0, int32_t(bytes.size())));
}

// Bytes whose values do not repeat with the block length.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  // Byte 0 is 3 and byte 64 is 451 mod 256 = 195, so a block that is hashed twice or skipped
  // changes the digest. The values repeat only after 256 bytes.
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 3);
  return v;
}

TEST(MD5, ReferenceSuite) {
  const struct {
    const char* Text;
    const char* Digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(HashOf(Bytes(c.Text)), c.Digest);
  }
  // One million bytes are exactly 15625 blocks of 64, so the padding needs a block of its own.
  EXPECT_EQ(HashOf(std::vector<uint8_t>(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(MD5, LengthsAroundThePaddingBoundaries) {
  // The length field fits into the last block only up to 55 bytes; 56 to 63 need one more block.
  const struct {
    size_t Length;
    const char* Digest;
  } cases[] = {
      {55, "52c0e574e1198de5fe3f8f11440dcb1b"},  {56, "46c9907fc908ee68b1e7b8e71286a518"},
      {57, "1c805dd236c35cab25fcb1bc73802c51"},  {63, "a62f6d59e837867693f042f5b8f5a236"},
      {64, "7160b8fb5e9e4023d549c3971fbaeead"},  {65, "70bd662e7aefbda85a0f7244167b7897"},
      {127, "acce2474d6cc8302120d09c818d17ef7"}, {128, "10b2da1a82f16d99a81a7203fe9f02cb"},
      {129, "03fefbbcebe2959cf2270241aafe0250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Length);
    EXPECT_EQ(HashOf(Pattern(c.Length)), c.Digest);
  }
}

TEST(MD5, ChunkedAndOneShotAgree) {
  const std::vector<uint8_t> data = Pattern(1000);
  const TMD5Hash whole = MD5HashBytes(data, 0, int32_t(data.size()));
  for (int32_t chunk : {1, 3, 55, 63, 64, 65, 200, 999, 1000}) {
    SCOPED_TRACE(chunk);
    TMD5Context ctx;
    MD5Init(ctx);
    // The last call may ask for more than is left: with chunk 3 the call at 999 finds one byte.
    // The loop relies on MD5Add cutting the range to the array.
    for (int32_t pos = 0; pos < int32_t(data.size()); pos += chunk) MD5Add(ctx, data, pos, chunk);
    EXPECT_EQ(MD5Finish(ctx), whole);
  }
  // Uneven pieces, empty ones included.
  TMD5Context ctx;
  MD5Init(ctx);
  int32_t pos = 0;
  // 7, 120 and 1 fill two blocks exactly; 300 then leaves 44 bytes waiting for the next piece.
  for (int32_t piece : {0, 7, 120, 0, 1, 300, 64, 508}) {
    MD5Add(ctx, data, pos, piece);
    pos += piece;
  }
  ASSERT_EQ(pos, 1000);
  EXPECT_EQ(MD5Finish(ctx), whole);
}

TEST(MD5, RangesAreCutToTheArray) {
  const std::vector<uint8_t> data = Bytes("xxabcyy");
  EXPECT_EQ(Hex(MD5HashBytes(data, 2, 3)), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(MD5HashBytes(data, 5, 100), MD5HashBytes(Bytes("yy"), 0, 2));
  // A negative offset becomes 0 and the count stays 2; counting from -3 would leave nothing to
  // hash.
  EXPECT_EQ(MD5HashBytes(data, -3, 2), MD5HashBytes(Bytes("xx"), 0, 2));
  for (auto [offset, count] : {std::pair{7, 5}, {100, 1}, {2, 0}, {2, -4}}) {
    SCOPED_TRACE(testing::Message() << offset << " " << count);
    EXPECT_EQ(Hex(MD5HashBytes(data, offset, count)), "d41d8cd98f00b204e9800998ecf8427e");
  }
  EXPECT_EQ(Hex(MD5HashBytes({}, 0, 10)), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MD5, FinishClearsTheContext) {
  TMD5Context ctx;
  MD5Init(ctx);
  const std::vector<uint8_t> data = Bytes("abc");
  MD5Add(ctx, data, 0, 3);
  MD5Finish(ctx);
  TMD5Context zero;
  std::memset(&zero, 0, sizeof(zero));
  // The comparison covers the whole object, so no message bytes or chaining values may stay
  // behind.
  EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof(ctx)), 0);
}

}  // namespace
}  // namespace orv
