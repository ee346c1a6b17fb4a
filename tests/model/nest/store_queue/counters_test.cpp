// The small counters around the store queue: the L2 directory and array use
// counts of the directory dispatch, the credit return's agent, the gather
// stations of the two interleaves and the CIU store queue's hand-off to the
// store port.
#include <array>

#include "kernel/types.hpp"
#include "tests/model/nest/store_queue/store_queue_fixture.hpp"

namespace nest_test {
namespace {

using namespace kernel;

constexpr auto kUtil = m::update_L2_util_stat_gpsctrlx;
constexpr auto kCredit = m::decrement_gather_station_L1_5_gpsctrlx;
constexpr auto kFreeStation = m::decrement_gather_station_gpsctrlx;

// An instruction's agent asks for a gather station; its answers by record.
std::vector<std::int64_t> station_answers;
// Runs as an agent of an instruction record, since the station method is awaited from a coroutine
// and its answer is not stored where the test could read it. The answers collect in a global
// vector, so a test has to clear it before use.
Task<> station_caller(Ctx c) {
  station_answers.push_back(co_await model::call(m::increment_gather_station_inst, c.object));
}
// The initialiser of this constant does the registration, before main starts the tests; the value
// itself is not read.
const bool registered = kernel::register_method<&station_caller>(type_id::gps, "store_queue_test_station_caller",
                                                                  type_id::inst, 990401);

class Counters : public StoreQueueTest {};

TEST_F(Counters, UtilisationCountsByCommandAndCode) {
  // The order matters: these values index the rows of the snapshot below, directory counts first
  // and array counts after them.
  enum Table { D0, D1, C0, C1 };
  struct Add {
    Table table;
    int index;
    std::int64_t n;
  };
  struct Case {
    const char* what;
    std::int64_t cmd, code, ciu_queue, cast_out, machine_cast_out;
    // Lists every count that may move. The whole snapshot is compared, so a count that moves
    // without being listed fails the case. A store without a CIU queue is counted under index 9
    // instead of its command 3, while one with a queue stays under 3.
    std::vector<Add> adds;
    // The code can be rewritten by the call: code 2 comes back as 9 and code 5 as 6, while 0 and 1
    // come back unchanged.
    std::int64_t p28, p29, code_after;
  } cases[] = {
      {"fetch, code 0", 1, 0, 0, 0, 0, {{D0, 1, 1}}, 0, 0, 0},
      {"store with a CIU queue, code 0", 3, 0, 2, 0, 0, {{D0, 3, 1}}, 0, 0, 0},
      {"store without a CIU queue, code 0", 3, 0, 0, 0, 0, {{D0, 9, 1}}, 0, 0, 0},
      {"store read of a castout, code 0", 4, 0, 0, 1, 0, {{D0, 4, 2}, {D1, 4, 1}, {C1, 4, 1}, {C0, 4, 1}}, 0, 0, 0},
      {"store read, code 0", 4, 0, 0, 0, 0, {{D0, 4, 2}, {D1, 4, 1}, {C1, 4, 1}}, 0, 0, 0},
      {"prefetch at a castout machine, code 0", 5, 0, 0, 2, 1, {{D0, 5, 1}, {C0, 5, 1}}, 0, 0, 0},
      {"prefetch at another machine, code 0", 5, 0, 0, 2, 0, {{D0, 5, 1}}, 0, 0, 0},
      {"prefetch, code 0", 5, 0, 0, 0, 1, {{D0, 5, 1}, {D1, 5, 1}, {C1, 5, 1}}, 0, 1, 0},
      {"data prefetch, code 0", 7, 0, 0, 0, 0, {{D0, 7, 1}}, 0, 0, 0},
      {"instruction fetch, code 1", 2, 1, 0, 0, 0, {{D0, 2, 1}, {D1, 2, 1}, {C0, 2, 1}}, 0, 0, 1},
      {"store without a CIU queue, code 1", 3, 1, 0, 0, 0, {{D0, 9, 1}, {D1, 9, 1}, {C0, 9, 1}}, 0, 0, 1},
      {"store read, code 1", 4, 1, 0, 1, 0, {{D0, 4, 1}, {D1, 4, 1}}, 0, 0, 1},
      {"prefetch, code 1", 5, 1, 0, 0, 0, {{D0, 5, 1}}, 1, 0, 1},
      {"store without a CIU queue, code 2", 3, 2, 0, 0, 0, {{D0, 9, 1}}, 0, 0, 9},
      {"load, code 5", 6, 5, 0, 0, 0, {{D0, 6, 1}}, 0, 0, 6},
  };
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    using Rows = std::array<std::array<std::int64_t, 10>, 4>;
    // Copies all forty counts by value, so that the copy taken before the run does not follow the
    // live counters.
    auto snapshot = [this] {
      Rows r;
      for (int i = 0; i < 10; ++i) {
        r[D0][i] = out->L2_dir_acc[0][i].count;
        r[D1][i] = out->L2_dir_acc[1][i].count;
        r[C0][i] = out->L2_cac_acc[0][i].count;
        r[C1][i] = out->L2_cac_acc[1][i].count;
      }
      return r;
    };
    Request_tag& r = g->L2_dir_read[2];
    r = request(c.cmd, 70, 0x1000);
    r.ciu_queue = c.ciu_queue;
    r.cast_out = c.cast_out;
    // Machine 3 is the one the run below names. The request's own cast_out and the machine's are
    // set apart, because a prefetch with cast_out 2 gets the additional array count just when the
    // machine's value is 1.
    model::nest::l2_machines(*g)[3].cast_out = c.machine_cast_out;
    const Rows before = snapshot();
    const std::int64_t p28 = power(28), p29 = power(29);
    run_at(t++, {kUtil}, [this, &c] {
      words().i = 2;
      words().c = c.code;
      words().n = 0;
      words().x = 3;
    });
    Rows expected = before;
    for (const Add& a : c.adds) expected[a.table][a.index] += a.n;
    EXPECT_EQ(snapshot(), expected);
    EXPECT_EQ(power(28) - p28, c.p28);
    EXPECT_EQ(power(29) - p29, c.p29);
    EXPECT_EQ(words().c, c.code_after);
  }
}

TEST_F(Counters, AReadStageRequestWithoutAValidCommandStopsTheCounts) {
  // The values on either side of the commands 1 to 7 used in the table above. Both must stop the
  // run and name the command and the request id.
  for (const std::int64_t cmd : {0, 8}) {
    g->L2_dir_read[1] = request(cmd, 71, 0x1000);
    EXPECT_EXIT(run_at(10, {kUtil}, [this] { words().i = 1, words().c = 0; }), testing::ExitedWithCode(1),
                " cmd " + std::to_string(cmd) + " id 71 t 10.000000 \n");
  }
}

TEST_F(Counters, TheCreditReturnGivesBackOnlyForAMergeAndEndsTwoCyclesLater) {
  g->L1_5_store_q_num = 4;
  // Two returns start in the same cycle and differ in code and entry. Entry 3 is odd and entry 4
  // even, so a credit given for the wrong one would show in the even count.
  gpsctrlx* merged = start_at(10, kCredit, [](gpsctrlx& d) { d.c = 0, d.x = 3; });
  gpsctrlx* joined = start_at(10, kCredit, [](gpsctrlx& d) { d.c = 1, d.x = 4; });
  run_through(12);
  // One credit came back, 4 to 3, and it went to the odd side; the return with code 1 changed
  // nothing.
  EXPECT_EQ(g->L1_5_store_q_num, 3);
  EXPECT_EQ(g->L1_5_store_q_reld, 1);
  EXPECT_EQ(g->L1_5_store_q_reld_o, 1);
  EXPECT_EQ(g->L1_5_store_q_reld_e, 0);
  run_through(13);
  // The credit is back by cycle 12, yet the agent lives through cycle 13 and is gone at 14.
  EXPECT_TRUE(has_agent(merged));
  run_through(14);
  EXPECT_FALSE(has_agent(merged));
  EXPECT_FALSE(has_agent(joined));
  // A code that is neither 0 nor 1 ends in a runtime error. EXPECT_EXIT matches stderr, so stdout
  // is sent there first or the message would not be found.
  EXPECT_EXIT((stdout_to_stderr(), start_at(15, kCredit, [](gpsctrlx& d) { d.c = 2; }), run_through(17)),
              testing::ExitedWithCode(1), "code 15");
}

TEST_F(Counters, AnInterleaveHasEightGatherStations) {
  station_answers.clear();
  for (int n = 0; n < 9; ++n) {
    auto* op = kept_record<model::inst>();
    // The additional reference keeps the record alive after its agent has ended, since its x is
    // read after the run.
    ++header_of(op)->refcount;
    // Bit 7 of the address picks the interleave: 0x1080 has it set and belongs to interleave 1,
    // 0x1000 belongs to interleave 0.
    op->addr = 0x1080;
    T_inject(op, g, &MethodOf<&station_caller>::entry, 1.0);
    T_detach(op);
    run_through(10 + n);
    // Holds for the ninth request too, so this does not tell whether a station was granted; the
    // collected answers do.
    EXPECT_EQ(op->x, 1);
  }
  // The ninth request is answered 0 and leaves the count at 8: a refusal neither waits nor counts.
  EXPECT_EQ(station_answers, (std::vector<std::int64_t>{1, 1, 1, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(g->gather_cg_limit[1].cnt, 8);
  EXPECT_EQ(g->gather_cg_limit[0].cnt, 0);
  // The station comes back three cycles after the start: the count is still 8 at cycle 22 and
  // falls to 7 at cycle 23.
  start_at(20, kFreeStation, [](gpsctrlx& d) { d.a = 0x1080; });
  run_through(22);
  EXPECT_EQ(g->gather_cg_limit[1].cnt, 8);
  run_through(23);
  EXPECT_EQ(g->gather_cg_limit[1].cnt, 7);
  // Interleave 0 has no station in use, so giving one back would take its count below zero. The
  // stop comes at 24 + 3 = 27.
  EXPECT_EXIT((start_at(24, kFreeStation, [](gpsctrlx& d) { d.a = 0x1000; }), run_through(27)),
              testing::ExitedWithCode(1), " decr .. gather lin about to go neg t 27.000000\n");
}

TEST_F(Counters, TheCiuStoreQueueHandsItsOldestStoreToThePort) {
  g->gps_scroll_id = 60;
  g->ciu_store_q[0] = request(4, 50, 0x9000);  // an older store ahead
  auto* op = start<model::inst>(model::methods::gps::ciu_store_q_to_L1_5_inst, g);
  // Holds the record beyond the hand-off, so that the check for its agent at the end still has a
  // valid record to ask about.
  ++header_of(op)->refcount;
  op->addr = 0x1008;
  op->addr_b = 1;
  op->addr_end = 0x100f;
  op->id = 321;
  op->trace = 1;
  op->xaddr_a = 0x4008;
  run_through(12);
  const Request_tag& slot = g->ciu_store_q[1];
  EXPECT_EQ(slot.cmd, 4);
  // The entry takes the counter's value 60 and raises it to 61. That makes it younger than id 50,
  // which is why it has to wait.
  EXPECT_EQ(slot.request_id, 60);
  EXPECT_EQ(g->gps_scroll_id, 61);
  EXPECT_EQ(k->L1_5_store_req0.cmd, 0) << "behind the older store";
  // Freeing the older entry is enough: the waiting store reaches the port in the next cycle, 13,
  // and leaves its own slot in the same cycle.
  g->ciu_store_q[0].cmd = 0;
  run_through(13);
  const model::L1_5_store_req_tag& port = k->L1_5_store_req0;
  EXPECT_EQ(port.cmd, 4);
  EXPECT_EQ(port.addr, 0x1008);
  EXPECT_EQ(port.Haddr, 1);
  EXPECT_EQ(port.addr_end, 0x100f);
  EXPECT_EQ(port.iid, 321);
  EXPECT_EQ(port.thread_id, 1);
  EXPECT_EQ(port.core_id, 0x4008);
  // The port carries the id given in the CIU queue, so the store keeps 60 on its further way.
  EXPECT_EQ(port.from_ciu, 60);
  EXPECT_EQ(slot.cmd, 0);
  EXPECT_FALSE(has_agent(op));

  // With each slot taken the newcomer finds no place, and the run stops instead of letting it
  // wait.
  for (Request_tag& e : g->ciu_store_q) e = request(4, 1, 0x9000);
  auto* late = start<model::inst>(model::methods::gps::ciu_store_q_to_L1_5_inst, g);
  late->id = 322;
  EXPECT_EXIT(run_through(14), testing::ExitedWithCode(1), " no ciu q id 322 t 14.000000 ");
}

}  // namespace
}  // namespace nest_test
