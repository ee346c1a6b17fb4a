/*
 * Fills start values into the mapper's tables and the L1 data cache's tables, in two steps that
 * startup.cpp calls one cycle apart. The first step numbers queue positions, directory ways and
 * slots, loads the decoder priorities and rotations, and sets the operand-ready delays. The second
 * assigns prefetch streams, queue entries and emq entries to threads and sides, using the calling
 * agent's own record for its loop bound. Neither step checks for an earlier run, so a repeated
 * call overwrites whatever the tables hold by then.
 */
#include "model/mapper/rename/start_tables.hpp"

#include <iterator>

#include "model/mapper/rename/reg_ready_starts.hpp"
#include "model/mapper/rename/rename_words.hpp"

namespace model::rename {
namespace {

constexpr const ReadyTable& kReadyStarts = kFourThreads ? kRegReadyFourThreads : kRegReady;

void set_unified_queue_positions(mapper& m) {
  const std::int64_t positions = std::size(m.uniq_pos);  // 64, four threads 48
  for (auto& half_buffers : m.uniq_buffer)
    for (Uniq_buffer_tag& b : half_buffers) b.index = positions;  // the empty value
  for (std::int64_t i = 0; i < positions; ++i) {
    Uniq_pos_tag& p = m.uniq_pos[i];
    if constexpr (!kFourThreads) p.index = i;
    p.number = i;
    // Integer division splits the positions evenly: of 64, position 31 gives 0 and 32 gives 1; of
    // 48, the change comes at 24.
    p.half = p.number / (positions / 2);
  }
}

void set_operand_ready_delays(mapper& m, const stat_& s) {
  for (int p = 0; p < kProducerClasses; ++p)
    for (int k = 0; k < kConsumerClasses; ++k)
      if (kReadyStarts[p][k] != kKeep) m.reg_ready[p][k].delay = kReadyStarts[p][k];
  // Without back-to-back tracking the bypass table keeps the delays it already has.
  if (s.track_fxu_b2b == 0) return;
  for (int p = 0; p < kProducerClasses; ++p)
    for (int k = 0; k < kConsumerClasses; ++k) m.reg_ready_bypass[p][k].delay = m.reg_ready[p][k].delay;
  // The increments must follow the copy above, which would otherwise overwrite them.
  for (const auto& cell : kBypassLonger) ++m.reg_ready_bypass[cell[0]][cell[1]].delay;
}

}  // namespace

void set_first_start_tables(mapper& m) {
  stat_& s = stat_of(&m);
  L1Dcache& dcache = *deref<L1Dcache>(m.dcache);
  set_unified_queue_positions(m);
  for (auto& set : dcache.dir)
    for (std::int64_t w = 0; w < static_cast<std::int64_t>(std::size(set)); ++w) set[w].number = w;
  constexpr std::int64_t kPriorities[4] = {4, 1, 3, 2};
  for (int i = 0; i < 4; ++i) {
    m.decoder_cyc_pri[i].value = kPriorities[i];
    m.decoder_cyc_freq[i].value = 1;
  }
  for (Decoder_tag& d : s.decoder) d.fetch_state = 100;
  set_operand_ready_delays(m, s);
  m.rot_gpr = m.rot_fpr = m.rot_cr = m.rot_xer = m.rot_umap = 1;
  constexpr std::int64_t kVmxRotations[4] = {1, 2, 3, 0};
  for (int i = 0; i < 4; ++i) m.rot[i].val = kVmxRotations[i];
  m.mux_hold = 1;
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(std::size(m.vmx_shared_slot)); ++i)
    m.vmx_shared_slot[i].number = i;
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(std::size(m.vmx_private_slot)); ++i)
    m.vmx_private_slot[i].number = i;
  // The exclusive-or reverses the order within each group of four: 0 to 3 give 3, 2, 1, 0, and 4
  // gives 7. The second table holds the same number plus 4, so entry 0 gets 7.
  for (std::int64_t i = 0; i < 36; ++i) {
    m.fp_2nd_empty[i].num = i ^ 3;
    m.fp_2nd_choice[i].num = (i ^ 3) + 4;
  }
}

void set_second_start_tables(mapper& m, bb& agent) {
  L1Dcache& dcache = *deref<L1Dcache>(m.dcache);
  const bool split = stat_of(&m).prefetch_q_split != 0;
  const std::int64_t streams = std::size(dcache.PS);
  const std::int64_t queue = std::size(dcache.PF);
  for (std::int64_t i = 0; i < streams; ++i) dcache.PS[i].trace_id = split && i >= streams / 2 ? 1 : 0;
  for (std::int64_t i = 0; i < queue; ++i) dcache.PF[i].trace_id = split && i >= queue / 2 ? 1 : 0;
  for (auto* split_words : {&m.next_lsu_side_split, &m.next_fxu_side_split, &m.next_fpu_side_split,
                            &m.next_fxonlsu_side_split}) {
    (*split_words)[0].side = 0;
    (*split_words)[1].side = kFourThreads ? 2 : 0;
  }
  agent.x = std::size(dcache.emq);
  for (std::int64_t i = 0; i < agent.x; ++i) {
    dcache.emq[i].side = i & 1;
    dcache.emq[i].locked_tr = 1000;
  }
  // The agent's `x` still holds the emq size when this returns.
  agent.y = 0;
}

}  // namespace model::rename
