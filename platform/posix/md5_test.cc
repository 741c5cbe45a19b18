/*
 * Checks Md5Digest against known digests, writing each of the 16 bytes as two lowercase hex
 * digits, high nibble first.
 */
#include "platform/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Hex(std::string_view s) {
  std::string out;
  for (uint8_t b : platform::Md5Digest(s)) {
    // b >> 4 picks the high nibble and b & 15 the low one, each indexing the digit string.
    out += "0123456789abcdef"[b >> 4];
    out += "0123456789abcdef"[b & 15];
  }
  return out;
}

TEST(Md5Test, MatchesTheReferenceDigests) {
  // The test suite of RFC 1321, and lengths around the padding's edges
  // (55, 56 and 64 bytes: one block of tail, two, a whole block).
  EXPECT_EQ(Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Hex("a"), "0cc175b9c0f1b6a831c399e269772661");
  EXPECT_EQ(Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(Hex("abcdefghijklmnopqrstuvwxyz"), "c3fcd3d76192e4007dfb496cca67e13b");
  EXPECT_EQ(Hex("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
            "d174ab98d277d9f5a5611c2c9f419d9f");
  EXPECT_EQ(Hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
            "57edf4a22be3c955ac49da2e2107b67a");
  EXPECT_EQ(Hex(std::string(55, 'x')), "04364420e25c512fd958a70738aa8f72");
  EXPECT_EQ(Hex(std::string(56, 'x')), "668a72d5ba17f08e62dabcafad6db14b");
  EXPECT_EQ(Hex(std::string(64, 'x')), "c1bb4f81d892b2d57947682aeb252456");
  // A thousand 0xff bytes span many 64-byte blocks and test bytes with the high bit set, which
  // Md5Digest passes on as uint8_t.
  EXPECT_EQ(Hex(std::string(1000, '\xff')), "23cc517ae5734b068e21c92920a5ee02");
}

}  // namespace
