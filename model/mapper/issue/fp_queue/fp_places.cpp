// Moving a place of the FP/VSX queue: the entry's upward shift and the
// manager's compaction carry whole records.
#include "model/common/host_stores.hpp"
#include "model/mapper/issue/fp_queue/fp_queue.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model::issue {

void move_fp_place(mapper& m, Header* owner, int from, int to) {
  FpTaken& taken = fp_taken(m);
  Fp_slot_tag& target = m.fp_slot[to];
  Fp_slot_tag& source = m.fp_slot[from];
  for (int k = 0; k < 5; ++k) move_pointer(target.read[k].rename, owner, source.read[k].rename);
  copy_in_line(target, source);
  source.exec = 0;
  source.iid = 0;
  taken.remove(from);
  taken.add(to);
}

}  // namespace model::issue
