// The RTX signal interface: one-cycle signals of the core interface record
// that describe what the fixed-point and load-store pipes did in the cycle
// (issues, the rename tags read and written, back-to-back and load sources,
// the groups a flush kills), raised from an op or a group record and cleared
// every cycle by an agent of their own. No method of the model raises or reads
// them; they serve an outside observer.
#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "model/meta/vocabulary.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using operands::entry_of;

constexpr std::int64_t kFromLoad = 0;       // producer code of a load
constexpr std::int64_t kNoBypassUnit = 16;  // a producer that never forwards back to back

// The rename entry of a source or target record, and its register class.
const Rename_entry_tag* of_class(const FatPtr& p, std::int64_t pool) {
  const Rename_entry_tag* e = entry_of(p);
  return e != nullptr && e->raw_reg == pool ? e : nullptr;
}

// Bits 0 to 2: a load wrote the entry one, two or three cycles ago.
std::int64_t load_age_bits(const Rename_entry_tag& e) {
  const auto now = static_cast<std::int64_t>(cycle());
  std::int64_t bits = 0;
  for (int back = 1; back <= 3; ++back)
    if (e.written == now - back) bits |= std::int64_t{1} << (back - 1);
  return bits;
}

// A run-time stop with the interface's message for a signal raised twice in
// one cycle.
[[noreturn]] void raised_twice(const char* signal) {
  std::fprintf(stderr, "ERROR on RTX UNIT interface: %s is not 0 at %f\n", signal, pass_time());
  java_exit(pass_time());
}

// The source signals of one general-register source of a fixed-point op.
struct GprSource {
  std::int64_t Fxu_tag::*read_v;
  std::int64_t Fxu_tag::*rtag;
  std::int64_t Fxu_tag::*dl0;
  std::int64_t Fxu_tag::*b2b[2];  // from the unit of side 0, side 1
};
constexpr GprSource kGprSources[2] = {
    {&Fxu_tag::sx_gpr_fxX_s0_read_v, &Fxu_tag::sx_gpr_fxX_s0_rtag, &Fxu_tag::sx_fxX_s0_dl0,
     {&Fxu_tag::sx_fxX_s0_b2b_fx0, &Fxu_tag::sx_fxX_s0_b2b_fx1}},
    {&Fxu_tag::sx_gpr_fxX_s1_read_v, &Fxu_tag::sx_gpr_fxX_s1_rtag, &Fxu_tag::sx_fxX_s1_dl0,
     {&Fxu_tag::sx_fxX_s1_b2b_fx0, &Fxu_tag::sx_fxX_s1_b2b_fx1}},
};

// The fields of the core record the interface raises beside the two `fxu`
// records: all of them are cleared every cycle.
constexpr std::array kCoreSignals = {
    &core::sx_gpr_cru_wb_v,         &core::sx_gpr_cru_wb_rtag,      &core::sx_lsu_load_issue_v,
    &core::sx_gpr_ls0_s0_read_v,    &core::sx_gpr_ls0_s0_rtag,      &core::sx_gpr_ls0_s1_read_v,
    &core::sx_gpr_ls0_s1_rtag,      &core::sx_gpr_ls0_wb_v,         &core::sx_gpr_ls0_wb_rtag,
    &core::sx_xer_ls0_wb_v,         &core::sx_xer_ls0_wb_rtag,      &core::l_ls0_data_valid_fxu,
    &core::sx_lsu_store_issue_v,    &core::sx_gpr_ls0_st_s0_read_v, &core::sx_gpr_ls0_st_s0_rtag,
    &core::sx_gpr_ls0_st_s1_read_v, &core::sx_gpr_ls0_st_s1_rtag,   &core::sx_gpr1_ls_s2_read_v,
    &core::sx_gpr1_ls_s2_rtag,      &core::sc_fxu_exe_flush_valid,  &core::sc_fxu_exe_flush_gmask,
    &core::sx_fxq_empty,
};

// The core record the mapper's signals go to.
core* interface_of(const mapper& map) { return deref<core>(map.gps); }

