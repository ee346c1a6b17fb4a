// The slice model's store line and directory dump: the line of an idle model
// against a golden text, each class of its marks on hand-filled state, and
// the directory entries the dump lists, only in cycle 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/model/nest/slice/slice_fixture.hpp"

namespace slice_test {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// A slice's part of the line with nothing in its pipe, queue or RCQ.
const std::string kIdleSlice = "....:.:.|=0=>|................|......||";

class Dump : public SliceModelTest {
 protected:
  // What the agent started on the object to run first in cycle `from` prints
  // through cycle `to`.
  std::string print(model::MethodId id, void* object, std::int64_t from, std::int64_t to) {
    start_at(from, id, object);
    CaptureStdout();
    run_until(to);
    return GetCapturedStdout();
  }
  std::string store_line_at(std::int64_t t) { return print(m::L2::store_dump_update_L2ctrl, l2, t, t); }
};

// With the intake running and no request; one line per cycle.
TEST_F(Dump, TheStoreLineOfAnIdleModel) {
  start_at(1, m::L2::process_L2ctrl, l2);
  EXPECT_EQ(print(m::L2::store_dump_update_L2ctrl, l2, 5, 6),
            "   5.0: |..|=(00)(00)=>||" + kIdleSlice + kIdleSlice + "\n" + "   6.0: |..|=(00)(00)=>||" + kIdleSlice +
                kIdleSlice + "\n");
}

TEST_F(Dump, TheStoreLineMarksWhereTheLastStoreWent) {
  struct Case {
    std::int64_t store_to_slice;
    std::string mark;
  };
  const Case cases[] = {{0, "0|="}, {1, "1|="}, {99997, "99997|="}, {99998, "S|="}, {99999, ".|="}, {100000, ".|="}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store_to_slice);
    restart();
    cpu[0]->sstat_store.store_to_slice = c.store_to_slice;
    EXPECT_EQ(store_line_at(2).substr(8, 2 + c.mark.size()), "|." + c.mark);
  }
}

// Core 0 held with counts in both slices; slice 1 with each class of stage,
// store-queue and RCQ entry, slice 0 idle. A flag above 1 drops its entry.
TEST_F(Dump, TheStoreLineOfHandFilledState) {
  model::core& k = *cpu[0];
  k.dstore_holdoff = 1;
  k.sstat_store.store_to_slice = 99999;
  k.slice_info[0].dstore_count = 3;
  k.slice_info[0].dstore_count2 = 12;
  k.slice_info[1].dstore_count2 = 1;
  model::Core_tag& q = slices[1]->core[0];
  q.stpipe1 = 27;  // b
  q.stpipe3 = 25;  // z
  q.stpipe4 = 26;  // a
  q.stpipeB = 1;   // b
  q.stq_num_dstore_delayed = 4;
  auto entry = [&](int i, std::int64_t used, std::int64_t gathering, std::int64_t seq) {
    q.stq[i].used = used;
    q.stq[i].gathering = gathering;
    q.stq[i].stq_seq = seq;
  };
  entry(0, 1, 1, 27);  // Gb
  entry(1, 1, 0, 2);   // Dc
  entry(2, 0, 1, 5);   // ?.
  entry(3, 1, 2, 5);   // nothing
  entry(4, 0, 0, 9);   // ..
  auto rcq = [&](int i, std::int64_t used, std::int64_t for_store, std::int64_t seq) {
    slices[1]->rcq[i].used = used;
    slices[1]->rcq[i].for_store = for_store;
    slices[1]->rcq[i].rcq_seq = seq;
  };
  rcq(0, 1, 1, 30);  // e
  rcq(1, 1, 0, 30);  // *
  rcq(2, 0, 1, 30);  // .
  rcq(3, 1, 2, 30);  // nothing
  EXPECT_EQ(store_line_at(2),
            "   2.0: |*.|=(312)(01)=>||" + kIdleSlice + "b.za:.:b|=4=>|GbDc?.........|e*...||\n");
}

// Two entries of slice 0's half 0 in directory order, one of slice 1; the
// entries without state bits and those of half 1 are not listed.
TEST_F(Dump, TheDirectoryDumpListsTheValidEntriesOfHalfZeroInCycleZero) {
  slices[0]->dir[0][5][2] = {.status = 0x13, .tag_addr = 0x12345678, .tag_Haddr = 0xAB, .tstamp = 0x100000007};
  slices[0]->dir[0][3][7] = {.status = 0x8, .tag_addr = 0x300, .tag_Haddr = 0, .tstamp = 0xFFFFFFFF};
  slices[0]->dir[0][4][0] = {.status = 0x10, .tag_addr = 0x400, .tag_Haddr = 0, .tstamp = 0};
  slices[0]->dir[1][0][0] = {.status = 0x1, .tag_addr = 0x500, .tag_Haddr = 0, .tstamp = 0};
  slices[1]->dir[0][1023][7] = {.status = 0x1, .tag_addr = 0xFFFFFF80, .tag_Haddr = 0x1FFFFFFFF, .tstamp = 42};
  EXPECT_EQ(print(m::L2::ref_trace_update_L2ctrl, l2, 0, 3),
            "@T       0.0 P08 T-0000001 A0000000000000300\n"
            "@T       0.0 P03 T00000007 A000000AB12345678\n"
            "@T       0.0 P01 T00000042 AFFFFFFFFFFFFFF80\n");
}

TEST_F(Dump, TheUpdateAgentStartedAfterCycleZeroNeverDumps) {
  slices[0]->dir[0][0][0].status = 1;
  start_at(1, m::L2::ref_trace_update_L2ctrl, l2);
  CaptureStdout();
  run_until(5);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(agents_with_data(model::L2ctrl::kTypeId), 1);
}

}  // namespace
}  // namespace slice_test
