/*
 * Fills in the rename entry just taken for one target of an operation, so that no word set here
 * still describes the entry's former owner. The caller names the way the entry was taken, which
 * selects a row of class-dependent words; the remaining words are derived from the op's unit
 * class, access, sub-kind and opcode. The op must already carry its target index, register,
 * dispatch tag and the pointer to the entry. An op that fits no producer rule ends in a failure
 * call or stops the run.
 */
#include "model/mapper/dispatch/entry_setup.hpp"

#include "kernel/pipeview/pipeview.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/pools.hpp"
#include "model/mapper/operands/named_entries.hpp"

namespace model::dispatch {

using namespace kernel;

namespace {

// The class words each way of taking an entry writes, beside the four that
// every entry gets (register, writer id, not written, valid).
struct ClassWords {
  // Read only by the order check below; the lookup itself goes by position.
  Taken how;
  bool staging;     // staged, mru, uq_dealloc, uq_issued, dtag_wid, dsp_cycle, blind_issue
  bool tags;        // gtag, dtag
  bool fxu_type;
  bool no_b2b;
  bool ready_now;   // ready_time := now
  bool zero_op;
  bool stwcx;
};

// The two general-register ways differ in ready_now and zero_op alone. A Vmx entry gets dtag_wid
// through staging but keeps its old gtag and dtag.
constexpr ClassWords kClassWords[] = {
    {.how = Taken::GprRail, .staging = true, .tags = true, .fxu_type = true, .no_b2b = true, .ready_now = true, .zero_op = true, .stwcx = false},
    {.how = Taken::GprSearch, .staging = true, .tags = true, .fxu_type = true, .no_b2b = true, .ready_now = false, .zero_op = false, .stwcx = false},
    {.how = Taken::Fpr, .staging = true, .tags = true, .fxu_type = true, .no_b2b = false, .ready_now = false, .zero_op = false, .stwcx = false},
    {.how = Taken::Cr, .staging = true, .tags = true, .fxu_type = true, .no_b2b = false, .ready_now = false, .zero_op = false, .stwcx = true},
    {.how = Taken::Lkct, .staging = true, .tags = true, .fxu_type = true, .no_b2b = false, .ready_now = false, .zero_op = false, .stwcx = false},
    {.how = Taken::Xer, .staging = true, .tags = true, .fxu_type = true, .no_b2b = false, .ready_now = true, .zero_op = false, .stwcx = false},
    {.how = Taken::Vmx, .staging = true, .tags = false, .fxu_type = true, .no_b2b = false, .ready_now = false, .zero_op = false, .stwcx = false},
    {.how = Taken::FpscrOrNon, .staging = false, .tags = false, .fxu_type = false, .no_b2b = false, .ready_now = false, .zero_op = false, .stwcx = false},
};

// set_up_entry indexes the table with the enum value, so a row out of place would silently write
// another class's words; this turns that into a compile error.
constexpr bool rows_in_order() {
  for (int k = 0; k < static_cast<int>(std::size(kClassWords)); ++k)
    if (static_cast<int>(kClassWords[k].how) != k) return false;
  return true;
}
static_assert(rows_in_order(), "one row per way of taking an entry, in the order of Taken");

// Producer codes chosen by an operation's sub-kind (`complex`).
struct CodeOf {
  std::int64_t key;
  std::int64_t code;
};
constexpr CodeOf kFloatingPointByComplex[] = {{0, 2}, {10, 10}, {11, 11}, {17, 17}, {18, 18}};
constexpr CodeOf kFixedPointByComplex[] = {{0, 1}, {1, 5}, {2, 6}, {3, 7}, {4, 8}, {5, 9}, {6, 19}};
constexpr std::int64_t kFixedPointXerComplexMax = 3;  // complex 0-3 follow the XER-write rule
constexpr CodeOf kVectorByComplex[] = {{18, 22}, {10, 23}, {0, 15}, {11, 24}, {17, 21}};

// The first matching key wins. Every code in the tables is positive, so -1 can mean that the key
// has no row.
template <std::size_t N>
std::int64_t code_of(const CodeOf (&table)[N], std::int64_t key) {
  for (const CodeOf& e : table)
    if (e.key == key) return e.code;
  return -1;
}

// A register number divided by 100 gives its class, so 400 to 499 are XER fields.
bool writes_xer(const inst& op) {
  return op.reg_write_A / 100 == 4 || op.reg_write_B / 100 == 4 || op.reg_write_C / 100 == 4;
}

// The producer code; -1 for a kind without a rule, -3 for access 3 of a
// floating-point or load-store op. The vector rules leave their match flag in
// the op's x.
std::int64_t producer_code(inst& op, bool& xer_rule) {
  // Cleared first, so the early returns leave the XER rule off.
  xer_rule = false;
  const std::int64_t u = unit_class(op);
  switch (u) {
    case 1:
      return op.br_type < 2 ? 4 : 3;
    case 0: {
      if (op.br_type >= 2) return 3;
      // The tests run in sequence and the last match wins: an op with etype bits 0x800 and 0x4000
      // gets 12, then 26. Code 13 with x at 0 is the default, while access 2 gives the same 13
      // with x at 1.
      std::int64_t code = 13;
      op.x = 0;
      const auto match = [&op, &code](std::int64_t value) {
        code = value;
        op.x = 1;
      };
      if (op.access == 2) match(13);
      if (has(op.etype, 0x800)) match(12);
      if (has(op.etype, 0x40)) match(14);
      if (has(op.etype, 0x4000)) match(26);
      if (has(op.etype, 0x400)) {
        const std::int64_t by_complex = code_of(kVectorByComplex, op.complex);
        if (by_complex < 0) return -1;
        match(by_complex);
      }
      return code;
    }
    case 2:
    case 8:
      // Tested ahead of the range check so that access 3 keeps its own code; past both checks
      // access is 0, 1 or 2.
      if (op.access == 3) return -3;
      if (op.access < 0 || op.access > 3) return -1;
      if (u == 8) {
        xer_rule = op.access == 1;
        return op.access == 2 ? 1 : 0;
      }
      if (op.access == 0) return code_of(kFloatingPointByComplex, op.complex);
      return op.access == 1 ? 0 : 2;
    case 4:
      // Sub-kinds 4 to 6 have a code but not the XER rule: complex 5 yields 9, and xer_write stays
      // 0 even if a target is an XER field.
      xer_rule = op.complex >= 0 && op.complex <= kFixedPointXerComplexMax;
      return code_of(kFixedPointByComplex, op.complex);
    default:
      return -1;
  }
}

// A br_type of 2 or more decides before the unit class does. The default serves class 8, since
// producer_code has already turned away classes without a rule.
std::int64_t operation_kind(const inst& op) {
  if (op.br_type >= 2) return 1;
  switch (unit_class(op)) {
    case 1: return 2;
    case 2: return op.access == 0 ? 3 : op.access == 1 ? 5 : 4;
    case 0: return 10;
    case 4: return 6;
    default: return op.access == 0 ? 7 : op.access == 1 ? 9 : 8;
  }
}

bool vector_estimate(const inst& op) {
  return op.opcode == 4 && (op.opcode_ext == 266 || op.opcode_ext == 330 || op.opcode_ext == 394 || op.opcode_ext == 458);
}

}  // namespace

void set_up_entry(Ctx c, Taken how) {
  Dispatch d(c.object, c.agent_data);
  inst& op = *d.op;
  auto& e = *static_cast<Rename_entry_tag*>(op.write[op.j].rename.addr);
  const std::int64_t now = dispatch::now();
  const ClassWords& words = kClassWords[static_cast<int>(how)];

  e.arch_reg = op.reg;
  e.wid = op.id;
  e.written = 0;
  e.valid = 1;
  // Comes after the four common words, so the entry passed on already shows its new register and
  // writer.
  operands::NamedEntries::named(*d.map, e);
  if (words.staging) {
    e.staged = 0;
    e.mru = 1;
    e.uq_dealloc = e.uq_issued = 0;
    e.dtag_wid = op.dtag;
    e.dsp_cycle = now;
    e.blind_issue = 0;
  }
  if (words.tags) {
    e.gtag = op.gtag;
    e.dtag = op.dtag;
  }
  if (words.fxu_type) e.fxu_type = op.fxu_type;
  if (words.no_b2b) e.no_b2b = 0;
  if (words.ready_now) e.ready_time = now;
  if (words.zero_op) e.zero_op = 0;
  // Holds the writer's id rather than a flag; any other op taking a Cr entry resets it to 0.
  if (words.stwcx) e.stwcx = op.opcode == 31 && (op.opcode_ext == 150 || op.opcode_ext == 214) ? op.id : 0;

  e.trace_reg = op.trace;
  e.signal_t = e.signal_tkn = 0;
  e.written_from_slot = op.groop_slot;
  e.xer_write = 0;

  bool xer_rule = false;
  const std::int64_t code = producer_code(op, xer_rule);
  // Must precede the general negative test, which would also catch -3.
  if (code == -3) {
    std::fprintf(stderr, " access 3 in mapper ? id %d time %f \n", w(op.id), pass_time());
    stop_run();
  }
  if (code < 0) {
    fail_unhandled();
    return;
  }
  e.written_from_unit = code;
  if (xer_rule && writes_xer(op)) e.xer_write = 1;
  e.type = operation_kind(op);
  e.vmx_fp_est = vector_estimate(op) ? 1 : 0;

  // Only an unexpanded op (part 1 of 1) is asked for its kind, and only kinds 1 and 2 are
  // accepted. Any other op clears mfspr and leaves mfspr_multi alone.
  if (op.expand_seq == 1 && op.expand_max == 1 && op.opcode == 31 && (op.opcode_ext == 83 || op.opcode_ext == 339)) {
    const std::int64_t kind = run_now<methods::mapper::check_mfspr_inst>(c.object);
    if (kind != 1 && kind != 2) {
      fail_unhandled();
      return;
    }
    e.mfspr = kind;
    e.mfspr_multi = op.multi;
  } else {
    e.mfspr = 0;
  }

  clear_in_line(e.load_dep);
  e.image = op.image;
  e.vsx_finish_time = e.load_miss = e.unset_delay_load = e.old_written = e.unset_time = e.fxu_on_lsu_r = e.fxonls = 0;

  // Uses the op's a, b and x as scratch, so with the viewer on, x no longer holds the vector match
  // flag from producer_code.
  if (kScrollPrints && d.st->phy_reg_scroll2 != 0 && op.id < 800000000) {
    op.a = e.raw_reg;
    op.b = e.number;
    op.x = viewer_register(e);
    annotate_16_32(20, op.x, viewer_context(op), viewer_id(op));
  }
}

}  // namespace model::dispatch
