// Initial values of new structures: every word written, the listed ones with
// their values, whatever the block held before.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "model/meta/structure_catalog.hpp"
#include "model/meta/vocabulary.hpp"
#include "tests/model/meta/vocabulary_walk.hpp"

namespace {

// Checks that initialize_structure writes the whole user part of types 1 to 24, by starting from
// blocks filled with a non-zero pattern so that a skipped word stands out. Each row of kDefaults
// gives a type id, a path without indexes and one value for each build. elements_on_path turns a
// path into a number of words, and the main test checks both the values and that number. The other
// tests cover ids outside the range, values that depend on the thread count, and blocks reused by
// the kernel allocator.
struct Default {
  int type;
  const char* path;
  std::int64_t value[4];  // one-, two-, four- and eight-thread builds
};

// Every non-zero initial value; every element of every array on the path.
const Default kDefaults[] = {
    {5, "prev_rcq_prec", {100, 100, 100, 100}},
    {10, "want_issue_q", {1, 1, 1, 1}},
    {13, "L4_pf_ahead", {8, 8, 8, 8}},
    {13, "mem_to_L4_latency", {80, 80, 80, 80}},
    {13, "L4_mem_bus_hold_delay", {6, 6, 16, 6}},
    {13, "L4_prefetch_cycles", {1, 1, 1, 1}},
    {13, "gps_scroll_id", {1, 1, 1, 1}},
    {13, "fast_stwcx_vs_sync", {1, 1, 1, 1}},
    {13, "cosk_concurrent_bypass_winner", {1, 1, 1, 1}},
    {13, "lsqa_nest", {1, 1, 1, 1}},
    {13, "lsqa_nest_debug", {16, 16, 16, 16}},
    {13, "pre_selected_bypass", {1, 1, 1, 1}},
    {13, "ciu_request_time", {1, 1, 1, 1}},
    {13, "ciu_request_time_iside", {1, 1, 1, 1}},
    {13, "mwa_threshold", {20, 20, 20, 20}},
    {13, "reload_bus_width", {1, 1, 1, 1}},
    {13, "chiplet_read_time", {8, 8, 8, 8}},
    {13, "chiplet_read_64_time", {4, 4, 4, 4}},
    {13, "chiplet_write_time", {16, 16, 16, 16}},
    {13, "chiplet_write_64_time", {8, 8, 8, 8}},
    {13, "chiplet_req_avl", {1, 1, 1, 1}},
    {15, "alignment_test1", {123456789, 123456789, 123456789, 123456789}},
    {15, "alignment_test2", {123456789, 123456789, 123456789, 123456789}},
    {15, "alignment_test3", {123456789, 123456789, 123456789, 123456789}},
    {15, "dump_count", {1000000, 1000000, 1000000, 1000000}},
    {15, "dump_interval2", {1000000, 1000000, 1000000, 1000000}},
    {15, "dump_max", {1000000, 1000000, 1000000, 1000000}},
    {15, "warm_tlb", {1, 1, 1, 1}},
    {15, "kill_stream_after_page", {1, 1, 1, 1}},
    {15, "last_thread_dispatched", {1, 1, 1, 1}},
    {15, "alignment_test4", {123456789, 123456789, 123456789, 123456789}},
    {15, "any_flush.tstamp", {999000000, 999000000, 999000000, 999000000}},
    {15, "fxu_issue.tstamp", {999000000, 999000000, 999000000, 999000000}},
    {15, "fpu_issue.tstamp", {999000000, 999000000, 999000000, 999000000}},
    {15, "cru_issue.tstamp", {999000000, 999000000, 999000000, 999000000}},
    {15, "bru_issue.tstamp", {999000000, 999000000, 999000000, 999000000}},
    {15, "ifetch_after_refetch.count", {2, 2, 2, 2}},
    {15, "alignment_test5", {123456789, 123456789, 123456789, 123456789}},
    {15, "examine_L3", {1, 1, 1, 1}},
    {15, "L2_castout_policy", {1, 1, 1, 1}},
    {15, "alignment_test6", {123456789, 123456789, 123456789, 123456789}},
    {17, "tessel_prq.ramp_num", {1, 1, 1, 1}},
    {17, "tessel_prq_allocate.stream_id", {16, 16, 12, 16}},
    {17, "delta_index_table.my_head", {1000000, 1000000, 1000000, 1000000}},
    {17, "delta_table.next", {1000000, 1000000, 1000000, 1000000}},
    {19, "decoder_first_miss_pri_t", {10, 10, 10, 10}},
    {19, "decoder_first_miss_pri_erat_t", {10, 10, 10, 10}},
    {19, "current_decode_slot_2", {1, 1, 1, 1}},
    {19, "bb_size_exception", {4, 4, 4, 4}},
    {19, "grupless_gtag.count", {1, 1, 1, 1}},
    {19, "complete.ntf_op_number", {999, 999, 999, 999}},
    {19, "delayed_flushing_delta", {1, 1, 1, 1}},
    {19, "threads_flushed_max", {1, 1, 1, 1}},
    {19, "flush.saw_disp", {1, 1, 1, 1}},
    {19, "flush.saw_cr_disp", {1, 1, 1, 1}},
    {19, "flush.saw_reuse_cr_disp", {1, 1, 1, 1}},
    {19, "lsqa_init_delay", {1, 1, 1, 1}},
    {19, "lsqa_reject_delay", {1, 1, 1, 1}},
    {19, "lsqa_size", {8, 8, 8, 8}},
    {19, "lsqa_hang_detect", {1, 1, 1, 1}},
    {19, "lsqa_lrq_total", {10, 10, 10, 10}},
    {19, "lsqa_srq_total", {10, 10, 10, 10}},
    {19, "rq_request_num", {1, 1, 1, 1}},
    {19, "gpr_rename.uq_dealloc", {1, 1, 1, 1}},
    {19, "gpr_swap_rtag.index", {1000, 1000, 1000, 1000}},
    {19, "fpr_swap_rtag.index", {1000, 1000, 1000, 1000}},
    {19, "gpr.b_index", {1000, 1000, 1000, 1000}},
    {19, "gpr.h_index", {1000, 1000, 1000, 1000}},
    {19, "gpr.s_index", {1000, 1000, 1000, 1000}},
    {19, "umapper_buffer.b_index", {1000, 1000, 1000, 1000}},
    {19, "umapper_buffer.h_index", {1000, 1000, 1000, 1000}},
    {19, "umapper_buffer.s_index", {1000, 1000, 1000, 1000}},
    {19, "gpr_sar.uq_dealloc", {1, 1, 1, 1}},
    {19, "fpr_sar.uq_dealloc", {1, 1, 1, 1}},
    {19, "fpr_side_latch.rreg", {1000, 1000, 1000, 1000}},
    {19, "gpr_side_latch.rreg", {1000, 1000, 1000, 1000}},
    {19, "fpr_rename.uq_dealloc", {1, 1, 1, 1}},
    {19, "fpr.b_index", {1000, 1000, 1000, 1000}},
    {19, "fpr.h_index", {1000, 1000, 1000, 1000}},
    {19, "fpr.s_index", {1000, 1000, 1000, 1000}},
    {19, "cr_rename.uq_dealloc", {1, 1, 1, 1}},
    {19, "cr.b_index", {1000, 1000, 1000, 1000}},
    {19, "cr.h_index", {1000, 1000, 1000, 1000}},
    {19, "cr.s_index", {1000, 1000, 1000, 1000}},
    {19, "lkct_rename.uq_dealloc", {1, 1, 1, 1}},
    {19, "lkct.b_index", {1000, 1000, 1000, 1000}},
    {19, "lkct.h_index", {1000, 1000, 1000, 1000}},
    {19, "lkct.s_index", {1000, 1000, 1000, 1000}},
    {19, "xer_rename.uq_dealloc", {1, 1, 1, 1}},
    {19, "xer.b_index", {1000, 1000, 1000, 1000}},
    {19, "xer.h_index", {1000, 1000, 1000, 1000}},
    {19, "xer.s_index", {1000, 1000, 1000, 1000}},
    {19, "vmx_rename.uq_dealloc", {1, 1, 1, 1}},
    {19, "vmx.s_index", {1000, 1000, 1000, 1000}},
    {19, "vmx.h_index", {1000, 1000, 1000, 1000}},
    {19, "vmx.i_index", {1000, 1000, 1000, 1000}},
    {19, "vmx.b_index", {1000, 1000, 1000, 1000}},
    {19, "fpscr_rename.uq_dealloc", {1, 1, 1, 1}},
    {19, "non_rename.uq_dealloc", {1, 1, 1, 1}},
    {19, "regs_written_reach", {20, 20, 20, 20}},
    {23, "pat_cache_wrong", {2, 2, 2, 2}},
    {23, "wg_use_pattern_cache", {1, 1, 1, 1}},
    {23, "wg_use_count_cache", {1, 1, 1, 1}},
    {23, "clear_pat_cache_on_change", {1, 1, 1, 1}},
    {23, "pat_cache_predict_on_flush", {1, 1, 1, 1}},
    {23, "pattern_redirect_pen", {1, 1, 1, 1}},
    {23, "bcctr_select_num", {1, 1, 1, 1}},
    {23, "bcctr_replace_pat", {100, 100, 100, 100}},
    {23, "bcctr_replace_pat_cg", {1, 1, 1, 1}},
    {23, "bcctr_cont_pat_cache", {3, 3, 3, 3}},
    {23, "pat_incr", {1, 1, 1, 1}},
    {23, "pat_decr", {1, 1, 1, 1}},
    {23, "pat_or_cc_repl_use", {3, 3, 3, 3}},
    {23, "LBT.ctr", {0, 0, 1, 0}},
    {23, "br_issue_id", {1, 1, 1, 1}},
    {23, "bcp8_conf.ctr", {0, 0, 3, 0}},
    {24, "ifu_can_go", {1, 1, 1, 1}},
    {24, "fetch_state", {5, 5, 5, 5}},
    {24, "bb_count", {1, 1, 1, 1}},
    {24, "f_count", {1, 1, 1, 1}},
    {24, "alloc_btag", {1, 1, 1, 1}},
    {24, "can_proceed", {1, 1, 1, 1}},
    {24, "eat_counter", {1, 1, 1, 1}},
    {24, "BHT.ctr", {1, 1, 1, 1}},
    {24, "GHT.ctr", {1, 1, 1, 1}},
    {24, "GHT.arb", {1, 1, 1, 1}},
    {24, "GHT2.ctr", {1, 1, 1, 1}},
    {24, "GHT2.arb", {1, 1, 1, 1}},
    {24, "ARB.arb", {1, 1, 1, 1}},
    {24, "LBT.ctr", {1, 1, 1, 1}},
    {24, "cand.ctr", {1, 1, 1, 1}},
    {24, "btac_random_count", {8, 8, 8, 8}},
    {24, "pfetch_req_id", {100000000, 100000000, 100000000, 100000000}},
};

// Number of words that one path of kDefaults covers in a structure of `type`.
std::uint64_t elements_on_path(int type, const std::string& path) {
  // The field lists are numbered in one table in which a type's own list stands at its type id;
  // the walk starts there and moves to a record's list through fields.
  std::size_t list = type;
  std::uint64_t n = 1;
  // The last name has no dot behind it, so the search result is cut to the path length and the
  // loop ends when at passes it. For "flush.saw_disp" the first name ends at 5 and the second
  // starts at 6; that one ends at 14, and at becomes 15.
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t dot = std::min(path.find('.', at), path.size());
    std::string name = path.substr(at, dot - at);
    const auto& l = meta_test::list(list);
    const model::meta::VarEntry* found = nullptr;
    for (std::uint32_t i = 0; i < l.count; ++i)
      if (name == meta_test::tables().entries[l.first + i].name) found = &meta_test::tables().entries[l.first + i];
    // Zero marks a name that is not in its list; the caller asserts a count above zero, so a
    // misspelt row fails there.
    if (!found) return 0;
    // Array sizes multiply along the path: a single field in a record array of 4, inside a record
    // array of 8, stands for 32 words.
    n *= meta_test::elements(*found);
    list = found->fields;
    at = dot + 1;
  }
  return n;
}

