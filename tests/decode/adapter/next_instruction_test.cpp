// next_instruction over traces written with the trace writer: the records and
// iops it hands out, in order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "decode/settings/settings.hpp"
#include "decode/tables/instr_record.hpp"
#include "tests/decode/adapter/adapter_fixture.hpp"

namespace {

using Regs = std::vector<int>;
// Checks the stream of records that next_instruction hands out for short traces. The tests write a
// trace of one or more instructions and either read it all with read_all or call next_instruction
// step by step when the debug output of single calls matters. Iops of an expanded instruction come
// out one per call and in order, followed by the next instruction and, last, by an end-of-trace
// record. Positions and call counts in the tests therefore depend on how many iops each
// instruction makes.
constexpr int kExpand = 0x20;

TEST(NextInstruction, PlainCrackedAndEndOfTrace) {
  zaravi_workload_handle_type* wh =
      open_trace("plain", {traced(0x7C642A14 /* add 3,4,5 */), with_data(0x84640008 /* lwzu 3,8(4) */, 0x2008, 4)});
  const std::vector<instr_struct_type> r = read_all(wh, kExpand);
  ASSERT_EQ(r.size(), 4u);

  EXPECT_STREQ(r[0].mnemonic, "add");
  EXPECT_EQ(r[0].iaddr, 0x10000u);
  // Only the top four bits of the class are compared here; the lower bits are left open.
  EXPECT_EQ(r[0].iclass & 0xF0000000, 0x40000000u);
  EXPECT_EQ(sources_of(r[0]), (Regs{4, 5}));
  EXPECT_EQ(dests_of(r[0]), (Regs{3}));
  // An instruction that was not expanded has count 0, while iops of an expansion are numbered from
  // 1 up to their count.
  EXPECT_EQ(r[0].count, 0);

  EXPECT_STREQ(r[1].mnemonic, "lupd");
  EXPECT_EQ(r[1].sequence, 1);
  EXPECT_EQ(r[1].count, 2);
  EXPECT_EQ(r[1].access, 1);
  EXPECT_EQ(r[1].daddr, 0x2008u);
  EXPECT_EQ(r[1].dlen, 4);
  EXPECT_EQ(sources_of(r[1]), (Regs{4}));
  EXPECT_EQ(dests_of(r[1]), (Regs{3}));
  EXPECT_TRUE(r[1].flags & rec_flag::kCracked);

  EXPECT_STREQ(r[2].mnemonic, "addi_upd");
  EXPECT_EQ(r[2].sequence, 2);
  // The second iop carries an instruction word of its own instead of the lwzu image, and its
  // opcode agrees with it: 0x38000000 >> 26 = 14.
  EXPECT_EQ(r[2].iword, 0x38000000u);  // the canonical addi image
  EXPECT_EQ(r[2].op_code, 14);
  // The update iop touches no memory, so the access and length of the load must not carry over to
  // it.
  EXPECT_EQ(r[2].access, 0);
  EXPECT_EQ(r[2].dlen, 0);
  EXPECT_EQ(dests_of(r[2]), (Regs{4}));
  EXPECT_EQ(r[2].iaddr, 0x10004u);

  // The end record is recognised by its flags and has neither an address nor registers.
  EXPECT_EQ(r[3].flags, 0x3u);
  EXPECT_EQ(r[3].iaddr, 0u);
  EXPECT_EQ(r[3].num_sources + r[3].num_dests, 0);
}

TEST(NextInstruction, WithoutExpansionACrackedInstructionIsOneRecord) {
  zaravi_workload_handle_type* wh = open_trace("noexpand", {with_data(0x84640008, 0x2008, 4)});
  const std::vector<instr_struct_type> r = read_all(wh, 0);
  ASSERT_EQ(r.size(), 2u);
  // The cracked flag is set even without expansion; it tells that the instruction can be split,
  // not that it was. The record keeps the architected name lwzu, and count stays 0.
  EXPECT_TRUE(r[0].flags & rec_flag::kCracked);
  EXPECT_STREQ(r[0].mnemonic, "lwzu");
  EXPECT_EQ(r[0].count, 0);
}

// A string load whose first load would take its base register makes no iop:
// the instruction leaves whole, as the one iop of its instruction (1 of 1),
// and the next instruction follows it.
TEST(NextInstruction, AStringLoadWithoutIopsIsTheOneIopOfItsInstruction) {
  zaravi_workload_handle_type* wh = open_trace(
      "noiops", {with_data(0x7FFFFCAA /* lswi 31,31,31 */, 0x2001, 31), traced(0x7C642A14 /* add 3,4,5 */)});
  const std::vector<instr_struct_type> r = read_all(wh, kExpand);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_TRUE(r[0].flags & rec_flag::kMicrocoded);
  EXPECT_EQ(r[0].iword, 0x7FFFFCAAu);
  // The numbering 1 of 1 sets this record apart from a plain instruction such as the add after it,
  // which has count 0.
  EXPECT_EQ(r[0].sequence, 1);
  EXPECT_EQ(r[0].count, 1);
  EXPECT_EQ(r[0].access, 1);
  EXPECT_EQ(r[0].daddr, 0x2001u);
  EXPECT_STREQ(r[1].mnemonic, "add");
  EXPECT_EQ(r[1].count, 0);
}

TEST(NextInstruction, NoopForms) {
  zaravi_workload_handle_type* wh = open_trace(
      "noop", {traced(0x7CA52B78 /* or 5,5,5 */), traced(0x60630000 /* ori 3,3,0 */), traced(0x60630001)});
  const std::vector<instr_struct_type> r = read_all(wh, kExpand);
  ASSERT_EQ(r.size(), 4u);
  // Both registers of the or are dropped once it is taken as a no-op, so nothing appears to depend
  // on register 5.
  EXPECT_STREQ(r[0].mnemonic, "nop_ori");
  EXPECT_EQ(r[0].iclass, 0x40000000u);
  EXPECT_EQ(r[0].num_sources + r[0].num_dests, 0);
  // The flags are compared whole: the or form also starts and ends a group, while ori 3,3,0 below
  // carries the no-op flag alone.
  EXPECT_EQ(r[0].flags, rec_flag::kNop | rec_flag::kGroupStart | rec_flag::kGroupEnd);
  EXPECT_STREQ(r[1].mnemonic, "nop_ori");
  EXPECT_EQ(r[1].flags, rec_flag::kNop);
  // An immediate of 1 changes the register, so this ori stays an ordinary instruction and keeps
  // its source.
  EXPECT_STREQ(r[2].mnemonic, "ori");
  EXPECT_EQ(sources_of(r[2]), (Regs{3}));
}

TEST(NextInstruction, BranchFixUps) {
  zaravi_workload_handle_type* wh = open_trace(
      "branch", {branch(0x41820010 /* beq +16 */, true, 0x10010), branch(0x41820040, false, 0x10014),
                 branch(0x48000100 /* b +256 */, false, 0x10018)});
  const std::vector<instr_struct_type> r = read_all(wh, kExpand);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].flags & 0xFF00, rec_flag::kBranch | rec_flag::kTaken);
  EXPECT_EQ(r[0].target_addr, 0x10010u);
  EXPECT_EQ(r[0].daddr, 0x10010u);
  EXPECT_EQ(r[0].target_page_size, 0u);
  EXPECT_FALSE(r[0].flags & rec_flag::kTargetPageValid);
  EXPECT_EQ(r[1].iaddr, 0x10010u);
  EXPECT_EQ(r[1].flags & 0xFF00, rec_flag::kBranch | rec_flag::kNotTaken);
  // The target of a branch that is not taken comes from its displacement, 0x10010 + 0x40 =
  // 0x10050, and not from the address that follows in the trace, 0x10014.
  EXPECT_EQ(r[1].target_addr, 0x10050u);
  // Being unconditional does not imply taken: the direction follows the trace record, which says
  // not taken here.
  EXPECT_EQ(r[2].flags & 0xFF00, rec_flag::kBranch | rec_flag::kUnconditional | rec_flag::kNotTaken);
  EXPECT_EQ(r[2].target_addr, 0x10014u + 0x100);
  // For a target of 0x10114 the shift by 28 gives 0.
  EXPECT_EQ(r[2].target_vsid, r[2].target_addr >> 28);
}

