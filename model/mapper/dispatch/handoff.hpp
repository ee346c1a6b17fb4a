// The hand-off of a dispatched operation to the issue-queue manager of its
// unit class: per class and kind the completion codes, the producing-unit
// code, the queue claims, the dispatch stamps and the manager it continues
// as.
#pragma once

#include <cstdint>

#include "model/inventory/inventory.hpp"
#include "model/mapper/dispatch/dispatch.hpp"

namespace model::dispatch {

struct HandOff {
  enum Fault { none, stop, no_case } fault = none;  // stop: a consistency line; no_case: a runtime error
  std::int64_t codes = -1;          // the op's base completion code (-1: none)
  std::int64_t read_from_unit = 0;  // producing-unit code
  bool ebusy = false;
  bool fx_first = false;            // the fixed-point place is claimed before anything else
  bool late_biq = false;            // a branch without a BIQ tag looks its entry up
  bool fp_queue = false, fx_queue = false, ls_queue = false;
  bool storagen = false;            // the address part of a store generates its address at issue
  enum Stamp { no_stamp, load_stamp, store_stamp } stamp = no_stamp;
  std::int64_t fxu = -1;            // which half of the fixed-point queue (-1: left as it is)
  MethodId route{};
};

// The op's row of the hand-off table.
HandOff hand_off(const inst& op);

// The consistency stop of an op whose class and kind do not go together.
[[noreturn]] void handoff_stop(const inst& op);

// The row's words of the op and its completion-table entry.
void apply_hand_off(const Dispatch& d, const HandOff& h);

}  // namespace model::dispatch
