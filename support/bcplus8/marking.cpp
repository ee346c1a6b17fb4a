#include "kernel/driver/run_state.hpp"
#include "support/bcplus8/conversion.hpp"
#include "support/rewrite/rewrite.hpp"

namespace bcplus8 {

std::int64_t& counter(int kind, int type, int k) { return driver::stat_object->bcp8[kind][type][k].count; }

void count_type(int kind, int type, const model::Inst_tag& branch) {
  ++counter(kind, type, 0);
  ++counter(kind, type, branch.actually_taken != 0 ? 1 : 2);
}

void mark_converted(model::Inst_tag& branch, int type) { rewrite::mark_converted(branch, type, type_bit(type)); }

}  // namespace bcplus8