TEST(NextInstruction, RegisterValuesFromTheTrace) {
  ZARAVI_RECORD add = traced(0x7C642A14 /* add 3,4,5 */);
  add.header.control.regtrace_present = 1;
  add.num_gprs_read = 2;
  // The values are listed as register 5 then 4, the reverse of the operand order, so the checks
  // below pass only if values are matched by register number and not by position.
  add.gprs_read[0] = {5, 0x55};
  add.gprs_read[1] = {4, 0x44};
  add.num_gprs_written = 1;
  add.gprs_written[0] = {3, 0x99};
  const std::vector<instr_struct_type> r = read_all(open_trace("regs", {add}), kExpand);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].source_valid[0], 1);
  EXPECT_EQ(r[0].source_values[0], 0x44u);
  EXPECT_EQ(r[0].source_values[1], 0x55u);
  EXPECT_EQ(r[0].dest_valid[0], 1);
  EXPECT_EQ(r[0].dest_values[0], 0x99u);
}

TEST(NextInstruction, EachIopOfACrackedInstructionCarriesItsRegisterValues) {
  ZARAVI_RECORD lwzu = with_data(0x84640008 /* lwzu 3,8(4) */, 0x2008, 4);
  lwzu.header.control.regtrace_present = 1;
  lwzu.num_gprs_read = 1;
  lwzu.gprs_read[0] = {4, 0x2000};
  lwzu.num_gprs_written = 2;
  lwzu.gprs_written[0] = {3, 0x77};
  // Register 4 is both read and written: its old value 0x2000 belongs to the source of the load
  // iop, and the new one, 0x2000 + 8 = 0x2008, to the destination of the update iop.
  lwzu.gprs_written[1] = {4, 0x2008};
  const std::vector<instr_struct_type> r = read_all(open_trace("cracked_regs", {lwzu}), kExpand);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_STREQ(r[0].mnemonic, "lupd");
  EXPECT_EQ(r[0].source_valid[0], 1);
  EXPECT_EQ(r[0].source_values[0], 0x2000u);
  EXPECT_EQ(r[0].dest_valid[0], 1);
  EXPECT_EQ(r[0].dest_values[0], 0x77u);
  EXPECT_STREQ(r[1].mnemonic, "addi_upd");
  EXPECT_EQ(r[1].dest_valid[0], 1);
  EXPECT_EQ(r[1].dest_values[0], 0x2008u);
}

