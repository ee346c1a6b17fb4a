// Look-ups of the L2 directory that no method calls: the time-stamp refresh by
// line number from a reference's and an operation's agent, the presence test
// of a byte address in the plain class, and the prefetch test without a body.
#include <gmock/gmock.h>

#include <cstdint>

#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

using kernel::Ctx;
using kernel::Task;

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kClasses = kFour ? 4096 : 8192;

// Agents of a reference or an operation that sub-call the method under test.
model::MethodId target{0};
std::int64_t answer = -1;
template <class Record>
Task<> record_caller(Ctx c) {
  answer = co_await model::call(target, c.object);
}
const bool registered = kernel::register_method<&record_caller<model::ref>>(
                            kernel::type_id::gps, "aux_lookup_ref_caller", kernel::type_id::ref, 990201) &&
                        kernel::register_method<&record_caller<model::inst>>(
                            kernel::type_id::gps, "aux_lookup_inst_caller", kernel::type_id::inst, 990202);

class AuxLookups : public NestTest {
 protected:
  template <class Record>
  std::int64_t run_on(model::MethodId id, Record* r) {
    target = id;
    answer = -1;
    T_inject(r, g, &kernel::MethodOf<&record_caller<Record>>::entry, 1.0);
    run_cycles(1);
    return answer;
  }
  template <class Record>
  Record* record() {
    return static_cast<Record*>(T_attach(static_cast<int>(Record::kTypeId), 2990000 + used_++));
  }
  // Line `line` (byte address >> 7) of high word `h` in way `w` of its class.
  model::L2_dir_tag& line_at(std::int64_t line, std::int64_t h, int w, std::int64_t stamp) {
    model::L2_dir_tag& e = g->L2_dir[line % kClasses][w];
    e = {.valid = 1, .addrx = line << 7, .Haddrx = h, .tstamp = stamp};
    return e;
  }

 private:
  int used_ = 0;
};

TEST_F(AuxLookups, TheStampLookupsRefreshAFoundLineAndReturnItsOldStamp) {
  run_cycles(30);
  const std::int64_t line = kClasses + 5;  // class 5
  line_at(line, 3, 2, 11);
  line_at(line + 1, 3, 0, 12);
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind);
    g->L2_dir[5][2].tstamp = 11;
    std::int64_t found, b, c;
    const std::int64_t cycle = static_cast<std::int64_t>(now());
    if (kind == 0) {
      auto* r = record<model::ref>();
      r->a = line;
      r->b = 3;
      found = run_on(m::change_tstamp_ref, r);
      b = r->b;
      c = r->c;
    } else {
      auto* op = record<model::inst>();
      op->a = line;
      op->b = 3;
      found = run_on(m::change_tstamp_inst_inst, op);
      b = op->b;
      c = op->c;
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(b, 11);
    EXPECT_EQ(g->L2_dir[5][2].tstamp, cycle);
  }
  auto* missing = record<model::ref>();
  missing->a = line;
  missing->b = 4;  // another high word
  missing->c = 77;
  EXPECT_EQ(run_on(m::change_tstamp_ref, missing), 0);
  EXPECT_EQ(missing->b, 4);
  EXPECT_EQ(missing->c, 77);
}

TEST_F(AuxLookups, TheDirectoryReadUsesThePlainClassAndAnInfiniteL2HoldsEverything) {
  const std::int64_t addr = (kClasses + 9) << 7 | 0x40;
  line_at(kClasses + 9, 6, 5, 1);
  auto* op = record<model::inst>();
  op->addr = addr;
  op->addr_b = 6;
  EXPECT_EQ(run_on(m::read_L2_directory_inst, op), 1);
  EXPECT_EQ(op->y, 5);
  EXPECT_EQ(g->a_cg, 9);
  EXPECT_EQ(g->lo_a, addr);
  EXPECT_EQ(g->hi_a, 6);
  op->addr_b = 7;
  op->y = 3;
  EXPECT_EQ(run_on(m::read_L2_directory_inst, op), 0);
  EXPECT_EQ(op->y, 3);
  out->inf_L2 = 1;
  EXPECT_EQ(run_on(m::read_L2_directory_inst, op), 1);
  EXPECT_EQ(op->y, 0);
}

TEST_F(AuxLookups, ThePrefetchTestWithoutABodyIsARuntimeError) {
  EXPECT_EXIT((dup2(2, 1), call_at(1, m::test_no_rc_sends_prefetch_gpsctrlx)), testing::ExitedWithCode(1), "code 15");
}

}  // namespace
}  // namespace nest_test
