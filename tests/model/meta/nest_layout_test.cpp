// The layouts the nest's methods rely on: the 72 words of a request record,
// the argument words of a nest agent, the signal groups and slots of the core
// interface record, the L1.5 directory entry and array slot, and the sizes of
// the core queues and L1.5 tables in this build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "kernel/types.hpp"
#include "model/meta/structure_catalog.hpp"
#include "model/meta/vocabulary.hpp"
#include "tests/model/meta/vocabulary_walk.hpp"

namespace {

namespace type_id = kernel::type_id;
using Words = std::vector<std::string>;

// offsetof counts from the start of the user part, while the walk counts from the header, so this
// is added to each offsetof before a lookup.
constexpr std::uint64_t kHeader = sizeof(Header);

// The names of `count` words of a structure of `type` from byte `offset`
// (counted from the header), without the first `prefix` characters.
Words words_at(int type, std::uint64_t offset, std::size_t count, std::size_t prefix = 0) {
  // Steps through the structure 8 bytes at a time, one name per word: from kHeader + 16 with a
  // count of 2 it asks for kHeader + 16 and kHeader + 24. The prefix is cut by length alone,
  // without comparing its text, and substr throws if a path is shorter than the prefix.
  Words names;
  for (std::size_t i = 0; i < count; ++i) names.push_back(meta_test::path_at(type, offset + 8 * i).substr(prefix));
  return names;
}

// The names of every word of a structure of `type`, in order.
Words all_words(int type) {
  // Array elements are visited one by one and their paths carry no index, so a 16-element array
  // gives the same names 16 times over.
  Words names;
  meta_test::for_each_slot(type, [&](std::uint64_t at, std::uint8_t) { names.push_back(meta_test::path_at(type, at)); });
  return names;
}

// Each name `times` times, as an array of records of those words lays them.
Words repeated(const Words& record, int times) {
  // The whole record is appended each time, so {a, b} taken twice gives a, b, a, b and not a, a,
  // b, b.
  Words out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), record.begin(), record.end());
  return out;
}

// The prefix must bring its own dot: "lsu0_req." and "cmd" make "lsu0_req.cmd", the form in which
// the walk names a field of a nested record.
Words prefixed(const std::string& prefix, const Words& fields) {
  Words out;
  for (const std::string& f : fields) out.push_back(prefix + f);
  return out;
}

// The names come from the vocabulary tables and the offsets and sizes from the C++ structures, so
// the test fails when either side is changed without the other.
TEST(NestLayout, TheRequestRecordIs72WordsInTheirOrder) {
  Words expected = {"cmd",          "sub_cmd",     "addr",     "Haddr",        "lmqid",          "modified",
                    "iid",          "lsu_id",      "slice",    "ready_time",   "cast_out",       "co_addr",
                    "co_Haddr",     "state",       "addr_compare", "request_id", "thread_id",    "replace",
                    "count",        "xaddr",       "number",   "number1",      "get_rc",         "get_ci",
                    "clone",        "dcbz",        "other_core", "ciu_queue",  "ciu_ptr",        "itag",
                    "op_count",     "sector_count", "PF",      "l_flags",      "re_use",         "line_state",
                    "birth_t",      "L1_5_rc_id",  "beat",     "dispatched_t", "missed_L15",     "L3_far",
                    "mark_lru",     "stq_id",      "master",   "signal_t",     "location",       "maintenance_start",
                    "hashed_cg",    "cac_bank",    "partial_hit", "imfo",      "elig",           "reply",
                    "miss_work",    "mw_conf"};
  // 56 single words, 4 of sector and 4 x 3 = 12 of sectors make the 72. Stopping here on a
  // miscounted list keeps a slip in the test from looking like a layout error.
  ASSERT_EQ(expected.size(), 56u);
  // The two arrays are laid out differently: sector has one word per element, so its name comes
  // four times in a row, while sectors cycles through req, rcvd and wr.
  const Words sector = repeated({"sector.ok"}, 4), sectors = repeated({"sectors.req", "sectors.rcvd", "sectors.wr"}, 4);
  expected.insert(expected.end(), sector.begin(), sector.end());
  expected.insert(expected.end(), sectors.begin(), sectors.end());

  EXPECT_EQ(sizeof(model::Request_tag), 72u * 8);
  // Paths name no array index, so one prefix of 19 characters fits every request of every queue.
  // Reading element [3].request[7] rather than the first also checks the strides of both arrays,
  // since a wrong element size on either side would shift the names.
  const std::string queue = "core_queue.request.";
  EXPECT_EQ(words_at(type_id::gps, kHeader + offsetof(model::gps, core_queue[3].request[7]), 72, queue.size()), expected);
}