// A heap block of the type's size with every byte 0xA5, its header naming the type.
std::unique_ptr<std::uint64_t[]> garbage_block(int type) {
  // user_size is in bytes and does not include the header, so the header is added before the
  // division into 8-byte words.
  std::size_t words = (sizeof(Header) + model_type_catalog().user_size[type]) / 8;
  std::unique_ptr<std::uint64_t[]> block(new std::uint64_t[words]);
  // The pattern must not be zero, or a word that the initializer skipped would look like a correct
  // zero default.
  std::memset(block.get(), 0xA5, words * 8);
  // Set after the fill, which would overwrite it; the other header fields keep the pattern.
  reinterpret_cast<Header*>(block.get())->type = type;
  return block;
}

// The result refers into the block, which the caller keeps owning and must keep alive. T has to be
// the structure of the type id in the header, since the cast does not check it.
template <class T>
T& initialized(std::unique_ptr<std::uint64_t[]>& block) {
  auto* h = reinterpret_cast<Header*>(block.get());
  initialize_structure(0, h->type, h);
  return *static_cast<T*>(user_part(h));
}

TEST(StructureDefaults, EveryWordHoldsItsInitialValue) {
  std::map<std::pair<int, std::string>, std::int64_t> expected;
  std::map<int, std::uint64_t> listed_words;
  for (const Default& d : kDefaults) {
    // A value of 0 in the running build gets no entry, so a non-zero word there fails as unlisted.
    // LBT.ctr of type 23 is such a row: it is listed with 1 for four threads and with 0 for the
    // other builds.
    if (d.value[meta_test::kBuild] == 0) continue;
    expected[{d.type, d.path}] = d.value[meta_test::kBuild];
    std::uint64_t n = elements_on_path(d.type, d.path);
    ASSERT_GT(n, 0u) << d.path;
    // Adds up how many words of the type should be non-zero, over the rows that apply to this
    // build.
    listed_words[d.type] += n;
  }
  for (int type = 1; type <= 24; ++type) {
    auto block = garbage_block(type);
    auto* h = reinterpret_cast<Header*>(block.get());
    // A copy of the whole header, pattern bytes included, so that a write to one of its fields
    // shows up in the comparison.
    Header before = *h;
    initialize_structure(0, type, h);
    EXPECT_EQ(std::memcmp(&before, h, sizeof(Header)), 0) << "header touched, type " << type;
    const auto* words = static_cast<const std::int64_t*>(user_part(h));
    std::uint64_t nonzero = 0;
    for (std::size_t i = 0; i < model_type_catalog().user_size[type] / 8; ++i) {
      if (words[i] == 0) continue;
      ++nonzero;
      // path_at takes an offset counted from the start of the header, hence the added header size;
      // its result has to have the same form as the paths in the table, without indexes.
      std::string path = meta_test::path_at(type, sizeof(Header) + 8 * i);
      auto e = expected.find({type, path});
      // Fatal, because the next check dereferences the iterator.
      ASSERT_NE(e, expected.end()) << "type " << type << " word " << i << " (" << path << ") holds " << words[i];
      ASSERT_EQ(words[i], e->second) << path;
    }
    // The loop skips zero words, so it cannot see a default that was left at 0. The count does: if
    // one element of an array with default 1 stayed zero, nonzero would be one less than the
    // listed number. For a type without rows the map gives 0, so its words must all be zero.
    EXPECT_EQ(nonzero, listed_words[type]) << "type " << type;
  }
}

