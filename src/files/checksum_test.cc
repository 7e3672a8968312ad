// The recovery file's checksum is XXH64: published values, and the same
// value whatever pieces the bytes come in, so that a recovery file made by
// one build is proved by the next.
#include "files/checksum.h"

#include <string>

#include <gtest/gtest.h>

namespace {

uint64_t Sum(std::string_view bytes, uint64_t seed = 0) {
  ContentSum s(seed);
  s.Add(bytes);
  return s.Value();
}

TEST(ContentSumTest, IsXxh64) {
  EXPECT_EQ(Sum(""), 0xEF46DB3751D8E999ull);
  EXPECT_EQ(Sum("a"), 0xD24EC4F1A98C6E5Bull);
  EXPECT_EQ(Sum("abc"), 0x44BC2CF5AD770999ull);
  EXPECT_EQ(Sum("ABC"), 0xE66AE7354FCFEE98ull);
  EXPECT_EQ(Sum("xxhash"), 0x32DD38952C4BC720ull);
  constexpr uint64_t kSeed = 0x4D617474446C6C6Eull;
  EXPECT_EQ(Sum("", kSeed), 0x84566AC0F5A0CB84ull);
  EXPECT_EQ(Sum("hammer2", kSeed), 0xA041BE268B5674E5ull);
  // Two whole stripes and a rest of every kind.
  EXPECT_EQ(Sum("This code is derived from software contributed to The DragonFly Project", kSeed),
            0x103C241EEDDC8D32ull);
}

TEST(ContentSumTest, PiecesOfAnySizeGiveTheSameValue) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7 + i / 13);
  const uint64_t whole = Sum(bytes);
  for (size_t piece : {1, 3, 8, 31, 32, 33, 64, 100, 999}) {
    ContentSum s;
    for (size_t at = 0; at < bytes.size(); at += piece) s.Add(std::string_view(bytes).substr(at, piece));
    EXPECT_EQ(s.Value(), whole) << piece;
  }
  ContentSum s;
  s.Add(std::string_view(bytes).substr(0, 500));
  EXPECT_EQ(s.Value(), Sum(std::string_view(bytes).substr(0, 500)));
  s.Add(std::string_view(bytes).substr(500));
  EXPECT_EQ(s.Value(), whole);
}

}  // namespace
