// The vector data-stream instructions' streams: a dst's set-up from its
// control word, a dss's clear of one stream or all four, and the walk that
// sends one L2 touch a line and ends a stream past its last line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;

std::vector<model::inst> touches;  // the walk's touches, as the request path receives them

// Keeps a copy of the record, not a pointer to it, so a touch's fields can still be checked after
// later walks.
kernel::Task<> request_path(kernel::Ctx c) {
  touches.push_back(*c.data<model::inst>());
  co_return;
}

// Done while the globals are initialised, so the walk in these tests already ends in request_path;
// the constant itself is not read.
const bool replaced = model::replace_method_for_test<&request_path>(m::mapper::make_L2_request_inst);

constexpr std::int64_t kStart = 0x1000;
// The walk numbers a stream from this base up: stream 3 is sent as 12 + 3 = 15 with four threads
// and as 16 + 3 = 19 otherwise.
constexpr std::int64_t kPastQueue = CORVANE_THREADS == 4 ? 12 : 16;

class VectorStreamsTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    fixture::ModelUnitTest::SetUp();
    touches.clear();
    map = instance<model::mapper>("MAP");
    st = instance<model::stat_>("OUT");
  }
  // A dst (kind 1) or dss (2) of stream `strm` with the control word, id 50.
  void stream_op(std::int64_t kind, std::int64_t strm, std::int64_t control, std::int64_t extra_bits = 0) {
    model::inst* op = start<model::inst>(m::mapper::vmx_prefetch_stream_inst, map);
    op->dst = kind;
    // The stream number starts at bit 21, so stream 2 gives 0x400000; the all-streams bit of a
    // dss, 1 << 25, comes in through extra_bits.
    op->image = (strm << 21) | extra_bits;
    op->val1 = control;
    op->addr = kStart;
    op->id = 50;
    run_cycles(1);
  }
  void walk() {
    start<model::inst>(m::mapper::dst_update_streams_inst, map);
    run_cycles(1);
  }
  std::int64_t dst(int k) const { return st->VMX_dst[k].count; }
  // Packs the block size in 16-byte units from bit 24, the block count from bit 16 and the stride
  // in the low 16 bits: control(8, 4, 128) is 0x08040080, four blocks of 128 bytes.
  static std::int64_t control(std::int64_t size16, std::int64_t count, std::int64_t stride) {
    return (size16 << 24) | (count << 16) | stride;
  }
  model::mapper* map = nullptr;
  model::stat_* st = nullptr;
};