TEST(StructureDefaults, OutsideTheTypeIdsNothingIsWritten) {
  std::uint64_t block[16];
  std::memset(block, 0xA5, sizeof block);
  // The ids just below and above the range 1 to 24, and a negative one; the block is much smaller
  // than a real structure may be, which is enough as nothing may be written.
  for (std::int64_t type : {0, 25, -1}) initialize_structure(0, type, reinterpret_cast<Header*>(block));
  for (std::uint64_t w : block) EXPECT_EQ(w, 0xA5A5A5A5A5A5A5A5u);
}

TEST(StructureDefaults, SentinelsAndBuildDependentValues) {
  // The block needs a name of its own, because the reference obtained from it is used until the
  // end of the test.
  auto stat_block = garbage_block(15);
  const auto& stat = initialized<model::stat_>(stat_block);
  for (std::int64_t s : {stat.alignment_test1, stat.alignment_test2, stat.alignment_test3,
                         stat.alignment_test4, stat.alignment_test5, stat.alignment_test6})
    EXPECT_EQ(s, 123456789);

  auto br_block = garbage_block(23);
  const auto& bru = initialized<model::br_unit>(br_block);
  // An element at high indexes shows that the fill reaches far into the array and not just its
  // first entry.
  EXPECT_EQ(bru.LBT[511][31].ctr, CORVANE_THREADS == 4 ? 1 : 0);
  EXPECT_EQ(bru.bcp8_conf[15][7].ctr, CORVANE_THREADS == 4 ? 3 : 0);

  auto gps_block = garbage_block(13);
  EXPECT_EQ(initialized<model::gps>(gps_block).L4_mem_bus_hold_delay, CORVANE_THREADS == 4 ? 16 : 6);
}

