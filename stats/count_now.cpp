/*
 * Walks one thread's instruction ring from its last counted id up to the given one, logs the
 * registers of each entry and adds it to the histogram, with the mark in last_counted_id tying the
 * calls together.
 */
#include "stats/count_now.hpp"

#include <cstdio>

#include "decode/adapter/histogram.hpp"
#include "kernel/driver/run_state.hpp"
#include "model/meta/ring.hpp"
#include "support/rewrite/inline_text.hpp"
#include "support/threads/model_functions.hpp"

namespace {

int last_counted_id[driver::kReaderSlots] = {};

int as_int(std::int64_t v) { return static_cast<int>(v); }

}  // namespace

void count_now(int id, int thread) {
  if (id >= ring::kFirstWrongPathId) return;
  const model::Inst_tag* ring = driver::trace_readers[thread]->I;
  const int start = counted_up_to(thread);
  for (int k = start; k < id; ++k) {
    const model::Inst_tag& r = ring[k % ring::kSlots];
    log_regs(&r);
    // The later operations of an expansion count under its first operation.
    const model::Inst_tag* s = &r;
    if (r.expand_type != 0 && r.expand_seq > 1) {
      const int first = k - as_int(r.expand_seq - 1);
      // Sequence 3 at id 102 gives first 100. The second modulo keeps the index from 0 to kSlots -
      // 1 when first is negative: -1 becomes kSlots - 1.
      s = &ring[((first % ring::kSlots) + ring::kSlots) % ring::kSlots];
      if (s->arch_id != r.arch_id)
        std::fprintf(stderr, "WARNING arch_id %d != arch_id %d trace %d id %d\n", as_int(r.arch_id),
                     as_int(s->arch_id), thread, id);
    }
    // Opcode and image come from the first operation, the name and expansion fields from the entry
    // itself.
    histogram_count_this(as_int(s->opcode), as_int(s->opcode_ext), static_cast<std::uint32_t>(s->image),
                         rewrite::name_text(r), as_int(r.expand_seq), as_int(r.expand_max), as_int(r.trace),
                         as_int(r.expand_type));
  }
  last_counted_id[thread] = id;
}

// A mark of 0 means no call yet.
int counted_up_to(int thread) { return last_counted_id[thread] == 0 ? 1 : last_counted_id[thread]; }