bool log_rtx_fxu_issued(Ctx c) {
  const auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  core* k = interface_of(*map);
  if (k == nullptr || op->myside < 0 || op->myside >= static_cast<std::int64_t>(std::size(k->fxu))) {
    kernel::fail_body(15, here().value);
    return false;
  }
  Fxu_tag& r = k->fxu[op->myside];
  if (r.sx_fxX_issue_v != 0) raised_twice("sx_fx_issue_v");
  r.sx_fxX_issue_v = 1;
  r.sx_fxX_image = op->image;
  r.sx_fxX_seq = op->expand_seq;
  r.sx_fxX_issue_thread = op->trace;
  op->x = r.sx_fxX_itag = (op->groop_slot % 4) * 16 + op->cmpl_index % 16;
  if (op->access != 0) r.sx_fxX_stag = 1;
  std::int64_t age = 0;
  const auto xer_source = [&](const Rename_entry_tag& e) {
    r.sx_fxX_s2_xer_v = 1;
    r.sx_gpr0_fx_s2_rtag = e.number;
    if (e.written_from_unit == kFromLoad) {
      r.sx_fxX_s2_dl0 = 1;
      age |= load_age_bits(e);
    }
  };
  for (int j = 0; j < 2; ++j) {
    if (const Rename_entry_tag* e = of_class(op->read[j].rename, operands::kGprPool)) {
      const GprSource& s = kGprSources[j];
      r.*s.read_v = 1;
      r.*s.rtag = e->number;
      if (e->written_from_unit == kFromLoad) {
        r.*s.dl0 = 1;
        age |= load_age_bits(*e);
      }
      if (e->fxu_type == 0 || e->fxu_type == 7 || e->written_from_unit == kNoBypassUnit) continue;
      const auto& ready = map->reg_ready;
      if (e->written_from_unit < 0 || e->written_from_unit >= static_cast<std::int64_t>(std::size(ready)) ||
          op->read_from_unit < 0 || op->read_from_unit >= static_cast<std::int64_t>(std::size(ready[0]))) {
        kernel::fail_body(15, here().value);
        return false;
      }
      op->x = ready[e->written_from_unit][op->read_from_unit].delay;
      op->y = map->reg_ready_bypass[e->written_from_unit][op->read_from_unit].delay;
      const auto now = static_cast<std::int64_t>(cycle());
      if (op->y < op->x || e->written == 0 || e->written + op->x < now - (op->y - op->x)) continue;
      if (e->side != 0 && e->side != 1) {
        kernel::fail_body(15, here().value);
        return false;
      }
      r.*s.b2b[e->side] = 1;
    } else if (const Rename_entry_tag* x = of_class(op->read[j].rename, operands::kXerPool)) {
      xer_source(*x);
    }
  }
  if (const Rename_entry_tag* x = of_class(op->read[2].rename, operands::kXerPool)) xer_source(*x);
  for (int j = 0; j < 2; ++j) {
    if (const Rename_entry_tag* e = of_class(op->write[j].rename, operands::kGprPool)) {
      r.sx_gpr_fxX_wb_v = 1;
      r.sx_gpr_fxX_wb_rtag = e->number;
    } else if (const Rename_entry_tag* x = of_class(op->write[j].rename, operands::kXerPool)) {
      r.sx_xer_fxX_wb_v = 1;
      r.sx_xer_fxX_wb_rtag = x->number;
    }
  }
  op->c = r.sx_fxX_dl = age;
  constexpr std::int64_t kMoveFromSpr = 339;
  if (op->opcode == 31 && op->opcode_ext == kMoveFromSpr)
    if (const Rename_entry_tag* e = of_class(op->write[0].rename, operands::kGprPool)) {
      k->sx_gpr_cru_wb_v = 1;
      k->sx_gpr_cru_wb_rtag = e->number;
    }
  return true;
}

