// The words of a read past the end: ordinals and what the file holds.
#include "files/past_end.h"

#include <gtest/gtest.h>

namespace {

TEST(PastEndTest, OrdinalsInEnglish) {
  struct Case {
    int64_t n;
    const char* text;
  };
  for (const Case& c : std::initializer_list<Case>{
           {0, "0th"},       {1, "1st"},       {2, "2nd"},       {3, "3rd"},       {4, "4th"},
           {10, "10th"},     {11, "11th"},     {12, "12th"},     {13, "13th"},     {14, "14th"},
           {20, "20th"},     {21, "21st"},     {22, "22nd"},     {23, "23rd"},     {100, "100th"},
           {101, "101st"},   {111, "111th"},   {112, "112th"},   {113, "113th"},   {121, "121st"},
           {1011, "1011th"}, {32768, "32768th"}, {32767, "32767th"}, {1001, "1001st"},
       }) {
    EXPECT_EQ(Ordinal(c.n), c.text) << c.n;
  }
}

TEST(PastEndTest, HoldingCountsWholeRecordsAndTheBytesLeftOver) {
  struct Case {
    int64_t bytes;
    size_t record_size;
    const char* text;
  };
  for (const Case& c : std::initializer_list<Case>{
           {0, 92, "is empty"},
           {92, 92, "holds 1 record"},
           {920, 92, "holds 10 records"},
           {1, 92, "holds 0 records and 1 byte left over (a record is 92 bytes)"},
           {960, 92, "holds 10 records and 40 bytes left over (a record is 92 bytes)"},
           {1280, 128, "holds 10 records"},
           {133, 132, "holds 1 record and 1 byte left over (a record is 132 bytes)"},
       }) {
    EXPECT_EQ(Holding({c.bytes, 0, c.record_size}), c.text) << c.bytes;
  }
}

}  // namespace
