// The address and translation of a fetch, on and off the traced path.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "support/fetch_groups/fetch_groups.hpp"
#include "support/fetch_groups/lookup_writes.hpp"
#include "tests/support/wrong_path/reader_fixture.hpp"

namespace wrong_path_test {
namespace {

struct Outputs {
  std::int64_t id = -1, ea = -1, iaddr_b = -1, iaddr_c = -1, iaddr_d = -1, raddr_a = -1, raddr_b = -1,
               page_class = -1;
  bool operator==(const Outputs&) const = default;
};

void PrintTo(const Outputs& o, std::ostream* out) {
  *out << std::hex << "{id " << o.id << " ea " << o.ea << " b " << o.iaddr_b << " c " << o.iaddr_c << " d "
       << o.iaddr_d << " ra " << o.raddr_a << " rb " << o.raddr_b << " class " << o.page_class << "}";
}

class FetchAddressesTest : public ReaderTest {
 protected:
  // Fresh readers may stand where another test's stood, with another ring.
  void SetUp() override {
    ReaderTest::SetUp();
    for (int t = 0; t < kThreads; ++t) fetch_group::lookup_inputs_written(t);
  }

  int fetch(int t, Outputs& o) {
    return get_ifetch_addresses(t, &o.id, &o.ea, &o.iaddr_b, &o.iaddr_c, &o.iaddr_d, &o.raddr_a, &o.raddr_b,
                                &o.page_class);
  }
  model::Inst_tag& translated(int t, std::int64_t n, std::int64_t iaddr) {
    model::Inst_tag& r = put(t, n, iaddr);
    r.iaddr_b = 0x12;
    r.iaddr_c = 0x34;
    r.iaddr_d = 0x56;
    r.raddr_a = 0x7000 + iaddr;
    r.raddr_b = 0x78;
    r.iipage_size = 0;
    return r;
  }
};

TEST_F(FetchAddressesTest, CorrectPathTakesTheRingRecordAndSavesItsTranslation) {
  translated(1, 1, 0x10002340);
  reader(1).head_count = 1;
  group(1).fetch_addr = 0x10002340;
  Outputs o;
  EXPECT_EQ(fetch(1, o), 0);
  EXPECT_EQ(o, (Outputs{1, 0x10002340, 0x12, 0x34, 0x56, 0x7000 + 0x10002340, 0x78, 0}));

  // Off the path the saved translation stays, with raddr_a hashed from the
  // fetch address (mode 4: segment bits over the offset).
  kernel::run_parameters.hash_addresses_i = 4;
  group(1).fetch_addr = 0x10002380;
  EXPECT_EQ(fetch(1, o), 1);
  EXPECT_EQ(o, (Outputs{0, 0x10002380, 0x12, 0x34, 0x56, 0x20002380, 0x78, 0}));
}

TEST_F(FetchAddressesTest, FullRealAddressOffThePath) {
  kernel::run_parameters.use_full_ra_i = 1;
  translated(0, 1, 0x4000).raddr_a = 0xFFFFF000;  // a real page with the top bit set
  group().fetch_addr = 0x4000;
  Outputs o;
  fetch(0, o);
  group().fetch_addr = 0x4ABC;
  EXPECT_EQ(fetch(0, o), 1);
  EXPECT_EQ(o.raddr_a, static_cast<std::int32_t>(0xFFFFFABC));  // sign-extended from 32 bits
}

TEST_F(FetchAddressesTest, PendingRedirectComparesTheRestartPointOnly) {
  translated(0, 1, 0x1000);
  put(0, 5, 0x2000, 2, 2);
  translated(0, 6, 0x2004);
  reader().head_count = 1;
  reader().resolve = 5;  // restarts at the next first member, record 6
  model::Decode_buf_save0_tag previous{};
  previous.inst[0] = reader().I[6];
  make_branch(previous.inst[0], true);  // would leave the path if it were judged
  reader().pdb = reinterpret_cast<std::int64_t>(&previous);

  Outputs o;
  group().fetch_addr = 0x1000;
  EXPECT_EQ(fetch(0, o), 1);
  group().fetch_addr = 0x2004;
  EXPECT_EQ(fetch(0, o), 0);
  EXPECT_EQ(o.id, 6);
}

// The search for the restart point's instruction covers one ring: its last
// slot is still found, a ring of later members only is a consistency stop.
TEST_F(FetchAddressesTest, TheRestartSearchCoversOneRingAndStopsOnARingWithoutAnInstructionStart) {
  for (model::Inst_tag& r : reader().I) r.expand_seq = 2;
  reader().resolve = 5;
  Outputs o;
  EXPECT_EXIT(fetch(0, o), ::testing::ExitedWithCode(1),
              "ERROR: trace 0 ring holds no first member of an instruction from record 5 on");
  translated(0, 5 + kRingSize - 1, 0x5000);  // the last slot searched
  group().fetch_addr = 0x5000;
  EXPECT_EQ(fetch(0, o), 0);
  EXPECT_EQ(o.id, 5 + kRingSize - 1);
}

TEST_F(FetchAddressesTest, PreviousGroupDecidesUnlessRedirectedByTheTargetCache) {
  translated(0, 9, 0x3000);
  reader().head_count = 9;
  group().fetch_addr = 0x3000;
  model::Decode_buf_save0_tag previous{};
  previous.fetch_addr = 0x2FF0;  // word 4 of 8
  previous.inst[4] = reader().I[9];
  previous.inst[4].iaddr = 0x2FF0;
  make_branch(previous.inst[4], true);  // taken, and not predicted
  reader().pdb = reinterpret_cast<std::int64_t>(&previous);

  Outputs o;
  EXPECT_EQ(fetch(0, o), 1);
  previous.guess_taken = 1;
  previous.br_addr = 0x2FF0;
  fetch_group::lookup_inputs_written(0);
  EXPECT_EQ(fetch(0, o), 0);
  EXPECT_EQ(o.id, 9);

  previous.guess_taken = 0;
  previous.btac_redirect = 1;
  fetch_group::lookup_inputs_written(0);
  Outputs kept;
  EXPECT_EQ(fetch(0, kept), 0);
  EXPECT_EQ(kept.id, -1);  // left as it was
  EXPECT_EQ(kept.iaddr_b, 0x12);
  kept.id = 7;  // and so again from the kept answer
  EXPECT_EQ(fetch(0, kept), 0);
  EXPECT_EQ(kept.id, 7);
}

// A held fetch asks again with the same key. The four- and eight-thread builds
// give it the kept answer until the key changes or a write of what the look-up
// reads is reported for the thread, and their debug builds look up again and
// stop on a write that was not reported; the other builds read the ring every
// time.
TEST_F(FetchAddressesTest, ARepeatedKeyGivesTheKeptAnswerUntilAWriteIsReported) {
  translated(0, 1, 0x1000);
  group().fetch_addr = 0x1000;
  Outputs first;
  EXPECT_EQ(fetch(0, first), 0);
  fetch_group::lookup_inputs_written(1);  // another thread's write
  EXPECT_EQ(fetch_group::lookup_answer_kept(0), fetch_group::kLookupKept);
  Outputs again;
  EXPECT_EQ(fetch(0, again), 0);
  EXPECT_EQ(again, first);

  reader().I[1].iaddr_b = 0x99;  // written in place
  if constexpr (fetch_group::kLookupKept) {
#ifdef NDEBUG
    EXPECT_EQ(fetch(0, again), 0);
    EXPECT_EQ(again, first);
#else
    EXPECT_DEATH(fetch(0, again), "fresh_path == k.path");
#endif
    fetch_group::lookup_inputs_written(0);
  }
  EXPECT_FALSE(fetch_group::lookup_answer_kept(0));
  EXPECT_EQ(fetch(0, again), 0);
  EXPECT_EQ(again.iaddr_b, 0x99);
}

TEST_F(FetchAddressesTest, EachKeyFieldTakesTheAddressesAgain) {
  model::Decode_buf_save0_tag left{};  // a previous group whose taken branch left the path
  make_branch(left.inst[0], true);
  left.inst[0].id = 1;
  model::Decode_buf_save0_tag other{};
  other.fetch_addr = 0x1000;
  struct Case {
    const char* name;
    std::function<void()> change;
    int path;
    std::int64_t id;
  };
  const Case cases[] = {
      {"head", [&] { reader().head_count = 2; }, 0, 2},
      {"restart point", [&] { reader().resolve = 2; }, 0, 2},
      {"fetch address", [&] { group().fetch_addr = 0x1004; }, 1, 0},
      {"previous group", [&] { reader().pdb = reinterpret_cast<std::int64_t>(&left); }, 1, 0},
      {"decode buffer", [&] { reader().dbuf.addr = &other; }, 0, 5},
  };
  translated(0, 2, 0x1000);
  for (const Case& c : cases) {
    translated(0, 1, 0x1000);
    reader().head_count = 1;
    reader().resolve = reader().pdb = 0;
    reader().dbuf.addr = &group();
    group().fetch_addr = 0x1000;
    fetch_group::lookup_inputs_written(0);
    Outputs o;
    EXPECT_EQ(fetch(0, o), 0);
    reader().I[1].id = 5;  // written in place, not reported
    c.change();
    EXPECT_EQ(fetch(0, o), c.path) << c.name;
    EXPECT_EQ(o.id, c.id) << c.name;
  }
}

TEST_F(FetchAddressesTest, WrongPathRealAddressByHashMode) {
  struct Case {
    std::int32_t mode;
    std::int64_t a, b, expected;
  };
  const Case cases[] = {
      {0, 0x10002340, 0x12, 0x10002340},
      {1, 0x10002340, 0x1234, ((0x1234 ^ 0x1) & 0xFFF) << 16 ^ 0x10002340},
      {2, 0x30002340, 0x12, (0x30002340 ^ ((16 * 0x12 + 3) << 12)) & 0x0FFFFFFF},
      {3, 0x10002340, 0x12, (0x20000000 + 0x2340) ^ (0x12 << 12)},
      {4, 0x10002340, 0x12, 0x20002340},
      {5, 0x10002340, 0x1234, ((((0x1234 ^ 0x1) & 0xFFF) << 16 ^ 0x10002340) & 0x0FFFFFFF) | 0x40000000},
      {9, 0x10002340, 0x12, 0x10002340},
  };
  // The saved translation comes from a correct-path fetch at 0x1000; `guarded`
  // puts the saved high word in the guarded range.
  auto wrong_path_raddr = [&](const Case& c, bool guarded) {
    kernel::run_parameters.hash_addresses_i = c.mode;
    model::Inst_tag& r = translated(0, 1, 0x1000);
    r.iaddr_b = c.b;
    r.iaddr_d = guarded ? 0xABC00000 : 0xABD00000;
    reader().head_count = 1;
    group().fetch_addr = 0x1000;
    Outputs o;
    fetch(0, o);
    group().fetch_addr = c.a;
    EXPECT_EQ(fetch(0, o), 1);
    return o.raddr_a;
  };
  for (const Case& c : cases) EXPECT_EQ(wrong_path_raddr(c, false), c.expected) << c.mode;

  // A guarded address keeps the fetch address in modes 3 to 5 only.
  kernel::run_parameters.identify_guarded_i = 1;
  reader().guarded_mask_i = 0xABC;
  for (const Case& c : cases) {
    const bool kept = c.mode >= 3 && c.mode <= 5;
    EXPECT_EQ(wrong_path_raddr(c, true), kept ? c.a : c.expected) << c.mode;
    EXPECT_EQ(wrong_path_raddr(c, false), c.expected) << c.mode;
  }
}

}  // namespace
}  // namespace wrong_path_test
