// An operation's passage through the decode pipe: the stages one cycle at a
// time (an op the next stage holds for long sleeps until the stage frees or
// a flush comes, held_sleep.hpp), the wait in the setup stage until its
// dispatch group is admitted (a limited number of groups a cycle), then the
// BIQ check of a branch and the steering of the op, and one more cycle
// before it returns to its dispatch process.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/group_wait.hpp"
#include "model/front/decode_pipe/held_sleep.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/process_callees.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode_pipe;
using dispatch::w;

constexpr std::int64_t S = kPipe.setup_stage;
constexpr std::int64_t kLeftThePipe = 100;  // the op's stage word once it re-enters the order past the pipe

void stage_line(const Pipe& p, const char* what) {
  if (p.tracing())
    std::fprintf(stderr, "id %d trace %d %s [%d] %f\n", w(p.op->id), w(p.op->trace), what, w(p.op->x),
                 pass_time());
}

void admission_line(const Pipe& p, const char* what) {
  if (p.tracing()) std::fprintf(stderr, "id %d trace %d %s %f\n", w(p.op->id), w(p.op->trace), what, pass_time());
}

// A branch leaving the pipe: its BIQ entry learns the cycle, and the first
// branch of the thread whose prediction differs from its traced outcome is
// remembered (from the op's own fields: the pipe's words read more lines).
void check_branch(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  const inst& op = *c.data<inst>();
  stat_& st = *deref<stat_>(ifu.stat_);
  My_BIQ_tag& e = ifu.BIQ[ring_index(op.btag, kBiqEntries)];
  fetch::refer(ifu.cur_BIQ, ifu, &e);
  e.decode_time = static_cast<std::int64_t>(cycle());
  if (st.wg_ds[static_cast<int>(op.trace)].x != 0) return;
  if (op.actually_taken != 0 && op.actually_taken != 1) return kernel::fail_body(15, here().value);
  const std::int64_t next = op.actually_taken == 1 ? op.target_addr : op.iaddr + 4;
  if (next != e.target_addr || op.actually_taken != e.guess_taken) {
    st.wg_ds[static_cast<int>(op.trace)].x = 1;
    st.wg_ds_iid = op.id;
  }
}

