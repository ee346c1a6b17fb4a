// The store data queue: the SRQ entry found through the GCT entry's stagen
// slots, the data marker, the first-write counts and the quadword halves.
#include <array>
#include <cstdint>
#include <functional>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;

// Read only by the quadword test, where if constexpr selects the four-thread expectations at
// compile time.
constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kNoSrq = 100000;
constexpr std::int64_t kEntry = 7;  // the SRQ entry of the store's address half

// A data half's step that sub-calls update_sdq_inst once: w gets its result.
kernel::Task<> probe(kernel::Ctx c) {
  auto* op = c.data<model::inst>();
  // The method runs on c.object, so the op must be injected on the mapper, as call() does. If the
  // method ends the run or the agent, w keeps its earlier value.
  op->w = co_await model::call(m::mapper::update_sdq_inst, c.object);
}
constexpr model::MethodId kProbe = m::mapper::test_rtx_interface_inst;
// The replacement is made while namespace-scope objects are initialized, before a test body runs,
// so an inject of kProbe reaches probe.
const bool stand_ins = model::replace_method_for_test<&probe>(kProbe);

// Fixture for single calls of update_sdq_inst. A test builds an op with data_half(), adjusts it or
// the GCT slots, and runs it with call(); the effects are then read from the SRQ entry, from the
// counts through writes(), and from the op itself.
class Sdq : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    map = instance<model::mapper>("MAP");
    l1 = instance<model::L1Dcache>("L1D");
    st = instance<model::stat_>("OUT");
    // Every slot of the GCT entry is emptied first, so a lookup that lands on a slot other than 4
    // finds no index and the test notices.
    for (model::Stagen_tag& s : map->cmpl[3].stagen) s.srq = kNoSrq;
    map->cmpl[3].stagen[4].srq = kEntry;  // member 4: the address half
  }

  // The data half: member 5 of GCT entry 3, an 8-byte fixed-point store.
  model::inst& data_half() {
    auto* op = kept_record<model::inst>();
    op->id = 600;
    op->cmpl_index = 3;
    // At expansion position 1 the lookup takes the slot before the op's own: 5 - 1 = 4, the slot
    // SetUp gave kEntry.
    op->op_number = 5;
    op->expand_seq = op->expand_max = 1;
    op->addr = 0x1000;
    op->addr_end = 0x1007;
    op->norm_store_forward = 5;
    op->reg_read_A = op->reg_read_B = op->reg_read_C = op->reg_read_D = op->reg_read_E = 999999999;
    // Neither 0 nor 1, so a call that never returned can be told from either result.
    op->w = -1;
    return *op;
  }

  // Runs one call of the op in the next cycle; its result.
  std::int64_t call(model::inst& op, std::int64_t z) {
    // z is input and output: it carries the data kind in and holds the SRQ index afterwards, so it
    // must be set again before each call.
    op.z = z;
    T_inject(&op, map, model::method_fn(kProbe), 1.0);
    run_cycles(1);
    return op.w;
  }

  // Copies all seven counts, so one comparison also shows that the counts expected to stay still
  // did.
  std::array<std::int64_t, 7> writes() const {
    std::array<std::int64_t, 7> n{};
    for (int k = 0; k < 7; ++k) n[k] = st->POWER_STORE_WRITE_SDQ[k].count;
    return n;
  }

 public:
  // Public because the prepare functions in kData are not members and reach the mapper through an
  // Sdq reference.
  model::mapper* map = nullptr;
  model::L1Dcache* l1 = nullptr;
  model::stat_* st = nullptr;
};

