// A second source test of a branch in the cycle of its first: when it can
// only repeat the first, its effects are added again instead of testing.
//
// The source test reads, of what it writes, only the mapper's last written
// time (before it writes it); the rest it reads is untouched between the two
// tests. Of what it writes, the load-chain counts and the op's FPR-read
// counts add up; everything else it writes the same way again. With the
// debug switches that print or keep load-chain failures, or with four
// threads (whose test has steps of its own), the second test is made.
#pragma once

#include <cstdint>

#include "model/common/common.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::brexec {

// What a source test is seen by: the word it reads before it writes and the
// counts it adds to.
struct SourceTestMarks {
  std::int64_t rename_written, chain_failed, chain_passed, fpr_reads0, fpr_reads1;

  SourceTestMarks(const mapper& map, const stat_& st, const inst& op)
      : rename_written(map.rename_written),
        chain_failed(st.DEP_LOAD[0].count),
        chain_passed(st.DEP_LOAD[1].count),
        fpr_reads0(op.val1),
        fpr_reads1(op.val2) {}
};

// True when a test made now would repeat the one that began at `before`.
inline bool retest_repeats(const SourceTestMarks& before, const mapper& map, const stat_& st) {
  return CORVANE_THREADS != 4 && st.issue_debug <= 3 && st.load_chain_debug == 0 &&
         map.rename_written == before.rename_written;
}

// Adds again what the test that began at `before` added.
inline void repeat_source_test(const SourceTestMarks& before, const mapper& map, stat_& st, inst& op) {
  const SourceTestMarks after(map, st, op);
  st.DEP_LOAD[0].count += after.chain_failed - before.chain_failed;
  st.DEP_LOAD[1].count += after.chain_passed - before.chain_passed;
  op.val1 += after.fpr_reads0 - before.fpr_reads0;
  op.val2 += after.fpr_reads1 - before.fpr_reads1;
}

}  // namespace model::brexec
