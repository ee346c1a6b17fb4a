/*
 * Builds the 300-entry table of report labels while the program is being compiled. Two arrays hold
 * the bare prefetch and reject texts; make_texts generates the stream labels of slots 0 to 19 and
 * copies these and the array entries through put into fixed-size buffers, padding the prefetch
 * labels with blanks. label_pointers then turns each filled buffer into a pointer and each
 * untouched one into null, and the result becomes stat_label. An array entry's slot follows from
 * its position, so the order and number of entries matter.
 */
#include "stats/labels.hpp"

#include <cstddef>

namespace stats {
namespace {

// Prefetch event labels of slots 20 to 171 (0 to 19 are "<n>_streams"), bare;
// null marks an empty slot.
constexpr int kFirstEvent = 20;
// An entry's slot is kFirstEvent plus its position. Dropping or inserting an entry moves all later
// labels to another slot, so a label that goes away has to leave nullptr in its place.
constexpr const char* kPrefetchEvents[] = {
    // 20 to 28
    "load_demand_miss_allocate_stream",
    "load_demand_miss_prq_match",
    "stream_allocated_going_down",
    "stream_allocated_going_up",
    "load_hit_stream_up",
    "load_hit_stream_down",
    "dcbt_allocate_stream",
    "total_L1_touches_created",
    "total_L1_touches_sent_to_gps",
    // 29
    "",
    // 30 to 58
    "L1_touch_stalled",
    "L1_touch_hit_L1",
    "L2_touch_killed-> crossed_page",
    "L1_touch_killed-> hit_L1",
    "L1_touch_killed-> ntc_rejecting",
    "L1_touch_killed-> load_hit_reload",
    "L1_touch_killed-> cg_conflict",
    "L1_touch_killed-> GPS_hold_off",
    "L1_touch       -> shifted_table",
    "L1_touch_killed-> crossed_page",
    "L1_touch_killed-> overwritten",
    "store_miss_allocate_stream",
    "store_miss_prq_match",
    "store_hit_stream",
    "store_hit_L1_dir",
    "store_hit_LMQ",
    "stream_allocate_crossed_page_stop",
    "L2_touch_overwritten_in_table",
    "L2_touch_killed_by_pteg",
    "L2_touch_stalled_by_gps",
    "L1_touch_rej -> cg_conflict",
    "L1_touch_rej -> guarded",
    "L1_touch_rej -> hold_off_signal",
    "L1_touch_rej -> no_LMQ",
    "L1_touch_sent_without_L2",
    "clear_dup_load_stream",
    "clear_dup_store_stream",
    "stream_in_update_cleared",
    "clear_stream_crosses_page",
    // 59 to 80
    "L2_touch_sched_blocked_rate_limit",
    "L2_touch_sched_blocked_pteg_req",
    "L2_touch_sched_blocked_gps_hold",
    "L2_touch_sched_blocked_CIA_hold",
    "L2_touch_sched_send_L2_touch",
    "L2_touch_table_empty",
    "L2_touch_stopped_stream_hit_L2",
    "L2_touch_total_send_gap_time",
    "L2_touch_total_sends",
    "L2_touch_average_send_period",
    "stream_turned_load/store_stream",
    "store_alloc_blocked_time_limit",
    "store_alloc_blocked_line_position",
    "store_alloc_blocked_hit_wide_PRQ",
    "store_alloc_blocked_hit_L1",
    "store_alloc_blocked_hit_L2",
    "L1_touch_load_store_type_sent",
    "L1_touch_demand_load_type_sent",
    "L1_touch_rej ->NTC load rejecting",
    "L1_touch dir hit; setP miss",
    "load_stream_alloc_fail_hit_L15",
    "steam_alloc_fail_stream_taken",
    // 81 to 104
    "iaddr_tab_install_new",
    "iaddr_tab_update_current",
    "iaddr_tab_use_on_allocate",
    "iaddr_tab_NO_use_on_allocate",
    "iaddr_tab_clear_entry",
    "iaddr_tab_install_def_dir",
    "iaddr_tab_use_def_dir",
    "iaddr_tab_use_tab_dir",
    "iaddr_tab_inc_conf",
    "iaddr_tab_dec_conf",
    "iaddr_tab_block_allocate_low_conf",
    "iaddr_tab_block_allocate_no_valid",
    "shadow_prq_hit_reconvert_down2up",
    "shadow_prq_hit_convert_down2up",
    "shadow_prq_hit_convert_up2down",
    "shadow_prq_hit_reconvert_up2down",
    "allocated_stride_N_stream",
    "hit_stride_N_stream",
    "stride_N_allocate_ra_match",
    "stride_N_allocate_rb_match",
    "stride_N_allocate_iaddr_match",
    "stride_N_allocate_iaddr_table",
    "stride_N_allocate_block_table_chg",
    "stride_N_table_check_blocked",
    // 105 to 126
    "lhs_shadow_prq_hit",
    "delat_table_match",
    "delta_table_L2_req_sched",
    "block_delta_table_L2_req_sched",
    "lock_stream_alloc_to_1_ahead",
    "L2touch_killed_at_memory_2manyINq",
    "stream_skip_L1t_due2_active_limit",
    "stream_ramp_L1t",
    "L3 touches with e-bit on",
    "stream_tunred_demand",
    "stream_turned_prefetch",
    "L1_prefetch_hit_L1_5 -> no L2t",
    "L1_prefetch_miss_L1_5 ->start L2t",
    "stream_kill_hit_L1",
    "ld/st killed by muxing",
    "DCBT TH00000",
    "DCBT TH00001",
    "DCBT TH00011",
    "DCBT TH01000",
    "DCBT TH01010",
    "DCBT TH10000",
    "DCBT THother",
    // 127 to 158
    "L2prefetch type A killed core 0",
    "L2prefetch type A killed core >0",
    "Stall L2 creation",
    "fuzzy shadow_hit stride 1",
    "fuzzy shadow_hit stride N",
    "fuzzy lhs_shadow hit stride 1",
    "fuzzy lhs_shadow hit stride N",
    "Touch_killed_reject_limit",
    "L2_touch_killed-> hit_L1",
    "cycles where touches disabled",
    "L1_touch rej dir miss; setP hit",
    "stream hit  in L2 -> no L2t",
    "stream not hit in L2 -> enable L2t",
    "L3 contained stream goes ahead",
    "L1/L3t killed, miss erat got emq",
    "L1/L3t reject, miss erat no  emq",
    "L1/L3t killed, miss erat no  emq",
    "L1/L3t reject, miss erat got emq",
    "sleep stream on EMQ allcoate",
    "wake  stream on ERAT reload",
    "Stall L1 creation",
    "replace L1 line prefetch no hit",
    "replace L3 line prefetch no hit",
    "non L3 contained stream pulls back",
    "Prefetch setp multihit ignored",
    "Prefetch setp hit dir miss ignored",
    "DCBT turned to nop",
    "Prefetch reject result bus busy",
    "demand lmq full, try L3 touch",
    "lmq full touch blocked",
    "lmq full touch duplicate",
    "lmq full touch sent",
    // 159
    nullptr,
    // 160 to 171
    "DCBTST TH00000",
    "DCBTST TH00001",
    "DCBTST TH00011",
    "DCBTST TH01000",
    "DCBTST TH01010",
    "DCBTST TH10000",
    "DCBTST THother",
    "L4 prefetches sent out",
    "L4 prq allocates",
    "L4 prq hits",
    "L4 miss in 128k of another stream",
    "L4 pf next 128B of 256B",
};
// The 152 entries from slot 20 on must end just before 172. This catches a changed number of
// entries, but not two entries that swapped places.
static_assert(kFirstEvent + std::size(kPrefetchEvents) == 172);

// Reject reasons of slots 200 to 241, printed as they stand.
constexpr int kFirstReason = 200;
// The position again fixes the slot: "unit busy" at position 1 is slot 201. The null at position
// 11 keeps slot 211 empty and the reasons after it on their numbers.
constexpr const char* kRejectReasons[] = {
    // 200 to 210
    "sources not rdy",
    "unit busy",
    "writeback conflict",
    "L1 prefetch collision",
    "d-erat update collision",
    "pipe conflict",
    "L1D write conflict",
    "d-erat miss",
    "guarded needs NTC",
    "load hit lwarx",
    "load hit stwcx",
    // 211
    nullptr,
    // 212 to 241
    "lwarx waiting on lwarx",
    "interleave collision",
    "setp_reject_multi_hit",
    "NTC load rejecting",
    "same cycle SMT bits reject",
    "LHR->no join, due to sector",
    "LHR->no join, entry full",
    "LHR->no join, store invalidate",
    "LHR->no join, window closed",
    "LHR->no join, same cycle miss ",
    "LHR->no join, lwarx pending",
    "too many congruence class out",
    "LMQ full",
    "LHS hit CDF",
    "collide with SAR bypass",
    "force_reject_open_result_bus",
    "setp_reject_hit_dir_miss",
    "no RTAG",
    "setp_rjt_hit_dir_miss_lru_err",
    "LHS not contained",
    "LHS contained sdq nrdy",
    "LHS same cycle part cmp",
    "LHS diffg fake contatined",
    "conc miss ra sub addr match ",
    "conc miss L2 fast path comp ",
    "load reject no LRQ",
    "setp_dir_hit_setp_miss",
    "spec stwcx waits lwarx",
    "no room in LSAQ",
    "store reject no SRQ",
};
static_assert(kFirstReason + std::size(kRejectReasons) == 242);


constexpr int kStreamLabels = 20;  // slots 0 to 19
constexpr int kLabelSize = 36;     // the widest label, its end and a spare

// Prefetch labels are filled with blanks up to 33 or 34 characters; slot 153
// stands bare.
constexpr int padded_width(int slot) {
  // Width 0 means the padding loop in put never runs, so this label keeps its own length.
  if (slot == 153) return 0;
  // Slot 139, "stream not hit in L2 -> enable L2t", fills all 34 characters. A width smaller than
  // the text would cut nothing; it would only leave the label without blanks and its column out of
  // line.
  if ((slot >= 139 && slot <= 158) || (slot >= 167 && slot <= 171)) return 34;
  return 33;
}

// The flags in used tell label_pointers which slots put has filled, so that the others can become
// null.
struct LabelTexts {
  // The buffers start out as zeros, and put relies on this: it writes no terminator of its own.
  char text[kStatLabels][kLabelSize] = {};
  bool used[kStatLabels] = {};
};

// Copies bare into the slot's buffer, then goes on from the same n with blanks up to width.
// "7_streams" with width 33 becomes nine characters and 24 blanks, ended by the zero at index 33.
// bare must not be null, which is why make_texts tests each array entry first.
constexpr void put(LabelTexts& labels, int slot, const char* bare, int width) {
  char* text = labels.text[slot];
  int n = 0;
  for (; bare[n] != '\0'; ++n) text[n] = bare[n];
  for (; n < width; ++n) text[n] = ' ';
  // n is now the final length, and 35 is the largest that still leaves a zero behind it. As kTexts
  // is constexpr, reaching this throw stops the build rather than the running program.
  if (n >= kLabelSize) throw "label wider than its room";
  labels.used[slot] = true;
}

constexpr LabelTexts make_texts() {
  LabelTexts labels;
  for (int k = 0; k < kStreamLabels; ++k) {
    char bare[] = "00_streams";
    bare[0] = static_cast<char>('0' + k / 10);
    bare[1] = static_cast<char>('0' + k % 10);
    // For k = 7 the buffer reads "07_streams" and bare + 1 skips the leading zero; for k = 12 the
    // whole "12_streams" is used.
    put(labels, k, k < 10 ? bare + 1 : bare, padded_width(k));
  }
  for (int i = 0; i < static_cast<int>(std::size(kPrefetchEvents)); ++i)
    if (kPrefetchEvents[i]) put(labels, kFirstEvent + i, kPrefetchEvents[i], padded_width(kFirstEvent + i));
  for (int i = 0; i < static_cast<int>(std::size(kRejectReasons)); ++i)
    if (kRejectReasons[i]) put(labels, kFirstReason + i, kRejectReasons[i], 0);
  return labels;
}

// This object must have static storage, because stat_label keeps pointers into it for the whole
// run. Pointers into a local LabelTexts would not be allowed in a constant expression's result.
constexpr LabelTexts kTexts = make_texts();

// Slots 159, 172 to 199, 211 and 242 to 299 were never passed to put and come out as null, so code
// that prints a slot has to test it first.
constexpr std::array<const char*, kStatLabels> label_pointers() {
  std::array<const char*, kStatLabels> pointers = {};
  for (int k = 0; k < kStatLabels; ++k) pointers[k] = kTexts.used[k] ? kTexts.text[k] : nullptr;
  return pointers;
}

}  // namespace

// The initialiser is a constant expression, so the pointers are in place before any dynamic
// initialisation runs. The extern declaration in the header gives this const array external
// linkage; without it the name would be local to this source file.
const std::array<const char*, kStatLabels> stat_label = label_pointers();

}  // namespace stats
