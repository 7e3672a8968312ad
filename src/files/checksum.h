// The checksums of recovery files: XXH64 (seed 0) of their content since
// the third layout of their header, taken as the bytes are written, in
// pieces of any size; FNV-1a before, and in the digests of their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr uint64_t kFnvStart = 0xCBF29CE484222325ull;
// FNV-1a, 64 bits, of `sum` and then the bytes.
uint64_t AddToFnv(uint64_t sum, std::string_view bytes);

class ContentSum {
 public:
  explicit ContentSum(uint64_t seed = 0);
  void Add(std::string_view bytes);
  // Of every byte added so far; more may be added after.
  uint64_t Value() const;

 private:
  uint64_t lanes_[4];
  uint64_t length_ = 0;
  unsigned char held_[32];  // a stripe's bytes until it is whole
  size_t have_ = 0;
  uint64_t seed_;
};

// The checksum of a recovery file's header layout (from 1): FNV-1a in the
// first two, XXH64 since.
class LayoutSum {
 public:
  explicit LayoutSum(int layout) : fnv_(layout < 3) {}
  void Add(std::string_view bytes) {
    if (fnv_) fnv_sum_ = AddToFnv(fnv_sum_, bytes);
    else sum_.Add(bytes);
  }
  uint64_t Value() const { return fnv_ ? fnv_sum_ : sum_.Value(); }

 private:
  bool fnv_;
  uint64_t fnv_sum_ = kFnvStart;
  ContentSum sum_;
};
