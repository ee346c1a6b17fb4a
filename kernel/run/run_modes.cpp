/*
 * Settles the modes of a run from the parameters and from keywords in the workload text, and
 * reports some of them. apply_run_modes writes shared driver state and changes
 * kernel::run_parameters in place, so it has to run after the parameter file is read and before
 * start-up copies the parameters into the statistics object. The scroll-pipe layout is printed by
 * a separate call that changes no state.
 */
#include "kernel/run/run_modes.hpp"

#include <cstdio>
#include <cstring>

#include "decode/opcode/opcode.hpp"
#include "decode/settings/settings.hpp"
#include "kernel/driver/run_state.hpp"
#include "kernel/parms/access_codes.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "src/zaravi_intfc/zaravi_intfc.hpp"
#include "support/bcplus8/side_file.hpp"

namespace run {
namespace {

using kernel::RunParameters;

constexpr std::uint32_t kTagsActiveFlag = 0x100;
// The same bit that windows.cpp sets and clears in trace_flags; the two constants have to stay
// equal.
constexpr std::uint32_t kAdapterDebugFlag = 0x80000000u;
constexpr std::int32_t kTagIsa = 7;
constexpr std::int32_t kNonJavaFinishCycles = 3;

// The instruction-rearrangement parameters that set the rearrange mode
// (rearrange_fx_agen does not).
constexpr std::int32_t RunParameters::*kRearrangeParameters[] = {
    &RunParameters::rearrange_fx_fx,        &RunParameters::rearrange_rot_stagen,
    &RunParameters::rearrange_fx_cmp,       &RunParameters::rearrange_addis_stagen,
    &RunParameters::rearrange_imm_imms,     &RunParameters::rearrange_rot_ld,
    &RunParameters::rearrange_ld_trap,      &RunParameters::rearrange_ld_cmp,
    &RunParameters::rearrange_ld_stdata,    &RunParameters::rearrange_fx_stdata,
    &RunParameters::rearrange_addi_lvx,     &RunParameters::rearrange_addis_ld,
};

// Member pointers let one loop print all the ranges. The two rows of a size class have their own
// switch and address words but share size and mask.
struct PageRange {
  const char* label;
  std::int32_t RunParameters::*set;
  std::uint32_t (RunParameters::*words)[4];
  std::int32_t RunParameters::*size;
  std::uint32_t RunParameters::*mask;
};

constexpr PageRange kPageRanges[] = {
    {"Large  Page Size ", &RunParameters::large_page_range, &RunParameters::large_page_range_words,
     &RunParameters::large_page_size, &RunParameters::large_page_size_mask},
    {"Large  Page Size2", &RunParameters::large_page_range2, &RunParameters::large_page_range2_words,
     &RunParameters::large_page_size, &RunParameters::large_page_size_mask},
    {"Medium Page Size ", &RunParameters::medium_page_range, &RunParameters::medium_page_range_words,
     &RunParameters::medium_page_size, &RunParameters::medium_page_size_mask},
    {"Medium Page Size2", &RunParameters::medium_page_range2, &RunParameters::medium_page_range2_words,
     &RunParameters::medium_page_size, &RunParameters::medium_page_size_mask},
};

bool contains(const char* workload, const char* keyword) { return std::strstr(workload, keyword) != nullptr; }

void both_streams(const char* text) {
  std::fputs(text, stderr);
  std::fputs(text, stdout);
}

// Mode 2 turns tags on only when the workload text contains "orvo"; otherwise it ends in the last
// branch, as mode 0 does. The first branch does not call opc_init, while mode 3 runs both
// initialisers and then hands over the address range.
void set_tag_mode(const char* workload) {
  RunParameters& p = kernel::run_parameters;
  if (p.orvo_mode == 1 || (p.orvo_mode == 2 && contains(workload, "orvo"))) {
    opc_ISA_init(kTagIsa);
    p.trace_flags |= kTagsActiveFlag;
    both_streams("ORVO mode: tags active\n");
  } else if (p.orvo_mode == 3) {
    opc_ISA_init(kTagIsa);
    opc_init();
    const std::uint32_t* w = p.orvo_range_words;
    quillon_init_orvo_range(w[0], w[1], w[2], w[3]);
    for (std::FILE* stream : {stderr, stdout})
      std::fprintf(stream, "ORVO mode: tags active only if iaddr in range: 0x%08x%08x to 0x%08x%08x\n", w[0], w[1],
                   w[2], w[3]);
  } else {
    opc_init();
    both_streams("ORVO mode: tags inactive\n");
  }
}

void print_page_ranges() {
  const RunParameters& p = kernel::run_parameters;
  // Any other hide_stats value leaves here, before even the closing blank line, which is otherwise
  // printed with or without ranges.
  if (p.hide_stats != kernel::kFirstAccessCode && p.hide_stats != kernel::kSecondAccessCode) return;
  bool any = false;
  for (const PageRange& r : kPageRanges) any = any || p.*r.set != 0;
  if (any) {
    std::fputs("\nMultiple TLB page size ranges are:\n", stdout);
    for (const PageRange& r : kPageRanges) {
      if (p.*r.set == 0) continue;
      const std::uint32_t* w = p.*r.words;
      std::printf("%s %10d - Range: 0x%08x%08x to 0x%08x%08x - Page Bit Mask %08x\n", r.label, p.*r.size, w[2],
                  w[3], w[0], w[1], p.*r.mask);
    }
  }
  std::fputs("\n", stdout);
}

}  // namespace

void apply_run_modes(const char* workload) {
  RunParameters& p = kernel::run_parameters;
  // Cleared first, so the result depends on the current parameters alone; one nonzero entry is
  // enough to set it.
  driver::rearrange_mode = 0;
  for (auto parameter : kRearrangeParameters)
    if (p.*parameter != 0) driver::rearrange_mode = 1;
  if (p.use_full_ra_i > 2 || p.use_full_ra_d > 2)
    zaravi_recover_trans_on();
  else
    zaravi_recover_trans_off();
  set_tag_mode(workload);
  // A trace-debug window with quillon_debug 1 or 2 clears this bit again at scroll_end.
  if (contains(workload, "quillondebug")) p.trace_flags |= kAdapterDebugFlag;
  if (p.bc_plus8 >= 1 && p.bc_plus8 <= 15) construct_bc_plus8_name();
  print_page_ranges();
  // Subtracts in place: a value of 10 becomes 7, and a second call would make it 4.
  if (contains(workload, "nonjava")) p.vmx_float_finish_t -= kNonJavaFinishCycles;
}

void print_scroll_pipe_layout() {
  const RunParameters& p = kernel::run_parameters;
  if (p.scroll_pipe <= 0) return;
  const std::int32_t insts = p.num_insts, cycles = p.num_cycles;
  // Each offset is the previous one plus the size of the section between them, so resizing a
  // section shifts all that follow. With num_insts 100 and num_cycles 50 they are 5000, 6200,
  // 11200, 16000, 21000 and 26000, and the total is 27400.
  const std::int32_t dump_inst_off = insts * cycles;
  const std::int32_t dumpp_off = dump_inst_off + 12 * insts;
  const std::int32_t dumpp_inst_off = dumpp_off + dump_inst_off;
  const std::int32_t dumpl_off = dumpp_inst_off + 48 * insts;
  const std::int32_t dump_gps_off = dumpl_off + 100 * cycles;
  const std::int32_t dump_gps_inst_off = dump_gps_off + dump_inst_off;
  const std::int32_t total = dump_gps_inst_off + 14 * insts;
  const struct {
    const char* name;
    std::int32_t value;
  } lines[] = {{"dump_off", 0},
               {"dump_inst_off", dump_inst_off},
               {"dumpp_off", dumpp_off},
               {"dumpp_inst_off", dumpp_inst_off},
               {"dumpl_off", dumpl_off},
               {"dump_gps_off", dump_gps_off},
               {"dump_gps_inst_off", dump_gps_inst_off},
               {"total", total}};
  for (const auto& line : lines) std::fprintf(stderr, " %s %d \n", line.name, line.value);
}

}  // namespace run
