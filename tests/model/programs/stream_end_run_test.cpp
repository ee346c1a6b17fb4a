// Hand-made streams that once stopped or hung the model, or carry forms no
// other does, run to the end of their first trace on every program, finite
// and ideal, each thread completing every instruction:
// - fp_store_run, fp_pair_store_run: floating-point stores back to back. The
//   address and data operations of a floating-point store each take an FX/LS
//   issue-queue place, so a one-thread group of six stfd or three stfdp needs
//   12 places, more than the positions a group may start in; its ops ran past
//   position 0 (a runtime error). On two and eight threads a paired store's
//   four operations take two dispatch groups, and another thread's group
//   placed between them took the second data operation onto that thread's
//   position, which stopped the run at its release.
// - fp_indexed_stores: indexed floating-point stores (stfsux, stfdux, stfsx)
//   in a row. Their fixed-point-form mark counted the address op in its
//   unified-queue quad beside its data op, which shares its position, so eight
//   of them filled a quad's count and stopped the next dispatch on the quad
//   bound (one, two and eight threads; four threads keep no quads).
// - spr_writes: privileged special-register writes on every thread. Each
//   thread's last write of a register keeps its entry of the shared pool of the
//   other special registers; a dispatch room of 100 in place of the pool's 500
//   held every eight-thread thread at dispatch until the hang watchdog.
// - quad_store_page_end: quadword stores to a page's last quadword and the one
//   before. Dispatch widens a stq address op by 8 bytes (not on four threads);
//   it widened the ops decode had cut at the page end as well, so each
//   crossing flushed the store anew and its thread hung.
// - ci_stores_store_multiple: store-multiples (54 operations each) behind
//   caching-inhibited stores that hold dispatch. The ring refill kept only the
//   slots from the fetch head on and wrote the next records over those of the
//   stores fetched and not yet decoded; a store's data op became a
//   store-multiple's operation in the store's dispatch group ("0 fx !!!!!!!!").
// - store_multiple_ring: store-multiples whose records fill the ring with few
//   instructions fetched. Fetch waits while the full ring holds too few whole
//   instructions ahead of it; after a flush it looked at the head, not yet
//   moved back to the refetch point, and never fetched again (one and two
//   threads, ideal files).
// - fp_pair_indexed_stores: indexed paired stores (stfdpx). A millicode group
//   of two and eight threads takes three of a store's four operations, so its
//   second data operation, which shares the position of the address operation
//   before it, is placed with the next group; where that group waited, the
//   address operation had issued and given the position back, the data
//   operation raised the count of a free position and its release found
//   another operation there ("uniq_pos N is not me8").
// - fp_multiply_forms: floating-point multiplies on every thread, so that two
//   threads' groups carry one group tag. A leader went on as a member of the
//   group dispatching where the last op past the admission had its tag but
//   another thread, and its group dispatched untested: an op found its half's
//   unified-queue places empty (eight threads, finite files).
// - stwcx_without_reservation: two store-conditionals a round, no
//   load-reserve before them. On two and eight threads the round's two groups
//   share a completion-table entry, and the second store-conditional's address
//   part left its wait while the first group was completing: it took its
//   thread's record of the store-conditional in progress from the first, which
//   still waited for the nest and stopped the run on its answer ("stwcx id 2 tr
//   0 not current id 5"). One and four threads keep the groups apart.
// - string_store_page_flush (made at build time): a string store across a
//   page, millicoded into about ten groups, whose crossing piece a late group
//   finds misaligned after the earlier groups have completed. The flush took
//   the thread back to before the store, behind its completed operations; on
//   two and eight threads with the finite files the refetched store's first
//   group, numbered a ring length on, was flushed alone ahead of younger
//   surviving groups, and the next group's completion found its position not
//   the thread's first ("gct_pos != 1").
// - branch_string_forms: absolute branches, a conditional call through the
//   count register, system calls with their interrupt return and counted
//   string loads and stores, forms only this listing carries. Each taken
//   system call jumps without a branch to the reader, which puts an
//   unconditional branch in its place with the next number: 70 instructions
//   for the trace's 66 records.
// - stswx_page_cross_flush (made at build time): a string store whose piece
//   near its end crosses a page, checked on the ideal files after the store's
//   earlier groups have completed. Its flush restarted fetch at the store's
//   first operation, behind the completed ones, whose ring records the refill
//   no longer kept: the thread hung (one and two threads).
// - uniq_pair_compacted (made at build time): vector-scalar multiplies in
//   group slots 0, 2 and 4 of one unified-queue half. The slot-4 multiply
//   takes the buffer place after the one its slot-0 partner took; where the
//   partner dispatched a cycle earlier and the refill found no free position,
//   the compaction moved that place down and the multiply found its place
//   empty ("found empty uniq_buffer[1]", one and eight threads, finite files).
// - pair_load_line_cross: paired floating-point loads across a line and a
//   page. Decode cracks each into two doubleword loads; where the second one
//   crossed, its flush marked its own ring record for re-expansion, not the
//   instruction's (its first operation's), so the load was fetched again
//   cracked as before and flushed anew: the thread hung (every thread count,
//   finite and ideal files).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* program;
  int threads;
  const char* parms;
  const char* trace;  // a listing's trace of testdata/model
  long long last;     // the trace's last architected instruction
  bool made = false;  // the trace is made at build time
};

