// Instruction fusion: a consumer joins the producer that immediately precedes
// it in its thread's trace when the producer only builds an address input of
// the consumer.
#include "kernel/method.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/front/decode/decode_callees.hpp"
#include "model/front/decode/register_writers.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode;

// The fusion classes the rules count (rows of FUSION and FUSION_NOPS).
inline constexpr int kAddisLoad = 0;
inline constexpr int kAddiVectorLoad = 1;

// The indexed vector and VSX loads whose index register a load-immediate
// may feed.
bool vector_load_candidate(const Inst_tag& r) {
  if (r.opcode != 31) return false;
  switch (r.opcode_ext) {
    case 7: case 39: case 71: case 103: case 322: case 588: case 780: case 844: return true;
    default: return false;
  }
}

// D-form loads (ld, lbz, lhz, lwz) whose base register is their target.
bool load_candidate(const Inst_tag& r) {
  return (r.opcode == 58 || r.opcode == 34 || r.opcode == 40 || r.opcode == 32) && r.opcode_ext == 0 &&
         r.reg_read_A == r.reg_write_A;
}

// The newest entry writing `reg` with producer kind `kind` among the entries
// of the current test mode (the higher index among equal ids); -1 for none.
int find_producer(const Writers w, std::int64_t reg, std::int64_t kind, std::int64_t test_mode) {
  const Regs_written_tag* table = w.table;
  int best = -1;
  for (int k = 0; k < w.end(); ++k) {
    const Regs_written_tag& e = table[k];
    if (e.reg != reg || (e.valid & kind) == 0 || e.test_only != test_mode) continue;
    if (best < 0 || e.iid >= table[best].iid) best = k;
  }
  return best;
}

// 1 when armed (abcd) and the producer (dummy2) immediately precedes the
// consumer in inst_2.
bool check_adjacent_ops(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  if (d->abcd == 0) return false;
  if (d->x < 0 || d->x >= kWriterEntries) {
    kernel::fail_body(15, here().value);
    return false;
  }
  const std::int64_t test_only = writers_of(*deref<mapper>(u->mapper), u->trace_if).table[d->x].test_only;
  if (test_only != 0 && test_only != 1) {
    kernel::fail_body(15, here().value);
    return false;
  }
  return d->dummy2 + 1 == record_at(d->inst_2)->id;
}

// The producer search of one rule for the consumer in inst_2; true when a
// producer is found and adjacent (its entry in x, its id in dummy2). The
// caller tests kernel::failed() after it.
bool adjacent_producer(Ctx c, std::int64_t reg, std::int64_t kind) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  const int k = find_producer(writers_of(*deref<mapper>(u->mapper), u->trace_if), reg, kind, u->test_mode);
  if (k < 0) return false;
  const Regs_written_tag& e = writers_of(*deref<mapper>(u->mapper), u->trace_if).table[k];
  d->x = k;
  d->dummy2 = e.iid;
  d->dummy1 = record_at(d->inst_2)->id;
  d->abcd = 1;
  return test_now<methods::ifetch_unit::check_adjacent_ops_ctrl>(c.object);
}

// Fuses the consumer in inst_2 with the producer of entry x under a class.
bool fuse(Ctx c, int fusion_class) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  auto* st = deref<stat_>(u->stat_);
  const Writers w = writers_of(*deref<mapper>(u->mapper), u->trace_if);
  Regs_written_tag* table = w.table;
  Regs_written_tag& producer_entry = table[d->x];
  if (producer_entry.test_only == 1) return true;  // the look-ahead test changes nothing
  trace_read& tr = ring_of(*u);
  Inst_tag* consumer = record_at(d->inst_2);
  const std::int64_t producer_id = d->dummy2;
  Inst_tag& producer = tr.I[producer_id % ring::kSlots];
  point(d->inst_1, *d, producer, ring_header(*u));
  if (fusion_class == kAddiVectorLoad) {
    consumer->reg_read_B = ring::kNoRegister;
  } else {
    consumer->reg_read_A = producer.reg_read_A;
    if (producer.reg_write_A == consumer->reg_write_A) {
      producer_entry.noop_sig |= 1;
      producer_entry.reg = kRetiredEntry;
      w.widen(static_cast<int>(d->x));
      st->FUSION_NOPS[kAddisLoad].count += 1;
    }
  }
  Regs_written_tag* own = take_writer(w);
  if (own == nullptr) {
    kernel::fail_body(15, here().value);
    return false;
  }
  own->reg = kRetiredEntry;  // the consumer is never a producer
  own->iid = consumer->id;
  for (int k = 0; k < kWriterEntries; ++k)
    if (table[k].iid == producer_id) {  // a producer fuses once
      table[k].reg = kRetiredEntry;
      w.widen(k);
    }
  producer.ftag = u->f_count;
  tr.I[consumer->id % ring::kSlots].ftag = u->f_count;
  u->f_count += 1;
  if (kScrollPrints) {
    milestone(1302, u->trace_if + 100, producer_id);
    milestone(1303, u->trace_if + 100, consumer->id);
  }
  st->FUSION[fusion_class].count += 1;
  return true;
}

}  // namespace