Task<> decode_pipe(Ctx c) {
  // The objects are read through p after every wait: p lies in the frame's
  // first line, where copies of the pointers would take lines of their own.
  Pipe p(c.object, c.agent_data);

  p.op->number_in_group = p.ifu->actual_number_in_group;
  for (int k = 0; k < 3; ++k) p.op->member_spr_read_grp[k].count = p.ifu->spr_reader_in_group[k].count;
  if (p.ifu->isync_in_group != 0 && p.ifu->isync_in_group != 1) co_await fail(15, here());
  p.op->isync_in_group_member = p.ifu->isync_in_group;
  if (p.ifu->decode_cache_idu_bypass != 0 && p.ifu->decode_cache_idu_bypass != 1) co_await fail(15, here());
  p.set_stage(p.ifu->decode_cache_idu_bypass);
  if (p.ifu->decode_cache_active != 0) co_await fail(15, here());
  stage_line(p, "in decode pipe");

  while (p.stage != S) {
    p.mark(p.stage, 1);
    if constexpr (kPipe.unit_stage_table) p.ifu->decode_stage[p.stage].iid = p.id;
    op_milestone(5, *p.op);
    // The held cycles' count lies in p, on the frame's first line, which
    // every resume reads.
    for (start_polls(p);; count_poll(p)) {
      // The stage cycle, the pipe's commonest, asks its two questions from
      // one read of the mapper (the other waits of the pipe are rarer, and
      // the frame they would need costs them more than the read spares).
      Pipe::Ask ask = p.first_ask();
      if (ask == Pipe::Ask::kFlushTest) {
        co_await call(methods::ifetch_unit::test_flush_pipe_inst, c.object);
        ask = p.reorder_now() ? Pipe::Ask::kReorder : Pipe::Ask::kNothing;
      }
      if (ask == Pipe::Ask::kReorder) {
        co_await order(&p.map()->dispatch_count, static_cast<std::uint64_t>(p.stage));
        if (p.flushed()) co_await call(methods::ifetch_unit::test_flush_pipe_inst, c.object);
      }
      if (one_stage(p)) break;
      if (held_quiet(p)) {
        // Asleep until the next stage frees or a flush comes; the cycles
        // slept count their stalls at the resume.
        const int held = note_held(p);
        co_await wait_for_group(*p.map(), *p.op, held >= 0);
        end_held(held);
      } else {
        co_await wait_for(1);
      }
    }
    co_await wait_for(1);
    stage_line(p, "in decode pipe");
  }

  p.mark(S, 1);
  p.op->last_decode_stage = S;
  p.op->cycle_setup = static_cast<std::int64_t>(cycle());
  for (;;) {
    if (p.flushed()) co_await call(methods::ifetch_unit::test_flush_pipe_last_inst, c.object);
    if (p.reorder_now()) {
      co_await order(&p.map()->dispatch_count, static_cast<std::uint64_t>(p.stage));
      if (p.flushed()) co_await call(methods::ifetch_unit::test_flush_pipe_last_inst, c.object);
    }
    stage_line(p, "in WAIT decode pipe");
    p.st()->in_dsp_setup = 1;
    if (dispatch::unit_class(*p.op) > 1) ++p.st()->setup_uniq[p.op->myside].count;
    if (p.map()->dispatcher_busy[p.column()].taken != 0) {
      p.map()->last_decode_stage_hold = 1;
      count_stall(p);
      co_await wait_for(1);
      continue;
    }
    admission_line(p, "to dispatch next cycle");
    if (p.map()->dispatch_gtag == p.op->gtag && p.map()->dispatch_trace == p.op->trace) break;
    admission_line(p, "new group at");
    if (p.map()->number_grups_to_dispatch >= kPipe.admissions) {
      p.mark(p.op->last_decode_stage, 1);
      co_await wait_for(1);
      continue;
    }
    admission_line(p, "Passed");
    ++p.map()->number_grups_to_dispatch;
    p.map()->dispatch_gtag = p.op->gtag;
    p.map()->dispatch_trace = p.op->trace;
    break;
  }

  if (p.tracing())
    std::fprintf(stderr, "id %d trace %d op_number %d my_group.ttrace %d FREE %f\n", w(p.op->id),
                 w(p.op->trace), w(p.op->op_number), w(p.grup() != nullptr ? p.grup()->ttrace : 0), pass_time());
  dispatch::dispatch_milestone(5, *p.op);
  p.mark(p.op->last_decode_stage, 0);
  if (p.op->br_type > 1) co_await kernel::call<&check_branch>(c.object);
  if constexpr (kPipe.resets_side_counts) {
    if (p.op->op_number == 0)
      for (int k = 0; k < 8; ++k)
        p.map()->fx_side_count[k].count = p.map()->ls_side_count[k].count = p.map()->lu_side_count[k].count =
            p.map()->fp_side_count[k].count = 0;
  }
  if (p.op->noop == 0) co_await kernel::call<&steer_op>(p.ifu->cmpl);
  p.st()->in_dispatch_path_time = static_cast<std::int64_t>(cycle()) + 1;
  co_await wait_for(1);
  if (p.flushed()) co_await call(methods::ifetch_unit::test_flush_pipe_setup_inst, c.object);
  if (p.reorder_now()) {
    p.set_stage(kLeftThePipe);
    co_await order(&p.map()->dispatch_count, kLeftThePipe);
    if (p.flushed()) co_await call(methods::ifetch_unit::test_flush_pipe_setup_inst, c.object);
  }
}

const bool defined = define_method<&decode_pipe>(methods::ifetch_unit::decode_pipe_inst);

}  // namespace
}  // namespace model