bool log_rtx_lsu_issued(Ctx c) {
  const auto* map = c.self<mapper>();
  const auto* op = c.data<inst>();
  core* k = interface_of(*map);
  if (k == nullptr) {
    kernel::fail_body(15, here().value);
    return false;
  }
  constexpr std::int64_t kNotShown = (std::int64_t{1} << 16) | (std::int64_t{1} << 17);
  if ((op->etype & kNotShown) != 0) return true;
  const auto gpr = [op](int j) { return of_class(op->read[j].rename, operands::kGprPool); };
  if (op->access == 0) {
    if (k->sx_lsu_store_issue_v != 0) raised_twice("sx_lsu_store_issue_v");
    k->sx_lsu_store_issue_v = 1;
    if (const auto* e = gpr(0)) {
      k->sx_gpr_ls0_st_s0_read_v = 1;
      k->sx_gpr_ls0_st_s0_rtag = e->number;
    }
    if (const auto* e = gpr(1)) {
      k->sx_gpr_ls0_st_s1_read_v = 1;
      k->sx_gpr_ls0_st_s1_rtag = e->number;
    }
    for (int j = 0; j < 3; ++j)
      if (const auto* x = of_class(op->read[j].rename, operands::kXerPool)) {
        k->sx_gpr1_ls_s2_read_v = 1;
        k->sx_gpr1_ls_s2_rtag = x->number;
      }
    return true;
  }
  if (k->sx_lsu_load_issue_v != 0) raised_twice("sx_lsu_load_issue_v");
  k->sx_lsu_load_issue_v = 1;
  if (const auto* e = gpr(0)) {
    k->sx_gpr_ls0_s0_read_v = 1;
    k->sx_gpr_ls0_s0_rtag = e->number;
  }
  if (const auto* e = gpr(1)) {
    k->sx_gpr_ls0_s1_read_v = 1;
    k->sx_gpr_ls0_s1_rtag = e->number;
  }
  return true;
}

bool log_rtx_load_wb(Ctx c) {
  const auto* op = c.data<inst>();
  core* k = interface_of(*c.self<mapper>());
  if (k == nullptr) {
    kernel::fail_body(15, here().value);
    return false;
  }
  if (const auto* e = of_class(op->write[0].rename, operands::kGprPool)) {
    k->sx_gpr_ls0_wb_v = 1;
    k->sx_gpr_ls0_wb_rtag = e->number;
  }
  if (const auto* x = of_class(op->write[1].rename, operands::kXerPool)) {
    k->sx_xer_ls0_wb_v = 1;
    k->sx_xer_ls0_wb_rtag = x->number;
  }
  return true;
}

// The groups of threads 0 and 1 that their open flushes kill, one bit per
// completion-table entry (bit 15 - k); entries from 16 on have no bit.
bool log_rtx_flush(Ctx c) {
  const auto* map = c.self<mapper>();
  auto* b = c.data<bb>();
  core* k = interface_of(*map);
  if (k == nullptr) {
    kernel::fail_body(15, here().value);
    return false;
  }
  constexpr int kMaskBits = 16;
  b->u = 0;
  for (int t = 0; t < 2; ++t) {
    const Flush_tag& f = map->flush[t];
    if (f.on == 0) continue;
    for (b->x = 0; b->x < static_cast<std::int64_t>(std::size(map->cmpl)); ++b->x) {
      const Cmpl_tag& e = map->cmpl[b->x];
      if (e.trace_cmp == t && static_cast<std::uint64_t>(e.iid) > static_cast<std::uint64_t>(f.id) && e.valid == 1 &&
          b->x < kMaskBits)
        b->u |= std::int64_t{1} << (kMaskBits - 1 - b->x);
    }
  }
  k->sc_fxu_exe_flush_valid = 1;
  k->sc_fxu_exe_flush_gmask = b->u;
  return true;
}

// Clears every signal of the interface, every cycle, for ever.
Task<> test_rtx_interface(Ctx c) {
  auto* op = c.data<inst>();
  for (;;) {
    core* k = interface_of(*c.self<mapper>());
    if (k == nullptr) co_await fail(15, here());
    for (op->y = 0; op->y < static_cast<std::int64_t>(std::size(k->fxu)); ++op->y) k->fxu[op->y] = Fxu_tag{};
    for (auto field : kCoreSignals) k->*field = 0;
    co_await wait_for(1);
  }
}

const bool defined = define_method<&log_rtx_fxu_issued>(methods::mapper::log_rtx_fxu_issued_inst) &&
                     define_method<&log_rtx_lsu_issued>(methods::mapper::log_rtx_lsu_issued_inst) &&
                     define_method<&log_rtx_load_wb>(methods::mapper::log_rtx_load_wb_inst) &&
                     define_method<&log_rtx_flush>(methods::mapper::log_rtx_flush_bb) &&
                     define_method<&test_rtx_interface>(methods::mapper::test_rtx_interface_inst);

}  // namespace
}  // namespace model
