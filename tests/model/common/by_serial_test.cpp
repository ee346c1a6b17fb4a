// The side records found by creation serial: a lookup by a caller's number
// finds the record the plain lookup finds, whatever the order the records
// were made in, a new structure under a number gets a fresh record, and a
// record pushed out by a newer one starts afresh when its structure comes back.
#include "model/common/by_serial.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

struct Fake {
  Header header{};
  std::int64_t user = 0;  // the user part: the header lies just before it
};
static_assert(offsetof(Fake, user) == sizeof(Header));

struct Record {
  int made = 0;  // the number of the start that made the record
};

constexpr int kSlots = 4;

class BySerialTest : public ::testing::Test {
 protected:
  BySerialTest() {
    for (int k = 0; k < 6; ++k) fakes[k].header.serial = 100 + k;
  }
  Record& plain(int k) { return records.of(&fakes[k].user, [this](Record& r) { r.made = ++starts; }); }
  Record& named(int k, int number) {
    return records.of(&fakes[k].user, number, [this](Record& r) { r.made = ++starts; });
  }

  model::BySerial<Record, kSlots> records;
  Fake fakes[6];
  int starts = 0;
};

TEST_F(BySerialTest, ANamedLookupFindsThePlainLookupsRecordInAnyOrder) {
  Record* made[3] = {&plain(2), &plain(0), &plain(1)};
  for (int round = 0; round < 2; ++round)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(&named(k, k), made[(k + 1) % 3]) << "round " << round << " number " << k;
  EXPECT_EQ(starts, 3);
}

TEST_F(BySerialTest, ANewStructureUnderANumberGetsAFreshRecord) {
  Record& first = named(0, 1);
  Record& second = named(3, 1);
  EXPECT_NE(&first, &second);
  EXPECT_EQ(second.made, 2);
  EXPECT_EQ(&named(0, 1), &first) << "the first structure's record is kept";
  EXPECT_EQ(&named(0, 0), &first) << "and found under another number";
  EXPECT_EQ(starts, 2);
}

TEST_F(BySerialTest, ARecordPushedOutStartsAfreshWhenItsStructureComesBack) {
  Record& oldest = named(0, 0);
  Record& next_oldest = named(1, 1);
  for (int k = 2; k <= kSlots; ++k) named(k, k % kSlots);  // the last takes the oldest's slot
  EXPECT_EQ(starts, kSlots + 1);
  EXPECT_EQ(&named(kSlots, 0), &oldest);
  Record& back = named(0, 0);
  EXPECT_EQ(back.made, kSlots + 2);
  EXPECT_EQ(&back, &next_oldest) << "it pushes out the next oldest";
  EXPECT_EQ(named(1, 1).made, kSlots + 3);
}

}  // namespace
