/*
 * Sorts an op by unit class, then by branch type, vector type or access, into a HandOff record,
 * and writes part of that record into the model's state. hand_off changes nothing: it returns
 * either the settings or a fault. For the stop fault, handoff_stop prints which combination was
 * refused and ends the run. apply_hand_off does not look at the fault, so a caller has to deal
 * with it first; it also leaves the queue flags, late_biq and route for the caller to act on.
 */
#include "model/mapper/dispatch/handoff.hpp"

#include "model/inventory/methods.hpp"
#include "model/mapper/dispatch/pools.hpp"

namespace model::dispatch {
namespace {

constexpr MethodId kFx = methods::mapper::route_fx_ops_inst;
constexpr MethodId kFp = methods::mapper::route_fp_ops_inst;
constexpr MethodId kBrCr = methods::mapper::route_brcr_ops_inst;

// The producing-unit codes of the vector op kinds 1 to 7.
constexpr std::int64_t kVectorUnits[] = {5, 6, 7, 9, 8, 0, 10};

// Codes of the store-conditional forms of the fixed-point and load-store
// classes.
std::int64_t fixed_codes(const inst& op, std::int64_t usual) {
  return op.opcode == 31 && (op.opcode_ext == 150 || op.opcode_ext == 214) ? 33 : usual;
}

}  // namespace

HandOff hand_off(const inst& op) {
  const std::int64_t cls = unit_class(op);
  const bool branch = op.br_type > 1;
  // Classes 0 and 1 take branches below; these three refuse them. This test comes before the
  // access test, and handoff_stop relies on the same order to pick its message.
  if ((cls == 2 || cls == 4 || cls == 8) && branch) return {.fault = HandOff::stop};
  if (cls == 2 && op.access > 3) return {.fault = HandOff::stop};
  switch (cls) {
    case 0:
      if (branch) return {.read_from_unit = 3, .late_biq = true, .route = kBrCr};
      // The range test must precede the lookup, as the table has seven entries and is indexed from
      // 0: vmx_type 4 reads index 3 and gives unit 9.
      if (op.vmx_type < 1 || op.vmx_type > 7) return {.fault = HandOff::no_case};
      return {.codes = 400, .read_from_unit = kVectorUnits[op.vmx_type - 1], .fp_queue = true, .route = kFp};
    case 1:
      if (branch) return {.codes = 500, .read_from_unit = 3, .ebusy = true, .late_biq = true, .route = kBrCr};
      return {.codes = 600, .read_from_unit = op.bcp8 == 10 ? 3 : 4, .ebusy = true, .route = kBrCr};
    case 2:
      switch (op.access) {
        case 0: return {.codes = 300, .read_from_unit = 2, .fp_queue = true, .route = kFp};
        case 1:
          return {.codes = 200, .read_from_unit = 0, .fx_queue = true, .ls_queue = true,
                  .stamp = HandOff::load_stamp, .fxu = 0, .route = kFx};
        case 2:
          return {.codes = 300, .read_from_unit = 2, .fp_queue = true, .stamp = HandOff::store_stamp, .route = kFp};
        // Access above 3 has already stopped, so 3 itself ends here.
        default: return {.fault = HandOff::no_case};
      }
    case 4:
      if (op.access > 2) return {.fault = HandOff::no_case};
      // Fixed-point ops wait in the fixed-point half of the queue.
      return {.codes = fixed_codes(op, 100), .read_from_unit = 1, .fx_queue = true,
              .stamp = op.access == 2 ? HandOff::store_stamp : HandOff::no_stamp, .fxu = 1, .route = kFx};
    case 8:
      switch (op.access) {
        case 0:
          return {.codes = fixed_codes(op, 200), .read_from_unit = 0, .fx_first = true, .ls_queue = true,
                  .storagen = op.really_a_storagen == 1, .fxu = 0, .route = kFx};
        case 1:
          return {.codes = 200, .read_from_unit = 0, .fx_first = true, .ls_queue = true,
                  .stamp = HandOff::load_stamp, .fxu = 0, .route = kFx};
        // A store in this class gets the codes, unit and fxu of a fixed-point op (100, 1, 1) and
        // does not set ls_queue, unlike accesses 0 and 1.
        case 2:
          return {.codes = 100, .read_from_unit = 1, .fx_first = true, .stamp = HandOff::store_stamp, .fxu = 1,
                  .route = kFx};
        default: return {.fault = HandOff::no_case};
      }
    default:
      return {.fault = HandOff::no_case};
  }
}

void handoff_stop(const inst& op) {
  const std::int64_t cls = unit_class(op);
  if (op.br_type > 1)
    std::fputs(cls == 2 ? " fpu op a branch? \n" : cls == 4 ? " fxu op a branch? \n" : " lsu op a branch? \n", stderr);
  else
    std::fputs(" fpu op access >3 \n", stderr);
  stop_run();
}

void apply_hand_off(const Dispatch& d, const HandOff& h) {
  inst& op = *d.op;
  stat_& st = *d.st;
  if (h.ebusy) op.ebusy = 1;
  Cmpl_tag& entry = table_at(d.map->cmpl, op, "cmpl", op.cmpl_index);
  // Negative codes leave both places untouched; otherwise the op and its slot in the completion
  // entry get the same value.
  if (h.codes >= 0) {
    op.cmpl_r = h.codes;
    table_at(entry.finished, op, "finished", op.op_number).base_r = h.codes;
  }
  op.read_from_unit = h.read_from_unit;
  if (h.storagen) {
    op.etype |= 0x20;
    entry.stagen[ring_index(op.op_number, std::size(entry.stagen))].issue = 1;
  }
  if (h.stamp == HandOff::load_stamp) st.dispatched_a_load_time = now();
  if (h.stamp == HandOff::store_stamp) st.dispatched_a_store_time = now();
  // 0 is a real choice here, so only a negative value leaves op.fxu as it was.
  if (h.fxu >= 0) op.fxu = h.fxu;
}

}  // namespace model::dispatch
