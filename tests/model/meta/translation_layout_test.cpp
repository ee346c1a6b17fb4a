// The layouts the data-translation methods rely on in this build: the rows
// and entries of both data-ERAT levels, the tree rows and update lists, the
// miss queue and its per-thread counters, the TLB request slots, the
// all-threads rows of the translation statistics, and the field order of
// the entries.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "kernel/types.hpp"
#include "model/meta/vocabulary.hpp"
#include "tests/model/meta/vocabulary_walk.hpp"

namespace {

namespace type_id = kernel::type_id;
using Words = std::vector<std::string>;
using model::L1Dcache;
using model::L2cache;
using model::stat_;

// Table offsets count from the start of the header, while offsetof on a model structure counts
// from its first field. This size is the difference between the two.
constexpr std::uint64_t kHeader = sizeof(Header);

// The extents expected for one thread count; `queue` is the number of miss queue entries and
// `second_level` the entries of the second ERAT level.
struct Sizes {
  int threads;
  std::size_t rows, entries, second_level, queue;
};
// The order of the rows must follow meta_test::kBuild, which maps 1, 2, 4 and 8 threads to 0 to 3.
// In a four-thread build index 2 picks 64 entries, 192 second-level entries and a queue of 4.
constexpr Sizes kSizes[] = {{1, 2, 48, 256, 8}, {2, 2, 48, 256, 8}, {4, 4, 64, 192, 4}, {8, 8, 48, 256, 8}};
constexpr Sizes kBuild = kSizes[meta_test::kBuild];

// The names of `count` words of the structure of `type` from byte `offset`
// past the header, each without the `prefix`.
Words words_at(int type, std::size_t offset, std::size_t count, const std::string& prefix) {
  Words names;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string path = meta_test::path_at(type, kHeader + offset + 8 * i);
    // A path that does not start with the prefix is kept whole, so a word that lies outside the
    // expected array shows up under its full name in the failure message.
    names.push_back(path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path);
  }
  return names;
}

TEST(TranslationLayout, TheDataEratRowsAndEntriesOfTheBuild) {
  // Guards the table lookup itself: a row out of order would make every later expectation compare
  // with another build's sizes.
  EXPECT_EQ(kBuild.threads, CORVANE_THREADS);
  EXPECT_EQ(std::extent_v<decltype(L1Dcache::erat_dir)>, kBuild.rows);
  EXPECT_EQ((std::extent_v<decltype(L1Dcache::erat_dir), 1>), 1u);
  EXPECT_EQ((std::extent_v<decltype(L1Dcache::erat_dir), 2>), kBuild.entries);
  EXPECT_EQ(std::extent_v<decltype(L1Dcache::erat_tree)>, kBuild.rows);
  EXPECT_EQ((std::extent_v<decltype(L1Dcache::erat_tree), 1>), 6u) << "one tree level a path bit";
  EXPECT_LE(kBuild.entries, 64u) << "a 6-bit path reaches every entry";
  EXPECT_EQ(std::extent_v<decltype(L1Dcache::erat_update)>, kBuild.rows);
  EXPECT_EQ(std::extent_v<decltype(model::Erat_update_tag::request)>, 10u);
  EXPECT_EQ(std::extent_v<decltype(L1Dcache::erat_lru)>, kBuild.rows);
  EXPECT_EQ(std::extent_v<decltype(model::Erat_lru_tag::delayed)>, 5u);

  // The second level has a single row in every build, unlike the first, whose rows grow from 2 to
  // 8 with the threads.
  EXPECT_EQ(std::extent_v<decltype(L1Dcache::erat2_dir)>, 1u);
  EXPECT_EQ((std::extent_v<decltype(L1Dcache::erat2_dir), 2>), kBuild.second_level);
  EXPECT_EQ(std::extent_v<decltype(L1Dcache::derat2_serializer)>, 1u);
}

TEST(TranslationLayout, TheMissQueueItsCountersAndTheTlbRequestSlots) {
  EXPECT_EQ(std::extent_v<decltype(L1Dcache::emq)>, kBuild.queue);
  EXPECT_EQ(kBuild.queue % 2, 0u) << "the sides alternate by index";
  EXPECT_EQ(std::extent_v<decltype(model::Emq_tag::joined)>, 4u);
  EXPECT_EQ(std::extent_v<decltype(L1Dcache::emq_ntc_only_count)>, kBuild.rows);
  EXPECT_EQ(std::extent_v<decltype(L1Dcache::counter_ntc_locked)>, kBuild.rows);
  // The one-thread build has two rows, so the row count may exceed the thread count but must not
  // fall below it.
  EXPECT_GE(kBuild.rows, static_cast<std::size_t>(CORVANE_THREADS)) << "a counter a thread";
  EXPECT_EQ(std::extent_v<decltype(L2cache::tlb_arb_req)>, 64u);
}

