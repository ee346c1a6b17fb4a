// The readiness census's short ways through its probe, the issue test in
// probe mode: a probe that a source whose producer has not written decides
// takes its outcome without the test. In line, for the census's walk.
#pragma once

#include <cstdint>

#include "model/mapper/operands/settled_sources.hpp"
#include "model/mapper/operands/unwritten_source.hpp"
#include "model/mapper/waiting/fx_loop.hpp"
#include "model/mapper/waiting/issue_failures.hpp"

namespace model::waiting {

// Whether the census's probes may take probe_fails_unwritten in this cycle:
// the tests before the source test that are the same for every operation
// pass silently, and test_fx_ready and the unit-busy test are the built ones.
bool unwritten_probes_apply(const mapper& map);

// The census's probe as far as the source test, `fails` that test's short
// way: true when the probe fails there, leaving what test_fx_ready's body
// leaves but the unit-busy code.
template <bool (*fails)(mapper&, inst&, Cycle)>
[[gnu::always_inline]] inline bool probe_fails_sources(mapper& map, inst& op, Cycle now) {
  // The tests before the source test that differ from probe to probe pass silently.
  if ((map.cur_ntc_plz_gtag != 0 && op.fxu == 0) || op.rq != 0 || op.serialize != 0 || (op.fxu != 0 && op.fxu != 1))
    return false;
  if (!fails(map, op, now)) return false;
  failures::record(map, op, failures::kSources, true);
  map.check_fx_ready_on = 0;
  return true;
}

// The census's probe as far as the operation's first source, for a probe that
// source decides, once unwritten_probes_apply holds: true when test_fx_ready's
// body fails on it as a source whose producer has not written, leaving all
// that body leaves but the unit-busy code in `b`; false when the probe goes
// on past it, leaving nothing the whole probe does not leave the same. It
// reads, of the fields the census copies, only those of load_fx_head_fields.
[[gnu::always_inline]] inline bool probe_fails_unwritten(mapper& map, inst& op, Cycle now) {
  return probe_fails_sources<&operands::fails_first_unwritten>(map, op, now);
}

// The same for a probe whose first source has written: true when its body
// fails on a source whose producer has not written behind settled sources
// only (fails_unwritten_past_settled), leaving the same. It reads, of the
// fields the census copies, those of load_fx_settled_fields besides.
bool probe_fails_past_settled(mapper& map, inst& op, Cycle now);

// The unit-busy code that test_fx_ready's body leaves in `b` for entry e of
// queue half `fxu`: the rest of a probe that probe_fails_unwritten or
// probe_fails_past_settled took. It reads the units' and result buses'
// tables, which no probe writes, and the entry's head.
void leave_unit_busy_code(const mapper& map, inst& op, const Fx_slot_tag& e, std::int64_t fxu, Cycle now);

}  // namespace model::waiting
