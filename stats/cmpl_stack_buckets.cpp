/*
 * Describes the lines of the completion stack as data: a constant table gives each line's label,
 * indent, counter range and way of counting, and a gate says whether it is shown. The printer
 * walks the table from top to bottom, asks gate_open about each entry, and then reads the counters
 * the entry names. The table itself holds no counts and does not change during a run; what varies
 * between runs is the gates' answers, which come from the run parameters and the access code.
 */
#include "stats/cmpl_stack_buckets.hpp"

#include "kernel/parms/run_parameters.hpp"
#include "stats/report_gates.hpp"

namespace stats {
namespace {

using enum BucketSource;
using enum BucketGate;

// The order here is the printed order, and the indented entries break down the line with indent 1
// above them. The numbers are inclusive indices into the wait counters, or into the refill
// counters for `refill` entries. A `wait` entry reads only its first index, so both are kept
// equal. Wait_for_execution_unit adds counters 2 to 6: counts of 10, 0, 5, 20 and 1 print as 36,
// followed by five lines with the single values. When a range changes, its detail lines must
// change with it. Details need not follow index order: Wait_for_sources covers 7 to 17 but lists
// 11 first and 7 last.
constexpr Bucket kBuckets[] = {
    {"............................. pipeline_contention..............................", 0, heading, 0, 0, always},
    {"Wait_for_dispatch_requirements", 1, wait, 1, 1, always},
    {"Wait_for_execution_unit", 1, sum, 2, 6, always},
    {"cr_unit/vmx_unit", 6, wait, 2, 2, always},
    {"br_unit", 6, wait, 3, 3, always},
    {"fpu_unit", 6, wait, 4, 4, always},
    {"fxu_unit", 6, wait, 5, 5, always},
    {"lsu_unit", 6, wait, 6, 6, always},
    {"Wait_for_sources", 1, sources, 7, 17, always},
    {"cant_use_dispatch_bypass", 6, wait, 11, 11, always},
    {"written_by_br", 6, wait, 8, 8, always},
    {"written_by_cr", 6, wait, 9, 9, always},
    {"written_by_fp", 6, wait, 10, 10, always},
    {"written_by_fp_load", 6, wait, 12, 12, always},
    {"written_by_fx", 6, wait, 13, 13, always},
    {"written_by_fx_store_agen", 6, wait, 14, 14, always},
    {"written_by_fx_store_data", 6, wait, 15, 15, always},
    {"written_by_fx_load", 6, wait, 16, 16, always},
    {"written_by_vmx", 6, wait, 17, 17, always},
    {"written_by_other", 6, wait, 7, 7, always},
    {"Wait_for_serializer_to_be_next_group", 1, wait, 18, 18, always},
    {"Wait_for_next_to_finish_to_issue", 1, wait, 33, 33, always},
    {"Wait_store_data_wait_after_agen_issue", 1, wait, 34, 34, always},
    {"Wait_for_agen", 1, sum, 19, 24, always},
    {"result_bus_busy_store", 6, wait, 19, 19, always},
    {"result_bus_busy_load", 6, wait, 20, 20, always},
    {"erat_dir_update_store", 6, wait, 21, 21, always},
    {"erat_dir_update_load", 6, wait, 22, 22, always},
    {"L1D_dir_update_load_store", 6, wait, 23, 23, always},
    {"retry_issue_constraints", 6, wait, 24, 24, always},
    {"Wait_for_translation", 1, sum, 25, 32, always},
    {"erat_miss_store", 6, wait, 25, 25, always},
    {"tlb_miss_store", 6, wait, 26, 26, always},
    {"erat_miss_load", 6, wait, 27, 27, always},
    {"tlb_miss_load", 6, wait, 28, 28, always},
    {"erat_miss_store_guarded", 6, wait, 29, 29, no_hovl},
    {"tlb_miss_store_guarded", 6, wait, 30, 30, no_hovl},
    {"erat_miss_load_guarded", 6, wait, 31, 31, no_hovl},
    {"tlb_miss_load_guarded", 6, wait, 32, 32, no_hovl},
    {"Wait_load_rejected", 1, sum, 41, 60, always},
    {"load_hit_dcbz", 6, wait, 41, 41, always},
    {"load_hit_stwcx", 6, wait, 42, 42, always},
    {"load_hit_lwarx", 6, wait, 43, 43, always},
    {"lwarx_hit_earlier_lwarx", 6, wait, 44, 44, always},
    {"load_hit_store_diff_grp_contained_sdq_not_ready", 6, wait, 45, 45, always},
    {"load_hit_store_diff_grp_overlap_not_contained", 6, wait, 46, 46, always},
    {"load_defers_to_prefetch", 6, wait, 47, 47, always},
    {"store_defers_to_prefetch", 6, wait, 48, 48, always},
    {"load_hit_reload_lmq_full", 6, wait, 49, 49, always},
    {"load_hit_reload_both_from_same_side", 6, wait, 50, 50, always},
    {"load_hit_reload_store_invalidated", 6, wait, 51, 51, always},
    {"load_hit_reload_sector_already_came", 6, wait, 52, 52, always},
    {"load_hit_reload_on_same_cycle", 6, wait, 53, 53, always},
    {"load_miss_congruence_class_busy", 6, wait, 54, 54, always},
    {"load_miss_with_addr_compare_other_side_cyc", 6, wait, 55, 55, always},
    {"load_miss_all_lmqs_used", 6, wait, 56, 56, always},
    {"load_miss_2nd_gps_request_this_cycle_side", 6, wait, 57, 57, always},
    {"load_issued_with_virtual_lrq", 6, wait, 58, 58, no_hovl},
    {"store_issued_with_virtual_srq", 6, wait, 59, 59, no_hovl},
    {"load_miss_while_load_ntc_rejecting", 6, wait, 60, 60, always},
    {"Wait_reject_fp_results_bus_busy", 1, wait, 81, 81, always},
    {"Wait_reject_fx_results_bus_busy", 1, wait, 82, 82, always},
    {"Wait_no_real_lrq", 1, wait, 83, 83, always},
    {"Wait_no_real_srq", 1, wait, 84, 84, always},
    {"Wait_lmq_reject_issue_hold", 1, wait, 86, 86, always},
    {"Wait_emq_reject_issue_hold", 1, wait, 85, 85, always},
    {"Wait_ntc_rejecting_issue_hold", 1, wait, 87, 87, always},
    {"Wait_load_miss", 1, wait, 90, 90, always},
    {"Wait_load_hit_reload", 1, wait, 91, 91, always},
    {"Wait_load_for_hit_store_path", 1, wait, 92, 92, always},
    {"Wait_lwarx_gps_complete", 1, wait, 93, 93, always},
    {"Wait_stwcx_gps_complete", 1, wait, 94, 94, always},
    {"Wait_sync_gps_complete", 1, wait, 95, 95, always},
    {"Wait_completion_serializer", 1, wait, 96, 96, always},
    {"............................. pipeline_empty  ..............................", 0, heading, 0, 0, always},
    {"Wait_for_ifetch_in_pipe", 1, wait, 100, 100, always},
    {"Wait_for_ifetch_in_pipe_stall", 1, wait, 105, 105, always},
    {"Wait_for_ifetch_translate", 1, wait, 101, 101, always},
    {"Wait_for_ifetch_miss", 1, wait, 102, 102, always},
    {"Wait_for_ifetch_other", 1, wait, 103, 103, always},
    {"Wait_for_re_ifetch_on_branch_mis_predict", 1, sum, 110, 115, always},
    {"unconditional_immediate", 4, wait, 110, 110, always},
    {"conditional_immediate", 4, wait, 111, 111, always},
    {"unconditional_link", 4, wait, 112, 112, always},
    {"conditional_link", 4, wait, 113, 113, always},
    {"unconditional_count", 4, wait, 114, 114, always},
    {"conditional_count", 4, wait, 115, 115, always},
    {"Wait_for_re_ifetch_on_other_flushes", 1, sum, 120, 128, always},
    {"load_hit_store_same_grp_overlap_or_no_sdq", 4, wait, 120, 120, always},
    {"mis_store+scv_etc", 4, wait, 121, 121, always},
    {"store_hit_load_same_grp", 4, wait, 122, 122, always},
    {"store_hit_load_diff_grp", 4, wait, 123, 123, always},
    {"lwarx_hits_later_load_same_line", 4, wait, 124, 124, always},
    {"lwarx_hits_later_lwarx", 4, wait, 125, 125, always},
    {"isync_on_context_switch", 4, wait, 126, 126, always},
    {"flush_misalligned_load", 4, wait, 127, 127, always},
    {"load_store_tlb_miss_not_ntc_defunct", 4, wait, 128, 128, access_code},
    {"............................. pipeline_refill ..............................", 0, heading, 0, 0, always},
    {"No_wait_after_dispatch_grp", 1, wait, 0, 0, always},
    {"trace_start", 4, refill, 0, 0, always},
    {"ifetch_miss_and..", 4, refill, 1, 1, always},
    {"br_wrong_guess_flushes", 4, refill, 2, 2, always},
    {"all_non_branch_flushes", 4, refill, 3, 4, always},
    {"logjam", 4, refill, 5, 5, always},
    {"spr_reader_waits_for_writer_dispatched", 4, refill, 6, 6, always},
    {"isync_dispatched", 4, refill, 7, 7, always},
    {"sync_dispatched", 4, refill, 8, 8, always},
    {"xfor_dispatched", 4, refill, 9, 9, access_code},
    {"other_waits_at_dispatch_for_req", 4, refill, 10, 10, always},
};

}  // namespace

// The span refers to the constant table, which has static storage, so callers may keep it and
// nothing is copied or freed. It includes the gated entries, so a caller that prints them has to
// ask gate_open for each one.
std::span<const Bucket> cmpl_stack_buckets() { return kBuckets; }

// The answer is worked out anew on each call, so the run parameters must be set before the stack
// is printed. The switch has no default, which lets a compiler warn when a new gate is added
// without a case; until it gets one, such a gate would count as open.
bool gate_open(BucketGate gate) {
  switch (gate) {
    case no_hovl:
      // Any value other than 0 hides the entries with this gate. These are the four guarded
      // translation misses, counters 29 to 32, and the two virtual queue entries, 58 and 59. Their
      // counts stay in the totals of Wait_for_translation (25 to 32) and Wait_load_rejected (41 to
      // 60).
      return kernel::run_parameters.hovl_stats == 0;
    case access_code:
      // Two entries depend on this: wait counter 128, which stays in the 120 to 128 total even
      // when its own line is hidden, and refill counter 9, which no other entry includes, so its
      // count then appears nowhere among the refill lines.
      return access_code_given();
    case always:
      break;
  }
  // Reached for `always`, which leaves the switch by its break, so ungated entries, headings among
  // them, are shown in every report.
  return true;
}

}  // namespace stats