// The all-threads row is indexed by the number of traces itself. With 8 traces that is index 8,
// which needs at least 9 rows, hence the strict comparison.
TEST(TranslationLayout, TheStatisticsHaveAnAllThreadsRowBeyondTheBuildsThreads) {
  // The all-threads row is number_of_traces, at most the build's thread count.
  for (std::size_t rows : {std::extent_v<decltype(stat_::DC_TRANS)>, std::extent_v<decltype(stat_::IC_TRANS)>})
    EXPECT_GT(rows, static_cast<std::size_t>(CORVANE_THREADS));
  EXPECT_EQ((std::extent_v<decltype(stat_::DC_TRANS), 1>), 6u) << "the kinds 0 to 5";
  EXPECT_EQ((std::extent_v<decltype(stat_::DC_TRANS), 2>), 50u);
  EXPECT_GE((std::extent_v<decltype(stat_::PMU), 1>), 9u) << "the ERAT miss counters 7 and 8";
}

// Compares the word names the tables give at an address computed by the compiler. Elements past
// the first are probed on purpose: if the element size in the tables differed from that of the C++
// type, the names would come out shifted.
TEST(TranslationLayout, TheEntriesKeepTheirFieldsInOrder) {
  Words emq = {"iid",          "sub_id",      "ggtag",     "emqStatus", "cg",        "xaddr",     "go",
               "erat_update_time", "tag",     "segment",   "segment2",  "trace_emq", "ntc",       "side",
               "in_progress",  "size",        "num_page",  "missed_tlb", "alloc_time", "access_emq", "pprefetch",
               "locked_tr"};
  // Paths carry no indices, so the four `joined` elements repeat the same three names. That makes
  // 22 own words + 4 * 3 = 34.
  for (int j = 0; j < 4; ++j)
    for (const char* f : {"joined.iid", "joined.trace_emq", "joined.good"}) emq.push_back(f);
  ASSERT_EQ(emq.size(), 34u);
  EXPECT_EQ(sizeof(model::Emq_tag), 34u * 8);
  EXPECT_EQ(words_at(type_id::L1Dcache, offsetof(L1Dcache, emq[1]), 34, "emq."), emq);

  const Words first = {"tag",        "segment",       "segment2",     "last_tstamp", "tstamp",
                       "pending",    "trace_erat",    "size",         "protect_id",  "protect_trace",
                       "protect_gtag", "thread_valid", "part_iid",    "path",        "number"};
  EXPECT_EQ(words_at(type_id::L1Dcache, offsetof(L1Dcache, erat_dir[1][0][3]), first.size(), "erat_dir."), first);
  Words second = first;
  // Index 13 of the first-level list is `path`. The second-level entry is expected to match in the
  // other 14 words, so a field inserted before `path` in the list above must move this index too.
  second.erase(second.begin() + 13);  // no path
  EXPECT_EQ(words_at(type_id::L1Dcache, offsetof(L1Dcache, erat2_dir[0][0][5]), second.size(), "erat2_dir."),
            second);
  EXPECT_EQ(words_at(type_id::L1Dcache, offsetof(L1Dcache, derat2_serializer[0]), 5, "derat2_serializer."),
            (Words{"xt", "lru", "requests", "by_req_ready_time", "mru"}));
  // Slot 63 is the last of the 64, so its offset depends on the element size 63 times over.
  EXPECT_EQ(words_at(type_id::L2cache, offsetof(L2cache, tlb_arb_req[63]), 8, "tlb_arb_req."),
            (Words{"valid", "type", "tstamp", "priority", "go", "iid", "ttrace", "sside"}));
  // Three words reach the update count and the first of the ten requests; the remaining requests
  // are not compared.
  EXPECT_EQ(words_at(type_id::L1Dcache, offsetof(L1Dcache, erat_update[1]), 3, "erat_update."),
            (Words{"num_erat_updates", "request.path", "request.excl"}));
}

}  // namespace
