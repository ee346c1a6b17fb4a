// The glossary of the completion CPI stack: how the cycles are charged, then
// one entry per bucket in the stack's order, with the stack's gates.
#include <cstdio>
#include <cstring>
#include <string>

#include "stats/cmpl_stack.hpp"
#include "stats/cmpl_stack_buckets.hpp"
#include "stats/summary_notation.hpp"

namespace stats {
namespace {

// How the stack is counted, before the entries.
constexpr const char* kIntroduction[] = {
    "   The CPI stack which follows breaks down the final CPI of the run into ",
    "   the reasons why no group completed. Every cycle of a thread either completes",
    "   a group or is charged to exactly one reason, so the shares add up to the CPI.",
    "",
    "   Cycles are counted in one of three modes:",
    "     pipeline_empty      no group is waiting to complete",
    "     pipeline_refill     a group is waiting to complete but saw no stall event",
    "     pipeline_contention groups are waiting and have seen stall events",
    "",
    "   Under contention the timer takes the instruction of the waiting group that",
    "   went deepest into the machine (the older one on a tie) and charges its stall",
    "   events in order, starting from dispatch. Once all instructions of the group",
    "   have finished, it charges the last one to finish, starting from the end of",
    "   its life. A cycle in which a group completes goes to Complete_current_grp.",
    "",
};

// Labels are padded to this width after a three-blank indent, so every
// meaning starts at the same column and goes on at it.
constexpr int kLabelWidth = 48;
// Adds up the three parts of a first line: the three blanks, the padded label and the two
// characters of "= ". That gives 3 + 48 + 2 = 53, the number of blanks print_entry writes before a
// continuation line. A change to the indent or to the "= " in its format string has to be made
// here as well, or the continuation lines shift against the first.
constexpr int kMeaningColumn = 3 + kLabelWidth + 2;

// One row of the glossary, filled by aggregate initialization. The gate comes last and has a
// default, so a row names it just when it is not printed in every run. Both pointers refer to
// string literals, so nothing here owns or frees memory.
struct Entry {
  // At most kLabelWidth characters, which labels_fit checks. It is no unique key:
  // Wait_for_dispatch_requirements stands once under pipeline_contention and once under
  // pipeline_empty, with different meanings.
  const char* label;
  // Must not be null, since print_entry searches it at once. It carries no newline at its end,
  // because print_entry adds the last one; a trailing '\n' would produce an extra line made of
  // blanks.
  const char* meaning;  // lines separated by '\n'
  // Stored as a condition and not as a result, so the table can stay constexpr while gate_open
  // decides at print time. A row whose bucket is gated in the stack needs the same gate here, or
  // the glossary would explain a line that the stack leaves out.
  BucketGate gate = BucketGate::always;
};

using enum BucketGate;

// Rows print in array order, and the labels carry no indentation, so the order alone shows which
// reasons belong to a heading. Some meanings also depend on their place: "no class above", "the
// sum of the reasons below" and "any other flush" become false if their rows move. Nothing here
// compares the table with cmpl_stack_buckets(), so a bucket added, renamed or moved there needs
// the matching change in this table.
constexpr Entry kEntries[] = {
    {"pipeline_contention", "a group is waiting to complete"},
    {"Wait_for_dispatch_requirements", "the instruction was held at dispatch"},
    {"Wait_for_execution_unit", "the instruction waited for a free execution unit"},
    {"cr_unit/vmx_unit", "the CR logical unit or a VMX unit"},
    {"br_unit", "the branch unit"},
    {"fpu_unit", "a floating-point unit"},
    {"fxu_unit", "a fixed-point unit"},
    {"lsu_unit", "a load-store unit"},
    {"Wait_for_sources", "a source operand was not yet written;\nby the type of its producer:"},
    {"written_by_br", "a branch"},
    {"written_by_cr", "a CR logical operation"},
    {"written_by_fp", "a floating-point operation"},
    {"written_by_fp_store", "a floating-point store"},
    {"written_by_fp_load", "a floating-point load"},
    {"written_by_fx", "a fixed-point operation"},
    {"written_by_fx_store_agen", "the address generation of a fixed-point store"},
    {"written_by_fx_store_data", "the data of a fixed-point store"},
    {"written_by_fx_load", "a fixed-point load"},
    {"written_by_vmx", "a VMX operation"},
    {"written_by_other", "an operation of no class above"},
    {"Wait_for_serializer_to_be_next_group", "a serializing group waited to become next to\ncomplete"},
    {"Wait_for_agen", "rejects in the address-generation stage:"},
    {"result_bus_busy_store", "a store found the result bus busy"},
    {"result_bus_busy_load", "a load found the result bus busy"},
    {"erat_dir_update_store", "a store collided with an ERAT update"},
    {"erat_dir_update_load", "a load collided with an ERAT update"},
    {"L1D_dir_update_store", "a store collided with an L1 directory update"},
    {"L1D_dir_update_load", "a load collided with an L1 directory update"},
    {"Wait_for_translation", "a load or store missed in translation:"},
    {"erat_miss_store", "a store missed the ERAT"},
    {"tlb_miss_store", "a store missed the TLB"},
    {"erat_miss_load", "a load missed the ERAT"},
    {"tlb_miss_load", "a load missed the TLB"},
    {"erat_miss_store_guarded", "a guarded store waited after an ERAT miss", no_hovl},
    {"tlb_miss_store_guarded", "a guarded store waited after a TLB miss", no_hovl},
    {"erat_miss_load_guarded", "a guarded load waited after an ERAT miss", no_hovl},
    {"tlb_miss_load_guarded", "a guarded load waited after a TLB miss", no_hovl},
    {"Wait_load_rejected", "a load or store was rejected and reissued:"},
    {"load_hit_dcbz", "the load hit a dcbz, or the bank of an\ninterleaved data cache was busy"},
    {"load_hit_stwcx", "the load hit an outstanding stwcx"},
    {"load_hit_lwarx", "the load hit an outstanding lwarx"},
    {"lwarx_hit_earlier_lwarx", "a lwarx hit an earlier lwarx"},
    {"load_hit_store_diff_grp_contained_sdq_not_ready",
     "the load hit an older store of another group\nwhose data was not ready"},
    {"load_hit_store_diff_grp_overlap_not_contained",
     "the load overlapped an older store of another\ngroup without being contained in it"},
    {"load_defers_to_prefetch", "the load gave way to a prefetch"},
    {"store_defers_to_prefetch", "the store gave way to a prefetch"},
    {"load_hit_reload_lmq_full", "the load hit a reload while the LMQ was full"},
    {"load_hit_reload_both_from_same_side", "the load and the reload came from the same side"},
    {"load_hit_reload_store_invalidated", "the reload was invalidated by a store"},
    {"load_hit_reload_sector_already_came", "the load's sector had already come back"},
    {"load_hit_reload_on_same_cycle", "the load hit a reload in the same cycle"},
    {"load_miss_congruence_class_busy", "the load missed and its congruence class was busy"},
    {"load_miss_with_addr_compare_other_side_cyc",
     "the load missed and matched an address on the\nother side in the same cycle"},
    {"load_miss_all_lmqs_used", "the load missed with every LMQ entry in use"},
    {"load_miss_2nd_gps_request_this_cycle_side", "the load missed behind a second nest request\nof its side in the same cycle"},
    {"load_issued_with_virtual_lrq", "the load issued without a real LRQ entry", no_hovl},
    {"store_issued_with_virtual_srq", "the store issued without a real SRQ entry", no_hovl},
    {"load_miss_while_load_ntc_rejecting", "the load missed while the next-to-complete load\nwas rejecting"},
    {"Wait_reject_fp_results_bus_busy", "a floating-point result bus was busy"},
    {"Wait_reject_fx_results_bus_busy", "a fixed-point result bus was busy"},
    {"Wait_no_real_lrq", "issue waited for a real LRQ entry"},
    {"Wait_no_real_srq", "issue waited for a real SRQ entry"},
    {"Wait_lmq_reject_issue_hold", "issue was held after an LMQ reject"},
    {"Wait_emq_reject_issue_hold", "issue was held after an EMQ reject"},
    {"Wait_ntc_rejecting_issue_hold", "issue was held while the next-to-complete\ninstruction was rejecting"},
    {"Wait_load_miss", "a load waited for its miss to come back"},
    {"Wait_load_hit_reload", "a load waited on a reload it hit"},
    {"Wait_load_for_hit_store_path", "a load waited for the data of a store it hit"},
    {"Wait_lwarx_gps_complete", "a lwarx waited for the nest to finish it"},
    {"Wait_stwcx_gps_complete", "a stwcx waited for the nest to finish it"},
    {"Wait_sync_gps_complete", "a sync waited for the nest to finish it"},
    {"Wait_completion_serializer", "the group waited for a completion serializer"},
    {"pipeline_empty", "no group is between dispatch and completion:"},
    {"Wait_for_ifetch", "instruction fetch had not delivered the group"},
    {"Wait_for_dispatch_requirements", "the group was held at dispatch"},
    {"Wait_for_re_ifetch_on_branch_mis_predict", "refetch after a mispredicted branch, by kind:"},
    {"unconditional_immediate", "unconditional branch immediate"},
    {"conditional_immediate", "conditional branch immediate"},
    {"unconditional_link", "unconditional branch to link"},
    {"conditional_link", "conditional branch to link"},
    {"unconditional_count", "unconditional branch to count"},
    {"conditional_count", "conditional branch to count"},
    {"Wait_for_re_ifetch_on_other_flushes", "refetch after other flushes, by kind:"},
    {"load_hit_store_same_grp_overlap_or_no_sdq",
     "a load hit a store of its own group, overlapping\nor without store data"},
    {"load_value_mispredict", "misaligned store flush"},
    {"store_hit_load_same_grp", "a store hit a younger load of its own group"},
    {"store_hit_load_diff_grp", "a store hit a younger load of another group"},
    {"lwarx_hits_later_load_same_line", "a lwarx hit a later load of the same line"},
    {"lwarx_hits_later_lwarx", "a lwarx hit a later lwarx"},
    {"isync_on_context_switch", "an isync at a context switch"},
    {"flush_misalligned_load", "a misaligned load"},
    {"load_store_tlb_miss_not_ntc_defunct", "lsu op flushes on a TLB miss or dcbz hits a\nload/store", access_code},
    {"pipeline_refill", "a group is waiting with no stall reasons:"},
    {"No_wait_after_dispatch_grp",
     "the sum of the reasons below: the last reason\nbefore the group became next to complete"},
    {"trace_start", "the start of the trace"},
    {"ifetch_miss_and..", "an instruction-fetch miss"},
    {"br_wrong_guess_flushes", "a flush after a mispredicted branch"},
    {"all_non_branch_flushes", "any other flush"},
    {"logjam", "a logjam at dispatch"},
    {"spr_reader_waits_for_writer_dispatched", "an SPR reader waited for its writer to dispatch"},
    {"isync_dispatched", "an isync was dispatched"},
    {"sync_dispatched", "a sync was dispatched"},
    {"xfor_dispatched", "defunct", access_code},
    {"other_waits_at_dispatch_for_req", "other waits at dispatch"},
    {"Complete_current_grp", "every cycle in which a group completed is\ncounted here"},
    {"CMPL: CPI  X inst Y", "X = CPI and Y = number of architected\ninstructions completed"},
    {"CMPL: Total_internal_inst W time Z", "W = internal op count and Z = total number of\ncycles execute"},
};

// Uses char_traits::length because it can run at compile time, as the static_assert below
// requires. A label of exactly 48 characters passes, since the test is strictly greater. The
// longest one now, load_hit_store_diff_grp_contained_sdq_not_ready, has 47 and leaves one blank
// before the equals sign.
constexpr bool labels_fit() {
  for (const Entry& e : kEntries)
    if (std::char_traits<char>::length(e.label) > kLabelWidth) return false;
  return true;
}
// Makes a label that is too long a build error. The check matters because a printf width pads but
// does not cut: a label of 50 characters would push its meaning two columns to the right, away
// from the continuation lines under it.
static_assert(labels_fit());

// Walks through the meaning in place, one line per pass, without copying or changing the literal.
// For "a serializing group waited to become next to\ncomplete" the first pass prints the text up
// to the newline and then 53 blanks, and the second prints "complete" and returns.
void print_entry(const Entry& e) {
  // The star takes the width from kLabelWidth and the minus sign puts the padding on the right. No
  // newline is written yet, as the first line of the meaning goes on the same output line.
  std::printf("   %-*s= ", kLabelWidth, e.label);
  // The loop has no condition of its own and ends through the return for the last line. An empty
  // meaning also ends there, after printing just the newline.
  for (const char* m = e.meaning;;) {
    const char* end = std::strchr(m, '\n');
    // No further newline means that m is the last or only line, and that it runs to the
    // terminator, so a plain %s can print it.
    if (!end) {
      std::printf("%s\n", m);
      return;
    }
    // This piece ends at a newline and not at a terminator, so the precision has to limit it;
    // printf expects that precision as an int, hence the cast. The second conversion pads an empty
    // string to kMeaningColumn, which indents the next line before its text is known.
    std::printf("%.*s\n%*s", static_cast<int>(end - m), m, kMeaningColumn, "");
    // Steps over the newline itself, which was already written by the format above. Without the +
    // 1 the search would find the same newline again and the loop would not end.
    m = end + 1;
  }
}

}  // namespace

// Prints the box title, then the counting rules, then the entries. The rules come first because
// the entries use their terms, such as pipeline_contention and a waiting group, without explaining
// how a cycle is charged.
void print_cmpl_stack_glossary() {
  line(kBoxBorder);
  line("|                                  CPI Stack                                      |");
  line(kBoxBorder);
  for (const char* l : kIntroduction) line(l);
  std::fputs("   Here is a break down of the various reason counts:\n", stdout);
  // The gate is asked for each entry, so a closed one disappears together with its continuation
  // lines and leaves no gap. The headings that end in a colon are ungated: Wait_for_translation
  // still prints when its four guarded rows are dropped.
  for (const Entry& e : kEntries)
    if (gate_open(e.gate)) print_entry(e);
  line("");
}

}  // namespace stats