// One kind of data and what it leaves behind. The kind is passed in as z, and prepare changes the
// standard op or the GCT slots before the call.
struct DataCase {
  const char* name;
  std::int64_t kind;
  std::function<void(Sdq&, model::inst&)> prepare;
  std::int64_t in_sdq, type;
  std::array<std::int64_t, 7> writes;
};
void none(Sdq&, model::inst&) {}
// addr_end is inclusive: 4 bytes from 0x1000 end at 0x1003.
void bytes(model::inst& op, std::int64_t n) { op.addr_end = op.addr + n - 1; }
// Kinds 0, 1 and 2 count in the element of their own number, and kind 3 counts in element 0. Size
// adds a second count: 4 bytes raise element 3 for fixed-point and 5 for vector data, and 16 bytes
// raise 6.
const DataCase kData[] = {
    {"8-byte fixed-point store", 0, none, 5, 0, {1, 0, 0, 0, 0, 0, 0}},
    {"4-byte fixed-point store", 0, [](Sdq&, model::inst& op) { bytes(op, 4); }, 5, 0, {1, 0, 0, 1, 0, 0, 0}},
    {"5-byte fixed-point store", 0, [](Sdq&, model::inst& op) { bytes(op, 5); }, 5, 0, {1, 0, 0, 0, 0, 0, 0}},
    {"forwarding code 99 is kept", 0, [](Sdq&, model::inst& op) { op.norm_store_forward = 99; }, 99, 0,
     {1, 0, 0, 0, 0, 0, 0}},
    {"forwarding code 100 marks 1", 0, [](Sdq&, model::inst& op) { op.norm_store_forward = 100; }, 1, 0,
     {1, 0, 0, 0, 0, 0, 0}},
    {"floating-point data", 1, [](Sdq&, model::inst& op) { op.reg_read_A = 105; }, 1, 1, {0, 1, 0, 0, 0, 0, 0}},
    {"16-byte vector data", 2, [](Sdq&, model::inst& op) { bytes(op, 16); }, 2, 0, {0, 0, 1, 0, 0, 0, 1}},
    {"4-byte vector data", 2, [](Sdq&, model::inst& op) { bytes(op, 4); }, 2, 0, {0, 0, 1, 0, 0, 1, 0}},
    {"fused data use the partner's slot", 3,
     [](Sdq& t, model::inst& op) {
       // The op's usual slot is emptied so that only the partner's can answer: member 5 plus the
       // distance a = 2 is slot 7.
       t.map->cmpl[3].stagen[4].srq = kNoSrq;
       t.map->cmpl[3].stagen[7].srq = kEntry;
       op.a = 2;
       // Codes from 100 up leave the mark 1 in the entry instead of the code itself; here the code
       // is 100 plus the partner's id, 602 = 600 + 2.
       op.norm_store_forward = 100 + 602;
     },
     1, 0, {1, 0, 0, 0, 0, 0, 0}},
    {"the slot ring wraps at member 0", 0,
     [](Sdq& t, model::inst& op) {
       // Member 0 has no slot before it, so 0 - 1 wraps to slot 31.
       t.map->cmpl[3].stagen[4].srq = kNoSrq;
       t.map->cmpl[3].stagen[31].srq = kEntry;
       op.op_number = 0;
     },
     5, 0, {1, 0, 0, 0, 0, 0, 0}},
};

class DataTest : public Sdq, public testing::WithParamInterface<DataCase> {};

TEST_P(DataTest, DataEnterTheirStoresEntryAndTheFirstWriteCounts) {
  const DataCase& k = GetParam();
  SCOPED_TRACE(k.name);
  model::inst& op = data_half();
  k.prepare(*this, op);
  // The run stops at cycle 20, so the step injected by call() runs in 21, the time expected in
  // in_sdq_t.
  run_until(20);
  EXPECT_EQ(call(op, k.kind), 1);
  EXPECT_EQ(op.z, kEntry);
  EXPECT_EQ(l1->SRQ[kEntry].in_sdq, k.in_sdq);
  EXPECT_EQ(l1->SRQ[kEntry].in_sdq_t, 21);
  EXPECT_EQ(l1->SRQ[kEntry].type, k.type);
  EXPECT_EQ(writes(), k.writes);
  EXPECT_EQ(st->tempa, k.kind == 3 ? 0 : k.kind);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DataTest, testing::ValuesIn(kData));

