// FNV-1a; XXH64: four lanes over 32-byte stripes, then the rest and a final
// mix.
#include "files/checksum.h"

#include <cstring>

namespace {

constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kP3 = 0x165667B19E3779F9ull;
constexpr uint64_t kP4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kP5 = 0x27D4EB2F165667C5ull;

// The count must stay within 1 to 63: at 0 the right shift would be by 64, which is undefined.
uint64_t Rotate(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Little-endian, whatever the host.
uint64_t Load64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

uint32_t Load32(const unsigned char* p) {
  // Each byte is widened first, since a promoted int would overflow on a top byte of 0x80 or more
  // shifted by 24.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t Round(uint64_t lane, uint64_t word) { return Rotate(lane + word * kP2, 31) * kP1; }

uint64_t Merge(uint64_t h, uint64_t lane) { return (h ^ Round(0, lane)) * kP1 + kP4; }

void Stripe(uint64_t lanes[4], const unsigned char* p) {
  for (int i = 0; i < 4; ++i) lanes[i] = Round(lanes[i], Load64(p + 8 * i));
}

}  // namespace

uint64_t AddToFnv(uint64_t sum, std::string_view bytes) {
  for (char c : bytes) {
    // Without the cast a signed char of 0xE9 would sign-extend and flip the upper 56 bits too.
    sum ^= static_cast<unsigned char>(c);
    sum *= 0x100000001B3ull;
  }
  return sum;
}

ContentSum::ContentSum(uint64_t seed)
    : lanes_{seed + kP1 + kP2, seed + kP2, seed, seed - kP1}, seed_(seed) {}

// Between calls have_ stays below 32. With 20 bytes held and 50 added, 12 complete the held
// stripe, 32 are mixed straight from the input and 6 are held.
void ContentSum::Add(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  length_ += n;
  if (have_ > 0) {
    size_t take = n < 32 - have_ ? n : 32 - have_;
    std::memcpy(held_ + have_, p, take);
    have_ += take;
    p += take;
    n -= take;
    // Going on would reset have_ to 0 and lose the bytes held so far.
    if (have_ < 32) return;
    Stripe(lanes_, held_);
    have_ = 0;
  }
  for (; n >= 32; p += 32, n -= 32) Stripe(lanes_, p);
  std::memcpy(held_, p, n);
  have_ = n;
}

uint64_t ContentSum::Value() const {
  uint64_t h;
  // Tests the total, not have_, which is 0 again after exactly 32 bytes.
  if (length_ >= 32) {
    h = Rotate(lanes_[0], 1) + Rotate(lanes_[1], 7) + Rotate(lanes_[2], 12) + Rotate(lanes_[3], 18);
    for (uint64_t lane : lanes_) h = Merge(h, lane);
  } else {
    h = seed_ + kP5;
  }
  h += length_;
  const unsigned char* p = held_;
  const unsigned char* end = held_ + have_;
  // A rest of 15 bytes goes in as one 8-byte word, one 4-byte word and three single bytes.
  for (; p + 8 <= end; p += 8) h = Rotate(h ^ Round(0, Load64(p)), 27) * kP1 + kP4;
  if (p + 4 <= end) {
    h = Rotate(h ^ (Load32(p) * kP1), 23) * kP2 + kP3;
    p += 4;
  }
  for (; p < end; ++p) h = Rotate(h ^ (*p * kP5), 11) * kP1;
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}
