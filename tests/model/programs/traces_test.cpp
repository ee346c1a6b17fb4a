// The hand-made traces under testdata/model: remade from their listings by
// the generator, traceprep and tracelift, they hold exactly the shipped
// records; the counts are those worked out by hand from the listings; the long
// trace made at build time is passes of the main mix; faulty listings are
// refused with the line at fault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "src/zaravi/zaravi.hpp"
#include "tests/tools/run_tool.hpp"

namespace {

using testing::HasSubstr;

// What the model reads of an instruction record.
struct Key {
  std::uint32_t word;
  std::uint64_t iar;
  bool branch;
  bool taken;
  std::uint64_t target;
  std::uint64_t data;        // 0: none
  std::uint32_t length;      // 0: none
  std::uint32_t descriptor;  // a stream touch's data bytes; 0: none
  bool operator==(const Key&) const = default;
};

// The record's four data bytes as one big-endian word, 0 without them.
std::uint32_t descriptor_of(const ZARAVI_RECORD& rec) {
  if (!rec.header.control.data_present || rec.length != 4) return 0;
  std::uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word = word << 8 | rec.data[i];
  return word;
}

std::vector<Key> instructions_of(const std::string& trace) {
  std::vector<Key> keys;
  const ZARAVI_FDESCR slot = ZARAVI_Fopen(trace.c_str(), ZARAVI_READ);
  EXPECT_GE(slot, 0) << trace;
  if (slot < 0) return keys;
  ZARAVI_RECORD rec{};
  while (ZARAVI_FnextInstructionRecord(slot, &rec) == 0) {
    const ZARAVI_CONTROL& c = rec.header.control;
    keys.push_back({rec.header.instruction, rec.iar, bool(c.node_present), bool(c.iar_change_present),
                    c.next_instruction_EA_present ? rec.next_instruction_EA : 0,
                    c.data_address_present ? rec.data_address : 0, c.length_present ? rec.length : 0u,
                    descriptor_of(rec)});
  }
  EXPECT_EQ(ZARAVI_FreadFailed(slot), 0) << trace;
  ZARAVI_Fclose(slot);
  return keys;
}

// Runs the shipped trace-making command: listing, passes, output.
ToolRun make_trace(const std::string& listing, const std::string& passes, const std::string& output) {
  return run_tool(CMAKE_PROGRAM,
                  {"-DTRACE_GEN=" TRACE_GEN_PATH, "-DTRACEPREP=" TRACEPREP_PATH, "-DTRACELIFT=" TRACELIFT_PATH, "-P",
                   MAKE_TRACE_SCRIPT, listing, passes, output},
                  {});
}

struct Shipped {
  const char* name;
  std::size_t instructions;  // counted by hand from the listing's trip counts
};

// Remakes the shipped trace from its listing and compares the records.
void expect_remade(const Shipped& s) {
  SCOPED_TRACE(s.name);
  const std::string base = std::string("testdata/model/") + s.name;
  const std::string remade = scratch_path(std::string(s.name) + ".zt");
  const ToolRun run = make_trace(base + ".lst", "1", remade);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Key> shipped = instructions_of(base + ".zt");
  EXPECT_EQ(shipped.size(), s.instructions);
  EXPECT_TRUE(instructions_of(remade) == shipped);
  std::remove(remade.c_str());
}

TEST(ModelTraces, RemadeFromTheirListingsTheyHoldTheShippedRecords) {
  for (const Shipped& s : {Shipped{"int_branch", 4999}, Shipped{"dependent_adds", 1000},
                           Shipped{"independent_adds", 1000}, Shipped{"cracked_cr", 230},
                           Shipped{"mtmsr_loop", 126}, Shipped{"spr_loop", 254}, Shipped{"one_stw", 1},
                           Shipped{"one_stwu", 1}, Shipped{"mispredicted_mtcrf", 265},
                           Shipped{"fp_chain", 12}, Shipped{"vector_mix", 12}, Shipped{"hit_loads", 1000},
                           Shipped{"loads_stores", 1000}, Shipped{"syncs_stores", 600},
                           Shipped{"store_forward", 1400}, Shipped{"store_hits_load", 500}})
    expect_remade(s);
}

// The adds that write every FPR, in a test of its own for the same reason as
// the one below.
TEST(ModelTraces, TheFprWritesAreRemadeToo) { expect_remade({"fpr_writes", 5120}); }

// The reads of load-store special registers into every GPR, in a test of its
// own for the same reason as the one below.
TEST(ModelTraces, TheSpecialRegisterReadsAreRemadeToo) { expect_remade({"lsu_spr_reads", 64}); }

// The chain of cryptographic instructions, in a test of its own for the same
// reason as the one below.
TEST(ModelTraces, TheCryptographicChainIsRemadeToo) { expect_remade({"crypto_chain", 300}); }

// The floating-point chains of each latency class, in a test of their own for
// the same reason as the one below.
TEST(ModelTraces, TheFloatingPointChainsAreRemadeToo) {
  for (const char* name : {"fp_add_chain", "fp_divide_chain", "fp_divide_single_chain", "fp_sqrt_chain"})
    expect_remade({name, 200});
}

// The loads and stores behind the mispredicted branches, in a test of its own
// for the same reason as the one below: 60 loads and 60 stores with their
// data addresses.
TEST(ModelTraces, TheLoadsAndStoresBehindMispredictedBranchesAreRemadeToo) {
  expect_remade({"flush_loads_stores", 244});
  int with_data = 0;
  for (const Key& k : instructions_of("testdata/model/flush_loads_stores.zt")) with_data += k.data != 0 ? 1 : 0;
  EXPECT_EQ(with_data, 120);
}

// The indexed floating-point and halfword stores, in a test of its own for the
// same reason as the one below: every instruction a store with its data
// address.
TEST(ModelTraces, TheIndexedFloatingPointStoresAreRemadeToo) {
  expect_remade({"fp_indexed_stores", 112});
  for (const Key& k : instructions_of("testdata/model/fp_indexed_stores.zt"))
    EXPECT_NE(k.data, 0u) << std::hex << k.word;
}

// The trace reader opens at most 32 traces in a process: this one is checked
// in a test of its own.
TEST(ModelTraces, TheCountRegisterCallsAreRemadeToo) {
  expect_remade({"cnt_calls", 404});
  // The calls alternate between the two functions.
  std::vector<std::uint64_t> targets;
  for (const Key& k : instructions_of("testdata/model/cnt_calls.zt"))
    if (k.word == 0x4E800421) targets.push_back(k.target);
  ASSERT_EQ(targets.size(), 50u);
  for (std::size_t i = 0; i < targets.size(); ++i) EXPECT_EQ(targets[i], i % 2 == 0 ? 0x128u : 0x130u) << i;
}

// The absolute branches, the conditional call through the count register,
// the system call with its interrupt return and the counted string forms, in
// a test of its own for the same reason: each branch goes where its path
// sends it, each string form carries its data address and byte count.
TEST(ModelTraces, TheAbsoluteSystemAndCountedStringFormsAreRemadeToo) {
  expect_remade({"branch_string_forms", 66});
  const std::vector<Key> keys = instructions_of("testdata/model/branch_string_forms.zt");
  struct Visits {
    std::uint32_t word;
    const char* taken;  // the visits in turn
    std::uint64_t target;
  };
  const Visits branches[] = {{0x48000132, "TTTT", 0x130},  // ba
                             {0x48000183, "TTTT", 0x180},  // bla
                             {0x40820122, "TTTN", 0x120},  // bca, the loop
                             {0x4D820421, "TNTN", 0x190},  // bcctrl by its pattern
                             {0x44000002, "TTTT", 0x1A0},  // sc
                             {0x4C000064, "TTTT", 0x13C}};  // rfi
  for (const Visits& v : branches) {
    std::string seen;
    for (const Key& k : keys) {
      if (k.word != v.word) continue;
      seen += k.taken ? 'T' : 'N';
      if (k.taken) EXPECT_EQ(k.target, v.target) << std::hex << v.word;
    }
    EXPECT_EQ(seen, v.taken) << std::hex << v.word;
  }
  std::vector<std::pair<std::uint64_t, std::uint32_t>> strings;
  for (const Key& k : keys)
    if (k.length != 0) strings.emplace_back(k.data, k.length);
  ASSERT_EQ(strings.size(), 9u);
  EXPECT_EQ(strings[0], std::make_pair(std::uint64_t{0x2180}, 127u));
  for (std::size_t i = 1; i < strings.size(); ++i)
    EXPECT_EQ(strings[i], std::make_pair(std::uint64_t{i % 2 == 1 ? 0x2000u : 0x2100u}, 13u)) << i;
}

// The link and count writers, in a test of its own for the same reason: the
// decrementing call that writes both registers falls through at every trip.
TEST(ModelTraces, TheLinkAndCountWritersAreRemadeToo) {
  expect_remade({"lkct_writers", 4005});
  int calls = 0;
  for (const Key& k : instructions_of("testdata/model/lkct_writers.zt")) {
    if (k.word != 0x4200001D) continue;  // bcl 16,0 (bdnzl)
    ++calls;
    EXPECT_FALSE(k.taken);
  }
  EXPECT_EQ(calls, 200);
}

// The special-register writes, in a test of its own for the same reason: two
// rounds of the same 18 writes.
TEST(ModelTraces, TheSpecialRegisterWritesAreRemadeToo) {
  expect_remade({"spr_writes", 36});
  const std::vector<Key> keys = instructions_of("testdata/model/spr_writes.zt");
  ASSERT_EQ(keys.size(), 36u);
  for (std::size_t i = 0; i < 18; ++i) EXPECT_EQ(keys[i].word, keys[i + 18].word) << i;
}

// The hand-made streams that once stopped or hung a program, in a test of
// their own for the same reason.
TEST(ModelTraces, TheStreamEndListingsAreRemadeToo) {
  for (const Shipped& s : {Shipped{"fp_store_run", 440}, Shipped{"fp_pair_store_run", 140},
                           Shipped{"fp_pair_indexed_stores", 12}, Shipped{"quad_store_page_end", 80},
                           Shipped{"ci_stores_store_multiple", 80}, Shipped{"store_multiple_ring", 85},
                           Shipped{"fp_multiply_forms", 165}, Shipped{"stwcx_without_reservation", 16},
                           Shipped{"sync_stwcx_tlbie", 9}, Shipped{"quad_store_line", 320}})
    expect_remade(s);
}

// The floating-point adds, the memory stride and the stream kinds of the
// sectored-cache and stream tests, in a test of their own for the same reason.
TEST(ModelTraces, TheStrideAndStreamListingsAreRemadeToo) {
  for (const Shipped& s : {Shipped{"int_fadd", 6}, Shipped{"memory_stride", 320}, Shipped{"stream_l15", 64},
                           Shipped{"stream_l2", 64}, Shipped{"stream_up", 3200}})
    expect_remade(s);
}

// The stream touches carry their start addresses and, as their data bytes,
// their descriptors; the stream stops and the integer code carry neither.
TEST(ModelTraces, TheStreamTouchesAreRemadeWithTheirAddressesAndDescriptors) {
  expect_remade({"data_streams", 300});
  std::vector<Key> touches;
  for (const Key& k : instructions_of("testdata/model/data_streams.zt")) {
    const std::uint32_t extended = (k.word >> 1) & 0x3ff;
    if (k.word >> 26 == 31 && (extended == 342 || extended == 374))
      touches.push_back(k);
    else
      EXPECT_TRUE(k.data == 0 && k.descriptor == 0) << std::hex << k.word;
  }
  ASSERT_EQ(touches.size(), 100u);
  const std::pair<std::uint64_t, std::uint32_t> round[] = {
      {0x4000, 0x02040020}, {0x5000, 0x01080010}, {0x6000, 0x04020040}, {0x7000, 0x00000200}};
  for (std::size_t i = 0; i < touches.size(); ++i) {
    EXPECT_EQ(touches[i].data, round[i % 4].first) << i;
    EXPECT_EQ(touches[i].descriptor, round[i % 4].second) << i;
  }
}

// The stores carry the data addresses of their listings; nothing else has one.
TEST(ModelTraces, OnlyTheStoresCarryDataAddresses) {
  for (const char* name : {"int_branch", "dependent_adds", "independent_adds", "cracked_cr", "mtmsr_loop", "spr_loop",
                           "mispredicted_mtcrf", "fp_chain", "vector_mix", "crypto_chain"})
    for (const Key& k : instructions_of(std::string("testdata/model/") + name + ".zt")) EXPECT_EQ(k.data, 0u) << name;
  for (const char* name : {"one_stw", "one_stwu"}) {
    const std::vector<Key> keys = instructions_of(std::string("testdata/model/") + name + ".zt");
    ASSERT_EQ(keys.size(), 1u) << name;
    EXPECT_EQ(keys[0].data, 0x2008u) << name;
  }
}

TEST(ModelTraces, TheMainMixTakesEveryKindOfBranchAndRunsInPasses) {
  const std::vector<Key> pass = instructions_of("testdata/model/int_branch.zt");
  ASSERT_EQ(pass.size(), 4999u);
  EXPECT_EQ(pass.front().iar, 0x100u);
  int taken = 0, not_taken = 0, returns = 0;
  for (const Key& k : pass) {
    if (!k.branch) continue;
    k.taken ? ++taken : ++not_taken;
    if (k.word == 0x4E800020) ++returns;
  }
  // Every trip but the last of the loops (99 + 59 + 12 * 7 + 11 + 89), the
  // skips (50 + 40 + 24 + 90), the calls (60 + 60), the returns (120), the
  // branch to section C and the branch back to the start.
  EXPECT_EQ(taken, 342 + 204 + 120 + 120 + 2);
  // The last trips (1 + 1 + 12 + 1 + 1) and the branches that fall through
  // (50 + 20 + 72 + 90).
  EXPECT_EQ(not_taken, 16 + 232);
  EXPECT_EQ(returns, 120);
  EXPECT_EQ(pass.back().target, 0x100u);

  const std::vector<Key> long_trace = instructions_of(CORVANE_MODEL_TRACES "/int_branch_long.zt");
  ASSERT_EQ(long_trace.size(), 200 * pass.size());
  for (std::size_t i = 0; i < long_trace.size(); ++i)
    if (!(long_trace[i] == pass[i % pass.size()])) FAIL() << "record " << i << " differs from the pass";
}

TEST(TraceGenerator, RefusesAFaultyListingNamingTheLine) {
  struct Case {
    const char* listing;
    int passes;
    const char* message;
  };
  const Case cases[] = {
      {"0x100 7c632214 add R3,R3,R5\n", 1, ":1: the word disassembles to \"add R3,R3,R4\", not \"add R3,R3,R5\""},
      {"0x100 7c632214 add R3,R3,R4\n0x108 7c632214 add R3,R3,R4\n", 1,
       ":2: the address does not follow the line before"},
      {"0x100 4082fffc bc 4,2,.-4\n", 1, ":1: a conditional branch needs its path"},
      {"0x100 7c632214 add R3,R3,R4 | taken\n", 1, ":1: only a branch has a path"},
      {"0x100 4e800020 blr\n", 1, ":1: a return before any call"},
      {"0x100 4c800420 bcctr- 4,0 | targets 0x100\n", 1, ":1: a conditional branch needs its path"},
      {"0x100 4c800420 bcctr- 4,0 | taken\n", 1,
       ":1: a branch to the count register, a system call or an interrupt return, and only they, have targets"},
      {"0x100 4e800420 bctr\n", 1, ":1: a branch to the count register, a system call or an interrupt return"},
      {"0x100 44000002 sc\n", 1, ":1: a branch to the count register, a system call or an interrupt return"},
      {"0x100 48000008 b .+8 | targets 0x100\n", 1, ":1: a branch to the count register, a system call or"},
      {"0x100 4e800420 bctr | targets 0x102\n", 1, ":1: targets are word addresses joined by '/'"},
      {"0x100 4c800420 bcctr- 4,0 | targets 0x100 taken\n", 1, ":1: unexpected \"taken\" in the path column"},
      {"0x100 42000102 bca 16,0,0x100\n", 1, ":1: a conditional branch needs its path"},
      {"0x100 48000202 ba 0x200\n", 1, "the path leaves the listing at 0x200"},
      {"0x100 48000008 b .+8\n", 1, "the path leaves the listing at 0x108"},
      {"0x100 7c632214 add R3,R3,R4\n", 2, "more than one pass needs a branch marked \"pass\""},
      {"0x100 90610008 stw R3,8(R1)\n", 1, ":1: a load or store needs its data address (data A)"},
      {"0x100 7c632214 add R3,R3,R4 | data 0x2000\n", 1, ":1: only a load, store, counted string form or stream touch has a data address"},
      {"0x100 90610008 stw R3,8(R1) | data 2000x\n", 1, ":1: a data address is one hex word"},
      {"0x100 7c642d2a stswx R3,R4,R5 | data 0x2000\n", 1,
       ":1: a counted string form needs its data address and its byte count (data A count N)"},
      {"0x100 7c642d2a stswx R3,R4,R5 | data 0x2000 count 0\n", 1, ":1: a byte count is from 1 to 127"},
      {"0x100 7c642d2a stswx R3,R4,R5 | data 0x2000 count 128\n", 1, ":1: a byte count is from 1 to 127"},
      {"0x100 7c642d2a stswx R3,R4,R5 | count 4 data 0x2000\n", 1, ":1: unexpected \"count\" in the path column"},
      {"0x100 90610008 stw R3,8(R1) | data 0x2000 count 4\n", 1, ":1: only a counted string form has a byte count"},
      {"0x100 7c0a5aac dst R10,R11,0 | data 0x4000\n", 1,
       ":1: a stream touch needs its data address and its descriptor (data A stream D)"},
      {"0x100 90610008 stw R3,8(R1) | data 0x2000 stream 0x02040020\n", 1,
       ":1: only a stream touch has a stream descriptor"},
      {"0x100 7c0a5aac dst R10,R11,0 | data 0x4000 stream\n", 1, ":1: a stream descriptor is one hex word"},
      {"0x100 7c0a5aac dst R10,R11,0 | data 0x4000 stream 0x02040020 0x1\n", 1,
       ":1: unexpected \"0x1\" in the path column"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing);
    const std::string listing = scratch_path("faulty.lst");
    write_file(listing, Bytes(c.listing, c.listing + std::char_traits<char>::length(c.listing)));
    const ToolRun run = run_tool(TRACE_GEN_PATH, {listing, std::to_string(c.passes), scratch_path("faulty.ff")}, {});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(c.message));
    std::remove(listing.c_str());
    std::remove(scratch_path("faulty.ff").c_str());
  }
}

}  // namespace