TEST(StructureDefaults, KernelAllocationGivesInitialValues) {
  // The kernel takes the structure sizes from the installed catalog, so this comes before the
  // first allocation.
  kernel::install_type_catalog(&model_type_catalog());
  // {donor, type}: a collected donor full of garbage (a type without pointers)
  // leaves its block to the next structure of its size class.
  const std::pair<int, int> cases[] = {{11, 9}, {11, 12}, {11, 11}, {2, 8}, {0, 10}};
  for (auto [donor, type] : cases) {
    // Donor 0 stands for no donor: type 10 is then allocated without preparing a block for it.
    if (donor) {
      Header* old = allocate_data_structure(donor, 0);
      // Only the user part is filled, because the header is still needed to release the structure.
      std::memset(user_part(old), 0x5A, model_type_catalog().user_size[donor]);
      deallocate_data_structure(old);
      // Releasing the donor is not enough for reuse; the collection has to run before the next
      // allocation can get its block.
      garbage_collection();
    }
    Header* h = allocate_data_structure(type, 0);
    initialize_data_structure(h);
    const auto* words = static_cast<const std::int64_t*>(user_part(h));
    // want_issue_q is the one word expected to be non-zero here, and only in type 10. The loop
    // finds it by address, so no index has to be kept in step with the layout; for the other types
    // the pointer is null and matches no word.
    const std::int64_t* want_issue_q = type == 10 ? &static_cast<model::inst*>(user_part(h))->want_issue_q : nullptr;
    for (std::size_t i = 0; i < model_type_catalog().user_size[type] / 8; ++i)
      EXPECT_EQ(words[i], &words[i] == want_issue_q ? 1 : 0) << "type " << type << " word " << i;
    deallocate_data_structure(h);
    // Collects the structure before the next case prepares its own donor.
    garbage_collection();
  }
  // The catalog is global state, so it is taken out again for the tests that run later in the
  // process.
  kernel::install_type_catalog(nullptr);
}

}  // namespace