TEST_F(VectorStreamsTest, ADstSetsUpItsStreamWhenItsControlWordIsAccepted) {
  struct Case {
    const char* what;
    std::int64_t control, end;  // end -1: not accepted
  };
  // An accepted stream of several blocks ends count times stride past its start, whatever the
  // block size: 4 * 128 = 512 for sizes 64 and 128 alike. A single block ends after its size
  // instead, 4 * 16 = 64 bytes, even with stride 0x7fff. The stride 0x8080 has bit 15 set and is
  // refused although the count is 1.
  const Case cases[] = {
      {"all fields 0: 256 blocks of 512 bytes, stride 0", 0, -1},
      {"one block, any stride", control(4, 1, 0x7fff), kStart + 64},
      {"one block of 512 bytes", control(0, 1, 0), kStart + 512},
      {"size 128, count 4, stride 128", control(8, 4, 128), kStart + 512},
      {"size 64, count 4, stride 128", control(4, 4, 128), kStart + 512},
      {"size 256, count 4, stride 128", control(16, 4, 128), -1},
      {"size equal to a long stride", control(16, 2, 256), kStart + 512},
      {"count 0 is 256", control(8, 0, 128), kStart + 256 * 128},
      {"negative stride", control(8, 1, 0x8080), -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    // The id 0 leaves the stream free, so the dst is not counted as one on an active stream; 0x77
    // and 0x88 are marks that a refused control word must leave in place.
    map->vmx_prefetch_stream[2] = {0, 0x77, 0x88, 0};
    stream_op(1, 2, k.control);
    const model::Vmx_prefetch_stream_tag& s = map->vmx_prefetch_stream[2];
    // Expected in both outcomes: a refused dst still enters its id and leaves just the addresses
    // alone.
    EXPECT_EQ(s.iid, 50);
    EXPECT_EQ(s.base_addr, k.end < 0 ? 0x77 : kStart);
    EXPECT_EQ(s.addr_max, k.end < 0 ? 0x88 : k.end);
    EXPECT_EQ(dst(10), k.end < 0 ? 0 : 1);
    EXPECT_EQ(dst(7), k.end < 0 ? 1 : 0);
    EXPECT_EQ(dst(8), 0);
  }
  // No restart comes before this dst, so it finds stream 2 still owned by the last case, whose
  // control word was refused.
  stream_op(1, 2, control(8, 4, 128));
  EXPECT_EQ(dst(8), 1) << "a dst on an active stream number";
}

TEST_F(VectorStreamsTest, ADssClearsOneStreamOrWithItsAllStreamsBitAllFour) {
  for (auto& s : map->vmx_prefetch_stream) s.iid = 7;
  stream_op(2, 1, 0);
  EXPECT_EQ(map->vmx_prefetch_stream[1].iid, 0);
  EXPECT_EQ(map->vmx_prefetch_stream[0].iid + map->vmx_prefetch_stream[2].iid, 14);
  EXPECT_EQ(dst(6), 1);
  stream_op(2, 1, 0, 1 << 25);
  stream_op(2, 1, 0, 1 << 25);  // none active: counted again
  for (const auto& s : map->vmx_prefetch_stream) EXPECT_EQ(s.iid, 0);
  EXPECT_EQ(dst(5), 2);
}

TEST_F(VectorStreamsTest, TheWalkSendsATouchForEachLineUpToItsEndAndEndsTheStreamOnTheNextCall) {
  st->print_pfq_status = 1;
  // The walk steps 0x80 before it compares with the end, so this stream touches 0x1080 and 0x1100
  // and ends at 0x1180. Stream 1 starts at its own end, so its first step to 0x5080 ends it
  // without a touch.
  map->vmx_prefetch_stream[3] = {50, kStart, kStart + 0x100, 0x9};
  map->vmx_prefetch_stream[1] = {60, 0x5000, 0x5000, 0};
  testing::internal::CaptureStderr();
  // The first four calls do the work, at times 0 to 3; the last two show that a walk with no
  // active stream stays silent.
  for (int k = 0; k < 6; ++k) walk();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(touches.size(), 2u);
  EXPECT_EQ(touches[0].addr, kStart + 0x80);
  EXPECT_EQ(touches[1].addr, kStart + 0x100);
  for (const model::inst& t : touches) {
    EXPECT_EQ(t.stream, kPastQueue + 3);
    EXPECT_EQ(t.prefetch, 5);
    EXPECT_EQ(t.a, 15);
    EXPECT_EQ(t.addr_b, 0x9);
    EXPECT_EQ(t.id, 50);
  }
  EXPECT_EQ(dst(11), 2);
  EXPECT_EQ(dst(3), 2);
  EXPECT_EQ(map->vmx_prefetch_stream[1].iid + map->vmx_prefetch_stream[3].iid, 0);
  // Streams 1 and 3 in turn: 1 ends at once, 3 touches twice and ends; then none is active.
  EXPECT_NE(err.find("checking dst stream 1 id 60 with addr 00005080 and max 00005000 at time 0.000000\n"
                     "Stream done sending L2 touches for dst stream 1 created by 60 with addr 00005080 at time "
                     "0.000000\n"
                     "checking dst stream 3 id 50 with addr 00001080 and max 00001100 at time 1.000000\n"
                     "Sending L2 touch down for dst stream 3 created by 50 with addr 00001080 at time 1.000000\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Stream done sending L2 touches for dst stream 3 created by 50 with addr 00001180 at time "
                     "3.000000\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("at time 4.000000"), std::string::npos) << "no stream active: nothing";
}

}  // namespace
