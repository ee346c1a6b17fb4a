// The TLB's entries: class, tag and hash by page class and selector, the
// warm fill, the install's victim, the prefetched mark, the infinite
// switches, the fetch side's flush, both flushes and the slot print.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kernel/parms/run_parameters.hpp"
#include "support/threads/model_functions.hpp"
#include "tests/model/nest/translation/tlb_test_fixture.hpp"

namespace translation_test {
namespace {

// The class count is either 512 or a smaller one, and the hash constants scale with it. Three in
// the low five segment bits gives 3 x 512 / 32 = 48, so those bits land at the top of the class
// number.
constexpr std::int64_t kSelectorHash = kClasses == 512 ? 48 : 12;     // 3 x classes / 32
constexpr std::int64_t kAddressHash = kClasses == 512 ? 160 : 40;     // 5 x classes / 16
constexpr std::int64_t kLargeHash = kClasses == 512 ? 272 : 68;       // 17 x classes / 32

// A small page of class 0x34 (page numbers n x 512 apart share it).
constexpr std::int64_t page(std::int64_t n) { return (0x34 + n * 512) << 12 | 0x5a8; }

class TlbEntriesTest : public TlbTest {
 protected:
  void selectors(std::int64_t s, std::int64_t md, std::int64_t l) {
    st->small_page_tlb_hash = s;
    st->medium_page_tlb_hash = md;
    st->large_page_tlb_hash = l;
  }
  // Gives the way the install chose, read back from the record's repl_slot, or -1 when no answer
  // came, so a lost answer cannot pass for way 0. The fetch side's install goes through here too,
  // by its own method id.
  std::int64_t install(std::int64_t cycle, model::ref* r, model::MethodId id = m::L2cache::update_tlb_ref) {
    const std::vector<Answer> a = ask(cycle, id, r, 1);
    return a.empty() ? -1 : r->repl_slot;
  }
};

TEST_F(TlbEntriesTest, ClassTagAndHashByPageClassAndSelector) {
  struct Case {
    const char* what;
    std::int64_t k, small, medium, large, a, b, z, x, shift;
  };
  // The tag z is expected without the hash and the class x with it. With 512 classes and selector
  // 2, 0x5234 ^ 48 gives 0x5204, while the tag stays 0x5234. For the large page, segment bits
  // 0x1234 above address bits 5 give 0x12345; segment bits 12 to 16 hold 17, and 0x12345 ^ 272
  // gives 0x12255.
  const Case cases[] = {
      {"small", 0, 0, 0, 0, 0x05234678, 0x9a40, 0x5234, 0x5234, 0},
      {"medium", 1, 0, 0, 0, 0x05234678, 0x9a40, 0x523, 0x523, 0},
      {"large: the segment's low 16 bits above bits 24 to 27", 2, 0, 0, 0, 0x05234678, 0xabcd1234, 0x12345, 0x12345,
       12},
      {"small, selector 2, segment ending 00011", 0, 2, 0, 0, 0x05234678, 0x9a43, 0x5234, 0x5234 ^ kSelectorHash, 0},
      {"small, selector 1, 5 in bits 24 to 27", 0, 1, 0, 0, 0x05234678, 0x9a40, 0x5234, 0x5234 ^ kAddressHash, 0},
      {"medium, selector 1: unhashed", 1, 0, 1, 0, 0x05234678, 0x9a43, 0x523, 0x523, 0},
      {"medium, only the small selector set: unhashed", 1, 2, 0, 0, 0x05234678, 0x9a43, 0x523, 0x523, 0},
      {"large, selector 1: unhashed", 2, 0, 0, 1, 0x05234678, 0xabcd1234, 0x12345, 0x12345, 12},
      {"large, selector 2: unhashed", 2, 0, 0, 2, 0x05234678, 0xabcd1234, 0x12345, 0x12345, 12},
      {"large, selector 4: segment bits 12 to 16", 2, 0, 0, 4, 0x05234678, 0xabcd1234, 0x12345, 0x12345 ^ kLargeHash,
       12},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    selectors(k.small, k.medium, k.large);
    model::ref* r = data_ref(k.a, k.k, k.b);
    ASSERT_EQ(read(0, r), 1);  // a warm fill of the empty class
    // x is compared before any reduction to the class count: 0x5234 is far above 512.
    EXPECT_EQ(r->x, k.x);
    EXPECT_EQ(r->b, k.shift);
    EXPECT_EQ(r->c, k.b);
    // Checked only with a selector set. The row with just the small selector still expects the
    // medium class here, although its x stays unhashed.
    if (k.small + k.medium + k.large != 0) EXPECT_EQ(l2->page_select, k.k);  // set by the hash
    const model::Tlb_tag& e = way(k.x, 0);
    EXPECT_EQ(e.tag, k.z);
    EXPECT_EQ(e.size, k.k);
    EXPECT_EQ(e.segment, k.b);
  }
}

TEST_F(TlbEntriesTest, TheFetchSideHashesItsOwnAddressWord) {
  selectors(1, 0, 0);
  model::ref* r = fetch_ref(0x00234678);
  // The record's page address has 0 in bits 24 to 27 and i_addr has 5 there. Only a hash that
  // reads i_addr moves the class, with 512 classes from 0x234 to 0x294; hashing the page address
  // would leave 0x234.
  r->i_addr = 0x05000000;
  ASSERT_EQ(ask(0, m::L2cache::i_read_tlb_ref, r, 1).at(0).result, 1);
  EXPECT_EQ(r->x, 0x0234 ^ kAddressHash);
  EXPECT_EQ(way(r->x, 0).segment2, 0x66);
}

TEST_F(TlbEntriesTest, AnUnknownPageClassOrSelectorIsRuntimeError15) {
  struct Case {
    const char* what;
    model::MethodId id;
    std::int64_t k, selector;
    bool fetch;
  };
  const Case cases[] = {
      {"read, class 3", m::L2cache::read_tlb_ref, 3, 0, false},
      {"install, class -1", m::L2cache::update_tlb_ref, -1, 0, false},
      {"fetch read, class 3", m::L2cache::i_read_tlb_ref, 3, 0, true},
      {"fetch lookup, class 3", m::L2cache::i_tlb_lookup_ref, 3, 0, true},
      {"fetch install, class 3", m::L2cache::i_tlb_update_ref, 3, 0, true},
      {"small selector 5", m::L2cache::update_tlb_ref, 0, 5, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    selectors(k.selector, 0, 0);
    model::ref* r = k.fetch ? fetch_ref(0x1000, k.k) : data_ref(0x1000, k.k);
    pending = k.id;
    // The injected caller is the same for each row and pending tells it which method to run. It is
    // due at cycle 1, so the run to cycle 3 reaches it.
    T_inject(r, l2, &kernel::MethodOf<&timed_caller<model::ref>>::entry, 1.0);
    // The exit happens in the death test's child process, so the loop goes on in the parent, where
    // restart sets up the next row.
    EXPECT_EXIT(run_until_stop(3), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
  }
}

TEST_F(TlbEntriesTest, TheWarmFillTakesWaysZeroToThreeAndOnlyTheFifthPageMisses) {
  // Counts are compared with this starting value, so whatever was counted before the test does not
  // matter.
  const int primed = tlb_access_totals().count;
  for (std::int64_t n = 0; n < 4; ++n) {
    model::ref* r = data_ref(page(n), 0, 0x9a40, 1);
    ASSERT_EQ(read(10 * n, r), 1) << n;
    EXPECT_EQ(r->repl_slot, n);
    EXPECT_EQ(r->z, kClasses * 4);  // the TLB's entry count, handed to the priming count
    const model::Tlb_tag& e = way(0x34, n);
    // A data read stamps its way two cycles after the call: the fills at cycles 0, 10, 20 and 30
    // leave 2, 12, 22 and 32.
    EXPECT_EQ(e.tstamp, 10 * n + 2);
    EXPECT_EQ(e.t_initial, e.tstamp);
    EXPECT_EQ(e.trace_tlb, 1);
    EXPECT_EQ(e.valid, 1);
  }
  EXPECT_EQ(tlb_access_totals().count, primed + 4);
  model::ref* fifth = data_ref(page(4));
  // All four ways are taken, so the warm fill has no room: the page misses and the priming count
  // stays put.
  EXPECT_EQ(read(50, fifth), 0);
  EXPECT_EQ(tlb_access_totals().count, primed + 4);
  model::ref* again = data_ref(page(2));
  EXPECT_EQ(read(60, again), 1);
  EXPECT_EQ(again->repl_slot, 2);
  EXPECT_EQ(way(0x34, 2).tstamp, 62);
  // A hit renews only tstamp; t_initial keeps the cycle of the fill, 20 + 2.
  EXPECT_EQ(way(0x34, 2).t_initial, 22);
}

TEST_F(TlbEntriesTest, InstallsFillWayThreeFirstThenReplaceTheOldestStampTheHigherOfEqualOnes) {
  // With the warm fill off, a read of an empty class misses, and only installs put pages in.
  st->warm_tlb = 0;
  l2->tlb_arb = 1;
  l2->tlb_arb_busy_count = 3;
  EXPECT_EQ(read(0, data_ref(page(0))), 0);
  // In an empty class all stamps are 0 and the tie goes to the highest way, so pages 0 to 3 land
  // in ways 3, 2, 1 and 0.
  for (std::int64_t n = 0; n < 4; ++n) EXPECT_EQ(install(10 + n, data_ref(page(n))), 3 - n);
  EXPECT_EQ(l2->tlb_arb + l2->tlb_arb_busy_count, 0);  // the walk gives the token back
  EXPECT_EQ(read(20, data_ref(page(3))), 1);          // way 0 is the newest now
  EXPECT_EQ(install(30, data_ref(page(4))), 3);        // page 0, installed first
  // Equal stamps, older than those of ways 0 and 3, force the tie: way 2 must go before way 1.
  way(0x34, 1).tstamp = way(0x34, 2).tstamp = 5;
  EXPECT_EQ(install(31, data_ref(page(5))), 2);
  // Stamps past 2^32 - 1 still have a victim.
  for (std::int64_t w = 0; w < 4; ++w) way(0x34, w).tstamp = (std::int64_t{1} << 33) + 10 - w;
  // Way 3 holds the smallest of the large stamps, 2^33 + 7, so it is the victim.
  EXPECT_EQ(install(32, data_ref(page(6))), 3);
  EXPECT_EQ(way(0x34, 3).tag, 0x34 + 6 * 512);
}

TEST_F(TlbEntriesTest, ThePrefetchedMarkIsReportedAndClearedByDemandAndFetchHits) {
  ASSERT_EQ(read(0, data_ref(page(0))), 1);
  model::ref* f = fetch_ref(page(1));
  ASSERT_EQ(ask(3, m::L2cache::i_read_tlb_ref, f, 1).at(0).result, 1);
  // The marks are set by hand, page 0 being in way 0 and page 1 in way 1 after the two warm fills.
  way(0x34, 0).prefetched = way(0x34, 1).prefetched = 1;
  struct Step {
    const char* what;
    bool fetch;
    std::int64_t kind, abcd, mark_after;
  };
  // The rows depend on their order: the first must leave the mark for the second to report, and
  // the third finds it gone.
  const Step steps[] = {
      {"data prefetch kind: reported, kept", false, 1, 1, 1},
      {"demand: reported, cleared", false, 0, 1, 0},
      {"demand again", false, 0, 0, 0},
  };
  std::int64_t cycle = 10;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    model::ref* r = data_ref(page(0));
    r->prefetch = s.kind;
    ASSERT_EQ(read(cycle, r), 1);
    EXPECT_EQ(r->abcd, s.abcd);
    EXPECT_EQ(way(0x34, 0).prefetched, s.mark_after);
    cycle += 5;
  }
  model::ref* fetch = fetch_ref(page(1));
  ASSERT_EQ(ask(cycle, m::L2cache::i_read_tlb_ref, fetch, 1).at(0).result, 1);
  EXPECT_EQ(fetch->abcd, 1);
  EXPECT_EQ(way(0x34, 1).prefetched, 0);
  // A fetch-side install keeps the mark it replaces, a data-side one clears it.
  st->warm_tlb = 0;
  // The stamps run from 1 in way 0 to 4 in way 3, so the first install takes way 0. That gives it
  // a current stamp, which makes way 1 the oldest for the second install.
  for (std::int64_t w = 0; w < 4; ++w) way(0x34, w) = {1, 0, 0, 0, 1 + w, 0, 0, 0, 1, 0};
  EXPECT_EQ(install(cycle + 1, fetch_ref(page(7)), m::L2cache::i_tlb_update_ref), 0);
  EXPECT_EQ(way(0x34, 0).prefetched, 1);
  EXPECT_EQ(install(cycle + 2, data_ref(page(8))), 1);
  EXPECT_EQ(way(0x34, 1).prefetched, 0);
  EXPECT_EQ(l2->tlb_pre[0x34].fetched, 0);
}

TEST_F(TlbEntriesTest, TheInfiniteSwitchesHitAfterTheirWaitsAndTouchNothing) {
  st->tlb_infinite = st->itlb_infinite = 1;
  model::ref* r = data_ref(page(0));
  // Values no lookup here would leave behind: their sum is still 16 afterwards only if the
  // infinite hit wrote neither field.
  r->repl_slot = 9;
  r->abcd = 7;
  const std::vector<Answer> data = ask(4, m::L2cache::read_tlb_ref, r);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].result, 1);
  // Two cycles for the data read and, below, six for the fetch lookup: the infinite switch skips
  // the search but not the wait.
  EXPECT_EQ(data[0].cycle, 6);
  model::ref* f = fetch_ref(page(0), 0, 1);
  const std::vector<Answer> fetch = ask(20, m::L2cache::i_tlb_lookup_ref, f);
  ASSERT_EQ(fetch.size(), 1u);
  EXPECT_EQ(fetch[0].result, 1);
  EXPECT_EQ(fetch[0].cycle, 26);
  EXPECT_EQ(r->repl_slot + r->abcd, 16);
  for (std::int64_t w = 0; w < 4; ++w) EXPECT_EQ(way(0x34, w).tstamp, 0);
  EXPECT_EQ(st->IC_TRANS[1][0][3].count, 1);
  // The index number_of_traces lies one past the last thread's row, and the hit is counted there
  // as well as under its own thread.
  EXPECT_EQ(st->IC_TRANS_TLB[kernel::run_parameters.number_of_traces][0][0][3].count, 1);
}

TEST_F(TlbEntriesTest, AFetchLookupHitsAfterSixCyclesUnlessItsThreadsFetchIsFlushed) {
  struct Case {
    const char* what;
    std::int64_t flushed_thread, flush_cycle;
    bool answered;
  };
  // The call is made at cycle 0 and would be answered at cycle 6. A flush of the same thread
  // counts if it falls after the call and up to the answering cycle: 3 and 6 drop the lookup, 0
  // does not.
  const Case cases[] = {
      {"no flush", -1, 0, true},
      {"own flush in the cycle of the call", 1, 0, true},
      {"own flush in the third cycle", 1, 3, false},
      {"own flush in the sixth cycle", 1, 6, false},
      {"another thread's flush", 0, 3, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    if (k.flushed_thread >= 0) st->flush_ifetching[k.flushed_thread].xtime = k.flush_cycle;
    model::ref* f = fetch_ref(page(0), 0, 1);
    f->wg = 1;
    f->branch_taken = 1;
    f->prefetch = 5;
    const std::vector<Answer> a = ask(0, m::L2cache::i_tlb_lookup_ref, f, 10);
    EXPECT_EQ(a.size(), k.answered ? 1u : 0u);
    EXPECT_EQ(st->IC[1][1][19].count, k.answered ? 0 : 1);
    // A dropped lookup leaves the answer list empty, so a[0] must not be read.
    if (!k.answered) continue;
    EXPECT_EQ(a[0].result, 1);  // the warm fill
    EXPECT_EQ(a[0].cycle, 6);
    EXPECT_EQ(f->prefetch, 0);
    EXPECT_EQ(way(0x34, 0).tstamp, 6);
  }
}

TEST_F(TlbEntriesTest, InvalidatingKeepsStampsAndClearingStampsKeepsValidMarks) {
  for (std::int64_t n = 0; n < 4; ++n) ASSERT_EQ(read(n * 3, data_ref(page(n))), 1);
  auto* op = record<model::inst>();
  ASSERT_EQ(ask(20, m::L2cache::flush_all_tlb_inst, op, 1).at(0).result, 1);
  // The warm fill goes by the stamps, not by the valid marks. Because they stay nonzero here, the
  // invalidated ways do not count as empty and both reads below miss.
  for (std::int64_t w = 0; w < 4; ++w) EXPECT_NE(way(0x34, w).tstamp, 0);
  EXPECT_EQ(read(30, data_ref(page(1))), 0);  // no hit and no warm fill
  EXPECT_EQ(read(35, data_ref(page(9))), 0);

  restart();
  for (std::int64_t n = 0; n < 4; ++n) ASSERT_EQ(read(n * 3, data_ref(page(n))), 1);
  start<model::inst>(m::L2cache::flush_tlb_inst, l2);
  run_cycles(2);
  // This flush is started without waiting for an answer, so its end is seen from its record being
  // gone.
  EXPECT_EQ(agents_with_data(kernel::type_id::inst), 0);
  for (std::int64_t w = 0; w < 4; ++w) {
    EXPECT_EQ(way(0x34, w).tstamp, 0);
    EXPECT_EQ(way(0x34, w).valid, 1);
  }
  model::ref* r = data_ref(page(3));
  EXPECT_EQ(read(30, r), 1);  // filled again, from way 0
  // Page 3 was in way 3, which is still marked valid, yet the read ends in way 0: zero stamps make
  // the whole class count as empty.
  EXPECT_EQ(r->repl_slot, 0);
}

TEST_F(TlbEntriesTest, TheSlotPrintShowsTheFirst24Slots) {
  l2->tlb_arb_req[0] = {1, 1, 12, 1, 0, 77, 1, 2};
  // A waiting slot past the printed range, which must not show up in the output.
  l2->tlb_arb_req[30].valid = 1;
  auto* r = record<model::ref>();
  testing::internal::CaptureStderr();
  ASSERT_EQ(ask(5, m::L2cache::look_at_tlb_req_ref, r, 1).at(0).result, 1);
  const std::string out = testing::internal::GetCapturedStderr();
  std::string expected = "TLB_ARB_REQ at 10" + std::to_string(5.0) + " ---------\n";
  expected += "slot  0 - valid 1 id 77 trace 1 type 1 side 2 priority 1 go 0 tstamp       12\n";
  for (int k = 1; k < 24; ++k) {
    char line[120];
    // The slot number takes two columns and the stamp eight, so the text must match to the blank.
    std::snprintf(line, sizeof line, "slot %2d - valid 0 id 0 trace 0 type 0 side 0 priority 0 go 0 tstamp        0\n", k);
    expected += line;
  }
  expected += "--------------------------------\n";
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace translation_test