// The order matters because arguments are found by position; the names are read from the first
// word after the header.
TEST(NestLayout, ANestAgentCarriesItsArgumentWordsThenFourSectorFlags) {
  const Words expected = {"a", "b", "bb", "c", "cc", "d", "e",    "f",           "g",          "h",
                          "i", "j", "k",  "m", "n",  "o", "r",    "s",           "x",          "y",
                          "z", "zz", "ff", "core", "core_offset", "slice_ctrl", "from",        "sectors.valid",
                          "sectors.valid", "sectors.valid", "sectors.valid"};
  // 27 single words and 4 sector flags make 31 words, or 248 bytes. user_size leaves out the
  // header, so equality here means that the list below covers the whole user part with no word
  // left over at the end.
  EXPECT_EQ(model_type_catalog().user_size[type_id::gpsctrlx], expected.size() * 8);
  EXPECT_EQ(words_at(type_id::gpsctrlx, kHeader, expected.size()), expected);
}

// Words inside a group must be adjacent and in order, and the groups must follow one another, but
// other words may stand between two groups. A new field is therefore accepted between groups and
// rejected inside one.
TEST(NestLayout, TheCoreRecordKeepsEachSignalGroupAndSlotTogetherInOrder) {
  const Words load_port = {"cmd", "addr", "Haddr", "lmqid", "imfo", "iid", "core_id", "lsu_id", "thread_id", "demand",
                           "req_dec"};
  const Words store_port = {"cmd", "addr", "Haddr", "iid", "modified", "byte_map", "core_id", "thread_id", "from_ciu",
                            "addr_end"};
  // Both return records begin with these 11 words. The datu side adds 3 for 14 in all, the inst
  // side adds 8 for 19, so a change to the shared part has to be made in both records.
  const Words back = {"coming", "lmqid", "addr", "Haddr", "iid", "valid", "valid_lmqid", "valid_addr", "valid_Haddr",
                      "valid_iid", "stat_source"};
  Words datu_back = back, inst_back = back;
  datu_back.insert(datu_back.end(), {"dcbi_valid", "dcbi_addr", "dcbi_Haddr"});
  inst_back.insert(inst_back.end(), {"flags", "itag0_cancel", "itag0", "itag1_cancel", "itag1", "icbi_valid",
                                     "icbi_addr", "icbi_Haddr"});
  // The four ports are joined into one group of 4 x 11 = 44 words, which also requires that
  // nothing stands between one port and the next.
  Words load_ports;
  for (const char* port : {"lsu0_req.", "lsu1_req.", "lsu2_req.", "lsu3_req."}) {
    const Words p = prefixed(port, load_port);
    load_ports.insert(load_ports.end(), p.begin(), p.end());
  }
  // Keep these rows in record order: the search below never goes back, so a row listed too late is
  // reported as not found even when the record holds it.
  const Words groups[] = {
      {"L1_5_L2_valid", "L1_5_L2_cmd", "L1_5_L2_addr_low", "L1_5_L2_addr_high", "L1_5_L2_rc_id", "L1_5_L2_cancel",
       "L1_5_L2_stq_id", "L1_5_L2_PF", "L1_5_L2_thread_id", "L1_5_L2_dcbz"},
      {"L1_5_FB_valid", "L1_5_FB_cmd", "L1_5_FB_addr_low", "L1_5_FB_addr_high", "L1_5_FB_rc_id", "L1_5_FB_stq_id",
       "L1_5_FB_stq_prefetch_level", "L1_5_FB_thread_id"},
      {"FB_L1_5_valid", "FB_L1_5_cmd", "FB_L1_5_rc_id", "FB_L1_5_sector", "FB_L1_5_modified", "FB_L1_5_source",
       "FB_L1_5_line_state", "FB_L1_5_hold"},
      {"FB_L1_5F_valid", "FB_L1_5F_rc_id", "FB_L1_5F_line_state"},
      {"L2_L1_5M_valid", "L2_L1_5M_rc_id"},
      {"L2_L1_5_valid", "L2_L1_5_rc_id", "L2_L1_5_sector", "L2_L1_5_modified", "L2_L1_5_hit", "L2_L1_5_line_state",
       "L2_L1_5_line_state_only", "L2_L1_5_prefetch_done", "L2_L1_5_prefetch_done_stq_id", "L2_L1_5_stq_id_to_mem"},
      {"L1_5C_L2_valid", "L1_5C_L2_cmd", "L1_5C_L2_addr_low", "L1_5C_L2_addr_high", "L1_5C_L2_rc_id",
       "L1_5C_L2_state", "L1_5C_L2_modified", "L1_5C_L2_PF", "L1_5C_L2_l_flags", "L1_5C_L2_re_use",
       "L1_5C_L2_line_state", "L1_5C_L2_thread_id"},
      {"L2_L1_5C_block", "MU_MEMORY_BUSY", "L2_L1_5C_valid", "L2_L1_5C_rc_id", "L2_L1_5C_hit", "L2_L1_5C_ci_id"},
      {"arch_inst_count", "arch_inst_count_t0", "arch_inst_count_t1", "arch_inst_count_t2", "arch_inst_count_t3",
       "arch_inst_count_t4", "arch_inst_count_t5", "arch_inst_count_t6", "arch_inst_count_t7"},
      load_ports,
      prefixed("dpf_req.", {"cmd", "addr", "Haddr", "lmqid", "imfo", "iid", "core_id", "flags", "thread_id"}),
      prefixed("ifu_req.", {"cmd", "addr", "Haddr", "lmqid", "iid", "core_id", "thread_id", "ciu_ptr", "itag", "clone"}),
      prefixed("store_req.", {"cmd", "addr", "Haddr", "iid", "modified", "byte_map", "core_id", "thread_id", "PF",
                              "l_flags", "re_use", "line_state"}),
      prefixed("datu_back.", datu_back),
      prefixed("inst_back.", inst_back),
      prefixed("L1_5_store_req.", store_port),
      repeated({"gps_stwcx.done", "gps_stwcx.spec"}, 16),
      repeated({"gps_sync.done"}, 16),
      {"retire_store_q_entry", "retire_store_q_entry_o", "retire_store_q_entry_e"},
      repeated({"lmq_status.val"}, 32),
      prefixed("L1_5_store_req0.", store_port),
      prefixed("L1_5_store_req1.", store_port),
  };
  const Words core = all_words(type_id::core);
  std::size_t after = 0;  // the groups stand in the record in this order
  for (const Words& group : groups) {
    // Only whole names match, so "L1_5_store_req.cmd" is not mistaken for "L1_5_store_req0.cmd".
    // Starting at `after` keeps a group from matching words that an earlier group has already
    // used.
    const auto first = std::find(core.begin() + static_cast<std::ptrdiff_t>(after), core.end(), group[0]);
    ASSERT_NE(first, core.end()) << group[0] << " after word " << after;
    const std::size_t at = static_cast<std::size_t>(first - core.begin());
    // The range built on the next line would run past the end of core if the group began too near
    // it, so the test stops here instead.
    ASSERT_LE(at + group.size(), core.size()) << group[0];
    EXPECT_EQ(Words(first, first + static_cast<std::ptrdiff_t>(group.size())), group) << group[0];
    // A group of 10 words found at word 5 sets this to 15, the first word at which the next group
    // may begin.
    after = at + group.size();
  }
}