// Only the first write into an empty entry counts. The second, in cycle 31, finds data there and
// moves just the time stamp.
TEST_F(Sdq, AWriteIntoAnEntryWithDataCountsNothingButMarksItAgain) {
  model::inst& op = data_half();
  call(op, 0);
  run_until(30);
  EXPECT_EQ(call(op, 0), 1);
  EXPECT_EQ(l1->SRQ[kEntry].in_sdq_t, 31);
  EXPECT_EQ(writes()[0], 1);
}

TEST_F(Sdq, AStoreWithoutAnSrqIndexGetsNoData) {
  model::inst& op = data_half();
  map->cmpl[3].stagen[4].srq = kNoSrq;
  EXPECT_EQ(call(op, 0), 0);
  EXPECT_EQ(writes(), (std::array<std::int64_t, 7>{}));
  // Walks the whole SRQ, since a wrong index could have marked any entry.
  for (const model::LRQ_tag& e : l1->SRQ) EXPECT_EQ(e.in_sdq, 0);
}

TEST_F(Sdq, TheLastEntryOfTheSrqIsWrittenAndOnePastItIsRuntimeError15) {
  constexpr auto kLast = static_cast<std::int64_t>(std::extent_v<decltype(model::L1Dcache::SRQ)>) - 1;
  model::inst& op = data_half();
  map->cmpl[3].stagen[4].srq = kLast;
  EXPECT_EQ(call(op, 0), 1);
  EXPECT_EQ(l1->SRQ[kLast].in_sdq, 5);
  map->cmpl[3].stagen[4].srq = kLast + 1;
  // The first call left the entry's index in z, so the kind is set back to 0. The op is injected
  // directly because call() would run the cycle outside EXPECT_EXIT.
  op.z = 0;
  T_inject(&op, map, model::method_fn(kProbe), 1.0);
  EXPECT_EXIT(run_until_stop(last_cycle() + 2), ::testing::ExitedWithCode(1), "code 15 at line");
}

// The two data halves of a quadword store share the SRQ entry of the first
// op of the expansion (member 4 here).
TEST_F(Sdq, TheFirstQuadwordHalfLeavesItsIdAndTheSecondCompletesTheEntry) {
  model::inst& first = data_half();
  first.opcode = 62;
  first.opcode_ext = 2;
  first.op_number = 4;  // expansion position 1: its own slot
  first.norm_store_forward = 6;
  model::inst& second = data_half();
  second.opcode = 62;
  second.opcode_ext = 2;
  second.id = 601;
  second.op_number = 5;
  // Position 2 goes back one slot, 5 - 1 = 4, and the first half at position 1 uses its own slot
  // 4, so both reach kEntry.
  second.expand_seq = 2;
  second.norm_store_forward = 6;
  if constexpr (kFour) {
    // No quadword rule: each half looks at the slot before its own.
    map->cmpl[3].stagen[3].srq = kEntry + 1;
    EXPECT_EQ(call(first, 0), 1);
    EXPECT_EQ(call(second, 0), 1);
    EXPECT_EQ(l1->SRQ[kEntry + 1].in_sdq, 6);
    EXPECT_EQ(l1->SRQ[kEntry].in_sdq, 6);
    return;
  }
  run_until(20);
  EXPECT_EQ(call(first, 0), 0);
  // Until the second half comes, the entry holds the first half's id in place of a forwarding
  // code, and no time. A repeat by op 600 therefore neither completes the entry nor counts again.
  EXPECT_EQ(l1->SRQ[kEntry].in_sdq, 600);
  EXPECT_EQ(first.a, 600);
  EXPECT_EQ(l1->SRQ[kEntry].in_sdq_t, 0);
  EXPECT_EQ(writes()[0], 1);
  EXPECT_EQ(call(first, 0), 0) << "the first half again";
  EXPECT_EQ(writes()[0], 1);
  EXPECT_EQ(call(second, 0), 1);
  EXPECT_EQ(l1->SRQ[kEntry].in_sdq, 6);
  // The three calls ran in cycles 21, 22 and 23; only the completing one stamps the time.
  EXPECT_EQ(l1->SRQ[kEntry].in_sdq_t, 23);
  EXPECT_EQ(writes()[0], 2);
  EXPECT_EQ(writes()[3], 0);
}

}  // namespace