TEST(NextInstruction, DebugCallsPrintTheirLines) {
  zaravi_workload_handle_type* wh =
      open_trace("debug", {with_data(0x84640008 /* lwzu 3,8(4) */, 0x2008, 4), traced(0xBBC10000 /* lmw 30 */)});
  auto rec = std::make_unique<instr_struct_type>();
  testing::internal::CaptureStderr();
  // Five calls reach the end of the trace: two iops for lwzu, two for lmw 30 (registers 30 and 31)
  // and the end record. The top bit of the flags makes them negative as an int, which turns the
  // debug lines on, and 0x20 asks for expansion.
  for (int i = 0; i < 5; ++i) next_instruction(wh, rec.get(), static_cast<int>(0x80000020u), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, testing::HasSubstr("Hollet entered with flags=80000020\n"));
  EXPECT_THAT(err, testing::HasSubstr("     Expanding to Crack\n"));
  EXPECT_THAT(err, testing::HasSubstr("     Expanding to Microcode\n"));
  EXPECT_THAT(err, testing::HasSubstr("Leaving QUILLON RCC= 0 instruction="));
  EXPECT_THAT(err, testing::HasSubstr("[QUILLON] End of Trace!\n"));
}

// The call that expands an instruction leaves twice: once as the call that
// hands out its first iop, once as its own; the later iops leave once.
TEST(NextInstruction, TheFirstIopOfAnExpansionLeavesTwiceTheOthersOnce) {
  zaravi_workload_handle_type* wh = open_trace("leaving", {with_data(0x84640008 /* lwzu 3,8(4) */, 0x2008, 4)});
  auto rec = std::make_unique<instr_struct_type>();
  // Each use makes one real call and so moves the trace on by one iop; the two checks below depend
  // on their order.
  const auto leaving = [&] {
    testing::internal::CaptureStderr();
    next_instruction(wh, rec.get(), static_cast<int>(0x80000020u), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    int n = 0;
    for (std::size_t at = err.find("Leaving QUILLON RCC= 0"); at != std::string::npos;
         at = err.find("Leaving QUILLON RCC= 0", at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(leaving(), 2);
  EXPECT_EQ(leaving(), 1);
}

// A read prints the adapter's lines under its own switch (the flags' sign)
// and the queries' lines under the reader's switch, each without the other.
TEST(NextInstruction, EachDebugSwitchPrintsItsOwnLines) {
  struct Case {
    bool adapter, reader;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    const std::string name = std::string("switches") + (c.adapter ? "a" : "") + (c.reader ? "r" : "");
    zaravi_workload_handle_type* wh = open_trace(name, {with_data(0x84640008 /* lwzu 3,8(4) */, 0x2008, 4)});
    auto rec = std::make_unique<instr_struct_type>();
    // The adapter's switch travels in the flags of each call, unlike the reader's, which is turned
    // on separately and stays on until it is turned off.
    const int flags = static_cast<int>(kExpand | (c.adapter ? 0x80000000u : 0u));
    if (c.reader) zaravi_debug_on();
    testing::internal::CaptureStderr();
    // Three calls cover the two iops of lwzu and the end record.
    for (int i = 0; i < 3; ++i) next_instruction(wh, rec.get(), flags, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // Turning the reader's switch off in each round, even when it was not turned on, keeps it from
    // carrying over into the next case or another test.
    zaravi_debug_off();
    // Comparing the search result with the switch checks both directions: the line must appear
    // when the switch is on and must be absent when it is off.
    EXPECT_EQ(err.find("Hollet entered") != std::string::npos, c.adapter) << name;
    EXPECT_EQ(err.find("     Expanding to Crack\n") != std::string::npos, c.adapter) << name;
    EXPECT_EQ(err.find("zaravi_get_iword(0x") != std::string::npos, c.reader) << name;
    EXPECT_EQ(err.find("zaravi_is_daddr_valid(0x") != std::string::npos, c.reader) << name;
    EXPECT_EQ(err.find("Leaving QUILLON") != std::string::npos, c.adapter) << name;
    EXPECT_FALSE(decode::settings().debug) << name << ": the adapter's switch is on during its calls only";
  }
}

}  // namespace