// The fusion check of the consumer in inst_2: addi_lvx first, then addis_ld.
bool check_fusion_regs(Ctx c) {
  auto* d = c.data<ctrl>();
  const Inst_tag* consumer = record_at(d->inst_2);
  if (consumer == nullptr) return stop_here();
  if (consumer->id > ring::kFirstWrongPathId || !kRules.fusion) return false;
  if (vector_load_candidate(*consumer) && adjacent_producer(c, consumer->reg_read_B, kLoadImmediate))
    return fuse(c, kAddiVectorLoad);
  if (kernel::failed()) return false;
  if (load_candidate(*consumer) && adjacent_producer(c, consumer->reg_read_A, kSmallAddShifted))
    return fuse(c, kAddisLoad);
  return false;
}

namespace {

// Look-ahead test: logs the instruction in inst_2 as test entries and asks
// whether the next instruction would fuse with it; frees the test entries
// when it would not. inst_2 is left on the next instruction.
Task<bool> check_next_fusion(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  const Inst_tag* r = record_at(d->inst_2);
  if (r == nullptr) co_await fail(15, here());
  if (r->id > ring::kFirstWrongPathId) co_return false;
  if (co_await call(methods::ifetch_unit::log_depend_regs_ctrl, c.object) != 1) co_await fail(15, here());
  const Writers w = writers_of(*deref<mapper>(u->mapper), u->trace_if);
  Regs_written_tag* table = w.table;
  const std::int64_t id = r->id;
  int marked = 0;
  for (int k = 0; k < w.end(); ++k)
    if (table[k].valid != 0 && table[k].iid == id) {
      table[k].test_only = 1;
      ++marked;
    }
  if (marked == 0) co_return false;
  point(d->inst_2, *d, ring_of(*u).I[(id + 1) % ring::kSlots], ring_header(*u));
  u->test_mode = 1;
  if (co_await test(methods::ifetch_unit::check_fusion_regs_ctrl, c.object)) co_return true;
  for (int k = 0; k < w.end(); ++k)
    if (table[k].test_only == 1) {
      table[k].reg = kFreeEntry;
      table[k].valid = 0;
      table[k].noop_sig = 0;
      table[k].test_only = 0;
    }
  co_return false;
}

// Adjacency that tolerates branches between producer (dummy2) and consumer.
bool check_adjacent_brs(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  const std::int64_t consumer = record_at(d->inst_2)->id;
  trace_read& tr = ring_of(*u);
  for (std::int64_t id = d->dummy2 + 1; id < consumer; ++id) {
    Inst_tag& between = tr.I[id % ring::kSlots];
    point(d->inst_3, *d, between, ring_header(*u));
    d->dummy2 = id;
    if (between.br_type < 2) return false;
  }
  return true;
}

const bool defined = define_method<&check_fusion_regs>(methods::ifetch_unit::check_fusion_regs_ctrl) &&
                     define_method<&check_adjacent_ops>(methods::ifetch_unit::check_adjacent_ops_ctrl) &&
                     define_method<&check_next_fusion>(methods::ifetch_unit::check_next_fusion_ctrl) &&
                     define_method<&check_adjacent_brs>(methods::ifetch_unit::check_adjacent_brs_ctrl);

}  // namespace
}  // namespace model