std::string trace_path(const Case& c) {
  const std::string name = std::string(c.trace) + ".zt";
  return c.made ? std::string(CORVANE_MODEL_TRACES) + "/" + name : fixture::testdata("model/" + name);
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " " << c.parms << " " << c.trace; }

class StreamEnd : public testing::TestWithParam<Case> {};

TEST_P(StreamEnd, RunsToTheTraceEnd) {
  const Case& c = GetParam();
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(c.program), {std::vector<std::string>(c.threads, trace_path(c)), c.parms, {"9000000", "test"}});
  const std::string last = std::to_string(c.last);
  const std::string end =
      c.threads == 1 ? " trace ended on max inst " + last + " at time " : " last arch inst " + last + " completed";
  fixture::expect_clean_end(
      r, {"is HUNG", "FATAL INTERNAL ERROR", "RUNTIME_CODE_ERROR", "> (unified_queue/4)", "Wraparound warning"}, end);
  fixture::expect_threads_complete(r.out, c.threads);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamEnd,
    testing::Values(Case{"corvane.scroll.java", 1, "model1.parms", "fp_store_run", 440},
                    Case{"corvane.scroll.java", 1, "model1.ideal.parms", "fp_store_run", 440},
                    Case{"corvane.scroll.java", 1, "model1.parms", "fp_pair_store_run", 140},
                    Case{"corvane.scroll.java", 1, "model1.ideal.parms", "fp_pair_store_run", 140},
                    Case{"corvane.smt", 2, "model2.parms", "fp_store_run", 440},
                    Case{"corvane.smt", 2, "model2.parms", "fp_pair_store_run", 140},
                    Case{"corvane.smt", 2, "model2.ideal.parms", "fp_pair_store_run", 140},
                    Case{"corvane.smt4", 4, "model4.parms", "fp_store_run", 440},
                    Case{"corvane.smt4", 4, "model4.parms", "fp_pair_store_run", 140},
                    Case{"corvane.smt8", 8, "model8.parms", "fp_store_run", 440},
                    Case{"corvane.smt8", 8, "model8.parms", "fp_pair_store_run", 140},
                    Case{"corvane.smt8", 8, "model8.ideal.parms", "fp_pair_store_run", 140},
                    Case{"corvane.scroll.java", 1, "model1.parms", "fp_indexed_stores", 112},
                    Case{"corvane.smt", 2, "model2.parms", "fp_indexed_stores", 112},
                    Case{"corvane.scroll.java.smt", 2, "model2.parms", "fp_indexed_stores", 112},
                    Case{"corvane.smt4", 4, "model4.parms", "fp_indexed_stores", 112},
                    Case{"corvane.smt8", 8, "model8.parms", "fp_indexed_stores", 112},
                    Case{"corvane.scroll.java", 1, "model1.parms", "spr_writes", 36},
                    Case{"corvane.smt", 2, "model2.parms", "spr_writes", 36},
                    Case{"corvane.smt4", 4, "model4.parms", "spr_writes", 36},
                    Case{"corvane.smt8", 8, "model8.parms", "spr_writes", 36},
                    Case{"corvane.smt8", 8, "model8.ideal.parms", "spr_writes", 36},
                    Case{"corvane.scroll.java.smt8", 8, "model8.parms", "spr_writes", 36},
                    Case{"corvane.scroll.java", 1, "model1.parms", "quad_store_page_end", 80},
                    Case{"corvane.scroll.java", 1, "model1.ideal.parms", "quad_store_page_end", 80},
                    Case{"corvane.smt", 2, "model2.parms", "quad_store_page_end", 80},
                    Case{"corvane.smt4", 4, "model4.parms", "quad_store_page_end", 80},
                    Case{"corvane.smt8", 8, "model8.parms", "quad_store_page_end", 80},
                    Case{"corvane.smt8", 8, "model8.ideal.parms", "quad_store_page_end", 80},
                    Case{"corvane.scroll.java", 1, "model1.parms", "ci_stores_store_multiple", 80},
                    Case{"corvane.scroll.java", 1, "model1.ideal.parms", "ci_stores_store_multiple", 80},
                    Case{"corvane.smt", 2, "model2.parms", "ci_stores_store_multiple", 80},
                    Case{"corvane.scroll.java.smt", 2, "model2.parms", "ci_stores_store_multiple", 80},
                    Case{"corvane.smt", 2, "model2.ideal.parms", "ci_stores_store_multiple", 80},
                    Case{"corvane.smt4", 4, "model4.parms", "ci_stores_store_multiple", 80},
                    Case{"corvane.smt8", 8, "model8.parms", "ci_stores_store_multiple", 80},
                    Case{"corvane.scroll.java", 1, "model1.parms", "store_multiple_ring", 85},
                    Case{"corvane.scroll.java", 1, "model1.ideal.parms", "store_multiple_ring", 85},
                    Case{"corvane.smt", 2, "model2.parms", "store_multiple_ring", 85},
                    Case{"corvane.smt", 2, "model2.ideal.parms", "store_multiple_ring", 85},
                    Case{"corvane.smt4", 4, "model4.ideal.parms", "store_multiple_ring", 85},
                    Case{"corvane.smt8", 8, "model8.ideal.parms", "store_multiple_ring", 85},
                    Case{"corvane.scroll.java", 1, "model1.parms", "fp_pair_indexed_stores", 12},
                    Case{"corvane.smt", 2, "model2.parms", "fp_pair_indexed_stores", 12},
                    Case{"corvane.scroll.java.smt", 2, "model2.parms", "fp_pair_indexed_stores", 12},
                    Case{"corvane.smt", 2, "model2.ideal.parms", "fp_pair_indexed_stores", 12},
                    Case{"corvane.smt8", 8, "model8.parms", "fp_pair_indexed_stores", 12},
                    Case{"corvane.smt", 2, "model2.parms", "fp_multiply_forms", 165},
                    Case{"corvane.smt4", 4, "model4.parms", "fp_multiply_forms", 165},
                    Case{"corvane.smt8", 8, "model8.parms", "fp_multiply_forms", 165},
                    Case{"corvane.smt8", 8, "model8.ideal.parms", "fp_multiply_forms", 165},
                    Case{"corvane.scroll.java.smt8", 8, "model8.parms", "fp_multiply_forms", 165},
                    Case{"corvane.scroll.java", 1, "model1.parms", "stwcx_without_reservation", 16},
                    Case{"corvane.smt", 2, "model2.parms", "stwcx_without_reservation", 16},
                    Case{"corvane.scroll.java.smt", 2, "model2.parms", "stwcx_without_reservation", 16},
                    Case{"corvane.smt", 2, "model2.ideal.parms", "stwcx_without_reservation", 16},
                    Case{"corvane.smt4", 4, "model4.parms", "stwcx_without_reservation", 16},
                    Case{"corvane.smt8", 8, "model8.parms", "stwcx_without_reservation", 16},
                    Case{"corvane.smt8", 8, "model8.ideal.parms", "stwcx_without_reservation", 16},
                    Case{"corvane.scroll.java.smt8", 8, "model8.parms", "stwcx_without_reservation", 16},
                    Case{"corvane.scroll.java", 1, "model1.parms", "string_store_page_flush", 248, true},
                    Case{"corvane.smt", 2, "model2.parms", "string_store_page_flush", 248, true},
                    Case{"corvane.scroll.java.smt", 2, "model2.parms", "string_store_page_flush", 248, true},
                    Case{"corvane.smt", 2, "model2.ideal.parms", "string_store_page_flush", 248, true},
                    Case{"corvane.smt4", 4, "model4.parms", "string_store_page_flush", 248, true},
                    Case{"corvane.smt8", 8, "model8.parms", "string_store_page_flush", 248, true},
                    Case{"corvane.smt8", 8, "model8.ideal.parms", "string_store_page_flush", 248, true},
                    Case{"corvane.scroll.java", 1, "model1.parms", "branch_string_forms", 70},
                    Case{"corvane.scroll.java", 1, "model1.ideal.parms", "branch_string_forms", 70},
                    Case{"corvane.smt", 2, "model2.parms", "branch_string_forms", 70},
                    Case{"corvane.scroll.java.smt", 2, "model2.parms", "branch_string_forms", 70},
                    Case{"corvane.smt4", 4, "model4.parms", "branch_string_forms", 70},
                    Case{"corvane.smt8", 8, "model8.parms", "branch_string_forms", 70},
                    Case{"corvane.smt8", 8, "model8.ideal.parms", "branch_string_forms", 70},
                    Case{"corvane.scroll.java", 1, "model1.parms", "stswx_page_cross_flush", 233, true},
                    Case{"corvane.scroll.java", 1, "model1.ideal.parms", "stswx_page_cross_flush", 233, true},
                    Case{"corvane.smt", 2, "model2.parms", "stswx_page_cross_flush", 233, true},
                    Case{"corvane.smt", 2, "model2.ideal.parms", "stswx_page_cross_flush", 233, true},
                    Case{"corvane.scroll.java", 1, "model1.parms", "uniq_pair_compacted", 12299, true},
                    Case{"corvane.scroll.java", 1, "model1.ideal.parms", "uniq_pair_compacted", 12299, true},
                    Case{"corvane.smt", 2, "model2.parms", "uniq_pair_compacted", 12299, true},
                    Case{"corvane.smt8", 8, "model8.parms", "uniq_pair_compacted", 12299, true},
                    Case{"corvane.scroll.java.smt8", 8, "model8.parms", "uniq_pair_compacted", 12299, true},
                    Case{"corvane.scroll.java", 1, "model1.parms", "pair_load_line_cross", 60},
                    Case{"corvane.scroll.java", 1, "model1.ideal.parms", "pair_load_line_cross", 60},
                    Case{"corvane.smt", 2, "model2.parms", "pair_load_line_cross", 60},
                    Case{"corvane.smt", 2, "model2.ideal.parms", "pair_load_line_cross", 60},
                    Case{"corvane.scroll.java.smt", 2, "model2.parms", "pair_load_line_cross", 60},
                    Case{"corvane.smt4", 4, "model4.parms", "pair_load_line_cross", 60},
                    Case{"corvane.scroll.java.smt4", 4, "model4.parms", "pair_load_line_cross", 60},
                    Case{"corvane.smt8", 8, "model8.parms", "pair_load_line_cross", 60},
                    Case{"corvane.smt8", 8, "model8.ideal.parms", "pair_load_line_cross", 60},
                    Case{"corvane.scroll.java.smt8", 8, "model8.parms", "pair_load_line_cross", 60}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = std::string(info.param.program) + "_" + info.param.trace +
                         (std::string(info.param.parms).find("ideal") != std::string::npos ? "_ideal" : "");
      name = fixture::param_name(name);
      return name;
    });

}  // namespace
