// The views of a fetch group on standard error: the group in the I-stage, one
// that hit in the L1I and one sent to the nest.
#include <iterator>
#include <string>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;

class FetchViews : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    fixture::ModelUnitTest::SetUp();
    ifu = instance<model::ifetch_unit>("IFU");
    model::Decode_buf_save0_tag& g = ifu->decode_buf[3];
    g.fetch_count = 41;
    g.r_fetch_addr_a = 0x123456789abLL;  // printed in its low 32 bits
    g.r_fetch_addr_b = 0x2000;
    g.stager_valid_time = 17;
  }
  // Runs the view on the record in the next cycle; what it printed.
  std::string view(model::MethodId id, void* record) {
    time = std::to_string(last_cycle() + 1) + ".000000";
    testing::internal::CaptureStderr();
    T_inject(record, ifu, model::method_fn(id), 1.0);
    run_cycles(1);
    return testing::internal::GetCapturedStderr();
  }
  model::ifetch_unit* ifu = nullptr;
  std::string time;
};

// The copies land in the record; wg prints dummy3 as the caller left it.
TEST_F(FetchViews, TheGroupInTheIStage) {
  ifu->istage_decode_buf.addr = &ifu->decode_buf[3];
  auto* d = kept_record<model::ctrl>();
  d->dummy3 = 5;
  EXPECT_EQ(view(m::ifetch_unit::show_fet_ctrl, d),
            " fetch 41 trace " + std::to_string(ifu->trace_if) +
                " ra 456789ab ra1     2000 wg 5 stagt       17  time " + time + " \n");
  EXPECT_EQ(d->dummy, 41);
  EXPECT_EQ(d->dummy1, 0x123456789abLL);
  EXPECT_EQ(d->dummy4, 17);
}

TEST_F(FetchViews, GroupsThatHitOrGoToTheNest) {
  struct Case {
    model::MethodId id;
    std::string label;
  };
  for (const Case& k : {Case{m::ifetch_unit::show_fet_hit_ref, " assoc slot 2 hit  hit"},
                        Case{m::ifetch_unit::show_fet_gps_ref, " gps"}}) {
    SCOPED_TRACE(k.label);
    auto* r = kept_record<model::ref>();
    r->buf_index = 3;
    r->y = 2;
    r->wg = 6;
    EXPECT_EQ(view(k.id, r), k.label + " 41 ra 456789ab ra1     2000 wg 6 stagt       17  time " + time + " \n");
    EXPECT_EQ(r->x, 41);
    EXPECT_EQ(r->z, 0x2000);
    EXPECT_EQ(r->abcd, 17);
  }
}

TEST_F(FetchViews, AReferenceOutsideTheBuffersIsARuntimeError) {
  for (const model::MethodId id : {m::ifetch_unit::show_fet_hit_ref, m::ifetch_unit::show_fet_gps_ref}) {
    for (const std::int64_t index : {std::int64_t{-1}, std::ssize(ifu->decode_buf)}) {
      auto* r = kept_record<model::ref>();
      r->buf_index = index;
      EXPECT_EXIT(
          {
            T_inject(r, ifu, model::method_fn(id), 1.0);
            run_until_stop(last_cycle() + 1);
          },
          testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
    }
  }
}

}  // namespace