// Both lookups use a nonzero first index, so the stride of each table's outer dimension is checked
// along with the names.
TEST(NestLayout, TheL15DirectoryEntryAndArraySlotWordsInOrder) {
  Words entry = {"valid", "addrx", "Haddrx", "tstamp", "pending", "modified", "iid", "cmdx", "xaddr",
                 "from", "number", "PF", "RB", "l_flags", "re_use", "line_state", "xxx", "dcbz",
                 "selected", "miss_work", "mw_conf"};
  const Words sectors = repeated({"sectors.valid"}, 4);
  entry.insert(entry.end(), sectors.begin(), sectors.end());
  // 21 single words and 4 sector flags make 25 words, or 200 bytes.
  EXPECT_EQ(sizeof(model::L1_5_dir_tag), 25u * 8);
  const std::string dir = "L1_5_dir.";
  EXPECT_EQ(words_at(type_id::gps, kHeader + offsetof(model::gps, L1_5_dir[1][2]), 25, dir.size()), entry);

  const std::string slots = "L1_5_cache_t.";
  EXPECT_EQ(words_at(type_id::gps, kHeader + offsetof(model::gps, L1_5_cache_t[1][0]), 6, slots.size()),
            (Words{"ready_time", "ready_time_disp", "cmdx", "tx_busy", "id_busy", "seq3.cmd"}));
  // Five words of the slot's own and 72 more from seq3.cmd on, the length of a request record,
  // make 77 words or 616 bytes. Only the first name of seq3 is compared above; this size accounts
  // for the rest.
  EXPECT_EQ(sizeof(model::L1_5_cache_t_tag), (5u + 72) * 8);
}

