// The debug views of the decode-thread selection on hand-set records: the
// priorities with their optional items, one thread's completion-table
// history and the build's completion-table entries.
#include <string>

#include "tests/model/front/decode/decode_fixture.hpp"

namespace decode_test {
namespace {

constexpr int kThreads = CORVANE_THREADS;

// Each test fills the records, prints one view through printed() and compares the text, so a
// change to a view's spacing or field order fails here.
class Views : public DecodeTest {
 protected:
  // What the view prints; `time` is its cycle as printed.
  std::string printed(model::MethodId view) {
    // Taken before the call, because running the view moves the pass on and the text carries the
    // earlier cycle.
    time = std::to_string(pass_cycle()) + ".000000";
    testing::internal::CaptureStderr();
    EXPECT_EQ(sub_call(view, map), 1);
    return testing::internal::GetCapturedStderr();
  }
  // Set by printed(), so an expected string that uses it must be built after that call.
  std::string time;
};

// The priority items of each thread, then its decode buffer; the winner is
// the cycle's decode thread, marked selected or not.
TEST_F(Views, PrioritiesWithAndWithoutTheOptionalItems) {
  if (kThreads < 2) GTEST_SKIP() << "two threads";
  map->the_real_number_of_traces = 2;
  map->bypass_ucode_grup = 1;
  map->bypass_ucode_on = 2;
  map->bypass_ucode_time = 3;
  // Nearly every field gets its own value, so that a view printing one in another's place is
  // noticed.
  model::Decoder_tag& r = st->decoder[0];
  r.clb_count = 2;
  r.milli = 1;
  r.recent = 8;
  r.gcts = 3;
  r.miss_pteg = 4;
  r.miss1_5 = 5;
  r.lrqs = 9;
  r.div = 1;
  r.tie = 6;
  r.flush_hold = 1;
  r.priorty = 17;
  st->decoder[1].selected = 0;
  st->trace_decode_time = 1;
  map->control_ifetcher[1].go = 2;
  map->control_ifetcher[1].iid = 40;
  map->control_ifetcher[1].clbs = 3;
  const std::string divide = kThreads == 8 ? " div  1 " : "";
  for (const bool optional : {false, true}) {
    SCOPED_TRACE(optional);
    map->decoder_recent_pri = optional ? 1 : 0;
    map->decoder_first_miss_pri = 0;
    // The " 1st" item must appear for this setting alone, as decoder_first_miss_pri stays 0; "
    // won" hangs on decoder_recent_pri.
    map->decoder_first_miss_pri_erat = optional ? 1 : 0;
    const std::string out = printed(m::mapper::look_at_priorties_ctrl);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1),
              " Priorities bypass_ucode grup 1 on 2 time 3 t " + time + " \n");
    const std::string thread0 = std::string(" Pr 0 clb 2  mil  1 ") + (optional ? " won  8 " : "") +
                                " gcs  3  ptg  4  mi5  5 " + (optional ? " 1st  9 " : "") + divide +
                                " tie  6  flh  1  grp  0  pri 17   sel  1  cur buf ";
    // The leading newline ties the match to the start of a line. The expected text stops at the
    // buffer heading, so the buffer's contents are not compared.
    EXPECT_NE(out.find("\n" + thread0), std::string::npos) << out;
    EXPECT_NE(out.find(" sel  0  cur buf "), std::string::npos) << out;
    // The winner comes from trace_decode_time and its figures from that thread's control_ifetcher
    // record, even though thread 1 is marked not selected.
    EXPECT_TRUE(out.ends_with(" \n winner  1 go 2 iid 40 clbs 3 \n\n")) << out;
  }
}

TEST_F(Views, CompletionTableHistoryOfOneThread) {
  if (kThreads < 2) GTEST_SKIP() << "two threads";
  // Tells the view which thread to show; the values below are therefore set in row 1.
  d->dummy = 1;
  map->delay_gct_used[1][5].used = 7;
  map->gct_pipe[1].cyc[9].num = 2;
  map->gct_pipe[1].cyc[9].xt = 30;
  st->decoder[1].gcts = 4;
  const std::int64_t c = pass_cycle();
  const std::string out = printed(m::mapper::look_at_gcts_ctrl);
  // The delayed index lies three cycles back in the ring of 32: in cycle 40 the current index is 8
  // and the delayed one 5.
  EXPECT_TRUE(out.starts_with(" gcts trace 1 current gct index " + std::to_string(c % 32) + " delayed index " +
                              std::to_string((c - 3) % 32) + " t " + time + " \n gct: index 0 used 0 \n"))
      << out;
  EXPECT_NE(out.find("\n gct: index 5 used 7 \n"), std::string::npos);
  // Pins the join between the two lists: slot 31 ends the first and the pipe's slot 0 follows at
  // once.
  EXPECT_NE(out.find("\n gct: index 31 used 0 \n pipe: index 0 used 0 xt 0 \n"), std::string::npos);
  EXPECT_TRUE(out.ends_with("\n pipe: index 9 used 2 xt 30 \n final gct 4 \n\n")) << out;
}

// Every entry of the build's table: 20 with four threads, else 28.
TEST_F(Views, CompletionTableEntries) {
  const int entries = kThreads == 4 ? 20 : 28;
  // Filling the last entry shows that the view reaches the table's end; entry 0 stays zero and
  // checks the blank form.
  model::Cmpl_tag& last = map->cmpl[entries - 1];
  last.valid = 1;
  last.iid = 12345;
  last.trace_cmp = 1;
  last.dispatch_time = 77;
  last.ready_time = 80;
  last.gid = 9;
  const std::string out = printed(m::mapper::look_at_cmpl_ctrl);
  EXPECT_TRUE(out.starts_with(" gct   0 val  0 iid        0 tr  0  dist        0 ready        0 gid        0 \n"));
  // Indexes are padded to three places: both 19 and 27 get one extra space.
  const std::string last_line = " gct " + std::string(entries - 1 < 100 ? " " : "") + std::to_string(entries - 1) +
                                " val  1 iid    12345 tr  1  dist       77 ready       80 gid        9 \n";
  EXPECT_TRUE(out.ends_with(last_line)) << out;
  int lines = 0;
  for (char ch : out) lines += ch == '\n';
  EXPECT_EQ(lines, entries);
}

}  // namespace
}  // namespace decode_test