// Dim 0 is the outermost dimension: for L1_5_dir it gives the number of rows and Dim 1 the ways in
// each. std::extent yields 0 for a type that is not an array, so a table turned into a single
// member fails its row.
template <class T, std::size_t Dim = 0>
constexpr std::size_t extent = std::extent_v<std::remove_reference_t<T>, Dim>;

TEST(NestLayout, CoreQueuesAndL15TablesHaveTheSizesOfTheBuild) {
  const struct {
    const char* table;
    std::size_t size;
    std::size_t by_build[4];  // one-, two-, four- and eight-thread builds
  } sizes[] = {
      {"core_queue", extent<decltype(model::gps::core_queue)>, {19, 19, 19, 19}},
      {"core_queue.request", extent<decltype(model::Core_queue_tag::request)>, {50, 50, 50, 50}},
      {"L1_5_dir", extent<decltype(model::gps::L1_5_dir)>, {512, 512, 256, 512}},
      {"L1_5_dir ways", extent<decltype(model::gps::L1_5_dir), 1>, {8, 8, 8, 8}},
      {"L1_5_lru", extent<decltype(model::gps::L1_5_lru)>, {512, 512, 256, 512}},
      {"rc_L1_5", extent<decltype(model::gps::rc_L1_5)>, {16, 16, 8, 16}},
      {"rc_queue", extent<decltype(model::gps::rc_queue)>, {70, 70, 70, 70}},
      {"L1_5_store_q", extent<decltype(model::gps::L1_5_store_q)>, {32, 32, 16, 32}},
      {"L1_5_store_q_pre", extent<decltype(model::gps::L1_5_store_q_pre)>, {32, 32, 16, 32}},
      {"rejected_store", extent<decltype(model::gps::rejected_store)>, {32, 32, 16, 32}},
      {"pf2", extent<decltype(model::gps::pf2)>, {32, 32, 24, 32}},
      {"stage1_L1_5", extent<decltype(model::gps::stage1_L1_5)>, {4, 4, 4, 4}},
      {"stage2_L1_5", extent<decltype(model::gps::stage2_L1_5)>, {2, 2, 2, 2}},
      {"stage3_L1_5", extent<decltype(model::gps::stage3_L1_5)>, {2, 2, 2, 2}},
      {"L1_5_cache_t", extent<decltype(model::gps::L1_5_cache_t)>, {2, 2, 2, 2}},
      {"L1_5_cache_t slots", extent<decltype(model::gps::L1_5_cache_t), 1>, {2, 2, 2, 2}},
      {"block_ciu_dispatch", extent<decltype(model::gps::block_ciu_dispatch)>, {20, 20, 20, 20}},
  };
  // kBuild picks the column, so one run checks only the sizes of the build it was compiled for.
  // The four-thread column is the one that differs: L1_5_dir must have 256 rows there and 512 in
  // the others.
  for (const auto& s : sizes) EXPECT_EQ(s.size, s.by_build[meta_test::kBuild]) << s.table;
}

}  // namespace
